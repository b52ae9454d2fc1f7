#!/usr/bin/env bash
# Start-up of NEBULA FRAY: from the engine's start to the first frame with
# something drawn in it (the title), on both render paths, under a virtual X
# server. The engine writes that time into Log.txt when it shuts down; this
# runs the game a few times per path and prints every run's figure, the
# median, and the log of the last run with its millisecond stamps (where the
# time went).
# Usage: bench/startup.sh [build folder] [runs per path]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"

source "$root/tools/lib/game-on-virtual-x.sh"
trap 'stop_game; stop_virtual_x' EXIT
start_virtual_x 24

# 起動から最初に描画したフレームの表示まで N ms, as UTF-8.
first_frame_ms() {
  iconv -f CP932 -t UTF-8 "$1" | tr -d '\r' | sed -n 's/.*起動から最初に描画したフレームの表示まで \([0-9]*\) ms.*/\1/p'
}

for renderer in software hardware; do
  figures=()
  for _ in $(seq "$runs"); do
    start_game "$build" TESRA_RENDERER="$renderer" || { echo "startup: no game window" >&2; exit 1; }
    # Long enough for the title on a loaded machine: the figure is taken from
    # the log, not from this wait.
    sleep 4
    kill -TERM "$game"
    wait "$game" 2> /dev/null || true
    game=""
    figure="$(first_frame_ms "$game_folder/Log.txt")"
    figures+=("${figure:-?}")
    last_log="$(iconv -f CP932 -t UTF-8 "$game_folder/Log.txt" | tr -d '\r')"
    rm -rf "$game_folder"
    game_folder=""
  done
  sorted=($(printf '%s\n' "${figures[@]}" | sort -n))
  echo "$renderer: ${figures[*]} ms; median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms"
  if [ -n "${STARTUP_SHOW_LOG:-}" ]; then echo "$last_log" | head -80; fi
done
