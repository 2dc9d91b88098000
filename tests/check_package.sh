#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds a program against it, once through
# find_package(Corvane) and once through pkg-config, and runs both.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR CXX
set -euo pipefail
build=$1 source=$2 cxx=$3
# A directory of its own for each run: ctest runs started together in one build must not
# install into or run from one another's. Left behind when the check fails, for its logs.
work=$(mktemp -d "$build/package-check.XXXXXX")
trap 'status=$?; [ "$status" -ne 0 ] || rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
library=$(find "$work/prefix" -name libCorvane.so | head -1)
pcdir=$(dirname "$(find "$work/prefix" -name corvane.pc | head -1)")
[ -n "$library" ] || { echo "no libCorvane.so installed"; exit 1; }
export LD_LIBRARY_PATH=$(dirname "$library")

echo "find_package(Corvane):"
cmake -S "$source/tests/package" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" >"$work/configure.log"
cmake --build "$work/cmake" >"$work/build.log"
"$work/cmake/consumer"

echo "pkg-config corvane:"
# shellcheck disable=SC2046  # the flags are words
"$cxx" -std=c++17 "$source/tests/package/consumer.cpp" $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs corvane) \
    -o "$work/consumer-pc"
"$work/consumer-pc"
