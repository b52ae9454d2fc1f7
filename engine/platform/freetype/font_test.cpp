// The font service on the installed Japanese gothic face: metrics of cell
// heights, the layout of both bitmap forms, spaces, emboldening and slant,
// codes that are no character, face choice, bad requests, shared sizes and
// use from several threads.
#include "engine/platform/font.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tesra::platform {
namespace {

// Drives the public font calls against the faces installed on the machine and checks the metrics,
// bitmaps and face names that come back. Fonts come from Make, whose owning pointer deletes them,
// and nearly all compared bitmaps come through Fetch, which queries the size, then copies, and
// returns bits with metrics. The tests share one process-wide service, so a font that outlived its
// test would make the shutdown test fail with -1. Expected names and proportions are those of the
// IPA gothic faces, which therefore have to be installed.
struct FontDeleter {
  void operator()(Font* font) const { DeleteFont(font); }
};
using FontPtr = std::unique_ptr<Font, FontDeleter>;

// The defaults give a regular, upright font with no face name, so the character set alone steers
// the choice. A positive height is a cell height, a negative one an em height. A refused request
// gives an empty pointer, on which the deleter does not run; callers test it before use.
FontPtr Make(int height, int weight = 400, bool italic = false, const char* face = nullptr,
             int charSet = kShiftJisCharSet) {
  return FontPtr(CreateFont(FontRequest{face, height, weight, italic, charSet}));
}

// One fetched glyph with its bitmap. A size of -1 means that the size query or the copy failed,
// while 0 is a valid glyph without ink.
struct Glyph {
  int size = -1;
  GlyphMetrics metrics{};
  std::vector<unsigned char> bits;

