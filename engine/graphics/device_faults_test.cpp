// The render device under hostile calls and driver resets, against the
// software renderer where both can draw: a loss found at present, transfers
// of pictures that do not cover the image, pictures too large for the
// device's textures, coordinates at the ends of the int and float ranges,
// the engine's own glyph textures behind a public handle, and filling
// plain images.
#include <climits>
#include <string>
#include <vector>

#include "engine/graphics/image_atlas.h"
#include "engine/graphics/image_textures.h"
#include "engine/text/font_handle.h"
#include "engine/text/font_record.h"
#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

namespace vrd = platform::virtual_render_device;

// The log is searched for these exact bytes. Octal escapes keep them independent of this file's
// encoding, and they end after three digits, so a letter such as the e in "\203e" stays a
// character of its own, where a hexadecimal escape would swallow it.
const std::string kDeviceReleased = "Direct3DDevice9 \202\314\211\360\225\372 3";  // Direct3DDevice9 の解放 3
const std::string kTooLarge =
    "\211\346\221\234\202\252\221\345\202\253\202\267\202\254\202\304\203e\203N\203X\203`\203\203\202\311\225\252\212\204\202\305\202\253\202\334\202\271\202\361";  // 画像が大きすぎてテクスチャに分割できません
const std::string kTargetTooLarge =
    "\225`\211\346\221\316\217\333\202\311\202\267\202\351\211\346\221\234\202\252\210\352\226\207\202\314\203e\203N\203X\203`\203\203\202\311\216\373\202\334\202\350\202\334\202\271\202\361";  // 描画対象にする画像が一枚のテクスチャに収まりません

// The handle must be that of a live image, because the result of FindImage is used without a check
// for null.
const graphics::TextureSet* SetOf(int handle) { return graphics::FindImage(handle)->textureSet; }

// Rows follow one another without padding, and the point must lie inside the frame.
uint32_t FramePixel(const FrameCopy& frame, int x, int y) {
  return frame.pixels[static_cast<size_t>(y) * frame.width + x];
}

// ---- a loss found at present ---------------------------------------------------

class PresentLossTest : public HardwareTest {
 protected:
  void TearDown() override {
    // The switch is part of the engine's global state. It is put back here and not in the test
    // body, so that a failed ASSERT cannot leave restoring off for later tests.
    graphics::State().restoreDisabled = 0;
    HardwareTest::TearDown();
  }
};

TEST_F(PresentLossTest, ALossFoundAtPresentIsRestoredAndDrawingGoesOn) {
  const std::string path = std::string(TESRA_SOURCE_DIR) + "/pics/Player/Body.png";
  int body = LoadImageFile(path.c_str(), 0);
  ASSERT_NE(body, -1);
  // The scene needs a loaded picture, drawn plain and transformed, and the glyphs of the default
  // font, so both kinds of texture have to return after a loss.
  auto scene = [&] {
    ClearTargetScreen(nullptr);
    DrawImage(100, 100, body, 1);
    DrawImageRotated(400, 240, 40, 40, 0.75, 0.5, body, 1, 0);
    DrawTextString(20, 20, "Tesra", PackColor(255, 255, 0), 0);
  };
  scene();
  ASSERT_EQ(PresentScreen(), 0);
  const FrameCopy before = FrameCopy::Last();
  for (int round = 1; round <= 3; ++round) {
    // This only arms the loss. Drawing the scene goes on as usual, and the present below is the
    // call that has to find it.
    vrd::LoseDeviceAtNextTest();
    scene();
    EXPECT_EQ(PresentScreen(), 0) << "the present that found loss " << round;
    EXPECT_TRUE(graphics::HardwareMode());
    // The frame of the present that found the loss is not compared. The scene is drawn afresh, and
    // only this next frame must match the one from before.
    scene();
    ASSERT_EQ(PresentScreen(), 0) << "the frame after loss " << round;
    EXPECT_TRUE(SameFrames(FrameCopy::Last(), before)) << "after loss " << round;
    // One release per loss: after round 2 the log holds exactly 2, so a restore that reset the
    // device twice would fail here.
    EXPECT_EQ(CountInLog(EngineLog(), kDeviceReleased), static_cast<size_t>(round));
  }
}

