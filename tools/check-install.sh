#!/usr/bin/env bash
# Installs the engine into temporary prefixes as a user would, builds the
# examples against the installed copy only, and runs them in a virtual X
# server, so that the public interface cannot break unnoticed:
#   static libtesra (BUILD, already built): tesra.h alone installed, the
#     symbol check, turn_picture built with find_package (a C-only project)
#     and with a plain `cc ... $(pkg-config --cflags --libs tesra)` line,
#     archive_gallery built with find_package (packs its pictures with the
#     installed qpkpack); turn_picture turned with the arrow keys and closed
#     by its close box, archive_gallery reading every picture from its
#     archive, the installed game started from an empty folder.
#   shared libtesra (BUILD-shared, configured and built here): the soname,
#     exactly the header's calls exported, a program that names libtesra
#     alone, both examples run.
#
#   tools/check-install.sh [BUILD]        (BUILD: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
sharedBuild="$build-shared"
closeWindow="$build/tools/close-window/close-window"
work="$(mktemp -d)"
source tools/lib/game-on-virtual-x.sh
cleanup() {
  stop_virtual_x
  rm -rf "$work"
}
trap cleanup EXIT

step() { printf '== check-install: %s\n' "$*"; }
fail() {
  printf 'check-install: FAILED: %s\n' "$*" >&2
  exit 1
}
# The first window of the engine's class, once it shows.
tesra_window() { timeout 30 xdotool search --sync --onlyvisible --name '^Tesra$' | head -1; }
# Waits for the background program (started last) to end; its exit code
# goes to $code.
wait_program() {
  code=0
  wait "$program" || code=$?
}

step "a virtual X server"
start_virtual_x 24 || fail "Xvfb did not start"
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY

# ---- static libtesra ---------------------------------------------------------

static="$work/static"
step "install the static build into $static"
cmake --install "$build" --prefix "$static" >/dev/null
[ -f "$static/lib/libtesra.a" ] || fail "no lib/libtesra.a"
[ "$(cd "$static/include" && find . -type f)" = "./tesra/tesra.h" ] || fail "headers other than tesra/tesra.h installed"
python3 tools/check-symbols.py "$static/lib/libtesra.a" "$static/include/tesra/tesra.h"
export PKG_CONFIG_PATH="$static/lib/pkgconfig"

step "turn_picture with find_package (a C-only project) and with pkg-config"
cmake -S examples/turn_picture -B "$work/turn-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$static" >/dev/null
cmake --build "$work/turn-cmake" >/dev/null
mkdir "$work/turn-pc"
# shellcheck disable=SC2046  # the flags are separate words
cc -std=c11 -Wall -Wextra -Werror -pedantic -o "$work/turn-pc/turn_picture" \
  examples/turn_picture/turn_picture.c $(pkg-config --cflags --libs tesra)

step "archive_gallery with find_package, its pictures packed by the installed qpkpack"
cmake -S examples/archive_gallery -B "$work/gallery" -G Ninja -DCMAKE_PREFIX_PATH="$static" >/dev/null
cmake --build "$work/gallery" >/dev/null

picture="$static/share/nebula-fray/pics/Player/Body.png"
pictureCount="$(find "$static/share/nebula-fray/pics" -name '*.png' | wc -l)"

step "turn_picture: the right arrow key turns the picture, the close box ends it"
(cd "$work/turn-pc" && exec ./turn_picture "$picture" >output.txt) &
program=$!
window="$(tesra_window)"
[ -n "$window" ] || fail "turn_picture opened no window"
xdotool windowfocus --sync "$window" keydown Right sleep 0.5 keyup Right
"$closeWindow" "$window"
wait_program
[ "$code" = 0 ] || fail "turn_picture ended with $code at the close box"
grep -Eq 'turned [1-9][0-9]*\.[0-9]+ radians' "$work/turn-pc/output.txt" ||
  fail "the picture did not turn: $(cat "$work/turn-pc/output.txt")"
grep -aq 'Total size:0(' "$work/turn-pc/Log.txt" || fail "turn_picture left memory blocks (Log.txt)"

step "turn_picture (find_package build) for 30 frames"
(cd "$work/turn-cmake" && ./turn_picture "$picture" --frames 30 >output.txt)
grep -q '^turn_picture: 30 frames, picture 266 x 280' "$work/turn-cmake/output.txt" ||
  fail "turn_picture: $(cat "$work/turn-cmake/output.txt")"

step "archive_gallery reads its $pictureCount pictures from pics.qpk (no pics/ folder beside it)"
[ -f "$work/gallery/pics.qpk" ] || fail "no pics.qpk beside archive_gallery"
[ ! -e "$work/gallery/pics" ] || fail "a pics/ folder beside archive_gallery"
(cd "$work/gallery" && ./archive_gallery --frames 30 >output.txt)
grep -q "^archive_gallery: $pictureCount pictures" "$work/gallery/output.txt" ||
  fail "archive_gallery: $(head -1 "$work/gallery/output.txt")"

