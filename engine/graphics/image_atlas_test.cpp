// Shared picture pages on the render device: different pictures drawn in
// one state become one draw call, pages are kept apart by format slot,
// what does not qualify keeps textures of its own, freed places are reused
// and empty pages released, writes stay inside a picture's place and its
// padding, a restore brings pages and pictures back, and the pixels drawn
// from a page are those drawn from textures of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/image_atlas.h"
#include "engine/graphics/image_textures.h"
#include "engine/platform/null_gpu/null_gpu_device.h"
#include "engine/text/font_handle.h"
#include "engine/text/font_record.h"
#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

namespace nrd = platform::null_render_device;

const graphics::TextureTile& TileOf(int handle) { return graphics::FindImage(handle)->textureSet->tiles[0]; }

// A picture whose every pixel differs from its neighbours', in a colour
// range of its own (seed), so that a texel read from the wrong place shows.
int MakePicture(int width, int height, int seed, bool withAlpha = false) {
  RasterImage picture{};
  int made = withAlpha ? CreateARGB8RasterImage(width, height, &picture)
                       : CreateXRGB8RasterImage(width, height, &picture);
  if (made != 0) return -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Keyed pictures get some black, transparent pixels.
      if (!withAlpha && (x + 2 * y) % 7 == 0) {
        SetRasterPixel(&picture, x, y, 0, 0, 0, 0);
        continue;
      }
      SetRasterPixel(&picture, x, y, (seed * 37 + x * 11) & 0xFF, (seed * 91 + y * 13) & 0xFF,
                     ((seed * 53 + x * y) & 0xFF) | 1, withAlpha ? (40 + x * 7 + y * 5) & 0xFF : 0);
    }
  }
  int handle = CreateImageFromRaster(&picture, nullptr);
  ReleaseRasterImage(&picture);
  return handle;
}

// The texels of a tile's texture (the whole page), row after row.
struct Texels {
  int width = 0, height = 0, bytes = 0;
  std::vector<uint8_t> data;
  static Texels Of(const graphics::TextureTile& tile, int formatSlot) {
    Texels t;
    const ColorFormat* format =
        graphics::ColorFormatForD3DFormat(graphics::TextureFormats().slot[formatSlot]);
    platform::LockedRect locked{};
    if (!format || !platform::LockTexture(tile.texture, 0, nullptr, &locked)) return t;
    t.width = tile.textureWidth;
    t.height = tile.textureHeight;
    t.bytes = format->bytesPerPixel;
    t.data.resize(static_cast<size_t>(t.width) * t.height * t.bytes);
    for (int y = 0; y < t.height; ++y) {
      memcpy(&t.data[static_cast<size_t>(y) * t.width * t.bytes],
             static_cast<const uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch,
             static_cast<size_t>(t.width) * t.bytes);
    }
    platform::UnlockTexture(tile.texture, 0);
    return t;
  }
  uint32_t At(int x, int y) const {
    uint32_t value = 0;
    memcpy(&value, &data[(static_cast<size_t>(y) * width + x) * bytes], static_cast<size_t>(bytes));
    return value;
  }
};

const graphics::TextureSet* SetOf(int handle) { return graphics::FindImage(handle)->textureSet; }

Texels PageTexels(int handle) { return Texels::Of(TileOf(handle), SetOf(handle)->formatSlot); }

// The place of a picture in its page with the padding: left, top, right,
// bottom (exclusive).
platform::WindowRect PaddedPlace(int handle) {
  const graphics::TextureTile& tile = TileOf(handle);
  return {tile.pageX - 1, tile.pageY - 1, tile.pageX + tile.usedWidth + 1, tile.pageY + tile.usedHeight + 1};
}