// Pictures that share pages (with a derived image, and a place freed and
// taken again before the loss) come back into their places: the frames
// after each loss are the frame before, and the pages are as many as before.
TEST_F(PresentLossTest, PicturesInSharedPagesComeBackAfterALoss) {
  const char* const files[] = {"Player/Body.png", "Player/Cannon.png", "Player/FireBall_1.png",
                               "Enemy/Body.png",  "Enemy/Arm_L.png",   "Enemy/SM.png"};
  std::vector<int> pictures;
  for (const char* file : files) {
    pictures.push_back(LoadImageFile((std::string(TESRA_SOURCE_DIR) + "/pics/" + file).c_str(), 0));
    ASSERT_NE(pictures.back(), -1) << file;
  }
  ASSERT_EQ(DeleteImage(pictures[1]), 0);
  pictures[1] = LoadImageFile((std::string(TESRA_SOURCE_DIR) + "/pics/Enemy/LM.png").c_str(), 0);
  ASSERT_NE(pictures[1], -1);
  const int part = CreateDerivedImage(3, 4, 20, 18, pictures[3]);
  ASSERT_NE(part, -1);
  // A picture without a page has a texture of its own, and the test would then say nothing about
  // shared pages.
  for (int handle : pictures) ASSERT_NE(SetOf(handle)->tiles[0].page, nullptr);
  // At least these two pictures share a page, so bringing one back must not damage the other.
  EXPECT_EQ(SetOf(pictures[0])->tiles[0].page, SetOf(pictures[3])->tiles[0].page);
  const int pages = graphics::AtlasPageCount();
  auto scene = [&] {
    ClearTargetScreen(nullptr);
    SetDrawMode(1);
    for (size_t i = 0; i < pictures.size(); ++i) {
      DrawImage(10 + 100 * static_cast<int>(i), 10, pictures[i], 1);
      // Fractional positions and arguments that change with i draw the pictures in different ways,
      // so one that came back in the wrong place on its page changes the frame.
      DrawImageCentred(60.5f + 100.0f * i, 300.25f, 1.6, 0.4 * i, pictures[i], 1, static_cast<int>(i & 1));
    }
    DrawImageStretched(20.5f, 400.5f, 120.5f, 470.0f, part, 1);
    SetDrawMode(0);
  };
  scene();
  ASSERT_EQ(PresentScreen(), 0);
  const FrameCopy before = FrameCopy::Last();
  for (int round = 1; round <= 2; ++round) {
    vrd::LoseDeviceAtNextTest();
    // This time nothing has been drawn since the last present, so the restore happens before the
    // scene and not after it.
    EXPECT_EQ(PresentScreen(), 0);
    scene();
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_TRUE(SameFrames(FrameCopy::Last(), before)) << "after loss " << round;
    // Equal frames alone would not show a restore that opened new pages and kept the old ones; the
    // count does.
    EXPECT_EQ(graphics::AtlasPageCount(), pages);
  }
}

// Without restoring, the present reports the loss as -1, which a main loop can take as its end,
// and the device is not released.
TEST_F(PresentLossTest, WithRestoringSwitchedOffALossAtPresentEndsTheLoop) {
  graphics::State().restoreDisabled = 1;
  vrd::LoseDeviceAtNextTest();
  EXPECT_EQ(PresentScreen(), -1);
  EXPECT_EQ(CountInLog(EngineLog(), kDeviceReleased), 0u);
}

// ---- transfers that the picture does not cover ------------------------------

struct ClipCase {
  const char* name;
  int imageWidth, imageHeight;
  int pictureWidth, pictureHeight;
  int alphaWidth, alphaHeight;  // 0: no alpha picture
  // The offset into the picture: image pixel (i, j) receives picture pixel (i + x, j + y), so a
  // negative offset moves the picture right and down inside the image.
  int x, y;
  bool drawTarget;
};