  // Rows are padded to 4 bytes, the same rule by which KeepBitmap lays them out. A box 33 pixels
  // wide takes (33 + 31) / 32 * 4 = 8 bytes as bits and (33 + 3) / 4 * 4 = 36 bytes as levels.
  int Pitch(GlyphFormat format) const {
    return format == GlyphFormat::Bitmap ? (metrics.blackBoxX + 31) / 32 * 4
                                         : (metrics.blackBoxX + 3) / 4 * 4;
  }
  // In the one-bit form the leftmost pixel is the high bit: x = 10 is read from byte 1, shifted
  // right by 5. Both x and y must lie inside the black box, as nothing is checked here.
  int Level(GlyphFormat format, int x, int y) const {
    const unsigned char* row = bits.data() + static_cast<size_t>(y) * Pitch(format);
    return format == GlyphFormat::Bitmap ? row[x >> 3] >> (7 - (x & 7)) & 1 : row[x];
  }
  // Sums levels, not pixels, so a solid pixel counts 1 in one form and 16 in the other. Compare
  // sums of the same format only. An empty box gives 0.
  long Ink(GlyphFormat format) const {
    long sum = 0;
    for (int y = 0; y < metrics.blackBoxY; ++y)
      for (int x = 0; x < metrics.blackBoxX; ++x) sum += Level(format, x, y);
    return sum;
  }
};

// The way the glyph cache asks: the size first, then the bitmap into a
// buffer of that size. Both answers must agree.
Glyph Fetch(Font* font, uint32_t code, GlyphFormat format) {
  Glyph glyph;
  GlyphMetrics sized{};
  // A null buffer skips the copy but still rasterises the glyph and keeps it in the font. The
  // second call finds the same code and format there and only copies.
  int size = GetGlyphOutline(font, code, format, &sized, nullptr, 0);
  EXPECT_GE(size, 0) << std::hex << code;
  if (size < 0) return glyph;
  // Sixteen guard bytes follow the bitmap. They also keep the data pointer usable when the size is
  // 0, so that the copying path is taken for spaces too.
  glyph.bits.assign(size + 16, 0xA5);
  glyph.size = GetGlyphOutline(font, code, format, &glyph.metrics, glyph.bits.data(), size);
  EXPECT_EQ(glyph.size, size) << std::hex << code;
  EXPECT_EQ(memcmp(&sized, &glyph.metrics, sizeof sized), 0) << std::hex << code;
  for (int i = size; i < size + 16; ++i) EXPECT_EQ(glyph.bits[i], 0xA5) << "written past the size";
  // Dropping the guard bytes leaves exactly the bitmap, so the tests can compare two glyphs' bits
  // directly.
  glyph.bits.resize(size);
  return glyph;
}

// The order matters where the index is used: forms[0] is the one-bit glyph and forms[1] the grey
// one.
const GlyphFormat kFormats[] = {GlyphFormat::Bitmap, GlyphFormat::Gray16};

TEST(FontService, GothicMetricsAtCellHeights16And24) {
  // Starts at zero, so the first height only has to give positive values, while the second has to
  // exceed the first.
  TextMetrics previous{};
  for (int height : {16, 24}) {
    SCOPED_TRACE(height);
    FontPtr font = Make(height);
    ASSERT_TRUE(font);
    char face[64];
    ASSERT_GT(GetFontFaceName(font.get(), face, sizeof face), 0);
    EXPECT_STREQ(face, "IPAGothic");
    TextMetrics m{};
    ASSERT_EQ(GetTextMetrics(font.get(), &m), 0);
    // Exact, with no tolerance: for a positive request CreateFont stores the height as it is and
    // scales only the em and the ascent from it.
    EXPECT_EQ(m.height, height);
    EXPECT_GT(m.ascent, 0);
    EXPECT_LT(m.ascent, height);
    EXPECT_EQ(m.descent, height - m.ascent);
    EXPECT_GE(m.internalLeading, 0);
    EXPECT_LT(m.internalLeading, height / 4);
    EXPECT_GT(m.maxCharWidth, 0);
    EXPECT_LE(m.maxCharWidth, height);
    EXPECT_GT(m.averageCharWidth, 0);
    EXPECT_LE(m.averageCharWidth, m.maxCharWidth);
    EXPECT_EQ(m.weight, 400);
    EXPECT_FALSE(m.italic);
    EXPECT_EQ(m.charSet, kShiftJisCharSet);
    EXPECT_GT(m.ascent, previous.ascent);
    EXPECT_GT(m.maxCharWidth, previous.maxCharWidth);
    previous = m;
    // The glyphs fit the cell the metrics describe, give or take the
    // rounding of a pixel, and no advance exceeds the widest.
    for (uint32_t code : {0x41u, 0x67u, 0x82A0u, 0x889Fu, 0xB1u}) {
      for (GlyphFormat format : kFormats) {
        Glyph g = Fetch(font.get(), code, format);
        EXPECT_LE(g.metrics.originY, m.ascent + 1) << std::hex << code;
        // originY is the height of the box's top edge above the baseline, so subtracting the box
        // height gives its bottom edge, negative below the baseline. With a descent of 2 the
        // bottom may reach -3.
        EXPECT_GE(g.metrics.originY - g.metrics.blackBoxY, -m.descent - 1) << std::hex << code;
        EXPECT_GT(g.metrics.cellIncX, 0);
        EXPECT_LE(g.metrics.cellIncX, m.maxCharWidth);
        EXPECT_EQ(g.metrics.cellIncY, 0);
      }
    }
  }
}

TEST(FontService, BitmapsArePaddedRowsOfBitsOrLevels0To16) {
  for (int height : {16, 24}) {
    FontPtr font = Make(height);
    ASSERT_TRUE(font);
    for (uint32_t code : {0x41u, 0x82A0u, 0xB1u, 0x889Fu}) {  // A, あ, ｱ, 亜
      Glyph forms[2];
      for (int f = 0; f < 2; ++f) {
        GlyphFormat format = kFormats[f];
        SCOPED_TRACE(testing::Message()
                     << "height " << height << " code " << std::hex << code << " format " << f);
        Glyph g = Fetch(font.get(), code, format);
        ASSERT_GT(g.metrics.blackBoxX, 0);
        ASSERT_GT(g.metrics.blackBoxY, 0);
        int pitch = g.Pitch(format);
        EXPECT_EQ(pitch % 4, 0);
        EXPECT_EQ(g.size, pitch * g.metrics.blackBoxY);
        // Level maps coverage 0-255 to 0-16 by (c * 16 + 127) / 255, so full coverage gives 4207 /
        // 255 = 16 and never 17.
        int maxLevel = format == GlyphFormat::Bitmap ? 1 : 16;
        bool top = false, bottom = false, left = false, right = false;
        for (int y = 0; y < g.metrics.blackBoxY; ++y) {
          for (int x = 0; x < g.metrics.blackBoxX; ++x) {
            int v = g.Level(format, x, y);
            EXPECT_LE(v, maxLevel);
            if (v == 0) continue;
            // The four flags gather over the whole box whether ink lies on its first and last row
            // and column; they are judged once all rows are read.
            top |= y == 0;
            bottom |= y == g.metrics.blackBoxY - 1;
            left |= x == 0;
            right |= x == g.metrics.blackBoxX - 1;
          }
          // Padding past the box is zero: whole bytes, then the bits of
          // the last used byte.
          const unsigned char* row = g.bits.data() + static_cast<size_t>(y) * pitch;
          if (format == GlyphFormat::Gray16) {
            for (int x = g.metrics.blackBoxX; x < pitch; ++x) EXPECT_EQ(row[x], 0);
          } else {
            // For a box 10 pixels wide, two bytes are used and the last holds 2 pixels. The mask
            // 0xFF >> 2 = 0x3F then picks the six low bits that must be clear. A width divisible
            // by 8 has no such bits and skips that check.
            int used = (g.metrics.blackBoxX + 7) / 8;
            for (int x = used; x < pitch; ++x) EXPECT_EQ(row[x], 0);
            if (g.metrics.blackBoxX % 8) {
              EXPECT_EQ(row[used - 1] & (0xFF >> (g.metrics.blackBoxX % 8)), 0);
            }
          }
        }
        // The black box is tight: ink touches all four of its edges.
        EXPECT_TRUE(top && bottom && left && right);
        // Coverage from 248 up rounds to level 16, so one fully covered pixel anywhere in the
        // glyph is enough.
        if (format == GlyphFormat::Gray16) {
          bool full = false;
          for (unsigned char v : g.bits) full |= v == 16;
          EXPECT_TRUE(full) << "solid strokes reach level 16";
        }
        forms[f] = g;
      }
      // Both forms show the same glyph in nearly the same place.
      const GlyphMetrics& a = forms[0].metrics;
      const GlyphMetrics& b = forms[1].metrics;
      // The two forms are loaded with different hinting targets and lose faint edge pixels at
      // different thresholds, so an edge may move by a pixel and a box, having two edges, may
      // differ by two. The advance gets no such allowance.
      EXPECT_NEAR(a.originX, b.originX, 1);
      EXPECT_NEAR(a.originY, b.originY, 1);
      EXPECT_NEAR(a.blackBoxX, b.blackBoxX, 2);
      EXPECT_NEAR(a.blackBoxY, b.blackBoxY, 2);
      EXPECT_EQ(a.cellIncX, b.cellIncX);
    }
  }
}

TEST(FontService, HalfWidthKatakanaTakesHalfTheFullWidth) {
  FontPtr font = Make(24);
  ASSERT_TRUE(font);
  Glyph half = Fetch(font.get(), 0xB1, GlyphFormat::Gray16);    // ｱ
  Glyph full = Fetch(font.get(), 0x8341, GlyphFormat::Gray16);  // ア
  // Advances are whole pixels, so half of an odd full width has to round. A full width of 21
  // allows a half width of 10 or 11, which doubled is 20 or 22.
  EXPECT_NEAR(2 * half.metrics.cellIncX, full.metrics.cellIncX, 1);
  EXPECT_LT(half.metrics.blackBoxX, full.metrics.blackBoxX);
}

TEST(FontService, SpacesHaveNoBoxButAnAdvance) {
  FontPtr font = Make(16);
  ASSERT_TRUE(font);
  for (GlyphFormat format : kFormats) {
    Glyph space = Fetch(font.get(), 0x20, format);
    Glyph wide = Fetch(font.get(), 0x8140, format);
    Glyph letter = Fetch(font.get(), 0x41, format);
    Glyph kana = Fetch(font.get(), 0x82A0, format);
    // KeepBitmap finds no covered pixel here and reports an empty box of size 0. The advance is
    // read from the glyph slot before that, so it does not depend on ink.
    for (const Glyph* g : {&space, &wide}) {
      EXPECT_EQ(g->size, 0);
      EXPECT_EQ(g->metrics.blackBoxX, 0);
      EXPECT_EQ(g->metrics.blackBoxY, 0);
      EXPECT_GT(g->metrics.cellIncX, 0);
    }
    // The gothic face is fixed-pitch: spaces advance like their neighbours.
    EXPECT_EQ(space.metrics.cellIncX, letter.metrics.cellIncX);
    EXPECT_EQ(wide.metrics.cellIncX, kana.metrics.cellIncX);
  }
}

TEST(FontService, BoldIsWiderAndDarker) {
  // The added stroke is (em + 12) / 24 in whole pixels, at least 1. An em of 14 gets the minimum
  // of 1, and one of 36 to 59 gets 2.
  for (int height : {16, 40}) {
    SCOPED_TRACE(height);
    FontPtr regular = Make(height, 400);
    FontPtr bold = Make(height, 600);
    FontPtr heavy = Make(height, 900);
    ASSERT_TRUE(regular && bold && heavy);
    TextMetrics mr{}, mb{};
    GetTextMetrics(regular.get(), &mr);
    GetTextMetrics(bold.get(), &mb);
    // Both fonts scale the same widest advance at the same em, and the bold one then adds its
    // stroke width. The difference is therefore exactly the added stroke, without rounding error.
    int extra = mb.maxCharWidth - mr.maxCharWidth;
    EXPECT_GE(extra, 1);
    EXPECT_EQ(mb.height, mr.height);
    EXPECT_EQ(mb.ascent, mr.ascent);
    for (uint32_t code : {0x41u, 0x82A0u, 0x889Fu}) {
      for (GlyphFormat format : kFormats) {
        Glyph r = Fetch(regular.get(), code, format);
        Glyph b = Fetch(bold.get(), code, format);
        Glyph h = Fetch(heavy.get(), code, format);
        // RenderGlyph adds the same stroke width to each glyph's advance, so text set in bold
        // keeps in step with the widths in the text metrics.
        EXPECT_EQ(b.metrics.cellIncX, r.metrics.cellIncX + extra) << std::hex << code;
        EXPECT_GT(b.metrics.blackBoxX, r.metrics.blackBoxX) << std::hex << code;
        // Asks for over a tenth more ink, in integer arithmetic: a regular glyph with a sum of 50
        // needs a bold one above 55.
        EXPECT_GT(b.Ink(format), r.Ink(format) * 11 / 10) << std::hex << code;
        EXPECT_EQ(b.bits, h.bits) << "every weight from 600 up is the same bold";
      }
    }
  }
  // Just below the bold threshold nothing changes.
  FontPtr regular = Make(16, 400);
  FontPtr semi = Make(16, 599);
  // The bold wish is a plain signed comparison with 600, so a negative weight is simply a regular
  // font and not an error.
  FontPtr negative = Make(16, -300);
  Glyph r = Fetch(regular.get(), 0x82A0, GlyphFormat::Bitmap);
  EXPECT_EQ(Fetch(semi.get(), 0x82A0, GlyphFormat::Bitmap).bits, r.bits);
  EXPECT_EQ(Fetch(negative.get(), 0x82A0, GlyphFormat::Bitmap).bits, r.bits);
}

// Mean ink column (from the pen) of the top and of the bottom third.
void ThirdsCentres(const Glyph& g, GlyphFormat format, double* top, double* bottom) {
  // Index 0 is the top third and 1 the bottom third. Both need ink, since each sum is divided by
  // its weight at the end; a box under three rows high has no thirds at all.
  double sums[2] = {}, weights[2] = {};
  int third = g.metrics.blackBoxY / 3;
  for (int y = 0; y < g.metrics.blackBoxY; ++y) {
    // Rows between the two thirds are left out. A box 17 rows high has thirds of 5: rows 0-4 are
    // the top, rows 12-16 the bottom, and rows 5-11 are skipped.
    int part = y < third ? 0 : y >= g.metrics.blackBoxY - third ? 1 : -1;
    if (part < 0) continue;
    for (int x = 0; x < g.metrics.blackBoxX; ++x) {
      int v = g.Level(format, x, y);
      // Weighting by level lets partly covered grey pixels count in proportion. Adding originX
      // measures from the pen rather than from the box, whose left edge moves with the slant, and
      // 0.5 takes the middle of the pixel.
      sums[part] += v * (g.metrics.originX + x + 0.5);
      weights[part] += v;
    }
  }
  *top = sums[0] / weights[0];
  *bottom = sums[1] / weights[1];
}

TEST(FontService, ItalicLeansRight) {
  FontPtr upright = Make(24, 400, false);
  FontPtr italic = Make(24, 400, true);
  ASSERT_TRUE(upright && italic);
  TextMetrics m{};
  GetTextMetrics(italic.get(), &m);
  EXPECT_TRUE(m.italic);
  for (uint32_t code : {0x6Cu, 0x49u, 0x7Cu}) {  // l, I, |: vertical strokes
    for (GlyphFormat format : kFormats) {
      SCOPED_TRACE(testing::Message() << std::hex << code);
      Glyph u = Fetch(upright.get(), code, format);
      Glyph i = Fetch(italic.get(), code, format);
      double uTop, uBottom, iTop, iBottom;
      ThirdsCentres(u, format, &uTop, &uBottom);
      ThirdsCentres(i, format, &iTop, &iBottom);
      // The thirds' centres lie about two thirds of the box height apart: a
      // 0.2 slant moves the top one that much times 0.2 further right than
      // it lies in the upright glyph.
      double expected = 0.2 * (i.metrics.blackBoxY - i.metrics.blackBoxY / 3);
      // Subtracting the upright glyph's own difference leaves the slant alone, even if the stroke
      // is not quite symmetric. For a box 18 rows high the expected lean is 0.2 * (18 - 6) = 2.4
      // pixels, and 1.44 to 3.36 passes.
      double lean = (iTop - iBottom) - (uTop - uBottom);
      EXPECT_GT(lean, expected * 0.6);
      EXPECT_LT(lean, expected * 1.4);
      // The shear moves points sideways by their height and leaves y unchanged, and the advance is
      // taken before it. Only the horizontal extent of the box may differ from the upright glyph.
      EXPECT_EQ(i.metrics.cellIncX, u.metrics.cellIncX);
      EXPECT_EQ(i.metrics.originY, u.metrics.originY);
    }
  }
}

TEST(FontService, CodesThatAreNoCharacterGetTheMissingGlyph) {
  FontPtr font = Make(16);
  ASSERT_TRUE(font);
  for (GlyphFormat format : kFormats) {
    // A lone lead byte, a lead byte with the terminator, a bad second
    // byte, 0xFFFF: all are the face's missing-character glyph.
    Glyph reference = Fetch(font.get(), 0xFFFF, format);
    EXPECT_GT(reference.metrics.cellIncX, 0);
    // Each of these ends at glyph index 0 in RenderGlyph, which is the missing-character glyph and
    // has an advance like other glyphs. They succeed rather than return -1.
    for (uint32_t code : {0x81u, 0x8100u, 0x817Fu, 0xFC00u}) {
      Glyph g = Fetch(font.get(), code, format);
      EXPECT_EQ(g.size, reference.size) << std::hex << code;
      EXPECT_EQ(g.bits, reference.bits) << std::hex << code;
      EXPECT_EQ(memcmp(&g.metrics, &reference.metrics, sizeof g.metrics), 0) << std::hex << code;
    }
    // It is not a real character's glyph.
    EXPECT_NE(Fetch(font.get(), 0x82A0, format).bits, reference.bits);
    GlyphMetrics metrics{};
    // Codes above 0xFFFF are different: they are refused before the service is locked or anything
    // is rendered.
    EXPECT_EQ(GetGlyphOutline(font.get(), 0x10000, format, &metrics, nullptr, 0), -1);
    EXPECT_EQ(GetGlyphOutline(font.get(), 0xFFFFFFFF, format, &metrics, nullptr, 0), -1);
  }
}

TEST(FontService, BadCallsFailCleanly) {
  FontPtr font = Make(16);
  ASSERT_TRUE(font);
  GlyphMetrics metrics{};
  unsigned char buffer[4096];
  EXPECT_EQ(GetGlyphOutline(nullptr, 0x41, GlyphFormat::Bitmap, &metrics, nullptr, 0), -1);
  EXPECT_EQ(GetGlyphOutline(font.get(), 0x41, GlyphFormat::Bitmap, nullptr, nullptr, 0), -1);
  EXPECT_EQ(GetGlyphOutline(font.get(), 0x41, static_cast<GlyphFormat>(7), &metrics, nullptr, 0), -1);
  // A buffer smaller than the bitmap is refused and left alone.
  int size = GetGlyphOutline(font.get(), 0x82A0, GlyphFormat::Gray16, &metrics, nullptr, 0);
  // Makes sure that size - 1 below is a real but insufficient buffer size and not zero or
  // negative.
  ASSERT_GT(size, 4);
  memset(buffer, 0x5A, sizeof buffer);
  // The size check comes before the copy, so a short buffer gets no partial bitmap. It also leaves
  // the kept glyph valid, which lets the caller retry with a larger buffer.
  EXPECT_EQ(GetGlyphOutline(font.get(), 0x82A0, GlyphFormat::Gray16, &metrics, buffer, size - 1), -1);
  for (unsigned char b : buffer) ASSERT_EQ(b, 0x5A);
  // ... and the glyph is still there for a right-sized buffer.
  EXPECT_EQ(GetGlyphOutline(font.get(), 0x82A0, GlyphFormat::Gray16, &metrics, buffer, size), size);

  TextMetrics text{};
  EXPECT_EQ(GetTextMetrics(nullptr, &text), -1);
  EXPECT_EQ(GetTextMetrics(font.get(), nullptr), -1);
  char name[8];
  EXPECT_EQ(GetFontFaceName(nullptr, name, sizeof name), -1);
  EXPECT_EQ(GetFontFaceName(font.get(), nullptr, 8), -1);
  EXPECT_EQ(GetFontFaceName(font.get(), name, 0), -1);
  // Room for the terminator alone is a valid call: it gives an empty string and length 0. Only a
  // size below 1 is an error.
  EXPECT_EQ(GetFontFaceName(font.get(), name, 1), 0);
  EXPECT_STREQ(name, "");
  // The size counts the terminator but the returned length does not, so 4 bytes hold three
  // characters of the name.
  EXPECT_EQ(GetFontFaceName(font.get(), name, 4), 3);
  EXPECT_STREQ(name, "IPA");
  DeleteFont(nullptr);
}

TEST(FontService, HeightsOutOfRangeAreRefused) {
  // INT_MIN has no positive counterpart in an int. CreateFont compares the height with
  // -kMaxFontHeight and negates it only after that check, so this value is refused without
  // overflowing.
  for (int height : {0, kMaxFontHeight + 1, -kMaxFontHeight - 1, INT_MAX, INT_MIN}) {
    EXPECT_EQ(CreateFont(FontRequest{nullptr, height, 400, false, kShiftJisCharSet}), nullptr) << height;
  }
  // The largest height is a font; a small one too.
  for (int height : {kMaxFontHeight, 1}) {
    // At the smallest height the em is kept at one pixel or more, so there is still a size to ask
    // FreeType for. The reported height stays the one requested.
    FontPtr font = Make(height);
    ASSERT_TRUE(font) << height;
    TextMetrics m{};
    GetTextMetrics(font.get(), &m);
    EXPECT_EQ(m.height, height);
    GlyphMetrics g{};
    EXPECT_GE(GetGlyphOutline(font.get(), 0x41, GlyphFormat::Bitmap, &g, nullptr, 0), 0);
  }
}

TEST(FontService, NegativeHeightIsTheEmHeight) {
  FontPtr em = Make(-16);
  FontPtr cell = Make(16);
  ASSERT_TRUE(em && cell);
  TextMetrics m{}, c{};
  GetTextMetrics(em.get(), &m);
  GetTextMetrics(cell.get(), &c);
  // The gothic face's cell is taller than its em.
  EXPECT_GT(m.height, 16);
  // Internal leading is the cell height less the em height, so taking it off the cell gives back
  // the 16 that was asked for.
  EXPECT_EQ(m.height - m.internalLeading, 16);
  EXPECT_EQ(m.ascent + m.descent, m.height);
  // A cell of 16 leaves fewer than 16 pixels for the em in this face, so the same number with a
  // minus sign gives larger glyphs.
  EXPECT_GT(m.maxCharWidth, c.maxCharWidth);
}

// One request and the family name that the chosen face must report. The request is in engine
// bytes, and null stands for no name.
struct FaceCase {
  const char* request;
  int charSet;
  const char* face;
};

TEST(FontService, FacesAreChosenLikeTheFontMapper) {
  std::string longName(1000, 'x');
  // The Japanese names are spelled as octal escapes because these stop after three digits. A
  // hexadecimal escape would also swallow a following letter such as the b in "\203b". Names that
  // match nothing still have to yield a font, here the gothic face.
  const FaceCase cases[] = {
      {nullptr, kShiftJisCharSet, "IPAGothic"},
      {"", kDefaultCharSet, "IPAGothic"},
      {"\202l\202r \203S\203V\203b\203N", kShiftJisCharSet, "IPAGothic"},  // ＭＳ ゴシック
      {"\202l\202r \203S\203V\203b\203N", kDefaultCharSet, "IPAGothic"},
      {"MS Gothic", kDefaultCharSet, "IPAGothic"},
      {"ms gothic", kShiftJisCharSet, "IPAGothic"},
      {"\202l\202r \202o\203S\203V\203b\203N", kShiftJisCharSet, "IPAPGothic"},  // ＭＳ Ｐゴシック
      {"MS UI Gothic", kDefaultCharSet, "IPAPGothic"},
      {"IPAGothic", kShiftJisCharSet, "IPAGothic"},
      {"IPA\203S\203V\203b\203N", kShiftJisCharSet, "IPAGothic"},  // IPAゴシック
      {"ipapgothic", kDefaultCharSet, "IPAPGothic"},
      {"No Such Face", kDefaultCharSet, "IPAGothic"},
      {"No Such Face", kShiftJisCharSet, "IPAGothic"},
      {"\202l\202r \226\276\222\251", kShiftJisCharSet, "IPAGothic"},  // ＭＳ 明朝
      {longName.c_str(), kDefaultCharSet, "IPAGothic"},
      {"\202", kDefaultCharSet, "IPAGothic"},  // a lone lead byte
  };
  for (const FaceCase& c : cases) {
    // The name may be null in the first case, which must not be handed on as a string.
    SCOPED_TRACE(c.request ? c.request : "(none)");
    FontPtr font = Make(16, 400, false, c.request, c.charSet);
    ASSERT_TRUE(font);
    char face[64];
    GetFontFaceName(font.get(), face, sizeof face);
    EXPECT_STREQ(face, c.face);
  }
}

TEST(FontService, NamedFaceWithoutTheCharacterSetGivesWay) {
  // This test alone needs a further Latin face, so a machine without it skips the test instead of
  // failing.
  if (!FontFaceExists("DejaVu Sans")) GTEST_SKIP() << "DejaVu Sans is not installed";
  char face[64];
  FontPtr any = Make(16, 400, false, "DejaVu Sans", kDefaultCharSet);
  ASSERT_TRUE(any);
  GetFontFaceName(any.get(), face, sizeof face);
  EXPECT_STREQ(face, "DejaVu Sans");
  // The Latin face has no Japanese: asked for with the Shift-JIS set, the
  // Japanese face takes its place.
  FontPtr japanese = Make(16, 400, false, "DejaVu Sans", kShiftJisCharSet);
  ASSERT_TRUE(japanese);
  GetFontFaceName(japanese.get(), face, sizeof face);
  EXPECT_STREQ(face, "IPAGothic");
  // A face with a bold of its own is not emboldened: its bold is a
  // different face, not the regular one widened.
  FontPtr bold = Make(16, 700, false, "DejaVu Sans", kDefaultCharSet);
  ASSERT_TRUE(bold);
  GetFontFaceName(bold.get(), face, sizeof face);
  EXPECT_STREQ(face, "DejaVu Sans");
  Glyph r = Fetch(any.get(), 0x41, GlyphFormat::Gray16);
  Glyph b = Fetch(bold.get(), 0x41, GlyphFormat::Gray16);
  EXPECT_NE(r.bits, b.bits);
}

TEST(FontService, FaceNamesAreKnownOrNot) {
  EXPECT_TRUE(FontFaceExists("\202l\202r \203S\203V\203b\203N"));  // ＭＳ ゴシック
  EXPECT_TRUE(FontFaceExists("MS Gothic"));
  EXPECT_TRUE(FontFaceExists("IPAGothic"));
  EXPECT_TRUE(FontFaceExists("ipagothic"));
  EXPECT_TRUE(FontFaceExists("IPA\203S\203V\203b\203N"));  // IPAゴシック
  // One character short of the name above: a mere prefix of an installed name must not count as a
  // match.
  EXPECT_FALSE(FontFaceExists("IPA\203S\203V\203b"));      // IPAゴシッ
  EXPECT_FALSE(FontFaceExists("No Such Face"));
  EXPECT_FALSE(FontFaceExists("sans-serif"));  // a generic name, no face
  // Empty and null names are answered before the service is locked or started.
  EXPECT_FALSE(FontFaceExists(""));
  EXPECT_FALSE(FontFaceExists(nullptr));
  EXPECT_FALSE(FontFaceExists(std::string(5000, 'M').c_str()));
}

TEST(FontService, FontsSharingAFaceStayApart) {
  // Fonts of one face at two sizes and with two weights, used in turns,
  // give what each gives alone.
  FontPtr small = Make(16);
  FontPtr large = Make(24);
  // This font has the same face and em as the first small one, so they can share one size entry;
  // the boldness is kept per font. Rendering uses the glyph slot of the shared face, so each font
  // activates its size first and copies the bitmap out.
  FontPtr smallBold = Make(16, 700);
  ASSERT_TRUE(small && large && smallBold);
  std::vector<Glyph> alone;
  for (Font* f : {small.get(), large.get(), smallBold.get()}) {
    alone.push_back(Fetch(f, 0x82A0, GlyphFormat::Gray16));
  }
  for (int round = 0; round < 3; ++round) {
    int i = 0;
    for (Font* f : {small.get(), large.get(), smallBold.get()}) {
      // Fetching another glyph in between replaces the font's last glyph. Without it the next
      // fetch would return the kept bitmap and not rasterise again after the other fonts used the
      // face.
      Fetch(f, 0x41, GlyphFormat::Bitmap);
      Glyph again = Fetch(f, 0x82A0, GlyphFormat::Gray16);
      EXPECT_EQ(again.bits, alone[i].bits) << i;
      EXPECT_EQ(again.metrics.cellIncX, alone[i].metrics.cellIncX) << i;
      ++i;
    }
  }
  EXPECT_NE(alone[0].bits, alone[1].bits);
  EXPECT_NE(alone[0].bits, alone[2].bits);
}

TEST(FontService, ManyFontsComeAndGo) {
  // Held through all the churn below, so its size must survive while others are released, kept for
  // reuse or dropped.
  FontPtr keep = Make(16);
  Glyph before = Fetch(keep.get(), 0x82A0, GlyphFormat::Bitmap);
  for (int i = 0; i < 2100; ++i) {
    // Heights run from 8 to 77, with every third font bold and every fifth italic. The pattern
    // repeats after 210 fonts, so each combination is made ten times. Every font is deleted at the
    // end of its turn.
    FontPtr font = Make(8 + i % 70, i % 3 == 0 ? 700 : 400, i % 5 == 0);
    ASSERT_TRUE(font) << i;
    GlyphMetrics g{};
    ASSERT_GE(GetGlyphOutline(font.get(), 0x889F + i % 90, GlyphFormat::Gray16, &g, nullptr, 0), 0);
  }
  std::vector<FontPtr> forty;
  // All forty ask for the same face and size and live at once, so one shared size has many users
  // and is given back forty times.
  for (int i = 0; i < 40; ++i) forty.push_back(Make(40));
  for (const FontPtr& f : forty) ASSERT_TRUE(f);
  EXPECT_EQ(Fetch(keep.get(), 0x82A0, GlyphFormat::Bitmap).bits, before.bits);
}

TEST(FontService, ThreadsUseFontsAtTheSameTime) {
  // Started before anything else touches the service, so the first use
  // of FreeType and fontconfig happens from several threads at once.
  const uint32_t codes[] = {0x41, 0x82A0, 0x889F, 0xB1, 0x8740, 0x20};
  // One element per thread, allocated before the threads start. Each thread writes only its own
  // element and the outer vector never grows, so the results need no lock.
  std::vector<std::vector<unsigned char>> results(6);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&results, &codes, t] {
      FontPtr font = Make(t % 2 ? 16 : 24, t % 3 ? 400 : 700);
      // The thread makes no assertions itself. A font that cannot be made leaves its result empty,
      // which the comparison after the join reports.
      if (!font) return;
      for (int round = 0; round < 20; ++round) {
        for (uint32_t code : codes) {
          GlyphMetrics g{};
          unsigned char bits[4096];
          int size = GetGlyphOutline(font.get(), code, GlyphFormat::Gray16, &g, bits, sizeof bits);
          if (size < 0) return;
          // Only the first round is kept for comparison; the later ones keep the threads competing
          // for the service.
          if (round == 0) results[t].insert(results[t].end(), bits, bits + size);
        }
      }
    });
  }
  // The threads hold references to results and codes, so all of them must end before the results
  // are read or the test returns.
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 6; ++t) {
    // These settings must match those in the thread, or the bitmaps cannot agree. Threads 0, 2 and
    // 4 use height 24, the others 16, and threads 0 and 3 are bold.
    FontPtr font = Make(t % 2 ? 16 : 24, t % 3 ? 400 : 700);
    std::vector<unsigned char> expected;
    for (uint32_t code : codes) {
      Glyph g = Fetch(font.get(), code, GlyphFormat::Gray16);
      expected.insert(expected.end(), g.bits.begin(), g.bits.end());
    }
    // Guards against two empty results passing as equal.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(results[t], expected) << t;
  }
}

