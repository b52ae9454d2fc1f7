// The wildcard rule of file finds on its own: runs, single characters, case,
// and double-byte characters taken whole in each engine character set.
#include "engine/platform/name_match.h"

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

TEST(WildcardMatch, MatchesRunsSingleCharactersAndCase) {
  struct Case {
    const char* pattern;
    const char* name;
    int charSet;
    bool matches;
  } cases[] = {
      {"*", "", 1, true},
      {"", "", 1, true},
      {"", "a", 1, false},
      {"*", "anything.txt", 1, true},
      {"*.PNG", "two.png", 1, true},
      {"*.png", "two.png.bak", 1, false},
      {"t?o.*", "TWO.PNG", 1, true},
      {"t?o", "to", 1, false},
      {"*E*", "readme", 1, true},
      {"a*b*c", "aXbYbZc", 1, true},
      {"a*b*c", "aXbYbZ", 1, false},
      {"**x", "x", 1, true},
      {"?", "", 1, false},
      // Only a-z fold: other bytes compare exactly.
      {"\xC4*", "\xE4rger", 0, false},
      {"[*", "{x", 1, false},
      // A double-byte character is one character: '?' takes it whole and no
      // pattern byte meets its second byte (0x41 is 'A', 0x61 is 'a').
      {"?.png", "\x83\x41.png", 1, true},
      {"??.png", "\x83\x41.png", 1, false},
      {"*A*", "\x83\x41.png", 1, false},
      {"*a*", "x\x83\x61.bin", 1, false},
      {"x?.bin", "x\x83\x61.bin", 1, true},
      {"\x83\x41*", "\x83\x41.png", 1, true},
      {"\x83\x61*", "\x83\x41.png", 1, false},  // the second byte does not fold
      // A lead byte at the very end stands alone.
      {"x?", "x\x83", 1, true},
      // Shift-JIS lead bytes are not leads in the Hangul set and the other way round.
      {"?A", "\x83\x41", 1, false},
      {"??", "\x83\x41", 2, false},
      {"?", "\x83\x41", 2, true},
      {"?x", "\xA0x", 1, true},
      {"?x", "\xA0x", 2, false},
      {"?", "\xA0x", 2, true},
      // Set 0 (not known yet) reads as Shift-JIS.
      {"?.png", "\x83\x41.png", 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name, c.charSet), c.matches)
        << '"' << c.pattern << "\" on \"" << c.name << "\" in set " << c.charSet;
  }
  EXPECT_FALSE(WildcardMatch(nullptr, "a", 1));
  EXPECT_FALSE(WildcardMatch("*", nullptr, 1));
}

}  // namespace
}  // namespace tesra::platform
