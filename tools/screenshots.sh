#!/usr/bin/env bash
# Takes the README's two screenshots of the real game under a virtual X
# server: the title screen, and a match in progress (a click starts it, W is
# held and the mouse clicks fire). Writes docs/title.png and docs/play.png.
# Usage: tools/screenshots.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$root/docs"
mkdir -p "$out"

source "$root/tools/lib/game-on-virtual-x.sh"
trap 'stop_game; stop_virtual_x' EXIT
start_virtual_x 24
start_game "$build" ||
  { echo "screenshots: the game window did not appear" >&2; exit 1; }
window="$game_window"

shoot() { import -window "$window" "$1"; }
# There is no window manager: give the window the input focus, as clicking
# into it would, and send input through the X server (XTEST), not as
# synthetic events, which toolkits ignore.
xdotool windowfocus --sync "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { xdotool mousemove $((X + $1)) $((Y + $2)); }
# The game reads the button once a frame: hold it for a few frames.
click() { xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; }
sleep 1.5
shoot "$out/title.png"

# Aim up-right of the machine, start, hold W and fire a few times.
at 420 170; click
sleep 0.3
xdotool keydown w
for _ in 1 2 3 4; do
  sleep 0.9
  at $((380 + RANDOM % 120)) $((120 + RANDOM % 100)); click
done
xdotool keyup w
xdotool keydown a
sleep 4.5
click
sleep 0.15
shoot "$out/play.png"
xdotool keyup a

stop_game
echo "screenshots: wrote $out/title.png and $out/play.png"
