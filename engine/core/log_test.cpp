/*
 * Drives the log through its public calls, then reads the file back and compares it, either with
 * the time stamps cut out or with patterns that allow any digits for them. The switches, the
 * indentation and the open-line flag belong to the whole program, not to one test. Tests that
 * write therefore open a fresh log first, and those that turn stamps or output off, or dated names
 * on, set them back before they end.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"
#include "tests/support/log_reader.h"
#include "tests/support/temp_dir.h"

namespace tesra::core {
namespace {

using testing::LogLinesWithoutStamps;
using testing::OpenTestLog;
using testing::ReadLog;

// The log minus every "<digits>:" time stamp at a line start.
std::string Unstamped(const std::string& log) {
  // The line break is captured and put back by $1, so only the digits and colon go; text that
  // itself starts a line with digits and a colon would lose them too.
  return std::regex_replace(log, std::regex("(^|\r\n)[0-9]+:"), "$1");
}

TEST(LogWrite, ConvertsLineEndsAsWrittenInTheTable) {
  struct Case {
    const char* name;
    std::string text;
    std::string converted;
  };
  const Case cases[] = {
      {"bare line feed", "a\nb", "a\r\nb"},
      {"line feed first", "\nx", "\r\nx"},
      {"existing CR LF stops conversion", "a\r\nb\nc", "a\r\nb\nc"},
      {"conversion before the first CR LF", "a\nb\r\nc\nd", "a\r\nb\r\nc\nd"},
      {"two bare line feeds", "\n\n", "\r\n\r\n"},
      // 0x83 0x0A is not a character, but the lead byte takes the next byte
      // as its trail byte, so the line feed inside it is not converted.
      {"trail byte never taken for a line feed", "\x83\nz\n", "\x83\nz\r\n"},
      {"lead byte at the very end", "ab\x83", "ab\x83"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    // Sized for the worst case, where each byte is a line feed and doubles: "\n\n" gets 5 bytes
    // and fills 4. Cutting to the returned length makes the comparison check that length as well.
    std::string out(2 * c.text.size() + 1, '\0');
    size_t length = ConvertLineEnds(c.text.data(), c.text.size(), out.data());
    out.resize(length);
    EXPECT_EQ(out, c.converted) << c.name;
  }
}

TEST(LogWrite, ReturnsMinusOneAndWritesNothingBeforeTheFolderIsKnown) {
  // An empty folder stands for the time before start-up. Since LogWrite returns -1 on success too,
  // only the empty log shows that nothing was written.
  Settings().logFolder[0] = '\0';
  EXPECT_EQ(LogWrite("lost\n"), -1);
  EXPECT_EQ(ReadLog(), "");
}

TEST(LogWrite, ContinuesALineWithoutASecondTimeStamp) {
  OpenTestLog();
  EXPECT_EQ(LogWrite("abc"), -1);
  EXPECT_EQ(LogWrite("def\n"), -1);
  std::string log = ReadLog();
  EXPECT_TRUE(std::regex_match(log, std::regex("[0-9]+:abcdef\r\n"))) << log;
}

TEST(LogWrite, TextAfterTheLastLineFeedKeepsTheLineOpen) {
  OpenTestLog();
  // The stamp belongs to a call that begins a fresh line, not to each line: "b" follows a line
  // feed inside the same call and gets none, "c" continues it, and "d" is stamped again.
  LogWrite("a\nb");
  LogWrite("c\n");
  LogWrite("d\n");
  EXPECT_TRUE(std::regex_match(ReadLog(), std::regex("[0-9]+:a\r\nbc\r\n[0-9]+:d\r\n"))) << ReadLog();
}

TEST(LogWrite, IndentationFollowsTheTimeStamp) {
  OpenTestLog();
  LogIndentIn();
  LogIndentIn();
  LogWrite("two\n");
  LogIndentOut();
  LogWrite("one\n");
  LogIndentOut();
  LogIndentOut();  // stays at 0
  EXPECT_EQ(LogIndentLevel(), 0);
  LogWrite("zero\n");
  EXPECT_EQ(LogLinesWithoutStamps(), (std::vector<std::string>{"\t\ttwo", "\tone", "zero"}));
}

TEST(LogWrite, TimeStampCountsFromOpening) {
  ASSERT_EQ(SetLogTimeStamps(1), 0);
  OpenTestLog();
  LogWrite("x\n");
  std::smatch match;
  std::string log = ReadLog();
  // The match holds iterators into the string, so the log is kept in a named variable that
  // outlives it.
  ASSERT_TRUE(std::regex_match(log, match, std::regex("([0-9]+):x\r\n")));
  // written right after opening: well under a second has passed
  EXPECT_LT(std::stoi(match[1]), 1000);
}

TEST(LogWrite, TimeStampsCanBeLeftOut) {
  OpenTestLog();
  ASSERT_EQ(SetLogTimeStamps(0), 0);
  LogWrite("plain\n");
  LogWrite("two ");
  LogWrite("parts\n");
  ASSERT_EQ(SetLogTimeStamps(1), 0);
  LogWrite("stamped\n");
  EXPECT_TRUE(std::regex_match(ReadLog(), std::regex("plain\r\ntwo parts\r\n[0-9]+:stamped\r\n")))
      << ReadLog();
}

TEST(LogWrite, OutputSwitchedOffWritesNothing) {
  OpenTestLog();
  LogWrite("before\n");
  ASSERT_EQ(SetLogOutput(0), 0);
  EXPECT_EQ(LogWrite("hidden\n"), -1);  // still the failure value for one-statement returns
  LogWriteFormat("hidden %d", 2);
  ASSERT_EQ(SetLogOutput(1), 0);
  LogWrite("after\n");
  EXPECT_EQ(Unstamped(ReadLog()), "before\r\nafter\r\n");
}

TEST(LogWrite, OpenLogFileStartsAnEmptyFile) {
  OpenTestLog();
  LogWrite("old\n");
  OpenTestLog();
  EXPECT_EQ(ReadLog(), "");
}

TEST(LogWrite, LongTextUsesATrackedBufferAndFreesIt) {
  OpenTestLog();
  // The 300 characters are meant to be more than LogWrite handles without allocating; the count
  // taken around the call would differ if that buffer stayed allocated.
  std::string text(300, 'x');
  text += "\n";
  uint32_t before = LiveBlockCount();
  LogWrite(text.c_str());
  EXPECT_EQ(LiveBlockCount(), before);
  EXPECT_EQ(Unstamped(ReadLog()), std::string(300, 'x') + "\r\n");
}

TEST(LogWrite, LongTextIsDroppedWhenItsBufferCannotBeHad) {
  OpenTestLog();
  std::string text(300, 'y');
  // A countdown of 1 makes the next tracked allocation fail, and 0 ends the failures before the
  // log is read.
  SetHeapFailureCountdown(1);
  EXPECT_EQ(LogWrite(text.c_str()), -1);
  SetHeapFailureCountdown(0);
  // the failed allocation dumps the live blocks, but the long text is absent
  EXPECT_EQ(ReadLog().find("yyyy"), std::string::npos);
}

TEST(LogWriteFormat, AddsALineFeed) {
  OpenTestLog();
  EXPECT_EQ(LogWriteFormat("%d-%s", 7, "z"), -1);
  EXPECT_EQ(Unstamped(ReadLog()), "7-z\r\n");
}

TEST(LogWriteFormat, CutsOverlongTextAndKeepsItsLineFeed) {
  OpenTestLog();
  std::string huge(5000, 'q');
  LogWriteFormat("%s", huge.c_str());
  std::string log = Unstamped(ReadLog());
  // The text is cut to 1022 bytes before the line feed is added, which then becomes CR LF on
  // writing, so the line takes 1024 bytes after its stamp.
  EXPECT_EQ(log, std::string(1022, 'q') + "\r\n");
}

TEST(LogWriteFormat, NeverLeavesHalfADoubleByteCharacterBeforeTheLineFeed) {
  OpenTestLog();
  // 1021 single bytes, then double-byte characters: the cut at 1022 bytes
  // would split one, so it is dropped whole.
  std::string text(1021, 'a');
  // A lone lead byte 0x82 at position 1022 would take the line feed as its trail byte, and the
  // line end would not be converted.
  for (int i = 0; i < 10; ++i) text += "\x82\xa0";
  LogWriteFormat("%s", text.c_str());
  std::string log = Unstamped(ReadLog());
  EXPECT_EQ(log, std::string(1021, 'a') + "\r\n");
}

TEST(OpenLogFile, DatedNameUsesTheLocalTimeWithoutLeadingZeros) {
  ASSERT_EQ(SetLogDatedFileName(1), 0);
  char name[256];
  ChooseLogFileName(name, sizeof name);
  ASSERT_EQ(SetLogDatedFileName(0), 0);
  // Month and day start at 1, while hour, minute and second may be a single 0; five o'clock gives
  // 5, not 05.
  EXPECT_TRUE(std::regex_match(name, std::regex("Log[1-9][0-9]*_[1-9][0-9]?_[1-9][0-9]?_"
                                                "(0|[1-9][0-9]?)_(0|[1-9][0-9]?)_(0|[1-9][0-9]?)\\.txt")))
      << name;
  ChooseLogFileName(name, sizeof name);
  EXPECT_STREQ(name, "Log.txt");
}

}  // namespace
}  // namespace tesra::core
