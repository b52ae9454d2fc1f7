// Plain files through the stream table: direct and thread mode, asynchronous
// reads, the read-ahead cache and its request protocol.
#include "engine/file/plain_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/core/engine_state.h"
#include "engine/core/tracked_alloc.h"
#include "engine/file/file_state.h"
#include "engine/tesra.h"
#include "tests/support/file_test_support.h"

namespace {

using tesra::core::LiveBlockCount;
using tesra::file::test::MakeFile;
using tesra::file::test::RandomBytes;

struct Mode {
  const char* name;
  int useCache;
  int asynchronous;
};
const Mode kModes[] = {
    {"direct", 0, 0}, {"cache", 1, 0}, {"asynchronous", 0, 1}, {"cache+asynchronous", 1, 1}};

// An asynchronous read is finished once the file is idle again.
void WaitUntilIdle(StreamHandle handle) {
  while (StreamIdleCheck(handle) != 1) tesra::platform::SleepMs(0);
}

TEST(PlainFile, ItemReadsStopAtTheEndInEveryMode) {
  std::string data = RandomBytes(100, 3);
  MakeFile("data.bin", data);
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    StreamHandle h = StreamOpen("data.bin", mode.useCache, 1, mode.asynchronous);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(StreamSeek(h, 90, 0), 0);
    char buffer[12];
    // The fill pattern shows whether bytes behind the two whole items are touched: buffer[8] must
    // still hold it.
    memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(StreamRead(buffer, 4, 3, h), 2u);
    // In the asynchronous modes the buffer is filled only once the handle is idle. In direct mode
    // the check gives 1 right away.
    WaitUntilIdle(h);
    EXPECT_EQ(memcmp(buffer, data.data() + 90, 8), 0);
    EXPECT_EQ(static_cast<unsigned char>(buffer[8]), 0x5A);
    EXPECT_EQ(StreamTell(h), 98);
    // A read cut short does not set the end flag as long as it delivers an item. Two bytes are
    // still left at position 98.
    EXPECT_EQ(StreamEof(h), 0);
    // The two bytes left do not make one item of 4, so nothing is read, the end flag is set and
    // the position stays.
    EXPECT_EQ(StreamRead(buffer, 4, 3, h), 0u);
    EXPECT_EQ(StreamEof(h), -1);
    EXPECT_EQ(StreamTell(h), 98);
    EXPECT_EQ(StreamClose(h), 0);
  }
}

TEST(PlainFile, SeeksPastTheEndAreAcceptedAndNegativeOnesRefused) {
  MakeFile("data.bin", RandomBytes(64, 4));
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    StreamHandle h = StreamOpen("data.bin", mode.useCache, 1, mode.asynchronous);
    ASSERT_NE(h, 0u);
    // 74 is ten bytes behind the end of the 64-byte file. The seek succeeds, and only the read
    // after it reports the end.
    EXPECT_EQ(StreamSeek(h, 74, 0), 0);
    EXPECT_EQ(StreamTell(h), 74);
    char byte;
    EXPECT_EQ(StreamRead(&byte, 1, 1, h), 0u);
    EXPECT_EQ(StreamEof(h), -1);
    // 64 - 10 gives 54, and a successful seek also clears the end flag set by the read above.
    EXPECT_EQ(StreamSeek(h, -10, 2), 0);
    EXPECT_EQ(StreamEof(h), 0);
    EXPECT_EQ(StreamTell(h), 54);
    EXPECT_EQ(StreamSeek(h, 5, 1), 0);
    EXPECT_EQ(StreamTell(h), 59);
    // 59 - 60 would be -1, and origin 3 is not known. Both are refused and must leave the position
    // at 59.
    EXPECT_EQ(StreamSeek(h, -60, 1), -1);
    EXPECT_EQ(StreamSeek(h, 0, 3), -1);
    EXPECT_EQ(StreamTell(h), 59);
    EXPECT_EQ(StreamRead(&byte, 1, 1, h), 1u);
    // The read may still be writing to the local byte, which goes out of scope with this round of
    // the loop.
    WaitUntilIdle(h);
    StreamClose(h);
  }
}

TEST(PlainFile, MissingFilesFailQuietlyAndLeakNothing) {
  // The log is started before the opens, so the empty text at the end shows that a missing file is
  // not reported in any mode.
  tesra::file::test::StartLog();
  uint32_t before = LiveBlockCount();
  for (const Mode& mode : kModes) {
    EXPECT_EQ(StreamOpen("no-such-file.bin", mode.useCache, 1, mode.asynchronous), 0u);
  }
  EXPECT_EQ(LiveBlockCount(), before);
  EXPECT_EQ(tesra::file::test::LogText(), "");
}

