/*
 * Exercises the tracked heap through what it reports: the text line of a block, the log, and the
 * live count, total and peak of all blocks. The heap's bookkeeping is shared by the whole process,
 * so tests that compare totals take a starting value first and look only at the change, and blocks
 * are freed before a test ends. Tests that read the log open it before the action they study.
 * Injected heap failures and a deliberately changed header byte cover the paths that ordinary
 * calls do not reach.
 */
#include "engine/core/tracked_alloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "engine/tesra.h"
#include "tests/support/log_reader.h"

namespace tesra::core {
namespace {

using testing::LogLinesWithoutStamps;
using testing::OpenTestLog;
using testing::ReadLog;

// Sixteen lower-case hex digits with leading zeros, so the text has the same length for every
// address, as the addr column expects.
std::string AddressText(const void* p) {
  char text[32];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

std::string BlockLine(const void* p) {
  char line[256];
  FormatBlockLine(p, line, sizeof line);
  return line;
}

TEST(TrackedAlloc, BlockLineOfAnEmptyBlockEndsWithTheReplacedBracket) {
  OpenTestLog();
  void* p = AllocMemory(0, "tag", 12);
  ASSERT_NE(p, nullptr);
  // The size is right-aligned in ten characters and the short tag is followed by 25 blanks before
  // "line:", so a change to any column width shows up here.
  std::string expected = "\tsize:         0(     0.000kb)  file:tag" + std::string(23, ' ') +
                         "  line:12     ID:";
  std::string line = BlockLine(p);
  EXPECT_EQ(line.substr(0, expected.size()), expected);
  // "> [" has no byte after it, so its bracket is the character replaced
  EXPECT_NE(line.find("addr:" + AddressText(p) + "  data:<> ]\n"), std::string::npos) << line;
  // blocks of size 0 are traced by default
  std::vector<std::string> lines = LogLinesWithoutStamps();
  ASSERT_FALSE(lines.empty());
  // The traced line carries the block line without its final newline, because the log reader has
  // already split the text at line ends.
  EXPECT_EQ(lines[0], "mem alloc  " + line.substr(0, line.size() - 1));
  FreeMemory(p);
}

TEST(TrackedAlloc, BlockLineShowsTheFirstSixteenBytes) {
  // The line number -1 comes back as 65535, its value in 16 unsigned bits. The size is 20 so that
  // four bytes lie beyond the sixteen shown; 20 / 1024 rounds to 0.020.
  char* p = static_cast<char*>(AllocMemoryZeroed(20, "", -1));
  ASSERT_NE(p, nullptr);
  memcpy(p, "HELLO", 5);
  std::string line = BlockLine(p);
  EXPECT_NE(line.find("line:65535"), std::string::npos) << line;
  EXPECT_NE(line.find("size:        20(     0.020kb)"), std::string::npos) << line;
  // "HELLO" plus eleven dots makes sixteen characters: a zero byte prints as a dot in the text
  // part and as 00 in the hex part.
  std::string data = "data:<HELLO...........> [48 45 4c 4c 4f 00 00 00 00 00 00 00 00 00 00 00]\n";
  ASSERT_GE(line.size(), data.size());
  EXPECT_EQ(line.substr(line.size() - data.size()), data);
  FreeMemory(p);
}

// The space at the end of each searched text proves that nothing follows the tag.
// "age_handles.cpp" is exactly 15 characters, and a tag of just 15 must come through uncut.
TEST(TrackedAlloc, KeepsTheLastFifteenCharactersOfALongTag) {
  void* p = AllocMemory(1, "engine/graphics/image_handles.cpp", 1);
  EXPECT_NE(BlockLine(p).find("file:age_handles.cpp "), std::string::npos) << BlockLine(p);
  FreeMemory(p);
  p = AllocMemory(1, "exactly15chars!", 1);
  EXPECT_NE(BlockLine(p).find("file:exactly15chars! "), std::string::npos) << BlockLine(p);
  FreeMemory(p);
}

// The sizes 1 and 100000 differ by five digits, so padding has to absorb the difference for
// "data:<" to start at the same position in both lines.
TEST(TrackedAlloc, ColumnsStayAlignedWhateverTheAddress) {
  void* a = AllocMemory(1, "", 1);
  void* b = AllocMemory(100000, "", 1);
  std::string la = BlockLine(a), lb = BlockLine(b);
  EXPECT_EQ(la.find("data:<"), lb.find("data:<"));
  FreeMemory(a);
  FreeMemory(b);
}

// Older blocks would be listed after A, so the totals stand at index 4 only when nothing else is
// live at the start. In that case they read 44(0.043kb) with a count of 2, from 11 + 33 bytes.
TEST(TrackedAlloc, DumpListsNewestFirstAndSkipsFreedBlocks) {
  OpenTestLog();
  uint32_t before = LiveBlockCount();
  void* a = AllocMemory(11, "A", 1);
  void* b = AllocMemory(22, "B", 2);
  void* c = AllocMemory(33, "C", 3);
  FreeMemory(b);
  EXPECT_EQ(LiveBlockCount(), before + 2);
  DumpMemoryBlocks();
  std::vector<std::string> lines = LogLinesWithoutStamps();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Alloc memory dump");
  EXPECT_NE(lines[2].find("file:C "), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("file:A "), std::string::npos) << lines[3];
  EXPECT_EQ(
      lines[4], "\tTotal size:" + std::to_string(LiveBlockTotalSize()) + "(" +
                    [] {
                      char t[32];
                      snprintf(t, sizeof t, "%.3f", LiveBlockTotalSize() / 1024.0);
                      return std::string(t);
                    }() +
                    "kb)  Alloc num:" + std::to_string(LiveBlockCount()));
  EXPECT_EQ(lines[5], "");
  FreeMemory(c);
  FreeMemory(a);
  EXPECT_EQ(LiveBlockCount(), before);
}

// The reset sets the peak to the current total, not to 0. Growing from 1000 to 5000 must give base
// + 5000; counting the old and new sizes together would give base + 6000.
TEST(TrackedAlloc, PeakKeepsTheHighestTotalUntilReset) {
  ResetPeakBlockTotalSize();
  uint32_t base = LiveBlockTotalSize();
  EXPECT_EQ(PeakBlockTotalSize(), base);
  void* a = AllocMemory(1000, "", 1);
  void* b = AllocMemory(3000, "", 2);
  FreeMemory(b);
  EXPECT_EQ(PeakBlockTotalSize(), base + 4000);  // freeing does not lower it
  a = ReallocMemory(a, 5000, "", 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(PeakBlockTotalSize(), base + 5000);  // growth in place counts too
  FreeMemory(a);
  EXPECT_EQ(PeakBlockTotalSize(), base + 5000);
  ResetPeakBlockTotalSize();
  EXPECT_EQ(PeakBlockTotalSize(), base);
}

TEST(TrackedAlloc, ReallocOfNullAllocates) {
  uint32_t before = LiveBlockTotalSize();
  void* p = ReallocMemory(nullptr, 40, "", 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LiveBlockTotalSize(), before + 40);
  FreeMemory(p);
}

// The middle one of three blocks is resized, so it has a neighbour on each side in the list. If
// the block moves, both must link to the new place, or the check and the later frees would follow
// a stale pointer.
TEST(TrackedAlloc, ReallocKeepsDataZeroFillsGrowthAndRelinks) {
  char* a = static_cast<char*>(AllocMemory(4, "", 1));
  char* b = static_cast<char*>(AllocMemory(4, "", 2));
  char* c = static_cast<char*>(AllocMemory(4, "", 3));
  memcpy(b, "abcd", 4);
  uint32_t total = LiveBlockTotalSize();
  char* grown = static_cast<char*>(ReallocMemory(b, 1 << 20, "", 4));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(memcmp(grown, "abcd", 4), 0);
  // Samples 256 places in the grown part instead of testing a million bytes one by one. The step
  // is 3 more than 4096, so the position within a 4 KB page shifts each time.
  for (int i = 4; i < (1 << 20); i += 4099) ASSERT_EQ(grown[i], 0) << i;
  EXPECT_EQ(LiveBlockTotalSize(), total - 4 + (1 << 20));
  EXPECT_EQ(CheckMemoryBlocks(), 0);
  FreeMemory(c);
  FreeMemory(grown);
  FreeMemory(a);
  EXPECT_EQ(CheckMemoryBlocks(), 0);
}

// As with the standard realloc, a null result leaves the caller owning the old pointer, which must
// still be freed. A countdown of 1 makes the very next heap request fail.
TEST(TrackedAlloc, FailedReallocKeepsTheOldBlock) {
  OpenTestLog();
  char* p = static_cast<char*>(AllocMemory(8, "keep", 1));
  memcpy(p, "survivor", 8);
  uint32_t count = LiveBlockCount();
  SetHeapFailureCountdown(1);
  EXPECT_EQ(ReallocMemory(p, 64, "", 2), nullptr);
  EXPECT_EQ(LiveBlockCount(), count);
  EXPECT_EQ(memcmp(p, "survivor", 8), 0);
  EXPECT_NE(ReadLog().find("Alloc memory dump"), std::string::npos);
  EXPECT_NE(ReadLog().find("file:keep "), std::string::npos);
  FreeMemory(p);
}

TEST(TrackedAlloc, FailedAllocationDumpsAndReturnsNull) {
  OpenTestLog();
  uint32_t count = LiveBlockCount();
  // With a countdown of 2 the first request passes and the second fails, so only one block is
  // added to the count.
  SetHeapFailureCountdown(2);
  void* first = AllocMemory(5, "", 1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(AllocMemory(5, "", 2), nullptr);
  EXPECT_EQ(LiveBlockCount(), count + 1);
  EXPECT_NE(ReadLog().find("Alloc memory dump"), std::string::npos);
  void* after = AllocMemory(5, "", 3);  // the injection fired once only
  EXPECT_NE(after, nullptr);
  FreeMemory(first);
  FreeMemory(after);
}

TEST(TrackedAlloc, FreeOfNullChangesNothingAndWritesNothing) {
  OpenTestLog();
  uint32_t count = LiveBlockCount();
  FreeMemory(nullptr);
  EXPECT_EQ(LiveBlockCount(), count);
  EXPECT_EQ(ReadLog(), "");
}

TEST(TrackedAlloc, CheckFindsAnOverwrittenHeader) {
  OpenTestLog();
  char* a = static_cast<char*>(AllocMemory(16, "first", 1));
  char* b = static_cast<char*>(AllocMemory(16, "victim", 2));
  char* c = static_cast<char*>(AllocMemory(16, "third", 3));
  EXPECT_EQ(CheckMemoryBlocks(), 0);
  // XOR with a nonzero value always changes the byte, and doing it a second time restores it. The
  // header must be whole again before FreeMemory uses it.
  b[-1] ^= 0x5A;  // a write just before the block lands in its header
  EXPECT_EQ(CheckMemoryBlocks(), -1);
  std::string log = ReadLog();
  // "以下のメモリ確保情報が破損しました" followed by the damaged block's line
  std::string damaged =
      "\x88\xc8\x89\xba\x82\xcc\x83\x81\x83\x82\x83\x8a\x8am\x95\xdb\x8f\xee\x95\xf1\x82\xaa\x94j"
      "\x91\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\tsize:";
  size_t at = log.find(damaged);
  ASSERT_NE(at, std::string::npos);
  // Searching from the message onwards ties the tag to the damage report and not to some earlier
  // line of the log.
  EXPECT_NE(log.find("file:victim", at), std::string::npos);
  b[-1] ^= 0x5A;
  EXPECT_EQ(CheckMemoryBlocks(), 0);
  FreeMemory(a);
  FreeMemory(b);
  FreeMemory(c);
}

TEST(TrackedAlloc, TracingEveryBlockWritesAllocAndFreeLines) {
  OpenTestLog();
  AllocatorSettings().traceAll = 1;
  void* p = AllocMemory(3, "t", 9);
  FreeMemory(p);
  // The setting outlives the test. Left on, it would put "mem alloc" lines ahead of the blank line
  // that the dump test expects first in its log.
  AllocatorSettings().traceAll = 0;
  std::vector<std::string> lines = LogLinesWithoutStamps();
  ASSERT_GE(lines.size(), 2u);
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(lines[0].rfind("mem alloc  \tsize:         3", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("mem free  \tsize:         3", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace tesra::core
