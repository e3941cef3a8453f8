#!/bin/sh
# Runs a cross-built Windows program under Wine: CTest's emulator for the Windows test build.
# The Wine prefix is the one the test run made (KORVANT_WINEPREFIX), else WINEPREFIX, else Wine's
# default. Wine's own diagnostics are silenced; the program's exit code is passed on.
if [ -n "${KORVANT_WINEPREFIX:-}" ]; then
  WINEPREFIX=$KORVANT_WINEPREFIX
  export WINEPREFIX
fi
WINEDEBUG=${WINEDEBUG:--all}
export WINEDEBUG
exec wine "$@"
