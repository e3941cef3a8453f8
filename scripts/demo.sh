#!/usr/bin/env bash
# The program's main job against a local store: installs what is missing, builds, starts a store
# on loopback seeded with a demo installation set and a demo account, prepares a workstation
# (a drives folder holding a local Tarvo installation) and runs KorvantUploader in this terminal.
# Afterwards it shows what arrived in the store and stops it. Run it again to see the second run:
# the cloud installation is found and nothing is migrated. Run as root on Debian 12.
#   scripts/demo.sh           the demo (the cloud and the workstation are kept between runs)
#   scripts/demo.sh --fresh   start again from an empty cloud and a fresh workstation
#   scripts/demo.sh --windows [--auto] [--fresh]
#                             the same with the Windows program (the test build, which may be
#                             pointed at this store) under Wine: its windows on $DISPLAY, or on a
#                             virtual display whose screenshots are kept when there is none. The
#                             workstation is the Wine prefix's drive C:. With --auto (and always
#                             without a display) the tests' window driver logs in and answers.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

fresh=0
windows=0
auto=0
for option in "$@"; do
  case $option in
    --fresh) fresh=1 ;;
    --windows) windows=1 ;;
    --auto) auto=1 ;;
    *) echo "demo.sh: unknown option '$option' (--fresh, --windows, --auto)" >&2; exit 2 ;;
  esac
done
if ((auto && !windows)); then
  echo "demo.sh: --auto is for --windows, where a driver can answer the windows" >&2
  exit 2
fi

scripts/install-deps.sh
if ((windows)); then
  build=${KORVANT_WINDOWS_BUILD_DIR:-build-windows-tests}
  scripts/build-windows.sh --tests --build-dir "$build" >/dev/null
  cmake --build "$build" -j 2 --target KorvantUploader Powershell korvant_window_driver
else
  build=${KORVANT_BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja -DKORVANT_DEPS_PREFIX="$(scripts/build-deps.sh linux)" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target KorvantUploader Powershell
fi

state=$top/$build/demo
store=$state/store
drives=$state/drives
cloud_kept=$state/cloud
user=demo-kassa1
password=Welkom-2026
mkdir -p "$state"
if ((fresh)); then rm -rf -- "$drives" "$cloud_kept" "$state/work"; fi

# What arrived in the store, and the workstation's drive C: (its folder given).
show_results() {
  local drive_c=$1
  echo "== The store now holds, for $user:"
  (cd "$KORVANT_STORE_CLOUD" && find . -type f -printf '   %P  (%s bytes)\n' | sort)
  for archive in "$KORVANT_STORE_CLOUD"/*/Installer/*.zip; do
    [ -f "$archive" ] || continue
    echo "   contents of ${archive#"$KORVANT_STORE_CLOUD"/}:"
    unzip -l "$archive" | sed -n '4,$p' | sed 's/^/     /'
  done
  for ini in "$KORVANT_STORE_CLOUD"/*/Installer/Connection.ini; do
    [ -f "$ini" ] || continue
    echo "   ${ini#"$KORVANT_STORE_CLOUD"/}:"
    sed 's/^/     /' "$ini"
  done
  echo "== The workstation (C:\\Korvant and C:\\Users\\Public\\Desktop):"
  # Names match in any letter case, as on Windows: a Wine prefix spells the folder "users".
  local desktop
  desktop=$(find "$drive_c" -maxdepth 3 -ipath "$drive_c/users/public/desktop" -print -quit \
    2>/dev/null || true)
  {
    find "$drive_c/Korvant" -maxdepth 3 -printf '   %P\n' 2>/dev/null || true
    [ -z "$desktop" ] || find "$desktop" -maxdepth 1 -type f -printf '   Public/Desktop/%P\n'
  } | sort | sed '/^   $/d'
}

# The cloud is kept beside the demo, so the next run meets it again.
keep_cloud() {
  rm -rf -- "$cloud_kept"
  mkdir -p "$cloud_kept"
  cp -a -- "$KORVANT_STORE_CLOUD/." "$cloud_kept/"
}

stop_store() { tools/store/store.sh stop "$store" >/dev/null 2>&1 || true; }
trap stop_store EXIT

echo "== Starting the store, seeded with the demo installation set"
tools/store/store.sh start "$store" --seed demo/installation-set --account "$user:$password"
# shellcheck disable=SC1091
source "$store/store.env"
# What the cloud held after the last demo comes back, so a second run finds it.
if [ -d "$cloud_kept" ]; then
  cp -a -- "$cloud_kept/." "$KORVANT_STORE_CLOUD/"
  chown -R "$user:$(id -gn "$user")" -- "$KORVANT_STORE_CLOUD"
fi

if ((windows)); then
  export KORVANT_STORE_HOST KORVANT_STORE_HOSTKEY_SHA256
  status=0
  scripts/demo-windows.sh "$top/$build" "$state" "$user" "$password" "$fresh" "$auto" || status=$?
  show_results "$state/wineprefix/drive_c"
  keep_cloud
  if ((status == 0 && auto)) &&
    [ ! -f "$KORVANT_STORE_CLOUD/${user%%-*}/Installer/Connection.ini" ]; then
    echo "demo.sh: the run ended, but the cloud holds no Connection.ini for $user" >&2
    status=1
  fi
  echo "== Stopping the store"
  exit "$status"
fi

if [ ! -d "$drives" ]; then
  echo "== Preparing the workstation: a local Tarvo installation in C:\\BrindleHollows\\Tarvo"
  mkdir -p "$drives/C"
  cp -a demo/local-installation/. "$drives/C/"
fi
mkdir -p "$state/work"

export KORVANT_DRIVES=$drives
export KORVANT_STORE_HOST KORVANT_STORE_HOSTKEY_SHA256
export KORVANT_OPEN=$top/demo/open-document.sh
export KORVANT_DEBUG_OUTPUT=$state/debug-output.log
export KORVANT_DEMO_OPENED=$state/opened.txt
rm -f -- "$KORVANT_DEMO_OPENED"

cat <<EOT

== KorvantUploader
   Store    sftp://$KORVANT_STORE_HOST (host key SHA256:$KORVANT_STORE_HOSTKEY_SHA256)
   Drives   $drives   (C:\\ is $drives/C)
   Log in with   Gebruikersnaam: $user   Wachtwoord: $password
   Answer "j" when it asks whether to use the installation it found.

EOT
(cd "$state/work" && "$top/$build/bin/KorvantUploader")

echo
if [ -s "$KORVANT_DEMO_OPENED" ]; then
  echo "== The cloud connection was started: $(cat "$KORVANT_DEMO_OPENED")"
fi
show_results "$drives/C"
keep_cloud
echo "== Stopping the store"