// Drives the thread's cache jobs by hand, so the cache rules are checked
// without depending on when the thread wakes up.
TEST(PlainFile, ReadAheadCacheServesReadsAcrossItsBoundary) {
  // 3 * 131072 + 777 bytes, not a multiple of the cache size, so read-ahead near the end finds
  // less than a full cache.
  std::string data = RandomBytes(3 * tesra::file::kReadAheadCacheSize + 777, 5);
  MakeFile("big.bin", data);
  // The zeroed record has no thread or events. The two cache jobs run on the test's own thread,
  // and the cache memory belongs to the vector below.
  tesra::file::PlainFile file{};
  file.threadFile = tesra::platform::OpenFile("big.bin", tesra::platform::FileAccess::Read,
                                              tesra::platform::FileDisposition::OpenExisting);
  ASSERT_NE(file.threadFile, nullptr);
  std::vector<uint8_t> cache(tesra::file::kReadAheadCacheSize);
  file.readAheadCache = cache.data();

  std::mt19937 random(6);
  std::string got(data.size(), '\0');
  int position = 0;
  while (position < static_cast<int>(data.size())) {
    // sometimes the thread has been idle long enough to read ahead
    if (random() % 3 == 0) tesra::file::ReadAheadIntoCache(&file);
    // Lengths run from 1 to 70000, less than the cache holds, so a read can lie within the cached
    // bytes, go past them or find the cache empty.
    int length = static_cast<int>(random() % 70000) + 1;
    // Cut to what is left in the file, so each read can be served in full and the check of
    // readLength below holds up to the end.
    length = std::min(length, static_cast<int>(data.size()) - position);
    file.readDestination = reinterpret_cast<uint8_t*>(got.data()) + position;
    file.readPosition = position;
    file.readLength = length;
    tesra::file::ServeReadRequest(&file);
    // ServeReadRequest replaces the length asked for with the number of bytes it read.
    ASSERT_EQ(file.readLength, length) << "at " << position;
    ASSERT_EQ(memcmp(got.data() + position, data.data() + position, static_cast<size_t>(length)), 0)
        << "at " << position;
    position += length;
    // The cache position has to follow the end of the read, so that the next read in sequence can
    // start with cached bytes.
    EXPECT_EQ(file.cachePosition, position);
    EXPECT_LE(file.cacheFill, tesra::file::kReadAheadCacheSize);
  }
  // a full cache stays as it is; one read takes it whole and more from the file
  file.cachePosition = 1000;
  // A fill of 0 makes the cache empty, so read-ahead starts at file position 1000 and has room for
  // the full 131072 bytes.
  file.cacheFill = 0;
  tesra::file::ReadAheadIntoCache(&file);
  EXPECT_EQ(file.cacheFill, tesra::file::kReadAheadCacheSize);
  tesra::file::ReadAheadIntoCache(&file);
  EXPECT_EQ(file.cacheFill, tesra::file::kReadAheadCacheSize);
  // Asks for 136072 bytes: 131072 are in the cache and the other 5000 come from the file.
  // Afterwards the cache is empty and its position is 137072.
  std::string across(tesra::file::kReadAheadCacheSize + 5000, '\0');
  file.readDestination = reinterpret_cast<uint8_t*>(across.data());
  file.readPosition = 1000;
  file.readLength = static_cast<int>(across.size());
  tesra::file::ServeReadRequest(&file);
  EXPECT_EQ(across, data.substr(1000, across.size()));
  EXPECT_EQ(file.cachePosition, 1000 + static_cast<int>(across.size()));
  EXPECT_EQ(file.cacheFill, 0);
  // a read elsewhere bypasses the cache and restarts it behind the read
  tesra::file::ReadAheadIntoCache(&file);
  std::string elsewhere(100, '\0');
  file.readDestination = reinterpret_cast<uint8_t*>(elsewhere.data());
  // The cache now starts at 137072, so position 50 lies outside it. The read ends at 150, where
  // the emptied cache must restart.
  file.readPosition = 50;
  file.readLength = 100;
  tesra::file::ServeReadRequest(&file);
  EXPECT_EQ(elsewhere, data.substr(50, 100));
  EXPECT_EQ(file.cachePosition, 150);
  EXPECT_EQ(file.cacheFill, 0);
  tesra::platform::CloseFile(file.threadFile);
}

