// The drawing core on memory images: glyphs of every type at 16 and 32 bits
// against a slow reference drawn from the rasteriser's own bitmaps, spaces,
// brightness, clipping, vertical text, long strings and bad input.
#include "engine/text/string_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/font.h"
#include "engine/text/glyph_cache.h"
#include "tests/support/text_test_fixture.h"

namespace tesra::text {
namespace {

// テキストキャッシュの作成に失敗しました is never expected; フォントハンドル値が異常です
constexpr uint32_t kSentinel16 = 0x0841;
// Canvases are filled with a sentinel before drawing, so a pixel the core should have left alone
// shows up as a difference. It must not equal a colour the test draws.
constexpr uint32_t kSentinel32 = 0x00123456;

// Owns one memory image and reads or writes it pixel by pixel at its own byte size. The
// constructor uses EXPECT because gtest's ASSERT macros return from the function, which a
// constructor does not allow. The destructor releases the image.
struct Canvas {
  image::MEMIMG img{};
  int bytes = 0;
  Canvas(int w, int h, int colorType, int alpha) {
    EXPECT_EQ(image::CreateMemImg(&img, w, h, -1, colorType, 0, alpha, 0, nullptr), 0);
    bytes = image::MemImgBytesPerPixel(&img);
  }
  ~Canvas() { image::ReleaseMemImg(&img); }
  // Copies only the pixel's bytes into a zeroed word, so 16-bit pixels come back without stray
  // upper bits. This and Set rely on the low byte being stored first.
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    memcpy(&v, img.pixels + static_cast<size_t>(y) * img.base->pitch + x * bytes, bytes);
    return v;
  }
  void Set(int x, int y, uint32_t v) {
    memcpy(img.pixels + static_cast<size_t>(y) * img.base->pitch + x * bytes, &v, bytes);
  }
  void Fill(uint32_t v) {
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) Set(x, y, v);
  }
};

// A glyph as the rasteriser returns it, without edge, cell or cache, so the reference shares no
// stored pixels with the code under test.
struct RawGlyph {
  platform::GlyphMetrics m{};
  std::vector<uint8_t> bits;
  int pitch = 0;
  int Level(int x, int y, bool oneBit) const {
    // Positions outside the box read as empty. The edge search depends on this, as it probes up to
    // the edge width beyond each side.
    if (x < 0 || y < 0 || x >= m.blackBoxX || y >= m.blackBoxY) return 0;
    // One-bit rows hold the leftmost pixel in the top bit of a byte; grey rows hold one level from
    // 0 to 16 per byte.
    const uint8_t* row = bits.data() + static_cast<size_t>(y) * pitch;
    return oneBit ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
  }
};

// The first call, without a buffer, yields the size, and the second fills the bits. A glyph with
// no bitmap, such as a space, keeps its metrics and has empty bits.
RawGlyph Rasterise(FontRecord* record, uint32_t code, bool antialias) {
  RawGlyph g;
  auto format = antialias ? platform::GlyphFormat::Gray16 : platform::GlyphFormat::Bitmap;
  int size = platform::GetGlyphOutline(record->fontObject, code, format, &g.m, nullptr, 0);
  g.bits.resize(size > 0 ? size : 0);
  if (size > 0)
    platform::GetGlyphOutline(record->fontObject, code, format, &g.m, g.bits.data(), size);
  // The row length is derived from the total size, so padding at the end of rows is included; the
  // test for zero rows avoids dividing by zero.
  g.pitch = g.m.blackBoxY ? size / g.m.blackBoxY : 0;
  return g;
}

// One channel of a pixel: 5-6-5 at 16 bits, 8-8-8 at 32.
int Channel(uint32_t p, int i, bool sixteen) {
  // Channels count from red: i = 0 is bits 11 to 15 at 16 bits and bits 16 to 23 at 32.
  static const int shift16[3] = {11, 5, 0}, mask16[3] = {31, 63, 31};
  return sixteen ? (p >> shift16[i]) & mask16[i] : (p >> (16 - 8 * i)) & 255;
}
uint32_t WithChannel(int i, int v, bool sixteen) {
  static const int shift16[3] = {11, 5, 0};
  return sixteen ? static_cast<uint32_t>(v) << shift16[i] : static_cast<uint32_t>(v) << (16 - 8 * i);
}

