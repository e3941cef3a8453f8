#!/usr/bin/env bash
# Takes the pictures of the Windows program in docs/screenshots again: the test build under Wine on
# a virtual display, in a fresh Wine prefix, the whole runs driven by the window driver (each run's
# pictures in a folder of its own), and from the front end's own tests the completed state, which a
# real run shows only for a moment, and the windows under a high-contrast scheme. Everything is
# drawn on a Wine desktop of its own, so windows have their frames; each picture is cut to the
# windows on it. Run as root on Debian 12.
#
#   scripts/screenshots.sh [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-windows-tests
if [ "${1:-}" = --build-dir ]; then build=$2; fi

scripts/build-windows.sh --tests --build-dir "$build"
build=$(realpath "$build")
raw=$build/screenshots
prefix=$build/wineprefix-screenshots
rm -rf -- "$raw" "$prefix"
mkdir -p "$raw"

export KORVANT_WINEPREFIX=$prefix WINEPREFIX=$prefix WINEDEBUG=-all KORVANT_SCREENSHOTS=$raw
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -e
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 && wineserver -w
  # Wine as Debian packs it finds its own fonts only in the prefix: without them the caption
  # buttons lose their Marlett glyphs and the dialogs take whatever sans-serif font Linux has.
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  ctest --test-dir "$1" --output-on-failure -R "^(korvant_store_(start|stop)|WholeRun\\..*)$"
  wine explorer /desktop=KorvantPictures,1024x768 "Z:$1/bin/windows_ui_tests.exe" \
    --gtest_filter="ProgressWindow.ACompletedRunShowsItsMessageOverAFullGreenBar:HighContrast.*"
  wineserver -w
  wineserver -k || true' screenshots "$build"

# Cut to the windows: the desktop's plain colour around them goes, a narrow edge of it stays.
keep() {
  local from=$raw/$1 to=docs/screenshots/$2
  [ -f "$from" ] || { echo "screenshots.sh: no $from" >&2; exit 1; }
  convert "$from" -trim +repage -bordercolor "$(convert "$from" -format '%[pixel:p{0,0}]' info:)" \
    -border 12 "$to"
  echo "$to"
}
first=AFirstRunMigratesTheInstallationAndASecondGoesStraightToTheEnd-1
long=ALongUploadKeepsTheWindowAnsweringAndTheBarMoving-1
keep "$first/login-dialog.png" login-dialog.png
keep "$first/installation-found.png" installation-found.png
keep "$first/green.png" staging-green.png
keep "$long/progress-download.png" progress-download.png
keep "$long/progress-upload.png" progress-upload.png
keep completed.png completed.png
keep high-contrast-failed.png high-contrast-failed.png
keep high-contrast-login.png high-contrast-login.png
keep AWrongPasswordShowsTheFailureInRedUntilTheWindowIsClosed-1/failed.png failed.png
keep ADataFileHeldByTarvoEndsTheMigrationInRedAndTheNextRunMigrates-1/failed.png locked-file.png
keep NoInstallationTakenTurnsTheBarYellowAndAsksForTheFile-1/open-file-dialog.png open-file-dialog.png
keep AConnectionCutDuringTheUploadIsMendedWhileTheWindowKeepsAnswering-1/retrying.png retrying.png
