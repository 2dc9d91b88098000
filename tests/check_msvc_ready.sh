#!/usr/bin/env bash
# Checks, without MSVC, what can be checked here of an MSVC build of the sources and the
# CMake project:
#   1. The sources as MSVC's preprocessor sees them (its predefined macros for x64 and x86,
#      none of GCC's): no #error is reached, no GCC-only construct is left (attributes,
#      builtins, __BYTE_ORDER__, typeof, #pragma GCC, ssize_t, ...) and no POSIX-only header
#      is included.
#   2. The public header and the headers with compiler-dependent code compile as standard
#      C++17, GNU extensions rejected, with g++ and clang++, with MinGW-w64's g++ for their
#      Windows branches, and with clang++ in MSVC's mode (x64 and x86) for their MSVC branches.
#   3. The CMake project configures and generates with clang-cl in MSVC's place (CMake sets
#      MSVC for both) and a multi-configuration generator, without GCC's flags.
# Usage: check_msvc_ready.sh [SOURCE_DIR]   (parallel jobs: CORVANE_JOBS, default 3)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
jobs=${CORVANE_JOBS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
cd "$root"

# What the Windows builds compile (fuzz/ and bench/ are Linux-only).
mapfile -t library_sources < <(ls src/*.cpp rcf/RCF/*.cpp rcf/SF/*.cpp interface/*.cpp 2>/dev/null)
mapfile -t other_sources < <(ls tests/*.cpp tests/fake/*.cpp tests/support/*.cpp tests/standin/*.cpp tests/inherit/*.cpp tools/*.cpp \
    2>/dev/null | grep -v '^tools/quickstart_flat\.cpp$')
includes=(-Iinclude -Ircf -Iinterface -Isrc -Itests -Itests/fake -Itests/support)

# ---- 1. The sources through MSVC's predefined macros.
# System headers become empty stand-ins: only the project's own text is looked at, and
# the headers that the Windows path includes are recorded.
stubs=$work/stubs
grep -rhoE '^\s*#\s*include\s*<[^>]+>' include src rcf interface tests tools | sed -E 's/.*<(.*)>/\1/' |
    sort -u | while read -r header; do
    mkdir -p "$stubs/$(dirname "$header")"
    : >"$stubs/$header"
done
msvc_common=(-D_WIN32=1 -D_MSC_VER=1930 -D_MSC_FULL_VER=193030705 -D_MSVC_LANG=201703L -D_CPPUNWIND=1
    -D_CPPRTTI=1 -D_MT=1 -D_DLL=1 -D_WIN32_WINNT=0x0601 -DNOMINMAX=1 -DWIN32_LEAN_AND_MEAN=1
    -D_CRT_SECURE_NO_WARNINGS=1)
msvc_x64=(-D_WIN64=1 -D_M_X64=100 -D_M_AMD64=100)
msvc_x86=(-D_M_IX86=600)
# Tokens that only GCC and Clang know, and the POSIX type ssize_t.
gcc_only='\b(__attribute__|__builtin_[A-Za-z0-9_]+|__atomic_[A-Za-z0-9_]+|__sync_[A-Za-z0-9_]+|__BYTE_ORDER__|__ORDER_[A-Z]+_ENDIAN__|__typeof__|__typeof|typeof|__int128|__extension__|__asm__|__restrict__|__thread|__label__|__PRETTY_FUNCTION__|ssize_t)\b'
pragma_gcc='\s*#\s*pragma\s+GCC\b'
# Headers that MSVC's run-time and the Windows SDK do not have.
posix_only='^(unistd|pthread|spawn|poll|netdb|dlfcn|strings|termios|syslog|semaphore|sched|dirent|libgen|glob)\.h$|^sys/(socket|time|wait|resource|mman|un|select|ioctl|uio|utsname)\.h$|^(arpa|netinet)/'

# One line per preprocessor run: "source output flags...". The header as the library and
# as an application see it, the library for both Windows processors, the rest for x64.
printf '#include "Corvane.h"\n' >"$work/header_client.cpp"
printf '#define CORVANE_BUILDING_LIBRARY 1\n#include "Corvane.h"\n' >"$work/header_library.cpp"
pp=$work/pp
{
    for arch in x64 x86; do
        if [ $arch = x64 ]; then flags="${msvc_common[*]} ${msvc_x64[*]}"; else flags="${msvc_common[*]} ${msvc_x86[*]}"; fi
        for f in "${library_sources[@]}"; do echo "$f $pp/$arch/$f $flags -DCORVANE_BUILDING_LIBRARY=1"; done
        echo "$work/header_client.cpp $pp/$arch/header_client $flags"
        echo "$work/header_library.cpp $pp/$arch/header_library $flags"
    done
    for f in "${other_sources[@]}"; do echo "$f $pp/x64/$f ${msvc_common[*]} ${msvc_x64[*]}"; done
} >"$work/pp_jobs"
t0=$(date +%s)
cut -d' ' -f2 "$work/pp_jobs" | xargs -n 1 dirname | sort -u | xargs mkdir -p
# shellcheck disable=SC2016  # expanded by the inner shell
xargs -P "$jobs" -L 1 sh -c 'src=$1 out=$2; shift 2
    g++ -E -undef -nostdinc -std=c++17 -isystem "$0" '"${includes[*]}"' "$@" -MD -MF "$out.d" "$src" -o "$out" \
        2>"$out.err" || echo "$src" >"$out.failed"' "$stubs" <"$work/pp_jobs"
pp_failed=0
# Each error once, with the number of runs it stopped and one of them.
stops=$(find "$pp" -name '*.failed' | while read -r failed; do
    printf '%s\t%s\n' "$(grep -m1 error "${failed%.failed}.err")" "$(cat "$failed")"
done | sort | awk -F '\t' '{n[$1]++; if (!($1 in one)) one[$1] = $2}
    END {for (e in n) print "FAIL: the preprocessor stops in " n[e] " run(s), e.g. " one[e] ": " e}')
if [ -n "$stops" ]; then
    echo "$stops"
    pp_failed=1
fi
# Live lines of the project's own files that hold a GCC-only token, with their places
# (from the preprocessor's line markers), for all runs at once.
hits=$(find "$pp" -type f ! -name '*.d' ! -name '*.err' ! -name '*.failed' -exec awk -v stubs="$stubs" '
    FNR == 1 { name = "" }
    /^# [0-9]+ "/ { line = $2 - 1; name = $3; gsub(/"/, "", name); next }
    { line++ }
    name != "" && index(name, stubs) != 1 { print name ":" line ":\t" $0 }' {} + |
    grep -E "^[^	]*	($pragma_gcc|.*$gcc_only)" | sed "s|^$work/||; s|^$root/||" | sort -u || true)
if [ -n "$hits" ]; then
    echo "FAIL: GCC-only constructs outside a GCC branch:"
    sed 's/^/    /' <<<"$hits"
    pp_failed=1
fi
# Headers that the Windows path includes and MSVC does not have.
headers=$(find "$pp" -name '*.d' -exec cat {} + | tr ' \\' '\n\n' | grep -F "$stubs/" | sed "s|^$stubs/||" |
    grep -E "$posix_only" | sort -u || true)
if [ -n "$headers" ]; then
    echo "FAIL: POSIX-only headers on the Windows path: $(tr '\n' ' ' <<<"$headers")"
    while read -r header; do
        find "$pp" -name '*.d' -exec grep -lF "$stubs/$header" {} + | sed -E "s|^$pp/[^/]+/||; s|\.d$||" |
            sort -u | sed "s|^|    $header from |"
    done <<<"$headers"
    pp_failed=1
fi
if [ $pp_failed -ne 0 ]; then
    fail "the sources as MSVC sees them"
else
    echo "ok: $(wc -l <"$work/pp_jobs") translation units through MSVC's predefined macros ($(($(date +%s) - t0)) s)"
fi

# ---- 2. The headers as standard C++17, GNU extensions rejected.
printf '#include "Corvane.h"\n#include "SF/Archive.hpp"\n#include "platform.hpp"\nint main() { return 0; }\n' \
    >"$work/headers.cpp"
compilers=(g++ clang++)
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    compilers+=(x86_64-w64-mingw32-g++-posix)
else
    echo "note: x86_64-w64-mingw32-g++-posix not found; the Windows branches of the headers are not compiled here"
fi
t0=$(date +%s)
pids=()
for cxx in "${compilers[@]}"; do
    for side in library client; do
        defs=()
        [ $side = library ] && defs=(-DCORVANE_BUILDING_LIBRARY)
        "$cxx" -std=c++17 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only "${includes[@]}" "${defs[@]}" \
            "$work/headers.cpp" >"$work/pedantic-$cxx-$side.log" 2>&1 &
        pids+=($!)
    done
done
# The same headers with clang++ in MSVC's mode (its target, its predefined macros, 32-bit long,
# __declspec, the interlocked intrinsics), without __BYTE_ORDER__ as MSVC, against the host's
# C++ library headers (MSVC's own cannot be installed here); intrin.h wants two CRT functions.
gxx_version=$(g++ -dumpversion)
host=$(g++ -dumpmachine)
libstdcxx=(-isystem "/usr/include/c++/$gxx_version" -isystem "/usr/include/$host/c++/$gxx_version"
    -isystem "/usr/include/$host" -isystem /usr/include)
printf '#include <stddef.h>\nextern "C" void* _aligned_malloc(size_t, size_t);\nextern "C" void _aligned_free(void*);\n' \
    >"$work/msvc_crt.h"
for target in x86_64-pc-windows-msvc i686-pc-windows-msvc; do
    for side in library client; do
        defs=(-D_WIN32_WINNT=0x0601 -DNOMINMAX -DWIN32_LEAN_AND_MEAN)
        [ $side = library ] && defs+=(-DCORVANE_BUILDING_LIBRARY)
        clang++ --target=$target -fms-extensions -fms-compatibility -std=c++17 -fsyntax-only -Wall -Wextra -Werror \
            -Wno-#warnings -U__BYTE_ORDER__ -nostdinc++ "${libstdcxx[@]}" -include "$work/msvc_crt.h" "${includes[@]}" \
            "${defs[@]}" "$work/headers.cpp" >"$work/pedantic-clang-$target-$side.log" 2>&1 &
        pids+=($!)
    done
done
compilers+=("clang++ in MSVC mode (x64, x86)")
pedantic_failed=0
for pid in "${pids[@]}"; do wait "$pid" || pedantic_failed=1; done
if [ $pedantic_failed -ne 0 ]; then
    for log in "$work"/pedantic-*.log; do
        if [ -s "$log" ]; then
            echo "$(basename "$log" .log):"
            head -20 "$log" | sed 's/^/    /'
        fi
    done
    fail "the headers as standard C++17"
else
    echo "ok: headers compile (standard C++17, GNU extensions rejected; and in MSVC's mode) with $(printf '%s; ' "${compilers[@]}")$(($(date +%s) - t0)) s"
fi

# ---- 3. The CMake project with clang-cl in MSVC's place.
clang_cl=$(command -v clang-cl || command -v clang-cl-14 || true)
lld_link=$(command -v lld-link || true)
llvm_lib=$(command -v llvm-lib || true)
if [ -z "$clang_cl" ] || [ -z "$lld_link" ] || [ -z "$llvm_lib" ]; then
    echo "note: clang-cl, lld-link or llvm-lib missing: the CMake project is not configured for MSVC here"
else
    # Without MSVC's libraries nothing links: CMake's compiler check builds a static library.
    cat >"$work/toolchain-msvc.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER $clang_cl)
set(CMAKE_CXX_COMPILER $clang_cl)
set(CMAKE_LINKER $lld_link)
set(CMAKE_AR $llvm_lib)
set(CMAKE_MT true)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
EOF
    # The whole project, tests included: their part of the CMake code runs too.
    t0=$(date +%s)
    if cmake -S "$root" -B "$work/cmake" -G "Ninja Multi-Config" -DCMAKE_TOOLCHAIN_FILE="$work/toolchain-msvc.cmake" \
        -DCORVANE_BUILD_TESTS=ON >"$work/cmake.log" 2>&1; then
        flags=$(find "$work/cmake" -name '*.ninja' -exec grep -hE '^\s*(FLAGS|LINK_FLAGS|DEFINES) =' {} + || true)
        if ! grep -q -- '/W4' <<<"$flags"; then
            fail "CMake project for MSVC: /W4 is not among the compile flags"
        elif grep -qE -- '(^|\s)-(Wall|Wextra|Wl,)' <<<"$flags"; then
            fail "CMake project for MSVC: GCC flags in the MSVC build: $(grep -oE -- '-(Wall|Wextra|Wl,[^ ]*)' <<<"$flags" | sort -u | tr '\n' ' ')"
        else
            echo "ok: CMake project configured and generated for MSVC (clang-cl, Ninja Multi-Config; $(($(date +%s) - t0)) s)"
        fi
    else
        tail -30 "$work/cmake.log"
        fail "CMake project for MSVC: configure or generate failed"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures MSVC readiness check(s) failed"
    exit 1
fi
echo "ready for MSVC as far as can be checked here"