soundCount="$(find "$static/share/nebula-fray/sounds" -name '*.ogg' | wc -l)"
[ "$soundCount" = "$(find sounds -name '*.ogg' | wc -l)" ] || fail "$soundCount sounds installed"

step "the installed nebula-fray started from an empty folder finds its pictures and sounds"
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && exec "$static/bin/nebula-fray") &
program=$!
window="$(tesra_window)"
[ -n "$window" ] || fail "nebula-fray opened no window"
"$closeWindow" "$window"
wait_program
[ "$code" = 0 ] || fail "nebula-fray ended with $code at the close box"
gameLog="$static/share/nebula-fray/Log.txt"
[ -f "$gameLog" ] || fail "no Log.txt in the game's data folder"
# Every picture the game could not load is named in the log.
! grep -aq 'pics/' "$gameLog" || fail "nebula-fray did not load its pictures: $(grep -a 'pics/' "$gameLog")"
# A missing sounds/ folder and every sound that failed to load are named there too.
! grep -aEq 'sounds[ /]' "$gameLog" || fail "nebula-fray did not load its sounds: $(grep -aE 'sounds[ /]' "$gameLog")"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "nebula-fray wrote into the folder it was started from"

# ---- shared libtesra ---------------------------------------------------------

shared="$work/shared"
step "build and install the shared library into $shared"
cmake -S . -B "$sharedBuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON \
  -DTESRA_BUILD_TESTS=OFF >/dev/null
cmake --build "$sharedBuild" --target tesra nebula-fray qpkpack >/dev/null
cmake --install "$sharedBuild" --prefix "$shared" >/dev/null
[ ! -e "$shared/lib/libtesra.a" ] || fail "a static libtesra installed by the shared build"
# Outputs are read whole before they are searched: under pipefail, grep -q
# leaving early can end the writer with SIGPIPE and fail a check that holds.
dynamic="$(readelf -d "$shared/lib/libtesra.so")"
grep -q 'Library soname: \[libtesra\.so\.1\]' <<<"$dynamic" || fail "soname is not libtesra.so.1"
python3 tools/check-symbols.py "$shared/lib/libtesra.so" "$shared/include/tesra/tesra.h"
export PKG_CONFIG_PATH="$shared/lib/pkgconfig"
# shellcheck disable=SC2005,SC2046  # the words joined by single spaces
libs="$(echo $(pkg-config --libs tesra))"
[ "$libs" = "-L$shared/lib -ltesra" ] || fail "pkg-config --libs tesra: $libs"

step "turn_picture with pkg-config links libtesra alone"
mkdir "$work/turn-shared"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror -pedantic -o "$work/turn-shared/turn_picture" \
  examples/turn_picture/turn_picture.c $(pkg-config --cflags --libs tesra) -Wl,-rpath,"$shared/lib"
needed="$(readelf -d "$work/turn-shared/turn_picture" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')"
[ "$needed" = "libc.so.6 libtesra.so.1 " ] || fail "turn_picture needs: $needed"
(cd "$work/turn-shared" && ./turn_picture "$picture" --frames 30 >output.txt)
grep -q '^turn_picture: 30 frames' "$work/turn-shared/output.txt" || fail "turn_picture (shared)"

step "archive_gallery with find_package on the shared library"
cmake -S examples/archive_gallery -B "$work/gallery-shared" -G Ninja -DCMAKE_PREFIX_PATH="$shared" >/dev/null
cmake --build "$work/gallery-shared" >/dev/null
(cd "$work/gallery-shared" && ./archive_gallery --frames 30 >output.txt)
grep -q "^archive_gallery: $pictureCount pictures" "$work/gallery-shared/output.txt" || fail "archive_gallery (shared)"
step "the installed nebula-fray runs on the libtesra beside it"
libraries="$(ldd "$shared/bin/nebula-fray")"
grep -q "libtesra.so.1 => $shared/" <<<"$libraries" || fail "the installed game does not find libtesra: $(grep libtesra <<<"$libraries")"
(cd "$work/elsewhere" && exec "$shared/bin/nebula-fray") &
program=$!
window="$(tesra_window)"
[ -n "$window" ] || fail "nebula-fray (shared) opened no window"
"$closeWindow" "$window"
wait_program
[ "$code" = 0 ] || fail "nebula-fray (shared) ended with $code at the close box"
! grep -aq 'pics/' "$shared/share/nebula-fray/Log.txt" || fail "nebula-fray (shared) did not load its pictures"

step "passed"