// The position in this table decides where a case is drawn, and the single pixels checked later
// belong to the first four cases, so new cases go at the end. With the offset INT_MAX - 100,
// adding the position of any image column beyond 100 would overflow an int, which the later tiles
// of a 700 pixel wide image reach.
const ClipCase kClipCases[] = {
    {"picture smaller than the image", 24, 16, 10, 6, 0, 0, 0, 0, false},
    {"offset runs past the picture", 24, 16, 24, 16, 0, 0, 14, 9, false},
    {"negative offset", 24, 16, 24, 16, 0, 0, -7, -5, false},
    {"picture wholly left of the offset", 24, 16, 24, 16, 0, 0, 30, 0, false},
    {"offsets at the ends of int", 24, 16, 24, 16, 0, 0, INT_MIN, INT_MAX, false},
    {"alpha picture smaller than the picture", 24, 16, 24, 16, 12, 8, 0, 0, false},
    {"several tiles, offset past the picture", 700, 6, 200, 6, 0, 0, 100, 0, false},
    {"several tiles, offset near the largest int", 700, 6, 200, 6, 0, 0, INT_MAX - 100, 0, false},
    {"draw target, picture smaller", 24, 16, 10, 6, 0, 0, 0, 0, true},
    {"draw target, negative offset", 24, 16, 24, 16, 0, 0, -7, -5, true},
    {"draw target, offset runs past", 24, 16, 24, 16, 0, 0, 14, 9, true},
};

struct ClipRun {
  // Two entries per case: first the creation and ground fill, then the transfer under test. Entry
  // i therefore belongs to case i / 2.
  std::vector<int> results;
  FrameCopy frame;
  bool started = false;
};

// Every case: an image filled with a ground picture, then the case's
// picture transferred into it, then drawn onto the screen.
ClipRun TransferCases(const char* renderer, int depth) {
  ClipRun run;
  if (!StartEngine(renderer, depth, depth)) return run;
  run.started = true;
  SetBackgroundColor(0, 0, 0);
  ClearTargetScreen(nullptr);
  int slot = 0;
  for (const ClipCase& c : kClipCases) {
    // These settings stay in force until changed and act on the images created after them, so they
    // are set just before CreateImage and put back right after it.
    SetImageCreateUseTransparentColor(0);
    SetImageCreateDrawTarget(c.drawTarget ? 1 : 0);
    SetImageCreateAlpha(c.alphaWidth ? 1 : 0);
    int image = CreateImage(c.imageWidth, c.imageHeight);
    SetImageCreateUseTransparentColor(1);
    SetImageCreateDrawTarget(0);
    SetImageCreateAlpha(0);
    // Zeroed first, because the alpha picture is released below even in the cases that never
    // create one.
    RasterImage ground{}, picture{}, alpha{};
    CreateXRGB8RasterImage(c.imageWidth, c.imageHeight, &ground);
    for (int y = 0; y < c.imageHeight; ++y)
      for (int x = 0; x < c.imageWidth; ++x) SetRasterPixel(&ground, x, y, 40, 200, 96, 255);
    CreateXRGB8RasterImage(c.pictureWidth, c.pictureHeight, &picture);
    // Red tells the column and green the row: pixel (23, 15) is (192, 128, 248). The values are
    // multiples of 8, so the 5-6-5 fields of depth 16 hold them without loss, and the blue of 248
    // never matches the ground's 96.
    for (int y = 0; y < c.pictureHeight; ++y)
      for (int x = 0; x < c.pictureWidth; ++x)
        SetRasterPixel(&picture, x, y, 8 + 8 * (x % 30), 8 + 8 * y, 248, 255);
    if (c.alphaWidth) {
      CreateXRGB8RasterImage(c.alphaWidth, c.alphaHeight, &alpha);
      for (int y = 0; y < c.alphaHeight; ++y)
        for (int x = 0; x < c.alphaWidth; ++x) SetRasterPixel(&alpha, x, y, 255, 255, 255, 255);
    }
    int groundResult = TransferRasterToImage(&ground, nullptr, 0, 0, image);
    // The value -2 marks a failed preparation, apart from the -1 a refused transfer returns.
    run.results.push_back(image >= 0 && groundResult == 0 ? 0 : -2);
    run.results.push_back(TransferRasterToImage(&picture, c.alphaWidth ? &alpha : nullptr, c.x, c.y, image));
    ReleaseRasterImage(&ground);
    ReleaseRasterImage(&picture);
    ReleaseRasterImage(&alpha);
    // The wide images would cover the grid of small ones, so they get rows of their own lower
    // down: slots 6 and 7 go to y 400 and 410.
    if (c.imageWidth > 100) {
      DrawImage(-20, 400 + 10 * (slot % 6), image, 0);
    } else {
      DrawImage(10 + 40 * (slot % 12), 10 + 30 * (slot / 12), image, 0);
    }
    ++slot;
    // The image goes before the frame is presented, so what was drawn from it must already be safe
    // on the target or be kept until then.
    DeleteImage(image);
  }
  PresentScreen();
  run.frame = FrameCopy::Last();
  StopEngine();
  return run;
}