bool Inside(const platform::WindowRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Every padding texel repeats the nearest picture texel (corners the
// corner texel).
::testing::AssertionResult PaddingRepeatsEdges(const Texels& page, int handle) {
  const graphics::TextureTile& tile = TileOf(handle);
  const platform::WindowRect r = PaddedPlace(handle);
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      int nx = std::clamp(x, tile.pageX, tile.pageX + tile.usedWidth - 1);
      int ny = std::clamp(y, tile.pageY, tile.pageY + tile.usedHeight - 1);
      if (page.At(x, y) != page.At(nx, ny)) {
        return ::testing::AssertionFailure() << "padding texel (" << x << ", " << y << ") is " << std::hex
                                             << page.At(x, y) << ", the edge texel " << page.At(nx, ny);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Texels that differ between two reads of a page, all inside the rectangle.
::testing::AssertionResult ChangesOnlyInside(const Texels& before, const Texels& after,
                                             const platform::WindowRect& r, bool expectChange) {
  bool changed = false;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (before.At(x, y) == after.At(x, y)) continue;
      if (!Inside(r, x, y)) {
        return ::testing::AssertionFailure() << "texel (" << x << ", " << y << ") outside changed";
      }
      changed = true;
    }
  }
  if (expectChange && !changed) return ::testing::AssertionFailure() << "nothing changed";
  return ::testing::AssertionSuccess();
}

class NullDeviceAtlas : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics::UseImageAtlas(1);
    platform::null_render_device::Use(true);
    ASSERT_TRUE(StartEngine("hardware", 32));
    ASSERT_TRUE(graphics::HardwareMode()) << EngineLog();
    SetWaitVerticalBlank(0);
    pagesAtStart = graphics::AtlasPageCount();
  }
  void TearDown() override {
    StopEngine();
    EXPECT_EQ(graphics::AtlasPageCount(), 0) << "pages left after the engine ended";
    platform::null_render_device::Use(false);
    graphics::UseImageAtlas(-1);
  }
  int pagesAtStart = 0;
};

TEST_F(NullDeviceAtlas, DifferentPicturesInOneStateAreOneDrawCall) {
  struct Case {
    const char* name;
    int atlas;
    uint64_t draws;
  };
  const Case cases[] = {{"pages", 1, 1}, {"textures of their own", 0, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    graphics::UseImageAtlas(c.atlas);
    std::vector<int> pictures;
    for (int i = 0; i < 12; ++i) {
      pictures.push_back(MakePicture(8 + i * 3, 30 - i, i));
      ASSERT_GE(pictures.back(), 0);
    }
    ASSERT_EQ(PresentScreen(), 0);
    nrd::Reset();
    for (int i = 0; i < 12; ++i) ASSERT_EQ(DrawImage(40 * i, 10, pictures[i], 1), 0);
    for (int i = 0; i < 12; ++i)
      ASSERT_EQ(DrawImageCentred(40.0f * i + 20.5f, 200.25f, 1.5, 0.3 * i, pictures[i], 1, i & 1), 0);
    ASSERT_EQ(PresentScreen(), 0);
    const nrd::Counts counts = nrd::Get();
    EXPECT_EQ(counts.draws, c.draws);
    EXPECT_EQ(counts.primitives, 2u * 24u);
    for (int handle : pictures) {
      EXPECT_EQ(TileOf(handle).page != nullptr, c.atlas == 1);
      if (c.atlas) {
        EXPECT_EQ(TileOf(handle).page, TileOf(pictures[0]).page);
      }
    }
    for (int handle : pictures) ASSERT_EQ(DeleteImage(handle), 0);
    EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart);
  }
}

TEST_F(NullDeviceAtlas, PicturesOfDifferentSlotsGoToDifferentPages) {
  int keyed = MakePicture(20, 20, 1);
  int withAlpha = MakePicture(20, 20, 2, true);
  SetImageCreateDepth(16);
  int keyed16 = MakePicture(20, 20, 3);
  SetImageCreateDepth(0);
  SetImageCreateUseTransparentColor(0);
  int plain = MakePicture(20, 20, 4);
  SetImageCreateUseTransparentColor(1);
  int keyedAgain = MakePicture(30, 10, 5);
  const int handles[] = {keyed, withAlpha, keyed16, plain, keyedAgain};
  for (int handle : handles) {
    ASSERT_GE(handle, 0);
    ASSERT_NE(TileOf(handle).page, nullptr);
    EXPECT_EQ(graphics::AtlasPageSlot(TileOf(handle).page), SetOf(handle)->formatSlot);
  }
  EXPECT_EQ(SetOf(keyed)->formatSlot, graphics::TextureAlphaTest32);
  EXPECT_EQ(SetOf(withAlpha)->formatSlot, graphics::TextureAlpha32);
  EXPECT_EQ(SetOf(keyed16)->formatSlot, graphics::TextureAlphaTest16);
  EXPECT_EQ(SetOf(plain)->formatSlot, graphics::TextureColor32);
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(TileOf(handles[a]).page, TileOf(handles[b]).page) << a << " " << b;
  EXPECT_EQ(TileOf(keyedAgain).page, TileOf(keyed).page);
  // Pictures may join pages the engine made at start (its glyph textures).
  EXPECT_LE(graphics::AtlasPageCount(), pagesAtStart + 4);
  // Different pages cannot share a draw call.
  ASSERT_EQ(PresentScreen(), 0);
  nrd::Reset();
  DrawImage(0, 0, keyed, 1);
  DrawImage(40, 0, keyedAgain, 1);
  DrawImage(80, 0, keyed16, 1);
  FlushDrawBatch();
  EXPECT_EQ(nrd::Get().draws, 2u);
}

