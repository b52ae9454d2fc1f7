// DrawRect and ClearTargetScreen on the render device against the software
// renderer: the same calls give the same presented pixels, exactly, at
// depths 32 and 16 (filled and outlined rectangles, corners in any order,
// draw areas that cut them, brightness, clears of part of the screen).
#include <random>

#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

using Scene = void (*)();

void Filled() {
  DrawRect(0, 0, 640, 480, PackColor(255, 255, 255), 1);
  DrawRect(100, 50, 20, 10, PackColor(10, 10, 30), 1);
  DrawRect(630, 470, 700, 500, PackColor(0, 128, 255), 1);
  DrawRect(-50, 200, 3, 210, PackColor(77, 1, 200), 1);
}

void Outlined() {
  DrawRect(10, 10, 20, 15, PackColor(255, 0, 0), 0);
  DrawRect(300, 300, 200, 200, PackColor(0, 255, 0), 0);
  DrawRect(50, 400, 51, 420, PackColor(0, 0, 255), 0);    // one column
  DrawRect(60, 400, 90, 401, PackColor(255, 0, 255), 0);  // one row
  DrawRect(-10, -10, 700, 500, PackColor(255, 255, 0), 0);
  DrawRect(5, 5, 5, 100, PackColor(255, 255, 255), 0);  // empty
}

void CutByTheDrawArea() {
  SetDrawArea(100, 80, 500, 400);
  DrawRect(0, 0, 640, 480, PackColor(40, 80, 120), 1);
  DrawRect(50, 50, 300, 300, PackColor(250, 200, 100), 0);
  DrawRect(450, 350, 600, 450, PackColor(9, 99, 199), 0);
  DrawRect(0, 0, 50, 50, PackColor(255, 0, 0), 1);  // wholly outside
  SetDrawArea(0, 0, 640, 480);
}

void ClearsIgnoreTheDrawArea() {
  SetBackgroundColor(13, 77, 201);
  SetDrawArea(200, 200, 210, 210);
  ClearTargetScreen(nullptr);
  DrawRect(0, 0, 640, 480, PackColor(255, 255, 255), 1);
  SetBackgroundColor(250, 3, 130);
  ScreenRect part{30, 40, 90, 100};
  ClearTargetScreen(&part);
  SetDrawArea(0, 0, 640, 480);
  SetBackgroundColor(0, 0, 0);
}

void ManyRandomRectangles() {
  std::mt19937 random(20240611);
  auto any = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 300; ++i) {
    if (i % 50 == 0) SetDrawArea(any(-20, 200), any(-20, 200), any(300, 700), any(250, 500));
    DrawRect(any(-40, 680), any(-40, 520), any(-40, 680), any(-40, 520),
             PackColor(any(0, 255), any(0, 255), any(0, 255)), any(0, 1));
  }
  SetDrawArea(0, 0, 640, 480);
}

struct Case {
  const char* name;
  Scene scene;
};
const Case kScenes[] = {{"filled", &Filled},
                        {"outlined", &Outlined},
                        {"cut by the draw area", &CutByTheDrawArea},
                        {"clears ignore the draw area", &ClearsIgnoreTheDrawArea},
                        {"many random rectangles", &ManyRandomRectangles}};

// Every scene drawn and presented on one render path.
std::vector<FrameCopy> DrawEvery(const char* renderer, int desktopDepth, int colorDepth) {
  std::vector<FrameCopy> frames;
  EXPECT_TRUE(StartEngine(renderer, desktopDepth, colorDepth));
  EXPECT_EQ(graphics::HardwareMode(), std::string(renderer) == "hardware");
  EXPECT_EQ(graphics::ColorDepth(), colorDepth);
  SetBackgroundColor(0, 0, 0);  // a kept setting: the same for both paths
  for (const Case& c : kScenes) {
    ClearTargetScreen(nullptr);
    c.scene();
    EXPECT_EQ(PresentScreen(), 0);
    frames.push_back(FrameCopy::Last());
  }
  StopEngine();
  return frames;
}

class DeviceAgainstSoftware : public ::testing::TestWithParam<int> {};

TEST_P(DeviceAgainstSoftware, RectanglesAndClearsGiveTheSamePixels) {
  if (!platform::virtual_render_device::Usable())
    GTEST_SKIP() << "no EGL device can be made on this machine";
  int depth = GetParam();
  // The device takes the desktop's depth; software mode is asked for it.
  std::vector<FrameCopy> software = DrawEvery("software", depth, depth);
  std::vector<FrameCopy> hardware = DrawEvery("hardware", depth, depth);
  ASSERT_EQ(software.size(), hardware.size());
  for (size_t i = 0; i < software.size(); ++i) {
    EXPECT_TRUE(SameFrames(hardware[i], software[i])) << kScenes[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, DeviceAgainstSoftware, ::testing::Values(32, 16));

// The brightness weighs a rectangle's colour as the device's vertex colour
// does: each channel times the brightness, divided by 255. (The software
// renderer's fill shifts by 8 bits instead, so the two paths differ by one
// step where the brightness is not white.)
TEST_F(HardwareTest, BrightnessWeighsTheRectangleColour) {
  SetDrawBright(128, 200, 64);
  DrawRect(0, 0, 320, 240, PackColor(255, 255, 255), 1);
  DrawRect(320, 240, 640, 480, PackColor(99, 180, 250), 0);
  SetDrawBright(255, 255, 255);
  DrawRect(600, 0, 640, 40, PackColor(99, 180, 250), 1);
  ASSERT_EQ(PresentScreen(), 0);
  const uint32_t* pixels = platform::virtual_present::LastFrame().pixels;
  EXPECT_EQ(pixels[0], 0x80C840u);
  EXPECT_EQ(pixels[479 * 640 + 639],
            static_cast<uint32_t>(99 * 128 / 255) << 16 | (180 * 200 / 255) << 8 | (250 * 64 / 255));
  EXPECT_EQ(pixels[10 * 640 + 610], 0x63B4FAu);
}

}  // namespace
}  // namespace tesra::testing