// The pixel a glyph pixel of body level v and edge level e (0-16, levels
// as the rasteriser gives them) turns into, from the drawing table.
bool ReferencePixel(int type, int body, int rim, uint32_t t, uint32_t e, bool sixteen, uint32_t* out) {
  // Alpha sits directly above the colour, from bit 16 in the 16-bit layout and from bit 24 in the
  // 32-bit one.
  int aShift = sixteen ? 16 : 24;
  switch (type) {
    case 0:
      if (!body) return false;
      *out = t;
      return true;
    case 1:
      // The letter wins over its edge where both are set.
      if (body) *out = t;
      else if (rim) *out = e;
      else return false;
      return true;
    case 2: {
      // Levels 0 to 16 become 0 to 15 by taking one off, so level 1 vanishes and level 16 gives
      // alpha 15 * 16 = 240.
      int v = body > 0 ? body - 1 : 0;
      if (v == 0) return false;
      *out = static_cast<uint32_t>(v * 16) << aShift | t;
      return true;
    }
    default: {
      int b = body > 0 ? body - 1 : 0;
      int r = rim > 0 ? rim - 1 : 0;
      if (b == 0 && r == 0) return false;
      // A full letter pixel hides the edge and becomes fully opaque, 255 rather than 240.
      if (b == 15) {
        *out = 255u << aShift | t;
      } else if (b == 0) {
        *out = static_cast<uint32_t>(r * 16) << aShift | e;
      } else {
        // Levels 9 and 16 become b = 8 and r = 15, so a = 128 + 105 = 233 and k = 32768 / 233 =
        // 140.
        int a = b * 16 + (15 - b) * r;
        int k = b * 4096 / a;
        uint32_t mixed = 0;
        for (int i = 0; i < 3; ++i) {
          int tc = Channel(t, i, sixteen), ec = Channel(e, i, sixteen);
          // Worked out in floating point so that the shift in the drawing core is checked by
          // another route. Mixing 0 over 31 at k = 128 gives 15.5 here, rounded down to 15, the
          // same as the shift gives.
          double exact = ec + (tc - ec) * static_cast<double>(k) / 256.0;
          int c = static_cast<int>(exact);
          if (c > exact) --c;  // toward minus infinity
          mixed |= WithChannel(i, c, sixteen);
        }
        *out = static_cast<uint32_t>(a) << aShift | mixed;
      }
      return true;
    }
  }
}

