/*
 * The pattern and the name are walked together one whole character at a time, so a double-byte
 * character is never split. On a mismatch only the latest star is retried, which keeps the loop
 * free of recursion.
 */
#include "engine/platform/name_match.h"

#include <cstddef>

#include "engine/platform/char_sets.h"

namespace tesra::platform {

namespace {

size_t CharLength(const char* p, int charSet) {
  // The check of the next byte keeps a lead byte at the end from stepping over the terminator.
  return IsLeadByte(static_cast<unsigned char>(*p), charSet) && p[1] != '\0' ? 2 : 1;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameChar(const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return false;
  if (aLength == 1) return UpperAscii(*a) == UpperAscii(*b);
  return a[0] == b[0] && a[1] == b[1];
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name, int engineCharSet) {
  if (!pattern || !name) return false;
  // On a mismatch the last '*' takes one more character of the name.
  const char* afterStar = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      afterStar = ++pattern;
      starName = name;
      continue;
    }
    size_t nameChar = CharLength(name, engineCharSet);
    if (*pattern == '?') {
      ++pattern;
      name += nameChar;
      continue;
    }
    size_t patternChar = *pattern ? CharLength(pattern, engineCharSet) : 0;
    if (patternChar != 0 && SameChar(pattern, patternChar, name, nameChar)) {
      pattern += patternChar;
      name += nameChar;
      continue;
    }
    if (!afterStar) return false;
    pattern = afterStar;
    // For *b on abb the star takes nothing, then a, then ab, and the last b matches.
    starName += CharLength(starName, engineCharSet);
    name = starName;
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace tesra::platform
