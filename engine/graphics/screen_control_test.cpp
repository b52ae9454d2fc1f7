// The draw target and draw area, clearing, presenting into the virtual
// window, and frame pacing measured on the virtual vertical-blank clock.
#include "engine/runtime/main_window.h"
#include "engine/platform/present.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "tests/support/graphics_test_support.h"

namespace tesra::testing {
namespace {

using ScreenTest = GraphicsTest;

// The float edges and the clip the software renderer reads go with the
// integer edges.
void ExpectArea(int left, int top, int right, int bottom, int empty) {
  const graphics::DrawArea& a = graphics::CurrentDrawArea();
  EXPECT_EQ(a.left, left);
  EXPECT_EQ(a.top, top);
  EXPECT_EQ(a.right, right);
  EXPECT_EQ(a.bottom, bottom);
  EXPECT_EQ(a.empty, empty);
  // Exact comparison works because edges of a few hundred pixels have an exact float value.
  EXPECT_EQ(a.leftF, static_cast<float>(left));
  EXPECT_EQ(a.topF, static_cast<float>(top));
  EXPECT_EQ(a.rightF, static_cast<float>(right));
  EXPECT_EQ(a.bottomF, static_cast<float>(bottom));
  const image::MemImgRect& clip = graphics::CurrentDrawState().drawArea;
  EXPECT_EQ(clip.left, left);
  EXPECT_EQ(clip.top, top);
  EXPECT_EQ(clip.right, right);
  EXPECT_EQ(clip.bottom, bottom);
}

// SetDrawArea first swaps reversed corners, then clamps each edge to the target size. So (100, 50,
// 20, 10) becomes 20..100 by 10..50, and on the 640x480 screen (-10, -10, 5000, 5000) becomes the
// whole screen.
TEST_P(ScreenTest, DrawAreaIsOrderedClampedAndCanBeEmpty) {
  SetDrawArea(100, 50, 20, 10);
  ExpectArea(20, 10, 100, 50, 0);
  SetDrawArea(-10, -10, 5000, 5000);
  ExpectArea(0, 0, 640, 480, 0);
  // Equal x edges survive both steps as left 5 and right 5. The area is marked empty, and the
  // draws below must still return 0 while leaving each pixel black.
  SetDrawArea(5, 5, 5, 100);
  ExpectArea(5, 5, 5, 100, 1);
  EXPECT_EQ(DrawRect(0, 0, 640, 480, PackColor(255, 255, 255), 1), 0);
  RasterImage raster{};
  MakePattern(8, 8, &raster);
  int handle = CreateImageFromRaster(&raster, nullptr);
  EXPECT_EQ(DrawImage(5, 5, handle, 0), 0);
  EXPECT_EQ(DrawImageRotated(50, 50, 4, 4, 2.0, 1.0, handle, 0, 0), 0);
  // Covers takes the colour expected where the predicate holds, then the colour expected
  // elsewhere; with a predicate that is never true the whole screen must be 0.
  EXPECT_TRUE(Covers([](int, int) { return false; }, 0, 0));
  ReleaseRasterImage(&raster);
}

TEST_P(ScreenTest, APartNarrowsTheAreaForItsOwnDrawAndPutsItBack) {
  SetBackgroundColor(0, 0, 0);
  ClearTargetScreen(nullptr);
  // The corners are passed in reverse on purpose. The sorted edges and the given values then
  // differ, so the checks at the end can tell whether both came back.
  SetDrawArea(300, 200, 10, 20);
  RasterImage raster{};
  MakePattern(8, 8, &raster);
  int handle = CreateImageFromRaster(&raster, nullptr);
  ASSERT_GE(handle, 0);
  // The part (2, 3) to (6, 6) at (50, 60), and a part wholly outside the
  // area; every pattern pixel has some blue, so none is black.
  EXPECT_EQ(DrawImagePart(50, 60, 2, 3, 4, 3, handle, 0, 0), 0);
  EXPECT_EQ(DrawImagePart(400, 300, 0, 0, 8, 8, handle, 0, 0), 0);
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // The part is 4 wide and 3 high, so it covers x 50 to 53 and y 60 to 62.
      bool inside = x >= 50 && x < 54 && y >= 60 && y < 63;
      // Counts both kinds of error: a lit pixel outside the part and a black one inside it.
      if ((At(x, y) != 0) != inside) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  ExpectArea(10, 20, 300, 200, 0);
  const graphics::DrawArea& a = graphics::CurrentDrawArea();
  // SetDrawArea records its arguments before sorting them, so the reversed order must still be
  // here after the two part draws.
  EXPECT_EQ(a.given[0], 300);
  EXPECT_EQ(a.given[1], 200);
  EXPECT_EQ(a.given[2], 10);
  EXPECT_EQ(a.given[3], 20);
  ReleaseRasterImage(&raster);
}

// SelectTargetScreen compares the new target's size with the current one. An equal size keeps the
// clip edges, and a different size replaces them with the full target.
TEST_P(ScreenTest, SelectingKeepsTheAreaForTheSameSizeAndResetsItForAnother) {
  SetDrawArea(10, 20, 30, 40);
  ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  ExpectArea(10, 20, 30, 40, 0);
  // The switch has to be on while the image is created, because SelectTargetScreen refuses an
  // image whose texture set was not made as a draw target.
  SetImageCreateDrawTarget(1);
  int target = CreateImage(100, 60);
  SetImageCreateDrawTarget(0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SelectTargetScreen(target), 0);
  EXPECT_EQ(graphics::DrawTarget(), target);
  ExpectArea(0, 0, 100, 60, 0);
  // Drawing goes into the image, not the screen.
  EXPECT_EQ(DrawRect(0, 0, 1000, 1000, PackColor(255, 0, 0), 1), 0);
  image::MEMIMG* view = graphics::ImageMemImg(target);
  // (99, 59) is the last pixel of the 100x60 image, so the oversized rectangle was cut to the
  // image and still reached its far corner.
  EXPECT_EQ(PixelOf(*view, 99, 59), Colour(255, 0, 0));
  ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  // Going from 100x60 back to 640x480 is another change of size, so the area is the full screen
  // and not the 10, 20, 30, 40 set at the start.
  ExpectArea(0, 0, 640, 480, 0);
  EXPECT_TRUE(Covers([](int, int) { return false; }, 0, 0));
  // The image drawn onto the screen shows what was drawn into it.
  EXPECT_EQ(DrawImage(5, 5, target, 0), 0);
  EXPECT_EQ(At(5, 5), Colour(255, 0, 0));
}

TEST_P(ScreenTest, LoadedImagesAndUnknownValuesAreNotTargets) {
  RasterImage raster{};
  MakePattern(8, 8, &raster);
  int loaded = CreateImageFromRaster(&raster, nullptr);
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(SelectTargetScreen(loaded), -1);
  EXPECT_EQ(SelectTargetScreen(-1), -1);
  EXPECT_EQ(SelectTargetScreen(12345), -1);
  // A refused value returns before the target is changed, so the back screen is still selected.
  EXPECT_EQ(graphics::DrawTarget(), ScreenBack);
  // -2 comes last so that the back screen ends up selected. -3 and -5 have no known size and keep
  // the size already in place.
  for (int value : {-3, -5, -4, -2}) EXPECT_EQ(SelectTargetScreen(value), 0);
  ReleaseRasterImage(&raster);
}

TEST_P(ScreenTest, ClearIgnoresTheDrawAreaAndTakesARectangle) {
  SetBackgroundColor(10, 200, 30);
  // If clearing obeyed the draw area, only this 20x20 square would change colour.
  SetDrawArea(100, 100, 120, 120);
  EXPECT_EQ(ClearTargetScreen(nullptr), 0);
  EXPECT_TRUE(Covers([](int, int) { return true; }, Colour(10, 200, 30), 0));
  SetBackgroundColor(0, 0, 0);
  // Reaches past the 640x480 screen, so only the 40x80 pixels in the bottom right corner can
  // change.
  ScreenRect rect{600, 400, 700, 500};
  EXPECT_EQ(ClearTargetScreen(&rect), 0);
  EXPECT_TRUE(Covers([](int x, int y) { return x >= 600 && y >= 400; }, 0, Colour(10, 200, 30)));
  ScreenRect negative{-1, 0, 640, 480};  // counts as no rectangle
  EXPECT_EQ(ClearTargetScreen(&negative), 0);
  EXPECT_TRUE(Covers([](int, int) { return true; }, 0, 0));
}

TEST_P(ScreenTest, PresentedFrameEqualsTheSoftwareScreen) {
  RasterImage raster{};
  MakePattern(50, 30, &raster);
  int handle = CreateImageFromRaster(&raster, nullptr);
  SetBackgroundColor(20, 40, 60);
  ClearTargetScreen(nullptr);
  DrawRect(10, 10, 200, 100, PackColor(250, 128, 3), 1);
  DrawImageRotated(320, 240, 25, 15, 1.1, 0.7, handle, 1, 0);
  uint64_t before = platform::virtual_present::LastFrame().count;
  ASSERT_EQ(PresentScreen(), 0);
  const platform::virtual_present::Frame& frame = platform::virtual_present::LastFrame();
  ASSERT_EQ(frame.count, before + 1);
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t shown = frame.pixels[static_cast<size_t>(y) * 640 + x];
      uint32_t drawn = At(x, y);
      if (GetParam() == 16) {
        // Packs the shown 8-bit channels into 5, 6 and 5 bits to match the 16-bit screen. For
        // example (250, 128, 3) gives 31, 32 and 0, which is 0xFC00.
        shown = ((shown >> 19) & 31) << 11 | ((shown >> 10) & 63) << 5 | ((shown >> 3) & 31);
      }
      ASSERT_EQ(shown, drawn) << x << "," << y;
    }
  ReleaseRasterImage(&raster);
}

TEST_P(ScreenTest, RepaintPresentsThePaintedPartOnly) {
  ClearTargetScreen(nullptr);
  DrawRect(0, 0, 640, 480, PackColor(255, 255, 255), 1);
  // Client coordinates are scaled by the last source rectangle over the screen size. With both at
  // 640x480 the part maps to itself, 100 wide and 50 high.
  platform::WindowRect part{100, 100, 200, 150};
  ASSERT_EQ(graphics::PresentScreenRect(&part), 0);
  EXPECT_EQ(platform::virtual_present::LastFrame().width, 100);
  EXPECT_EQ(platform::virtual_present::LastFrame().height, 50);
  // Left equals right, so the mapped source has no width and the call returns -1 before reaching
  // the renderer.
  platform::WindowRect empty{100, 100, 100, 150};
  EXPECT_EQ(graphics::PresentScreenRect(&empty), -1);
}

TEST_P(ScreenTest, PresentFailsOnceTheWindowIsClosed) {
  EXPECT_EQ(PresentScreen(), 0);
  platform::virtual_desktop::ClickCloseBox(core::MainWindowState().mainWindow);
  // The click takes effect through the message queue, so messages are pumped until PumpMessages
  // reports something other than 0. PresentScreen then refuses at its first check.
  while (PumpMessages() == 0) {
  }
  EXPECT_EQ(PresentScreen(), -1);
}

TEST_P(ScreenTest, FramesArePacedOnePerVerticalBlank) {
  // Measured over the blanks of the first frames.
  EXPECT_EQ(graphics::RefreshInterval(), ~uint64_t{0});
  for (int i = 0; i < 12; ++i) ASSERT_EQ(PresentScreen(), 0);
  // At 60 blanks a second the interval is 1000000 / 60 = 16666.67 microseconds, so either
  // neighbouring whole number is accepted.
  EXPECT_GE(graphics::RefreshInterval(), 16666u);
  EXPECT_LE(graphics::RefreshInterval(), 16667u);
  ASSERT_EQ(PresentScreen(), 0);
  // These three readings are subtracted later, which keeps the warm-up frames out of the totals.
  uint64_t start = platform::VerticalBlankClock();
  uint64_t blanks = platform::virtual_present::VerticalBlankCount();
  uint64_t frames = platform::virtual_present::LastFrame().count;
  constexpr int kFrames = 3600;  // one minute
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_EQ(PresentScreen(), 0);
    // Pumping can deliver paint requests, and PaintClientArea presents for those as well, hence
    // the allowance of two extra presents below.
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(ClearTargetScreen(nullptr), 0);
  }
  uint64_t elapsed = platform::VerticalBlankClock() - start;
  // Repaints the window system asks for present (and wait) too.
  uint64_t presents = platform::virtual_present::LastFrame().count - frames;
  EXPECT_GE(presents, static_cast<uint64_t>(kFrames));
  EXPECT_LE(presents, static_cast<uint64_t>(kFrames) + 2);
  // Each present, repaint or not, must have used exactly one blank.
  EXPECT_EQ(platform::virtual_present::VerticalBlankCount() - blanks, presents);
  // One refresh interval per present, give or take the rounding of a tick.
  EXPECT_NEAR(static_cast<double>(elapsed), presents * 1e6 / 60, 2.0);
  // A frame that takes longer than one refresh waits for the following blank.
  uint64_t at = platform::VerticalBlankClock();
  // 20 ms runs past the blank at 16.67 ms, so the present has to wait for the one at 33.33 ms, two
  // intervals after the reading.
  platform::VerticalBlankSleep(20);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_NEAR(static_cast<double>(platform::VerticalBlankClock() - at), 2 * 1e6 / 60, 2.0);
  // Switched off, presenting does not wait.
  SetWaitVerticalBlank(0);
  at = platform::VerticalBlankClock();
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(platform::VerticalBlankClock(), at);
  SetWaitVerticalBlank(1);
}