// Draws text the slow way: every character rasterised again, every pixel
// placed by the placement rule and clipped one at a time.
int ReferenceDraw(Canvas& canvas, FontRecord* record, const std::string& text, int x, int y,
                  uint32_t t, uint32_t e, int vertical, const image::MemImgRect& clip) {
  bool sixteen = canvas.img.base->colorType == image::MemImgColor16;
  // The low bit of fontType marks the edged types; for the others the edge size stored in the font
  // is ignored.
  int edge = (record->fontType & 1) ? record->edgeSize : 0;
  double pen = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t code = static_cast<uint8_t>(text[i]);
    bool lead = IsLeadByte(static_cast<unsigned char>(code), record->charsetIndex);
    // A lead byte takes the next byte with it. One at the very end has no partner and counts as a
    // character of its own.
    if (lead && i + 1 < text.size()) {
      code = code << 8 | static_cast<uint8_t>(text[i + 1]);
      i += 2;
    } else {
      i += 1;
    }
    // Types from 2 up are rasterised in grey levels, the others in one bit.
    RawGlyph g = Rasterise(record, code, record->fontType >= 2);
    bool space = code == 0x20 || code == 0x8140;
    int p = static_cast<int>(pen);
    if (!space && g.m.blackBoxX > 0) {
      // The box grows by the edge width on all four sides, so a 10 x 12 glyph with edge 2 covers
      // 14 x 16.
      for (int gy = 0; gy < g.m.blackBoxY + 2 * edge; ++gy) {
        for (int gx = 0; gx < g.m.blackBoxX + 2 * edge; ++gx) {
          bool oneBit = record->fontType < 2;
          // The letter lies edge pixels in from the corner of the enlarged box.
          int body = g.Level(gx - edge, gy - edge, oneBit);
          // The edge level is the strongest letter level found within the neighbourhood, so an
          // edge pixel beside a faint part of the letter is faint too.
          int rim = 0;
          for (int dy = -edge; dy <= edge; ++dy)
            for (int dx = -edge; dx <= edge; ++dx)
              if (edge && InEdgeNeighbourhood(edge, dx, dy))
                rim = std::max(rim, g.Level(gx - edge + dx, gy - edge + dy, oneBit));
          if (record->fontType == 1 && body) rim = 0;
          uint32_t out;
          if (!ReferencePixel(record->fontType, body, rim, t, e, sixteen, &out)) continue;
          // Distance from the top of the line to the top of the box. It does not take the edge
          // off, so an edged letter sits edge pixels lower and further right than a plain one.
          int offsetY = record->ascent - g.m.originY;
          // In vertical text the glyph's top row falls on the rightmost column of the line, x +
          // cellHeight - offsetY - 1, and later rows go left from there.
          int dx = vertical ? x + record->cellHeight - offsetY - 1 - gy : x + p + g.m.originX + gx;
          int dy = vertical ? y + p + g.m.originX + gx : y + offsetY + gy;
          if (dx < clip.left || dx >= clip.right || dy < clip.top || dy >= clip.bottom) continue;
          // The clip may reach past the canvas, so the canvas bounds are tested separately before
          // Set writes.
          if (dx < 0 || dy < 0 || dx >= canvas.img.width || dy >= canvas.img.height) continue;
          canvas.Set(dx, dy, out);
        }
      }
    }
    // The edge widens the advance on both sides: a cell of 10 with edge 2 moves the pen by 14.
    pen += g.m.cellIncX + 2 * edge;
  }
  return static_cast<int>(pen);
}

// Compares whole pixels including any alpha. Both canvases need the same size, since b is read at
// a's coordinates.
int Differences(const Canvas& a, const Canvas& b) {
  int count = 0;
  for (int y = 0; y < a.img.height; ++y)
    for (int x = 0; x < a.img.width; ++x) count += a.Get(x, y) != b.Get(x, y);
  return count;
}

// Counts pixels that differ from the fill colour; one drawn in exactly that colour is not counted.
int Covered(const Canvas& c, uint32_t background) {
  int count = 0;
  for (int y = 0; y < c.img.height; ++y)
    for (int x = 0; x < c.img.width; ++x) count += c.Get(x, y) != background;
  return count;
}

// "Tesra 漢字　かな g" with an ASCII and a full-width space.
const std::string kText = "Tesra \212\277\216\232\201\100\202\251\202\310 g";

// The parameter is the colour depth, 16 or 32, and the fonts are started for it before each test.
class StringDrawTest : public TextTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { StartFonts(GetParam()); }
};

