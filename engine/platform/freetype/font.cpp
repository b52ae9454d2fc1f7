// Fonts of the font service: a shared face at an em size plus the bold and
// slant to synthesise, their text metrics, and glyph bitmaps converted from
// FreeType's into the padded one-bit and 17-level forms the engine reads.
#include "engine/platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/platform/freetype/code_page.h"
#include "engine/platform/freetype/faces.h"

namespace tesra::platform {

using freetype::FaceChoice;
using freetype::SizeEntry;

struct Font {
  SizeEntry* size;
  bool embolden;
  bool slant;
  int boldPixels;  // extra stroke width (and advance) of emboldening
  int codePage;
  TextMetrics metrics;
  // The last glyph made, so that the size query and the fetch that follows
  // it rasterise once.
  bool lastValid;
  uint32_t lastCode;
  GlyphFormat lastFormat;
  GlyphMetrics lastMetrics;
  int lastSize;
  unsigned char* lastBits;
  int lastCapacity;
};

namespace {

// The shear of a synthesised italic: x moves right by 0.2 of the height
// above the baseline (16.16 fixed point).
constexpr FT_Fixed kSlant = 0x3333;

int RoundedScale(int64_t value, int64_t numerator, int64_t denominator) {
  int64_t product = value * numerator;
  int64_t half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}

// Makes the glyph's outline, emboldened and slanted as the font asks, and
// renders it in the given mode. Returns false on a FreeType error.
bool RenderGlyph(Font* font, uint32_t code, GlyphFormat format, int* advance) {
  FT_Face face = font->size->face->face;
  if (FT_Activate_Size(font->size->size) != 0) return false;
  char32_t unicode = freetype::CodeToUnicode(code, font->codePage);
  FT_UInt index = unicode ? FT_Get_Char_Index(face, unicode) : 0;
  bool mono = format == GlyphFormat::Bitmap;
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  int cellIncrement = static_cast<int>((slot->advance.x + 32) >> 6);
  if (font->embolden) {
    // Whole pixels, horizontally only: stems thicken, the line height and
    // the left bearing stay (the outline grows to the right).
    FT_Pos strength = font->boldPixels * 64;
    if (FT_Outline_EmboldenXY(&slot->outline, strength, 0) != 0) return false;
    cellIncrement += font->boldPixels;
  }
  if (font->slant) {
    FT_Matrix shear = {0x10000, kSlant, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return false;
  *advance = cellIncrement;
  return true;
}

// Coverage of a FreeType bitmap pixel: 0 or 1 for mono, 0-16 for grey.
inline int Level(const FT_Bitmap& bitmap, const unsigned char* row, unsigned x) {
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return row[x >> 3] >> (7 - (x & 7)) & 1;
  return (row[x] * 16 + 127) / 255;
}

inline const unsigned char* Row(const FT_Bitmap& bitmap, unsigned y) {
  if (bitmap.pitch >= 0) return bitmap.buffer + static_cast<size_t>(y) * bitmap.pitch;
  return bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - y) * -bitmap.pitch;
}

// Converts the slot's bitmap into the font's last glyph: trimmed to its
// black box, rows padded to 4 bytes. False when memory runs out.
bool KeepBitmap(Font* font, FT_GlyphSlot slot, GlyphFormat format, GlyphMetrics* metrics) {
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
    return false;
  }
  unsigned left = bitmap.width, right = 0, top = bitmap.rows, bottom = 0;
  bool covered = false;
  // An empty outline may leave a size but no pixels: nothing covered.
  unsigned rows = bitmap.buffer ? bitmap.rows : 0;
  for (unsigned y = 0; y < rows; ++y) {
    const unsigned char* row = Row(bitmap, y);
    for (unsigned x = 0; x < bitmap.width; ++x) {
      if (Level(bitmap, row, x) == 0) continue;
      covered = true;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
    }
  }
  if (!covered) {
    metrics->blackBoxX = metrics->blackBoxY = 0;
    metrics->originX = metrics->originY = 0;
    font->lastSize = 0;
    return true;
  }
  int width = static_cast<int>(right - left + 1);
  int height = static_cast<int>(bottom - top + 1);
  bool mono = format == GlyphFormat::Bitmap;
  int pitch = mono ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
  int size = pitch * height;
  if (size > font->lastCapacity) {
    auto* bits = static_cast<unsigned char*>(realloc(font->lastBits, size));
    if (!bits) return false;
    font->lastBits = bits;
    font->lastCapacity = size;
  }
  memset(font->lastBits, 0, size);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = Row(bitmap, top + y);
    unsigned char* out = font->lastBits + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      int level = Level(bitmap, row, left + x);
      if (mono) {
        if (level) out[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
      } else {
        out[x] = static_cast<unsigned char>(level);
      }
    }
  }
  metrics->blackBoxX = width;
  metrics->blackBoxY = height;
  metrics->originX = slot->bitmap_left + static_cast<int>(left);
  metrics->originY = slot->bitmap_top - static_cast<int>(top);
  font->lastSize = size;
  return true;
}

}  // namespace

