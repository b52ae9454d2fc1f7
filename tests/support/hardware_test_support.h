// Shared by the render-device tests: the engine on the virtual desktop with
// the render path chosen through TESRA_RENDERER (hardware forced means the
// EGL device on llvmpipe), and copies of presented frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/graphics/graphics_state.h"
#include "engine/platform/present.h"
#include "engine/platform/gpu_device.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {

// The renderer request for the engine's next starts; restored by Clear.
class RendererChoice {
 public:
  static void Set(const char* value) { setenv("TESRA_RENDERER", value, 1); }
  static void Clear() { unsetenv("TESRA_RENDERER"); }
};

// The last presented frame, copied (0x00RRGGBB, row after row).
struct FrameCopy {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  static FrameCopy Last() {
    const platform::virtual_present::Frame& frame = platform::virtual_present::LastFrame();
    FrameCopy copy;
    copy.width = frame.width;
    copy.height = frame.height;
    if (frame.pixels)
      copy.pixels.assign(frame.pixels, frame.pixels + static_cast<size_t>(frame.width) * frame.height);
    return copy;
  }
};

inline ::testing::AssertionResult SameFrames(const FrameCopy& a, const FrameCopy& b) {
  if (a.width != b.width || a.height != b.height) {
    return ::testing::AssertionFailure()
           << "sizes " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
  }
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      return ::testing::AssertionFailure() << "pixel (" << i % a.width << ", " << i / a.width << ") is "
                                           << std::hex << a.pixels[i] << " and " << b.pixels[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// Starts the engine in window mode on a virtual desktop of the depth with
// the render path given, the back screen selected.
inline ::testing::AssertionResult StartEngine(const char* renderer, int desktopDepth, int colorDepth = 0) {
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, desktopDepth);
  ChangeWindowMode(1);
  graphics::SetColorDepth(colorDepth);
  if (renderer) RendererChoice::Set(renderer);
  else RendererChoice::Clear();
  if (InitializeEngine() != 0) return ::testing::AssertionFailure() << EngineLog();
  if (SelectTargetScreen(ScreenBack) != 0) return ::testing::AssertionFailure() << "no back screen";
  return ::testing::AssertionSuccess();
}

inline void StopEngine() {
  TerminateEngine();
  SetBackgroundColor(0, 0, 0);
  graphics::SetColorDepth(0);
  RendererChoice::Clear();
}

class HardwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::virtual_render_device::Usable())
      GTEST_SKIP() << "no EGL device can be made on this machine";
    ASSERT_TRUE(StartEngine("hardware", 32));
    ASSERT_TRUE(graphics::HardwareMode()) << EngineLog();
  }
  void TearDown() override {
    StopEngine();
    platform::virtual_render_device::SetAvailable(true);
    platform::virtual_render_device::SetReportedMaxTextureSize(-1);
  }
};

}  // namespace tesra::testing
