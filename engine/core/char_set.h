// The character rules of all engine text: which bytes start a double-byte
// character in the engine character set, and which separate path components.
#pragma once

#include "engine/platform/char_sets.h"

namespace tesra::core {

// The character-set indexes (1 Shift-JIS, 2 Hangul, 3 Big5, 4 GB2312),
// their lead bytes and the code page of each live in one table that the font
// backend reads too (engine/platform/char_sets.h).
using platform::CharSetOfCodePage;
using platform::IsLeadByte;

// The same rule with the engine-wide character set chosen at start-up.
bool IsLeadByte(unsigned char byte);

// Paths are written for a system that takes both '\\' and '/' between
// components. A trail byte of a double-byte character may equal '\\', so
// callers walking names with lead bytes skip those first.
constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace tesra::core
