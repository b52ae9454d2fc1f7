// Draw targets on the render device against the software renderer: an
// image derived from a draw-target image is a rectangle of its parent's
// pixels, so drawing into it (clears, rectangles, pictures, a draw area)
// lands in that rectangle and nowhere else, on both render paths alike.
#include <string>
#include <vector>

#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

// Texel (x, y) has red 8 + 16x and green 8 + 16y. Made without the
// transparent colour, so that at depth 16 the texture keeps the screen's
// 5-6-5 layout (the one-bit alpha layout would keep 5 bits of green).
int MakeCoordinateImage(int width, int height) {
  RasterImage picture{};
  if (CreateXRGB8RasterImage(width, height, &picture) != 0) return -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetRasterPixel(&picture, x, y, 8 + 16 * x, 8 + 16 * y, 200, 0);
  SetImageCreateUseTransparentColor(0);
  int handle = CreateImageFromRaster(&picture, nullptr);
  SetImageCreateUseTransparentColor(1);
  ReleaseRasterImage(&picture);
  return handle;
}

struct Frames {
  std::vector<FrameCopy> frames;
  std::vector<std::string> notes;  // what a path got wrong on the way
};

// The parent 128 x 64 with its derived part at (32, 16), 40 x 20: ground in
// the parent, then drawing into the part, then both shown on the screen.
Frames DrawIntoADerivedTarget(const char* renderer, int depth) {
  Frames out;
  auto note = [&](bool ok, const char* what) {
    if (!ok) out.notes.push_back(std::string(renderer) + ": " + what);
  };
  if (!StartEngine(renderer, depth, depth)) {
    out.notes.push_back(std::string(renderer) + ": no start");
    return out;
  }
  note(graphics::HardwareMode() == (std::string(renderer) == "hardware"), "render path");
  int picture = MakeCoordinateImage(12, 10);
  SetImageCreateDrawTarget(1);
  int parent = CreateImage(128, 64);
  SetImageCreateDrawTarget(0);
  int part = CreateDerivedImage(32, 16, 40, 20, parent);
  note(picture >= 0 && parent >= 0 && part >= 0, "images");

  note(SelectTargetScreen(parent) == 0, "parent selected");
  SetBackgroundColor(30, 60, 90);
  ClearTargetScreen(nullptr);
  DrawRect(0, 0, 128, 64, PackColor(250, 250, 250), 0);
  DrawRect(20, 8, 100, 50, PackColor(200, 40, 40), 1);

  note(SelectTargetScreen(part) == 0, "part selected");
  int width = 0, height = 0;
  GetImageSize(part, &width, &height);
  note(width == 40 && height == 20, "part size");
  const graphics::DrawArea& area = graphics::State().drawArea;
  note(area.left == 0 && area.top == 0 && area.right == 40 && area.bottom == 20, "the part's draw area");
  SetBackgroundColor(0, 120, 0);
  ClearTargetScreen(nullptr);  // the part only
  DrawRect(0, 0, 40, 20, PackColor(0, 0, 248), 0);
  DrawRect(-10, 12, 60, 30, PackColor(248, 248, 0), 1);  // beyond the part
  DrawImage(30, -4, picture, 0);                         // beyond the part
  DrawImage(4, 3, picture, 0);
  SetBackgroundColor(248, 0, 248);
  ScreenRect corner{34, 0, 80, 6};  // reaches beyond the part
  ClearTargetScreen(&corner);
  SetDrawArea(2, 2, 30, 18);
  DrawRect(-100, 10, 100, 11, PackColor(0, 248, 248), 1);
  DrawRect(25, -50, 26, 50, PackColor(0, 248, 248), 1);

  note(SelectTargetScreen(ScreenBack) == 0, "back screen selected");
  SetBackgroundColor(10, 10, 10);
  ClearTargetScreen(nullptr);
  DrawImage(100, 100, parent, 0);
  DrawImage(300, 100, part, 0);
  note(PresentScreen() == 0, "present");
  out.frames.push_back(FrameCopy::Last());
  StopEngine();
  return out;
}

class DerivedTargetAgainstSoftware : public ::testing::TestWithParam<int> {};

TEST_P(DerivedTargetAgainstSoftware, DrawingLandsInTheDerivedRectangleOfTheParent) {
  if (!platform::virtual_render_device::Usable())
    GTEST_SKIP() << "no EGL device can be made on this machine";
  const int depth = GetParam();
  Frames software = DrawIntoADerivedTarget("software", depth);
  Frames hardware = DrawIntoADerivedTarget("hardware", depth);
  EXPECT_TRUE(software.notes.empty()) << software.notes.front();
  EXPECT_TRUE(hardware.notes.empty()) << hardware.notes.front();
  ASSERT_EQ(software.frames.size(), 1u);
  ASSERT_EQ(hardware.frames.size(), 1u);
  const FrameCopy& frame = software.frames[0];
  // The scene does what it means to: the parent keeps its ground around the
  // part, the part holds what was drawn into it, and the part drawn alone
  // shows the same pixels.
  auto at = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * frame.width + x]; };
  const uint32_t ground = at(100 + 20, 100 + 8), green = at(100 + 33, 100 + 17);
  EXPECT_NE(ground, green);
  EXPECT_EQ(at(100 + 28, 100 + 30), ground);  // left of the part
  EXPECT_EQ(at(100 + 72, 100 + 30), ground);  // right of the part
  EXPECT_EQ(at(100 + 40, 100 + 36), ground);  // below the part
  EXPECT_EQ(at(100 + 65, 100 + 14), ground);  // above the part
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(at(300 + x, 100 + y), at(100 + 32 + x, 100 + 16 + y)) << x << ", " << y;
  EXPECT_TRUE(SameFrames(hardware.frames[0], software.frames[0]));
}

INSTANTIATE_TEST_SUITE_P(Depths, DerivedTargetAgainstSoftware, ::testing::Values(32, 16));

}  // namespace
}  // namespace tesra::testing