class TransferClippingAgainstSoftware : public ::testing::TestWithParam<int> {};

TEST_P(TransferClippingAgainstSoftware, TheDeviceCutsTransfersAsTheSoftwarePathDoes) {
  if (!vrd::Usable()) GTEST_SKIP() << "no EGL device can be made on this machine";
  const int depth = GetParam();
  ClipRun software = TransferCases("software", depth);
  ClipRun hardware = TransferCases("hardware", depth);
  // The pixel checks below index into the frames, which are empty if a renderer did not start.
  ASSERT_TRUE(software.started && hardware.started);
  EXPECT_EQ(hardware.results, software.results);
  // Cutting is not an error: even a transfer that ends up copying nothing returns 0.
  for (size_t i = 0; i < software.results.size(); ++i)
    EXPECT_EQ(software.results[i], 0) << kClipCases[i / 2].name;
  // The cases mean what they say: ground where the picture does not reach,
  // picture where it does.
  const FrameCopy& f = software.frame;
  // Case n of the first four is drawn at (10 + 40 n, 10). In case 0 the picture covers 10 by 6
  // pixels of the image, so (20, 12) still shows the ground and (2, 2) the picture.
  const uint32_t ground = FramePixel(f, 10 + 20, 10 + 12);  // the smaller picture's case
  EXPECT_NE(ground, FramePixel(f, 10 + 2, 10 + 2));
  // Image pixel (9, 6) plus the offset (14, 9) is picture pixel (23, 15).
  EXPECT_NE(FramePixel(f, 50 + 9, 10 + 6), ground);  // picture (23, 15), its last pixel
  EXPECT_EQ(FramePixel(f, 50 + 10, 10 + 6), ground);  // right of it
  EXPECT_EQ(FramePixel(f, 50 + 9, 10 + 7), ground);   // below it
  // With the offset (-7, -5), image pixel (6, 4) would be picture pixel (-1, -1), and (7, 5) is
  // the first that exists.
  EXPECT_EQ(FramePixel(f, 90 + 6, 10 + 4), ground);   // before picture (0, 0)
  EXPECT_NE(FramePixel(f, 90 + 7, 10 + 5), ground);   // picture (0, 0)
  EXPECT_EQ(FramePixel(f, 130 + 5, 10 + 5), ground);  // nothing read
  EXPECT_TRUE(SameFrames(hardware.frame, software.frame));
}

INSTANTIATE_TEST_SUITE_P(Depths, TransferClippingAgainstSoftware, ::testing::Values(32, 16));

// A DXT1 picture of one colour, made block by block.
void MakeDxt1(int width, int height, RasterImage* picture) {
  *picture = RasterImage{};
  CreateARGB8Format(&picture->format);
  // DXT1 stores 4 by 4 texels in 8 bytes, which is 4 bits a texel. The other fields stay as the
  // ARGB8 format set them.
  picture->format.compression = 1;
  picture->format.colorBits = 4;
  // Sides are rounded up to whole blocks: 24 by 20 texels make 6 * 5 = 30 blocks, or 240 bytes.
  const size_t blocks = static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4);
  // The zeroed memory already supplies colour 1 and the indices, so only colour 0 has to be
  // written. The picture owns the memory, and the callers free it with ReleaseRasterImage.
  auto* bytes = static_cast<uint8_t*>(AllocMemoryZeroed(blocks * 8, "", __LINE__));
  for (size_t i = 0; i < blocks; ++i) {
    // The 16-bit colour 0xF800 is stored low byte first.
    bytes[i * 8 + 0] = 0x00;  // colour 0: pure red in 5-6-5, every index 0
    bytes[i * 8 + 1] = 0xF8;
  }
  picture->pixels = bytes;
  picture->width = width;
  picture->height = height;
}

