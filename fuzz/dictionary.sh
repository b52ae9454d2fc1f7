#!/usr/bin/env bash
# Prints the dictionary file of a fuzz target (name without fuzz_), or
# nothing when it has none. Targets fed pictures share the picture one; the
# archives have none, since every archive byte is combined with its key.
here="$(cd "$(dirname "$0")" && pwd)"
case "$1" in
  decode_image|raster_image|draw_image16|draw_image32) dict=decode_image.dict ;;
  decode_png) dict=decode_png.dict ;;
  *) dict="$1.dict" ;;
esac
[ -f "$here/$dict" ] && echo "$here/$dict"
exit 0
