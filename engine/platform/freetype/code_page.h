// The engine's character codes turned into Unicode by the code page of a
// font's character set, as the platform's glyph call reads them: a single
// byte as itself, a double-byte character as first byte << 8 | second byte.
#pragma once

#include <cstdint>

#include "engine/platform/char_sets.h"

namespace tesra::platform::freetype {

// The code page a font character set's codes are read in (the one table of
// character sets, engine/platform/char_sets.h).
using platform::CodePageOfCharSet;

// The Unicode character of an engine character code in a code page (932,
// 949, 936 or 950), or 0 when the code is not one character there: a lone
// lead byte, a bad second byte, a pair of two single-byte characters, a
// code above 0xFFFF, an unknown code page. Code 0 is also 0.
// The tables are built from the C library's converters on first use
// (thread-safe); a table that cannot be built maps nothing.
char32_t CodeToUnicode(uint32_t code, int codePage);

// Appends the UTF-8 form of the engine bytes of text (code page 932) to out
// (size bytes, zero-terminated, cut at a whole character). Bytes that are
// no character become U+FFFD. Returns false when text did not fit.
bool EngineTextToUtf8(const char* text, char* out, int size);

}  // namespace tesra::platform::freetype
