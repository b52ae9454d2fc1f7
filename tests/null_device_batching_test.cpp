// What the hardware path sends to the device, counted by the null device:
// quads of one texture with one state go out in one draw call, a state
// change between them splits it, and a cleared and presented frame is one
// clear and one present.
#include <gtest/gtest.h>

#include "engine/graphics/image_atlas.h"
#include "engine/platform/null_gpu/null_gpu_device.h"
#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

class NullDeviceBatching : public ::testing::Test {
 protected:
  // Counted with every picture in a texture of its own; the shared pages
  // are counted in engine/graphics/image_atlas_test.cpp.
  void SetUp() override {
    graphics::UseImageAtlas(0);
    platform::null_render_device::Use(true);
    ASSERT_TRUE(StartEngine("hardware", 32));
    ASSERT_TRUE(graphics::HardwareMode()) << EngineLog();
    SetWaitVerticalBlank(0);
  }
  void TearDown() override {
    StopEngine();
    platform::null_render_device::Use(false);
    graphics::UseImageAtlas(-1);
  }

  static int MakePicture(int width, int height) {
    RasterImage picture{};
    if (CreateXRGB8RasterImage(width, height, &picture) != 0) return -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) SetRasterPixel(&picture, x, y, 10 + x, 20 + y, 30, 0);
    int handle = CreateImageFromRaster(&picture, nullptr);
    ReleaseRasterImage(&picture);
    return handle;
  }
};

TEST_F(NullDeviceBatching, QuadsOfOneTextureAndStateShareADrawCall) {
  int picture = MakePicture(16, 16);
  int other = MakePicture(16, 16);
  ASSERT_GE(picture, 0);
  ASSERT_GE(other, 0);
  struct Case {
    const char* name;
    int images;          // DrawImage calls in the frame
    int blendChangeAt;   // before this draw, blend mode 1 (-1: never)
    int otherPictureAt;  // this draw shows the other picture (-1: none)
    uint64_t draws;
  };
  const Case cases[] = {
      {"one image", 1, -1, -1, 1},
      {"twelve images, one state", 12, -1, -1, 1},
      {"blend change half way", 12, 6, -1, 2},
      {"another texture in the middle", 12, -1, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDrawBlendMode(0, 255);
    ASSERT_EQ(PresentScreen(), 0);
    platform::null_render_device::Reset();
    for (int i = 0; i < c.images; ++i) {
      if (i == c.blendChangeAt) SetDrawBlendMode(1, 128);
      ASSERT_EQ(DrawImage(20 * i, 10, i == c.otherPictureAt ? other : picture, 0), 0);
    }
    ASSERT_EQ(PresentScreen(), 0);
    platform::null_render_device::Counts counts = platform::null_render_device::Get();
    EXPECT_EQ(counts.draws, c.draws);
    EXPECT_EQ(counts.primitives, 2u * static_cast<uint64_t>(c.images));  // two triangles a quad
    EXPECT_EQ(counts.presents, 1u);
  }
}

TEST_F(NullDeviceBatching, ClearedFrameIsOneClearAndOnePresent) {
  ASSERT_EQ(PresentScreen(), 0);
  platform::null_render_device::Reset();
  ASSERT_EQ(ClearTargetScreen(), 0);
  ASSERT_EQ(PresentScreen(), 0);
  platform::null_render_device::Counts counts = platform::null_render_device::Get();
  EXPECT_EQ(counts.clears, 1u);
  EXPECT_EQ(counts.presents, 1u);
  EXPECT_EQ(counts.draws, 0u);
  EXPECT_EQ(counts.primitives, 0u);
}

TEST_F(NullDeviceBatching, PicturesGoUpOnceAndAreReleasedWithTheirImages) {
  platform::null_render_device::Reset();
  int picture = MakePicture(40, 30);
  ASSERT_GE(picture, 0);
  platform::null_render_device::Counts made = platform::null_render_device::Get();
  EXPECT_EQ(made.texturesMade, 1u);
  EXPECT_EQ(made.uploads, 1u);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(DrawImage(5, 5, picture, 1), 0);
    ASSERT_EQ(PresentScreen(), 0);
  }
  EXPECT_EQ(platform::null_render_device::Get().uploads, 1u);  // drawing uploads nothing
  ASSERT_EQ(DeleteImage(picture), 0);
  EXPECT_EQ(platform::null_render_device::Get().texturesReleased, 1u);
}

// A picture smaller than its texture is locked with the texel column and
// row after it, where its edges are repeated, so that the device takes the
// padding with the picture; a picture that fills its texture has none.
TEST_F(NullDeviceBatching, TransfersLockTheEdgePaddingWithThePicture) {
  struct Case {
    int width, height;
    platform::WindowRect locked;
  };
  const Case cases[] = {
      {40, 30, {0, 0, 41, 31}},  // texture 64 x 32
      {64, 20, {0, 0, 64, 21}},  // full width: no padding column
      {33, 64, {0, 0, 34, 64}},  // full height: no padding row
      {64, 64, {0, 0, 64, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    int picture = MakePicture(c.width, c.height);
    ASSERT_GE(picture, 0);
    platform::WindowRect locked = platform::null_render_device::LastTextureLock();
    EXPECT_EQ(locked.left, c.locked.left);
    EXPECT_EQ(locked.top, c.locked.top);
    EXPECT_EQ(locked.right, c.locked.right);
    EXPECT_EQ(locked.bottom, c.locked.bottom);
    ASSERT_EQ(DeleteImage(picture), 0);
  }
}

}  // namespace
}  // namespace tesra::testing
