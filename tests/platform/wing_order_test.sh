#!/usr/bin/env bash
# The platform layer's wings include each other only downwards, so no include
# runs in a circle between them:
#   shell -> input -> gui -> graphics, net -> media, sound, settings
# (graphics and net do not include each other; media, sound and settings
# include no other wing). Every source file sits in a wing. Prints each
# include that breaks this and fails.
set -euo pipefail
src=${1:-$(dirname "$0")/../../src}/platform

# A wing and the wings it may include.
declare -A may=(
    [shell]="input gui graphics net media sound settings"
    [input]="gui graphics net media sound settings"
    [gui]="graphics net media sound settings"
    [graphics]="media sound settings"
    [net]="media sound settings"
    [media]=""
    [sound]=""
    [settings]=""
)

status=0
for file in "$src"/*; do
    if [ -f "$file" ]; then
        echo "outside every wing: ${file#"$src"/}"
        status=1
    elif [ -z "${may[$(basename "$file")]+known}" ]; then
        echo "a wing this check does not know: $(basename "$file")"
        status=1
    fi
done
for wing in "${!may[@]}"; do
    [ -d "$src/$wing" ] || continue
    while IFS=: read -r file line; do
        target=$(sed -E 's|.*#include "platform/([a-z_]+)/.*|\1|' <<<"$line")
        [ "$target" = "$wing" ] && continue
        if [[ " ${may[$wing]} " != *" $target "* ]]; then
            echo "$wing may not include $target: ${file#"$src"/}: $line"
            status=1
        fi
    done < <(grep -H '#include "platform/[a-z_]*/' "$src/$wing"/* || true)
done
exit $status
