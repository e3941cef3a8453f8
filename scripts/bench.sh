#!/usr/bin/env bash
# The benchmark suite: the program's own store and archive operations side by side with curl's
# command-line tool (same libcurl) and OpenSSH's sftp, against a store of its own on loopback, on
# the bare loopback and through a delay proxy that adds 20 ms to the round trip. Prints one table.
#
#   scripts/bench.sh [--runs N] [--sweep] [--only GROUPS] [--build DIR]
#     --runs N     runs per case and tool (default 5, at least 5 for figures worth quoting)
#     --sweep      also time the transfer steps with other receive and send buffer sizes
#     --only G,..  only these groups of cases: transfers, memory, listing, archive, delayed,
#                  migration (the whole migration on loopback and at 20 ms), rounds (where the
#                  time of a 64 MiB upload at 20 ms goes, from the proxy's log), lines (64 MiB up
#                  and down and the quarter migration on lines like the users': DSL, 100 Mbit/s
#                  at 20 and 80 ms, 1 Gbit/s at 20 ms, unlimited at 20 ms); default all
#     --line L     with the lines group, only the lines whose label starts with L ("DSL",
#                  "100 Mbit/s 80 ms", ...); may be given more than once
#     --build D    build folder (default build-d); it is configured Release and built when needed
#     --before P   with the run group, also time this KorvantUploader (an earlier build, with the
#                  Powershell stand-in beside it) as "program before"
#   Group run: whole first and second runs of the program (the set of two small setups, Tarvo.lnk
#   and Tarvo.connect; a 1 MiB installation) through the line relay at 20 and 80 ms and on the DSL
#   line (40 ms each way), with the SSH logins of each run from the store's log and the times it
#   waited on the store's answer from the relay's log, against one sftp session doing the same
#   store work.
#
# Needs root (the store makes system users and a chroot) and the packages of scripts/install-deps.sh.
# Everything it makes lives in <build>/bench-data and <build>/bench-store, apart from the store's
# chroot, which the store removes again. Results: <build>/bench-data/results.tsv and the table.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=build-d
runs=5
sweep=0
only=transfers,memory,listing,archive,delayed,migration,rounds,lines,run
line_filter=()
before=""
while (($#)); do
  case "$1" in
  --runs) runs=$2; shift 2 ;;
  --sweep) sweep=1; shift ;;
  --only) only=$2; shift 2 ;;
  --build) build=$2; shift 2 ;;
  --line) line_filter+=("$2"); shift 2 ;;
  --before) before=$(realpath -- "$2"); shift 2 ;;
  *) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[0-9]+$ ]] && ((runs >= 1)) || { echo "bench.sh: --runs wants a number" >&2; exit 2; }
