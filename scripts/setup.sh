#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# As root it installs them with apt-get; otherwise it prints the command to run and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ make git binutils
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev libfmt-dev
  clang lld llvm libclang-rt-14-dev
  libssl-dev
  qemu-system-x86 ovmf mtools dosfstools python3 bsdextrautils
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
