// Memory streams and the two StreamReader instances.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"
#include "tests/support/file_test_support.h"

namespace {

using tesra::core::LiveBlockCount;

// Checks the StreamReader contract through both instances: item counts, positions, the end flag
// and closing. The memory tests cover partial items, clamped seeks, zero-sized reads and the
// release of the record, and the last test runs a real file through the same calls. Reading up to
// the end leaves the end flag clear; only a further read that finds nothing sets it.
TEST(MemoryStream, ReadsWholeItemsThenTheRemainingBytesThenNothing) {
  std::string data = tesra::file::test::RandomBytes(100, 1);
  MemoryStream* stream = CreateMemoryStream(data.data(), 100);
  ASSERT_NE(stream, nullptr);
  const StreamReader& r = MemoryStreamReader;
  ASSERT_EQ(r.Seek(stream, -10, 2), 0);
  char buffer[12];
  memset(buffer, 0x55, sizeof buffer);
  EXPECT_EQ(r.Read(buffer, 4, 3, stream), 2u);
  EXPECT_EQ(memcmp(buffer, data.data() + 90, 8), 0);
  EXPECT_EQ(r.Tell(stream), 98);
  EXPECT_EQ(r.Eof(stream), 0);
  memset(buffer, 0x55, sizeof buffer);
  EXPECT_EQ(r.Read(buffer, 4, 3, stream), 1u);
  EXPECT_EQ(memcmp(buffer, data.data() + 98, 2), 0);
  EXPECT_EQ(static_cast<unsigned char>(buffer[2]), 0x55);  // nothing past the data
  EXPECT_EQ(r.Tell(stream), 100);
  EXPECT_EQ(r.Read(buffer, 4, 3, stream), 0u);
  EXPECT_NE(r.Eof(stream), 0);
  EXPECT_EQ(r.IdleCheck(stream), 1);
  EXPECT_EQ(r.Close(stream), 0);
}

TEST(MemoryStream, SeeksClampToTheDataAndClearTheEndFlag) {
  char data[50] = {};
  MemoryStream* stream = CreateMemoryStream(data, 50);
  const StreamReader& r = MemoryStreamReader;
  struct Case {
    // Targets outside 0 to 50 are clamped: 20 - 30 gives 0 and 50 + 8 gives 50, while 50 - 8 stays
    // 42. The INT32 extremes would overflow if the sum were made in 32 bits.
    int start, offset, origin, expected;
  } cases[] = {
      {0, -5, 0, 0},  {0, 55, 0, 50}, {20, 5, 1, 25},         {20, -30, 1, 0},
      {0, -8, 2, 42}, {0, 8, 2, 50},  {10, INT32_MAX, 1, 50}, {10, INT32_MIN, 1, 0},
  };
  for (const Case& c : cases) {
    r.Seek(stream, c.start, 0);
    char byte;
    r.Seek(stream, 0, 2);
    r.Read(&byte, 1, 1, stream);  // sets the end flag
    ASSERT_NE(r.Eof(stream), 0);
    // Setting the end flag moved the position to 50, so the start is set again for the cases that
    // count from the current position.
    r.Seek(stream, c.start, 0);
    EXPECT_EQ(r.Seek(stream, c.offset, c.origin), 0);
    EXPECT_EQ(r.Tell(stream), c.expected) << c.start << " " << c.offset << " " << c.origin;
    EXPECT_EQ(r.Eof(stream), 0);
  }
  // An origin other than 0, 1 or 2 is refused.
  EXPECT_EQ(r.Seek(stream, 0, 7), -1);
  r.Close(stream);
}

TEST(MemoryStream, ZeroSizedReadsCopyNothing) {
  char data[3] = {1, 2, 3};
  MemoryStream* stream = CreateMemoryStream(data, 3);
  char buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(MemoryStreamReader.Read(buffer, 4, 0, stream), 0u);
  // An item size of 0 must return before the reader divides by it.
  EXPECT_EQ(MemoryStreamReader.Read(buffer, 0, 4, stream), 0u);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(MemoryStreamReader.Tell(stream), 0);
  MemoryStreamReader.Close(stream);
}

TEST(MemoryStream, CloseFreesTheRecordAndFailedCreationLeaksNothing) {
  uint32_t before = LiveBlockCount();
  char data[4] = {};
  MemoryStream* stream = CreateMemoryStream(data, 4);
  // Exactly one block more, the record itself, since the data is not copied.
  EXPECT_EQ(LiveBlockCount(), before + 1);
  MemoryStreamReader.Close(stream);
  EXPECT_EQ(LiveBlockCount(), before);
  // Makes the record's allocation fail, so creation has to return null; the size of -1 further
  // down is refused before anything is allocated.
  tesra::core::SetHeapFailureCountdown(1);
  EXPECT_EQ(CreateMemoryStream(data, 4), nullptr);
  tesra::core::SetHeapFailureCountdown(0);
  EXPECT_EQ(CreateMemoryStream(data, -1), nullptr);
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(FileStreamReader, ReadsAFileThroughTheStreamTable) {
  std::string data = tesra::file::test::RandomBytes(1000, 2);
  tesra::file::test::MakeFile("f.bin", data);
  StreamHandle handle = StreamOpen("f.bin", 0, 1, 0);
  ASSERT_NE(handle, 0u);
  // The reader takes a pointer, so the handle's value travels as one and is converted back inside
  // each call.
  void* stream = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
  const StreamReader& r = FileStreamReader;
  std::string got(1000, '\0');
  // 100 items of 10 bytes are the whole file, so the next read finds nothing and sets the end
  // flag, which the seek then clears.
  EXPECT_EQ(r.Read(got.data(), 10, 100, stream), 100u);
  EXPECT_EQ(got, data);
  EXPECT_EQ(r.Tell(stream), 1000);
  EXPECT_EQ(r.Read(got.data(), 1, 1, stream), 0u);
  EXPECT_NE(r.Eof(stream), 0);
  EXPECT_EQ(r.Seek(stream, 10, 0), 0);
  EXPECT_EQ(r.Eof(stream), 0);
  EXPECT_EQ(r.IdleCheck(stream), 1);
  EXPECT_EQ(r.Close(stream), 0);
  EXPECT_EQ(r.Tell(stream), -1);  // the handle is gone
}

}  // namespace