Font* CreateFont(const FontRequest& request) {
  if (request.height == 0 || request.height > kMaxFontHeight || request.height < -kMaxFontHeight) {
    return nullptr;
  }
  bool bold = request.weight >= 600;
  std::lock_guard<std::mutex> guard(freetype::ServiceLock());
  if (!freetype::StartService()) return nullptr;
  FaceChoice choice{};
  if (!freetype::ChooseFace(request.faceName, request.charSet, bold, request.italic, &choice)) {
    return nullptr;
  }
  const freetype::FaceEntry& face = *choice.face;
  int cellUnits = face.cellAscent + face.cellDescent;
  int em = face.unitsPerEm;
  int cellHeight, ascent, pixels;
  if (request.height > 0) {
    cellHeight = request.height;
    pixels = RoundedScale(cellHeight, em, cellUnits);
    ascent = RoundedScale(face.cellAscent, cellHeight, cellUnits);
  } else {
    pixels = -request.height;
    cellHeight = RoundedScale(cellUnits, pixels, em);
    ascent = RoundedScale(face.cellAscent, pixels, em);
  }
  if (pixels < 1) pixels = 1;
  if (pixels > kMaxFontHeight) return nullptr;
  if (ascent > cellHeight) ascent = cellHeight;

  auto* font = new (std::nothrow) Font{};
  if (!font) return nullptr;
  font->size = freetype::AcquireSize(choice.face, pixels);
  if (!font->size) {
    delete font;
    return nullptr;
  }
  font->embolden = choice.embolden;
  font->slant = choice.slant;
  // Strokes grow by a 24th of the em in whole pixels, at least one.
  if (choice.embolden) font->boldPixels = (pixels + 12) / 24 > 1 ? (pixels + 12) / 24 : 1;
  font->codePage = freetype::CodePageOfCharSet(request.charSet);

  TextMetrics& m = font->metrics;
  m.height = cellHeight;
  m.ascent = ascent;
  m.descent = cellHeight - ascent;
  m.internalLeading = cellHeight > pixels ? cellHeight - pixels : 0;
  m.externalLeading = RoundedScale(face.externalGap, pixels, em);
  m.averageCharWidth = RoundedScale(face.averageWidth, pixels, em) + font->boldPixels;
  m.maxCharWidth = RoundedScale(face.maxAdvance, pixels, em) + font->boldPixels;
  m.weight = request.weight;
  m.italic = request.italic;
  m.charSet = request.charSet;
  freetype::NoteFontMade();
  return font;
}

void DeleteFont(Font* font) {
  if (!font) return;
  std::lock_guard<std::mutex> guard(freetype::ServiceLock());
  freetype::ReleaseSize(font->size);
  freetype::NoteFontDeleted();
  free(font->lastBits);
  delete font;
}

bool FontFaceExists(const char* faceName) {
  if (!faceName || !faceName[0]) return false;
  std::lock_guard<std::mutex> guard(freetype::ServiceLock());
  if (!freetype::StartService()) return false;
  return freetype::FaceNameInstalled(faceName);
}

int GetTextMetrics(const Font* font, TextMetrics* metrics) {
  if (!font || !metrics) return -1;
  *metrics = font->metrics;
  return 0;
}

int GetFontFaceName(const Font* font, char* out, int size) {
  if (!font || !out || size < 1) return -1;
  std::lock_guard<std::mutex> guard(freetype::ServiceLock());
  const char* family = font->size->face->family;
  int length = static_cast<int>(strlen(family));
  if (length > size - 1) {
    length = size - 1;
    // Never cut a double-byte character in two.
    int i = 0;
    while (i < length) {
      unsigned char byte = static_cast<unsigned char>(family[i]);
      int step = static_cast<unsigned char>((byte ^ 0x20) + 0x5F) < 60 ? 2 : 1;
      if (i + step > length) break;
      i += step;
    }
    length = i;
  }
  memcpy(out, family, length);
  out[length] = '\0';
  return length;
}

int GetGlyphOutline(Font* font, uint32_t code, GlyphFormat format, GlyphMetrics* metrics,
                    void* buffer, uint32_t bufferSize) {
  if (!font || !metrics || code > 0xFFFF) return -1;
  if (format != GlyphFormat::Bitmap && format != GlyphFormat::Gray16) return -1;
  std::lock_guard<std::mutex> guard(freetype::ServiceLock());
  if (!font->lastValid || font->lastCode != code || font->lastFormat != format) {
    font->lastValid = false;
    int advance = 0;
    if (!RenderGlyph(font, code, format, &advance)) return -1;
    GlyphMetrics made{};
    if (!KeepBitmap(font, font->size->face->face->glyph, format, &made)) return -1;
    made.cellIncX = advance;
    made.cellIncY = 0;
    font->lastMetrics = made;
    font->lastCode = code;
    font->lastFormat = format;
    font->lastValid = true;
  }
  if (buffer) {
    if (bufferSize < static_cast<uint32_t>(font->lastSize)) return -1;
    if (font->lastSize > 0) memcpy(buffer, font->lastBits, font->lastSize);
  }
  *metrics = font->lastMetrics;
  return font->lastSize;
}

int ShutDownFontService() {
  std::lock_guard<std::mutex> guard(freetype::ServiceLock());
  return freetype::StopService();
}

}  // namespace tesra::platform