TEST_F(NullDeviceAtlas, WhatDoesNotQualifyKeepsTexturesOfItsOwn) {
  graphics::RenderDeviceRecord& d = graphics::DeviceRecord();
  const int keptWidth = d.maxTextureWidth, keptHeight = d.maxTextureHeight;
  d.maxTextureWidth = d.maxTextureHeight = 256;  // pages of 256 x 256
  struct Case {
    const char* name;
    int width, height;
    void (*before)();
    void (*after)();
    bool inPage;
  };
  auto none = [] {};
  const Case cases[] = {
      {"fits with its padding", 254, 100, none, none, true},
      {"fits a page of its own size", 160, 130, none, none, true},
      {"one texel too wide for the padding", 255, 100, none, none, false},
      {"one texel too high for the padding", 60, 255, none, none, false},
      {"draw target", 20, 20, [] { SetImageCreateDrawTarget(1); }, [] { SetImageCreateDrawTarget(0); },
       false},
      {"system copy", 20, 20, [] { SetImageCreateSystemCopy(1); }, [] { SetImageCreateSystemCopy(0); },
       false},
      {"atlas switched off", 20, 20, [] { graphics::UseImageAtlas(0); }, [] { graphics::UseImageAtlas(1); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    nrd::Reset();
    int handle = MakePicture(c.width, c.height, 7);
    c.after();
    ASSERT_GE(handle, 0);
    const graphics::TextureSet* set = SetOf(handle);
    EXPECT_EQ(set->tiles[0].page != nullptr, c.inPage);
    if (c.inPage) {
      EXPECT_EQ(graphics::AtlasPageSide(set->tiles[0].page), 256);
    } else {
      EXPECT_EQ(set->tiles[0].pageX, 0);
      EXPECT_EQ(nrd::Get().texturesMade, static_cast<uint64_t>(set->tileCount));
    }
    ASSERT_EQ(DeleteImage(handle), 0);
    EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart);
  }
  d.maxTextureWidth = keptWidth;
  d.maxTextureHeight = keptHeight;
}

TEST_F(NullDeviceAtlas, PicturesOfMoreThanHalfAPageTakeTheLargerPage) {
  graphics::RenderDeviceRecord& d = graphics::DeviceRecord();
  ASSERT_GE(std::min(d.maxTextureWidth, d.maxTextureHeight), graphics::kAtlasLargePageSide);
  struct Case {
    int width, height, side;
  };
  const Case cases[] = {{100, 100, graphics::kAtlasPageSide},
                        {510, 300, graphics::kAtlasPageSide},
                        {511, 300, graphics::kAtlasLargePageSide},
                        {40, 600, graphics::kAtlasLargePageSide}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    int handle = MakePicture(c.width, c.height, 3);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(graphics::AtlasPageSide(TileOf(handle).page), c.side);
    EXPECT_EQ(TileOf(handle).textureWidth, c.side);
    ASSERT_EQ(DeleteImage(handle), 0);
    EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart);
  }
}

