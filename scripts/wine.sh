# The Wine set-up the Windows stages share; sourced, not run (scripts/test-windows.sh,
# scripts/test-windows-app.sh, scripts/check-windows-installer.sh).

# A prefix of the caller's, with Wine's own messages off and, for a prefix made here, no menu
# entries or file types for the Linux desktop (winemenubuilder) and no prompts for Wine's Mono
# and Gecko, which none of the programs needs.
useWinePrefix() {
  export WINEPREFIX="$1" WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
}

# One Wine server for all the runs that follow, instead of one started (and stopped) per
# program; it ends with the script, as does a virtual display started below.
wineCleanup=()
endWine() {
  timeout 30 wineserver -k 2>/dev/null || true
  local action
  for action in "${wineCleanup[@]}"; do
    eval "$action"
  done
}
startWineServer() {
  wineserver -p
  trap endWine EXIT
}

# A virtual display for programs with windows: the windows platform under Wine needs one.
startVirtualDisplay() {
  local display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
  wineCleanup+=("kill $! 2>/dev/null || true")
  export DISPLAY="$display"
  trap endWine EXIT
}

# A Linux path as Wine shows it: on drive Z:, with backslashes.
winPath() { printf 'Z:%s' "${1//\//\\}"; }

# Runs each GoogleTest program once with all of its tests, its XML report next to it. A program
# that crashes in a thread can leave Wine with exit status 0, so the run must also leave a report
# with no failures and no errors in it. Tests that cannot apply on Windows are skipped and say
# why: the reasons are listed. Usage: runTestsUnderWine STAGE PROGRAM.exe...
runTestsUnderWine() {
  local stage="$1" program name report
  shift
  for program in "$@"; do
    name="$(basename "$program" .exe)"
    report="$(realpath -m "${program%.exe}.xml")"
    rm -f "$report"
    echo "== $name.exe under Wine"
    timeout 900 wine "$program" --gtest_brief=1 --gtest_output="xml:$(winPath "$report")" || true
    if ! grep -q '<testsuites [^>]*failures="0"[^>]*errors="0"' "$report" 2>/dev/null; then
      echo "$stage: $name failed under Wine (or left no report)" >&2
      exit 1
    fi
    grep -o '<skipped message="[^"]*"' "$report" | sed 's/^<skipped message=/  skipped: /' || true
  done
}