// Each case draws the same string through the core and through ReferenceDraw and demands identical
// pixels, advance and size. The cases start text left of and above the canvas, cut it with inner
// clips and turn it vertical, where clipping works on swapped axes.
TEST_P(StringDrawTest, EveryTypeMatchesTheSlowReference) {
  const int depth = GetParam();
  struct Case {
    int type, edge, vertical, x, y;
    image::MemImgRect clip;
  } cases[] = {
      {0, 1, 0, 5, 7, {0, 0, 400, 120}},    {1, 1, 0, 3, 2, {0, 0, 400, 120}},
      {1, 3, 0, 0, 0, {0, 0, 400, 120}},    {2, 1, 0, 9, 4, {0, 0, 400, 120}},
      {3, 2, 0, 1, 1, {0, 0, 400, 120}},    {0, 1, 0, -17, 5, {10, 8, 200, 30}},
      {3, 1, 0, -30, -9, {0, 0, 400, 120}}, {0, 1, 1, 20, 3, {0, 0, 400, 120}},
      {3, 2, 1, 50, -40, {0, 0, 400, 120}}, {1, 2, 1, 2, 0, {10, 10, 40, 100}},
  };
  for (const Case& c : cases) {
    // Types 0 and 2 are also given an edge size, which the reference ignores, so the case fails if
    // the core lets it move or widen the text.
    int font = CreateFontToHandle(nullptr, 20, -1, c.type, -1, c.edge, 0, -1, -1);
    ASSERT_NE(font, -1);
    FontRecord* record = GetFontRecord(font);
    int colorType = depth == 16 ? image::MemImgColor16 : image::MemImgColor32;
    // Anti-aliased types write an alpha value with the colour, so their canvases are created with
    // alpha.
    int alpha = c.type >= 2 ? 1 : 0;
    Canvas got(400, 120, colorType, alpha), want(400, 120, colorType, alpha);
    uint32_t sentinel = depth == 16 ? kSentinel16 : kSentinel32;
    got.Fill(sentinel);
    want.Fill(sentinel);
    ColorValue text = PackColor(250, 200, 40);
    ColorValue edge = PackColor(20, 60, 130);
    // The colour bits alone, as the core writes them, without the bits PackColor sets for black.
    uint32_t t = text & ~PackColor(0, 0, 0), e = edge & ~PackColor(0, 0, 0);
    int size[2] = {0, 0};
    int advance = DrawStringCore(1, c.x, c.y, kText.c_str(), text, &got.img, &c.clip, font, edge,
                                 -1, c.vertical, size);
    int refAdvance = ReferenceDraw(want, record, kText, c.x, c.y, t, e, c.vertical, c.clip);
    EXPECT_EQ(advance, refAdvance);
    // The advance is the width of horizontal text and the height of vertical text; the other entry
    // is the cell height.
    EXPECT_EQ(size[c.vertical ? 1 : 0], advance);
    EXPECT_EQ(size[c.vertical ? 0 : 1], record->cellHeight);
    EXPECT_EQ(Differences(got, want), 0) << "type " << c.type << " edge " << c.edge << " vertical "
                                         << c.vertical << " at " << c.x << "," << c.y;
    // Guards against two empty canvases passing as equal.
    EXPECT_GT(Covered(got, sentinel), 0);
    // Measuring writes nothing and gives the same advance.
    Canvas untouched(400, 120, colorType, alpha);
    untouched.Fill(sentinel);
    // A valid image is passed on purpose: draw 0 alone must keep it unwritten.
    EXPECT_EQ(DrawStringCore(0, c.x, c.y, kText.c_str(), text, &untouched.img, &c.clip, font, edge,
                             -1, c.vertical, nullptr),
              advance);
    EXPECT_EQ(Covered(untouched, sentinel), 0);
    DeleteFontHandle(font);
  }
}

