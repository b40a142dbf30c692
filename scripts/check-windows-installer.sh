#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a fresh prefix in build-windows/installer-check:
# a silent install (files, Start-menu link, the .spe association, the uninstall entry, the
# installed converter), a silent uninstall that leaves nothing behind, then the same with the
# .spe default taken by another program beforehand and a file of the user's in the folder: both
# must survive the uninstall. Also the README.txt and LICENSE.txt of the installer and of the zip
# must have CR LF line ends.
# Usage: scripts/check-windows-installer.sh SETUP STAGE [ZIP]
#   STAGE  the folder the installer was made from (its files are compared with the installed ones)
# Every check says what it found; the first failure ends the script with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

setup="$(realpath "$1")"
stage="$(realpath "$2")"
zip="${3:+$(realpath "$3")}"
organization="$(sed -n 's/^set(QUENLIX_ORGANIZATION "\([^"]*\)").*/\1/p' CMakeLists.txt)"
version="$(sed -n 's/^project(Quenlix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
progId="$organization.Quenlix.spe"
classes='HKCU\Software\Classes'
uninstallKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenlix'
files=(quenlix.exe quenlix-convert.exe README.txt LICENSE.txt)

fail() {
  echo "check-windows-installer: FAILED: $*" >&2
  exit 1
}
passed() { echo "check-windows-installer: ok: $*"; }

# Text for Notepad: every line ends in CR LF, the last one too, and no CR stands elsewhere.
hasCrLfLines() {
  local lines crs crlfs
  lines="$(wc -l <"$1")"
  crs="$(tr -cd '\r' <"$1" | wc -c)"
  crlfs="$(grep -c $'\r$' "$1" || true)"
  [ "$lines" -gt 0 ] && [ "$crs" = "$lines" ] && [ "$crlfs" = "$lines" ] &&
    [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ]
}

work="$PWD/build-windows/installer-check"
rm -rf "$work"
mkdir -p "$work"
source scripts/wine.sh
useWinePrefix "$work/wine"
trap endWine EXIT
# Every Wine call has a time limit, so that a dialog nobody sees cannot hang the check.
win() { timeout 120 wine "$@"; }

# The data of a value (NAME, or the default value without one), or status 1 without it.
regValue() {
  local output
  if [ $# -gt 1 ]; then
    output="$(win reg query "$1" /v "$2" 2>/dev/null)" || return 1
  else
    output="$(win reg query "$1" /ve 2>/dev/null)" || return 1
  fi
  printf '%s\n' "$output" | tr -d '\r' | awk -F '    ' '$3 ~ /^REG_/ { print $4; found = 1 }
    END { exit !found }'
}
regKeyAbsent() { ! win reg query "$1" >/dev/null 2>&1; }
# Shows a key with its values and subkeys as the check found them.
regShow() { win reg query "$1" /s 2>/dev/null | tr -d '\r' | sed '/^$/d; s/^/    /'; }

expectValue() {
  local expected="$1" actual
  shift
  actual="$(regValue "$@")" || fail "no value ${2:-(default)} in $1"
  [ "$actual" = "$expected" ] || fail "$1 ${2:-(default)} is '$actual', not '$expected'"
}

timeout 300 wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
timeout 60 wineserver -w || true
programs="$(winepath -u "$(win cmd /c echo %APPDATA% | tr -d '\r')")/Microsoft/Windows/Start Menu/Programs"
link="$programs/Quenlix.lnk"

for text in README.txt LICENSE.txt; do
  hasCrLfLines "$stage/$text" || fail "$stage/$text: not every line ends in CR LF"
done
passed "the installer's README.txt and LICENSE.txt: $(wc -l <"$stage/README.txt") and $(wc -l <"$stage/LICENSE.txt") lines, all with CR LF"
if [ -n "$zip" ]; then
  mkdir "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip") || fail "$zip does not unpack"
  zipReadme="$(find "$work/zip" -name README.txt)"
  [ -n "$zipReadme" ] || fail "$zip holds no README.txt"
  hasCrLfLines "$zipReadme" || fail "the README.txt in $zip: not every line ends in CR LF"
  cmp -s "$zipReadme" "$stage/README.txt" || fail "the zip's README.txt is not the installer's"
  cmp -s "$(dirname "$zipReadme")/LICENSE.txt" "$stage/LICENSE.txt" ||
    fail "the zip's LICENSE.txt is missing or not the installer's"
  passed "the zip's README.txt and LICENSE.txt: the installer's, with CR LF"
fi

installSilently() {
  win "$setup" /S || fail "the silent install ended with status $?"
  installWin="$(regValue "$uninstallKey" InstallLocation)" || fail "no uninstall entry $uninstallKey"
  install="$(winepath -u "$installWin")"
  install="${install%/}"
  case "$install" in
    */AppData/Local/Programs/Quenlix) ;;
    *) fail "installed into $installWin, not %LOCALAPPDATA%\\Programs\\Quenlix" ;;
  esac
  local file
  for file in "${files[@]}"; do
    cmp -s "$stage/$file" "$install/$file" || fail "$installWin\\$file is missing or not the one built"
  done
  [ -f "$install/uninstall.exe" ] || fail "no uninstall.exe in $installWin"
  [ -f "$link" ] || fail "no Start-menu link $link"
  grep -aqF "$installWin\\quenlix.exe" "$link" || fail "the Start-menu link does not start $installWin\\quenlix.exe"
}

