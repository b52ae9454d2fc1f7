// Names that are not regular files (a FIFO, a device) are refused at once
// wherever the engine opens outside files for reading: plain streams in
// every mode, archives standing in for a folder, and pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/core/tracked_alloc.h"
#include "engine/file/archive.h"
#include "engine/file/stream_table.h"
#include "engine/tesra.h"
#include "tests/support/blocking_guard.h"
#include "tests/support/file_test_support.h"

namespace {

using tesra::file::test::MakeFile;
using tesra::testing::FinishesWithoutBlocking;
using tesra::testing::WorkingFolder;

// The full path is returned so that a test can also hand it to FinishesWithoutBlocking. A failing
// mkfifo is reported without ending the test, since ASSERT_EQ cannot be used in a function that
// returns a value.
std::string MakeFifo(const std::string& name) {
  std::string path = WorkingFolder() + "/" + name;
  EXPECT_EQ(0, mkfifo(path.c_str(), 0600)) << path;
  return path;
}

TEST(SpecialFiles, StreamsRefuseFifosAndDevicesInEveryMode) {
  const std::string fifo = MakeFifo("pipe.bin");
  // Counted after the FIFO exists and before the first open, so the later comparison shows any
  // block that a refused open leaves behind.
  const uint32_t blocksBefore = tesra::core::LiveBlockCount();
  struct Mode {
    int useCache, asynchronous;
  };
  const Mode modes[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  EXPECT_TRUE(FinishesWithoutBlocking(
      [&] {
        for (const Mode& mode : modes) {
          SCOPED_TRACE(::testing::Message() << "cache " << mode.useCache << ", asynchronous " << mode.asynchronous);
          // The upper-case spelling differs from the FIFO's name only in case, so the refusal also
          // has to hold if the lookup ignores case.
          for (const char* name : {"pipe.bin", "PIPE.BIN", "/dev/null", "/dev/zero"}) {
            StreamHandle h = StreamOpen(name, mode.useCache, 1, mode.asynchronous);
            EXPECT_EQ(h, 0u) << name;
            // A handle that was wrongly given out is closed, so one failure does not also upset
            // the file and block counts below.
            if (h) StreamClose(h);
          }
        }
      },
      {fifo}));
  EXPECT_EQ(tesra::file::OpenFileCount(), 0);
  EXPECT_EQ(tesra::core::LiveBlockCount(), blocksBefore);
  // A regular file beside them still opens.
  MakeFile("plain.bin", "bytes");
  StreamHandle h = StreamOpen("plain.bin", 0, 1, 0);
  ASSERT_NE(h, 0u);
  StreamClose(h);
}

// The FIFO has the name an archive standing in for the folder pics would have. The open has to
// pass it over and reach the real file pics/a.png.
TEST(SpecialFiles, AFifoNamedLikeAnArchiveIsNoArchive) {
  const std::string fifo = MakeFifo("pics.qpk");
  MakeFile("pics/a.png", "plain a");
  std::string read;
  EXPECT_TRUE(FinishesWithoutBlocking(
      [&] {
        for (int asynchronous : {0, 1}) {
          StreamHandle h = StreamOpen("pics/a.png", 0, 1, asynchronous);
          // Inside the lambda a failed ASSERT_NE leaves only the lambda, so the archive count at
          // the end of the test is still checked.
          ASSERT_NE(h, 0u) << "asynchronous " << asynchronous;
          char buffer[16] = {};
          // In asynchronous mode this count comes back before the bytes do. The buffer may be
          // looked at only once the idle check gives 1.
          size_t n = StreamRead(buffer, 1, sizeof buffer, h);
          while (StreamIdleCheck(h) != 1) tesra::platform::SleepMs(0);
          read.assign(buffer, n);
          StreamClose(h);
          EXPECT_EQ(read, "plain a");
        }
      },
      {fifo}));
  // Archives kept open without a user are dropped first, so a count other than zero would mean one
  // is still in use.
  ReleaseIdleArchives();
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 0);
}

TEST(SpecialFiles, PicturesRefuseFifos) {
  const std::string fifo = MakeFifo("pipe.png");
  const std::string alphaFifo = MakeFifo("plain_a.png");
  // A picture whose alpha file is a FIFO loads without its alpha.
  std::filesystem::copy_file(std::string(TESRA_SOURCE_DIR) + "/pics/Player/Body.png",
                             WorkingFolder() + "/plain.png");
  EXPECT_TRUE(FinishesWithoutBlocking(
      [&] {
        RasterImage image{}, alpha{};
        EXPECT_EQ(-1, LoadRasterImage("pipe.png", nullptr, 0, &image));
        EXPECT_EQ(-1, LoadImageWithAlpha("pipe.png", nullptr, 0, 0, nullptr, 0, &image, &alpha));
        // The alpha file for plain.png is looked for as plain_a.png, which is the FIFO here. The
        // call must give 1, not the -1 of a picture that cannot be loaded.
        EXPECT_EQ(1, LoadImageWithAlpha("plain.png", nullptr, 0, 0, nullptr, 0, &image, &alpha));
        ReleaseRasterImage(&image);
        ReleaseRasterImage(&alpha);
      },
      {fifo, alphaFifo}));
}

}  // namespace
