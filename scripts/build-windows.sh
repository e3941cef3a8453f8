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
#               43 base64 characters); writes dist/KorvantUploader.exe and its .sha256
#   --sign      signs the release with Authenticode (SHA-256) with the certificate and key of a
#               PKCS#12 file, whose password comes from KORVANT_SIGN_PASSWORD, then verifies the
#               signature (against FILE.pem from --sign-ca, else the system's certificate
#               authorities); --timestamp adds an RFC 3161 time stamp from URL, so the signature
#               stays valid after the certificate expires. The .sha256 is of the signed program.
#   --dist DIR  where a release is written (default dist)
#   --deps-only only the dependencies (or find them in the cache); prints their prefix
#
# Every build checks that the program imports as plain imports only Windows' known DLLs (those
# Windows loads from its system folder whatever lies beside the program; the others are imported
# late, after the program has limited the DLL search to the system folder) and that it holds no
# path of this machine's dependency cache.
#
# The dependencies are built from Debian's own sources (apt-get source) of the versions Debian 12
# ships, into a prefix cached outside the clone, /var/cache/korvant-mingw/<key> (KORVANT_MINGW_CACHE
# for another root); the key holds the source versions, the compiler's and this recipe's, so a
# second build reuses it. A prefix only appears under its key when it is complete.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

triplet=x86_64-w64-mingw32
cache_root=${KORVANT_MINGW_CACHE:-/var/cache/korvant-mingw}
jobs=$(nproc)
((jobs > 2)) && jobs=2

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
    binutils-mingw-w64-x86-64 libz-mingw-w64-dev make perl dpkg-dev \
    wine wine64 fonts-wine xvfb xauth googletest imagemagick osslsigncode
}

# apt-get source needs a deb-src entry; Debian 12 keeps its archive in a deb822 file.
ensure_source_entries() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  log "adding deb-src entries for Debian's archive"
  cat >/etc/apt/sources.list.d/korvant-debian-src.sources <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt-get update
}

# Debian's source packages, downloaded once into $cache_root/sources. The newest version the
# archive offers is taken; a version whose files the mirror cannot deliver (the security archive
# sometimes lists sources it does not serve) gives way to the next older one.
source_files() { apt-get source --print-uris -qq "$1" | awk '{ print $2 }'; }
source_complete() {
  local f
  for f in $(source_files "$1"); do [ -f "$sources/$f" ] || return 1; done
}
# Prints the .dsc name of the version of $1 now in $sources, e.g. "openssl_3.0.22-1~deb12u2".
fetch_source() {
  local version
  for version in $(apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' |
    sort -rV); do
    if source_complete "$1=$version" ||
      (cd "$sources" && apt-get source --download-only -qq "$1=$version" >/dev/null 2>&1); then
      source_files "$1=$version" | grep '\.dsc$' | sed 's/\.dsc$//'
      return
    fi
  done
  echo "build-windows.sh: no version of the source package $1 could be downloaded" >&2
  return 1
}

# --- the dependencies, each built static into $stage$prefix ---------------------------------

# Source paths in the libraries (assertions, __FILE__) name the sources, not this machine's folders.
cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="-ffile-prefix-map=$work/=" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_LIBRARY=/usr/$triplet/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triplet/include "$@"
}

cmake_openssl_options=()
set_openssl_options() {
  cmake_openssl_options=(
    -DOPENSSL_ROOT_DIR="$stage$prefix" -DOPENSSL_USE_STATIC_LIBS=TRUE
    -DOPENSSL_INCLUDE_DIR="$stage$prefix/include"
    -DOPENSSL_CRYPTO_LIBRARY="$stage$prefix/lib/libcrypto.a"
    -DOPENSSL_SSL_LIBRARY="$stage$prefix/lib/libssl.a"
    # CMake's FindOpenSSL takes these names under MinGW.
    -DLIB_EAY="$stage$prefix/lib/libcrypto.a" -DSSL_EAY="$stage$prefix/lib/libssl.a"
  )
}