case "$build" in /*) ;; *) build=$repo/$build ;; esac
wanted() { [[ ",$only," == *",$1,"* ]]; }

# Over the delay proxy each byte waits 10 ms each way. Big files and many small files take long at
# that round trip with the peers' buffers, so the delayed cases use a smaller file and fewer files;
# the figures are rates and per-file times, which do not depend on the count.
readonly big_mib=256 small_count=200 small_kib=16
readonly delayed_big_mib=64 delayed_small_count=50
readonly one_way_delay_ms=10
readonly listing_entries=10000
# The migration at 20 ms moves a quarter of the installation (about 300 MiB): the whole one takes
# half a minute per run there, and the rate does not depend on the size.
readonly pdf_count=5 pdf_mib=2
# Lines like the users': label, one-way delay in ms, the most it carries up and down (the relay's
# units; empty: no limit). A DSL line is slow upwards, where the migration's bulk goes.
readonly lines=(
  "DSL 100/20 Mbit/s 40 ms|20|20mbit|100mbit"
  "100 Mbit/s 20 ms|10|100mbit|100mbit"
  "100 Mbit/s 80 ms|40|100mbit|100mbit"
  "1 Gbit/s 20 ms|10|1gbit|1gbit"
  "unlimited 20 ms|10||"
)
# A migration over the DSL line takes two minutes a run: fewer runs there.
readonly slow_line_runs=3

for tool in curl sftp sshpass zip python3 cmake ninja; do
  command -v "$tool" >/dev/null || { echo "bench.sh: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "bench.sh: must run as root (the store needs it)" >&2; exit 1; }

echo "== building in $build"
# The libraries the program ships with, built by the same recipe as the Windows program's.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANT_BUILD_BENCHMARKS=ON \
  -DKORVANT_DEPS_PREFIX="$("$repo/scripts/build-deps.sh" linux)" >/dev/null
ninja -C "$build" korvant_bench korvant_delay_proxy korvant_listing_bench Powershell KorvantUploader >/dev/null
bin=$build/bin
data=$build/bench-data
state=$build/bench-store
results=$data/results.tsv
log=$data/last-command.log
mkdir -p "$data"

proxy_pid=""
cleanup() {
  [ -z "$proxy_pid" ] || kill "$proxy_pid" 2>/dev/null || true
  "$repo/tools/store/store.sh" stop "$state" >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== starting the store"
"$repo/tools/store/store.sh" start "$state" >/dev/null
set -a
# shellcheck disable=SC1091
. "$state/store.env"
set +a
store_port=${KORVANT_STORE_HOST##*:}
user=$KORVANT_STORE_USER
password=$KORVANT_STORE_PASSWORD
prefix=$KORVANT_STORE_PREFIX
sets=$KORVANT_STORE_ROOT/C:/SFTP/BenchSets
listing=$KORVANT_STORE_ROOT/C:/SFTP/Listing
cloud=$KORVANT_STORE_CLOUD/$prefix/Installer
export KORVANT_DRIVES=$data/drives
korvant=$KORVANT_DRIVES/C/Korvant
peer_down=$data/peer-download
unset KORVANT_DEBUG_OUTPUT  # nobody listens to the trace, as on a user's workstation

echo "== preparing the data"
# Local files are made once and kept; the store gets hard links or copies of them each run.
make_file() { # path bytes
  [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$2" ] && return
  mkdir -p "$(dirname "$1")"
  head -c "$2" /dev/urandom >"$1.tmp" && mv -f "$1.tmp" "$1"
}
make_set() { # folder count bytes
  local i
  mkdir -p "$1"
  for ((i = 1; i <= $2; i++)); do make_file "$(printf '%s/file-%03d.bin' "$1" "$i")" "$3"; done
}
make_set "$data/sets/big$big_mib" 1 $((big_mib << 20))
make_set "$data/sets/big$delayed_big_mib" 1 $((delayed_big_mib << 20))
make_set "$data/sets/small$small_count" "$small_count" $((small_kib << 10))
make_set "$data/sets/small$delayed_small_count" "$delayed_small_count" $((small_kib << 10))
# 1 GiB of mixed files in nested folders: a few large ones, many middling and many small.
mixed=$KORVANT_DRIVES/C/BenchSource/data
if [ ! -f "$mixed/.complete" ]; then
  rm -rf "$mixed"
  python3 - "$mixed" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(6)
plan = [(3, 128 << 20, "archief"), (96, 4 << 20, "dossiers"), (3072, 64 << 10, "brieven"),
        (16384, 4 << 10, "notities")]
for count, size, folder in plan:
    for i in range(count):
        sub = os.path.join(root, folder, "deel%02d" % (i % 16))
        os.makedirs(sub, exist_ok=True)
        block = rng.randbytes(min(size, 1 << 20))
        with open(os.path.join(sub, "%s-%05d.dat" % (folder, i)), "wb") as f:
            left = size
            while left:
                n = min(left, len(block))
                f.write(block[:n])
                left -= n
                block = block[1:] + block[:1] if size > (1 << 20) else block
open(os.path.join(root, ".complete"), "w").close()
EOF
fi
mixed_bytes=$(find "$mixed" -type f ! -name .complete -printf '%s\n' | awk '{s += $1} END {print s}')
# Two local installations as users have them, hard links into the mixed files: Tarvo.exe, a
# Connection.ini, the mixed files as data and a few PDFs as pdf; the whole one and a quarter of it
# (every fourth file of each size).
installations=$data/installations
if [ ! -f "$installations/.complete" ]; then
  rm -rf "$installations"
  for kind in whole quarter; do
    mkdir -p "$installations/$kind/pdf"
    printf 'MZ' >"$installations/$kind/Tarvo.exe"
    printf '[Korvant]\r\nklant=Bakkerij Bench\r\n[con1]\r\nserver=tarvo-db\r\n' >"$installations/$kind/Connection.ini"
  done
  for ((i = 1; i <= pdf_count; i++)); do
    make_file "$data/pdf/factuur-$i.pdf" $((pdf_mib << 20))
    ln "$data/pdf/factuur-$i.pdf" "$installations/whole/pdf/"
    ln "$data/pdf/factuur-$i.pdf" "$installations/quarter/pdf/"
  done
  cp -al "$mixed" "$installations/whole/data"
  rm "$installations/whole/data/.complete"
  python3 - "$mixed" "$installations/quarter/data" <<'EOF'
import os, re, sys
source, target = sys.argv[1:]
for folder, _, names in os.walk(source):
    for name in names:
        number = re.search(r"-(\d+)\.dat$", name)
        if number and int(number.group(1)) % 4 == 0:
            into = os.path.join(target, os.path.relpath(folder, source))
            os.makedirs(into, exist_ok=True)
            os.link(os.path.join(folder, name), os.path.join(into, name))
EOF
  touch "$installations/.complete"
fi

# The store: the sets beside the installation folder, and a folder of many entries to list.
install -d -m 755 "$sets" "$listing"
for set in "$data"/sets/*; do
  cp -al "$set" "$sets/" 2>/dev/null || cp -a "$set" "$sets/"
done
chmod -R a+rX "$sets"
python3 - "$listing" "$listing_entries" <<'EOF'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    open(os.path.join(folder, "Installatiebestand-%05d.bin" % i), "wb").close()
EOF
# The cloud folder exists beforehand, as sftp's put makes no folders; nobody pays for making it.
install -d -m 2775 -o "$user" -g "$(id -gn "$user")" "$KORVANT_STORE_CLOUD/$prefix" "$cloud"

installation=$KORVANT_STORE_INSTALLATION
use_set() { # name: makes it the whole installation set
  find "$installation" -mindepth 1 -delete
  cp -al "$sets/$1/." "$installation/"
}

# ---- one timed run -------------------------------------------------------------------------------
host=127.0.0.1
port=$store_port
: >"$results"
# run_timed <case> <tool> <bytes> <command...>: times the command; a failed run stops the suite.
run_timed() {
  local case=$1 tool=$2 bytes=$3 start end rss
  shift 3
  start=$EPOCHREALTIME
  if ! "$@" >"$log" 2>&1; then
    echo "bench.sh: $tool failed in $case:" >&2
    cat "$log" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  rss=$(sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p' "$log")
  printf '%s\t%s\t%s\t%s\t%s\n' "$case" "$tool" \
    "$(python3 -c "print(f'{$end - $start:.4f}')")" "$bytes" "${rss:--}" >>"$results"
}

curl_tool() { curl -sS --hostpubsha256 "$KORVANT_STORE_HOSTKEY_SHA256" -u "$user:$password" "$@"; }
sftp_tool() { # batch commands on standard input
  local batch=$data/sftp.batch
  cat >"$batch"
  SSHPASS=$password sshpass -e sftp -o BatchMode=no -b "$batch" -q -P "$port" \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "$user@$host"
}

# The steps of a case per tool. prepare_* run before the clock starts.
prepare_download() { find "$korvant" -mindepth 1 -delete 2>/dev/null || mkdir -p "$korvant"; rm -rf "$peer_down"; mkdir -p "$peer_down"; }
prepare_upload() { # set
  find "$cloud" -mindepth 1 -delete 2>/dev/null || true
  rm -rf "$korvant/.transfer"
  mkdir -p "$korvant"
  cp -al "$data/sets/$1" "$korvant/.transfer"
}

download_case() { # case set count bytes
  local case=$1 set=$2 count=$3 bytes=$4 r tool
  use_set "$set"
  for ((r = 0; r < runs; r++)); do
    for tool in $(rotation "$r"); do
      prepare_download
      case $tool in
      program) run_timed "$case" program "$bytes" env KORVANT_STORE_HOST="$host:$port" "$bin/korvant_bench" download ;;
      curl)
        if ((count == 1)); then
          run_timed "$case" curl "$bytes" curl_tool "sftp://$host:$port/C:/SFTP/Installation/file-001.bin" -o "$peer_down/file-001.bin"
        else
          run_timed "$case" curl "$bytes" curl_tool "sftp://$host:$port/C:/SFTP/Installation/file-[001-$(printf %03d "$count")].bin" -o "$peer_down/file-#1.bin"
        fi ;;
      sftp) run_timed "$case" sftp "$bytes" sftp_tool <<<"get /C:/SFTP/Installation/* $peer_down/" ;;
      esac
    done
  done
}

upload_case() { # case set count bytes
  local case=$1 set=$2 count=$3 bytes=$4 r tool source=$data/sets/$2
  for ((r = 0; r < runs; r++)); do
    for tool in $(rotation "$r"); do
      prepare_upload "$set"
      case $tool in
      program) run_timed "$case" program "$bytes" env KORVANT_STORE_HOST="$host:$port" "$bin/korvant_bench" upload 'C:\Korvant\.transfer' ;;
      curl)
        if ((count == 1)); then
          run_timed "$case" curl "$bytes" curl_tool -T "$source/file-001.bin" "sftp://$host:$port/C:/Installaties/$prefix/Installer/"
        else
          run_timed "$case" curl "$bytes" curl_tool -T "$source/file-[001-$(printf %03d "$count")].bin" "sftp://$host:$port/C:/Installaties/$prefix/Installer/"
        fi ;;
      sftp) run_timed "$case" sftp "$bytes" sftp_tool <<<"put $source/* /C:/Installaties/$prefix/Installer/" ;;
      esac
      [ "$(find "$cloud" -type f | wc -l)" -eq "$count" ] || { echo "bench.sh: $tool left the upload of $case incomplete" >&2; exit 1; }
    done
  done
}

# Alternating order: each run starts with another tool, so a disturbance of the machine does not
# always fall on the same one.
rotation() {
  case $(($1 % 3)) in
  0) echo program curl sftp ;;
  1) echo curl sftp program ;;
  2) echo sftp program curl ;;
  esac
}

transfer_cases() { # label big-mib small-count
  local label=$1 mib=$2 count=$3
  echo "== $label: download of one $mib MiB file"
  download_case "$label download 1 x $mib MiB" "big$mib" 1 $((mib << 20))
  echo "== $label: download of $count files of $small_kib KiB"
  download_case "$label download $count x $small_kib KiB" "small$count" "$count" $((count * small_kib << 10))
  echo "== $label: upload of one $mib MiB file"
  upload_case "$label upload 1 x $mib MiB" "big$mib" 1 $((mib << 20))
  echo "== $label: upload of $count files of $small_kib KiB"
  upload_case "$label upload $count x $small_kib KiB" "small$count" "$count" $((count * small_kib << 10))
}

# ---- the whole migration -------------------------------------------------------------------------
# What the user's first run does with a local installation (find it, stage Connection.ini and the
# two folders as stored archives, mark Connection.ini, upload, remove the staging folder), against
# doing the same by hand: zip -0 -r of each folder, then sftp putting the three files.
installation_folder=$KORVANT_DRIVES/C/BrindleHollows/Tarvo
hand_staging=$data/hand-staging
phases=$data/phases.tsv
: >"$phases"
use_installation() { # whole|quarter
  rm -rf "$installation_folder"
  mkdir -p "$(dirname "$installation_folder")"
  cp -al "$installations/$1" "$installation_folder"
}
prepare_migration() {
  find "$cloud" -mindepth 1 -delete 2>/dev/null || true
  rm -rf "$korvant/.transfer" "$hand_staging"
  mkdir -p "$korvant" "$hand_staging"
}
migrate_by_hand() { # installation folder; prints when staging and upload began and ended
  local from=$1 to=/C:/Installaties/$prefix/Installer start=$EPOCHREALTIME staged
  cp "$from/Connection.ini" "$hand_staging/" &&
    (cd "$from/data" && zip -0 -r -q "$hand_staging/data.zip" .) &&
    (cd "$from/pdf" && zip -0 -r -q "$hand_staging/pdf.zip" .) || return 1
  staged=$EPOCHREALTIME
  sftp_tool <<EOF || return 1
put $hand_staging/data.zip $to/
put $hand_staging/pdf.zip $to/
put $hand_staging/Connection.ini $to/
EOF
  echo "phases start=$start staged=$staged end=$EPOCHREALTIME"
}
# Staging and upload seconds of the last run, from the driver's steps or the marks above.
record_phases() { # case tool
  local staging upload
  if [ "$2" = program ]; then
    staging=$(sed -n 's/^step at=\([0-9.]*\) Aanpassen .*/\1/p' "$log")
    upload=$(awk '/^step at=.* Uploaden naar Korvant/ {sub("at=", "", $2); s = $2}
      /^step at=.* Upload naar Korvant voltooid/ {sub("at=", "", $2); print $2 - s}' "$log")
  else
    read -r staging upload < <(sed -n 's/^phases start=\(.*\) staged=\(.*\) end=\(.*\)/\1 \2 \3/p' "$log" |
      awk '{print $2 - $1, $3 - $2}')
  fi
  printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$staging" "$upload" >>"$phases"
}
migration_case() { # label installation
  local label=$1 bytes r tool name
  use_installation "$2"
  bytes=$(find "$installation_folder" -type f ! -name Tarvo.exe -printf '%s\n' | awk '{s += $1} END {print s}')
  local case="$label migration $((bytes >> 20)) MiB"
  migrated_case=$case migrated_bytes=$bytes
  for ((r = 0; r < runs; r++)); do
    for tool in $( ((r % 2)) && echo by-hand program || echo program by-hand); do
      prepare_migration
      case $tool in
      program) run_timed "$case" program "$bytes" env KORVANT_STORE_HOST="$host:$port" "$bin/korvant_bench" migrate ;;
      by-hand) run_timed "$case" "by hand" "$bytes" migrate_by_hand "$installation_folder" ;;
      esac
      record_phases "$case" "$([ "$tool" = program ] && echo program || echo "by hand")"
      for name in Connection.ini data.zip pdf.zip; do
        [ -s "$cloud/$name" ] || { echo "bench.sh: $tool left no $name in the cloud in $case" >&2; exit 1; }
      done
    done
  done
  rm -rf "$installation_folder" "$hand_staging" "$korvant/.transfer"
}