// Blocks cannot be cut at an arbitrary texel, so unlike the plain transfers above, a compressed
// one has to cover the whole image from a block corner or fail.
TEST_F(HardwareTest, CompressedTransfersThatWouldReadOutsideThePictureAreRefused) {
  RasterImage whole{};
  MakeDxt1(16, 16, &whole);
  int image = CreateImageFromRaster(&whole, nullptr);
  ASSERT_NE(image, -1) << EngineLog();
  // The device may have stored the picture in another format, and the rules for blocks would then
  // not be what is tested.
  if (graphics::TextureFormats().slot[SetOf(image)->formatSlot] != graphics::D3DFMT_DXT1)
    GTEST_SKIP() << "the device keeps no DXT1 textures";
  struct Case {
    const char* name;
    int width, height, x, y, result;
  };
  // The larger picture fits exactly: 8 + 16 = 24 and 4 + 16 = 20. At offset 2 the 20 texels would
  // suffice (2 + 16 = 18), so only the block corner is at fault there. INT_MAX - 3 is a multiple
  // of 4 and passes as a corner, but adding the image's width of 16 to it overflows an int.
  const Case cases[] = {
      {"the same size", 16, 16, 0, 0, 0},         {"larger, from a block corner", 24, 20, 8, 4, 0},
      {"smaller than the image", 8, 8, 0, 0, -1}, {"negative offset", 16, 16, -4, -4, -1},
      {"offset runs past", 16, 16, 4, 0, -1},     {"not on a block corner", 20, 16, 2, 0, -1},
      {"offset at the end of int", 16, 16, INT_MAX - 3, 0, -1},
  };
  for (const Case& c : cases) {
    RasterImage picture{};
    MakeDxt1(c.width, c.height, &picture);
    EXPECT_EQ(TransferRasterToImage(&picture, nullptr, c.x, c.y, image), c.result) << c.name;
    ReleaseRasterImage(&picture);
  }
  ReleaseRasterImage(&whole);
}

// ---- pictures larger than the device's textures can hold ----------------------

class TextureLimitTest : public HardwareTest {
 protected:
  void SetUp() override {
    HardwareTest::SetUp();
    // A skip in the base class only returns from its own SetUp, so this one has to stop by itself.
    if (IsSkipped()) return;
    kept_ = graphics::DeviceRecord().maxTextureSide;
    // With a limit of 256 the largest side is 32 * 256 = 8192 pixels, and small images are enough
    // to reach it.
    graphics::DeviceRecord().maxTextureSide = 256;
  }
  void TearDown() override {
    // The limit belongs to the engine's global device record and would otherwise stay at 256 for
    // later tests.
    graphics::DeviceRecord().maxTextureSide = kept_;
    HardwareTest::TearDown();
  }
  int kept_ = 0;
};

TEST_F(TextureLimitTest, PicturesBeyondThirtyTwoTexturesASideAreRefusedNotCut) {
  const int live = graphics::LiveImageCount();
  int largest = CreateImage(32 * 256, 8);
  ASSERT_NE(largest, -1);
  const graphics::TextureSet* set = SetOf(largest);
  // The right edge of the furthest tile. It may lie beyond the image, since a texture can be wider
  // than the part in use, but it must not fall short of 8192.
  int reach = 0;
  for (int i = 0; i < set->tileCount; ++i)
    reach = std::max(reach, set->tiles[i].x + set->tiles[i].textureWidth);
  EXPECT_GE(reach, 32 * 256);
  // One pixel more would need a 33rd texture.
  EXPECT_EQ(CreateImage(32 * 256 + 1, 8), -1);
  EXPECT_EQ(CreateImage(8, 32 * 256 + 1), -1);
  RasterImage picture{};
  ASSERT_EQ(CreateXRGB8RasterImage(32 * 256 + 1, 1, &picture), 0);
  EXPECT_EQ(CreateImageFromRaster(&picture, nullptr), -1);
  ReleaseRasterImage(&picture);
  SetImageCreateDrawTarget(1);
  EXPECT_EQ(CreateImage(1 << 20, 1), -1);
  SetImageCreateDrawTarget(0);
  // One message for each refusal: too wide, too high, from a raster and as a draw target.
  EXPECT_EQ(CountInLog(EngineLog(), kTooLarge), 4u);
  // A refused creation must not leave a half-made image behind in the count.
  EXPECT_EQ(graphics::LiveImageCount(), live + 1);  // only the largest is left
}

