#!/usr/bin/env bash
# Builds the libraries the program links, OpenSSL's libcrypto, libssh2, libcurl and libzip, from
# Debian's own source packages of the versions Debian 12 ships, static, with this project's patches
# (patches/<package>/*.patch), for one host: the Linux build of the tests, the demo and the
# benchmarks, or the Windows program. Both hosts run the same recipe, so the Linux tests and
# benchmarks run the library code that ships. Run as root on Debian 12: it installs the packages
# the build needs.
#
#   scripts/build-deps.sh linux|mingw     prints the prefix the libraries are in
#   scripts/build-deps.sh --record-checks linux|mingw
#                                         builds them asking CMake's configuration checks anew and
#                                         records the answers in scripts/deps-checks/ (see below)
#
# The prefix is cached outside the clone, /var/cache/korvant-deps/<host>-<key> (KORVANT_DEPS_CACHE
# for another root). The key holds the source versions, the compiler's, the patches' and this
# recipe's, so any change builds anew and an unchanged recipe reuses what is there. A prefix only
# appears under its key when it is complete; builds of one key wait for each other, builds of
# different keys do not.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

record_checks=0
if [ "${1:-}" = --record-checks ]; then
  record_checks=1
  shift
fi
host=${1:-}
case $host in
  linux | mingw) ;;
  *)
    echo "usage: scripts/build-deps.sh [--record-checks] linux|mingw" >&2
    exit 2
    ;;
esac
cache_root=${KORVANT_DEPS_CACHE:-/var/cache/korvant-deps}
triplet=x86_64-w64-mingw32
jobs=$(nproc)

log() { printf '== %s\n' "$*" >&2; }

install_packages() {
  if [ "$host" = mingw ]; then
    scripts/install-deps.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
      mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 libz-mingw-w64-dev make perl dpkg-dev >&2
  else
    scripts/install-deps.sh build-essential zlib1g-dev make perl dpkg-dev >&2
  fi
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
  apt-get update >&2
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
  echo "build-deps.sh: no version of the source package $1 could be downloaded" >&2
  return 1
}

# --- the recipe: each library built static into $stage$prefix -----------------------------

zlib_library() {
  if [ "$host" = mingw ]; then echo /usr/$triplet/lib/libz.a; else echo /usr/lib/x86_64-linux-gnu/libz.a; fi
}
zlib_include() {
  if [ "$host" = mingw ]; then echo /usr/$triplet/include; else echo /usr/include; fi
}

