#!/usr/bin/env bash
# Checks a package built by scripts/package.sh. Usage: scripts/check-package.sh BUILD_DIR DEB
# Every check says what it found; the first failure ends the script with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

build="$1"
deb="$2"
appId=org.trovald.Quenlix
speType=application/x-spe-spectrum
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check-package: FAILED: $*" >&2
  exit 1
}
passed() { echo "check-package: ok: $*"; }

# A one-frame SPE file: calibration 500 + 0.1 x nm, 1 s, two pixels of 812 and 790 counts.
writeSpeFixture() {
  local file="$1"
  head -c 4100 /dev/zero >"$file"
  put() { printf "$2" | dd of="$file" bs=1 seek="$1" conv=notrunc status=none; }
  put 6 '\x3c\x05'                           # detector width 1340
  put 10 '\x00\x00\x80\x3f'                  # exposure 1.0 s
  put 42 '\x02\x00'                          # 2 stored pixels
  put 108 '\x03\x00'                         # unsigned 16-bit samples
  put 1446 '\x01\x00\x00\x00'                # 1 frame
  put 1512 '\x01\x00'                        # first pixel 1
  put 1516 '\x01\x00'                        # no binning
  put 2996 '\x67\x45\x23\x01'                # identifier
  put 3101 '\x01'                            # calibration order 1
  put 3263 '\x00\x00\x00\x00\x00\x40\x7f\x40' # 500.0
  put 3271 '\x9a\x99\x99\x99\x99\x99\xb9\x3f' # 0.1
  printf '\x2c\x03\x16\x03' >>"$file"        # 812, 790
}

checkInstallTree() {
  local prefix="$scratch/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  local expected="bin/quenlix
bin/quenlix-convert
share/applications/$appId.desktop
share/doc/quenlix/README.md
share/doc/quenlix/changelog.gz
share/doc/quenlix/copyright
share/icons/hicolor/scalable/apps/$appId.svg
share/man/man1/quenlix-convert.1.gz
share/man/man1/quenlix.1.gz
share/metainfo/$appId.metainfo.xml
share/mime/packages/$appId.xml"
  local found
  found="$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
  [ "$found" = "$expected" ] ||
    fail "cmake --install puts other files: $(diff <(echo "$expected") <(echo "$found") || true)"
  passed "cmake --install --prefix puts exactly the $(echo "$found" | wc -l) files"
}

checkDesktopFiles() {
  local root="$1"
  desktop-file-validate "$root/usr/share/applications/$appId.desktop" ||
    fail "desktop-file-validate"
  grep -qx "MimeType=$speType;" "$root/usr/share/applications/$appId.desktop" ||
    fail "the desktop entry does not declare $speType"
  passed "desktop-file-validate"
  appstreamcli validate --no-net "$root/usr/share/metainfo/$appId.metainfo.xml" ||
    fail "appstreamcli validate"
  passed "appstreamcli validate --no-net"
}

checkManPages() {
  local root="$1" page warnings
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man $(basename "$page"): $warnings"
  done
  passed "man pages render without warnings"
}

checkLintian() {
  # Errors fail; warnings and notes are shown.
  lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"
  passed "lintian: no errors"
}

checkUnpackedPrograms() {
  local root="$1" version
  version="$(dpkg-deb -f "$deb" Version)"
  [ "$("$root/usr/bin/quenlix-convert" --version)" = "quenlix-convert $version" ] ||
    fail "quenlix-convert --version does not say $version"
  [ "$("$root/usr/bin/quenlix" --version)" = "quenlix $version" ] ||
    fail "quenlix --version does not say $version"
  mkdir -p "$scratch/convert/out"
  writeSpeFixture "$scratch/convert/probe1.SPE"
  "$root/usr/bin/quenlix-convert" -u nm -o "$scratch/convert/out" "$scratch/convert/probe1.SPE" ||
    fail "the unpacked quenlix-convert did not convert the fixture"
  local expected
  expected="$(printf '%s\r\n' "probe1.SPE Calib from probe1.SPE History Cosm" \
    "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]" \
    "$(printf 'cm\tint1')" "$(printf '500.100\t812.000')" "$(printf '500.200\t790.000')")"
  [ "$(cat "$scratch/convert/out/probe1.txt")" = "$expected" ] ||
    fail "the table differs: $(od -c "$scratch/convert/out/probe1.txt" | head -20)"
  passed "unpacked programs say version $version and convert an SPE file"
}

# The file type as a desktop sees it through xdg-mime, with the package's entry in a scratch XDG
# data folder: first without it (the answer must differ), then with it.
checkFileType() {
  local root="$1" data="$scratch/xdg" files="$scratch/typed"
  mkdir -p "$data/mime/packages" "$data/applications" "$files"
  writeSpeFixture "$files/probe1.SPE"
  cp "$files/probe1.SPE" "$files/probe1-no-extension"
  head -c 4100 /dev/zero >"$files/zeros.bin"
  query() {
    env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME="$data" \
      XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$1"
  }
  [ "$(query "$files/probe1.SPE")" != "$speType" ] || fail "$speType known before installing"
  cp "$root/usr/share/mime/packages/$appId.xml" "$data/mime/packages/"
  XDG_DATA_HOME="$data" update-mime-database "$data/mime"
  local file
  for file in probe1.SPE probe1-no-extension; do
    [ "$(query "$files/$file")" = "$speType" ] ||
      fail "xdg-mime query filetype $file: $(query "$files/$file")"
  done
  [ "$(query "$files/zeros.bin")" != "$speType" ] || fail "a file of zeros taken for SPE"
  cp "$root/usr/share/applications/$appId.desktop" "$data/applications/"
  XDG_DATA_HOME="$data" update-desktop-database "$data/applications"
  grep -q "^$speType=.*$appId.desktop" "$data/applications/mimeinfo.cache" ||
    fail "the desktop database does not offer $appId for $speType"
  passed "xdg-mime: $speType by extension (any case) and by identifier; offered to $appId"
}

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
checkInstallTree
checkDesktopFiles "$root"
checkManPages "$root"
checkUnpackedPrograms "$root"
checkFileType "$root"
checkLintian
echo "check-package: all checks passed for $deb"
