#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: CTest's emulator for the Windows test build.
# The Wine prefix is the one the test run made (KORVANT_WINEPREFIX), else WINEPREFIX, else Wine's
# default. A test that CTest handed Wine prefix n > 0 (resource "wine", see tests/CMakeLists.txt)
# runs in KORVANT_WINEPREFIX-n on the display KORVANT_WINE_DISPLAY_n, both made by the test stage.
# Wine's own diagnostics are silenced; the program's exit code is passed on. Its standard output
# loses the carriage returns the C runtime puts before each line break, so CTest reads the
# test lists as on Linux.
set -o pipefail
if [ -n "${KORVANT_WINEPREFIX:-}" ]; then
  export WINEPREFIX=$KORVANT_WINEPREFIX
  for ((group = 0; group < ${CTEST_RESOURCE_GROUP_COUNT:-0}; group++)); do
    handed=CTEST_RESOURCE_GROUP_${group}_WINE
    [[ ${!handed:-} =~ ^id:([0-9]+), ]] || continue
    id=${BASH_REMATCH[1]}
    if ((id > 0)); then
      display=KORVANT_WINE_DISPLAY_$id
      [ -n "${!display:-}" ] || { echo "wine-run.sh: no display for Wine prefix $id" >&2; exit 1; }
      export WINEPREFIX=$KORVANT_WINEPREFIX-$id DISPLAY=${!display}
    fi
  done
fi
export WINEDEBUG=${WINEDEBUG:--all}
# The test build starts the PowerShell stand-in that lands beside the test programs (Wine's own
# does nothing); a test that wants the system's PowerShell unsets it for the program it starts.
if [ -z "${KORVANT_POWERSHELL+set}" ] && [ -n "${KORVANT_TEST_BIN:-}" ]; then
  bin=${KORVANT_TEST_BIN//\//\\}
  export KORVANT_POWERSHELL="$bin\\Powershell.exe"
fi
wine "$@" | tr -d '\r'