// Selecting the front screen arms a 32 ms window timer. Each tick stops it, presents, and arms it
// again, so nothing appears unless messages are pumped.
TEST_P(ScreenTest, FrontScreenIsPresentedByItsTimer) {
  ASSERT_EQ(SelectTargetScreen(ScreenFront), 0);
  uint64_t before = platform::virtual_present::LastFrame().count;
  int start = GetNowMilliseconds();
  // Waiting for two presents proves that a tick arms the timer again; one would only show the
  // first arming. The 5000 ms limit ends the loop if no tick comes.
  while (platform::virtual_present::LastFrame().count < before + 2 && GetNowMilliseconds() - start < 5000) {
    ASSERT_EQ(PumpMessages(), 0);
  }
  EXPECT_GE(platform::virtual_present::LastFrame().count, before + 2);
  // Once the back screen is selected again, the timer stops presenting.
  ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  // Lets messages already waiting run before the count is read. A late tick finds another target
  // selected, stops the timer and presents nothing.
  for (int i = 0; i < 3; ++i) PumpMessages();
  uint64_t after = platform::virtual_present::LastFrame().count;
  start = GetNowMilliseconds();
  while (GetNowMilliseconds() - start < 100) PumpMessages();
  EXPECT_EQ(platform::virtual_present::LastFrame().count, after);
}

// Runs each test at both colour depths; GetParam returns the depth.
INSTANTIATE_TEST_SUITE_P(Depths, ScreenTest, ::testing::Values(16, 32));

}  // namespace
}  // namespace tesra::testing
