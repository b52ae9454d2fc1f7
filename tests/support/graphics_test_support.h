// Shared by the graphics tests: the engine on the virtual desktop at a
// chosen colour depth, and pixel access to the software screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {

class GraphicsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    core::Settings().logFolder[0] = '\0';
    platform::UseVirtualBackends(1920, 1080, 32);
    ChangeWindowMode(1);
    graphics::SetColorDepth(GetParam());
    ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
    ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  }
  void TearDown() override {
    TerminateEngine();
    graphics::SetColorDepth(0);
  }

 public:
  static image::MEMIMG& Screen() { return graphics::PrimaryMemImg(); }
  // The raw pixel of the software screen (colour bits only).
  static uint32_t At(int x, int y) { return PixelOf(Screen(), x, y); }
  static uint32_t PixelOf(const image::MEMIMG& image, int x, int y) {
    const uint8_t* row = image.pixels + static_cast<size_t>(y) * image.base->pitch;
    if (image::MemImgBytesPerPixel(&image) == 2) return reinterpret_cast<const uint16_t*>(row)[x];
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  static uint32_t Colour(int r, int g, int b) {
    return GetParam() == 16 ? PackColor(r, g, b) & 0xFFFF : PackColor(r, g, b) & 0xFFFFFF;
  }
  // Every pixel of the screen: inside(x, y) ? a : b.
  template <class Inside>
  static ::testing::AssertionResult Covers(Inside inside, uint32_t a, uint32_t b) {
    for (int y = 0; y < Screen().height; ++y) {
      for (int x = 0; x < Screen().width; ++x) {
        uint32_t want = inside(x, y) ? a : b;
        if (At(x, y) != want) {
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                               << At(x, y) << ", expected " << want;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  // A picture whose every texel differs from its neighbours.
  static void MakePattern(int width, int height, RasterImage* raster) {
    ASSERT_EQ(CreateXRGB8RasterImage(width, height, raster), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        SetRasterPixel(raster, x, y, (x * 8) & 255, (y * 8) & 255, 40 + ((x + y) & 1) * 160, 0);
  }
};

}  // namespace tesra::testing
