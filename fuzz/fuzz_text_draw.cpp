// Drawn strings carry outside bytes: any bytes, positions, clip rectangles,
// font types, edge sizes and directions must keep string drawing inside the
// target, the glyph cells and the code buffers.
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/graphics/screen_format.h"
#include "engine/image/memimg.h"
#include "engine/text/font_handle.h"
#include "engine/text/string_draw.h"

namespace {

struct Setup {
  tesra::image::MEMIMG target16{}, target32{};
  int fonts[4][3];
  Setup() {
    tesra::graphics::SetColorDepth(16);
    tesra::image::InitializeMemImgTables();
    tesra::text::InitializeFonts();
    for (int type = 0; type < 4; ++type)
      for (int e = 0; e < 3; ++e)
        fonts[type][e] = CreateFontToHandle(nullptr, 10 + 7 * e, -1, type, -1, 1 + 2 * e, e == 2, -1, -1);
    tesra::image::CreateMemImg(&target16, 97, 61, -1, tesra::image::MemImgColor16, 0, 1, 0, nullptr);
    tesra::image::CreateMemImg(&target32, 97, 61, -1, tesra::image::MemImgColor32, 0, 1, 0, nullptr);
  }
};

Setup* setupRecord = nullptr;

}  // namespace

// Fonts are made once, before any input. fontconfig keeps what it
// allocates while reading its configuration for the life of the process;
// that is not ours to find.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __lsan_disable();
  setupRecord = new Setup;
  __lsan_enable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = *setupRecord;
  if (size < 8 || size > 4096) return 0;
  int type = data[0] & 3;
  int e = data[1] % 3;
  int x = static_cast<int8_t>(data[2]) * 2;
  int y = static_cast<int8_t>(data[3]);
  tesra::image::MemImgRect clip{static_cast<int8_t>(data[4]), static_cast<int8_t>(data[5]), data[6],
                                data[7] / 2};
  int vertical = data[0] >> 7;
  tesra::image::MEMIMG* target = (data[1] & 0x80) ? &setup.target32 : &setup.target16;
  std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  int byteCount = (data[0] & 0x40) ? static_cast<int>(data[2]) : -1;
  tesra::text::DrawStringCore(1, x, y, text.c_str(), 0xFFFF, target, &clip, setup.fonts[type][e],
                              0x1234, byteCount, vertical, nullptr);
  return 0;
}
