// Text input and the clipboard on the virtual desktop: typed text arrives
// once, in Shift-JIS, whole characters only; unmappable characters are
// skipped and counted; the composition and the clipboard convert likewise.
#include <cstring>
#include <string>

#include "engine/input/text_input.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {
namespace {

namespace vd = platform::virtual_desktop;

// Moves the test clock on before pumping, so that each call stands for a new frame: it brings in
// text typed since the last one and lets go of the previous frame's text.
int FreshPump() {
  NextMillisecond();
  return PumpMessages();
}

// Also checks that the returned length is that of the zero-terminated string, so the terminator is
// not counted. Reading takes nothing away, and a test may call this repeatedly within a frame.
std::string Typed() {
  char buffer[1024];
  int length = GetTypedText(buffer, sizeof buffer);
  EXPECT_EQ(length, static_cast<int>(std::string(buffer).size()));
  return buffer;
}

class TextInputTest : public VirtualEngineTest {};

TEST_F(TextInputTest, TypedTextArrivesAsItsShiftJisBytesForOneFrame) {
  struct Row {
    const char* utf8;
    std::string shiftJis;
  };
  // The rows mix one-byte and two-byte forms. "ｱ①あ" is 9 bytes of UTF-8 but 5 of Shift-JIS: B1,
  // then 87 40, then 82 A0.
  const Row rows[] = {
      {"Hello, world ~\\", "Hello, world ~\\"},
      {"日本語", "\x93\xfa\x96\x7b\x8c\xea"},
      {"ｱ①あ", "\xb1\x87\x40\x82\xa0"},
      {"≒Ⅰⅰ纊", "\x81\xe0\x87\x54\xfa\x40\xfa\x5c"},  // the codes Windows writes for duplicates
  };
  ASSERT_EQ(StartTextInput(), 0);
  EXPECT_TRUE(vd::TextInputActive());
  for (const Row& row : rows) {
    vd::TypeText(row.utf8);
    EXPECT_EQ(Typed(), "") << "not before the next frame";
    ASSERT_EQ(FreshPump(), 0);
    EXPECT_EQ(Typed(), row.shiftJis) << row.utf8;
    EXPECT_EQ(Typed(), row.shiftJis) << "every call of the frame";
    ASSERT_EQ(FreshPump(), 0);
    EXPECT_EQ(Typed(), "") << "only once";
  }
  EXPECT_EQ(GetSkippedCharacterCount(), 0);
}

TEST_F(TextInputTest, CharactersWithoutAShiftJisFormAreSkippedAndCounted) {
  ASSERT_EQ(StartTextInput(), 0);
  vd::TypeText("a\u20ac" "b\U0001F600" "c\u00e9");
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(Typed(), "abc");
  // Counted by character, not by byte or UTF-16 unit: the euro sign, the emoji outside the BMP and
  // é make 3.
  EXPECT_EQ(GetSkippedCharacterCount(), 3);
  vd::TypeText("\u00a5");  // the yen sign has no form of its own: no best fit to 0x5C
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(Typed(), "");
  // The count runs on from frame to frame, 3 + 1, until the next start.
  EXPECT_EQ(GetSkippedCharacterCount(), 4);
  ASSERT_EQ(StartTextInput(), 0);
  EXPECT_EQ(GetSkippedCharacterCount(), 0) << "a new start counts afresh";
}

TEST_F(TextInputTest, NothingIsTakenWhileTextInputIsOff) {
  vd::TypeText("early");
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(Typed(), "");
  ASSERT_EQ(StartTextInput(), 0);
  // Typed while input is on, but stopped before a pump could deliver it: stopping drops waiting
  // text as well.
  vd::TypeText("on");
  ASSERT_EQ(StopTextInput(), 0);
  EXPECT_FALSE(vd::TextInputActive());
  vd::TypeText("off");
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(Typed(), "");
}

TEST_F(TextInputTest, LongTextWaitsForTheNextFrameAndIsCutAtWholeCharacters) {
  ASSERT_EQ(StartTextInput(), 0);
  std::string many;
  for (int i = 0; i < 100; ++i) many += "語";  // 300 bytes of UTF-8, 200 of Shift-JIS
  vd::TypeText(many.c_str());
  ASSERT_EQ(FreshPump(), 0);
  std::string first = Typed();
  ASSERT_EQ(FreshPump(), 0);
  std::string second = Typed();
  // The limit counts UTF-8 bytes, 3 for each 語, and the division drops a character that would be
  // split. Each whole one then gives 2 bytes of Shift-JIS.
  EXPECT_EQ(first.size(), 2u * (input::kTypedBytesPerFrame / 3));
  // Two frames take all 100 characters only while kTypedBytesPerFrame is at least 150.
  EXPECT_EQ(first.size() + second.size(), 200u);
  for (size_t i = 0; i < first.size(); i += 2) ASSERT_EQ(first.substr(i, 2), "\x8c\xea");

  vd::TypeText("日本");
  ASSERT_EQ(FreshPump(), 0);
  char small[4] = {'x', 'x', 'x', 'x'};
  // The result is the full length of the text, not what was copied. Both characters and the
  // terminator would need 5 bytes, so only the first is written.
  EXPECT_EQ(GetTypedText(small, sizeof small), 4);
  EXPECT_EQ(std::string(small), "\x93\xfa") << "the second character does not fit with the terminator";
  EXPECT_EQ(GetTypedText(nullptr, 0), 4);
}

TEST_F(TextInputTest, TheCompositionIsShownInShiftJisWhileOpen) {
  ASSERT_EQ(StartTextInput(), 0);
  vd::SetComposition("にほん");
  ASSERT_EQ(FreshPump(), 0);
  char buffer[64];
  EXPECT_EQ(GetCompositionText(buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer), "\x82\xc9\x82\xd9\x82\xf1");
  EXPECT_EQ(Typed(), "");
  // Closing the composition and typing its result before one pump is how a finished conversion
  // looks: the composition is empty and the text arrives in the same frame.
  vd::SetComposition("");
  vd::TypeText("日本");
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetCompositionText(buffer, sizeof buffer), 0);
  EXPECT_EQ(Typed(), "\x93\xfa\x96\x7b");
}