TEST_F(NullDeviceAtlas, FreedPlacesAreReusedAndEmptyPagesReleased) {
  nrd::Reset();
  std::vector<int> pictures;
  for (int i = 0; i < 6; ++i) pictures.push_back(MakePicture(24, 18, i));
  const platform::WindowRect third = PaddedPlace(pictures[2]);
  ASSERT_EQ(DeleteImage(pictures[2]), 0);
  // The new picture takes the freed place, zeroed like a fresh texture.
  pictures[2] = CreateImage(24, 18);
  ASSERT_GE(pictures[2], 0);
  const platform::WindowRect again = PaddedPlace(pictures[2]);
  EXPECT_EQ(again.left, third.left);
  EXPECT_EQ(again.top, third.top);
  Texels page = PageTexels(pictures[2]);
  for (int y = again.top; y < again.bottom; ++y)
    for (int x = again.left; x < again.right; ++x) ASSERT_EQ(page.At(x, y), 0u) << x << ", " << y;
  EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart + 1);

  // A long run of loads and deletes of changing sizes stays in one page.
  for (int round = 0; round < 300; ++round) {
    int slot = (round * 7) % 6;
    ASSERT_EQ(DeleteImage(pictures[slot]), 0);
    pictures[slot] = MakePicture(10 + (round * 13) % 90, 10 + (round * 29) % 70, round);
    ASSERT_GE(pictures[slot], 0) << "round " << round;
    ASSERT_NE(TileOf(pictures[slot]).page, nullptr);
    ASSERT_EQ(graphics::AtlasPageCount(), pagesAtStart + 1) << "round " << round;
  }
  for (int handle : pictures) ASSERT_EQ(DeleteImage(handle), 0);
  EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart);
  const nrd::Counts counts = nrd::Get();
  EXPECT_EQ(counts.texturesMade, 1u);
  EXPECT_EQ(counts.texturesReleased, 1u);
}

TEST_F(NullDeviceAtlas, AFullPageIsFollowedByAnotherOfItsSlot) {
  // 198 x 198 with padding is 200 x 200: five rows of five fill a page.
  std::vector<int> pictures;
  for (int i = 0; i < 25; ++i) {
    pictures.push_back(MakePicture(198, 198, i));
    ASSERT_GE(pictures.back(), 0);
    ASSERT_EQ(TileOf(pictures.back()).page, TileOf(pictures[0]).page) << i;
  }
  const int next = MakePicture(198, 198, 25);
  ASSERT_GE(next, 0);
  ASSERT_NE(TileOf(next).page, nullptr);
  EXPECT_NE(TileOf(next).page, TileOf(pictures[0]).page);
  EXPECT_EQ(graphics::AtlasPageSlot(TileOf(next).page), graphics::AtlasPageSlot(TileOf(pictures[0]).page));
  EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart + 2);
  // A freed place in the first page takes the next picture again.
  ASSERT_EQ(DeleteImage(pictures[7]), 0);
  pictures[7] = MakePicture(198, 198, 7);
  ASSERT_GE(pictures[7], 0);
  EXPECT_EQ(TileOf(pictures[7]).page, TileOf(pictures[0]).page);
  ASSERT_EQ(DeleteImage(next), 0);
  EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart + 1);
}

