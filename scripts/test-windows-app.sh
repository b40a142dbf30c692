#!/usr/bin/env bash
# The window for Windows: a static Qt cross-built from Debian's source (scripts/windows-qt.sh,
# kept outside the clone between runs), quenlix.exe and the tests of the
# window and the settings store built against it into build-windows-app/, the tests run under
# Wine, then quenlix.exe started under Wine on a virtual display with a generated file on its
# command line: START pressed, the summary box closed, the window closed. The table must be
# byte for byte the Linux console's, and the unit must be in the registry afterwards. About 45
# minutes on 2 cores the first time (Qt), a few after.
set -euo pipefail
cd "$(dirname "$0")/.."

qt="$(bash scripts/windows-qt.sh)"
for package in xvfb xdotool; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || {
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$package"
  }
done

build="$PWD/build-windows-app"
cmake --preset windows -B "$build" -DQUENLIX_BUILD_APP=ON -DQUENLIX_WINDOWS_QT="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
cmake --build "$build" -j "$(nproc)" --target quenlix quenlix-convert test_window test_settings \
  test_preview

# The window is a GUI program, so that Windows opens no console beside it; the converter stays a
# console program. Between them the two also show that the check tells the kinds apart.
bash scripts/check-pe-subsystem.sh "$build/bin/quenlix.exe" gui
bash scripts/check-pe-subsystem.sh "$build/bin/quenlix-convert.exe" console

# One virtual display for the tests and the program, the tests in a prefix of their own.
source scripts/wine.sh
startVirtualDisplay
useWinePrefix "$build/wine-tests"
runTestsUnderWine test-windows-app "$build/bin/test_settings.exe" "$build/bin/test_window.exe" \
  "$build/bin/test_preview.exe"

# What the GUI program says on its command line reaches the console that started it: the
# version on standard output, a wrong option on standard error with exit status 2.
answers="$build/answers"
mkdir -p "$answers"
wine "$build/bin/quenlix.exe" --version >"$answers/version.txt"
if ! tr -d '\r' <"$answers/version.txt" | grep -Eqx 'quenlix [0-9]+\.[0-9]+\.[0-9]+'; then
  echo "test-windows-app: quenlix.exe --version wrote no version" >&2
  exit 1
fi
status=0
wine "$build/bin/quenlix.exe" --no-such-option >/dev/null 2>"$answers/usage.txt" || status=$?
if [ "$status" -ne 2 ] ||
  ! grep -qF "quenlix: unknown option '--no-such-option'" "$answers/usage.txt"; then
  echo "test-windows-app: quenlix.exe --no-such-option: exit status $status, said:" >&2
  cat "$answers/usage.txt" >&2
  exit 1
fi
echo "quenlix.exe: --version and a wrong option answer on the console"
wineserver -k 2>/dev/null || true

# The Linux side: the dev build's converter and fixture maker, or a small build of them.
linux=build/bin
if [ ! -x "$linux/quenlix-convert" ] || [ ! -x "$linux/quenlix_make_fixtures" ]; then
  cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLIX_BUILD_APP=OFF >/dev/null
  cmake --build "$build/linux" -j "$(nproc)" --target quenlix-convert quenlix_make_fixtures
  linux="$build/linux/bin"
fi

work="$build/e2e"
rm -rf "$work"
mkdir -p "$work/in" "$work/linux"
"$linux/quenlix_make_fixtures" "$work/in" >/dev/null
"$linux/quenlix-convert" -u raman -o "$work/linux" "$work/in/probe1.SPE"

useWinePrefix "$work/wine"

# A fresh prefix: the first start stores the unit Raman shift, which START converts with.
wine "$build/bin/quenlix.exe" "Z:${work//\//\\}\\in\\probe1.SPE" >"$work/wine.log" 2>&1 &
# Wine's own short-lived windows can vanish while xdotool reads their names, which fails that
# search: it is tried again until the window is there.
window=""
for _ in $(seq 60); do
  window="$(xdotool search --name 'Quenlix' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 1
done
[ -n "$window" ] || {
  echo "test-windows-app: the window did not appear" >&2
  exit 1
}
sleep 2
# START has the focus when the window opens.
xdotool key --window "$window" space
for _ in $(seq 60); do
  [ -f "$work/in/probe1.txt" ] && break
  sleep 1
done
sleep 2
xdotool key Return  # the summary box
sleep 1
xdotool key --window "$window" alt+F4
wineserver -w

status=0
if cmp "$work/in/probe1.txt" "$work/linux/probe1.txt"; then
  echo "quenlix.exe: the table is byte for byte the Linux console's"
else
  echo "test-windows-app: the window's table differs from the console's (or is missing)" >&2
  status=1
fi
if wine reg query 'HKCU\Software\Trovald\Quenlix' /v x-einheit 2>/dev/null | tr -d '\r' |
  grep -Eq 'x-einheit +REG_SZ +2$'; then
  echo "quenlix.exe: the unit is stored in HKEY_CURRENT_USER\\Software\\Trovald\\Quenlix"
else
  echo "test-windows-app: no unit in the registry" >&2
  status=1
fi
exit "$status"
