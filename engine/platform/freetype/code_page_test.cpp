// The code-page tables of the glyph call: characters of every part of CP932
// (JIS levels, half-width katakana, NEC and IBM extensions), what is no
// character, the other double-byte code pages, and face-name conversion.
#include "engine/platform/freetype/code_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tesra::platform::freetype {
namespace {

struct CodeCase {
  uint32_t code;
  int codePage;
  char32_t unicode;
  const char* what;
};

TEST(CodePage, MapsEngineCodesToUnicode) {
  const CodeCase cases[] = {
      {0x41, 932, U'A', "ASCII"},
      // The single byte 0x5C is U+005C in CP932, as paths need; the gothic
      // face draws that character as a yen sign, like the Windows face.
      {0x5C, 932, U'\\', "single 0x5C"},
      {0x7E, 932, U'~', "single 0x7E"},
      {0xA1, 932, 0xFF61, "first half-width katakana"},
      {0xB1, 932, 0xFF71, "half-width a"},
      {0xDF, 932, 0xFF9F, "last half-width katakana"},
      {0x8140, 932, 0x3000, "full-width space"},
      {0x82A0, 932, 0x3042, "hiragana a"},
      // CP932, unlike plain Shift-JIS, reads 0x815F as the full-width reverse
      // solidus and 0x8160 as the full-width tilde.
      {0x815F, 932, 0xFF3C, "full-width reverse solidus"},
      {0x8160, 932, 0xFF5E, "wave dash as CP932 reads it"},
      {0x889F, 932, 0x4E9C, "first level-1 kanji"},
      {0xEAA4, 932, 0x7199, "last level-2 kanji"},
      {0x8740, 932, 0x2460, "NEC circled 1"},
      {0x8754, 932, 0x2160, "NEC roman numeral 1"},
      {0xED40, 932, 0x7E8A, "NEC-selected IBM extension"},
      {0xFA40, 932, 0x2170, "IBM extension small roman 1"},
      {0xF040, 932, 0xE000, "first user-defined character"},
      {0xB0A1, 949, 0xAC00, "Hangul ga"},
      {0xB0A1, 936, 0x554A, "GBK first hanzi"},
      {0xA440, 950, 0x4E00, "Big5 one"},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(CodeToUnicode(c.code, c.codePage)), static_cast<uint32_t>(c.unicode))
        << c.what << " code 0x" << std::hex << c.code;
  }
}

TEST(CodePage, CodesThatAreNoCharacterMapToZero) {
  const CodeCase cases[] = {
      {0x81, 932, 0, "lone lead byte"},
      {0xFC, 932, 0, "lone last lead byte"},
      {0x8100, 932, 0, "lead byte and zero"},
      {0x817F, 932, 0, "second byte 0x7F"},
      {0x81FD, 932, 0, "second byte past 0xFC"},
      {0x4142, 932, 0, "two single-byte characters"},
      {0xFFFF, 932, 0, "0xFFFF"},
      {0x10000, 932, 0, "above 16 bits"},
      {0xFFFFFFFF, 932, 0, "all bits"},
      {0x0000, 932, 0, "zero"},
      {0x82A0, 1252, 0, "unknown code page"},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(CodeToUnicode(c.code, c.codePage)), 0u)
        << c.what << " code 0x" << std::hex << c.code;
  }
}

TEST(CodePage, CharacterSetsChooseTheirCodePage) {
  const int expected[][2] = {{0, 932},   {1, 932},   {128, 932}, {129, 949},
                             {134, 936}, {136, 950}, {255, 932}, {-1, 932}};
  for (const auto& pair : expected) EXPECT_EQ(CodePageOfCharSet(pair[0]), pair[1]) << pair[0];
}

TEST(CodePage, FirstUseFromManyThreadsBuildsOneGoodTable) {
  std::vector<std::thread> threads;
  std::vector<uint32_t> seen(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&seen, i] {
      uint32_t sum = 0;
      for (uint32_t code = 0x889F; code < 0x88FC; ++code) sum += CodeToUnicode(code, 932);
      seen[i] = sum;
    });
  }
  for (std::thread& t : threads) t.join();
  uint32_t reference = 0;
  for (uint32_t code = 0x889F; code < 0x88FC; ++code) reference += CodeToUnicode(code, 932);
  EXPECT_NE(reference, 0u);
  for (uint32_t sum : seen) EXPECT_EQ(sum, reference);
}

TEST(CodePage, FaceNamesBecomeUtf8) {
  char out[64];
  // ＭＳ ゴシック
  ASSERT_TRUE(EngineTextToUtf8("\202l\202r \203S\203V\203b\203N", out, sizeof out));
  EXPECT_STREQ(out, "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF");
  ASSERT_TRUE(EngineTextToUtf8("IPA\261", out, sizeof out));  // half-width a
  EXPECT_STREQ(out, "IPA\xEF\xBD\xB1");
  // A lead byte at the end and a byte that is no character become U+FFFD.
  ASSERT_TRUE(EngineTextToUtf8("a\200\201", out, sizeof out));
  EXPECT_STREQ(out, "a\xEF\xBF\xBD\xEF\xBF\xBD");
  // Too small: cut at a whole character, reported.
  char small[5];
  EXPECT_FALSE(EngineTextToUtf8("ab\202\240", small, sizeof small));
  EXPECT_STREQ(small, "ab");
  ASSERT_TRUE(EngineTextToUtf8(nullptr, out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(EngineTextToUtf8("a", out, 0));
}

}  // namespace
}  // namespace tesra::platform::freetype
