// MEMIMG records: sizes and pitches, views sharing one base, release by
// reference count without leaks (also when memory runs out), clearing, the
// lookup tables and the pixel transfers from raster images and MEMIMGs.
#include "engine/image/memimg.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/graphics/screen_format.h"
#include "engine/image/memimg_tables.h"

namespace tesra::image {
namespace {

// Checks MEMIMG records from creation to release, then the tables and the transfers that fill the
// pixels. The two pixel readers go through the pitch of the base, so they work for views as well
// as for whole images. Tests of ownership compare the count of live heap blocks before and after,
// which shows both leaks and early release. Colour depth, draw state and blend parameters are
// shared by the whole process, so tests that depend on them set them first or put them back.
uint32_t Pixel32(const MEMIMG& m, int x, int y) {
  return reinterpret_cast<const uint32_t*>(m.pixels + static_cast<size_t>(y) * m.base->pitch)[x];
}
uint16_t Pixel16(const MEMIMG& m, int x, int y) {
  return reinterpret_cast<const uint16_t*>(m.pixels + static_cast<size_t>(y) * m.base->pitch)[x];
}

TEST(MemImgTest, PitchAndPixelSizeFollowTypeAndOptions) {
  struct Row {
    int width, type, palette, alpha, pitch, pitchShift;
  };
  // Rows are rounded up to 16 bytes: 9 pixels of 2 bytes take 18 and get 32. The shift is the
  // base-2 logarithm of the pitch, or -1 where there is none, as for 9 x 4 = 36 rounded to 48.
  const Row rows[] = {
      {3, 0, 0, 0, 16, 4},  {8, 0, 0, 0, 16, 4},  {9, 0, 0, 0, 32, 5},  {3, 0, 0, 1, 16, 4},
      {9, 1, 0, 0, 48, -1}, {16, 1, 0, 1, 64, 6}, {17, 1, 1, 0, 32, 5}, {17, 2, 0, 0, 32, 5},
      {9, 3, 1, 1, 32, 5},  // options ignored for single channels
  };
  for (const Row& r : rows) {
    MEMIMG m{};
    ASSERT_EQ(0, CreateMemImg(&m, r.width, 2, -1, r.type, r.palette, r.alpha, 0, nullptr));
    EXPECT_EQ(r.pitch, m.base->pitch) << r.width << " type " << r.type;
    EXPECT_EQ(r.pitchShift, m.base->pitchShift);
    EXPECT_EQ(kMemImgValidMarker, m.validMarker);
    EXPECT_EQ(1, IsMemImgValid(&m));
    EXPECT_EQ(m.base->pixelMemory, m.pixels);
    ReleaseMemImg(&m);
    // Release clears the record itself, so the same variable can be used for a new image.
    EXPECT_EQ(0, IsMemImgValid(&m));
    EXPECT_EQ(nullptr, m.base);
  }
  // Formats of the table.
  MEMIMG m{};
  // With alpha, 16-bit colour takes 4 bytes a pixel, because the alpha lies above the 5-6-5 bits.
  ASSERT_EQ(0, CreateMemImg(&m, 1, 1, -1, 0, 0, 1, 0, nullptr));
  EXPECT_EQ(0xF800u, m.base->format->redMask);
  EXPECT_EQ(0x00FF0000u, m.base->format->alphaMask);
  EXPECT_EQ(4, m.base->format->bytesPerPixel);
  ReleaseMemImg(&m);
  ASSERT_EQ(0, CreateMemImg(&m, 1, 1, -1, 1, 0, 1, 0, nullptr));
  EXPECT_EQ(0xFF000000u, m.base->format->alphaMask);
  ReleaseMemImg(&m);
}

TEST(MemImgTest, CreateRefusesBadRequestsAndSetUpRecords) {
  MEMIMG m{};
  EXPECT_EQ(-1, CreateMemImg(nullptr, 4, 4, -1, 0, 0, 0, 0, nullptr));
  EXPECT_EQ(-1, CreateMemImg(&m, -1, 4, -1, 0, 0, 0, 0, nullptr));
  EXPECT_EQ(-1, CreateMemImg(&m, 4, 4, -1, 4, 0, 0, 0, nullptr));
  EXPECT_EQ(-1, CreateMemImg(&m, 4, 4, 7, 0, 0, 0, 0, nullptr));  // pitch below the row
  // The byte size of such an image does not fit an int, so it must be refused, not wrapped to a
  // small allocation.
  EXPECT_EQ(-1, CreateMemImg(&m, INT_MAX, INT_MAX, -1, 1, 0, 0, 0, nullptr));
  // A pitch given by the caller is kept unrounded as long as it holds the row, here 4 x 2 = 8
  // bytes. As 10 is no power of two, there is no shift.
  ASSERT_EQ(0, CreateMemImg(&m, 4, 4, 10, 0, 0, 0, 0, nullptr));
  EXPECT_EQ(10, m.base->pitch);
  EXPECT_EQ(-1, m.base->pitchShift);
  MemImgBase* base = m.base;
  // A record in use is refused and left as it was; overwriting it would lose the only pointer to
  // its base.
  EXPECT_EQ(-1, CreateMemImg(&m, 4, 4, -1, 0, 0, 0, 0, nullptr));
  EXPECT_EQ(base, m.base);
  ReleaseMemImg(&m);
}

TEST(MemImgTest, EveryAllocationFailureLeavesNothingBehind) {
  const uint32_t before = core::LiveBlockCount();
  // Base, pixels, palette, second plane, line work memory: each may fail.
  for (int failing = 1; failing <= 5; ++failing) {
    MEMIMG m{};
    // The countdown makes the allocation with this number fail, so each pass stops creation one
    // step later and has more to undo. Zero turns it off again.
    core::SetHeapFailureCountdown(failing);
    EXPECT_EQ(-1, CreateMemImg(&m, 20, 10, -1, 1, 1, 1, 1, nullptr)) << failing;
    core::SetHeapFailureCountdown(0);
    EXPECT_EQ(0, IsMemImgValid(&m));
    EXPECT_EQ(before, core::LiveBlockCount()) << failing;
  }
  MEMIMG m{};
  // The same request succeeds without the countdown, so the refusals above came from the heap and
  // not from the arguments.
  ASSERT_EQ(0, CreateMemImg(&m, 20, 10, -1, 1, 1, 1, 1, nullptr));
  EXPECT_NE(nullptr, m.base->paletteMemory);
  EXPECT_NE(nullptr, m.base->secondPlane);
  EXPECT_NE(nullptr, m.base->lineWorkMemory);
  EXPECT_EQ(m.base->secondPlane, m.secondPlane);
  ReleaseMemImg(&m);
  EXPECT_EQ(before, core::LiveBlockCount());
}

TEST(MemImgTest, ViewsShareTheBaseUntilTheLastRelease) {
  const uint32_t before = core::LiveBlockCount();
  MEMIMG parent{}, view{}, inner{}, refused{};
  ASSERT_EQ(0, CreateMemImg(&parent, 10, 8, -1, 0, 0, 1, 1, nullptr));
  ASSERT_EQ(0, DeriveMemImg(&view, &parent, 2, 3, 5, 4));
  // A view starts inside its parent's memory and steps by the parent's pitch: 2 pixels of 4 bytes
  // plus 3 rows of 48 make 152 bytes. The second plane uses the same offset.
  EXPECT_EQ(parent.pixels + 2 * 4 + 3 * parent.base->pitch, view.pixels);
  EXPECT_EQ(parent.secondPlane + 2 * 4 + 3 * parent.base->pitch, view.secondPlane);
  EXPECT_EQ(2, parent.base->referenceCount);
  // The rectangle is relative to the view, not to the base, and 1 + 4 just reaches its width of 5.
  // The view's own limits count even where the base has more pixels to the right.
  ASSERT_EQ(0, DeriveMemImg(&inner, &view, 1, 1, 4, 3));  // reaches the view's edge
  EXPECT_EQ(3, parent.base->referenceCount);
  EXPECT_EQ(-1, DeriveMemImg(&refused, &view, 1, 1, 5, 3));
  EXPECT_EQ(-1, DeriveMemImg(&refused, &view, -1, 0, 1, 1));
  EXPECT_EQ(-1, DeriveMemImg(&refused, &view, 0, 0, INT_MAX, 1));
  EXPECT_EQ(-1, DeriveMemImg(&inner, &view, 0, 0, 1, 1));  // already set up
  MEMIMG zeroed{};
  EXPECT_EQ(-1, DeriveMemImg(&refused, &zeroed, 0, 0, 1, 1));
  EXPECT_EQ(0, IsMemImgValid(&refused));
  ReleaseMemImg(&parent);
  EXPECT_EQ(0, IsMemImgValid(&parent));
  // The views keep the memory: writing through them stays valid.
  ClearMemImg(&inner, nullptr, 0x11223344);
  // The origin of inner is pixel (1, 1) of view, so the value written through one is read through
  // the other.
  EXPECT_EQ(0x11223344u, Pixel32(view, 1, 1));
  ReleaseMemImg(&view);
  // If this call lowered the count again, the base would be freed while inner still uses it.
  ReleaseMemImg(&view);  // a second release of a cleared record does nothing
  // One reference is left, so the blocks must still be live here and go only with the release of
  // inner.
  EXPECT_LT(before, core::LiveBlockCount());
  ReleaseMemImg(&inner);
  EXPECT_EQ(before, core::LiveBlockCount());
  EXPECT_EQ(0, ReleaseMemImg(nullptr));
}

TEST(MemImgTest, ExternalPixelsStayTheCallers) {
  const uint32_t before = core::LiveBlockCount();
  alignas(4) uint8_t memory[8 * 4 * 2] = {};
  MEMIMG m{};
  // Eight pixels of 4 bytes fill the pitch of 32 exactly, so two rows use all 64 bytes and the
  // last pixel lies at 60 to 63.
  ASSERT_EQ(0, CreateMemImg(&m, 8, 2, 32, 1, 0, 0, 0, memory));
  EXPECT_EQ(memory, m.pixels);
  ClearMemImg(&m, nullptr, 0xAABBCCDD);
  ReleaseMemImg(&m);
  // The array is read after the release on purpose: the image wrote into it but does not own it.
  EXPECT_EQ(0xDD, memory[60]);  // last pixel, lowest byte first
  EXPECT_EQ(0xAA, memory[63]);
  EXPECT_EQ(before, core::LiveBlockCount());
  EXPECT_EQ(-1, CreateMemImg(&m, 2, 2, 8, 1, 0, 0, 0, memory + 1));  // not aligned to its pixels
}

TEST(MemImgTest, MakeScreenMemImgTakesTypeFromColourDepth) {
  const int depth = graphics::ColorDepth();
  MEMIMG m;
  memset(&m, 0x5A, sizeof(m));  // whatever the record held is zeroed first
  // The marker makes the record look set up, which CreateMemImg alone would refuse, so this shows
  // that the old content is ignored.
  m.validMarker = kMemImgValidMarker;
  graphics::SetColorDepth(16);
  ASSERT_EQ(0, MakeScreenMemImg(&m, 4, 3, -1));
  EXPECT_EQ(0, m.base->colorType);
  ReleaseMemImg(&m);
  graphics::SetColorDepth(32);
  ASSERT_EQ(0, MakeScreenMemImg(&m, 4, 3, -1));
  EXPECT_EQ(1, m.base->colorType);
  EXPECT_EQ(0, m.base->alphaFlag);
  ReleaseMemImg(&m);
  // A last argument of 0 asks for 16-bit colour even though the depth is still 32, whereas -1
  // follows the depth.
  ASSERT_EQ(0, MakeScreenMemImg(&m, 4, 3, 0));
  EXPECT_EQ(0, m.base->colorType);
  ReleaseMemImg(&m);
  // The depth is shared by the process, so the value found at the start is put back for other
  // tests.
  graphics::SetColorDepth(depth);
}

TEST(MemImgTest, ClearWritesTheClippedRectangleAtEveryPixelSize) {
  for (int type = 0; type < 4; ++type) {
    MEMIMG m{};
    ASSERT_EQ(0, CreateMemImg(&m, 5, 4, -1, type, 0, 0, 0, nullptr));
    ClearMemImg(&m, nullptr, 0);
    // Clipped to the 5 x 4 image this leaves columns 3 and 4 of rows 0 and 1.
    const MemImgRect rect{3, -2, 99, 2};
    ClearMemImg(&m, &rect, 0x89ABCDEF);
    const int bytes = type == 1 ? 4 : (type == 2 ? 1 : 2);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        uint32_t v = 0;
        memcpy(&v, m.pixels + y * m.base->pitch + x * bytes, static_cast<size_t>(bytes));
        // Only the low bytes of the value are stored: 0xCDEF for 2 bytes and 0xEF for 1. Four
        // bytes need their own case, since shifting a 32-bit value by 32 is undefined.
        const uint32_t want = x >= 3 && y < 2
                                  ? (0x89ABCDEFu & (bytes == 4 ? ~0u : (1u << (8 * bytes)) - 1))
                                  : 0;
        EXPECT_EQ(want, v) << "type " << type << " at " << x << "," << y;
      }
    // The right edge is exclusive, so a rectangle ending at 0 touches no column and nothing may be
    // written.
    const MemImgRect outside{-5, -5, 0, 9};
    ClearMemImg(&m, &outside, 0xFFFFFFFF);
    EXPECT_EQ(0u, m.pixels[0]);
    ReleaseMemImg(&m);
  }
  ClearMemImg(nullptr, nullptr, 0);
}

TEST(MemImgTest, TablesHoldTheirDefinitions) {
  InitializeMemImgTables();
  // This is a reference to the live record, so the SetBlendImageParams calls below show through
  // it.
  const MemImgRendererState& s = RendererState();
  EXPECT_EQ(0, s.alphaTable[255][255]);
  EXPECT_EQ(-255, s.alphaTable[255][0]);
  EXPECT_EQ(-1, s.alphaTable[128][255 - 2]);  // -256 / 255 truncates toward zero
  EXPECT_EQ(64, s.alphaTable[128][255 + 128]);
  EXPECT_EQ(127, s.scaleTable[128][254]);
  EXPECT_EQ(255, s.scaleTable[255][255]);
  EXPECT_EQ(31, s.blend64Table[63][31][0]);
  EXPECT_EQ(0, s.blend64Table[0][63][0]);
  // The two weights add up to 63: (200 + 1720) / 63 is 30 after truncation.
  EXPECT_EQ((10 * 20 + 40 * 43) / 63, s.blend64Table[20][10][40]);
  // Border 255 over the full range: only level 255 passes, barely.
  SetBlendImageParams(255, 255);
  EXPECT_EQ(0, s.blendImageTable[254]);
  EXPECT_EQ(1, s.blendImageTable[255]);
  // Range 1: b' = 100 x (65536 + 256) / 256 = 25700; entry 256 v - 25444.
  SetBlendImageParams(100, 0);
  EXPECT_EQ(0, s.blendImageTable[0]);
  EXPECT_EQ(0, s.blendImageTable[99]);
  EXPECT_EQ(156, s.blendImageTable[100]);
  EXPECT_EQ(255, s.blendImageTable[101]);
  // The defaults are put back because the table is shared; they make every entry 255.
  SetBlendImageParams(0, 255);
  EXPECT_EQ(255, s.blendImageTable[0]);
  const MemImgDrawState& d = MemImgDrawStateInUse();
  EXPECT_EQ(0, d.blendMode);
  EXPECT_EQ(255, d.brightRed);
}

TEST(MemImgTest, RasterTransfersConvertIntoTheMemImgFormat) {
  RasterImage raster{};
  ASSERT_EQ(0, CreateARGB8RasterImage(3, 2, &raster));
  auto* px = static_cast<uint32_t*>(raster.pixels);
  px[0] = 0xFFFFFFFF;
  px[1] = 0x80FF00FF;
  px[2] = 0x00102030;
  // 16-bit colour: alpha dropped, channels narrowed.
  MEMIMG m16{};
  ASSERT_EQ(0, CreateMemImg(&m16, 4, 4, -1, 0, 0, 0, 0, nullptr));
  ClearMemImg(&m16, nullptr, 0);
  // Both entries are set by hand so that the checks below can see the transfer reset them.
  m16.base->cachedState[0] = m16.base->cachedState[1] = 1;
  ASSERT_EQ(0, BlitRasterToMemImg(&raster, nullptr, &m16, 0, 0, 3, 1, 2, 3, 0));
  EXPECT_EQ(0xFFFF, Pixel16(m16, 2, 3));
  EXPECT_EQ(0xF81F, Pixel16(m16, 3, 3));  // clipped at the right edge: one pixel dropped
  EXPECT_EQ(0, m16.base->cachedState[0]);
  EXPECT_EQ(0, m16.base->cachedState[1]);
  // Negative destination positions shift the source.
  ASSERT_EQ(0, BlitRasterToMemImg(&raster, nullptr, &m16, 0, 0, 3, 1, -1, 0, 0));
  EXPECT_EQ(0xF81F, Pixel16(m16, 0, 0));
  // A transfer clipped away completely counts as success, not as an error.
  EXPECT_EQ(0, BlitRasterToMemImg(&raster, nullptr, &m16, 0, 0, 3, 1, 90, 0, 0));  // nothing left
  // 32-bit with alpha keeps the source alpha.
  MEMIMG m32{};
  ASSERT_EQ(0, CreateMemImg(&m32, 3, 1, -1, 1, 0, 1, 0, nullptr));
  ASSERT_EQ(0, BlitRasterToMemImg(&raster, nullptr, &m32, 0, 0, 3, 1, 0, 0, 0));
  EXPECT_EQ(0x80FF00FFu, Pixel32(m32, 1, 0));
  // 16-bit with alpha: 5-6-5 low, alpha in bits 16-23 (top byte spare).
  MEMIMG m16a{};
  ASSERT_EQ(0, CreateMemImg(&m16a, 3, 1, -1, 0, 0, 1, 0, nullptr));
  ASSERT_EQ(0, BlitRasterToMemImg(&raster, nullptr, &m16a, 0, 0, 3, 1, 0, 0, 0));
  // The spare top byte is masked out because its content is not part of the format.
  EXPECT_EQ(0x0080F81Fu, Pixel32(m16a, 1, 0) & 0x00FFFFFF);
  EXPECT_EQ(0x00000000u, Pixel32(m16a, 2, 0) & 0x00FF0000);
  ReleaseMemImg(&m16a);
  // Single channel: the alpha of a source with alpha.
  MEMIMG single{};
  ASSERT_EQ(0, CreateMemImg(&single, 3, 1, -1, 2, 0, 0, 0, nullptr));
  ASSERT_EQ(0, BlitRasterToMemImg(&raster, nullptr, &single, 0, 0, 3, 1, 0, 0, 0));
  EXPECT_EQ(0xFF, single.pixels[0]);
  EXPECT_EQ(0x80, single.pixels[1]);
  EXPECT_EQ(0x00, single.pixels[2]);
  // Key to alpha with the MEMIMG's transparent colour.
  RasterImage xrgb{};
  ASSERT_EQ(0, CreateXRGB8RasterImage(2, 1, &xrgb));
  static_cast<uint32_t*>(xrgb.pixels)[0] = 0xFFFF00FF;
  static_cast<uint32_t*>(xrgb.pixels)[1] = 0xFF00FF00;
  // The last argument of the next transfer turns pixels of this colour into alpha 0 and leaves the
  // others at 255, although the source has no alpha of its own.
  m32.base->transparentColor = 0xFFFF00FF;
  ASSERT_EQ(0, BlitRasterToMemImg(&xrgb, nullptr, &m32, 0, 0, 2, 1, 0, 0, 1));
  EXPECT_EQ(0x00u, Pixel32(m32, 0, 0) >> 24);
  EXPECT_EQ(0xFFu, Pixel32(m32, 1, 0) >> 24);
  EXPECT_EQ(-1, BlitRasterToMemImg(nullptr, nullptr, &m32, 0, 0, 1, 1, 0, 0, 0));
  MEMIMG zeroed{};
  EXPECT_EQ(-1, BlitRasterToMemImg(&xrgb, nullptr, &zeroed, 0, 0, 1, 1, 0, 0, 0));
  ReleaseRasterImage(&xrgb);
  ReleaseRasterImage(&raster);
  ReleaseMemImg(&m16);
  ReleaseMemImg(&m32);
  ReleaseMemImg(&single);
}

TEST(MemImgTest, PaletteTransfersBringTheirPalette) {
  ColorFormat format;
  CreatePaletteFormat(&format);
  format.palette[7] = PaletteEntry{0xFF, 0x00, 0xFF, 0x80};  // blue, green, red, alpha
  RasterImage raster{};
  ASSERT_EQ(0, CreateRasterImage(2, 1, &format, &raster));
  static_cast<uint8_t*>(raster.pixels)[0] = 7;
  static_cast<uint8_t*>(raster.pixels)[1] = 3;
  MEMIMG pal16{}, pal32{};
  ASSERT_EQ(0, CreateMemImg(&pal16, 2, 1, -1, 0, 1, 0, 0, nullptr));
  ASSERT_EQ(0, CreateMemImg(&pal32, 2, 1, -1, 1, 1, 1, 0, nullptr));
  ASSERT_EQ(0, BlitRasterToMemImg(&raster, nullptr, &pal16, 0, 0, 2, 1, 0, 0, 0));
  ASSERT_EQ(0, BlitRasterToMemImg(&raster, nullptr, &pal32, 0, 0, 2, 1, 0, 0, 0));
  EXPECT_EQ(7, pal16.pixels[0]);
  // The index 7 is copied as it stands, and the colour is converted once in the screen palette: to
  // 5-6-5 here, to 32 bits with alpha 0x80 below.
  EXPECT_EQ(0xF81Fu, pal16.base->screenPalette[7] & 0xFFFF);
  EXPECT_EQ(0x80FF00FFu, pal32.base->screenPalette[7]);
  // Drawn through the palette onto a screen image.
  MEMIMG screen{};
  ASSERT_EQ(0, CreateMemImg(&screen, 2, 1, -1, 0, 0, 0, 0, nullptr));
  // This resets the draw state, so the drawing below does not depend on what an earlier test left
  // in use.
  InitializeMemImgTables();
  DrawMemImg(&screen, &pal16, 0, 0, 0, nullptr);
  EXPECT_EQ(0xF81F, Pixel16(screen, 0, 0));
  // A palette image cannot take a raster without palette.
  RasterImage argb{};
  ASSERT_EQ(0, CreateARGB8RasterImage(1, 1, &argb));
  // There is no index to store for a direct colour, so the transfer is refused.
  EXPECT_EQ(-1, BlitRasterToMemImg(&argb, nullptr, &pal16, 0, 0, 1, 1, 0, 0, 0));
  ReleaseRasterImage(&argb);
  ReleaseRasterImage(&raster);
  ReleaseMemImg(&pal16);
  ReleaseMemImg(&pal32);
  ReleaseMemImg(&screen);
}

TEST(MemImgTest, BlitMemImgConvertsAndClips) {
  MEMIMG m32{}, m16{};
  ASSERT_EQ(0, CreateMemImg(&m32, 3, 2, -1, 1, 0, 0, 0, nullptr));
  ASSERT_EQ(0, CreateMemImg(&m16, 3, 2, -1, 0, 0, 0, 0, nullptr));
  ClearMemImg(&m32, nullptr, 0xFFFFFFFF);
  ClearMemImg(&m16, nullptr, 0);
  // The part is two pixels wide, but at column 2 of a 3-pixel image only the first one fits.
  const MemImgRect part{1, 0, 3, 1};
  ASSERT_EQ(0, BlitMemImg(&m16, &m32, &part, 2, 1));
  EXPECT_EQ(0xFFFF, Pixel16(m16, 2, 1));
  EXPECT_EQ(0, Pixel16(m16, 1, 1));
  EXPECT_EQ(0, Pixel16(m16, 2, 0));
  // 16 to 32 bits widens with zero low bits on the direct path.
  ASSERT_EQ(0, BlitMemImg(&m32, &m16, nullptr, -1, 0));
  EXPECT_EQ(0x00000000u, Pixel32(m32, 0, 1) & 0xFFFFFF);
  // White is 31 and 63 in 5-6-5, and 31 x 8 = 0xF8, 63 x 4 = 0xFC. It was at column 2 and moved to
  // 1.
  EXPECT_EQ(0x00F8FCF8u, Pixel32(m32, 1, 1) & 0xFFFFFF);
  // Same format: a plain copy, overlapping views of one image included.
  MEMIMG a{}, b{};
  ASSERT_EQ(0, DeriveMemImg(&a, &m32, 0, 0, 2, 2));
  ASSERT_EQ(0, DeriveMemImg(&b, &m32, 1, 0, 2, 2));
  // Both values are read before the copy because it overwrites them. They differ, so a copy that
  // reads a pixel it has already replaced would put left into column 2 as well.
  const uint32_t left = Pixel32(m32, 0, 1), middle = Pixel32(m32, 1, 1);
  ASSERT_EQ(0, BlitMemImg(&b, &a, nullptr, 0, 0));
  EXPECT_EQ(left, Pixel32(m32, 1, 1));
  EXPECT_EQ(middle, Pixel32(m32, 2, 1));
  EXPECT_EQ(-1, BlitMemImg(nullptr, &a, nullptr, 0, 0));
  ReleaseMemImg(&a);
  ReleaseMemImg(&b);
  ReleaseMemImg(&m32);
  ReleaseMemImg(&m16);
}

}  // namespace
}  // namespace tesra::image
