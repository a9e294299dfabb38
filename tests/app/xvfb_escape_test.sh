#!/usr/bin/env bash
# The game on a real X display: started under a virtual X server, its window
# appears, stays open by itself, and closes cleanly (writing its settings)
# when xdotool presses Esc in it, the key of the Exit command 40006.
#
# Usage: xvfb_escape_test.sh <game program>
# Every wait is bounded: the test fails rather than hang.
set -u

program=${1:?usage: xvfb_escape_test.sh <game program>}
program=$(realpath "$program") || exit 1
for tool in Xvfb xauth xdotool timeout; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/qv_xvfb_XXXXXX)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

# The game starts from the current directory's media when its own folder has
# none: the repository's, as a fresh clone has them.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cp -r "$source_dir/Resources" "$source_dir/Data" "$work/"

# Mesa, the X libraries and the synthesizer's threads keep allocations they
# never free (and the sanitizer runtime's own records of those threads, which
# it cannot trace further); a sanitizer build of the game must not count those
# as the game's.
cat > "$work/leaks.supp" <<'SUPP'
leak:libGLX
leak:libGLdispatch
leak:libGL.so
leak:libEGL
leak:libX11
leak:libxcb
leak:libdbus
leak:libSDL2
leak:dri.so
leak:swrast
leak:libLLVM
leak:libfluidsynth
leak:libglib
leak:libubsan
SUPP

cat > "$work/inside.sh" <<'INSIDE'
set -u
program=$1
work=$2
export XDG_CONFIG_HOME="$work/config"
export SDL_VIDEODRIVER=x11
export SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$work/leaks.supp:print_suppressions=0"
# The drawing's driver (GLX's software rasterizer) is unloaded before the leak
# check, and its frames would then name no module: it is loaded with the
# program instead, for good, so the suppressions above can tell it. The
# sanitizer runtime then no longer comes first, which is harmless here.
if [ -e /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so ]; then
    export LD_PRELOAD="libglapi.so.0 libGLX_mesa.so.0 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"
    export ASAN_OPTIONS="verify_asan_link_order=0"
fi
cd "$work"
"$program" >"$work/game.log" 2>&1 &
game=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Quorvellans 1\.5\.B22c$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "the game's window did not appear" >&2
    cat "$work/game.log" >&2
    kill "$game" 2>/dev/null
    exit 1
fi

# Left alone, the game keeps running.
sleep 1
if ! kill -0 "$game" 2>/dev/null; then
    echo "the game ended by itself" >&2
    cat "$work/game.log" >&2
    exit 1
fi

timeout 10 xdotool windowfocus --sync "$window"
xdotool key --window "$window" --clearmodifiers Escape 2>/dev/null || xdotool key --clearmodifiers Escape

for _ in $(seq 100); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$game" 2>/dev/null; then
    echo "Esc did not close the game" >&2
    kill "$game" 2>/dev/null
    wait "$game" 2>/dev/null
    exit 1
fi
wait "$game"
status=$?
if [ "$status" -ne 0 ]; then
    echo "the game ended with status $status" >&2
    cat "$work/game.log" >&2
    exit 1
fi
if [ ! -f "$work/config/quorvellans/settings.ini" ]; then
    echo "the game closed without its clean-up (no settings file)" >&2
    exit 1
fi
echo "Esc closed the game cleanly"
INSIDE

# A display of its own. Xvfb takes the first free display number itself
# and writes it out once it accepts clients (-displayfd), so no other X
# server starting at the same moment can take it in between; clients get in
# with a cookie of this test's own, which the server reads from its auth
# file whatever the display's number.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
xauth -q add :0 MIT-MAGIC-COOKIE-1 "$cookie"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1024x768x24 \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
display=$(head -n 1 "$work/display" 2>/dev/null)
if [ -z "$display" ]; then
    echo "the X server did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
xauth -q add ":$display" MIT-MAGIC-COOKIE-1 "$cookie"
DISPLAY=":$display" timeout 60 bash "$work/inside.sh" "$program" "$work"