// Under the limit of 256, an image 600 wide needs several textures and one 200 wide fits into a
// single one. Creating the wide draw target succeeds; it is selecting it that fails.
TEST_F(TextureLimitTest, ADrawTargetSpreadOverSeveralTexturesIsNotSelected) {
  SetImageCreateDrawTarget(1);
  int wide = CreateImage(600, 8);
  int fits = CreateImage(200, 8);
  SetImageCreateDrawTarget(0);
  ASSERT_NE(wide, -1);
  ASSERT_NE(fits, -1);
  ASSERT_GT(SetOf(wide)->tileCount, 1);
  EXPECT_EQ(SelectTargetScreen(wide), -1);
  // The failed call leaves the earlier target selected.
  EXPECT_EQ(graphics::DrawTarget(), ScreenBack);
  EXPECT_EQ(CountInLog(EngineLog(), kTargetTooLarge), 1u);
  // A part of it that lies in one texture is a target of its own.
  int part = CreateDerivedImage(0, 0, 100, 8, wide);
  // Columns 0 to 99 lie within the first texture of the wide image.
  EXPECT_EQ(SelectTargetScreen(part), 0);
  EXPECT_EQ(SelectTargetScreen(fits), 0);
  EXPECT_EQ(SelectTargetScreen(ScreenBack), 0);
}

// ---- numbers at the ends of their ranges ----------------------------------------

class ExtremeCoordinates : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Only the hardware runs need a device; the software runs go ahead on any machine.
    if (std::string(GetParam()) == "hardware" && !vrd::Usable())
      GTEST_SKIP() << "no EGL device can be made on this machine";
    ASSERT_TRUE(StartEngine(GetParam(), 32));
  }
  void TearDown() override { StopEngine(); }
};