# The answers to the configuration checks of libssh2, curl and libzip: CMake asks the compiler a
# few hundred questions (is there this header, this function, how large is this type), each a
# small build of its own, one at a time: two minutes for the MinGW curl alone. The answers depend
# only on the toolchain, the package and its configuration, so they are recorded once per host
# (--record-checks) and given to CMake as its initial cache. A record counts only for exactly the
# toolchain, sources, patches and recipe it was made with (its first line); for anything else
# every question is asked again, as without one.
checks_dir=$source_dir/scripts/deps-checks
# The packages whose library a package's checks link besides its own.
declare -A checks_link=([libzip]="" [libssh2]="openssl" [curl]="openssl libssh2")
checks_guard() {
  local part=$1 s
  {
    echo "$host $part"
    for s in "${dsc[@]}"; do
      [[ " $part ${checks_link[$part]} " == *" ${s%%_*} "* ]] && echo "$s"
    done
    compiler_text
    declare -f cmake_for_host "build_$part" set_openssl_options zlib_library zlib_include
    cat /dev/null "$source_dir/patches/$part"/*.patch 2>/dev/null
  } | sha256sum | cut -c1-20
}
checks_record() { echo "$checks_dir/$host-$current_part.cmake"; }
# The check results in a configured build's cache, as an initial cache: the entries CMake's check
# modules and curl's own tests make, never a path or a setting of CMake's own.
write_checks_record() {
  local cache=$1 record
  record=$(checks_record)
  mkdir -p "$checks_dir"
  {
    echo "# korvant-deps-checks $(checks_guard "$current_part") (the configuration checks of" \
      "$current_part for $host, recorded by scripts/build-deps.sh --record-checks $host)"
    awk '/^\/\// { comment = $0; next }
      /:INTERNAL=/ && comment ~ /^\/\/(Have |Curl test|Result of TRY_COMPILE|Test |CHECK_TYPE_SIZE)/ {
        split($0, entry, ":INTERNAL=")
        if (entry[1] !~ /^CMAKE_/ && entry[2] !~ /["\\$;]/)
          printf "set(%s \"%s\" CACHE INTERNAL \"\")\n", entry[1], entry[2]
      }' "$cache" | LC_ALL=C sort
  } >"$record.tmp"
  mv "$record.tmp" "$record"
}

# Configures the package in the current folder into build-korvant.
cmake_for_host() {
  local host_options=()
  if [ "$host" = mingw ]; then
    host_options=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake"
      -DCMAKE_CROSSCOMPILING_EMULATOR=)
  else
    # The program is a position-independent executable: what it links in must be too.
    host_options=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  fi
  local record recorded_guard= checks=()
  record=$(checks_record)
  [ -f "$record" ] && read -r _ _ recorded_guard _ <"$record"
  if ((!record_checks)) && [ "$recorded_guard" = "$(checks_guard "$current_part")" ]; then
    checks=(-C "$record")
    echo "the configuration checks' answers from ${record#"$source_dir"/}" >"$work/$current_part.checks"
  fi
  # Source paths in the libraries (assertions, __FILE__) name the sources, not this machine's
  # folders.
  cmake "${checks[@]}" -S . -B build-korvant -G Ninja "${host_options[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-ffile-prefix-map=$work/=" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_LIBRARY="$(zlib_library)" -DZLIB_INCLUDE_DIR="$(zlib_include)" "$@"
  if ((record_checks)); then
    write_checks_record build-korvant/CMakeCache.txt
  fi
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
  # No DSO, engine or module support: nothing, configuration included, can make it load code from
  # a file.
  local without=(no-shared no-tests no-module no-dso no-engine)
  # Only libcrypto's SSH algorithms are used, and libssh2 leaves out each one an OPENSSL_NO_* says is
  # missing: no legacy ciphers, digests or keys (DES, Blowfish, CAST, RC4, DSA among them), none of
  # the certificate-status, timestamp or message formats, no TLS before 1.2 or DTLS in the unused
  # libssl, no sockets or prompts of OpenSSL's own. A quarter fewer files to compile on both hosts,
  # and none of those ciphers is offered to the store.
  without+=(no-aria no-bf no-blake2 no-camellia no-cast no-des no-dsa no-ec2m no-gost no-idea
    no-md4 no-mdc2 no-rc2 no-rc4 no-rc5 no-seed no-siphash no-siv no-sm2 no-sm3 no-sm4
    no-whirlpool no-ocb no-scrypt no-cms no-cmp no-comp no-ct no-ocsp no-ts no-srp no-srtp no-psk
    no-legacy no-ssl3 no-tls1 no-tls1_1 no-dtls no-sock no-ui-console no-async)
  if [ "$host" = mingw ]; then
    # The cross prefix is put before CC and the tools, so the posix compilers are named without
    # it. OpenSSL reads its configuration file from OPENSSLDIR on every start: it must be a folder
    # only administrators can write, never one derived from this build's prefix (a Linux path,
    # which Windows reads as a folder of the current drive anybody may create). The engine and
    # module folders it still names take the same administrators' folder, so the program holds no
    # path of this machine. The folders are given to make as well: Configure reads "C:/..." as a
    # relative path and would put this build's prefix before it.
    local ssldir="C:/Program Files/Common Files/SSL"
    local folders=(OPENSSLDIR="$ssldir" ENGINESDIR="$ssldir/engines-3"
      MODULESDIR="$ssldir/ossl-modules")
    CC=gcc-posix CXX=g++-posix ./Configure mingw64 "${without[@]}" \
      --prefix="$prefix" --libdir=lib --openssldir="$ssldir" --cross-compile-prefix=$triplet-
    make -j"$jobs" build_libs "${folders[@]}"
    make DESTDIR="$stage" install_dev "${folders[@]}"
  else
    ./Configure linux-x86_64 "${without[@]}" -fPIC \
      --prefix="$prefix" --libdir=lib --openssldir=/usr/lib/ssl
    make -j"$jobs" build_libs
    make DESTDIR="$stage" install_dev
  fi
}

build_libssh2() {
  cd "$work/libssh2-source"
  # OpenSSL, not WinCNG: WinCNG knows neither ed25519 host keys nor rsa-sha2 signatures, so it
  # cannot complete a key exchange with a current OpenSSH store.
  cmake_for_host -DCRYPTO_BACKEND=OpenSSL "${cmake_openssl_options[@]}" \
    -DENABLE_ZLIB_COMPRESSION=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF
  cmake --build build-korvant -j "$jobs"
  DESTDIR="$stage" cmake --install build-korvant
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
  cmake_for_host -DBUILD_STATIC_LIBS=ON -DBUILD_CURL_EXE=OFF \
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
  cmake_for_host -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF
  cmake --build build-korvant -j "$jobs"
  DESTDIR="$stage" cmake --install build-korvant
}

# Each package's patches, in name order, onto its unpacked source.
apply_patches() {
  local package=$1 patch
  for patch in "$source_dir/patches/$package"/*.patch; do
    [ -f "$patch" ] || continue
    log "patching $package: $(basename "$patch")"
    patch -d "$work/$package-source" -p1 --no-backup-if-mismatch --quiet <"$patch"
  done
}

dependency_sources=(openssl libssh2 curl libzip)

# Each library built with its source's own date as SOURCE_DATE_EPOCH (the date of its Debian
# changelog's last entry): OpenSSL writes the build's date into libcrypto.a, and with it every build
# of one source is the same, byte for byte.
source_date_epoch() {
  dpkg-parsechangelog -l "$work/$1-source/debian/changelog" -STimestamp
}

# What the libraries are made of, kept in the prefix for the release's notices and bill of
# materials: per component its Debian source (version, download location, the .dsc's SHA-256),
# licence, Debian's copyright file, the upstream licence files and the project's patches applied.
# Nothing is retyped: the texts are copied from the sources and packages built from.
components=share/korvant-deps/components
# record_component <id> <name> <licence (SPDX)> <Debian source> <its version> <version linked>
#   <provides> <stanza of the copyright file naming its copyright lines> <copyright file>
#   [licence files...]
record_component() {
  local id=$1 name=$2 licence=$3 source_package=$4 source_version=$5 version=$6 provides=$7
  local stanza=$8 copyright=$9
  shift 9
  local folder=$stage$prefix/$components/$id uri digest
  mkdir -p "$folder"
  read -r uri _ _ digest < <(apt-get source --print-uris -qq "$source_package=$source_version" |
    grep -F ".dsc' ")
  {
    echo "name: $name"
    echo "version: $version"
    echo "debian-source: $source_package $source_version"
    echo "download: ${uri//\'/}"
    echo "dsc-sha256: ${digest#SHA256:}"
    echo "licence: $licence"
    echo "provides: $provides"
    echo "copyright-stanza: $stanza"
  } >"$folder/component"
  cp "$copyright" "$folder/copyright"
  local file
  for file in "$@"; do cp "$file" "$folder/licence-$(basename "$file")"; done
  : >"$folder/patches"
  for file in "$source_dir/patches/$id"/*.patch; do
    [ -f "$file" ] && printf '%s  %s\n' "$(sha256sum <"$file" | cut -c1-64)" \
      "patches/$id/$(basename "$file")" >>"$folder/patches"
  done
  return 0
}
# The libraries built here, and on the Windows host the toolchain's libraries the program links
# statically: zlib, MinGW-w64's runtime and winpthreads, GCC's runtime libraries.
# shellcheck disable=SC2046 # installed's three words are three arguments
record_components() {
  local s package licences=() source_licences
  for s in "${dsc[@]}"; do
    package=${s%%_*}
    mapfile -t licences < <(find "$work/$package-source" -maxdepth 1 -type f \
      \( -name 'LICENSE*' -o -name 'COPYING*' -o -name 'NOTICE*' \) | LC_ALL=C sort)
    case $package in
      openssl) source_licences=(OpenSSL Apache-2.0 libcrypto) ;;
      libssh2) source_licences=(libssh2 BSD-3-Clause libssh2) ;;
      curl) source_licences=(curl curl libcurl) ;;
      libzip) source_licences=(libzip BSD-3-Clause libzip) ;;
    esac
    record_component "$package" "${source_licences[0]}" "${source_licences[1]}" "$package" \
      "${s#*_}" "${s#*_}" "${source_licences[2]}" '*' "$work/$package-source/debian/copyright" \
      "${licences[@]}"
  done
  [ "$host" = mingw ] || return 0
  # The Debian source and the versions of an installed package: "<source> <its version> <version>".
  installed() { dpkg-query -W -f='${source:Package} ${source:Version} ${Version}' "$1"; }
  local doc=/usr/share/doc
  record_component zlib zlib Zlib $(installed libz-mingw-w64-dev) libz '*' \
    "$doc/libz-mingw-w64-dev/copyright"
  record_component mingw-w64-crt "MinGW-w64 runtime" ZPL-2.1 $(installed mingw-w64-x86-64-dev) \
    "libmingw32, libmingwex, libmsvcrt" '*' "$doc/mingw-w64-x86-64-dev/copyright"
  record_component winpthreads winpthreads "MIT AND BSD-3-Clause" \
    $(installed mingw-w64-x86-64-dev) libwinpthread "mingw-w64-libraries/winpthreads/*" \
    "$doc/mingw-w64-x86-64-dev/copyright"
  record_component gcc-runtime "GCC runtime libraries" "GPL-3.0-or-later WITH GCC-exception-3.1" \
    $(installed gcc-mingw-w64-x86-64-posix) "libgcc, libstdc++" "Free Software Foundation" \
    "$doc/gcc-mingw-w64-x86-64-posix/copyright" /usr/share/common-licenses/GPL-3
}

compiler_text() {
  if [ "$host" = mingw ]; then
    dpkg-query -W -f='${Package}_${Version} ' gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
      libz-mingw-w64-dev binutils-mingw-w64-x86-64
    $triplet-gcc-posix --version | head -1
  else
    dpkg-query -W -f='${Package}_${Version} ' gcc binutils libc6-dev zlib1g-dev
    gcc --version | head -1
  fi
}

install_packages
ensure_source_entries
mkdir -p "$cache_root"
sources=$cache_root/sources
mkdir -p "$sources"
exec 9>"$cache_root/.sources.lock"
flock 9
key_text="$host "
# What the archive offers changes only with apt's source lists: the versions found are kept with
# the state of the lists they were found with and stand while the lists do. Asking again would try,
# on every call, each newer version the mirror lists but does not serve, a download that fails
# after the network's timeouts (minutes on a loaded machine, and test.sh calls this for each build).
lists_state=$(stat -c '%n %s %Y' /var/lib/apt/lists/*_Sources* 2>/dev/null | sha256sum | cut -c1-16)
versions_memo=$sources/.versions-$lists_state
# True when the memo names a version of each package whose files are all here.
memo_complete() {
  local lines=() i file
  [ -f "$versions_memo" ] || return 1
  mapfile -t lines <"$versions_memo"
  ((${#lines[@]} == ${#dependency_sources[@]})) || return 1
  for i in "${!dependency_sources[@]}"; do
    [[ ${lines[i]} == "${dependency_sources[i]}_"* && -f $sources/${lines[i]}.dsc ]] || return 1
    for file in $(awk '/^Files:/ { f = 1; next } /^[^ ]/ { f = 0 } f { print $3 }' \
      "$sources/${lines[i]}.dsc"); do
      [ -f "$sources/$file" ] || return 1
    done
  done
}
dsc=()
if memo_complete; then
  mapfile -t dsc <"$versions_memo"
else
  for s in "${dependency_sources[@]}"; do
    dsc+=("$(fetch_source "$s")")
    [ -n "${dsc[-1]}" ] || exit 1
  done
  rm -f "$sources"/.versions-*
  printf '%s\n' "${dsc[@]}" >"$versions_memo"
fi
exec 9>&-
for s in "${dsc[@]}"; do
  key_text+="$s "
done
key_text+="$(compiler_text | tr '\n' ' ')"
key_text+="recipe-$( { declare -f zlib_library zlib_include cmake_for_host set_openssl_options \
  build_openssl build_libssh2 build_curl build_libzip apply_patches source_date_epoch \
  record_component record_components; } | sha256sum | cut -c1-16) "
key_text+="patches-$(cat /dev/null "$source_dir"/patches/*/*.patch 2>/dev/null | sha256sum | cut -c1-16) "
recorded_checks() {
  [ -d "$checks_dir" ] || return 0
  find "$checks_dir" -name "$host-*.cmake" -print0 | sort -z | xargs -0r cat
}
key_text+="checks-$(recorded_checks | sha256sum | cut -c1-16)"
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-20)
prefix=$cache_root/$host-$key

