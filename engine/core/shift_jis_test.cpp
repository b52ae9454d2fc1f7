// The UTF-8 to Shift-JIS conversion: the code chosen for each character, the
// characters left out, malformed input, and the way back.
#include "engine/core/shift_jis.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/platform/freetype/code_page.h"

namespace tesra::core {
namespace {

TEST(ShiftJisCode, IsTheCodeWindowsWritesForEachCharacter) {
  const struct {
    char32_t character;
    int code;
  } rows[] = {
      {U'A', 0x41},     {U'\\', 0x5C},    {U'~', 0x7E},     {U'\uFF71', 0xB1},  // ｱ
      {U'\u3042', 0x82A0},                                                    // あ
      {U'\u2252', 0x81E0},  // ≒: JIS X 0208 before NEC row 13 (0x8790)
      {U'\u2160', 0x8754},  // Ⅰ: NEC row 13 before the IBM extension (0xFA4A)
      {U'\u2170', 0xFA40},  // ⅰ: IBM extension before the NEC-selected copy (0xEEEF)
      {U'\uFFE2', 0x81CA},  // ￢
      {U'\u7E8A', 0xFA5C},  // 纊
      {U'\u00A5', -1},      // ¥: no best fit
      {U'\u20AC', -1},      // €
      {U'\u00E9', -1},      // é
      {U'\U0001F600', -1},  // outside the BMP
      {0, -1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ShiftJisCodeOf(row.character), row.code) << std::hex << static_cast<uint32_t>(row.character);
  }
}

TEST(ShiftJisCode, EveryDoubleByteCharacterComesBackToACodeOfTheSameCharacter) {
  int checked = 0;
  for (uint32_t code = 0x8140; code <= 0xFCFC; ++code) {
    char32_t c = platform::freetype::CodeToUnicode(code, 932);
    if (c == 0) continue;
    int back = ShiftJisCodeOf(c);
    ASSERT_GT(back, 0) << std::hex << code;
    ASSERT_EQ(platform::freetype::CodeToUnicode(static_cast<uint32_t>(back), 932), c) << std::hex << code;
    ++checked;
  }
  EXPECT_GT(checked, 7000) << "the table is JIS X 0208 and the extensions";
}

TEST(Utf8ToShiftJis, SkipsAndCountsWhatHasNoFormAndMalformedBytes) {
  const struct {
    std::string utf8;
    std::string shiftJis;
    int skipped;
  } rows[] = {
      {"abc", "abc", 0},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\x93\xfa\x96\x7b", 0},  // 日本
      {"a\xc0\xaf" "b", "ab", 2},                           // overlong '/'
      {"a\xed\xa0\x80" "b", "ab", 3},                       // a surrogate
      {"a\xe6\x97", "a", 2},                                // cut short
      {"\xf4\x90\x80\x80", "", 4},                          // past U+10FFFF
      {"\xff" "z", "z", 1},
      {std::string("a\0b", 3), "ab", 1},                    // U+0000 is no text
  };
  for (const auto& row : rows) {
    char out[32];
    int skipped = 0;
    size_t consumed = 0;
    size_t bytes = Utf8ToShiftJis(row.utf8.data(), row.utf8.size(), out, sizeof out, &skipped, &consumed);
    EXPECT_EQ(std::string(out, bytes), row.shiftJis) << row.utf8;
    EXPECT_EQ(skipped, row.skipped) << row.utf8;
    EXPECT_EQ(consumed, row.utf8.size()) << row.utf8;
  }
}

TEST(Utf8ToShiftJis, StopsAtTheFirstCharacterThatDoesNotFit) {
  const std::string utf8 = "a\xe6\x97\xa5" "b";  // a日b
  char out[2];
  size_t consumed = 0;
  size_t bytes = Utf8ToShiftJis(utf8.data(), utf8.size(), out, sizeof out, nullptr, &consumed);
  EXPECT_EQ(bytes, 1u);
  EXPECT_EQ(consumed, 1u);
}

TEST(ShiftJisToUtf8, ConvertsAndRefusesWhatIsNoCharacter) {
  std::string out;
  ASSERT_TRUE(ShiftJisToUtf8("\x93\xfa\x96\x7b a\xb1", &out));
  EXPECT_EQ(out, "\xe6\x97\xa5\xe6\x9c\xac a\xef\xbd\xb1");
  EXPECT_FALSE(ShiftJisToUtf8("ok\x93", &out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(ShiftJisToUtf8("\x85\x40", &out)) << "an unassigned code";
  EXPECT_EQ(ShiftJisPrefixFitting("a\x93\xfa", 3, 2), 1u);
  EXPECT_EQ(ShiftJisPrefixFitting("a\x93\xfa", 3, 3), 3u);
}

}  // namespace
}  // namespace tesra::core