TEST_P(ExtremeCoordinates, DrawsBeyondEveryTargetAreClampedNotOverflowed) {
  int image = CreateImage(16, 16);
  ASSERT_NE(image, -1);
  ASSERT_EQ(FillImage(image, 200, 40, 90, 255), 0);
  ClearTargetScreen(nullptr);
  ASSERT_EQ(PresentScreen(), 0);
  // The reference for the calls that must succeed without changing a single pixel.
  const FrameCopy empty = FrameCopy::Last();
  // Nothing of these lands on the screen.
  EXPECT_EQ(DrawImagePart(10, 10, INT_MIN, 0, 16, 16, image, 0, 0), 0);
  // Adding the width of 16 to a source position of INT_MAX would overflow an int, so the rectangle
  // has to be cut without forming that sum.
  EXPECT_EQ(DrawImagePart(10, 10, INT_MAX, INT_MIN, 16, 16, image, 0, 1), 0);
  // Here the destination overflows as well: INT_MAX - 4 + 16 is past the largest int.
  EXPECT_EQ(DrawImagePart(INT_MAX - 4, INT_MAX - 4, INT_MIN, INT_MIN, 16, 16, image, 0, 1), 0);
  // The pen starts 1 short of the largest int, so stepping over the first glyph would carry it
  // past the end.
  EXPECT_EQ(DrawTextString(INT_MAX - 1, 10, "AB", PackColor(255, 255, 255), 0), 0);
  EXPECT_EQ(DrawTextString(INT_MAX, INT_MAX, "AB", PackColor(255, 255, 255), 0), 0);
  EXPECT_EQ(DrawTextStringByFont(INT_MAX - 1, INT_MAX - 1, "AB", PackColor(255, 255, 255),
                                 GetDefaultFontHandle(), 0, 1),
            0);
  EXPECT_EQ(DrawTextStringByFont(INT_MIN, INT_MIN, "AB", PackColor(255, 255, 255), GetDefaultFontHandle(),
                                 0, 1),
            0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_TRUE(SameFrames(FrameCopy::Last(), empty));
  // These cover the screen (or nothing) from afar; only the call's outcome
  // is the same on both paths.
  EXPECT_EQ(DrawImageStretched(-3e9f, -3e9f, 3e9f, 3e9f, image, 0), 0);
  // Both edges fit into an int, but the width between them, 3e9, does not. In the call before, the
  // edges themselves are already out of range.
  EXPECT_EQ(DrawImageStretched(-1.5e9f, 0, 1.5e9f, 100, image, 0), 0);
  // The edges are swapped, so the width is negative as well as too large.
  EXPECT_EQ(DrawImageStretched(3e9f, 0, -3e9f, 100, image, 1), 0);
  // Half the image's width times the factor is 8e9, beyond the range of an int.
  EXPECT_EQ(DrawImageRotated(320, 240, 8, 8, 1e9, 0.0, image, 1, 0), 0);
  EXPECT_EQ(DrawImageRotated(320, 240, 8, 8, 1e10, 0.0, image, 1, 1), 0);
  EXPECT_EQ(DrawImageRotated(320, 240, 8, 8, 1e10, 0.3, image, 1, 0), 0);
  EXPECT_EQ(DrawImagePartStretched(-3e9f, 0, 3e9f, 10, 0, 0, 8, 8, image, 0), 0);
  // The device must still be able to present after these draws.
  EXPECT_EQ(PresentScreen(), 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, ExtremeCoordinates, ::testing::Values("software", "hardware"));

// ---- the engine's own textures -----------------------------------------------------

TEST_F(HardwareTest, GlyphTexturesCannotBeReachedThroughPublicHandles) {
  // Drawing the same text before and after the attempts shows whether the glyph textures survived,
  // which the return values alone would not.
  auto text = [] {
    ClearTargetScreen(nullptr);
    DrawTextString(30, 30, "Tesra 123", PackColor(255, 255, 0), 0);
    return PresentScreen();
  };
  ASSERT_EQ(text(), 0);
  const FrameCopy before = FrameCopy::Last();
  const text::FontRecord* font = text::GetFontRecord(GetDefaultFontHandle());
  ASSERT_NE(font, nullptr);
  // The handle comes from the engine's own font record; no public call in this test hands it out.
  const int glyphs = font->cacheTexture;
  ASSERT_GE(glyphs, 0);
  // A refused call must not write to the flag, so it has to keep its 5.
  int lost = 5;
  EXPECT_EQ(SetImageLostFlag(glyphs, &lost), -1);
  EXPECT_EQ(lost, 5);
  EXPECT_EQ(FillImage(glyphs, 255, 0, 0, 255), -1);
  EXPECT_EQ(DrawImage(0, 0, glyphs, 0), -1);
  int width = 0;
  EXPECT_EQ(GetImageSize(glyphs, &width, nullptr), -1);
  EXPECT_EQ(CreateDerivedImage(0, 0, 8, 8, glyphs), -1);
  EXPECT_EQ(SelectTargetScreen(glyphs), -1);
  EXPECT_EQ(DeleteImage(glyphs), -1);
  // This call succeeds, but it has to pass over the glyph textures; the text drawn below proves
  // that it did.
  EXPECT_EQ(DeleteAllImages(), 0);
  // Every handle of the usual numbering is tried as a careless program would.
  for (int handle = graphics::kImageHandleType; handle < graphics::kImageHandleType + 4; ++handle)
    DeleteImage(handle);
  // Loops over guessed handles may hit nothing or fail. What counts is that the text still looks
  // the same.
  ASSERT_EQ(text(), 0);
  EXPECT_TRUE(SameFrames(FrameCopy::Last(), before));
  // Still the engine's after a restore.
  ASSERT_EQ(graphics::RestoreGraphics(), 0);
  ASSERT_EQ(text(), 0);
  // The handle is read again from the font record, since the restore may have given the cache
  // another texture.
  EXPECT_EQ(DeleteImage(text::GetFontRecord(GetDefaultFontHandle())->cacheTexture), -1);
  ASSERT_EQ(text(), 0);
  EXPECT_TRUE(SameFrames(FrameCopy::Last(), before));
}

// ---- filling images, and their lost flags --------------------------------------------

FrameCopy FilledImages(const char* renderer, int depth, bool* started) {
  *started = StartEngine(renderer, depth, depth);
  if (!*started) return {};
  // The background is not black, so a black image drawn as transparent can be told from one drawn
  // opaque.
  SetBackgroundColor(10, 10, 30);
  ClearTargetScreen(nullptr);
  // Default settings: black is the transparent colour.
  int keyed = CreateImage(40, 30);
  // The transparent colour stays off for the plain, wide, alpha and target images. It is switched
  // back on before the last one, which has to be keyed.
  SetImageCreateUseTransparentColor(0);
  int plain = CreateImage(40, 30);
  int wide = CreateImage(700, 20);  // several textures
  SetImageCreateAlpha(1);
  int alpha = CreateImage(40, 30);
  SetImageCreateAlpha(0);
  SetImageCreateDrawTarget(1);
  int target = CreateImage(40, 30);
  SetImageCreateDrawTarget(0);
  SetImageCreateUseTransparentColor(1);
  int keyedBlack = CreateImage(40, 30);
  EXPECT_EQ(FillImage(keyed, 200, 40, 90, 0), 0);
  EXPECT_EQ(FillImage(plain, 16, 240, 120, 0), 0);
  EXPECT_EQ(FillImage(wide, 250, 250, 16, 255), 0);
  EXPECT_EQ(FillImage(alpha, 96, 128, 255, 255), 0);
  EXPECT_EQ(FillImage(target, 255, 128, 0, 255), 0);
  EXPECT_EQ(FillImage(keyedBlack, 0, 0, 0, 255), 0);
  // The second fill replaces the first and leaves (255, 0, 90), which is not the transparent
  // black, so the image stays visible.
  EXPECT_EQ(FillImage(keyed, 300, -5, 90, 0), 0);  // cut to 0..255
  DrawImage(10, 10, keyed, 1);
  DrawImage(60, 10, plain, 0);
  DrawImage(-30, 50, wide, 0);
  DrawImage(110, 10, alpha, 0);
  DrawImage(160, 10, target, 0);
  DrawImage(210, 10, keyedBlack, 1);  // all transparent
  EXPECT_EQ(PresentScreen(), 0);
  FrameCopy frame = FrameCopy::Last();
  StopEngine();
  return frame;
}

class FillAgainstSoftware : public ::testing::TestWithParam<int> {};

TEST_P(FillAgainstSoftware, PlainImagesAreFilledOnTheDeviceAsInSoftware) {
  if (!vrd::Usable()) GTEST_SKIP() << "no EGL device can be made on this machine";
  bool softwareStarted = false, hardwareStarted = false;
  FrameCopy software = FilledImages("software", GetParam(), &softwareStarted);
  FrameCopy hardware = FilledImages("hardware", GetParam(), &hardwareStarted);
  ASSERT_TRUE(softwareStarted && hardwareStarted);
  // Point (5, 5) lies outside the images and gives the background. The other points fall inside
  // the keyed, plain, wide and black images in turn, and only the black one may show the
  // background.
  const uint32_t ground = FramePixel(software, 5, 5);
  EXPECT_NE(FramePixel(software, 20, 20), ground);
  EXPECT_NE(FramePixel(software, 70, 20), ground);
  EXPECT_NE(FramePixel(software, 20, 55), ground);
  EXPECT_EQ(FramePixel(software, 220, 20), ground);
  // The single points only prove that the software frame is meaningful. This comparison covers the
  // alpha and draw target images too.
  EXPECT_TRUE(SameFrames(hardware, software));
}

INSTANTIATE_TEST_SUITE_P(Depths, FillAgainstSoftware, ::testing::Values(32, 16));

TEST_F(PresentLossTest, OnlyDeletionSetsALostFlag) {
  const std::string path = std::string(TESRA_SOURCE_DIR) + "/pics/Player/Body.png";
  int loaded = LoadImageFile(path.c_str(), 0);
  int blank = CreateImage(32, 32);
  ASSERT_NE(loaded, -1);
  ASSERT_NE(blank, -1);
  // The engine keeps the flags' addresses until the images go, and the
  // fixture's shut-down deletes what the test leaves: they outlive the body.
  static int loadedLost, blankLost;
  // Assigned here and not in the declaration, because statics keep their values when the test is
  // repeated. The 7 is neither 0 nor 1, so the checks show that registering a flag clears it.
  loadedLost = 7;
  blankLost = 7;
  ASSERT_EQ(SetImageLostFlag(loaded, &loadedLost), 0);
  ASSERT_EQ(SetImageLostFlag(blank, &blankLost), 0);
  EXPECT_EQ(loadedLost, 0);
  EXPECT_EQ(blankLost, 0);
  ASSERT_EQ(graphics::RestoreGraphics(), 0);
  vrd::LoseDeviceAtNextTest();
  ASSERT_EQ(PresentScreen(), 0);
  // One release comes from the explicit restore and one from the loss, so both paths were really
  // taken before the flags are checked.
  EXPECT_EQ(CountInLog(EngineLog(), kDeviceReleased), 2u);
  EXPECT_EQ(loadedLost, 0);
  EXPECT_EQ(blankLost, 0);
  ASSERT_EQ(DeleteImage(blank), 0);
  EXPECT_EQ(blankLost, 1);
  // Deleting one image must not touch the flag of another.
  EXPECT_EQ(loadedLost, 0);
  ASSERT_EQ(DeleteImage(loaded), 0);
  EXPECT_EQ(loadedLost, 1);
}

}  // namespace
}  // namespace tesra::testing