TEST_F(NullDeviceAtlas, WritesStayInsideThePictureAndItsPadding) {
  std::vector<int> pictures;
  for (int i = 0; i < 5; ++i) pictures.push_back(MakePicture(21, 17, i * 3));
  const int middle = pictures[2];
  Texels page = PageTexels(middle);
  for (int handle : pictures) EXPECT_TRUE(PaddingRepeatsEdges(page, handle));
  const platform::WindowRect place = PaddedPlace(middle);
  const graphics::TextureTile& tile = TileOf(middle);
  // The transfer locked the place with its padding.
  nrd::Reset();
  RasterImage picture{};
  ASSERT_EQ(CreateXRGB8RasterImage(21, 17, &picture), 0);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 21; ++x) SetRasterPixel(&picture, x, y, 255 - x, 9 * y, 200, 0);
  ASSERT_EQ(TransferRasterToImage(&picture, nullptr, 0, 0, middle), 0);
  platform::WindowRect locked = nrd::LastTextureLock();
  EXPECT_EQ(locked.left, place.left);
  EXPECT_EQ(locked.top, place.top);
  EXPECT_EQ(locked.right, place.right);
  EXPECT_EQ(locked.bottom, place.bottom);
  Texels after = PageTexels(middle);
  EXPECT_TRUE(ChangesOnlyInside(page, after, place, true));
  EXPECT_TRUE(PaddingRepeatsEdges(after, middle));

  struct Case {
    const char* name;
    int (*write)(int handle, RasterImage* picture);
    platform::WindowRect area;  // relative to the picture's texel (0, 0)
  };
  const Case cases[] = {
      {"fill", [](int h, RasterImage*) { return FillImage(h, 10, 200, 30, 255); }, {-1, -1, 22, 18}},
      {"inner part", [](int h, RasterImage* p) { return graphics::TransferRasterToImagePart(p, 3, 4, 5, 6, h); },
       {3, 4, 8, 10}},
      {"part at the bottom-right corner",
       [](int h, RasterImage* p) { return graphics::TransferRasterToImagePart(p, 15, 12, 6, 5, h); },
       {15, 12, 22, 18}},
      {"part at the left edge",
       [](int h, RasterImage* p) { return graphics::TransferRasterToImagePart(p, 0, 5, 4, 3, h); },
       {-1, 5, 4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(FillImage(middle, 0, 0, 0, 255), 0);
    Texels before = PageTexels(middle);
    nrd::Reset();
    ASSERT_EQ(c.write(middle, &picture), 0);
    const platform::WindowRect lock = nrd::LastTextureLock();
    const platform::WindowRect expected{tile.pageX + c.area.left, tile.pageY + c.area.top,
                                        tile.pageX + c.area.right, tile.pageY + c.area.bottom};
    EXPECT_EQ(lock.left, expected.left);
    EXPECT_EQ(lock.top, expected.top);
    EXPECT_EQ(lock.right, expected.right);
    EXPECT_EQ(lock.bottom, expected.bottom);
    Texels written = PageTexels(middle);
    EXPECT_TRUE(ChangesOnlyInside(before, written, expected, true));
    EXPECT_TRUE(PaddingRepeatsEdges(written, middle));
    for (int handle : pictures) {
      if (handle != middle) {
        EXPECT_TRUE(PaddingRepeatsEdges(written, handle));
      }
    }
  }
  ReleaseRasterImage(&picture);
}

TEST_F(NullDeviceAtlas, DerivedImagesAreRectanglesOfTheirParentsPlace) {
  int first = MakePicture(30, 30, 1);
  int parent = MakePicture(40, 20, 2);
  ASSERT_GE(first, 0);
  ASSERT_GE(parent, 0);
  int derived = CreateDerivedImage(5, 3, 10, 12, parent);
  ASSERT_GE(derived, 0);
  const graphics::ImageRecord* record = graphics::FindImage(derived);
  const graphics::TextureTile& tile = TileOf(parent);
  ASSERT_EQ(record->pieceCount, 1);
  const graphics::DrawPiece& piece = record->pieces[0];
  EXPECT_EQ(piece.sourceX, tile.pageX + 5);
  EXPECT_EQ(piece.sourceY, tile.pageY + 3);
  const float side = static_cast<float>(tile.textureWidth);
  EXPECT_EQ(piece.corner[0].u, static_cast<float>(tile.pageX + 5) / side);
  EXPECT_EQ(piece.corner[3].v, static_cast<float>(tile.pageY + 15) / side);
  // The parent deleted first: the place stays until the derived image goes.
  ASSERT_EQ(DeleteImage(parent), 0);
  EXPECT_NE(TileOf(derived).page, nullptr);
  ASSERT_EQ(DeleteImage(first), 0);
  EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart + 1);
  ASSERT_EQ(DeleteImage(derived), 0);
  EXPECT_EQ(graphics::AtlasPageCount(), pagesAtStart);
}

TEST_F(NullDeviceAtlas, ARestoreRemakesPagesAndReloadsPicturesIntoTheirPlaces) {
  const std::string path = std::string(TESRA_SOURCE_DIR) + "/pics/Player/Body.png";
  int blank = MakePicture(16, 16, 4);
  int body = LoadImageFile(path.c_str(), 0);
  ASSERT_GE(body, 0);
  ASSERT_NE(TileOf(body).page, nullptr);
  const platform::WindowRect place = PaddedPlace(body);
  const Texels before = PageTexels(body);
  nrd::Reset();
  ASSERT_EQ(graphics::RestoreGraphics(), 0);
  const graphics::TextureTile& tile = TileOf(body);
  ASSERT_NE(tile.texture, nullptr);
  EXPECT_NE(TileOf(blank).texture, nullptr);
  EXPECT_GE(nrd::Get().texturesReleased, 1u);
  const platform::WindowRect after = PaddedPlace(body);
  EXPECT_EQ(after.left, place.left);
  EXPECT_EQ(after.top, place.top);
  const Texels restored = PageTexels(body);
  for (int y = place.top; y < place.bottom; ++y)
    for (int x = place.left; x < place.right; ++x)
      ASSERT_EQ(restored.At(x, y), before.At(x, y)) << x << ", " << y;
  // The picture without a file comes back zeroed, as a texture of its own does.
  const platform::WindowRect blankPlace = PaddedPlace(blank);
  EXPECT_EQ(restored.At(blankPlace.left + 3, blankPlace.top + 3), 0u);
}

