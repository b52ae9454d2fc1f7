# Sourced by the tools that run the game and the examples under a virtual X
# server (screenshots, renderer comparison, the install check). Xvfb picks a
# free display itself (-displayfd), so several tools can run at once.
#
#   start_virtual_x DEPTH     starts Xvfb (1024 x 768 at DEPTH bits), sets
#                             DISPLAY and virtual_x (its pid)
#   start_game BUILD [ENV...] runs BUILD/nebula-fray in a new folder holding a
#                             copy of pics/ with the given NAME=value settings,
#                             waits for its window: sets game (pid), game_folder
#                             and game_window; returns 1 when no window came
#   stop_game, stop_virtual_x end what the start made

game_tools_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

start_virtual_x() {
  local number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1024x768x"$1" -nolisten tcp 3> "$number_file" 2> /dev/null &
  virtual_x=$!
  for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
  [ -s "$number_file" ] || { rm -f "$number_file"; echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -1 "$number_file")"
  rm -f "$number_file"
}

stop_virtual_x() {
  if [ -n "${virtual_x:-}" ]; then
    kill "$virtual_x" 2> /dev/null || true
    wait "$virtual_x" 2> /dev/null || true
  fi
  virtual_x=""
}

start_game() {
  local build="$1"
  shift
  game_folder="$(mktemp -d)"
  # The game reads pics/ from its working folder.
  cp -r "$game_tools_root/pics" "$game_folder/pics"
  (cd "$game_folder" && exec env "$@" "$build/nebula-fray") &
  game=$!
  game_window=""
  for _ in $(seq 100); do
    game_window="$(xdotool search --name '^Tesra$' 2> /dev/null | head -1 || true)"
    [ -n "$game_window" ] && return 0
    sleep 0.1
  done
  return 1
}

stop_game() {
  if [ -n "${game:-}" ]; then
    kill -TERM "$game" 2> /dev/null || true
    wait "$game" 2> /dev/null || true
  fi
  game=""
  [ -n "${game_folder:-}" ] && rm -rf "$game_folder"
  game_folder=""
}
