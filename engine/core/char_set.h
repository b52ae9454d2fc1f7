// The character rules of all engine text: which bytes start a double-byte
// character in the engine character set, and which separate path components.
#pragma once

namespace tesra::core {

// Character-set indexes: 1 Shift-JIS, 2 Hangul, 3 Big5, 4 GB2312.
// For 2 to 4 every byte of 0x80 or more leads; otherwise Shift-JIS lead
// bytes 0x81-0x9F and 0xE0-0xFC.
inline bool IsLeadByte(unsigned char byte, int charSet) {
  if (charSet >= 2 && charSet <= 4) return byte >= 0x80;
  return static_cast<unsigned char>((byte ^ 0x20) + 0x5F) < 60;
}

// The character-set index of a Windows code page (932, 949, 950, 936); 0
// for any other.
inline int CharSetOfCodePage(unsigned codePage) {
  switch (codePage) {
    case 932: return 1;
    case 949: return 2;
    case 950: return 3;
    case 936: return 4;
    default: return 0;
  }
}

// The same rule with the engine-wide character set chosen at start-up.
bool IsLeadByte(unsigned char byte);

// Paths are written for a system that takes both '\\' and '/' between
// components. A trail byte of a double-byte character may equal '\\', so
// callers walking names with lead bytes skip those first.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace tesra::core