// ---- on the OpenGL device -------------------------------------------------

class DeviceAtlas : public HardwareTest {
 protected:
  void TearDown() override {
    SetDrawMode(0);
    graphics::UseImageAtlas(-1);
    HardwareTest::TearDown();
  }
};

// Pictures drawn from a page, with neighbours of very different colours on
// every side, give the frame that the same pictures in textures of their
// own give: unscaled, scaled up and down, turned, mirrored, at fractional
// positions; the same pixels with nearest sampling, and with bilinear
// sampling the same but for a rare rounding of a weight.
TEST_F(DeviceAtlas, DrawsFromAPageMatchDrawsFromTexturesOfTheirOwn) {
  struct Subject {
    int width, height;
    bool alpha;
  };
  const Subject subjects[] = {{37, 23, false}, {16, 16, true}, {9, 31, false}};
  std::vector<int> own, shared, neighbours;
  graphics::UseImageAtlas(0);
  for (int i = 0; i < 3; ++i) own.push_back(MakePicture(subjects[i].width, subjects[i].height, i, subjects[i].alpha));
  graphics::UseImageAtlas(1);
  // Neighbours of full, bright colours all round each subject: a row of
  // them above, one on each side and a row below.
  auto neighbour = [&](const Subject& s) {
    RasterImage picture{};
    if ((s.alpha ? CreateARGB8RasterImage(s.width, s.height, &picture)
                 : CreateXRGB8RasterImage(s.width, s.height, &picture)) != 0)
      return;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) SetRasterPixel(&picture, x, y, 255, (x & 1) * 255, 255, 255);
    neighbours.push_back(CreateImageFromRaster(&picture, nullptr));
    ReleaseRasterImage(&picture);
  };
  for (int i = 0; i < 3; ++i) {
    const Subject& s = subjects[i];
    const int perRow = graphics::kAtlasPageSide / (s.width + 2);
    for (int k = 0; k < perRow + 1; ++k) neighbour(s);
    shared.push_back(MakePicture(s.width, s.height, i, s.alpha));
    for (int k = 0; k < perRow + 1; ++k) neighbour(s);
  }
  for (int handle : neighbours) ASSERT_GE(handle, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_GE(own[i], 0);
    ASSERT_GE(shared[i], 0);
    ASSERT_EQ(TileOf(own[i]).page, nullptr);
    ASSERT_NE(TileOf(shared[i]).page, nullptr);
    EXPECT_GT(TileOf(shared[i]).pageY, 1) << "a neighbour row above";
  }
  auto scene = [&](const std::vector<int>& pictures, int drawMode) {
    SetDrawMode(drawMode);
    ClearTargetScreen(nullptr);
    for (int i = 0; i < 3; ++i) {
      const int h = pictures[i];
      const float base = 10.0f + 200.0f * i;
      DrawImage(static_cast<int>(base), 5, h, 1);
      DrawImageMirrored(static_cast<int>(base) + 60, 5, h, 0);
      DrawImageStretched(base + 0.3f, 60.7f, base + 0.3f + 37 * 3.5f, 60.7f + 23 * 2.25f, h, 1);
      DrawImageStretched(base + 150.6f, 60.2f, base + 110.1f, 90.9f, h, 0);  // mirrored, smaller
      DrawImageCentred(base + 60.4f, 220.6f, 2.7, 0.6, h, 1, 0);
      DrawImageCentred(base + 60.0f, 320.0f, 3.0, 3.14159265 / 2, h, 1, 1);
      DrawImageCentred(base + 120.5f, 400.25f, 0.6, -1.2, h, 0, 0);
      DrawImageRotated(static_cast<int>(base) + 20, 440, 3, 2, 1.7, 2.5, h, 1, 1);
      DrawImageQuad(base, 450.5f, base + 90.0f, 455.0f, base + 80.0f, 478.0f, base + 5.0f, 470.0f, h, 1);
    }
    EXPECT_EQ(PresentScreen(), 0);
    return FrameCopy::Last();
  };
  for (int drawMode : {1, 0}) {
    SCOPED_TRACE(drawMode ? "bilinear" : "nearest");
    const FrameCopy ownFrame = scene(own, drawMode);
    const FrameCopy sharedFrame = scene(shared, drawMode);
    size_t lit = 0;
    for (uint32_t p : ownFrame.pixels) lit += p != 0;
    EXPECT_GT(lit, 20000u) << "the scene draws something";
    if (drawMode == 0) {
      EXPECT_TRUE(SameFrames(sharedFrame, ownFrame));
      continue;
    }
    // Bilinear weights come from texture coordinates the device
    // interpolates in float; a page's coordinates are larger numbers than
    // those of a texture of its own, so a rare weight rounds the other way.
    // A neighbour's texel read in would differ by far more than this.
    ASSERT_EQ(sharedFrame.pixels.size(), ownFrame.pixels.size());
    size_t differ = 0;
    for (size_t i = 0; i < ownFrame.pixels.size(); ++i) {
      const uint32_t a = ownFrame.pixels[i], b = sharedFrame.pixels[i];
      if (a == b) continue;
      differ += 1;
      for (int shift = 0; shift < 24; shift += 8) {
        EXPECT_LE(std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)), 2)
            << "pixel (" << i % ownFrame.width << ", " << i / ownFrame.width << ")";
      }
    }
    EXPECT_LE(differ, lit / 1000) << "pixels that differ";
  }
}

