#!/usr/bin/env bash
# The Windows half of scripts/demo.sh --windows (run by it, with the store started and its settings
# in the environment): prepares a Wine prefix as the workstation and runs KorvantUploader.exe there.
#   demo-windows.sh BUILD STATE USER PASSWORD FRESH AUTO
set -euo pipefail
inner=0
if [ "${1:-}" = --inner ]; then
  inner=1
  shift
fi
build=$1 state=$2 user=$3 password=$4 fresh=$5 auto=$6
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$build/bin
export WINEPREFIX=$state/wineprefix
export WINEDEBUG=-all
record=$state/driver-record.txt
opened=$state/opened.txt
shots=$state/screenshots

if ((fresh)); then rm -rf -- "$WINEPREFIX"; fi

# Without a display of the user's, the windows go to a virtual one and the driver answers them.
if [ -z "${DISPLAY:-}" ] && ((!inner)); then
  auto=1
  export KORVANT_DEMO_WINE_DESKTOP=1
  echo "== No display: the windows go to a virtual one; screenshots in $shots"
  run_here() { xvfb-run -a -s "-screen 0 1024x768x24" "$@"; }
else
  run_here() { "$@"; }
fi

# The virtual display has no window manager: there Wine shows its own desktop, a window of the
# display's size in which it draws the windows whole, frames and captions too. On the user's own
# display the window manager draws them.
desktop_for_display() {
  if [ -n "${KORVANT_DEMO_WINE_DESKTOP:-}" ]; then
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null
  else
    wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1 || true
  fi
}

# Waits for Wine's processes to end, at most two minutes; then ends them.
settle() {
  if ! timeout 120 wineserver -w; then
    echo "== Wine's processes did not end within two minutes: ended" >&2
    wineserver -k || true
  fi
}

# The prefix counts as made only once its marker is there, written last: a run cut off while it
# was being made leaves none, and the next run makes it again.
make_prefix() {
  local ready=$WINEPREFIX/korvant-prefix.ready
  [ -f "$ready" ] && return
  if [ -d "$WINEPREFIX" ]; then
    echo "== An earlier run left the Wine prefix unfinished: making it again"
    wineserver -k 2>/dev/null || true
    rm -rf -- "$WINEPREFIX"
  fi
  echo "== Making the workstation: a Wine prefix (half a minute, once)"
  if ! WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 wineboot -i >/dev/null 2>&1; then
    echo "demo-windows.sh: wineboot did not make the prefix $WINEPREFIX within five minutes" >&2
    exit 1
  fi
  settle
  # Wine's own fonts, which Debian's Wine finds only in the prefix: the caption buttons' Marlett
  # and a Windows-like dialog font (Debian's package fonts-wine).
  local fonts=(/usr/share/wine/fonts/*.ttf)
  if [ ! -f "${fonts[0]}" ]; then
    echo "demo-windows.sh: Wine's fonts are missing (/usr/share/wine/fonts, package fonts-wine);" \
      "scripts/build-windows.sh installs them" >&2
    exit 1
  fi
  cp "${fonts[@]}" "$WINEPREFIX/drive_c/windows/Fonts/"
  touch "$ready"
}

# What the run needs on drive C:, put back where it is missing (also after a run cut short).
make_workstation() {
  local c=$WINEPREFIX/drive_c
  if [ ! -f "$c/BrindleHollows/Tarvo/Tarvo.exe" ]; then
    echo "== A local Tarvo installation in C:\\BrindleHollows\\Tarvo"
    cp -a "$top/demo/local-installation/." "$c/"
  fi
  # The demo set's setups are shell scripts of the Linux demo: the clients count as installed.
  mkdir -p "$c/Program Files (x86)/Connection Client/RemoteApp"
  echo demo >"$c/Program Files (x86)/Connection Client/RemoteApp/RemoteAppClient.exe"
  echo demo >"$c/windows/system32/vpprint.exe"
}

prepare_and_run() {
  make_prefix
  make_workstation
  # The cloud connection file opens with the driver's recorder, which notes what was opened.
  local recorder
  recorder="\"Z:${bin//\//\\}\\korvant_window_driver.exe\" --opened \"Z:${opened//\//\\}\" \"%1\""
  wine reg add 'HKCR\.connect' /ve /d KorvantDemo.Connection /f >/dev/null
  wine reg add 'HKCR\KorvantDemo.Connection\shell\open\command' /ve \
    /d "$recorder" /f >/dev/null
  desktop_for_display
  # The desktop is chosen as Wine starts: everything ends before the program starts.
  settle
  rm -rf -- "$record" "$opened" "$shots"
  mkdir -p "$state/work-windows" "$shots"
  cd "$state/work-windows"
  # The test build starts this PowerShell stand-in (Wine's own does nothing); the shipped program
  # starts Windows' own, from the system folder.
  export KORVANT_POWERSHELL="Z:${bin//\//\\}\\Powershell.exe"
  if ((auto)); then
    # The driver ends the run, and the program, after three minutes whatever happens; the guard
    # beyond that is for a driver that cannot.
    timeout 240 wine "$bin/korvant_window_driver.exe" --record "Z:${record//\//\\}" \
      --user "$user" --password "$password" --take 'C:\BrindleHollows\Tarvo\Tarvo.exe' \
      --close-failed --timeout 180 --shots "$shots" -- "Z:${bin//\//\\}\\KorvantUploader.exe" ||
      true
  else
    wine "$bin/KorvantUploader.exe" || true
  fi
  settle
}

if ((inner)); then
  prepare_and_run
  exit 0
fi

cat <<EOT

== KorvantUploader.exe under Wine
   Store    sftp://$KORVANT_STORE_HOST (host key SHA256:$KORVANT_STORE_HOSTKEY_SHA256)
   Drive C: $WINEPREFIX/drive_c
EOT
if ((auto)); then
  echo "   The window driver logs in as $user and takes C:\\BrindleHollows\\Tarvo."
else
  echo "   Log in with   Gebruikersnaam: $user   Wachtwoord: $password"
  echo "   Answer Ja/Yes when it asks whether to use the installation it found."
fi
echo
# Once more inside the display, where Wine is to run.
run_here bash "$0" --inner "$build" "$state" "$user" "$password" "$fresh" "$auto"

if [ -s "$record" ]; then
  echo "== What the driver saw and did:"
  sed 's/^/   /' "$record"
fi
if [ -s "$opened" ]; then
  echo "== The cloud connection was started: $(cat "$opened")"
fi
if ls "$shots"/*.png >/dev/null 2>&1; then
  echo "== Screenshots: $(ls "$shots"/*.png | tr '\n' ' ')"
fi
# With the driver at the desk the run must have gone to its end: say what stopped it otherwise.
if ((auto)); then
  if [ ! -s "$record" ]; then
    echo "demo-windows.sh: the window driver recorded nothing: it did not run" >&2
    exit 1
  fi
  if ! grep -q '^ended 0$' "$record" ||
    grep -q '^timeout waiting for\|no file to choose was given\|^colour 0x0000FF$' "$record"; then
    echo "demo-windows.sh: the run did not complete; the driver's last lines:" >&2
    tail -n 5 "$record" | sed 's/^/   /' >&2
    if grep -q 'no file to choose was given' "$record"; then
      echo "   The program found no installation at C:\\BrindleHollows\\Tarvo in $WINEPREFIX/drive_c" >&2
    fi
    exit 1
  fi
fi
