// Full screen both ways on the virtual desktop: every switch of
// ChangeWindowMode returns, the display runs at the screen size in full
// screen and in the desktop's own mode otherwise, and shut-down gives the
// desktop its mode and the cursor back.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/engine_state.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {
namespace {

namespace vd = platform::virtual_desktop;

constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;
constexpr int kDesktopDepth = 32;

// Ends the test program with a message when a step does not come back: a
// switch that waits for a display change nobody sends never returns.
class Watchdog {
 public:
  explicit Watchdog(const char* what)
      : thread_([this, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; })) {
            fprintf(stderr, "%s did not return within 60 s\n", what);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

bool DesktopModeIsOwn() {
  platform::DisplayMode mode = vd::CurrentMode();
  return mode.width == kDesktopWidth && mode.height == kDesktopHeight && mode.depth == kDesktopDepth;
}

bool DisplayAtScreenSize() {
  platform::DisplayMode mode = vd::CurrentMode();
  return mode.width == 640 && mode.height == 480;
}

// A run of mode switches from a start mode; after each one the display and
// the mode flag match the mode asked for, and after shut-down the desktop
// has its own mode and a visible cursor.
struct SwitchCase {
  const char* name;
  int startMode;
  std::vector<int> switches;
};

class WindowModeSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(WindowModeSwitchTest, EverySwitchReturnsAndShutDownRestoresTheDesktop) {
  const SwitchCase& c = GetParam();
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(kDesktopWidth, kDesktopHeight, kDesktopDepth);
  ChangeWindowMode(c.startMode);
  ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
  EXPECT_EQ(c.startMode == 0 ? DisplayAtScreenSize() : DesktopModeIsOwn(), true);

  for (size_t i = 0; i < c.switches.size(); ++i) {
    int mode = c.switches[i];
    int result;
    {
      Watchdog watchdog(mode ? "ChangeWindowMode(1)" : "ChangeWindowMode(0)");
      result = ChangeWindowMode(mode);
    }
    SCOPED_TRACE(::testing::Message() << "switch " << i << " to mode " << mode);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(core::Settings().windowMode, mode);
    if (mode == 0) {
      EXPECT_TRUE(DisplayAtScreenSize()) << vd::CurrentMode().width << " x " << vd::CurrentMode().height;
      EXPECT_FALSE(vd::CursorVisible());
    } else {
      EXPECT_TRUE(DesktopModeIsOwn()) << vd::CurrentMode().width << " x " << vd::CurrentMode().height;
      EXPECT_TRUE(vd::CursorVisible());
    }
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(PresentScreen(), 0);
  }

  {
    Watchdog watchdog("TerminateEngine");
    EXPECT_EQ(TerminateEngine(), 0);
  }
  EXPECT_TRUE(DesktopModeIsOwn()) << vd::CurrentMode().width << " x " << vd::CurrentMode().height;
  EXPECT_TRUE(vd::CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Runs, WindowModeSwitchTest,
                         ::testing::Values(SwitchCase{"WindowFullWindow", 1, {0, 1}},
                                           SwitchCase{"WindowFullWindowFull", 1, {0, 1, 0}},
                                           SwitchCase{"FullWindowFull", 0, {1, 0}},
                                           SwitchCase{"FullOnly", 0, {}}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tesra::testing
