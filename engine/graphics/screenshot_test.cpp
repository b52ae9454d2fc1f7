// SaveScreenshot: the PNG holds what was presented, pixel for pixel, on both
// render paths at both depths; numbered shots go beside the log; bad calls
// fail with a log line.
#include <png.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/graphics/screen.h"
#include "tests/support/hardware_test_support.h"
#include "tests/support/temp_dir.h"

namespace tesra::testing {
namespace {

// The PNG's pixels as 0x00RRGGBB, or empty when it cannot be read.
FrameCopy ReadPng(const std::string& path) {
  FrameCopy copy;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return copy;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return copy;
  copy.width = static_cast<int>(image.width);
  copy.height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    copy.pixels.push_back(static_cast<uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  return copy;
}

// Something of every colour channel and a gradient a 16-bit screen rounds.
void DrawScene() {
  SetBackgroundColor(10, 20, 30);
  ClearTargetScreen(nullptr);
  for (int i = 0; i < 64; ++i) DrawRect(i * 10, 0, i * 10 + 10, 200, PackColor(i * 4, 255 - i * 4, i * 2), 1);
  DrawRect(100, 250, 300, 400, PackColor(255, 0, 0), 1);
  DrawRect(350, 250, 600, 470, PackColor(0, 200, 90), 0);
  DrawTextString(20, 420, "Screenshot", PackColor(255, 255, 0), 0);
}

class ScreenshotTest : public ::testing::TestWithParam<std::tuple<const char*, int>> {
 protected:
  void TearDown() override { StopEngine(); }
};

TEST_P(ScreenshotTest, HoldsThePresentedFrame) {
  const auto [renderer, depth] = GetParam();
  if (std::string(renderer) == "hardware" && !platform::virtual_render_device::Usable())
    GTEST_SKIP() << "no EGL device can be made on this machine";
  ASSERT_TRUE(StartEngine(renderer, depth, depth));
  ASSERT_EQ(graphics::HardwareMode(), std::string(renderer) == "hardware");
  DrawScene();
  ASSERT_EQ(PresentScreen(), 0);
  FrameCopy shown = FrameCopy::Last();
  ASSERT_EQ(shown.width, 640);
  std::string path = WorkingFolder() + "/shot.png";
  ASSERT_EQ(SaveScreenshot(path.c_str()), 0) << EngineLog();
  FrameCopy saved = ReadPng(path);
  for (uint32_t& pixel : shown.pixels) pixel &= 0xFFFFFF;
  EXPECT_TRUE(SameFrames(saved, shown));

  // Numbered shots beside the log, one name each.
  ASSERT_EQ(SaveScreenshot(nullptr), 0);
  ASSERT_EQ(SaveScreenshot(nullptr), 0);
  EXPECT_TRUE(SameFrames(ReadPng(WorkingFolder() + "/ScreenShot000.png"), shown));
  EXPECT_TRUE(SameFrames(ReadPng(WorkingFolder() + "/ScreenShot001.png"), shown));

  EXPECT_EQ(SaveScreenshot((WorkingFolder() + "/no/such/folder/shot.png").c_str()), -1);
  EXPECT_NE(EngineLog().find("SaveScreenshot: cannot write"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(PathsAndDepths, ScreenshotTest,
                         ::testing::Combine(::testing::Values("software", "hardware"), ::testing::Values(32, 16)));

TEST(Screenshot, FailsBeforeGraphicsStart) { EXPECT_EQ(SaveScreenshot("shot.png"), -1); }

}  // namespace
}  // namespace tesra::testing
