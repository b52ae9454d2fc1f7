// Text from the outside world (typed characters, the clipboard, pad names)
// arrives as UTF-8; the engine's own text is Shift-JIS (code page 932). These
// convert between the two, strictly: no best-fit substitutes.
#pragma once

#include <cstddef>
#include <string>

namespace tesra::core {

// The Shift-JIS code (one byte, or lead << 8 | trail) of a Unicode
// character, or -1 when code page 932 has none. Where 932 gives one
// character two codes, the one Windows writes is chosen: the JIS X 0208 or
// NEC row-13 code before the IBM extension, the IBM extension before the
// NEC-selected copy of it.
int ShiftJisCodeOf(char32_t character);

// Converts utf8Bytes bytes of UTF-8 into out, whole characters only, while
// they fit in outSize bytes (no terminator is written); returns the bytes
// written. A character with no Shift-JIS form, and each byte of a malformed
// sequence, is skipped and counted into *skipped (when not null). Conversion
// stops at the first character that does not fit; *consumed (when not null)
// says how many input bytes were used.
size_t Utf8ToShiftJis(const char* utf8, size_t utf8Bytes, char* out, size_t outSize,
                      int* skipped, size_t* consumed = nullptr);

// Converts zero-terminated Shift-JIS text into UTF-8. False, with out
// emptied, when a byte sequence is no character of code page 932.
bool ShiftJisToUtf8(const char* text, std::string* out);

// The length of the longest prefix of Shift-JIS text (bytes given) that
// fits in maxBytes and does not end inside a double-byte character.
size_t ShiftJisPrefixFitting(const char* text, size_t bytes, size_t maxBytes);

}  // namespace tesra::core
