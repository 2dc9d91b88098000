#!/usr/bin/env bash
# Installs what the project needs from Debian packages (Debian 12, as root).
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest pkgconf)
for option in "$@"; do
  case "$option" in
    # i386: multilib compiler, the i386 loader and C library for qemu-i386;
    # Windows: MinGW-w64 with posix threads and wine64. GoogleTest is built from the
    # googletest source package for both.
    # The checks of an MSVC build that run without MSVC: clang++, and clang-cl with
    # LLVM's linker and librarian in MSVC's place (tests/check_msvc_ready.sh).
    --all) packages+=(g++-multilib libc6-i386 qemu-user g++-mingw-w64-x86-64-posix wine64 libbenchmark-dev
                      clang clang-tools-14 lld llvm) ;;
    # Sanitizer builds (g++'s runtimes come with g++) and the libFuzzer targets (clang's runtime).
    --robustness) packages+=(clang libclang-rt-14-dev) ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
