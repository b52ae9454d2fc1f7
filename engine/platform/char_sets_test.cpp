// The one table of character sets, read both ways: the engine index of a code
// page (archive headers, the machine's code page) and the code page of a font
// character set (the glyph call), with the lead bytes of each set.
#include "engine/platform/char_sets.h"

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

TEST(CharSets, CodePagesFontSetsAndEngineIndexesNameTheSameSet) {
  struct Case {
    unsigned codePage;
    int engineCharSet;  // 0: no engine set
    int fontCharSet;
    int fontCodePage;  // the code page the font set is read in
  } cases[] = {
      {932, 1, kShiftJisCharSet, 932},
      {949, 2, kHangeulCharSet, 949},
      {950, 3, kChineseBig5CharSet, 950},
      {936, 4, kGb2312CharSet, 936},
      // anything else: no engine set; fonts of other sets read Shift-JIS
      {1252, 0, kAnsiCharSet, 932},
      {0, 0, kDefaultCharSet, 932},
      {437, 0, 255, 932},
      {0xFFFFFFFFu, 0, -1, 932},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharSetOfCodePage(c.codePage), c.engineCharSet) << c.codePage;
    EXPECT_EQ(CodePageOfCharSet(c.fontCharSet), c.fontCodePage) << c.fontCharSet;
  }
}

TEST(CharSets, LeadBytesFollowTheEngineSet) {
  struct Case {
    unsigned char byte;
    bool shiftJis;   // sets 0 and 1 (and any unknown index)
    bool otherSets;  // sets 2 to 4
  } cases[] = {
      {0x00, false, false}, {0x41, false, false}, {0x7F, false, false}, {0x80, false, true},
      {0x81, true, true},   {0x9F, true, true},   {0xA0, false, true},  {0xA1, false, true},
      {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},   {0xFD, false, true},
      {0xFF, false, true},
  };
  for (const Case& c : cases) {
    for (int set : {0, 1, 5, -1})
      EXPECT_EQ(IsLeadByte(c.byte, set), c.shiftJis) << int{c.byte} << " in " << set;
    for (int set : {2, 3, 4})
      EXPECT_EQ(IsLeadByte(c.byte, set), c.otherSets) << int{c.byte} << " in " << set;
  }
}

}  // namespace
}  // namespace tesra::platform
