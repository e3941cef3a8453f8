#!/usr/bin/env bash
# Cross-builds the Windows program, KorvantUploader.exe, on Debian 12 (run as root: it installs
# the packages it needs). One file: libcurl, libssh2, OpenSSL's libcrypto, zlib, libzip, the C++
# runtime and winpthread are linked in statically.
#
#   scripts/build-windows.sh [--tests] [--build-dir DIR] [--deps-only]
#   scripts/build-windows.sh --release --store-host HOST --hostkey SHA256
#
#   (default)   the product build into build-windows/: no tests, no environment overrides of the
#               store
#   --tests     the test build (tests, the Powershell stand-in, the store overrides) into
#               build-windows-tests/ (or --build-dir)
#   --release   the product build with the store's host and its host key fingerprint fixed (from
#               the options or KORVANT_STORE_HOST / KORVANT_STORE_HOSTKEY_SHA256); refuses to
#               build without the fingerprint; writes dist/KorvantUploader.exe and its .sha256
#   --deps-only only the dependencies (or find them in the cache); prints their prefix
#
# The dependencies come from scripts/build-deps.sh mingw: Debian's own sources of the versions
# Debian 12 ships, with this project's patches, built static into a prefix cached outside the clone
# (the same recipe builds them for the Linux build of the tests and benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

triplet=x86_64-w64-mingw32
jobs=$(nproc)

mode=product
build_dir=
deps_only=0
store_host=
hostkey=
while (($#)); do
  case $1 in
    --tests) mode=tests ;;
    --release) mode=release ;;
    --deps-only) deps_only=1 ;;
    --build-dir) build_dir=$2; shift ;;
    --store-host) store_host=$2; shift ;;
    --hostkey) hostkey=$2; shift ;;
    *) echo "build-windows.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
  shift
done

log() { printf '== %s\n' "$*" >&2; }

install_packages() {
  scripts/install-deps.sh \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
    binutils-mingw-w64-x86-64 libz-mingw-w64-dev \
    wine wine64 fonts-wine xvfb xauth googletest imagemagick
}

install_packages
prefix=$(scripts/build-deps.sh mingw)
if ((deps_only)); then
  echo "$prefix"
  exit 0
fi

# Every DLL the program imports must be one of Windows' own: nothing is shipped beside it.
check_imports() {
  local exe=$1 dll known bad=0
  local windows_dlls=(kernel32 user32 gdi32 comctl32 comdlg32 shell32 advapi32 ws2_32 crypt32
    bcrypt uxtheme ole32 oleaut32 shlwapi iphlpapi msvcrt secur32 version winmm)
  while read -r dll; do
    known=0
    for w in "${windows_dlls[@]}"; do [ "${dll,,}" = "$w.dll" ] && known=1; done
    [[ ${dll,,} == api-ms-win-* ]] && known=1
    if ((!known)); then
      echo "build-windows.sh: $exe needs $dll, which is not part of Windows" >&2
      bad=1
    fi
  done < <($triplet-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')
  return $bad
}

options=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake"
  -DKORVANT_DEPS_PREFIX="$prefix" -DKORVANT_BUILD_BENCHMARKS=OFF -DKORVANT_BUILD_FUZZERS=OFF)
case $mode in
  product | release)
    # The shipped program: no tests, no stand-ins, and the store fixed, with no overrides from the
    # environment. Symbols are stripped.
    options+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DKORVANT_BUILD_TESTS=OFF
      -DKORVANT_STORE_OVERRIDES=OFF)
    if [ "$mode" = release ]; then
      store_host=${store_host:-${KORVANT_STORE_HOST:-}}
      hostkey=${hostkey:-${KORVANT_STORE_HOSTKEY_SHA256:-}}
      if [ -z "$hostkey" ]; then
        echo "build-windows.sh: --release needs the store's host key fingerprint" \
          "(--hostkey or KORVANT_STORE_HOSTKEY_SHA256): a release must pin the store" >&2
        exit 2
      fi
      build_dir=${build_dir:-build-windows-release}
    fi
    [ -n "$store_host" ] && options+=(-DKORVANT_STORE_HOST="$store_host")
    [ -n "$hostkey" ] && options+=(-DKORVANT_STORE_HOSTKEY_SHA256="$hostkey")
    build_dir=${build_dir:-build-windows}
    ;;
  tests)
    options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANT_BUILD_TESTS=ON -DKORVANT_STORE_OVERRIDES=ON)
    build_dir=${build_dir:-build-windows-tests}
    ;;
esac

log "configuring $build_dir ($mode build)"
cmake -S . -B "$build_dir" -G Ninja "${options[@]}" >/dev/null
start=$SECONDS
cmake --build "$build_dir" -j "$jobs"
log "built in $((SECONDS - start)) s"
exe=$build_dir/bin/KorvantUploader.exe
check_imports "$exe"
log "imports only Windows' own DLLs: $($triplet-objdump -p "$exe" | awk '/DLL Name:/ { printf "%s ", $3 }')"

if [ "$mode" = release ]; then
  mkdir -p dist
  cp "$exe" dist/KorvantUploader.exe
  (cd dist && sha256sum KorvantUploader.exe >KorvantUploader.exe.sha256)
  exe=dist/KorvantUploader.exe
fi
log "$(stat -c %s "$exe") bytes"
realpath "$exe"
