#!/bin/bash
# The AVX instructions of a program stay in the physics' eight-lane unit,
# whose code runs only after the processor said it has AVX: every function
# with a VEX-encoded instruction or a ymm/zmm register must be one of that
# unit's own (named for lanes8 or Lanes8), and there must be some.
set -euo pipefail
found=$(objdump -d -C --no-show-raw-insn "$1" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $0; next }
    /:\tv[a-z0-9]+/ || /%[yz]mm/ { if (!(fn in seen)) { seen[fn] = 1; print fn } }')
if [ -z "$found" ]; then
    echo "no AVX code at all: the eight-lane unit is missing"
    exit 1
fi
strays=$(grep -v -e 'lanes8::' -e 'Lanes8' <<<"$found" || true)
if [ -n "$strays" ]; then
    echo "AVX code outside the eight-lane unit:"
    echo "$strays"
    exit 1
fi
echo "$(wc -l <<<"$found") functions with AVX code, all of the eight-lane unit"
