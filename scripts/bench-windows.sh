#!/usr/bin/env bash
# Uploads under Wine: the Windows program's own upload (UploadTransferFolder, through the benchmark
# driver cross-built with the shipped libraries) of one file over a long line, run after run, to
# see whether any run stalls. Speed is judged on the Linux build (scripts/bench.sh), which runs the
# same library loop; under Wine what counts is that no run waits on something of its own, such as
# libcurl's one-second wait. Prints each run's seconds and its longest pause on the line (from the
# relay's log: neither side sent anything), the median, and the runs that paused half a second or
# more. Run as root on Debian 12.
#
#   scripts/bench-windows.sh [--runs N] [--mib M] [--delay MS] [--build DIR]
#     --runs N    uploads (default 32)
#     --mib M     size of the file in MiB (default 16)
#     --delay MS  the line's one-way delay (default 40)
#     --build D   build folder (default build-windows-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
runs=32 mib=16 delay=40 build=build-windows-bench
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --delay) delay=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "bench-windows.sh: must run as root (the store needs it)" >&2; exit 1; }

prefix=$(scripts/build-windows.sh --deps-only)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DKORVANT_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DKORVANT_BUILD_TESTS=OFF \
  -DKORVANT_BUILD_BENCHMARKS=ON -DKORVANT_BUILD_FUZZERS=OFF -DKORVANT_STORE_OVERRIDES=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target korvant_bench >/dev/null
# The line runs on this machine, beside the store.
mkdir -p "$build/line"
g++ -std=c++20 -O2 -pthread tools/line/delay_proxy.cpp -o "$build/line/korvant_delay_proxy"
build=$(realpath "$build")
data=$build/bench-data
mkdir -p "$data"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all

relay_pid=""
cleanup() {
  [ -z "$relay_pid" ] || kill "$relay_pid" 2>/dev/null || true
  tools/store/store.sh stop "$build/bench-store" >/dev/null 2>&1 || true
  timeout 60 wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/korvant-prefix.ready" ]; then
  rm -rf "$WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 wineboot -i >/dev/null 2>&1
  timeout 120 wineserver -w
  touch "$WINEPREFIX/korvant-prefix.ready"
fi
tools/store/store.sh start "$build/bench-store" >/dev/null
set -a
# shellcheck disable=SC1091
. "$build/bench-store/store.env"
set +a
"$build/line/korvant_delay_proxy" "${KORVANT_STORE_HOST##*:}" "$delay" 3600 "$data/line.log" \
  >"$data/line.out" &
relay_pid=$!
for _ in $(seq 50); do grep -q '^port=' "$data/line.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/^port=//p' "$data/line.out")
[ -n "$port" ] || { echo "bench-windows.sh: the line relay did not start" >&2; exit 1; }
export KORVANT_STORE_HOST=127.0.0.1:$port

staging=$WINEPREFIX/drive_c/Korvant/.transfer
cloud=$KORVANT_STORE_CLOUD/$KORVANT_STORE_PREFIX/Installer
head -c $((mib << 20)) /dev/urandom >"$data/file.bin"
echo "== $runs uploads of $mib MiB under Wine over a line of $((2 * delay)) ms round trips"
: >"$data/seconds"
for ((r = 1; r <= runs; r++)); do
  find "$cloud" -mindepth 1 -delete 2>/dev/null || true
  mkdir -p "$staging"
  cp "$data/file.bin" "$staging/file.bin"
  out=$(timeout 300 wine "$build/bin/korvant_bench.exe" upload 'C:\Korvant\.transfer' | tr -d '\r')
  seconds=$(sed -n 's/^seconds=\([0-9.]*\) result=0 .*/\1/p' <<<"$out")
  [ -n "$seconds" ] || { echo "bench-windows.sh: run $r failed: $out" >&2; exit 1; }
  echo "$seconds" >>"$data/seconds"
done
python3 - "$data/seconds" "$data/line.log" <<'EOF'
import collections, statistics, sys
times = [float(line) for line in open(sys.argv[1])]
# The relay's log: one line per block it read, "<microseconds> <connection> up|down <bytes>". The
# uploads are the connections that carried the file; their longest pause is the stall, if any.
blocks = collections.defaultdict(list)
for line in open(sys.argv[2]):
    micros, connection, direction, size = line.split()
    blocks[int(connection)].append((int(micros), direction, int(size)))
pauses = []
for connection, seen in sorted(blocks.items()):
    if sum(size for _, direction, size in seen if direction == "up") < 1 << 20:
        continue
    pauses.append(max(b[0] - a[0] for a, b in zip(seen, seen[1:])) / 1e6)
for run, (seconds, pause) in enumerate(zip(times, pauses), 1):
    print(f"   run {run:2}: {seconds:.3f} s, longest pause {pause * 1000:.0f} ms")
median = statistics.median(times)
stalled = sum(1 for pause in pauses if pause >= 0.5)
print(f"median {median:.3f} s, min {min(times):.3f} s, max {max(times):.3f} s; "
      f"{stalled} of {len(times)} runs paused half a second or more")
EOF