# ---- where an upload's time goes at 20 ms ---------------------------------------------------------
# One 64 MiB upload through the proxy, timed and split by the proxy's log into set-up, bulk data
# (sending and pauses) and close: by the program, by sftp, and by the program's upload steps with
# smaller send buffers, which shows how the data waits per buffer.
rounds=$data/rounds.tsv
traced() { # label command...: run_timed, then the run's part of the proxy log
  local label=$1 before
  shift
  before=$(wc -l <"$data/proxy.log")
  local case="rounds $delayed_big_mib MiB up"
  [[ "$label" == *buffer ]] && case="$case, ${label#program }"
  run_timed "$case" "${label%% *}" $((delayed_big_mib << 20)) "$@"
  sleep 0.1 # the last answers of the session reach the proxy's log
  tail -n +"$((before + 1))" "$data/proxy.log" >"$data/run-proxy.log"
  python3 "$repo/bench/round_trips.py" --tsv "$label" "$data/run-proxy.log" >>"$rounds"
}
rounds_case() {
  local r i label remote=/C:/Installaties/$prefix/Installer
  local labels=("program" "sftp" "program 1 MiB buffer" "program 512 KiB buffer")
  local buffers=(0 0 1048576 524288)
  : >"$rounds"
  for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < ${#labels[@]}; i++)); do
      local k=$(((i + r) % ${#labels[@]})) # rotating order
      label=${labels[$k]}
      prepare_upload "big$delayed_big_mib"
      case $label in
      program) traced "$label" env KORVANT_STORE_HOST="$host:$port" "$bin/korvant_bench" upload 'C:\Korvant\.transfer' ;;
      sftp) traced "$label" sftp_tool <<<"put $data/sets/big$delayed_big_mib/file-001.bin $remote/" ;;
      *) traced "$label" env KORVANT_STORE_HOST="$host:$port" "$bin/korvant_bench" put \
        'C:\Korvant\.transfer\file-001.bin' "$remote/file-001.bin" "${buffers[$k]}" ;;
      esac
    done
  done
}

suite_start=$EPOCHREALTIME
if wanted transfers; then transfer_cases loopback "$big_mib" "$small_count"; fi

if wanted memory; then
  echo "== loopback: peak memory of the program at 64 and 256 MiB"
  for ((r = 0; r < runs; r++)); do
    for mib in "$delayed_big_mib" "$big_mib"; do
      use_set "big$mib"
      prepare_download
      run_timed "memory download $mib MiB" program $((mib << 20)) "$bin/korvant_bench" download
      prepare_upload "big$mib"
      run_timed "memory upload $mib MiB" program $((mib << 20)) "$bin/korvant_bench" upload 'C:\Korvant\.transfer'
    done
  done
fi

if wanted listing; then
  echo "== loopback: listing of $listing_entries entries"
  for ((r = 0; r < runs; r++)); do
    for tool in $(rotation "$r"); do
      case $tool in
      program) run_timed "listing $listing_entries entries" program 0 "$bin/korvant_bench" list /C:/SFTP/Listing/ ;;
      curl) run_timed "listing $listing_entries entries" curl 0 curl_tool "sftp://$host:$port/C:/SFTP/Listing/" -o /dev/null ;;
      sftp) run_timed "listing $listing_entries entries" sftp 0 sftp_tool <<<"ls -l /C:/SFTP/Listing" ;;
      esac
    done
  done