// The glyph caches' textures go into pages too: fonts of one kind share a
// page, the edged font's second half is a rectangle of its place, and
// strings drawn through them are the strings drawn with textures of their
// own, one draw call for strings of two fonts in one state.
TEST_F(DeviceAtlas, GlyphTexturesSharePagesAndDrawTheSameText) {
  struct Run {
    FrameCopy frame;
    uint64_t draws = 0;
  };
  auto run = [&](int atlas) {
    graphics::UseImageAtlas(atlas);
    Run result;
    const int small = CreateFontToHandle(nullptr, 14, -1, FontTypePlain, -1, -1, 0, -1, -1);
    const int large = CreateFontToHandle(nullptr, 22, -1, FontTypePlain, -1, -1, 0, -1, -1);
    const int edged = CreateFontToHandle(nullptr, 18, -1, FontTypeEdge, -1, 2, 0, -1, -1);
    EXPECT_GE(small, 0);
    EXPECT_GE(large, 0);
    EXPECT_GE(edged, 0);
    ClearTargetScreen(nullptr);
    // Glyphs are cached by a first drawing; the counted one draws from the caches.
    for (int pass = 0; pass < 2; ++pass) {
      FlushDrawBatch();
      const platform::DeviceCallCounts before = platform::GetDeviceCallCounts(graphics::DeviceRecord().device);
      DrawTextStringByFont(10, 10 + 200 * pass, "Tesra page 123", PackColor(255, 255, 255), small, 0, 0);
      DrawTextStringByFont(10, 40 + 200 * pass, "Glyphs ABC xyz", PackColor(255, 255, 255), large, 0, 0);
      FlushDrawBatch();
      result.draws = platform::GetDeviceCallCounts(graphics::DeviceRecord().device).draws - before.draws;
      DrawTextStringByFont(10, 90 + 200 * pass, "Edged 456", PackColor(255, 200, 0), edged,
                           PackColor(0, 0, 255), 0);
    }
    EXPECT_EQ(PresentScreen(), 0);
    result.frame = FrameCopy::Last();
    {
      graphics::EngineImageScope engineImages;
      const graphics::TextureTile& a = TileOf(text::GetFontRecord(small)->cacheTexture);
      const graphics::TextureTile& b = TileOf(text::GetFontRecord(large)->cacheTexture);
      const text::FontRecord* edgedFont = text::GetFontRecord(edged);
      const graphics::TextureTile& e = TileOf(edgedFont->cacheTexture);
      EXPECT_EQ(a.page != nullptr, atlas == 1);
      EXPECT_EQ(a.page, b.page);
      EXPECT_EQ(e.page != nullptr, atlas == 1);
      const graphics::ImageRecord* edge = graphics::FindImage(edgedFont->edgeTexture);
      EXPECT_NE(edge, nullptr);
      if (edge) {
        EXPECT_EQ(edge->pieces[0].sourceX, e.pageX + edgedFont->cacheWidth);
      }
    }
    DeleteFontHandle(small);
    DeleteFontHandle(large);
    DeleteFontHandle(edged);
    return result;
  };
  const Run own = run(0);
  const Run shared = run(1);
  EXPECT_EQ(shared.draws, 1u);
  EXPECT_GT(own.draws, shared.draws);
  EXPECT_TRUE(SameFrames(shared.frame, own.frame));
}

}  // namespace
}  // namespace tesra::testing
