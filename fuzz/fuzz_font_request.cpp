// Font requests and glyph codes from arbitrary bytes: face names that are
// any byte string (lone lead bytes, long names), any height, weight and
// character set, then glyphs of arbitrary codes in both bitmap forms.
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/platform/font.h"

using namespace tesra::platform;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // fontconfig keeps what it allocates while reading its configuration for
  // the life of the process; that is not ours to find.
  __lsan_disable();
  FontFaceExists("IPAGothic");
  __lsan_enable();
  return 0;
}

// Input: height (2 bytes, signed), weight (2), italic (1), character set
// (1), face-name length (1), the name, then 2-byte glyph codes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  int16_t height = static_cast<int16_t>(data[0] | data[1] << 8);
  int weight = static_cast<int16_t>(data[2] | data[3] << 8);
  bool italic = data[4] & 1;
  const int charSets[] = {0, 1, 128, 129, 134, 136, 77};
  int charSet = charSets[data[5] % 7];
  size_t nameLength = data[6];
  data += 7;
  size -= 7;
  if (nameLength > size) nameLength = size;
  std::vector<char> name(data, data + nameLength);
  name.push_back('\0');
  data += nameLength;
  size -= nameLength;
  // Big fonts make big glyphs, and rasterising them was where this target's
  // time went (64 glyphs of up to 200 x 200 pixels an input, 6 ms); sizes up
  // to 72 and 8 codes an input reach the same code. The service's own size
  // limit is tested elsewhere.
  if (height > 72 || height < -72) height = static_cast<int16_t>(height % 72);

  FontFaceExists(name.data());
  Font* font = CreateFont(FontRequest{name.data(), height, weight, italic, charSet});
  if (!font) return 0;
  TextMetrics metrics;
  GetTextMetrics(font, &metrics);
  char face[16];
  GetFontFaceName(font, face, sizeof face);
  std::vector<unsigned char> bits;
  for (size_t i = 0; i + 1 < size && i < 16; i += 2) {
    uint32_t code = data[i] << 8 | data[i + 1];  // a first byte 0 gives a single byte
    for (GlyphFormat format : {GlyphFormat::Bitmap, GlyphFormat::Gray16}) {
      GlyphMetrics glyph;
      int need = GetGlyphOutline(font, code, format, &glyph, nullptr, 0);
      if (need < 0) continue;
      bits.assign(need + 1, 0);
      GetGlyphOutline(font, code, format, &glyph, bits.data(), static_cast<uint32_t>(need));
    }
  }
  DeleteFont(font);
  return 0;
}
