#!/usr/bin/env bash
# Cross-builds the Windows program, KorvantUploader.exe, on Debian 12 (run as root: it installs
# the packages it needs). One file: libcurl, libssh2, OpenSSL's libcrypto, zlib, libzip, the C++
# runtime and winpthread are linked in statically.
#
#   scripts/build-windows.sh [--tests] [--build-dir DIR] [--deps-only]
#   scripts/build-windows.sh --hostkey SHA256 [--store-host HOST]
#   scripts/build-windows.sh --release --store-host HOST --hostkey SHA256
#                            [--sign FILE.pfx [--timestamp URL] [--sign-ca FILE.pem]]
#
#   (default)   the product build into build-windows/: no tests, no environment overrides; like a
#               release it pins the store and refuses to build without the fingerprint
#   --tests     the test build (tests, the Powershell stand-in, the overrides from the environment)
#               into build-windows-tests/ (or --build-dir)
#   --release   the product build with the store's host and its host key fingerprint fixed (from
#               the options or KORVANT_STORE_HOST / KORVANT_STORE_HOSTKEY_SHA256; the fingerprint is
#               43 base64 characters); writes dist/KorvantUploader.exe, its .sha256, the
#               .unsigned.sha256 of the program as built (what a rebuild of the commit gives), the
#               notices of the software it links (KorvantUploader-notices.txt) and its bill of
#               materials (KorvantUploader.spdx.json, SPDX 2.3; KorvantUploader.cdx.json, CycloneDX
#               1.5)
#   --sign      signs the release with Authenticode (SHA-256) with the certificate and key of a
#               PKCS#12 file, whose password comes from KORVANT_SIGN_PASSWORD, then verifies the
#               signature (against FILE.pem from --sign-ca, else the system's certificate
#               authorities); --timestamp adds an RFC 3161 time stamp from URL, so the signature
#               stays valid after the certificate expires. The .sha256 is of the signed program.
#               Stripped of its signature (osslsigncode remove-signature), the signed program is
#               the unsigned one again, byte for byte.
#   --dist DIR  where a release is written (default dist)
#   --deps-only only the dependencies (or find them in the cache); prints their prefix
#
# The product and release builds are reproducible: one commit, built in any folder with the same
# Debian packages, gives the same KorvantUploader.exe, byte for byte (cmake/reproducible.cmake; the
# commit and its date come from git, or from KORVANT_SOURCE_COMMIT and SOURCE_DATE_EPOCH for a
# source tree without git).
#
# Every build checks that the program imports as plain imports only Windows' known DLLs (those
# Windows loads from its system folder whatever lies beside the program; the others are imported
# late, after the program has limited the DLL search to the system folder) and that it holds no
# path of this machine's dependency cache.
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
sign_pfx=
sign_ca=
timestamp_url=
dist=dist
while (($#)); do
  case $1 in
    --tests) mode=tests ;;
    --release) mode=release ;;
    --deps-only) deps_only=1 ;;
    --build-dir) build_dir=$2; shift ;;
    --store-host) store_host=$2; shift ;;
    --hostkey) hostkey=$2; shift ;;
    --sign) sign_pfx=$2; shift ;;
    --sign-ca) sign_ca=$2; shift ;;
    --timestamp) timestamp_url=$2; shift ;;
    --dist) dist=$2; shift ;;
    *) echo "build-windows.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
  shift
done

log() { printf '== %s\n' "$*" >&2; }

if [ -n "$sign_pfx" ]; then
  if [ "$mode" != release ]; then
    echo "build-windows.sh: --sign signs a release: give --release too" >&2
    exit 2
  fi
  if [ ! -r "$sign_pfx" ]; then
    echo "build-windows.sh: cannot read the certificate file '$sign_pfx'" >&2
    exit 2
  fi
  if [ -z "${KORVANT_SIGN_PASSWORD+set}" ]; then
    echo "build-windows.sh: --sign needs the certificate file's password in KORVANT_SIGN_PASSWORD" \
      "(empty for none)" >&2
    exit 2
  fi
  sign_pfx=$(realpath "$sign_pfx")
  [ -n "$sign_ca" ] && sign_ca=$(realpath "$sign_ca")
fi

install_packages() {
  scripts/install-deps.sh \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
    binutils-mingw-w64-x86-64 libz-mingw-w64-dev \
    wine wine64 fonts-wine xvfb xauth googletest imagemagick osslsigncode python3 \
    python3-jsonschema
}

# The commit built and its date (source_commit, SOURCE_DATE_EPOCH), which a reproducible build
# writes into the program.
source_identity() {
  if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    source_commit=$(git -C "$source_dir" rev-parse --short=12 HEAD)
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct HEAD)
    if [ -n "$(git -C "$source_dir" status --porcelain)" ]; then
      log "the source tree differs from its commit $source_commit: this build is not that" \
        "commit's, and a rebuild of the commit will not give the same program"
    fi
  else
    source_commit=${KORVANT_SOURCE_COMMIT:-}
    if [ -z "$source_commit" ] || [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
      echo "build-windows.sh: a source tree without git needs KORVANT_SOURCE_COMMIT and" \
        "SOURCE_DATE_EPOCH (the commit it holds and its date)" >&2
      exit 2
    fi
  fi
  export SOURCE_DATE_EPOCH
}

