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

stage_normal() {
  local build=${KORVANT_BUILD_DIR:-build}
  cmake -S . -B "$build" -G Ninja -DKORVANT_BUILD_TESTS=ON -DKORVANT_DEPS_PREFIX="$(linux_deps)" \
    >/dev/null
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

stage_sanitize() {
  local build=${KORVANT_ASAN_BUILD_DIR:-build-asan}
  cmake -S . -B "$build" -G Ninja -DKORVANT_BUILD_TESTS=ON -DKORVANT_BUILD_BENCHMARKS=OFF \
    -DKORVANT_SANITIZE=ON -DKORVANT_DEPS_PREFIX="$(linux_deps)" >/dev/null
  cmake --build "$build" -j "$jobs"
  # Every finding ends the program that made it, so the test that ran it fails; the programs the
  # tests start (the stand-ins, the uploader itself) inherit the same settings.
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

stage_fuzz() {
  # Ten seconds per target: a minute in all.
  KORVANT_FUZZ_JOBS=$jobs KORVANT_DEPS_PREFIX=$(linux_deps) scripts/fuzz.sh 10
}

stage_windows() {
  local build=${KORVANT_WINDOWS_BUILD_DIR:-build-windows-tests}
  scripts/build-windows.sh --tests --build-dir "$build"
  # One fresh Wine prefix per run, made once (wineboot takes half a minute); without Mono and
  # Gecko, whose installers would wait for an answer. Everything Wine runs has the virtual display,
  # so no window creation fails for want of one; the tests run one at a time, since they share the
  # prefix's drive C:.
  local prefix
  prefix=$(realpath "$build")/wineprefix
  rm -rf "$prefix"
  KORVANT_WINEPREFIX=$prefix WINEPREFIX=$prefix WINEDEBUG=-all \
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
      WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 && wineserver -w
      status=0
      ctest --test-dir "$1" --output-on-failure || status=$?
      wineserver -k || true
      exit $status' windows-stage "$build"
  windows_signed_release
  # The README's demo on Windows, from the top as a new user runs it: a fresh Wine prefix, no
  # display of its own, the driver at the desk; it fails when the run does not complete.
  echo "=== windows: scripts/demo.sh --windows --auto --fresh"
  env -u DISPLAY KORVANT_WINDOWS_BUILD_DIR="$build" scripts/demo.sh --windows --auto --fresh
}

# A release as a company makes it, signed with a certificate made for the test: the signature
# verifies, the .sha256 is of the signed program, and its plain imports are Windows' known DLLs.
windows_signed_release() {
  local signing dist
  signing=$(mktemp -d)
  dist=${KORVANT_WINDOWS_BUILD_DIR:-build-windows-tests}/signed-release
  openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -nodes -subj "/CN=Korvant test signing" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$signing/key.pem" -out "$signing/cert.pem" \
    2>/dev/null
  openssl pkcs12 -export -inkey "$signing/key.pem" -in "$signing/cert.pem" \
    -out "$signing/test.pfx" -passout pass:korvant-test
  KORVANT_SIGN_PASSWORD=korvant-test scripts/build-windows.sh --release \
    --build-dir build-windows-release-test --dist "$dist" --store-host store.example.nl \
    --hostkey KorvantTestReleaseNotForAnyStore00000000000 \
    --sign "$signing/test.pfx" --sign-ca "$signing/cert.pem"
  echo "=== windows: osslsigncode verify $dist/KorvantUploader.exe"
  osslsigncode verify -in "$dist/KorvantUploader.exe" -CAfile "$signing/cert.pem"
  (cd "$dist" && sha256sum -c KorvantUploader.exe.sha256)
  echo "=== windows: x86_64-w64-mingw32-objdump -p $dist/KorvantUploader.exe (imports)"
  x86_64-w64-mingw32-objdump -p "$dist/KorvantUploader.exe" | grep 'DLL Name'
  rm -rf "$signing"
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
