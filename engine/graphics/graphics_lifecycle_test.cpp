// Starting, restarting and the screen-mode change: sizes, the 320 x 240
// emulation, and the images a change deletes.
#include <thread>
#include "tests/support/graphics_test_support.h"

#include "engine/runtime/main_window.h"
#include "engine/platform/present.h"

namespace tesra::testing {
namespace {

using LifecycleTest = GraphicsTest;

TEST_P(LifecycleTest, StartingTwiceDoesNothingTheSecondTime) {
  int handle = CreateImage(4, 4);
  image::MEMIMG* screen = &graphics::PrimaryMemImg();
  uint8_t* pixels = screen->pixels;
  EXPECT_EQ(graphics::StartGraphics(), 0);
  EXPECT_EQ(graphics::PrimaryMemImg().pixels, pixels);
  EXPECT_EQ(DeleteImage(handle), 0);
  EXPECT_EQ(graphics::ColorDepth(), GetParam());
  EXPECT_EQ(image::MemImgBytesPerPixel(screen), GetParam() / 8);
  EXPECT_TRUE(image::IsMemImgValid(&graphics::TextWorkImage()));
  EXPECT_EQ(graphics::TextAlphaWorkImage().base->alphaFlag, 1);
}

TEST_P(LifecycleTest, ScreenModeChangeResizesAndDeletesEveryImage) {
  int handle = CreateImage(4, 4);
  int lost = 0;
  SetImageLostFlag(handle, &lost);
  ASSERT_EQ(SetScreenMode(800, 600, -1, -1), 0);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(graphics::LiveImageCount(), 0);
  EXPECT_EQ(graphics::PrimaryMemImg().width, 800);
  EXPECT_EQ(graphics::PrimaryMemImg().height, 600);
  EXPECT_EQ(graphics::CurrentDrawArea().right, 800);
  EXPECT_EQ(DrawRect(0, 0, 800, 600, PackColor(255, 255, 255), 1), 0);
  EXPECT_EQ(At(799, 599), Colour(255, 255, 255));
  // 画面モード変更処理は正常に終了しました
  EXPECT_NE(EngineLog().find("\211\346\226\312\203\202\201[\203h\225\317\215X\217\210\227\235\202\315\220\263\217\355\202\311\217I\227\271\202\265\202\334\202\265\202\275"),
            std::string::npos);
  EXPECT_EQ(SetScreenMode(0, 600, -1, -1), -1);
}

TEST_P(LifecycleTest, ScreenModeChangeKeepsTheDefaultFontSizeAndThickness) {
  ASSERT_EQ(SetDefaultFontSize(nullptr, 24, 3), 0);
  const int before = GetDefaultFontHandle();
  ASSERT_EQ(SetScreenMode(800, 600, -1, -1), 0);
  int size = 0, thickness = 0;
  ASSERT_EQ(GetFontParameters(nullptr, &size, &thickness, GetDefaultFontHandle()), 0);
  EXPECT_EQ(size, 24);
  EXPECT_EQ(thickness, 3);
  // The fonts were ended and started again: the old default handle is gone.
  EXPECT_EQ(IsFontHandleValid(before), 0);
  EXPECT_EQ(SetScreenMode(640, 480, 24, -1), -1);
  ASSERT_EQ(SetScreenMode(640, 480, -1, -1), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, LifecycleTest, ::testing::Values(16, 32));

TEST(GraphicsFullScreen, StartAt320x240RunsAt640x480WithTheEmulation) {
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(0);
  graphics::SetScreenSize(320, 240);
  ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
  EXPECT_EQ(graphics::ScreenWidth(), 640);
  EXPECT_EQ(graphics::ScreenHeight(), 480);
  EXPECT_TRUE(graphics::Emulation320x240());
  SelectTargetScreen(ScreenBack);
  DrawRect(0, 0, 320, 240, PackColor(255, 255, 255), 1);
  ASSERT_EQ(PresentScreen(), 0);
  // The top-left quarter fills the 640 x 480 screen.
  const platform::virtual_present::Frame& frame = platform::virtual_present::LastFrame();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  EXPECT_EQ(frame.pixels[479 * 640 + 639], 0xFFFFFFu);
  TerminateEngine();
  graphics::SetScreenSize(0, 0);
  graphics::SetEmulation320x240(false);
}

// Switching away from a full-screen program gives the desktop its own mode
// back; switching to it again sets the screen mode again, unless the window
// stays minimised.
TEST(GraphicsFullScreen, ActivationRestoresTheScreenModeUnlessMinimised) {
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(0);
  ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
  platform::Window* window = core::MainWindowState().mainWindow;
  const int handle = CreateImage(4, 4);
  ASSERT_NE(handle, -1);
  EXPECT_EQ(platform::virtual_desktop::CurrentMode().width, 640);

  // The main loop would wait while the program is inactive; a pass on
  // another thread takes the deactivation without waiting.
  auto switchAway = [] {
    platform::virtual_desktop::SetActive(false);
    std::thread([] { PumpMessages(); }).join();
  };
  switchAway();
  EXPECT_EQ(platform::virtual_desktop::CurrentMode().width, 1920);
  EXPECT_TRUE(platform::IsMinimized(window));

  // Activated while still minimised: nothing is restored.
  platform::virtual_desktop::SetActive(true);
  PumpMessages();
  EXPECT_EQ(platform::virtual_desktop::CurrentMode().width, 1920);

  // The user brings the window back.
  switchAway();
  platform::ShowWindow(window, platform::ShowCommand::Restore);
  platform::virtual_desktop::SetActive(true);
  PumpMessages();
  const platform::DisplayMode mode = platform::virtual_desktop::CurrentMode();
  EXPECT_EQ(mode.width, 640);
  EXPECT_EQ(mode.height, 480);
  // Software images keep their pixels and handles across the restore.
  EXPECT_EQ(DeleteImage(handle), 0);
  EXPECT_EQ(DrawRect(0, 0, 640, 480, PackColor(255, 255, 255), 1), 0);
  TerminateEngine();
}

}  // namespace
}  // namespace tesra::testing