// Random reads and seeks through the real thread, with read-ahead wake-ups
// made frequent so that they interleave with the requests, compared with the
// file's bytes.
TEST(PlainFile, RandomReadsThroughTheThreadMatchTheFile) {
  std::string data = RandomBytes(2 * tesra::file::kReadAheadCacheSize + 12345, 7);
  MakeFile("big.bin", data);
  // This setting is shared by all files, so it is put back to 100 after the loop.
  tesra::file::SetReadAheadWakeMs(1);
  uint32_t before = LiveBlockCount();
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    StreamHandle h = StreamOpen("big.bin", mode.useCache, 1, mode.asynchronous);
    ASSERT_NE(h, 0u);
    // The same seed in each round gives every mode the same seeks and reads.
    std::mt19937 random(8);
    int position = 0;
    std::vector<char> buffer(100000);
    for (int step = 0; step < 400; ++step) {
      if (random() % 4 == 0) {
        position = static_cast<int>(random() % data.size());
        ASSERT_EQ(StreamSeek(h, position, 0), 0);
      }
      // About half the reads are 1 to 64 bytes long, the rest up to 100000, which mixes reads that
      // fit well inside the cache with ones that run past it.
      size_t length = random() % 2 ? random() % 64 + 1 : random() % buffer.size() + 1;
      // At the end of the file this is 0. The read must then return 0, and the position stays
      // where it is.
      size_t expected = std::min(length, data.size() - static_cast<size_t>(position));
      ASSERT_EQ(StreamRead(buffer.data(), 1, length, h), expected);
      WaitUntilIdle(h);
      ASSERT_EQ(memcmp(buffer.data(), data.data() + position, expected), 0) << "step " << step;
      position += static_cast<int>(expected);
      ASSERT_EQ(StreamTell(h), position);
    }
    StreamClose(h);
  }
  tesra::file::SetReadAheadWakeMs(100);
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(PlainFile, SequentialReadsWithTheCacheReadTheWholeFile) {
  // 327680 bytes, two and a half caches or exactly 80 chunks of 4096. The 81st read gets nothing,
  // which ends the loop and sets the end flag.
  std::string data = RandomBytes(5 * tesra::file::kReadAheadCacheSize / 2, 9);
  MakeFile("seq.bin", data);
  tesra::file::SetReadAheadWakeMs(1);
  // Opened synchronously, so each chunk is complete when StreamRead returns and can be appended
  // without waiting for idle.
  StreamHandle h = StreamOpen("seq.bin", 1, 1, 0);
  ASSERT_NE(h, 0u);
  std::string got;
  char chunk[4096];
  size_t n;
  while ((n = StreamRead(chunk, 1, sizeof chunk, h)) > 0) got.append(chunk, n);
  EXPECT_EQ(got, data);
  EXPECT_EQ(StreamEof(h), -1);
  StreamClose(h);
  tesra::file::SetReadAheadWakeMs(100);
}

TEST(PlainFile, FailedAllocationsAreLoggedAndLeakNothing) {
  MakeFile("data.bin", RandomBytes(10, 10));
  tesra::file::test::StartLog();
  uint32_t before = LiveBlockCount();
  tesra::file::FileState().archiveSettings.plainFilesOnly = 1;  // no archive look-ups: a fixed order of requests
  // The countdown picks the allocation that fails during the open: 1 is made before OpenPlainFile
  // is reached, 2 is its PlainFile record and 3 is the read-ahead cache, which exists only with
  // useCache.
  struct Case {
    int countdown;
    int useCache;
    const char* text;
  } cases[] = {
      {1, 0, "\203t\203@\203C\203\213\202\314\217\356\225\361\202\360\212i\224[\202\267\202\351\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\r\n"},  // ファイルの情報を格納するメモリの確保に失敗しました
      {3, 1, "\203t\203@\203C\203\213\223\307\202\335\215\236\202\335\203L\203\203\203b\203V\203\205\227p\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\r\n"},  // ファイル読み込みキャッシュ用メモリの確保に失敗しました
  };
  for (const Case& c : cases) {
    tesra::core::SetHeapFailureCountdown(c.countdown);
    EXPECT_EQ(StreamOpen("data.bin", c.useCache, 1, 0), 0u);
    // Put back to 0 before the checks, so that no failure is left pending for them or for the next
    // case.
    tesra::core::SetHeapFailureCountdown(0);
    EXPECT_NE(tesra::file::test::LogText().find(c.text), std::string::npos) << c.countdown;
    EXPECT_EQ(LiveBlockCount(), before);
  }
  // the PlainFile record itself
  tesra::core::SetHeapFailureCountdown(2);
  // OpenPlainFile returns null here without logging anything, so only the handle and the block
  // count are checked.
  EXPECT_EQ(StreamOpen("data.bin", 1, 1, 1), 0u);
  tesra::core::SetHeapFailureCountdown(0);
  EXPECT_EQ(LiveBlockCount(), before);
  // The setting lives in the shared file state, so later tests would otherwise run without
  // archives.
  tesra::file::FileState().archiveSettings.plainFilesOnly = 0;
}

}  // namespace
