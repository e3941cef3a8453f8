#!/usr/bin/env bash
# Builds everything and runs every test, the real-store tests included. Run as root on Debian 12:
# it installs what is missing, and the store (OpenSSH's sshd in a chroot) needs root.
#
#   scripts/test.sh [stage...]      stages: normal sanitize fuzz windows (default: all, in order)
#
#   normal    the plain build and the whole test suite            (KORVANT_BUILD_DIR, default build)
#   sanitize  the whole suite again built with AddressSanitizer and UndefinedBehaviorSanitizer,
#             leaks checked                                 (KORVANT_ASAN_BUILD_DIR, default build-asan)
#   fuzz      the libFuzzer targets built with clang and each run briefly, so they keep building
#             and their seeds keep passing               (KORVANT_FUZZ_BUILD_DIR, default build-fuzz)
#   windows   the Windows program and its tests cross-built with MinGW-w64 (scripts/build-windows.sh
#             --tests), run under Wine in a fresh Wine prefix on a virtual display, the real store
#             on this machine            (KORVANT_WINDOWS_BUILD_DIR, default build-windows-tests)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
# The Linux stages link the libraries the program ships with, built by the same recipe.
linux_deps() { scripts/build-deps.sh linux; }

# Tests that wait on the store and on slowed lines run side by side, each on a store of its own
# (and under Wine in a prefix of its own): CTest hands those out from the build's resource list.
# More tests than cores, since most of them wait.
test_jobs=$((jobs * 2))
run_ctest() {
  local build=$1
  shift
  ctest --test-dir "$build" --output-on-failure \
    --resource-spec-file "$(realpath "$build")/ctest-resources.json" "$@"
}

stage_normal() {
  local build=${KORVANT_BUILD_DIR:-build}
  # Line tables, not full debugging information: a report or a backtrace still names file and
  # line, and the program's code compiles a quarter faster.
  cmake -S . -B "$build" -G Ninja -DKORVANT_BUILD_TESTS=ON -DKORVANT_DEPS_PREFIX="$(linux_deps)" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
  cmake --build "$build" -j "$jobs"
  ahead_of_tests normal
  run_ctest "$build" -j "$test_jobs"
}

build_sanitize() {
  local build=${KORVANT_ASAN_BUILD_DIR:-build-asan}
  # -O1 with line tables only, as the sanitizers advise: a report still names file and line, and the
  # build takes half the time of -O2 with full debug information.
  cmake -S . -B "$build" -G Ninja -DKORVANT_BUILD_TESTS=ON -DKORVANT_BUILD_BENCHMARKS=OFF \
    -DKORVANT_SANITIZE=ON -DKORVANT_DEPS_PREFIX="$(linux_deps)" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
  cmake --build "$build" -j "$jobs"
}

stage_sanitize() {
  local build=${KORVANT_ASAN_BUILD_DIR:-build-asan}
  await_or_run sanitize-build build_sanitize
  ahead_of_tests sanitize
  # Every finding ends the program that made it, so the test that ran it fails; the programs the
  # tests start (the stand-ins, the uploader itself) inherit the same settings.
  # The fault walk and the archives of 4 GiB run in the plain stage only: they test what the
  # program does, not how its memory is used, and would take the sanitized build's pace twice.
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest "$build" -j "$test_jobs" -LE fault_walk -E 'BoundarySizesAndManyEntries'
}

build_fuzz() {
  KORVANT_FUZZ_JOBS=$jobs KORVANT_DEPS_PREFIX=$(linux_deps) scripts/fuzz.sh --build-only
}

stage_fuzz() {
  await_or_run fuzz-build build_fuzz
  # Ten seconds per target: a minute in all.
  KORVANT_FUZZ_JOBS=$jobs KORVANT_DEPS_PREFIX=$(linux_deps) scripts/fuzz.sh 10
}

build_windows() {
  scripts/build-windows.sh --tests --build-dir "${KORVANT_WINDOWS_BUILD_DIR:-build-windows-tests}"
}

stage_windows() {
  local build=${KORVANT_WINDOWS_BUILD_DIR:-build-windows-tests}
  await_or_run windows-libraries true
  await_or_run windows-build build_windows
  # The signed release compiles while the Windows tests mostly wait on Wine.
  run_ahead windows-release windows_signed_release
  run_windows_tests "$build"
  await_or_run windows-release windows_signed_release
  # The README's demo on Windows, from the top as a new user runs it: a fresh Wine prefix, no
  # display of its own, the driver at the desk; it fails when the run does not complete.
  echo "=== windows: scripts/demo.sh --windows --auto --fresh"
  env -u DISPLAY KORVANT_WINDOWS_BUILD_DIR="$build" scripts/demo.sh --windows --auto --fresh
}