build_openssl() {
  cd "$work/openssl-source"
  # The cross prefix is put before CC and the tools, so the posix compilers are named without it.
  # OpenSSL reads its configuration file from OPENSSLDIR on every start: it must be a folder only
  # administrators can write, never one derived from this build's prefix (a Linux path, which
  # Windows reads as a folder of the current drive anybody may create). No DSO, engine or module
  # support: nothing, configuration included, can make it load code from a file. The engine and
  # module folders it still names take the same administrators' folder, so the program holds no
  # path of this machine. The folders are given to make as well: Configure reads "C:/..." as a
  # relative path and would put this build's prefix before it.
  local ssldir="C:/Program Files/Common Files/SSL"
  local folders=(OPENSSLDIR="$ssldir" ENGINESDIR="$ssldir/engines-3"
    MODULESDIR="$ssldir/ossl-modules")
  CC=gcc-posix CXX=g++-posix ./Configure mingw64 no-shared no-tests no-module no-dso no-engine \
    --prefix="$prefix" --libdir=lib --openssldir="$ssldir" --cross-compile-prefix=$triplet-
  make -j"$jobs" build_libs "${folders[@]}"
  make DESTDIR="$stage" install_dev "${folders[@]}"
}

build_libssh2() {
  cd "$work/libssh2-source"
  # OpenSSL, not WinCNG: WinCNG knows neither ed25519 host keys nor rsa-sha2 signatures, so it
  # cannot complete a key exchange with a current OpenSSH store.
  cmake_cross -S . -B build -DCRYPTO_BACKEND=OpenSSL "${cmake_openssl_options[@]}" \
    -DENABLE_ZLIB_COMPRESSION=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF
  cmake --build build -j "$jobs"
  DESTDIR="$stage" cmake --install build
}

build_curl() {
  cd "$work/curl-source"
  # SFTP through libssh2 (with OpenSSL's libcrypto), zlib; no TLS library, no LDAP, IDN, PSL or
  # other compression: nothing the program does not use. FTP and HTTP stay: the program sets
  # options of theirs (wildcard matching, chunk callbacks, user agent, header list), which a curl
  # without them refuses as unknown.
  local protocol disabled=()
  for protocol in DICT FILE GOPHER IMAP LDAP LDAPS MQTT POP3 RTSP SMB SMTP TELNET TFTP; do
    disabled+=(-DCURL_DISABLE_$protocol=ON)
  done
  cmake_cross -S . -B build-korvant -DBUILD_STATIC_LIBS=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF "${disabled[@]}" \
    -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON \
    -DCURL_ENABLE_SSL=OFF -DCURL_USE_OPENSSL=OFF -DCURL_USE_SCHANNEL=OFF \
    -DCURL_USE_LIBSSH2=ON -DLIBSSH2_INCLUDE_DIR="$stage$prefix/include" \
    -DLIBSSH2_LIBRARY="$stage$prefix/lib/libssh2.a" -DCURL_USE_LIBSSH=OFF -DCURL_ZLIB=ON \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DUSE_MSH3=OFF \
    -DCURL_USE_GSSAPI=OFF -DENABLE_UNICODE=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  cmake --build build-korvant -j "$jobs"
  DESTDIR="$stage" cmake --install build-korvant
}

build_libzip() {
  cd "$work/libzip-source"
  # zlib only: stored and deflated entries are all the program's archives hold.
  cmake_cross -S . -B build-korvant -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF
  cmake --build build-korvant -j "$jobs"
  DESTDIR="$stage" cmake --install build-korvant
}

dependency_sources=(openssl libssh2 curl libzip)

