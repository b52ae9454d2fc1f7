#!/usr/bin/env bash
# Runs the real game under a virtual X server twice, on the software renderer
# and on the render device (OpenGL, llvmpipe when there is no GPU), takes a
# screenshot of each title screen and compares them pixel by pixel: the
# whole frame, the bands of the texts above and below the machines, and the
# band of the machines. Window mode draws at 16 bits in software and at the
# desktop's depth on the device, so the desktop is 16 bits deep by default.
# The machines' shadows shake by a random pixel or two every frame, so two
# runs on the same renderer differ there too: a third run (software again)
# shows by how much.
# Usage: tools/compare-renderers.sh [build folder] [desktop depth]
# Writes title-software.png, title-hardware.png, title-software-again.png
# and title-difference.png to $OUT (default: a new temporary folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
depth="${2:-16}"
out="${OUT:-$(mktemp -d)}"
mkdir -p "$out"

source "$root/tools/lib/game-on-virtual-x.sh"
trap 'stop_game; stop_virtual_x' EXIT

shot() {  # renderer, output picture
  start_virtual_x "$depth"
  if ! start_game "$build" TESRA_RENDERER="$1"; then
    echo "compare-renderers: the game window did not appear ($1)" >&2
    exit 1
  fi
  sleep 2
  # A window made for OpenGL has another visual than a plain one, and import
  # writes its pixels at 16 bits a channel: bring both to 8 so that equal
  # colours compare equal.
  import -window "$game_window" -depth 8 "$2"
  stop_game
  stop_virtual_x
}

differing() {  # picture, picture, crop geometry
  convert "$1" -crop "$3" +repage "$out/.a.png"
  convert "$2" -crop "$3" +repage "$out/.b.png"
  compare -metric AE "$out/.a.png" "$out/.b.png" null: 2>&1 || true
}

shot software "$out/title-software.png"
shot hardware "$out/title-hardware.png"
shot software "$out/title-software-again.png"
compare "$out/title-software.png" "$out/title-hardware.png" "$out/title-difference.png" 2> /dev/null || true

printf 'desktop depth %s; differing pixels of 640 x 480\n' "$depth"
printf '%-34s %10s %10s %10s\n' "" "frame" "texts" "machines"
for other in hardware software-again; do
  printf '%-34s %10s %10s %10s\n' "software against $other" \
    "$(differing "$out/title-software.png" "$out/title-$other.png" 640x480+0+0)" \
    "$(( $(differing "$out/title-software.png" "$out/title-$other.png" 640x140+0+0) +
         $(differing "$out/title-software.png" "$out/title-$other.png" 640x145+0+335) ))" \
    "$(differing "$out/title-software.png" "$out/title-$other.png" 640x195+0+140)"
done
rm -f "$out/.a.png" "$out/.b.png"
echo "pictures in $out"
