#!/usr/bin/env bash
# Installs every Debian package that building, testing, the demo and the benchmarks need, and the
# packages named as arguments (scripts/build-windows.sh adds its own). Run as root on Debian 12;
# does nothing when everything is there already.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libzip-dev zip unzip
  mono-runtime mono-mcs libmono-system-io-compression4.0-cil
  openssh-server openssh-client sshpass curl python3-asyncssh
  clang libclang-rt-14-dev
  python3 procps psmisc iproute2 openssl
  gdb
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}; run this script as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