TEST_P(StringDrawTest, SpacesAdvanceAndAreNeverDrawn) {
  const int depth = GetParam();
  int font = GetDefaultFontHandle();
  int colorType = depth == 16 ? image::MemImgColor16 : image::MemImgColor32;
  Canvas canvas(200, 40, colorType, 0);
  canvas.Fill(0);
  image::MemImgRect clip{0, 0, 200, 40};
  ColorValue white = PackColor(255, 255, 255);
  // The return value is the advance, so a space gives a positive number although no pixel changes.
  int space = DrawStringCore(1, 0, 0, " ", white, &canvas.img, &clip, font, 0, -1, 0, nullptr);
  int wide = DrawStringCore(1, 0, 0, "\201\100", white, &canvas.img, &clip, font, 0, -1, 0, nullptr);
  EXPECT_GT(space, 0);
  EXPECT_GT(wide, space);
  // Covers both calls above, the single-byte and the full-width space.
  EXPECT_EQ(Covered(canvas, 0), 0);
  // "I I" is "II" with the second letter moved on by the space's advance.
  Canvas a(200, 40, colorType, 0), b(200, 40, colorType, 0);
  a.Fill(0);
  b.Fill(0);
  int withSpace = DrawStringCore(1, 0, 0, "I I", white, &a.img, &clip, font, 0, -1, 0, nullptr);
  int i = DrawStringCore(1, 0, 0, "I", white, &b.img, &clip, font, 0, -1, 0, nullptr);
  // Places the second letter by hand at the sum of the two advances, which is where the pen should
  // stand after "I ".
  DrawStringCore(1, i + space, 0, "I", white, &b.img, &clip, font, 0, -1, 0, nullptr);
  EXPECT_EQ(withSpace, 2 * i + space);
  EXPECT_EQ(Differences(a, b), 0);
}

// The core reads the brightness from the renderer's state in use, not from a parameter, so the
// test installs a state of its own around the draw.
TEST_P(StringDrawTest, BrightnessScalesTheTextColour) {
  int font = GetDefaultFontHandle();
  int colorType = GetParam() == 16 ? image::MemImgColor16 : image::MemImgColor32;
  Canvas canvas(100, 40, colorType, 0);
  canvas.Fill(0);
  image::MemImgRect clip{0, 0, 100, 40};
  image::MemImgDrawState drawState = image::DefaultMemImgDrawState();
  drawState.brightRed = drawState.brightGreen = drawState.brightBlue = 128;
  image::UseMemImgDrawState(&drawState);
  DrawStringCore(1, 0, 0, "W", PackColor(255, 255, 255), &canvas.img, &clip, font, 0, -1, 0, nullptr);
  // drawState is local, so the renderer is taken off it before the test ends.
  image::UseMemImgDrawState(nullptr);
  // White at brightness 128 is 255 * 128 / 255 = 128 per channel.
  uint32_t grey = PackColor(128, 128, 128) & ~PackColor(0, 0, 0);
  int grey_pixels = 0, others = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      uint32_t p = canvas.Get(x, y);
      if (p == grey) ++grey_pixels;
      else if (p != 0) ++others;
    }
  EXPECT_GT(grey_pixels, 10);
  // The default font gives no mixed pixels here: each one is either background or exactly the
  // dimmed colour.
  EXPECT_EQ(others, 0);
  // Different factors per channel catch a swapped order: 255 at 128 gives 0x80, 0 stays 0, and 255
  // at 64 gives 0x40.
  TextColorForms forms = MakeTextColorForms(PackColor(255, 0, 255), 128, 255, 64);
  EXPECT_EQ(forms.brightness, 0xFF800040u);
}

