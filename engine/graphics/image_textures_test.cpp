// Image textures on the render device: the division rule, the tiles of a
// picture, colour-keyed pixels as alpha, edge padding, one draw call for
// consecutive draws of one image, drawing into an image, and pictures that
// come back after a restore.
#include <thread>

#include "engine/graphics/image_atlas.h"
#include "engine/graphics/image_textures.h"
#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

// Pictures in textures of their own (image_atlas_test.cpp covers pictures
// in shared pages).
class ImageTextureTest : public HardwareTest {
 protected:
  // The atlas is switched off before the base set-up runs, and TearDown changes the setting again
  // only after the base tear-down, so the whole engine run inside a test sees one setting.
  void SetUp() override {
    graphics::UseImageAtlas(0);
    HardwareTest::SetUp();
  }
  void TearDown() override {
    HardwareTest::TearDown();
    graphics::UseImageAtlas(-1);
  }
};

TEST_F(ImageTextureTest, SplitLengthDividesAsTheRuleSays) {
  // The device record is shared state, so its real limit is kept and put back at the end. Fixing
  // it at 4096 makes the expected lengths independent of the device.
  graphics::RenderDeviceRecord& d = graphics::DeviceRecord();
  const int kept = d.maxTextureSide;
  d.maxTextureSide = 4096;
  struct Case {
    int length;
    bool keepWhole;
    std::vector<int> lengths;
  };
  // 700 becomes 512 + 128 + 64 = 704, leaving 4 texels spare, while 300 takes a single 512
  // although 256 + 64 would cover it. 5000 exceeds the limit, so 4096 is followed by 1024 for the
  // remaining 904. Keeping 640 whole rounds it up to 1024, and no length goes below 8.
  const Case cases[] = {{100, false, {128}},
                        {300, false, {512}},
                        {640, false, {512, 128}},
                        {700, false, {512, 128, 64}},
                        {5000, false, {4096, 1024}},
                        {640, true, {1024}},
                        {1, false, {8}},
                        {8, false, {8}},
                        {9, false, {16}}};
  for (const Case& c : cases) {
    int lengths[32] = {};
    int count = graphics::SplitLength(c.length, c.keepWhole, lengths);
    // A non-fatal check, so a failing case can't leave the test before maxTextureSide is put back.
    EXPECT_EQ(std::vector<int>(lengths, lengths + count), c.lengths)
        << c.length << (c.keepWhole ? " kept whole" : "");
  }
  d.maxTextureSide = kept;
}

// The result of FindImage is dereferenced unchecked, so callers first assert that the handle is
// not -1.
const graphics::TextureSet* SetOf(int handle) { return graphics::FindImage(handle)->textureSet; }

TEST_F(ImageTextureTest, PicturesAreHeldInFewLargeTiles) {
  RasterImage picture{};
  ASSERT_EQ(CreateXRGB8RasterImage(640, 480, &picture), 0);
  int big = CreateImageFromRaster(&picture, nullptr);
  // Released before the handles are asserted, because a failed ASSERT returns from the test at
  // once.
  ReleaseRasterImage(&picture);
  ASSERT_EQ(CreateXRGB8RasterImage(100, 60, &picture), 0);
  int small = CreateImageFromRaster(&picture, nullptr);
  ReleaseRasterImage(&picture);
  ASSERT_NE(big, -1);
  ASSERT_NE(small, -1);
  const graphics::TextureSet* set = SetOf(big);
  // The width 640 divides into 512 + 128 and the height 480 fits one 512, which gives 2 x 1 tiles.
  // The lower 32 rows of each texture stay unused.
  ASSERT_EQ(set->tileCount, 2);
  EXPECT_EQ(set->tiles[0].textureWidth, 512);
  EXPECT_EQ(set->tiles[0].textureHeight, 512);
  EXPECT_EQ(set->tiles[1].x, 512);
  EXPECT_EQ(set->tiles[1].textureWidth, 128);
  EXPECT_EQ(set->tiles[1].textureHeight, 512);
  EXPECT_EQ(set->tiles[1].usedHeight, 480);
  EXPECT_EQ(graphics::FindImage(big)->pieceCount, 2);
  ASSERT_EQ(SetOf(small)->tileCount, 1);
  EXPECT_EQ(SetOf(small)->tiles[0].textureWidth, 128);
  EXPECT_EQ(SetOf(small)->tiles[0].textureHeight, 64);
}