TEST_F(TextInputTest, TheClipboardRoundTripsShiftJisAndRefusesBadText) {
  char buffer[64];
  EXPECT_EQ(GetClipboardText(buffer, sizeof buffer), -1) << "empty";
  // The last byte, 0xB1, is a character by itself, so the round trip also shows that not every
  // high byte is taken for a lead byte.
  const std::string text = "\x93\xfa\x96\x7b\x8c\xea text \xb1";  // 日本語 text ｱ
  ASSERT_EQ(SetClipboardText(text.c_str()), 0);
  EXPECT_EQ(GetClipboardText(buffer, sizeof buffer), static_cast<int>(text.size()));
  EXPECT_EQ(std::string(buffer), text);
  EXPECT_EQ(SetClipboardText("\x93"), -1) << "a lead byte alone";
  EXPECT_EQ(SetClipboardText(nullptr), -1);
  EXPECT_EQ(GetClipboardText(buffer, sizeof buffer), static_cast<int>(text.size())) << "kept";
  // One line for each refused text, the lone lead byte and the null.
  EXPECT_EQ(CountInLog(EngineLog(), "SetClipboardText:"), 2u);
}

// A recorder sees the text as the platform gave it; a replay puts its own.
TEST_F(TextInputTest, TheFrameFilterSeesAndMayReplaceEachFrame) {
  ASSERT_EQ(StartTextInput(), 0);
  vd::TypeText("live");
  std::string seen;
  input::SetTextFrameFilter(
      [](input::TextFrame* frame, void* context) {
        auto* s = static_cast<std::string*>(context);
        // The length comes from typedBytes, not from a terminator.
        if (frame->typedBytes) *s = std::string(frame->typed, frame->typedBytes);
        *frame = input::TextFrame{};
        // The reset above cleared this flag along with the text, so the replayed frame has to set
        // it again.
        frame->active = 1;
        const char recorded[] = "\xe8\xaa\x9e";  // 語 in UTF-8
        memcpy(frame->typed, recorded, 3);
        frame->typedBytes = 3;
      },
      &seen);
  ASSERT_EQ(FreshPump(), 0);
  // The filter holds the address of the local string, so it must be gone before the test ends. The
  // pumped frame keeps its replaced text.
  input::SetTextFrameFilter(nullptr, nullptr);
  EXPECT_EQ(seen, "live");
  // Conversion comes after the filter: the 3 bytes of UTF-8 it put in are read back as 2 of
  // Shift-JIS.
  EXPECT_EQ(Typed(), "\x8c\xea");
}

}  // namespace
}  // namespace tesra::testing
