// The real window: under a virtual X server the engine presents its software
// screen through SDL, and a screenshot of the window's client area holds
// exactly the pixels the engine drew.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/graphics/screen.h"
#include "engine/graphics/screen_format.h"
#include "engine/platform/window.h"
#include "engine/tesra.h"
#include "tests/support/temp_dir.h"

namespace tesra::testing {
namespace {

bool HaveTool(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

class XServer {
 public:
  bool Start() {
    for (int display = 90; display < 120; ++display) {
      std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      int ready[2];
      if (pipe(ready) != 0) return false;
      pid_ = fork();
      if (pid_ == 0) {
        setpgid(0, 0);  // the server and its shell go down together
        close(ready[0]);
        // Xvfb tells its parent it accepts clients by SIGUSR1 when that
        // signal is ignored at start; here a helper shell waits instead.
        std::string name = ":" + std::to_string(display);
        std::string fd = std::to_string(ready[1]);
        execlp("sh", "sh", "-c",
               ("trap 'echo >&" + fd + "' USR1; (trap '' USR1; exec Xvfb " + name +
                " -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1) & wait; wait")
                   .c_str(),
               nullptr);
        _exit(127);
      }
      close(ready[1]);
      char byte;
      bool up = read(ready[0], &byte, 1) == 1;
      close(ready[0]);
      if (up) {
        display_ = ":" + std::to_string(display);
        return true;
      }
      Stop();
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Presents the frame a few times (the server shows it once the window has
// been painted), then takes the whole screen into picture and the client
// area's top-left corner on that screen into originX/originY.
void PresentAndShootScreen(const XServer& server, RasterImage* picture, int* originX, int* originY) {
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(PresentScreen(), 0);
    PumpMessages();
  }
  *originX = *originY = 0;
  ASSERT_TRUE(platform::ClientToScreen(core::MainWindowState().mainWindow, originX, originY));
  std::string shot = WorkingFolder() + "/shot.png";
  std::string command = "DISPLAY=" + server.Display() + " import -window root " + shot;
  ASSERT_EQ(system(command.c_str()), 0);
  ASSERT_EQ(LoadRasterImage(shot.c_str(), nullptr, 0, picture), 0);
}

TEST(PresentOnX11, ScreenshotOfTheWindowEqualsTheDrawnFrame) {
  if (!HaveTool("Xvfb") || !HaveTool("import")) GTEST_SKIP() << "Xvfb or import missing";
  XServer server;
  ASSERT_TRUE(server.Start());
  setenv("DISPLAY", server.Display().c_str(), 1);
  ChangeWindowMode(1);
  ASSERT_EQ(InitializeEngine(), 0);
  ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  // A picture with a different colour in every 8 x 8 block, at depth 16.
  for (int y = 0; y < 480; y += 8)
    for (int x = 0; x < 640; x += 8)
      DrawRect(x, y, x + 8, y + 8, PackColor(x * 255 / 640, y * 255 / 480, (x ^ y) & 255), 1);
  int originX = 0, originY = 0;
  RasterImage picture{};
  PresentAndShootScreen(server, &picture, &originX, &originY);
  if (::testing::Test::HasFatalFailure()) return;
  image::MEMIMG& screen = graphics::PrimaryMemImg();
  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      int r = 0, g = 0, b = 0;
      GetRasterPixel(&picture, originX + x, originY + y, &r, &g, &b, nullptr);
      uint32_t shown = static_cast<uint32_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
      uint32_t drawn = reinterpret_cast<const uint16_t*>(screen.pixels + y * screen.base->pitch)[x];
      differing += shown != drawn;
    }
  EXPECT_EQ(differing, 0) << "client area at " << originX << "," << originY;
  ReleaseRasterImage(&picture);
  TerminateEngine();
  server.Stop();
}

// The render device on a real window: the GL context comes from SDL (GLX
// under Xvfb, llvmpipe, so hardware is forced), and the window shows
// exactly the pixels drawn, the right way up.
TEST(PresentOnX11, TheRenderDeviceDrawsIntoTheRealWindow) {
  if (!HaveTool("Xvfb") || !HaveTool("import")) GTEST_SKIP() << "Xvfb or import missing";
  XServer server;
  ASSERT_TRUE(server.Start());
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("TESRA_RENDERER", "hardware", 1);
  ChangeWindowMode(1);
  int started = InitializeEngine();
  unsetenv("TESRA_RENDERER");
  ASSERT_EQ(started, 0);
  if (!graphics::HardwareMode()) {
    TerminateEngine();
    server.Stop();
    GTEST_SKIP() << "no OpenGL 3.3 context on the virtual X server";
  }
  EXPECT_EQ(graphics::ColorDepth(), 32);
  ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  auto colour = [](int x, int y) { return PackColor(x * 255 / 640, y * 255 / 480, (x ^ y) & 255); };
  for (int y = 0; y < 480; y += 8)
    for (int x = 0; x < 640; x += 8) DrawRect(x, y, x + 8, y + 8, colour(x, y), 1);
  DrawRect(100, 100, 200, 150, PackColor(255, 255, 255), 0);
  int originX = 0, originY = 0;
  RasterImage picture{};
  PresentAndShootScreen(server, &picture, &originX, &originY);
  if (::testing::Test::HasFatalFailure()) return;
  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      int r = 0, g = 0, b = 0;
      GetRasterPixel(&picture, originX + x, originY + y, &r, &g, &b, nullptr);
      bool outline = ((y == 100 || y == 149) && x >= 100 && x < 200) ||
                     ((x == 100 || x == 199) && y >= 100 && y < 150);
      uint32_t drawn = (outline ? PackColor(255, 255, 255) : colour(x & ~7, y & ~7)) & 0xFFFFFF;
      differing += static_cast<uint32_t>(r << 16 | g << 8 | b) != drawn;
    }
  EXPECT_EQ(differing, 0) << "client area at " << originX << "," << originY;
  ReleaseRasterImage(&picture);
  TerminateEngine();
  server.Stop();
}

}  // namespace
}  // namespace tesra::testing