TEST_P(StringDrawTest, LongStringsDrawLikeShortOnesAndBadInputFailsCleanly) {
  int font = GetDefaultFontHandle();
  FontRecord* record = GetFontRecord(font);
  int colorType = GetParam() == 16 ? image::MemImgColor16 : image::MemImgColor32;
  // A hundred repeats of one two-byte and one single-byte character make 300 bytes and 200
  // characters, long enough for the core to allocate its code buffer.
  std::string text;
  while (text.size() < 300) text += "\202\240a";  // "あa" until 300 bytes
  Canvas got(1200, 24, colorType, 0), want(1200, 24, colorType, 0);
  got.Fill(0);
  want.Fill(0);
  image::MemImgRect clip{0, 0, 1200, 24};
  ColorValue white = PackColor(255, 255, 255);
  // Counted after the canvases exist, so that only what the draw call leaves behind could change
  // it.
  uint32_t blocks = core::LiveBlockCount();
  int advance = DrawStringCore(1, 0, 0, text.c_str(), white, &got.img, &clip, font, 0, -1, 0, nullptr);
  EXPECT_EQ(advance, ReferenceDraw(want, record, text, 0, 0, white & ~PackColor(0, 0, 0), 0, 0, clip));
  EXPECT_EQ(Differences(got, want), 0);
  // The allocated code block must be gone again after a successful draw.
  EXPECT_EQ(core::LiveBlockCount(), blocks);
  // No memory for the long string's codes: -1, nothing drawn, nothing kept.
  Canvas empty(1200, 24, colorType, 0);
  empty.Fill(0);
  // Counted afresh, because the new canvas has blocks of its own.
  blocks = core::LiveBlockCount();
  // Makes the next allocation fail, which in this call is the code buffer. The countdown is set
  // back to 0 right after, so later calls can allocate again.
  core::SetHeapFailureCountdown(1);
  EXPECT_EQ(DrawStringCore(1, 0, 0, text.c_str(), white, &empty.img, &clip, font, 0, -1, 0, nullptr), -1);
  core::SetHeapFailureCountdown(0);
  EXPECT_EQ(Covered(empty, 0), 0);
  EXPECT_EQ(core::LiveBlockCount(), blocks);
  // Empty and missing text, a byte count, a lone lead byte at the end.
  EXPECT_EQ(DrawStringCore(1, 0, 0, "", white, &empty.img, &clip, font, 0, -1, 0, nullptr), 0);
  EXPECT_EQ(DrawStringCore(1, 0, 0, nullptr, white, &empty.img, &clip, font, 0, -1, 0, nullptr), 0);
  int one = DrawStringCore(0, 0, 0, "a", white, nullptr, nullptr, font, 0, -1, 0, nullptr);
  // With a count of 1 just the first letter is measured. The 99 below is more than the text has
  // and falls back to its 4 bytes.
  EXPECT_EQ(DrawStringCore(0, 0, 0, "aaaa", white, nullptr, nullptr, font, 0, 1, 0, nullptr), one);
  EXPECT_EQ(DrawStringCore(0, 0, 0, "aaaa", white, nullptr, nullptr, font, 0, 99, 0, nullptr), 4 * one);
  // The unpaired lead byte is measured as a character and adds to the advance instead of being
  // dropped or reading past the end.
  EXPECT_GT(DrawStringCore(1, 0, 0, "a\202", white, &empty.img, &clip, font, 0, -1, 0, nullptr), one);
  EXPECT_EQ(DrawStringCore(1, 0, 0, "a", white, &empty.img, &clip, 0x20000005, 0, -1, 0, nullptr), -1);
}


// The draw state the memory path draws under.
image::MemImgDrawState& PathDrawState() {
  // Static, because the renderer goes on using this object after Blend has returned and between
  // calls.
  static image::MemImgDrawState state;
  return state;
}

// The memory path with its work images: a 200 x 60 target of the screen
// type, the two work images beside it.
struct MemoryPath {
  // context points into these canvases, so a MemoryPath has to stay where it was built and must
  // outlive the draws made with it.
  Canvas target, work, alphaWork;
  MemoryDrawContext context;
  explicit MemoryPath(int depth)
      : target(200, 60, depth == 16 ? image::MemImgColor16 : image::MemImgColor32, 0),
        work(200, 60, depth == 16 ? image::MemImgColor16 : image::MemImgColor32, 0),
        alphaWork(200, 60, depth == 16 ? image::MemImgColor16 : image::MemImgColor32, 1) {
    // Starts with the whole target as draw area, no blending and no blend image.
    context = {&target.img, {0, 0, 200, 60}, 0, 255, &work.img, &alphaWork.img, nullptr};
    target.Fill(0);
  }
  void Blend(int mode, int param) {
    // The defaults are loaded only when another state is in use. Later calls change just mode and
    // parameter, so a draw area set by a test stays until that test resets it.
    if (&image::MemImgDrawStateInUse() != &PathDrawState()) {
      PathDrawState() = image::DefaultMemImgDrawState();
      image::UseMemImgDrawState(&PathDrawState());
    }
    // Set in both places because the context decides whether a work image is needed, while the
    // renderer blends by its own state.
    context.blendMode = PathDrawState().blendMode = mode;
    context.blendParam = PathDrawState().blendParam = param;
  }
};