# A prefix under its key is complete and never changes; one build per key at a time. A recording
# builds in a work folder of its own and keeps only the answers.
if ((record_checks)); then
  log "building the $host dependencies to record their configuration checks"
elif [ ! -f "$prefix/korvant-deps.stamp" ]; then
  exec 9>"$cache_root/.lock-$host-$key"
  flock 9
fi
if ((!record_checks)) && [ -f "$prefix/korvant-deps.stamp" ]; then
  log "dependencies from the cache: $prefix"
  echo "$prefix"
  exit 0
fi
((record_checks)) || log "building the $host dependencies into $prefix ($key_text)"
# Built and staged in a work folder; the prefix takes its name only when everything is in it.
work=$(mktemp -d "$cache_root/.work-XXXXXX")
stage=$work/stage
trap 'rm -rf "$work"' EXIT
for s in "${dsc[@]}"; do
  package=${s%%_*}
  dpkg-source -x "$sources/$s.dsc" "$work/$package-source" >/dev/null 2>&1
  apply_patches "$package"
done
set_openssl_options
build_part() {
  local part=$1 start=$SECONDS
  if ! (set -e; current_part=$part; SOURCE_DATE_EPOCH=$(source_date_epoch "$part")
    export SOURCE_DATE_EPOCH; "build_$part") >"$work/$part.log" 2>&1; then
    tail -n 40 "$work/$part.log" >&2
    echo "build-deps.sh: building $part for $host failed" >&2
    return 1
  fi
  log "$part built in $((SECONDS - start)) s$(sed 's/^/, /' "$work/$part.checks" 2>/dev/null)"
}
total=$SECONDS
# libzip needs none of the others: it builds beside them, its configuration's checks (one compiler
# at a time) beside OpenSSL's compiling.
build_part libzip &
libzip_pid=$!
trap 'wait; rm -rf "$work"' EXIT
for part in openssl libssh2 curl; do
  build_part "$part" || exit 1
done
wait "$libzip_pid" || exit 1
if ((record_checks)); then
  log "the configuration checks recorded: $(ls "$checks_dir/$host"-*.cmake | tr '\n' ' ')"
  exit 0
fi
record_components
printf '%s\n' "$key_text" >"$stage$prefix/korvant-deps.stamp"
rm -rf "$prefix"
mv "$stage$prefix" "$prefix"
rm -rf "$work"
trap - EXIT
log "the $host dependencies built in $((SECONDS - total)) s"
echo "$prefix"