fi

if wanted archive; then
  echo "== archive of 1 GiB of mixed files"
  archive_target=$korvant/.transfer/data.zip
  for ((r = 0; r < runs; r++)); do
    for tool in $( ((r % 2)) && echo zip program || echo program zip); do
      rm -rf "$korvant/.transfer" "$data/zip-peer.zip"
      mkdir -p "$korvant/.transfer"
      if [ "$tool" = program ]; then
        run_timed "archive 1 GiB mixed" program "$mixed_bytes" "$bin/korvant_bench" copy-archive 'C:\BenchSource\data' 'C:\Korvant\.transfer\data'
        [ -f "$archive_target" ] || { echo "bench.sh: no archive at $archive_target" >&2; exit 1; }
      else
        run_timed "archive 1 GiB mixed" "zip -0 -r" "$mixed_bytes" bash -c 'cd "$1" && zip -0 -r -q "$2" . -x .complete' _ "$mixed" "$data/zip-peer.zip"
      fi
    done
  done
  rm -rf "$korvant/.transfer" "$data/zip-peer.zip"
fi

if wanted migration; then
  echo "== loopback: the whole migration of a 1 GiB installation"
  migration_case loopback whole
fi

if wanted delayed || wanted migration || wanted rounds || ((sweep)); then
  echo "== through the delay proxy: $((2 * one_way_delay_ms)) ms round trip"
  # The proxy logs every block it relays: bench/round_trips.py shows where a transfer waited.
  "$bin/korvant_delay_proxy" "$store_port" "$one_way_delay_ms" 1800 "$data/proxy.log" >"$data/proxy.out" &
  proxy_pid=$!
  for _ in $(seq 50); do grep -q '^port=' "$data/proxy.out" 2>/dev/null && break; sleep 0.1; done
  port=$(sed -n 's/^port=//p' "$data/proxy.out")
  [ -n "$port" ] || { echo "bench.sh: the delay proxy did not start" >&2; exit 1; }
  if wanted delayed; then transfer_cases "$((2 * one_way_delay_ms)) ms" "$delayed_big_mib" "$delayed_small_count"; fi
  if wanted migration; then
    echo "== $((2 * one_way_delay_ms)) ms: the whole migration of a quarter of the installation"
    migration_case "$((2 * one_way_delay_ms)) ms" quarter
  fi
  if wanted rounds; then
    echo "== $((2 * one_way_delay_ms)) ms: where the time of a $delayed_big_mib MiB upload goes"
    rounds_case
  fi

  if ((sweep)); then
    echo "== buffer sizes of the transfer steps (64 MiB, 20 ms and loopback)"
    use_set "big$delayed_big_mib"
    for link in delayed loopback; do
      [ "$link" = loopback ] && port=$store_port
      for ((r = 0; r < runs; r++)); do
        for size in 262144 524288 1048576 2097152 4194304; do
          prepare_download
          run_timed "buffer $link get $((size >> 10)) KiB" program $((delayed_big_mib << 20)) env KORVANT_STORE_HOST="$host:$port" \
            "$bin/korvant_bench" get /C:/SFTP/Installation/file-001.bin 'C:\Korvant\file-001.bin' "$size"
          prepare_upload "big$delayed_big_mib"
          run_timed "buffer $link put $((size >> 10)) KiB" program $((delayed_big_mib << 20)) env KORVANT_STORE_HOST="$host:$port" \
            "$bin/korvant_bench" put 'C:\Korvant\.transfer\file-001.bin' "/C:/Installaties/$prefix/Installer/file-001.bin" "$size"
        done
      done
    done
  fi
  kill "$proxy_pid" 2>/dev/null || true
  wait "$proxy_pid" 2>/dev/null || true
  proxy_pid=""
