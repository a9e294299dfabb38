#!/bin/bash
# The AVX instructions of a program stay in the units built for AVX (the
# physics' eight-lane unit and the lane tests' eight-lane cases), whose code
# runs only after the processor said it has AVX.
#   $1: the program; the rest: object files, of which those named for lanes8
#   are the units built for AVX.
# Every function of the program with a VEX-encoded instruction or a ymm/zmm
# register must be one of those units' own (named for lanes8, Lanes8 or
# LaneMask8), and there must be some. And every function such a unit may
# share with others (its weak functions: inline functions and template
# instantiations, of which the linker keeps any one copy) must be its own
# too, so that no other unit can end up calling the copy built for AVX.
set -euo pipefail
own='lanes8::|Lanes8|LaneMask8'
program=$1
shift
found=$(objdump -d -C --no-show-raw-insn "$program" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $0; next }
    /:\tv[a-z0-9]+/ || /%[yz]mm/ { if (!(fn in seen)) { seen[fn] = 1; print fn } }')
if [ -z "$found" ]; then
    echo "no AVX code at all: the eight-lane unit is missing"
    exit 1
fi
strays=$(grep -Ev "$own" <<<"$found" || true)
if [ -n "$strays" ]; then
    echo "AVX code outside the eight-lane units:"
    echo "$strays"
    exit 1
fi
# CTest hands each target's objects over as one list.
objects=()
for list in "$@"; do
    IFS=';' read -ra some <<<"$list"
    objects+=("${some[@]}")
done
units=0
for object in "${objects[@]}"; do
    case "$(basename "$object")" in *lanes8*) ;; *) continue ;; esac
    units=$((units + 1))
    shared=$(nm -C --defined-only "$object" | awk '$2 == "W" { $1 = ""; $2 = ""; print }' | grep -Ev "$own" || true)
    if [ -n "$shared" ]; then
        echo "$object shares functions it builds for AVX:"
        echo "$shared"
        exit 1
    fi
done
if [ "$units" -lt 2 ]; then
    echo "the units built for AVX were not among the objects"
    exit 1
fi
echo "$(wc -l <<<"$found") functions with AVX code, all of the eight-lane units; $units units share none"