TEST(FontService, ShutDownWaitsForTheLastFontAndStartsAgain) {
  FontPtr font = Make(16, 700, true);
  ASSERT_TRUE(font);
  Glyph before = Fetch(font.get(), 0x82A0, GlyphFormat::Gray16);
  EXPECT_EQ(ShutDownFontService(), -1);
  // The refused shutdown must leave the font usable. The code and format are those of its last
  // glyph, so this is answered from the bitmap the font keeps.
  EXPECT_EQ(Fetch(font.get(), 0x82A0, GlyphFormat::Gray16).bits, before.bits);
  // Deleting the font lowers the count that the service checks; the shutdown below succeeds only
  // once no font is left.
  font.reset();
  EXPECT_EQ(ShutDownFontService(), 0);
  // Stopping a service that is already stopped counts as success.
  EXPECT_EQ(ShutDownFontService(), 0);
  // CreateFont starts the service again when needed, so no separate call is required after a
  // shutdown. The new font has no kept glyph, and its bitmap is rasterised afresh.
  FontPtr again = Make(16, 700, true);
  ASSERT_TRUE(again);
  EXPECT_EQ(Fetch(again.get(), 0x82A0, GlyphFormat::Gray16).bits, before.bits);
}

}  // namespace
}  // namespace tesra::platform
