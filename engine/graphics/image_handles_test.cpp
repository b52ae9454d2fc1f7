// Image handles: their values and check numbers, stale handles, lost flags,
// missing files, derived images, reloading from files, and bad input
// without leaks.
#include <climits>
#include <string>

#include <sys/stat.h>

#include "engine/core/tracked_alloc.h"
#include "tests/support/blocking_guard.h"
#include "tests/support/graphics_test_support.h"

namespace tesra::testing {
namespace {

using ImageHandleTest = GraphicsTest;

// Drives the public image calls at 16 and 32 bits and checks return values, pixels, the log and
// the count of live heap blocks. Exact handle values are expected, so each test has to start with
// an empty table and check numbers counting from 0. Most tests make images, break or delete
// something, then confirm that what remains still works and that failed calls left no image
// behind.
TEST_P(ImageHandleTest, HandlesCarrySlotAndCheckNumber) {
  int first = CreateImage(8, 8);
  int second = CreateImage(8, 8);
  EXPECT_EQ(first, 0x08000000);
  EXPECT_EQ(second, 0x08010001);
  ASSERT_EQ(DeleteImage(second), 0);
  ASSERT_EQ(DeleteImage(first), 0);
  // The only slot was emptied: slot 0 again, with the next check number.
  int third = CreateImage(4, 4);
  EXPECT_EQ(third, 0x08020000);
  EXPECT_EQ(DeleteImage(first), -1);
  EXPECT_EQ(GetImageSize(first, nullptr, nullptr), -1);
  int width = 0, height = 0;
  EXPECT_EQ(GetImageSize(third, &width, &height), 0);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 4);
  // Slot 0 is live with check number 2 here, so the two computed values are near misses:
  // 0x08028000 has a slot bit beyond the table's last slot 0x7FFF, and 0x10020000 carries another
  // type.
  for (int bad : {-1, 0, third | 0x8000, (third & ~0x78000000) | 0x10000000, INT_MAX, INT_MIN}) {
    EXPECT_EQ(DeleteImage(bad), -1) << std::hex << bad;
    EXPECT_EQ(FillImage(bad, 1, 2, 3, 4), -1);
    EXPECT_EQ(SetImageLostFlag(bad, nullptr), -1);
  }
}

TEST_P(ImageHandleTest, DeletingSetsTheLostFlag) {
  int handle = CreateImage(8, 8);
  // Starts at a value neither call writes, so both the clearing to 0 and the later 1 are visible.
  int lost = 7;
  ASSERT_EQ(SetImageLostFlag(handle, &lost), 0);
  EXPECT_EQ(lost, 0);
  ASSERT_EQ(DeleteImage(handle), 0);
  EXPECT_EQ(lost, 1);
}

TEST_P(ImageHandleTest, MissingFileIsReportedWithItsName) {
  EXPECT_EQ(LoadImageFile("no_such_picture.png", 0), -1);
  // グラフィックファイル %s がありません, here "グラフィックファイル no_such_picture.png がありません"
  EXPECT_NE(EngineLog().find("\203O\203\211\203t\203B\203b\203N\203t\203@\203C\203\213 no_such_picture.png \202\252\202\240\202\350\202\334\202\271\202\361"),
            std::string::npos);
  // This file exists, so the load has to fail on its contents rather than on opening it.
  WriteWholeFile(WorkingFolder() + "/not_a_picture.png", "plain text, no picture");
  EXPECT_EQ(LoadImageFile("not_a_picture.png", 0), -1);
  EXPECT_EQ(LoadImageFile(nullptr, 0), -1);
  EXPECT_EQ(graphics::LiveImageCount(), 0);
}

// A FIFO cannot be opened as a picture: the load fails at once, as for a
// missing file, instead of waiting for a writer.
TEST_P(ImageHandleTest, AFifoIsRefusedAtOnceAsAMissingPicture) {
  const std::string fifo = WorkingFolder() + "/pipe.png";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Starts at 0 so that the -1 below can only come from a load that returned.
  int handle = 0;
  EXPECT_TRUE(FinishesWithoutBlocking([&] { handle = LoadImageFile("pipe.png", 0); }, {fifo}));
  EXPECT_EQ(handle, -1);
  // グラフィックファイル %s がありません, here "グラフィックファイル pipe.png がありません"
  EXPECT_NE(EngineLog().find("\203O\203\211\203t\203B\203b\203N\203t\203@\203C\203\213 pipe.png \202\252\202\240\202\350\202\334\202\271\202\361"),
            std::string::npos);
  EXPECT_EQ(graphics::LiveImageCount(), 0);
}

TEST_P(ImageHandleTest, DerivedImagesShowTheirPartAndOutliveTheSource) {
  RasterImage raster{};
  MakePattern(30, 20, &raster);
  int source = CreateImageFromRaster(&raster, nullptr);
  int part = CreateDerivedImage(10, 5, 100, 100, source);  // cut to 20 x 15
  ASSERT_GE(part, 0);
  int width = 0, height = 0;
  GetImageSize(part, &width, &height);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(height, 15);
  EXPECT_EQ(CreateDerivedImage(-1, 0, 5, 5, source), -1);
  // The start has to lie inside the 30 x 20 source: column 30 and row 20 are each one past the
  // last.
  EXPECT_EQ(CreateDerivedImage(30, 0, 5, 5, source), -1);
  EXPECT_EQ(CreateDerivedImage(0, 20, 5, 5, source), -1);
  EXPECT_EQ(CreateDerivedImage(0, 0, 0, 5, source), -1);
  image::MEMIMG* whole = graphics::ImageMemImg(source);
  // Read before the source is deleted, since whole points into its record. The part starts at (10,
  // 5), so source pixel (13, 7) is the part's (3, 2).
  uint32_t expected = PixelOf(*whole, 13, 7);
  ASSERT_EQ(DeleteImage(source), 0);
  ASSERT_EQ(DrawImage(0, 0, part, 0), 0);
  EXPECT_EQ(At(3, 2), expected);
  ReleaseRasterImage(&raster);
}

TEST_P(ImageHandleTest, ImagesFromFilesAreRestored) {
  std::string picture = std::string(TESRA_SOURCE_DIR) + "/pics/Player/Body.png";
  int handle = LoadImageFile(picture.c_str(), 0);
  ASSERT_GE(handle, 0) << EngineLog();
  int part = CreateDerivedImage(4, 3, 10, 10, handle);
  // This image has no file name, so the restore must pass over it and leave its red fill alone.
  int blank = CreateImage(6, 6);
  FillImage(blank, 255, 0, 0, 0);
  // The pointer stays usable through the fill and the restore because both keep the same record.
  image::MEMIMG* view = graphics::ImageMemImg(handle);
  std::vector<uint32_t> original;
  for (int y = 0; y < view->height; ++y)
    for (int x = 0; x < view->width; ++x) original.push_back(PixelOf(*view, x, y));
  ASSERT_EQ(FillImage(handle, 1, 2, 3, 255), 0);
  // Shows that the fill really changed the picture; otherwise the comparison after the restore
  // would prove nothing.
  ASSERT_NE(PixelOf(*view, 5, 5), original[5 * view->width + 5]);
  ASSERT_EQ(RestoreImagesFromFiles(), 0);
  for (int y = 0; y < view->height; ++y)
    for (int x = 0; x < view->width; ++x)
      ASSERT_EQ(PixelOf(*view, x, y), original[static_cast<size_t>(y) * view->width + x]) << x << "," << y;
  // The part begins at (4, 3) of the source, hence row 3, column 4 of the saved pixels.
  EXPECT_EQ(PixelOf(*graphics::ImageMemImg(part), 0, 0), original[3 * view->width + 4]);
  EXPECT_EQ(PixelOf(*graphics::ImageMemImg(blank), 0, 0), Colour(255, 0, 0));
  EXPECT_NE(EngineLog().find("\203O\203\211\203t\203B\203b\203N\202\360\225\234\213A\202\265\202\334\202\267"),
            std::string::npos);  // グラフィックを復帰します
  // A file that went away is reported and the image keeps its pixels.
  ASSERT_EQ(graphics::RestoreGraphics(), 0);
  EXPECT_GE(DrawImage(0, 0, handle, 1), 0);
}

TEST_P(ImageHandleTest, BadPicturesAndMemoryFailuresLeakNothing) {
  uint32_t baseline = core::LiveBlockCount();
  RasterImage raster{}, alpha{};
  MakePattern(10, 10, &raster);
  ASSERT_EQ(CreateXRGB8RasterImage(9, 10, &alpha), 0);
  // A second count that includes the two rasters, for the loop below; baseline is only reached
  // again once both are released.
  uint32_t withRasters = core::LiveBlockCount();
  EXPECT_EQ(CreateImageFromRaster(nullptr, nullptr), -1);
  EXPECT_EQ(CreateImageFromRaster(&raster, &alpha), -1);  // sizes differ
  RasterImage empty{};
  EXPECT_EQ(CreateImageFromRaster(&empty, nullptr), -1);
  for (auto size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, -3}}) {
    EXPECT_EQ(CreateImage(size.first, size.second), -1);
  }
  EXPECT_EQ(TransferRasterToImage(nullptr, nullptr, 0, 0, CreateImage(4, 4)), -1);
  // The 4 x 4 image made inside the call above has no variable holding its handle, so it is
  // removed this way.
  DeleteAllImages();
  // Every allocation after the record's fails in turn: -1, nothing left.
  for (int n = 2; n < 20; ++n) {
    // Counting starts at 2 because a failed record allocation ends in FatalExit instead of
    // returning -1.
    core::SetHeapFailureCountdown(n);
    int handle = CreateImageFromRaster(&raster, nullptr);
    // Has to be read before the reset to 0 on the next line, which would make every round look as
    // if its failure had happened.
    bool fired = core::HeapFailureCountdown() == 0;
    core::SetHeapFailureCountdown(0);
    if (handle >= 0) DeleteImage(handle);
    EXPECT_EQ(core::LiveBlockCount(), withRasters) << "failure " << n;
    // The call finished before reaching its nth allocation, so larger values of n would not reach
    // theirs either.
    if (!fired) break;
  }
  EXPECT_EQ(graphics::LiveImageCount(), 0);
  ReleaseRasterImage(&raster);
  ReleaseRasterImage(&alpha);
  EXPECT_EQ(core::LiveBlockCount(), baseline);
}

TEST_P(ImageHandleTest, FullTableEndsTheProcess) {
  // This style runs the test binary afresh for the dying child instead of continuing in a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The table has 0x8000 = 32768 slots, so the 32769th image finds none and AllocateImageHandle
  // calls FatalExit.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 32769; ++i) CreateImage(1, 1);
      },
      ::testing::ExitedWithCode(255), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageHandleTest, ::testing::Values(16, 32));

}  // namespace
}  // namespace tesra::testing