fi

# Bytes per second of a relay rate ("20mbit", "1gbit"), for the line's own limit.
rate_bytes() {
  case $1 in
  *gbit) echo $((${1%gbit} * 125000000)) ;;
  *mbit) echo $((${1%mbit} * 125000)) ;;
  *) echo 0 ;;
  esac
}
line_limits=$data/line-limits.tsv
: >"$line_limits"
# line_limit <case> <bytes> <rate>: what the line alone needs for the bytes, in seconds.
line_limit() {
  local per_second
  per_second=$(rate_bytes "$3")
  ((per_second > 0)) || return 0
  printf '%s\t%s\n' "$1" "$(python3 -c "print(f'{$2 / $per_second:.3f}')")" >>"$line_limits"
}
if wanted lines; then
  for line_shape in "${lines[@]}"; do
    IFS='|' read -r label delay up down <<<"$line_shape"
    if ((${#line_filter[@]})); then
      chosen=0
      for wanted_line in "${line_filter[@]}"; do [[ $label == "$wanted_line"* ]] && chosen=1; done
      ((chosen)) || continue
    fi
    echo "== $label: 64 MiB down and up, the quarter migration"
    relay=(--rate-up "${up:-0}" --rate-down "${down:-0}")
    "$bin/korvant_delay_proxy" "$store_port" "$delay" 3600 "${relay[@]}" >"$data/line.out" &
    proxy_pid=$!
    for _ in $(seq 50); do grep -q '^port=' "$data/line.out" 2>/dev/null && break; sleep 0.1; done
    port=$(sed -n 's/^port=//p' "$data/line.out")
    [ -n "$port" ] || { echo "bench.sh: the line relay did not start" >&2; exit 1; }
    bytes=$((delayed_big_mib << 20))
    download_case "$label download 1 x $delayed_big_mib MiB" "big$delayed_big_mib" 1 "$bytes"
    line_limit "$label download 1 x $delayed_big_mib MiB" "$bytes" "$down"
    upload_case "$label upload 1 x $delayed_big_mib MiB" "big$delayed_big_mib" 1 "$bytes"
    line_limit "$label upload 1 x $delayed_big_mib MiB" "$bytes" "$up"
    saved_runs=$runs
    [[ $up == *mbit && ${up%mbit} -lt 50 ]] && ((runs > slow_line_runs)) && runs=$slow_line_runs
    migration_case "$label" quarter
    line_limit "$migrated_case" "$migrated_bytes" "$up"
    runs=$saved_runs
    kill "$proxy_pid" 2>/dev/null || true
    wait "$proxy_pid" 2>/dev/null || true
    proxy_pid=""
  done
  port=$store_port
fi

# ---- whole runs --------------------------------------------------------------------------------
# A workstation's first run (the set fetched, the clients installed, the installation migrated)
# and its second (the cloud installation found), timed from start to end, with the store's
# "Accepted password" lines counted per run; against one sftp session doing the same store work:
# the set's listing, its four files fetched, the probe of the cloud's Connection.ini, three files
# put under temporary names and renamed (first run); the listing, Tarvo.connect fetched again and
# the probe (second run).
run_logins=$data/run-logins.tsv
run_line_log=$data/run-line.log
: >"$run_logins"
run_desk=$data/run-desk
logins() { grep -c 'Accepted password' "$state/sshd.log" || true; }
prepare_run_set() {
  find "$installation" -mindepth 1 -delete
  printf 'shortcut' >"$installation/Tarvo.lnk"
  printf '[connection]\r\n' >"$installation/Tarvo.connect"
  local setup detection
  for setup in "Setup-RemoteAppClient.exe|C/Program Files (x86)/Connection Client/RemoteApp/RemoteAppClient.exe" \
    "Setup-VirtualPrinter-Client.exe|C/Windows/System32/vpprint.exe"; do
    detection=${setup#*|}
    printf '#!/bin/sh\nmkdir -p "$(dirname "$KORVANT_DRIVES/%s")"\necho "$*" > "$KORVANT_DRIVES/%s"\n' \
      "$detection" "$detection" >"$installation/${setup%%|*}"
  done
  chmod 755 "$installation"/*
}
prepare_run_desk() { # a fresh workstation with a 1 MiB installation; the cloud empty
  rm -rf "$run_desk"
  local tarvo=$run_desk/drives/C/BrindleHollows/Tarvo
  mkdir -p "$tarvo/data" "$tarvo/pdf"
  printf 'MZ' >"$tarvo/Tarvo.exe"
  printf '[Korvant]\r\nklant=Bakkerij Bench\r\n[con1]\r\nserver=tarvo-db\r\n' >"$tarvo/Connection.ini"
  head -c $((1 << 20)) /dev/urandom >"$tarvo/data/boek.dat"
  printf '%%PDF-1.4 bench' >"$tarvo/pdf/factuur.pdf"
  find "$cloud" -mindepth 1 -delete 2>/dev/null || true
}
whole_run() { # program answers
  (cd "$run_desk" && printf '%b' "$2" | KORVANT_STORE_HOST="$host:$port" KORVANT_DRIVES="$run_desk/drives" \
    KORVANT_OPEN=/bin/true "$1")
}
sftp_first_run() {
  local to=/C:/Installaties/$prefix/Installer from=/C:/SFTP/Installation staged=$data/run-staged
  mkdir -p "$staged" "$peer_down"
  [ -f "$staged/data.zip" ] || head -c $((1 << 20)) /dev/urandom >"$staged/data.zip"
  printf 'pdf' >"$staged/pdf.zip"
  printf '[con1]\r\n' >"$staged/Connection.ini"
  sftp_tool <<EOF
ls -l $from
get $from/Tarvo.lnk $peer_down/
get $from/Tarvo.connect $peer_down/
get $from/Setup-RemoteAppClient.exe $peer_down/
get $from/Setup-VirtualPrinter-Client.exe $peer_down/
-ls $to/Connection.ini
put $staged/data.zip $to/data.zip.part
put $staged/pdf.zip $to/pdf.zip.part
put $staged/Connection.ini $to/Connection.ini.part
rename $to/data.zip.part $to/data.zip
rename $to/pdf.zip.part $to/pdf.zip
rename $to/Connection.ini.part $to/Connection.ini
EOF
}
sftp_second_run() {
  local from=/C:/SFTP/Installation
  mkdir -p "$peer_down"
  sftp_tool <<EOF
ls -l $from
get $from/Tarvo.connect $peer_down/
ls /C:/Installaties/$prefix/Installer/Connection.ini
EOF
}
timed_run() { # case tool command...: run_timed, then the run's logins and its waits on the store
  local case=$1 tool=$2 at from
  shift 2
  at=$(logins)
  from=$(($(wc -l <"$run_line_log") + 1))
  run_timed "$case" "$tool" 0 "$@"
  sleep 0.3 # the relay logs the last blocks a delay after they left
  printf '%s\t%s\t%s\t%s\n' "$case" "$tool" "$(($(logins) - at))" \
    "$(python3 "$repo/bench/round_trips.py" --waits "$run_line_log" "$from")" >>"$run_logins"
}
run_cases() { # label
  local label=$1 r program tool
  local programs=("program|$bin/KorvantUploader")
  [ -z "$before" ] || programs+=("program before|$before")
  prepare_run_set
  for ((r = 0; r < runs; r++)); do
    for program in "${programs[@]}"; do
      tool=${program%%|*}
      prepare_run_desk
      timed_run "$label first run" "$tool" whole_run "${program#*|}" "$user\\n$password\\nj\\n\\n\\n"
      [ -s "$cloud/Connection.ini" ] || { echo "bench.sh: $tool left no cloud installation in $label" >&2; exit 1; }
      timed_run "$label second run" "$tool" whole_run "${program#*|}" "$user\\n$password\\n\\n"
    done
    find "$cloud" -mindepth 1 -delete 2>/dev/null || true
    rm -rf "$peer_down"
    timed_run "$label first run" sftp sftp_first_run
    timed_run "$label second run" sftp sftp_second_run
  done
}
if wanted run; then
  for line_shape in "20 ms|10||" "80 ms|40||" "DSL 100/20 Mbit/s 40 ms each way|40|20mbit|100mbit"; do
    IFS='|' read -r label delay up down <<<"$line_shape"
    echo "== whole runs, $label"
    : >"$run_line_log"
    "$bin/korvant_delay_proxy" "$store_port" "$delay" 3600 "$run_line_log" --rate-up "${up:-0}" \
      --rate-down "${down:-0}" >"$data/line.out" &
    proxy_pid=$!
    for _ in $(seq 50); do grep -q '^port=' "$data/line.out" 2>/dev/null && break; sleep 0.1; done
    port=$(sed -n 's/^port=//p' "$data/line.out")
    [ -n "$port" ] || { echo "bench.sh: the line relay did not start" >&2; exit 1; }
    run_cases "run $label"
    kill "$proxy_pid" 2>/dev/null || true
    wait "$proxy_pid" 2>/dev/null || true
    proxy_pid=""
  done
  port=$store_port
fi

if wanted listing; then
  echo "== listing parser alone"
  "$bin/korvant_listing_bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$data/parser.json" 2>/dev/null
else
  echo '{}' >"$data/parser.json"
fi

suite_seconds=$(python3 -c "print(round($EPOCHREALTIME - $suite_start))")
python3 "$repo/bench/report.py" "$results" "$data/parser.json" "$runs" "$suite_seconds" \
  "$line_limits"
if wanted migration; then
  echo "The migration's two phases, median seconds: staging (archives and Connection.ini), upload:"
  python3 - "$phases" <<'EOF'
import statistics, sys
from collections import defaultdict
rows = defaultdict(list)
for line in open(sys.argv[1]):
    case, tool, staging, upload = line.rstrip("\n").split("\t")
    if staging and upload:  # a run whose step texts were not found has no phases
        rows[(case, tool)].append((float(staging), float(upload)))
for (case, tool), runs in rows.items():
    print(f"  {case:<32} {tool:<10} staging {statistics.median(r[0] for r in runs):7.3f}"
          f"   upload {statistics.median(r[1] for r in runs):7.3f}")
EOF
fi
if wanted run; then
  echo "Whole runs: median seconds, SSH logins per run (the store's log) and the times the"
  echo "workstation waited on the store's answer (round trips, from the relay's log):"
  python3 - "$results" "$run_logins" <<'EOF'
import statistics, sys
from collections import OrderedDict
times, logins = OrderedDict(), {}
for line in open(sys.argv[1]):
    case, tool, seconds = line.split("\t")[:3]
    if case.startswith("run "):
        times.setdefault(case, OrderedDict()).setdefault(tool, []).append(float(seconds))
waits = {}
for line in open(sys.argv[2]):
    case, tool, count, waited = line.rstrip("\n").split("\t")
    logins.setdefault((case, tool), []).append(int(count))
    waits.setdefault((case, tool), []).append(int(waited))
for case, tools in times.items():
    peer = statistics.median(tools["sftp"]) if "sftp" in tools else None
    for tool, runs in tools.items():
        median = statistics.median(runs)
        counts = sorted(set(logins.get((case, tool), [])))
        ratio = f"   sftp/this {peer / median:5.2f}x" if peer and tool != "sftp" else ""
        waited = statistics.median(waits.get((case, tool), [0]))
        print(f"  {case:<40} {tool:<15} {median:7.2f} s (min {min(runs):.2f}, max {max(runs):.2f})"
              f"   logins {','.join(map(str, counts))}   waits {waited:.0f}{ratio}")
EOF
fi
if wanted rounds; then
  echo "Where a $delayed_big_mib MiB upload's time goes at $((2 * one_way_delay_ms)) ms, from the proxy's log (medians):"
  python3 "$repo/bench/round_trips.py" --medians "$rounds"
fi
