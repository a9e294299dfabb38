#!/usr/bin/env bash
# Alt+Return on a real X display without a window manager: the game's window
# covers the whole screen, and the game draws over all of it (the screen's far
# corner shows the game, not the empty screen behind); Alt+Return again puts
# the window back where it stood, at its old size, and the screen around it
# is empty again.
#
# Usage: xvfb_full_screen_test.sh <game program>
# Every wait is bounded: the test fails rather than hang.
set -u

program=${1:?usage: xvfb_full_screen_test.sh <game program>}
program=$(realpath "$program") || exit 1
for tool in Xvfb xauth xdotool timeout import convert; do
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
if [ -e /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so ]; then
    export LD_PRELOAD="libglapi.so.0 libGLX_mesa.so.0 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"
    export ASAN_OPTIONS="verify_asan_link_order=0"
fi
cd "$work"
"$program" >"$work/game.log" 2>&1 &
game=$!
fail() {
    echo "$1" >&2
    cat "$work/game.log" >&2
    kill "$game" 2>/dev/null
    wait "$game" 2>/dev/null
    exit 1
}

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Quorvellans 1\.5\.B22c$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || fail "the game's window did not appear"
sleep 1

# "X Y WIDTH HEIGHT" of the window as the X server has it.
place() {
    xdotool getwindowgeometry --shell "$window" |
        awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}
# The screen's pixel at x y, as "r g b" from 0 to 255.
pixel() {
    import -window root "$work/screen.png" 2>/dev/null
    convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:
}
waitForPlace() {
    for _ in $(seq 50); do
        [ "$(place)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

before=$(place)
[ "$(pixel 1020 764)" = "0 0 0" ] || fail "the screen's corner is not empty before the switch"
timeout 10 xdotool windowfocus --sync "$window"
xdotool key --window "$window" --clearmodifiers alt+Return
waitForPlace "0 0 1024 768" || fail "full screen left the window at $(place)"
sleep 1
[ "$(pixel 1020 764)" != "0 0 0" ] || fail "the game does not draw up to the screen's corner"

xdotool key --window "$window" --clearmodifiers alt+Return
waitForPlace "$before" || fail "back from full screen the window is at $(place), not at $before"
sleep 1
[ "$(pixel 1020 764)" = "0 0 0" ] || fail "the window still covers the screen's corner"

xdotool key --window "$window" --clearmodifiers Escape
for _ in $(seq 100); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$game" 2>/dev/null && fail "Esc did not close the game"
wait "$game" || fail "the game ended with an error"
echo "the window covered the screen and came back to $before"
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