# The Windows tests under Wine: fresh Wine prefixes made once per run (wineboot takes half a minute,
# the prefixes boot side by side), without Mono and Gecko, whose installers would wait for an
# answer. Programs of one prefix share its drive C:, so each test gets a prefix of its own from
# CTest, with a virtual display of its own, so no window creation fails for want of one and no
# other test's window takes the focus (see cmake/wine-run.sh).
run_windows_tests() {
  local build=$1 base count id
  base=$(realpath "$build")/wineprefix
  count=$(sed -n 's/^KORVANT_TEST_WINE_PREFIXES:[A-Z]*=//p' "$build/CMakeCache.txt")
  count=${count:-1}
  local displays=() servers=()
  for ((id = 1; id < count; id++)); do
    local number
    number=$(start_virtual_display) || return 1
    servers+=("${number%%:*}")
    displays+=("KORVANT_WINE_DISPLAY_$id=:${number#*:}")
  done
  local status=0
  env "${displays[@]}" KORVANT_WINEPREFIX="$base" WINEDEBUG=-all \
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
      build=$1 base=$2 count=$3
      boot() { WINEPREFIX=$1 WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 &&
        WINEPREFIX=$1 wineserver -w; }
      rm -rf "$base"
      pids=()
      for ((id = 0; id < count; id++)); do
        prefix=$base
        display_var=KORVANT_WINE_DISPLAY_$id
        ((id == 0)) || { prefix=$base-$id; rm -rf "$prefix"; }
        ( ((id == 0)) || export DISPLAY=${!display_var}; boot "$prefix" ) &
        pids+=($!)
      done
      for pid in "${pids[@]}"; do wait "$pid"; done
      status=0
      ctest --test-dir "$build" --output-on-failure \
        --resource-spec-file "$(realpath "$build")/ctest-resources.json" -j "$count" || status=$?
      for ((id = 0; id < count; id++)); do
        prefix=$base
        ((id == 0)) || prefix=$base-$id
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
      done
      exit $status' windows-stage "$build" "$base" "$count" || status=$?
  local server
  for server in "${servers[@]}"; do kill "$server" 2>/dev/null || true; done
  return $status
}

# Starts an Xvfb on a free display number; prints "<pid>:<number>" once it accepts clients.
start_virtual_display() {
  local ready pid tries=0
  ready=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
  pid=$!
  # Xvfb writes the number in one piece when it is ready.
  while ! [ -s "$ready" ]; do
    if ((tries++ > 300)) || ! kill -0 "$pid" 2>/dev/null; then
      echo "test.sh: Xvfb did not start" >&2
      rm -f "$ready"
      return 1
    fi
    sleep 0.1
  done
  echo "$pid:$(tr -dc '0-9' <"$ready")"
  rm -f "$ready"
}

# A release for a store made up for the test.
test_release() {
  scripts/build-windows.sh --release --store-host store.example.nl \
    --hostkey KorvantTestReleaseNotForAnyStore00000000000 "$@"
}

# A release as a company makes it, signed with a certificate made for the test: the signature
# verifies, the .sha256 is of the signed program, its plain imports are Windows' known DLLs, its
# notices and bill of materials name every component it links, and anybody can rebuild it.
windows_signed_release() {
  local signing dist build=build-windows-release-test
  signing=$(mktemp -d)
  dist=${KORVANT_WINDOWS_BUILD_DIR:-build-windows-tests}/signed-release
  openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -nodes -subj "/CN=Korvant test signing" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$signing/key.pem" -out "$signing/cert.pem" \
    2>/dev/null
  openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/cert.pem" \
    -out "$signing/test.pfx" -passout pass:korvant-test
  KORVANT_SIGN_PASSWORD=korvant-test test_release --build-dir "$build" --dist "$dist" \
    --sign "$signing/test.pfx" --sign-ca "$signing/cert.pem"
  echo "=== windows: osslsigncode verify $dist/KorvantUploader.exe"
  osslsigncode verify -in "$dist/KorvantUploader.exe" -CAfile "$signing/cert.pem"
  (cd "$dist" && sha256sum -c KorvantUploader.exe.sha256)
  echo "=== windows: x86_64-w64-mingw32-objdump -p $dist/KorvantUploader.exe (imports)"
  x86_64-w64-mingw32-objdump -p "$dist/KorvantUploader.exe" | grep 'DLL Name'
  rm -rf "$signing"
  echo "=== windows: the release's notices and bill of materials"
  /usr/bin/python3 tests/release/release_documents_test.py --source-dir . \
    --deps-prefix "$(scripts/build-deps.sh mingw)" --dist "$dist" \
    --cyclonedx-schema "$(/usr/bin/python3 scripts/cyclonedx-schema.py)" \
    --program "$build/bin/KorvantUploader.exe" --build-ninja "$build/build.ninja"
  windows_release_rebuilds "$dist" "$build"
}

