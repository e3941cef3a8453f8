#!/usr/bin/env bash
# A roll-out on one store: many workstations started at the same moment against one OpenSSH sshd
# with its default settings (MaxStartups 10:30:100 drops connections that are not yet logged in
# beyond ten, at random), each the Linux program driven from a script. Most take the second-run
# path (their user is in the cloud already: they download the installation set, with a file of
# --set-mib, and end); --migrating of them migrate a local installation each, to an account of its
# own. Prints how many completed, the failures with their message, and the runs' times.
#
#   scripts/load.sh [--workstations N] [--migrating M] [--set-mib S] [--build DIR] [--program P]
#                   [--one-shop]
#     --workstations N  workstations started together (default 80)
#     --migrating M     of them, how many migrate (default 8)
#     --set-mib S       the size of the large file in the installation set (default 20)
#     --build DIR       build folder with KorvantUploader and Powershell (default build; it is
#                       configured and those two are built when needed)
#     --program P       the KorvantUploader to run instead of the build's (another version's, say);
#                       the Powershell stand-in still comes from the build
#     --one-shop        the migrating workstations are tills of one shop (one cloud folder), each
#                       with an installation of its own: exactly one may say it uploaded, and the
#                       cloud must hold exactly that till's installation
#
# Needs root (the store makes system users and a chroot). Everything it makes lives in
# <build>/load-data and <build>/load-store, apart from the store's chroot, which the store removes.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=build
workstations=80
migrating=8
set_mib=20
program=""
one_shop=0
while (($#)); do
  case "$1" in
  --workstations) workstations=$2; shift 2 ;;
  --migrating) migrating=$2; shift 2 ;;
  --set-mib) set_mib=$2; shift 2 ;;
  --build) build=$2; shift 2 ;;
  --program) program=$2; shift 2 ;;
  --one-shop) one_shop=1; shift ;;
  *) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
for number in "$workstations" "$migrating" "$set_mib"; do
  [[ "$number" =~ ^[0-9]+$ ]] || { echo "load.sh: $number is not a number" >&2; exit 2; }