install_packages
prefix=$(scripts/build-deps.sh mingw)
if ((deps_only)); then
  echo "$prefix"
  exit 0
fi

# The checks of the built program: check_imports, check_build_paths, plain_imports, named_dlls.
source "$source_dir/scripts/windows-exe-checks.sh"
# sign_program
source "$source_dir/scripts/windows-sign.sh"

options=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake"
  -DKORVANT_DEPS_PREFIX="$prefix" -DKORVANT_BUILD_BENCHMARKS=OFF -DKORVANT_BUILD_FUZZERS=OFF)
case $mode in
  product | release)
    # The shipped program: no tests, no stand-ins, and the store fixed, with no overrides from the
    # environment. Symbols are stripped.
    options+=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DKORVANT_BUILD_TESTS=OFF
      -DKORVANT_STORE_OVERRIDES=OFF)
    # Without the pin the program would send the password to whoever answers at the store's
    # address; CMake refuses it too, and a fingerprint of the wrong form.
    store_host=${store_host:-${KORVANT_STORE_HOST:-}}
    hostkey=${hostkey:-${KORVANT_STORE_HOSTKEY_SHA256:-}}
    if [ -z "$hostkey" ]; then
      echo "build-windows.sh: the shipped program needs the store's host key fingerprint" \
        "(--hostkey or KORVANT_STORE_HOSTKEY_SHA256): it must pin the store" >&2
      exit 2
    fi
    if [ "$mode" = release ]; then
      build_dir=${build_dir:-build-windows-release}
    fi
    [ -n "$store_host" ] && options+=(-DKORVANT_STORE_HOST="$store_host")
    [ -n "$hostkey" ] && options+=(-DKORVANT_STORE_HOSTKEY_SHA256="$hostkey")
    build_dir=${build_dir:-build-windows}
    source_identity
    options+=(-DKORVANT_REPRODUCIBLE=ON -DKORVANT_SOURCE_COMMIT="$source_commit"
      -DKORVANT_SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH")
    ;;
  tests)
    # Line tables for reports and Wine's backtraces rather than full debugging information, which
    # takes a quarter of the program's compile time.
    options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANT_BUILD_TESTS=ON -DKORVANT_STORE_OVERRIDES=ON
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
      -DKORVANT_CYCLONEDX_SCHEMA="$(/usr/bin/python3 scripts/cyclonedx-schema.py)")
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
# The test build keeps its debugging information, which names the folders it was built from.
[ "$mode" = tests ] || check_build_paths "$exe" "${KORVANT_DEPS_CACHE:-/var/cache/korvant-deps}"
log "plain imports, all known DLLs: $(plain_imports "$exe" | tr '\n' ' ')"
log "loaded late or at run time, from the system folder: $(named_dlls "$exe" | tr '\n' ' ')"

# Authenticode, SHA-256 (scripts/windows-sign.sh).
sign() {
  [ -n "$timestamp_url" ] ||
    log "signing without --timestamp: the signature stops being valid when the certificate expires"
  sign_program "$1" "$2" "$sign_pfx" "${sign_ca:-/etc/ssl/certs/ca-certificates.crt}" \
    "$build_dir/signature.txt" "$timestamp_url"
  log "signed: $(grep -m1 -i 'Subject:' "$build_dir/signature.txt" | sed 's/^[[:space:]]*//')"
}

if [ "$mode" = release ]; then
  mkdir -p "$dist"
  rm -f "$dist"/KorvantUploader.exe "$dist"/KorvantUploader.exe.sha256 \
    "$dist"/KorvantUploader.exe.unsigned.sha256 "$dist"/KorvantUploader-notices.txt \
    "$dist"/KorvantUploader.spdx.json "$dist"/KorvantUploader.cdx.json
  if [ -n "$sign_pfx" ]; then
    sign "$exe" "$dist/KorvantUploader.exe"
  else
    cp "$exe" "$dist/KorvantUploader.exe"
  fi
  (cd "$dist" && sha256sum KorvantUploader.exe >KorvantUploader.exe.sha256)
  # What a rebuild of the commit gives, to compare with the shipped program stripped of its
  # signature.
  printf '%s  KorvantUploader.exe\n' "$(sha256sum <"$exe" | cut -c1-64)" \
    >"$dist/KorvantUploader.exe.unsigned.sha256"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  python3 scripts/release-documents.py --deps-prefix "$prefix" --program "$exe" --dist "$dist" \
    --version "$version.0.0" --commit "$source_commit" --source-date-epoch "$SOURCE_DATE_EPOCH"
  log "the notices and the bill of materials: $dist/KorvantUploader-notices.txt," \
    "$dist/KorvantUploader.spdx.json, $dist/KorvantUploader.cdx.json"
  exe=$dist/KorvantUploader.exe
fi
log "$(stat -c %s "$exe") bytes"
realpath "$exe"