// A picture without alpha at depth 32 goes into the alpha-test format with
// its transparent-colour (black) pixels at alpha 0; the texel right of the
// used area repeats the last column (and the row below the last row).
TEST_F(ImageTextureTest, KeyedPicturesTakeAlphaAndEdgesArePadded) {
  RasterImage picture{};
  ASSERT_EQ(CreateXRGB8RasterImage(100, 60, &picture), 0);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x)
      SetRasterPixel(&picture, x, y, (x * 7) & 255, (y * 3) & 255, (x + y) % 3 == 0 ? 0 : 90, 0);
  // The pattern alone would give this pixel 35, 15, 90, so it is blacked out to have a known
  // transparent-colour pixel.
  SetRasterPixel(&picture, 5, 5, 0, 0, 0, 0);
  int handle = CreateImageFromRaster(&picture, nullptr);
  ASSERT_NE(handle, -1);
  const graphics::TextureSet* set = SetOf(handle);
  EXPECT_EQ(set->formatSlot, graphics::TextureAlphaTest32);
  EXPECT_EQ(graphics::TextureFormats().slot[set->formatSlot], graphics::D3DFMT_A8R8G8B8);
  platform::LockedRect texels{};
  ASSERT_TRUE(platform::LockTexture(set->tiles[0].texture, 0, nullptr, &texels));
  // The pitch counts bytes, so the row offset is added to a byte pointer before the cast to 32-bit
  // texels.
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(texels.bits) +
                                             y * texels.pitch)[x];
  };
  EXPECT_EQ(at(5, 5), 0x00000000u);
  EXPECT_EQ(at(1, 0), 0xFF000000u | ReadPixelAsARGB(&picture, 1, 0));
  // The texture is 128 x 64 for a 100 x 60 picture, so column 100 and row 60 are the first texels
  // outside it. A sample blending across that edge meets the picture's own colour instead of 0.
  for (int y = 0; y < 60; ++y) EXPECT_EQ(at(100, y), at(99, y)) << y;
  for (int x = 0; x < 100; ++x) EXPECT_EQ(at(x, 60), at(x, 59)) << x;
  EXPECT_EQ(at(100, 60), at(99, 59));
  EXPECT_EQ(at(101, 0), 0u);  // nothing beyond the padding
  platform::UnlockTexture(set->tiles[0].texture, 0);
  ReleaseRasterImage(&picture);
}

TEST_F(ImageTextureTest, ConsecutiveDrawsOfOneImageAreOneDrawCall) {
  int handle = CreateImage(32, 32);
  ASSERT_NE(handle, -1);
  // This first draw and its flush come before the counters are read, so whatever the device needs
  // to start drawing this image is not counted.
  DrawImage(0, 0, handle, 1);
  FlushDrawBatch();
  platform::DeviceCallCounts before = platform::GetDeviceCallCounts(graphics::DeviceRecord().device);
  for (int i = 0; i < 40; ++i)
    DrawImageRotated(100 + i * 3, 100, 16, 16, 1.0 + i * 0.01, i * 0.1, handle, 1, i & 1);
  FlushDrawBatch();
  platform::DeviceCallCounts after = platform::GetDeviceCallCounts(graphics::DeviceRecord().device);
  // Position, size, angle and the last argument vary over the 40 draws, yet none may split the
  // batch. Equal differences of 1 mean that no other device call accompanies the draw.
  EXPECT_EQ(after.draws - before.draws, 1u);
  EXPECT_EQ(after.calls - before.calls, 1u);
}