uninstallSilently() {
  win "$installWin\\uninstall.exe" /S || fail "the silent uninstall ended with status $?"
  # The uninstaller copies itself to a temporary folder and runs from there: wait for it.
  timeout 120 wineserver -w || fail "the uninstaller did not end within 2 minutes"
}

ourAssociationGone() {
  regKeyAbsent "$classes\\$progId" || fail "the uninstall left $classes\\$progId"
  ! regValue "$classes\\.spe\\OpenWithProgids" "$progId" >/dev/null ||
    fail "the uninstall left $progId under $classes\\.spe\\OpenWithProgids"
  regKeyAbsent "$uninstallKey" || fail "the uninstall left $uninstallKey"
  [ ! -e "$link" ] || fail "the uninstall left the Start-menu link"
}

# 1. A machine without any program for .spe.
installSilently
passed "installed into $installWin: $(cd "$install" && ls | tr '\n' ' ')"
passed "Start-menu link $(basename "$link") to $installWin\\quenlix.exe"
expectValue "$progId" "$classes\\.spe"
regValue "$classes\\.spe\\OpenWithProgids" "$progId" >/dev/null ||
  fail "$progId is not under $classes\\.spe\\OpenWithProgids"
expectValue "\"$installWin\\quenlix.exe\" \"%1\"" "$classes\\$progId\\shell\\open\\command"
echo "check-windows-installer: the association:"
regShow "$classes\\.spe"
regShow "$classes\\$progId"
expectValue Quenlix "$uninstallKey" DisplayName
expectValue "$version" "$uninstallKey" DisplayVersion
expectValue "\"$installWin\\uninstall.exe\"" "$uninstallKey" UninstallString
expectValue "\"$installWin\\uninstall.exe\" /S" "$uninstallKey" QuietUninstallString
echo "check-windows-installer: the uninstall entry:"
regShow "$uninstallKey"
passed "the association and the uninstall entry"

win "$installWin\\quenlix-convert.exe" --help >"$work/help.txt" 2>&1 ||
  fail "quenlix-convert.exe --help from $installWin ended with status $?"
grep -q -- '--unit' "$work/help.txt" || fail "quenlix-convert.exe --help showed: $(cat "$work/help.txt")"
# A generated SPE file, converted by the installed converter: the table must be the Linux build's.
linux=build/bin
if [ ! -x "$linux/quenlix-convert" ] || [ ! -x "$linux/quenlix_make_fixtures" ]; then
  cmake -S . -B build-windows/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLIX_BUILD_APP=OFF >/dev/null
  cmake --build build-windows/linux -j "$(nproc)" --target quenlix-convert quenlix_make_fixtures
  linux=build-windows/linux/bin
fi
mkdir -p "$work/in" "$work/linux" "$work/windows"
"$linux/quenlix_make_fixtures" "$work/in" >/dev/null
"$linux/quenlix-convert" -u nm -o "$work/linux" "$work/in/probe1.SPE"
win "$installWin\\quenlix-convert.exe" -u nm -o "Z:${work//\//\\}\\windows" "Z:${work//\//\\}\\in\\probe1.SPE" ||
  fail "the installed converter ended with status $? on probe1.SPE"
cmp "$work/linux/probe1.txt" "$work/windows/probe1.txt" ||
  fail "the installed converter's table differs from the Linux build's"
passed "the installed quenlix-convert.exe: --help, and probe1.SPE converted byte for byte as on Linux"

uninstallSilently
[ ! -e "$install" ] || fail "the uninstall left $installWin: $(ls -A "$install")"
ourAssociationGone
regKeyAbsent "$classes\\.spe" || fail "the uninstall left $classes\\.spe: $(regShow "$classes\\.spe")"
passed "uninstalled: no folder, no link, no $classes\\.spe, no $progId, no uninstall entry"

# 2. Another program has .spe, and the user keeps a file of their own in the folder.
win reg add "$classes\\.spe" /ve /d Other.spe /f >/dev/null
win reg add "$classes\\Other.spe\\shell\\open\\command" /ve /d '"C:\other\other.exe" "%1"' /f >/dev/null
installSilently
expectValue Other.spe "$classes\\.spe"
regValue "$classes\\.spe\\OpenWithProgids" "$progId" >/dev/null ||
  fail "with another program's default, $progId is not under $classes\\.spe\\OpenWithProgids"
passed "another program's default for .spe kept; Quenlix offered under Open with"
printf 'notes\r\n' >"$install/notes.txt"
uninstallSilently
expectValue Other.spe "$classes\\.spe"
expectValue '"C:\other\other.exe" "%1"' "$classes\\Other.spe\\shell\\open\\command"
ourAssociationGone
[ "$(ls -A "$install" 2>/dev/null)" = notes.txt ] ||
  fail "after the uninstall the folder holds '$(ls -A "$install" 2>/dev/null)', not just the user's notes.txt"
passed "uninstalled: the other program's association and the user's file kept, ours gone"
echo "check-windows-installer: all checks passed"
