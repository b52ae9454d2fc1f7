// The records of the text subsystem: a font with its glyph cache, the
// default-font settings, the on-screen log, and the subsystem's one state
// record that holds the font table.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/tesra.h"

namespace tesra::platform {
struct Font;
}

namespace tesra::text {

constexpr int kMaxFonts = 40;
constexpr int kMaxGlyphCells = 2024;
constexpr int kLookupSlots = 65536;
constexpr int kFontHandleTag = 0x20000000;
// Strings up to this many bytes are converted in the fixed buffers.
constexpr int kFixedStringBytes = 256;

struct GlyphLookupSlot;

struct GlyphEntry {
  uint8_t valid;
  int16_t offsetX;  // pen position to the left edge of the glyph box
  int16_t offsetY;  // top of the line to the top of the glyph box
  int16_t advance;
  int cellIndex;     // entry i always describes cell i; -1 marks the end
  int16_t boxWidth;  // glyph box, edges included
  int16_t boxHeight;
  GlyphLookupSlot* slot;
};

struct GlyphLookupSlot {
  int cached;
  GlyphEntry* entry;
};

struct FontRecord {
  int checkNumber;
  int* deleteNotify;
  char faceName[256];
  int thickness;
  int size;
  int cellHeight;
  int italic;
  int cellSize;
  platform::Font* fontObject;
  int fontType;
  int charsetIndex;
  int edgeSize;
  int ascent;  // of the platform font, for the glyphs' vertical offsets

  // glyph cache
  GlyphEntry entries[kMaxGlyphCells + 1];
  GlyphLookupSlot lookup[kLookupSlots];
  int ringPosition;
  int cellCount;
  uint8_t* memoryBits;
  int memoryPitch;
  int memoryBitsPerPixel;
  int cacheWidth;
  int cacheHeight;
  int cellsPerColumn;
  int cacheTexture;
  int edgeTexture;
  int textureLost;
  RasterImage baseImage;
  int useTexture;
};

struct DefaultFontSettings {
  char faceName[256];  // empty: the default face
  int size;
  int thickness;
  int fontType;
  int charsetIndex;
  int edgeSize;
  int italic;
  int handle;
};

constexpr int kScreenLogLines = 80;
constexpr int kScreenLogLineBytes = 255;

// The on-screen copy of the log. Nothing in the engine switches it on or
// fills it; it is prepared at start-up and drawn while shown.
struct ScreenLog {
  char lines[kScreenLogLines][kScreenLogLineBytes];
  int fontSize;
  int font;
  int fontExists;
  int shown;
  int prepared;
  int lineCount;
  int linePosition;
};

using FontTable = core::HandleTable<FontRecord, kMaxFonts, kFontHandleTag>;

struct TextState {
  FontTable fonts;
  DefaultFontSettings defaults;
  // Fixed work buffers of string conversion (strings up to 256 bytes): the
  // 3-byte codes of the string and the codes still to be cached.
  uint8_t codeBuffer[kFixedStringBytes * 3];
  uint8_t newCodeBuffer[kFixedStringBytes * 3];
  ScreenLog screenLog;
};

TextState& State();

// The record of a valid handle, else null. Valid: not negative, type tag 4
// (0x20000000) in bits 27-30, slot below 40 in bits 0-15, slot occupied and
// bits 16-26 equal to the slot's check number.
FontRecord* GetFontRecord(int handle);

// Win32 character-set value requested for each character-set index 0-4.
int CharsetValueOfIndex(int charsetIndex);

// The lead-byte rule of a character-set index: indexes 2-4 lead with every
// byte of 0x80 or more, all others with Shift-JIS lead bytes.
bool IsLeadByte(unsigned char byte, int charsetIndex);

// The 16-bit cache code of the 3-byte code at code (first byte low).
inline int CacheCode(const uint8_t* code) { return code[0] | (code[1] << 8); }
// The code the platform rasteriser takes: first byte << 8 | second byte for
// a two-byte character, the byte itself otherwise.
inline uint32_t PlatformCode(const uint8_t* code) {
  return code[1] ? (static_cast<uint32_t>(code[0]) << 8) | code[1] : code[0];
}

}  // namespace tesra::text