TEST_P(StringDrawTest, DirectAtAlpha255AndThroughTheWorkImageAt128) {
  const int depth = GetParam();
  MemoryPath path(depth);
  int font = GetDefaultFontHandle();
  ColorValue white = PackColor(255, 255, 255);
  uint32_t t = white & ~PackColor(0, 0, 0);
  const uint32_t marker = 0x1111;
  path.work.Fill(marker);
  // Alpha 255 copies the text unchanged, so the string goes straight to the target. The untouched
  // marker in the work image proves which way was taken.
  path.Blend(1, 255);
  DrawStringInMemory(path.context, 10, 5, "Wa\202\240", white, font, 0, 0);
  EXPECT_EQ(Covered(path.work, marker), 0);  // the work image was not used
  Canvas direct(200, 60, path.target.img.base->colorType, 0);
  direct.Fill(0);
  image::MemImgRect all{0, 0, 200, 60};
  DrawStringCore(1, 10, 5, "Wa\202\240", white, &direct.img, &all, font, 0, -1, 0, nullptr);
  EXPECT_EQ(Differences(path.target, direct), 0);

  path.target.Fill(0);
  // At 128 the text must be mixed with the target, which forces the way through the work image.
  path.Blend(1, 128);
  DrawStringInMemory(path.context, 10, 5, "Wa\202\240", white, font, 0, 0);
  path.Blend(0, 255);
  EXPECT_GT(Covered(path.work, marker), 0);  // drawn through the work image
  int blended = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      uint32_t p = path.target.Get(x, y);
      // Exactly the text's pixels changed, to about half of white.
      ASSERT_EQ(p != 0, direct.Get(x, y) == t) << x << "," << y;
      if (p == 0) continue;
      ++blended;
      for (int i = 0; i < 3; ++i) {
        int full = Channel(t, i, depth == 16);
        int c = Channel(p, i, depth == 16);
        // The margin allows for rounding: at 32 bits 255 / 2 = 127 accepts 125 to 129, at 16 bits
        // a 5-bit channel accepts 13 to 17.
        EXPECT_GT(c, full / 2 - 3);
        EXPECT_LT(c, full / 2 + 3);
      }
    }
  }
  EXPECT_GT(blended, 20);
}

// Text and edge are made neighbouring pixel values and the key starts on the text, so it has to
// step twice. At 16 bits that is 1, past 2, to 3; at 32 bits 8, past 9, to 10. Stopping on the
// edge colour would punch holes into the edge.
TEST_P(StringDrawTest, TransparentColourMovesOnPastTextAndEdgeColours) {
  const int depth = GetParam();
  MemoryPath path(depth);
  int font = CreateFontToHandle(nullptr, 16, -1, FontTypeEdge, -1, -1, 0, -1, -1);
  ColorValue text = PackColor(0, 0, 8);
  uint32_t t = text & ~PackColor(0, 0, 0);
  // One step above the text in the screen layout.
  ColorValue edge = depth == 16 ? PackColor(0, 0, 16) : PackColor(0, 0, 9);
  uint32_t e = edge & ~PackColor(0, 0, 0);
  ASSERT_EQ(e, t + 1);
  path.work.img.base->transparentColor = t;
  path.Blend(1, 128);
  DrawStringInMemory(path.context, 0, 0, "Hi", text, font, edge, 0);
  EXPECT_EQ(path.work.img.base->transparentColor, t + 2);
  // A key that differs already stays.
  DrawStringInMemory(path.context, 0, 0, "Hi", text, font, edge, 0);
  EXPECT_EQ(path.work.img.base->transparentColor, t + 2);
  path.Blend(0, 255);
  EXPECT_GT(Covered(path.target, 0), 0);
}

