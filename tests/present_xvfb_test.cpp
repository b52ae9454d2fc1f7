// The real window: under a virtual X server the engine presents its software
// screen through SDL, and a screenshot of the window's client area holds
// exactly the pixels the engine drew.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/graphics/screen.h"
#include "engine/graphics/screen_format.h"
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/sdl/sdl_window.h"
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


// True when a library whose path holds part is mapped into this process.
bool LibraryLoaded(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// A start on the software renderer makes its window without OpenGL, so the
// system's GL driver is never loaded; a GL context asked for afterwards gets
// the window made again for GL, in the same place, shown as before, and the
// window's events still reach the engine window.
TEST(PresentOnX11, ASoftwareStartLoadsNoGlAndALaterContextRemakesTheWindow) {
  if (!HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  XServer server;
  ASSERT_TRUE(server.Start());
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("TESRA_RENDERER", "software", 1);
  ChangeWindowMode(1);
  int started = InitializeEngine();
  unsetenv("TESRA_RENDERER");
  ASSERT_EQ(started, 0);
  EXPECT_FALSE(graphics::HardwareMode());
  platform::Window* window = core::MainWindowState().mainWindow;
  SDL_Window* before = platform::SdlWindowOf(window);
  ASSERT_NE(before, nullptr);
  uint32_t flagsBefore = SDL_GetWindowFlags(before);
  EXPECT_EQ(flagsBefore & SDL_WINDOW_OPENGL, 0u);
  EXPECT_FALSE(LibraryLoaded("/dri/")) << "the GL driver was loaded";
  EXPECT_FALSE(LibraryLoaded("libGLX_mesa")) << "the GL library was loaded";
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(PresentScreen(), 0);
    PumpMessages();
  }
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(before, &x, &y);
  SDL_GetWindowSize(before, &width, &height);
  std::string title = SDL_GetWindowTitle(before);

  std::unique_ptr<platform::gl::GlContext> context = platform::gl::MakeSdlContext(window);
  if (!context) {
    TerminateEngine();
    server.Stop();
    GTEST_SKIP() << "no OpenGL 3.3 context on the virtual X server";
  }
  SDL_Window* after = platform::SdlWindowOf(window);
  ASSERT_NE(after, nullptr);
  uint32_t flagsAfter = SDL_GetWindowFlags(after);
  EXPECT_NE(flagsAfter & SDL_WINDOW_OPENGL, 0u);
  EXPECT_EQ(flagsAfter & (SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE),
            flagsBefore & (SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE));
  int xAfter = 0, yAfter = 0, widthAfter = 0, heightAfter = 0;
  SDL_GetWindowPosition(after, &xAfter, &yAfter);
  SDL_GetWindowSize(after, &widthAfter, &heightAfter);
  EXPECT_EQ(widthAfter, width);
  EXPECT_EQ(heightAfter, height);
  EXPECT_EQ(xAfter, x);
  EXPECT_EQ(yAfter, y);
  EXPECT_EQ(title, SDL_GetWindowTitle(after));

  // An event of the remade window is still the engine window's.
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(after);
  event.window.event = SDL_WINDOWEVENT_MOVED;
  event.window.data1 = x + 17;
  event.window.data2 = y + 5;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  bool moved = false;
  platform::WindowMessage message{};
  // A window waiting to be painted is offered its paint message again and
  // again: the look ends at the move or after a bounded number of messages.
  for (int taken = 0; !moved && taken < 1000; ++taken) {
    if (!platform::PeekMessage(&message, platform::PeekFilter::ForWindow, window, true)) break;
    moved = message.message == platform::WmMove && message.lParam == platform::MakeLParam(x + 17, y + 5);
  }
  EXPECT_TRUE(moved) << "the move of the remade window did not reach the engine window";
  context.reset();
  TerminateEngine();
  server.Stop();
}

}  // namespace
}  // namespace tesra::testing