# README "Checking a release": the commit cloned into another folder and built there gives the same
# program, byte for byte, as the release's build and as the signed release stripped of its
# signature, and the same notices and bill of materials.
windows_release_rebuilds() {
  local dist=$1 build=$2 work clone start status=0 file
  if [ -n "$(git status --porcelain)" ]; then
    echo "=== windows: the release's rebuild NOT compared: the working tree differs from its commit"
    return 0
  fi
  work=$(mktemp -d)
  clone=$work/rebuild/KorvantUploader
  git clone -q "$PWD" "$clone"
  git -C "$clone" checkout -q --detach "$(git rev-parse HEAD)"
  start=$SECONDS
  (cd "$clone" && test_release --dist dist) >/dev/null
  echo "=== windows: the release rebuilt in $clone in $((SECONDS - start)) s"
  osslsigncode remove-signature -in "$dist/KorvantUploader.exe" -out "$work/stripped.exe" \
    >/dev/null
  compare() {
    if cmp "$1" "$2"; then
      echo "=== windows: the same, byte for byte: $1 and $2"
      return
    fi
    status=1
    scripts/install-deps.sh diffoscope-minimal >/dev/null
    diffoscope --text - "$1" "$2" | head -n 200 || true
  }
  compare "$build/bin/KorvantUploader.exe" "$clone/build-windows-release/bin/KorvantUploader.exe"
  compare "$work/stripped.exe" "$clone/dist/KorvantUploader.exe"
  for file in KorvantUploader.exe.unsigned.sha256 KorvantUploader-notices.txt \
    KorvantUploader.spdx.json KorvantUploader.cdx.json; do
    compare "$dist/$file" "$clone/dist/$file"
  done
  if ((status)); then
    echo "test.sh: the release's rebuild differs (kept in $work)" >&2
    return 1
  fi
  rm -rf "$work"
}

stages=("$@")
((${#stages[@]})) || stages=(normal sanitize fuzz windows)
for stage in "${stages[@]}"; do
  case $stage in
    normal | sanitize | fuzz | windows) ;;
    *)
      echo "test.sh: unknown stage '$stage' (normal, sanitize, fuzz, windows)" >&2
      exit 2
      ;;
  esac
done
# Work that runs ahead of its stage, in the background, while the tests of an earlier stage wait on
# their stores and lines and leave the cores idle much of the time: the Windows libraries (on a
# machine without them, ten minutes of both cores) from the start, after the Linux ones, whose
# source packages they share; the sanitized build while the plain build's tests run; the fuzzers'
# build and the Windows build while the sanitized tests run; the signed Windows release while the
# Windows tests run. Its output is shown when its stage takes it up.
declare -A ahead_pid=() ahead_log=()
export jobs
export -f linux_deps build_sanitize build_fuzz build_windows test_release windows_signed_release \
  windows_release_rebuilds
run_ahead() {
  local name=$1
  shift
  ahead_log[$name]=$(mktemp)
  # A process group of its own, so a run that ends early ends it with all its compilers.
  setsid bash -c '"$@"' "$name" "$@" >"${ahead_log[$name]}" 2>&1 &
  ahead_pid[$name]=$!
}
# Takes up the work started ahead under this name, or does it now when none was.
await_or_run() {
  local name=$1 status=0
  shift
  if [ -z "${ahead_pid[$name]:-}" ]; then
    "$@"
    return
  fi
  echo "=== waiting for $name, started ahead"
  wait "${ahead_pid[$name]}" || status=$?
  cat "${ahead_log[$name]}"
  rm -f "${ahead_log[$name]}"
  unset "ahead_pid[$name]"
  if ((status)); then
    echo "test.sh: $name failed" >&2
    return $status
  fi
}
stage_wanted() { [[ " ${stages[*]} " == *" $1 "* ]]; }
ahead_of_tests() {
  case $1 in
    normal) stage_wanted sanitize && run_ahead sanitize-build build_sanitize ;;
    sanitize)
      stage_wanted fuzz && run_ahead fuzz-build build_fuzz
      stage_wanted windows && run_ahead windows-build build_windows
      ;;
  esac
  return 0
}
trap 'for pid in "${ahead_pid[@]}"; do kill -- -"$pid" 2>/dev/null || true; done' EXIT
if stage_wanted windows && [ "${stages[0]}" != windows ]; then
  linux_deps >/dev/null
  run_ahead windows-libraries scripts/build-windows.sh --deps-only
fi

# Each stage's time at its end and all of them at the end, so a log shows where the time goes.
times=()
for stage in "${stages[@]}"; do
  echo "=== $stage"
  start=$SECONDS
  "stage_$stage"
  times+=("$stage $((SECONDS - start)) s")
  echo "=== $stage passed in $((SECONDS - start)) s"
done
echo "=== all stages passed in $SECONDS s: $(IFS=,; echo "${times[*]}" | sed 's/,/, /g')"
