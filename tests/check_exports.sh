#!/usr/bin/env bash
# Checks what a built library exports.
#   linux:   every name the library defines is exported (the class, the flat functions,
#            the converters, the globals and the two slot tables).
#   windows: exactly the class Corvane::CCorvane (Lock and Unlock included) and the globals
#            max_connection_count and curr_connection_count are exported; the flat functions,
#            the converters, the slot tables and DllMain are in the DLL but not exported.
# Usage: check_exports.sh linux|windows LIBRARY HEADER NM OBJDUMP OBJECT_LIST
#   OBJECT_LIST: a file naming the library's object files, one a line.
set -euo pipefail

platform=$1 library=$2 header=$3 nm=$4 objdump=$5 object_list=$6
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

demangle() { c++filt; }

# Names the header gives to the flat function set, the converters and the slot tables.
mapfile -t flat_names < <(grep -E '^\s*(extern\s+)?CORVANE_FLAT_API\b' "$header" |
    sed -E 's/\s*(\(|\[).*//; s/.*[^A-Za-z0-9_]//' | sort -u)
[ ${#flat_names[@]} -gt 0 ] || fail "no CORVANE_FLAT_API names found in $header"

class_members=(
    "Corvane::CCorvane::CCorvane(unsigned int)"
    "Corvane::CCorvane::~CCorvane()"
    "Corvane::CCorvane::operator=(Corvane::CCorvane const&)"
    "Corvane::CCorvane::ConnectRobot(char*)"
    "Corvane::CCorvane::DisconnectRobot()"
    "Corvane::CCorvane::IsConnected()"
    "Corvane::CCorvane::HasControlPermission()"
    "Corvane::CCorvane::Lock()"
    "Corvane::CCorvane::Unlock()"
)
globals=("Corvane::max_connection_count" "Corvane::curr_connection_count")

# defined: every name the library defines (demangled), one a line.
# exported: every name it exports (demangled), one a line.
case $platform in
linux)
    # The external names of the objects the library is linked from: a name made hidden
    # (by a visibility attribute or flag) is external there but local in the library.
    mapfile -t objects <"$object_list"
    # Only C++ names: the compiler's own helpers (__x86.get_pc_thunk.*, DW.ref.*) stay local.
    defined=$("$nm" --defined-only --extern-only "${objects[@]}" | awk 'NF >= 3 && $3 ~ /^_Z/ {print $3}' |
        demangle | sort -u)
    exported=$("$nm" -D --defined-only "$library" | awk 'NF >= 3 {print $3}' | sed 's/@.*//' | demangle | sort -u)
    ;;
windows)
    defined=$("$nm" --defined-only "$library" | awk 'NF >= 3 {print $3}' | demangle | sort -u)
    exported=$("$objdump" -p "$library" |
        awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^[ \t]*\[/ {print $NF; next} on {on = 0}' |
        demangle | sort -u)
    ;;
*)
    echo "unknown platform $platform" >&2
    exit 2
    ;;
esac

is_defined() { grep -qxF -- "$1" <<<"$defined"; }
is_exported() { grep -qxF -- "$1" <<<"$exported"; }
# Names that start with the given text.
defined_starting() { grep -F -- "$1" <<<"$defined" | awk -v p="$1" 'index($0, p) == 1' || true; }
exported_starting() { grep -F -- "$1" <<<"$exported" | awk -v p="$1" 'index($0, p) == 1' || true; }

for name in "${class_members[@]}" "${globals[@]}"; do
    is_exported "$name" || fail "not exported: $name"
done

not_built=()
for flat in "${flat_names[@]}"; do
    prefix="Corvane::$flat"
    case $flat in m_rcf_client | m_rcf_init) ;; *) prefix+="(" ;; esac
    found_defined=$( (defined_starting "$prefix"; [ "$prefix" = "Corvane::$flat" ] && is_defined "$prefix" && echo "$prefix") || true)
    if [ -z "$found_defined" ]; then
        not_built+=("$flat")
        continue
    fi
    found_exported=$(exported_starting "$prefix")
    if [ "$platform" = linux ]; then
        [ -n "$found_exported" ] || fail "not exported: $prefix"
    else
        [ -z "$found_exported" ] || fail "exported, but must not be: $found_exported"
    fi
done
for table in m_rcf_client m_rcf_init; do
    is_defined "Corvane::$table" || fail "not in the library: Corvane::$table"
done

if [ "$platform" = linux ]; then
    # Every name, not just the listed ones.
    missing=$(comm -23 <(echo "$defined") <(echo "$exported"))
    [ -z "$missing" ] || fail "defined but not exported: $(echo "$missing" | head -20)"
else
    unexpected=$(grep -vxF -e "${globals[0]}" -e "${globals[1]}" <<<"$exported" |
        awk 'index($0, "Corvane::CCorvane::") != 1' || true)
    [ -z "$unexpected" ] || fail "exported, but must not be: $unexpected"
    # Every member of the class that the DLL defines is exported with it.
    # Lambdas and other local entities inside a member are not members themselves.
    members=$(defined_starting "Corvane::CCorvane::" | grep -vF '::{' || true)
    [ -n "$members" ] || fail "no member of Corvane::CCorvane in the symbol table (stripped DLL?)"
    unexported=$(comm -23 <(echo "$members") <(echo "$exported"))
    [ -z "$unexported" ] || fail "members not exported: $unexported"
    is_defined DllMain || fail "no DllMain in the DLL"
    ! is_exported DllMain || fail "DllMain is exported"
fi

echo "$platform: $(wc -l <<<"$exported") names exported"
[ ${#not_built[@]} -eq 0 ] || echo "declared in the header but not in the library yet: ${not_built[*]}"
if [ "$failures" -gt 0 ]; then
    echo "$failures export check(s) failed"
    exit 1
fi
echo "exports as required"
