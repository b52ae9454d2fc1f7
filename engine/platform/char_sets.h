// The double-byte character sets the engine reads text in, as one table
// that the engine and the font backend both read: each set's code page, the
// engine's own index of it (which archive headers and the machine's code page
// are turned into) and the font character set that asks for it. It sits at
// the bottom so that the platform backends may read it too.
#pragma once

#include "engine/platform/font.h"

namespace tesra::platform {

struct CharSetRow {
  int codePage;       // the Windows code page
  int engineCharSet;  // 1 Shift-JIS, 2 Hangul, 3 Big5, 4 GB2312
  int fontCharSet;    // kShiftJisCharSet ... (font.h)
};

inline constexpr CharSetRow kCharSetRows[] = {
    {932, 1, kShiftJisCharSet},
    {949, 2, kHangeulCharSet},
    {950, 3, kChineseBig5CharSet},
    {936, 4, kGb2312CharSet},
};

// The engine character-set index of a code page (932, 949, 950, 936); 0 for
// any other.
constexpr int CharSetOfCodePage(unsigned codePage) {
  for (const CharSetRow& row : kCharSetRows) {
    if (static_cast<unsigned>(row.codePage) == codePage) return row.engineCharSet;
  }
  return 0;
}

// The code page a font character set's codes are read in: 949, 936, 950 for
// the Hangul, GB2312 and Big5 sets, 932 for every other value.
constexpr int CodePageOfCharSet(int fontCharSet) {
  for (const CharSetRow& row : kCharSetRows) {
    if (row.fontCharSet == fontCharSet) return row.codePage;
  }
  return 932;
}

// Whether a byte starts a double-byte character in an engine character set:
// for 2 to 4 every byte of 0x80 or more leads; otherwise (Shift-JIS, and 0
// for "not known") the bytes 0x81-0x9F and 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char byte, int engineCharSet) {
  if (engineCharSet >= 2 && engineCharSet <= 4) return byte >= 0x80;
  return static_cast<unsigned char>((byte ^ 0x20) + 0x5F) < 60;
}

}  // namespace tesra::platform