done
((migrating <= workstations)) || { echo "load.sh: more migrating than workstations" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "load.sh: must run as root (the store needs it)" >&2; exit 1; }
case "$build" in /*) ;; *) build=$repo/$build ;; esac

if [ -z "$program" ] || [ ! -x "$build/bin/Powershell" ]; then
  echo "== building KorvantUploader and Powershell in $build"
  [ -f "$build/build.ninja" ] || cmake -S "$repo" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target KorvantUploader Powershell >/dev/null
fi
[ -n "$program" ] || program=$build/bin/KorvantUploader
program=$(realpath -- "$program")
data=$build/load-data
state=$build/load-store

cleanup() { "$repo/tools/store/store.sh" stop "$state" >/dev/null 2>&1 || true; }
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== starting the store (OpenSSH's defaults for MaxStartups and MaxSessions)"
accounts=()
# Each migrating workstation an account of its own shop, or, with --one-shop, a till of one shop.
account_of() { if ((one_shop)); then echo "kvshop-kassa$1"; else echo "kvload$1-kassa1"; fi; }
for ((i = 1; i <= migrating; i++)); do accounts+=(--account "$(account_of "$i"):geheim-$i"); done
"$repo/tools/store/store.sh" start "$state" "${accounts[@]}" >/dev/null
set -a
# shellcheck disable=SC1091
. "$state/store.env"
set +a
grep -qi '^MaxStartups\|^MaxSessions' "$state/sshd_config" &&
  { echo "load.sh: the store is not on OpenSSH's defaults" >&2; exit 1; }

echo "== preparing $workstations workstations ($migrating migrating) and the installation set"
set_folder=$KORVANT_STORE_INSTALLATION
setup() { # detection file below the drives folder
  printf '#!/bin/sh\nmkdir -p "$(dirname "$KORVANT_DRIVES/%s")"\necho "$*" > "$KORVANT_DRIVES/%s"\n' \
    "$1" "$1"
}
printf 'shortcut' >"$set_folder/Tarvo.lnk"
printf '[connection]\r\n' >"$set_folder/Tarvo.connect"
setup "C/Program Files (x86)/Connection Client/RemoteApp/RemoteAppClient.exe" \
  >"$set_folder/Setup-RemoteAppClient.exe"
setup "C/Windows/System32/vpprint.exe" >"$set_folder/Setup-VirtualPrinter-Client.exe"
chmod 755 "$set_folder"/Setup-*.exe
head -c $((set_mib << 20)) /dev/urandom >"$set_folder/Handleiding.pdf"
chmod -R a+rX "$set_folder"
# The first account's user is in the cloud already: those workstations take the second-run path.
cloud=$KORVANT_STORE_CLOUD/$KORVANT_STORE_PREFIX/Installer
mkdir -p "$cloud"
printf '[con1]\r\nremote=1\r\n' >"$cloud/Connection.ini"
chown -R "$KORVANT_STORE_USER" "$KORVANT_STORE_CLOUD/$KORVANT_STORE_PREFIX"

rm -rf "$data"
mkdir -p "$data"
for ((i = 1; i <= workstations; i++)); do
  ws=$data/ws-$i
  mkdir -p "$ws/drives/C"
  if ((i <= migrating)); then
    installation=$ws/drives/C/BrindleHollows/Tarvo
    mkdir -p "$installation/data/2025" "$installation/pdf"
    printf 'exe' >"$installation/Tarvo.exe"
    printf '[Korvant]\r\nklant=Winkel %s\r\n[con1]\r\nserver=db\r\n' "$i" >"$installation/Connection.ini"
    head -c $((4 << 20)) /dev/urandom >"$installation/data/2025/boek.dat"
    printf '%%PDF-1.4' >"$installation/pdf/factuur.pdf"
    printf '%s\ngeheim-%s\nj\n\n' "$(account_of "$i")" "$i" >"$ws/input"
  else
    printf '%s\n%s\n\n' "$KORVANT_STORE_USER" "$KORVANT_STORE_PASSWORD" >"$ws/input"
  fi
done
drops_before=$(grep -c 'past MaxStartups' "$state/sshd.log" || true)

echo "== starting $workstations workstations at once: $program"
export PATH=$build/bin:$PATH KORVANT_OPEN=true KORVANT_LOCK_POLL_MS=1000
unset KORVANT_DEBUG_OUTPUT
start=$(date +%s.%N)
for ((i = 1; i <= workstations; i++)); do
  ws=$data/ws-$i
  (
    cd "$ws"
    begin=$(date +%s.%N)
    status=0
    KORVANT_DRIVES=$ws/drives timeout 900 "$program" <"$ws/input" >"$ws/output" 2>&1 || status=$?
    end=$(date +%s.%N)
    echo "$status $(awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.2f", b - a }')" >"$ws/result"
  ) &
done
wait
total=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')

completed=0
failed=0
retries=0
times=()
for ((i = 1; i <= workstations; i++)); do
  ws=$data/ws-$i
  read -r status seconds <"$ws/result"
  times+=("$seconds")
  retries=$((retries + $(grep -c 'opnieuw proberen' "$ws/output" || true)))
  if [ "$status" = 0 ] && grep -q '^\[message\] Installatie voltooid, Korvant wordt gestart' "$ws/output"; then
    completed=$((completed + 1))
  else
    failed=$((failed + 1))
    echo "   workstation $i failed (exit $status): $(grep '^\[message+\]' "$ws/output" | tail -2 | tr '\n' ' ')"
  fi
done
# A migration that completed put its user's installation in the cloud.
migrated=0
if ((one_shop && migrating > 0)); then
  # One till says it uploaded, and the cloud holds exactly its installation.
  claims=()
  for ((i = 1; i <= migrating; i++)); do
    grep -q 'Upload naar Korvant voltooid' "$data/ws-$i/output" && claims+=("$i")
  done
  shop=$KORVANT_STORE_CLOUD/kvshop/Installer
  echo "   tills of one shop: ${#claims[@]} of $migrating said they uploaded (${claims[*]:-none});" \
    "the cloud holds: $(ls -A "$shop" 2>/dev/null | tr '\n' ' ')"
  if ((${#claims[@]} == 1)); then
    till=${claims[0]}
    installation=$data/ws-$till/drives/C/BrindleHollows/Tarvo
    if grep -q "klant=Winkel $till" "$shop/Connection.ini" &&
      unzip -p "$shop/data.zip" 2025/boek.dat | cmp -s - "$installation/data/2025/boek.dat" &&
      [ "$(ls -A "$shop" | tr '\n' ' ')" = "Connection.ini data.zip pdf.zip " ]; then
      migrated=$migrating
      echo "   the cloud holds exactly till $till's installation"
    else
      echo "   the cloud does not hold exactly till $till's installation" >&2
    fi
  fi
fi
for ((i = 1; i <= migrating && !one_shop; i++)); do
  [ -f "$KORVANT_STORE_CLOUD/kvload$i/Installer/data.zip" ] &&
    [ -f "$KORVANT_STORE_CLOUD/kvload$i/Installer/Connection.ini" ] && migrated=$((migrated + 1))
done
drops=$(($(grep -c 'past MaxStartups' "$state/sshd.log" || true) - drops_before))
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | sed -n "$(((workstations + 1) / 2))p")
slowest=$(echo "$sorted" | tail -1)
fastest=$(echo "$sorted" | head -1)

echo "== $workstations workstations: $completed completed, $failed failed; $migrated of $migrating migrations in the cloud"
printf '   run times: fastest %.1f s, median %.1f s, slowest %.1f s; all done after %.1f s\n' \
  "$fastest" "$median" "$slowest" "$total"
echo "   connections the store dropped past MaxStartups: $drops; retries the windows showed: $retries"
((failed == 0)) && ((migrated == migrating))
