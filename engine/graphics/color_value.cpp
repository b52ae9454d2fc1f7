// ColorValues: colours packed in the screen colour format at the current
// depth, and their unpacking back to 8-bit channels.
#include "engine/graphics/screen_format.h"

extern "C" ColorValue PackColor(int r, int g, int b) {
  return PackPixel(tesra::graphics::ScreenColorFormat(), r & 0xFF, g & 0xFF, b & 0xFF, 0);
}

extern "C" int UnpackColor(ColorValue color, int* r, int* g, int* b) {
  UnpackPixel(tesra::graphics::ScreenColorFormat(), color, r, g, b, nullptr);
  return 0;
}
