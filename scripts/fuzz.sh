#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a set time, as many at once as there
# are cores.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#   scripts/fuzz.sh --build-only [target...]
#
# Default 600 seconds per target, every target. Each target starts from its seed corpus in
# fuzz/corpus/<target> and grows a working corpus in <build>/fuzz-work/<target> (the seeds in the
# repository stay small). A finding stops the run once the targets running beside it end: the
# input that broke a target is saved in <build>/fuzz-findings/<target>/ and the script exits
# non-zero. Reproduce it with
#   <build>/bin/<target> <saved input>
# Environment: KORVANT_FUZZ_BUILD_DIR (default build-fuzz), KORVANT_FUZZ_JOBS (build jobs, and
# targets run at once),
# KORVANT_DEPS_PREFIX (the libraries of scripts/build-deps.sh linux; built when not given).
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
  seconds=0
else
  seconds=${1:-600}
  shift $(($# > 0 ? 1 : 0))
fi
build=$(realpath -m "${KORVANT_FUZZ_BUILD_DIR:-build-fuzz}")
repo=$(pwd)
jobs=${KORVANT_FUZZ_JOBS:-$(nproc)}

all_targets=()
for source in fuzz/fuzz_*.cpp; do
  all_targets+=("$(basename "$source" .cpp)")
done
targets=("${@:-${all_targets[@]}}")

# The libraries the program ships with (KORVANT_DEPS_PREFIX when the caller has them already).
deps=${KORVANT_DEPS_PREFIX:-$(scripts/build-deps.sh linux)}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKORVANT_BUILD_FUZZERS=ON \
  -DKORVANT_BUILD_TESTS=OFF -DKORVANT_BUILD_BENCHMARKS=OFF -DKORVANT_DEPS_PREFIX="$deps" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
((build_only)) && exit 0

# Larger inputs only slow the search down; archives need a little more room.
max_len() {
  case $1 in
    fuzz_zip_expand) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

# The targets expand archives and make folders in scratch folders of their own: in memory where
# possible, as the disk would slow them down a hundredfold, and never in the repository.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=$(mktemp -d /dev/shm/korvant-fuzz.XXXXXX)
else
  mkdir -p "$build/fuzz-tmp"
  scratch=$(mktemp -d "$build/fuzz-tmp/run.XXXXXX")
fi
# Targets still running when the run ends early (a signal, an error) end with it: each runs in a
# shell of its own, so the fuzzer under that shell is stopped first.
pids=()
end_run() {
  local pid
  for pid in "${pids[@]}"; do
    pkill -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  wait
  rm -rf "$scratch"
}
trap end_run EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export TMPDIR=$scratch

# One target: its statistics on success; its log's end on a finding.
run_target() {
  local target=$1 work=$build/fuzz-work/$1 findings=$build/fuzz-findings/$1
  mkdir -p "$work" "$findings"
  local options=(-max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=20
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="$repo/fuzz/$target.dict")
  echo "== $target: ${seconds}s"
  if ! "$build/bin/$target" "${options[@]}" "$work" "$repo/fuzz/corpus/$target" 2>"$build/fuzz-$target.log"; then
    tail -n 40 "$build/fuzz-$target.log"
    echo "$target found a fault; the input is in $findings/"
    return 1
  fi
  grep -aE '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$build/fuzz-$target.log" |
    sed 's/^/   /'
}

# The targets run for a time, not for a number of inputs: side by side, each on a core of its own,
# they search as long as one after another would, in a fraction of the time.
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    run_target "$target" >"$build/fuzz-$target.summary" 2>&1 &
    pids+=($!)
  done
  found=0
  for i in "${!batch[@]}"; do
    status=0
    wait "${pids[i]}" || status=$?
    if ((status)); then
      found=1
      cat "$build/fuzz-${batch[i]}.summary" >&2
    else
      cat "$build/fuzz-${batch[i]}.summary"
    fi
  done
  ((found)) && exit 1
done
echo "No findings."