TEST_F(ImageTextureTest, DrawingIntoAnImageAndThatImageOntoTheScreen) {
  SetImageCreateDrawTarget(1);
  int target = CreateImage(64, 32);
  // The creation flag stays set until changed, so it is cleared before the assertion can leave the
  // test.
  SetImageCreateDrawTarget(0);
  ASSERT_NE(target, -1);
  EXPECT_TRUE(SetOf(target)->drawTarget);
  ASSERT_EQ(SelectTargetScreen(target), 0);
  DrawRect(0, 0, 64, 32, PackColor(0, 0, 255), 1);
  DrawRect(10, 10, 20, 20, PackColor(255, 255, 0), 1);
  ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  // This clears the back screen, not the image, because the target was switched just before. The
  // pixels around the image are therefore known to be 0.
  ClearTargetScreen(nullptr);
  DrawImage(300, 200, target, 0);
  ASSERT_EQ(PresentScreen(), 0);
  const uint32_t* frame = platform::virtual_present::LastFrame().pixels;
  // The image's origin lies at (300, 200), so (315, 215) is its pixel (15, 15), inside the second
  // rectangle. (363, 231) is its last pixel (63, 31), and the next row and column must still be
  // background.
  EXPECT_EQ(frame[200 * 640 + 300], 0x0000FFu);
  EXPECT_EQ(frame[215 * 640 + 315], 0xFFFF00u);
  EXPECT_EQ(frame[231 * 640 + 363], 0x0000FFu);
  EXPECT_EQ(frame[232 * 640 + 363], 0u);
  EXPECT_EQ(frame[231 * 640 + 364], 0u);
  ASSERT_EQ(FillImage(target, 0, 255, 0, 255), 0);
  DrawImage(300, 200, target, 0);
  ASSERT_EQ(PresentScreen(), 0);
  // The last frame is fetched again after the new present instead of going through the earlier
  // pointer. This pixel was yellow before, so green shows that the fill replaced the drawn
  // content.
  EXPECT_EQ(platform::virtual_present::LastFrame().pixels[215 * 640 + 315], 0x00FF00u);
}

// A lost device is made again; pictures loaded from files come back.
TEST_F(ImageTextureTest, ARestoreBringsLoadedPicturesBack) {
  std::string path = std::string(TESRA_SOURCE_DIR) + "/pics/Player/Body.png";
  int body = LoadImageFile(path.c_str(), 0);
  ASSERT_NE(body, -1);
  int blank = CreateImage(16, 16);
  ClearTargetScreen(nullptr);
  DrawImage(100, 100, body, 1);
  DrawImageRotated(400, 240, 40, 40, 0.75, 0.5, body, 1, 0);
  ASSERT_EQ(PresentScreen(), 0);
  // A copy is needed because later presents replace the last frame.
  FrameCopy before = FrameCopy::Last();

  // The loss is armed first, then messages are pumped while the window is inactive. Joining the
  // thread ensures that this pump has ended before the window becomes active and the main thread
  // pumps again.
  platform::virtual_render_device::LoseDeviceAtNextTest();
  platform::virtual_desktop::SetActive(false);
  std::thread([] { PumpMessages(); }).join();
  platform::virtual_desktop::SetActive(true);
  ASSERT_EQ(PumpMessages(), 0);
  // Without this check the frame comparison below would also pass if the device had never been
  // released.
  ASSERT_EQ(CountInLog(EngineLog(), "Direct3DDevice9 \202\314\211\360\225\372 3"), 1u);  // Direct3DDevice9 の解放 3

  // The same calls as before the loss, in the same order, so that the two frames can be compared
  // whole. The blank image is drawn only after that comparison.
  ClearTargetScreen(nullptr);
  DrawImage(100, 100, body, 1);
  DrawImageRotated(400, 240, 40, 40, 0.75, 0.5, body, 1, 0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_TRUE(SameFrames(FrameCopy::Last(), before));
  // An image without a file comes back zeroed: black where drawn opaque.
  DrawImage(0, 0, blank, 0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(platform::virtual_present::LastFrame().pixels[5 * 640 + 5], 0u);
}

}  // namespace
}  // namespace tesra::testing
