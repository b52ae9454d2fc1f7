// The built-in stream table: the 512-entry open-file table and its handles,
// replacing the table, the working directory and finds on folders.
#include "engine/file/stream_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/file/lifecycle.h"
#include "engine/tesra.h"
#include "tests/support/file_test_support.h"

namespace {

using tesra::core::LiveBlockCount;
using tesra::file::test::MakeFile;

// Expects an empty open-file table at the start: BuiltInOpen takes the lowest free slot and
// returns the slot plus the tag, so the 512 opens must give 0xF0000000 to 0xF00001FF in order.
TEST(StreamTable, The513thOpenFailsWhileThe512OthersStayUsable) {
  MakeFile("one.bin", "0123456789");
  tesra::file::test::StartLog();
  // Taken before the first open, so that the same count at the end shows that the closes freed
  // every entry block.
  uint32_t before = LiveBlockCount();
  std::vector<StreamHandle> handles;
  for (int i = 0; i < 512; ++i) {
    StreamHandle h = StreamOpen("one.bin", 0, 1, 0);
    ASSERT_NE(h, 0u) << i;
    EXPECT_EQ(h, 0xF0000000u + static_cast<uint32_t>(i));
    handles.push_back(h);
  }
  // The open count stands at 512, so this call stops at the limit check, which logs and returns 0
  // before any entry is allocated.
  EXPECT_EQ(StreamOpen("one.bin", 0, 1, 0), 0u);
  // BuiltInOpen ends its message with a bare \n, while the log text is expected to hold \r\n.
  EXPECT_NE(tesra::file::test::LogText().find(
                "\223\257\216\236\202\311\212J\202\257\202\351\203t\203@\203C\203\213\202\314\220\224\202\252\214\300\212E\202\360\222\264\202\246\202\334\202\265\202\275\r\n"),  // 同時に開けるファイルの数が限界を超えました
            std::string::npos);
  char byte;
  for (StreamHandle h : {handles[0], handles[255], handles[511]}) {
    // Origin 0 counts from the start of the file, so offset 3 in "0123456789" puts the next read
    // on '3'.
    ASSERT_EQ(StreamSeek(h, 3, 0), 0);
    ASSERT_EQ(StreamRead(&byte, 1, 1, h), 1u);
    EXPECT_EQ(byte, '3');
  }
  // the lowest empty entry is taken again
  EXPECT_EQ(StreamClose(handles[100]), 0);
  // Slots 100 and 7 are both free after this. The search starts at slot 0 and meets 7 first; reuse
  // in the order of closing would give 100 instead.
  EXPECT_EQ(StreamClose(handles[7]), 0);
  EXPECT_EQ(StreamOpen("one.bin", 0, 1, 0), handles[7]);
  for (size_t i = 0; i < handles.size(); ++i) {
    // Slot 100 stayed empty, so closing its handle again would give -1. The handle of slot 7 is
    // valid again through the reopen.
    if (i != 100) {
      EXPECT_EQ(StreamClose(handles[i]), 0);
    }
  }
  EXPECT_EQ(tesra::file::OpenFileCount(), 0);
  EXPECT_EQ(LiveBlockCount(), before);
}

// For each bad handle EntryOfHandle returns null, which the built-in calls report as -1, or as 0
// bytes for a read.
TEST(StreamTable, StaleAndForeignHandlesAreRefused) {
  MakeFile("one.bin", "abc");
  StreamHandle open = StreamOpen("one.bin", 0, 1, 0);
  // Closed again below, which leaves a handle with the right tag and a slot in range whose entry
  // is null.
  StreamHandle stale = StreamOpen("one.bin", 1, 1, 0);
  ASSERT_NE(open, 0u);
  ASSERT_NE(stale, 0u);
  ASSERT_EQ(StreamClose(stale), 0);
  // 0, 1 and the bare slot number lack the tag. 0xF0000000 + 512 is one slot past the last, and
  // 0xFFFFFFFF is far past it. 0x70000000 has three of the four tag bits, so it passes unless the
  // whole tag is compared.
  const StreamHandle bad[] = {stale,       0u,         1u, open & 0x0FFFFFFFu, 0xF0000000u + 512u,
                              0xFFFFFFFFu, 0x70000000u};
  char buffer[4] = {};
  for (StreamHandle h : bad) {
    SCOPED_TRACE(h);
    EXPECT_EQ(StreamTell(h), -1);
    EXPECT_EQ(StreamSeek(h, 0, 0), -1);
    EXPECT_EQ(StreamRead(buffer, 1, 1, h), 0u);
    EXPECT_EQ(StreamEof(h), -1);
    EXPECT_EQ(StreamIdleCheck(h), -1);
    EXPECT_EQ(StreamClose(h), -1);
  }
  // The live stream still delivers its three bytes from the start, so none of the refused calls
  // moved or closed it.
  EXPECT_EQ(StreamRead(buffer, 1, 3, open), 3u);
  StreamClose(open);
}

// A caller's table replaces every operation; null puts the built-in one back.
int customOpens = 0;
// Returns a number without the built-in tag, so it is of use only if the public calls pass handles
// on without checking them.
StreamHandle CustomOpen(const char*, int, int, int) {
  ++customOpens;
  return 42;
}
// The result depends on the handle, which shows that it arrives unchanged: 42 gives 43.
int CustomTell(StreamHandle handle) { return static_cast<int>(handle) + 1; }

TEST(StreamTable, ACallersTableReplacesTheBuiltInOne) {
  // The braces leave the operations not set below null. The public calls answer a null operation
  // with -1, or with 0 for open and read.
  StreamFunctionTable table{};
  table.StreamOpen = CustomOpen;
  table.StreamTell = CustomTell;
  // The table is copied into the file state, so later changes to this local would have no effect.
  SetStreamFunctions(&table);
  EXPECT_EQ(StreamOpen("anything", 0, 1, 0), 42u);
  EXPECT_EQ(StreamTell(42), 43);
  EXPECT_EQ(StreamClose(42), -1);  // the caller's table has no close
  EXPECT_EQ(customOpens, 1);
  SetStreamFunctions(nullptr);
  MakeFile("one.bin", "x");
  StreamHandle h = StreamOpen("one.bin", 0, 1, 0);
  // Slot 0 is still free because the caller's open never touched the open-file table.
  EXPECT_EQ(h, 0xF0000000u);
  EXPECT_EQ(StreamClose(h), 0);
  EXPECT_EQ(customOpens, 1);
}

TEST(StreamTable, DirectoriesAreSetAndReadWithEitherSeparatorAndAnyCase) {
  MakeFile("Data/Sub/One.PNG", "one");
  char start[256];
  ASSERT_EQ(StreamGetDirectory(start), 0);
  EXPECT_EQ(std::string(start), tesra::testing::WorkingFolder());
  ASSERT_EQ(StreamSetDirectory("DATA\\sub"), 0);
  char now[256];
  ASSERT_EQ(StreamGetDirectory(now), 0);
  // The folder is reported as it is spelled on disk, not as the call spelled it.
  EXPECT_EQ(std::string(now), tesra::testing::WorkingFolder() + "/Data/Sub");
  StreamHandle h = StreamOpen("one.png", 0, 1, 0);
  EXPECT_NE(h, 0u);
  StreamClose(h);
  EXPECT_EQ(StreamSetDirectory("no-such-folder"), -1);
  // The next path names its folders from the start folder, so the working directory has to go back
  // there first.
  ASSERT_EQ(StreamSetDirectory(start), 0);
  h = StreamOpen("data/SUB\\one.png", 0, 1, 0);
  EXPECT_NE(h, 0u);
  StreamClose(h);
}

// Lists a pattern's matches, with "/" after folders, and sorts them so that the expected lists
// don't depend on the order of the find. It also checks that a finished find stays finished and
// can be closed just once.
std::vector<std::string> FindAll(const char* pattern) {
  std::vector<std::string> names;
  FileFindInfo info;
  int find = StreamFindFirst(pattern, &info);
  // A pattern without matches gives no find handle, so there is nothing to close.
  if (find == -1) return names;
  do {
    names.push_back(std::string(info.name) + (info.directory ? "/" : ""));
  } while (StreamFindNext(find, &info) == 0);
  EXPECT_EQ(StreamFindNext(find, &info), -1);
  EXPECT_EQ(StreamFindClose(find), 0);
  EXPECT_EQ(StreamFindClose(find), -1);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StreamFind, FoldersAreListedWithWildcardsIgnoringCase) {
  MakeFile("Data/Sub/One.PNG", "one");
  MakeFile("Data/two.png", "two!");
  MakeFile("Data/three.txt", "3");
  MakeFile("Data/README", "r");
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    // In byte order, as FindAll sorts: "../" precedes "./" because '.' is 0x2E and '/' is 0x2F,
    // and capitals precede small letters.
    Names expected;
  } cases[] = {
      {"data\\*.PNG", {"two.png"}},
      {"DATA/*", {"../", "./", "README", "Sub/", "three.txt", "two.png"}},
      {"data/sub/*.png", {"One.PNG"}},
      {"Data\\t?o.*", {"two.png"}},
      {"data/*.*", {"../", "./", "README", "Sub/", "three.txt", "two.png"}},
      {"data/T*", {"three.txt", "two.png"}},
      {"data/sub", {"Sub/"}},
      {"data/*.bmp", {}},
      {"missing/*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAll(c.pattern), c.expected) << c.pattern;
}

TEST(StreamFind, FindInfoCarriesSizeAndTimes) {
  MakeFile("Data/two.png", "two!");
  FileFindInfo info;
  int find = StreamFindFirst("data/TWO.PNG", &info);
  ASSERT_NE(find, -1);
  EXPECT_STREQ(info.name, "two.png");
  EXPECT_EQ(info.directory, 0);
  EXPECT_EQ(info.sizeLow, 4u);
  EXPECT_EQ(info.sizeHigh, 0u);
  DateTimeRecord now;
  GetDateTime(&now);
  EXPECT_EQ(info.lastWriteTime.year, now.year);
  EXPECT_GE(info.creationTime.year, 2000);
  StreamFindClose(find);
  // No find was started under this number, so it must be refused like a closed one.
  EXPECT_EQ(StreamFindNext(12345, &info), -1);
  EXPECT_EQ(StreamFindClose(-1), -1);
}

}  // namespace

namespace {

// Writes 16 bytes with the closing null, which fits the 256-byte buffer that GetDirectory passes.
int DirectoryFromTable(char* buffer) {
  strcpy(buffer, "/from/the/table");
  return 0;
}

// Start-up installs the built-in table and readers and reads the start
// directory through the table; shut-down sets it back through the table.
TEST(StreamTable, StartUpCallsGoThroughTheInstalledTable) {
  StreamFunctionTable table{};
  table.StreamGetDirectory = DirectoryFromTable;
  SetStreamFunctions(&table);
  char buffer[256];
  // GetDirectory asks the platform directly only while the built-in operation is installed; any
  // other operation is called and its answer copied.
  EXPECT_EQ(tesra::file::GetDirectory(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "/from/the/table");
  EXPECT_EQ(tesra::file::SetDirectory("/"), -1);  // the table has no set operation
  tesra::file::InstallBuiltInStreamFunctions();
  ASSERT_EQ(tesra::file::GetDirectory(buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), tesra::testing::WorkingFolder());
  MakeFile("sub/x", "x");
  EXPECT_EQ(tesra::file::SetDirectory("SUB"), 0);
  ASSERT_EQ(tesra::file::GetDirectory(buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), tesra::testing::WorkingFolder() + "/sub");

  // One operation of each reader is cleared, so the checks below pass only if the install call
  // fills them in again.
  FileStreamReader.Read = nullptr;
  MemoryStreamReader.Close = nullptr;
  tesra::file::InstallStreamReaders();
  EXPECT_NE(FileStreamReader.Read, nullptr);
  EXPECT_NE(MemoryStreamReader.Close, nullptr);
}

}  // namespace