// No blend mode is set here: the font type alone must send the string through the image with
// alpha.
TEST_P(StringDrawTest, AntialiasedFontsGoThroughTheAlphaWorkImage) {
  const int depth = GetParam();
  MemoryPath path(depth);
  int font = CreateFontToHandle(nullptr, 20, -1, FontTypeAntialias, -1, -1, 0, -1, -1);
  ColorValue white = PackColor(255, 255, 255);
  uint32_t t = white & ~PackColor(0, 0, 0);
  const uint32_t marker = 0x1111;
  path.work.Fill(marker);
  // A value other than 0, so that the check below shows the draw call has reset it.
  path.alphaWork.img.base->transparentColor = 77;
  DrawStringInMemory(path.context, 3, 3, "\212\277g", white, font, 0, 0);
  EXPECT_EQ(Covered(path.work, marker), 0);
  EXPECT_EQ(path.alphaWork.img.base->transparentColor, 0u);
  // The fullest level carries alpha 240, so the darkest pixels are about
  // 15/16 of white and the rest lie between.
  int dense = 0, partial = 0;
  const bool sixteen = depth == 16;
  // Green is used because it has six bits at 16-bit depth, finer steps than red and blue.
  const int top = Channel(t, 1, sixteen);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      uint32_t p = path.target.Get(x, y);
      if (p == 0) continue;
      int g = Channel(p, 1, sixteen);
      // Over black, alpha 240 leaves about 240 / 255 of white. The bounds allow one step of
      // rounding: up to 242 of 255 at 32 bits and 60 of 63 at 16. Pixels from 238 or 58 up count
      // as dense.
      EXPECT_LE(g, top * 241 / 255 + 1);
      if (g >= top * 239 / 255 - 1) ++dense;
      else ++partial;
    }
  EXPECT_GT(dense, 10);
  EXPECT_GT(partial, 10);
}

// Runs with alpha 255 and 128 because the two paths cut differently: the direct one passes the
// draw area as clip to the core, the other limits the renderer's draw area when the work image is
// drawn.
TEST_P(StringDrawTest, DrawAreaCutsAStringStartingLeftOfIt) {
  const int depth = GetParam();
  for (int blend : {255, 128}) {
    MemoryPath whole(depth), cut(depth);
    cut.context.drawArea = {30, 0, 200, 60};
    int font = GetDefaultFontHandle();
    ColorValue yellow = PackColor(255, 255, 0);
    whole.Blend(1, blend);
    DrawStringInMemory(whole.context, 10, 5, "NEBULA FRAY", yellow, font, 0, 0);
    cut.Blend(1, blend);
    // Set after Blend, which may have just loaded the defaults. The renderer's state then carries
    // the same area as the context.
    PathDrawState().drawArea = cut.context.drawArea;
    DrawStringInMemory(cut.context, 10, 5, "NEBULA FRAY", yellow, font, 0, 0);
    // The state is shared by both paths and by the next turn of the loop, so the cut is replaced
    // by an area far larger than the canvas.
    PathDrawState().drawArea = {0, 0, 1 << 30, 1 << 30};
    cut.Blend(0, 255);
    int inside = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) {
        if (x < 30) {
          EXPECT_EQ(cut.target.Get(x, y), 0u);
          continue;
        }
        // The part right of the cut must equal the uncut string, so clipping may not shift the
        // glyphs.
        EXPECT_EQ(cut.target.Get(x, y), whole.target.Get(x, y));
        inside += cut.target.Get(x, y) != 0;
      }
    EXPECT_GT(inside, 20);
    // Without ink left of 30 the check for empty pixels there would prove nothing.
    int left = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 30; ++x) left += whole.target.Get(x, y) != 0;
    EXPECT_GT(left, 0);  // the whole string does reach left of 30
  }
}

// Runs each test above at both depths; the value reaches it through GetParam.
INSTANTIATE_TEST_SUITE_P(Depths, StringDrawTest, ::testing::Values(16, 32));

}  // namespace
}  // namespace tesra::text