# Finds the cached prefix for the current key, or builds it. Sets $prefix.
dependencies() {
  ensure_source_entries
  mkdir -p "$cache_root"
  sources=$cache_root/sources
  mkdir -p "$sources"
  local key_text="" s dsc=()
  exec 9>"$cache_root/.sources.lock"
  flock 9
  for s in "${dependency_sources[@]}"; do
    dsc+=("$(fetch_source "$s")")
    key_text+="${dsc[-1]} "
  done
  exec 9>&-
  key_text+="$(dpkg-query -W -f='${Package}_${Version} ' gcc-mingw-w64-x86-64-posix \
    mingw-w64-x86-64-dev libz-mingw-w64-dev binutils-mingw-w64-x86-64)"
  key_text+="$($triplet-gcc-posix --version | head -1) "
  key_text+="recipe-$( { declare -f cmake_cross set_openssl_options build_openssl build_libssh2 \
    build_curl build_libzip; } | sha256sum | cut -c1-16)"
  local key
  key=$(printf '%s' "$key_text" | sha256sum | cut -c1-20)
  prefix=$cache_root/$key
  # A prefix under its key is complete and never changes; one build per key at a time.
  if [ ! -f "$prefix/korvant-deps.stamp" ]; then
    exec 9>"$cache_root/.lock-$key"
    flock 9
  fi
  if [ -f "$prefix/korvant-deps.stamp" ]; then
    log "dependencies from the cache: $prefix"
    return
  fi
  log "building the dependencies into $prefix ($key_text)"
  # Built and staged in a work folder; the prefix takes its name only when everything is in it.
  work=$(mktemp -d "$cache_root/.work-XXXXXX")
  stage=$work/stage
  trap 'rm -rf "$work"' EXIT
  for s in "${dsc[@]}"; do
    dpkg-source -x "$sources/$s.dsc" "$work/${s%%_*}-source" >/dev/null
  done
  set_openssl_options
  local start part
  for part in libzip openssl libssh2 curl; do
    start=$SECONDS
    if ! (set -e; build_$part) >"$work/$part.log" 2>&1; then
      tail -n 40 "$work/$part.log" >&2
      echo "build-windows.sh: building $part failed" >&2
      exit 1
    fi
    log "$part built in $((SECONDS - start)) s"
  done
  printf '%s\n' "$key_text" >"$stage$prefix/korvant-deps.stamp"
  rm -rf "$prefix"
  mv "$stage$prefix" "$prefix"
  rm -rf "$work"
  trap - EXIT
}

install_packages
dependencies
exec 9>&-
if ((deps_only)); then
  echo "$prefix"
  exit 0
fi

# The checks of the built program: check_imports, check_build_paths, plain_imports, named_dlls.
source "$source_dir/scripts/windows-exe-checks.sh"

options=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake"
  -DKORVANT_MINGW_PREFIX="$prefix" -DKORVANT_BUILD_BENCHMARKS=OFF -DKORVANT_BUILD_FUZZERS=OFF)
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
# The test build keeps its debugging information, which names the folders it was built from.
[ "$mode" = tests ] || check_build_paths "$exe" "$cache_root"
log "plain imports, all known DLLs: $(plain_imports "$exe" | tr '\n' ' ')"
log "loaded late or at run time, from the system folder: $(named_dlls "$exe" | tr '\n' ' ')"

# Authenticode, SHA-256; the password reaches osslsigncode through a pipe, never its command line.
sign() {
  local unsigned=$1 signed=$2
  local arguments=(sign -pkcs12 "$sign_pfx" -readpass /dev/stdin -h sha256 -n KorvantUploader
    -in "$unsigned" -out "$signed")
  [ -n "$timestamp_url" ] && arguments+=(-ts "$timestamp_url")
  rm -f "$signed"
  printf '%s' "$KORVANT_SIGN_PASSWORD" | osslsigncode "${arguments[@]}" >/dev/null
  osslsigncode verify -in "$signed" -CAfile "${sign_ca:-/etc/ssl/certs/ca-certificates.crt}" \
    >"$build_dir/signature.txt" 2>&1 || {
    cat "$build_dir/signature.txt" >&2
    echo "build-windows.sh: the signature of $signed does not verify" >&2
    return 1
  }
  log "signed: $(grep -m1 -i 'Subject:' "$build_dir/signature.txt" | sed 's/^[[:space:]]*//')"
}

if [ "$mode" = release ]; then
  mkdir -p "$dist"
  rm -f "$dist/KorvantUploader.exe" "$dist/KorvantUploader.exe.sha256"
  if [ -n "$sign_pfx" ]; then
    sign "$exe" "$dist/KorvantUploader.exe"
  else
    cp "$exe" "$dist/KorvantUploader.exe"
  fi
  (cd "$dist" && sha256sum KorvantUploader.exe >KorvantUploader.exe.sha256)
  exe=$dist/KorvantUploader.exe
fi
log "$(stat -c %s "$exe") bytes"
realpath "$exe"
