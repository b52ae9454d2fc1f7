// The pixel converter: the exact cases of its rules, bad input, and many
// seeded random conversions compared byte for byte with a plain per-pixel
// reference of the rules written here.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"

namespace {

// Checks ConvertPixels from three sides: hand-computed tables for its rules, calls it must refuse,
// and random conversions run beside a slow model. ColorFormat values built up front describe the
// pixel layouts, and the tests combine them with flags, optional alpha pictures and prefilled
// destinations. For the random part, a seed yields a Conversion that owns its pictures; a copy
// goes through Reference, the original through ConvertPixels, and the two destination buffers must
// end up equal. The model works one pixel at a time on raw bytes, so a change to a conversion rule
// has to be made both there and in the tables.
ColorFormat Format(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorFormat f;
  EXPECT_EQ(0, CreateColorFormat(&f, bits, r, g, b, a));
  return f;
}
const ColorFormat k565 = Format(16, 0xF800, 0x07E0, 0x001F, 0);
const ColorFormat k555 = Format(16, 0x7C00, 0x03E0, 0x001F, 0);
const ColorFormat k888 = Format(24, 0xFF0000, 0xFF00, 0xFF, 0);
const ColorFormat kX888 = Format(32, 0xFF0000, 0xFF00, 0xFF, 0);
const ColorFormat kA888 = Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
// 1-byte formats whose masks stay in the byte hold their channels directly.
const ColorFormat kR332 = Format(8, 0xE0, 0x1C, 0x03, 0);
// All four masks cover the same byte, so whatever is written to red, green, blue and alpha is ORed
// together. Under black colour the three colours are zero and the byte is the alpha alone, which
// is what the single-channel cases rely on.
const ColorFormat kSingle8 = Format(8, 0xFF, 0xFF, 0xFF, 0xFF);

// One row of up to 8 pixels of 1 to 4 bytes.
struct Row {
  // 32 bytes hold 8 pixels of 4 bytes, and the same 32 is passed as the pitch of each row. A case
  // with more than 8 pixels would run past the array.
  uint8_t bytes[32] = {};
  void Set(int x, int size, uint32_t v) {
    // Pixels are packed tightly, lowest byte first. With size 3, pixel 1 occupies bytes 3 to 5.
    for (int i = 0; i < size; ++i) bytes[x * size + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Bytes beyond the pixel size stay zero in the result, so a 16-bit pixel compares directly with
  // a value such as 0x07E0.
  uint32_t Get(int x, int size) const {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint32_t>(bytes[x * size + i]) << (8 * i);
    return v;
  }
};

// Converts the first n pixels of a one-row source into a one-row destination.
std::vector<uint32_t> ConvertRow(const ColorFormat& df, const ColorFormat& sf,
                                 const std::vector<uint32_t>& source, const ConvertPixelsFlags& flags,
                                 const ColorFormat* alphaFormat = nullptr,
                                 const std::vector<uint32_t>& alpha = {}, uint32_t destFill = 0) {
  Row src, dst, alp;
  int n = static_cast<int>(source.size());
  for (int x = 0; x < n; ++x) src.Set(x, sf.bytesPerPixel, source[x]);
  // The destination is filled beforehand so that pixels the converter leaves alone can be told
  // from pixels it writes.
  for (int x = 0; x < n; ++x) dst.Set(x, df.bytesPerPixel, destFill);
  // With an empty alpha list this loop does not run, so alphaFormat may be null. A non-empty list
  // needs a format.
  for (size_t x = 0; x < alpha.size(); ++x)
    alp.Set(static_cast<int>(x), alphaFormat->bytesPerPixel, alpha[x]);
  // Right and bottom are exclusive: the rectangle is n pixels wide and one high.
  ScreenRect rect{0, 0, n, 1};
  EXPECT_EQ(0, ConvertPixels(dst.bytes, 32, &df, src.bytes, 32, &sf, alphaFormat ? alp.bytes : nullptr,
                             32, alphaFormat, 0, 0, &rect, &flags));
  std::vector<uint32_t> out;
  for (int x = 0; x < n; ++x) out.push_back(dst.Get(x, df.bytesPerPixel));
  return out;
}

// Filled by position in the table, so the order of the members matters. The trailing three have
// defaults, and a case that needs only destFill must still spell out a null alphaFormat and an
// empty alpha list before it.
struct ExactCase {
  const char* name;
  const ColorFormat* dest;
  const ColorFormat* source;
  std::vector<uint32_t> in;
  ConvertPixelsFlags flags;
  std::vector<uint32_t> expected;
  const ColorFormat* alphaFormat = nullptr;
  std::vector<uint32_t> alpha = {};
  uint32_t destFill = 0;
};

// Each row of the table isolates one rule or one interaction between rules, and ConvertRow runs it
// on a single line of pixels. The expected values were chosen to tell neighbouring rules apart,
// for example scaled fill from zero fill when a channel widens.
TEST(ConvertPixels, ExactValuesOfTheRules) {
  ConvertPixelsFlags none{};
  ConvertPixelsFlags mirror{};
  mirror.mirror = 1;
  ConvertPixelsFlags keyToAlpha{};
  keyToAlpha.keyToAlpha = 1;
  // The key is written as 0xRRGGBB with 8 bits per channel, whatever the source format is.
  keyToAlpha.keyColor = 0xFF00FF;
  ConvertPixelsFlags skipKey{};
  skipKey.skipKey = 1;
  skipKey.keyColor = 0xFF00FF;
  // The combination shows that mirroring wins: the key pixel is copied like the others instead of
  // being skipped.
  ConvertPixelsFlags skipKeyMirrored = skipKey;
  skipKeyMirrored.mirror = 1;
  ConvertPixelsFlags black{};
  black.blackColor = 1;
  ConvertPixelsFlags redAsAlpha{};
  redAsAlpha.redAsAlpha = 1;
  ConvertPixelsFlags blackRed{};
  blackRed.blackColor = 1;
  blackRed.redAsAlpha = 1;
  ConvertPixelsFlags keyAndRed = keyToAlpha;
  keyAndRed.redAsAlpha = 1;
  // Traces of the less obvious values. Alpha from red 16 of 31 is 16 x 8 + 16 x 7 / 31 = 128 + 3 =
  // 131, or 0x83. In R5G6B5 the key's red is 255 >> 3 = 31, so 0xF01F with red 30 is no key and
  // widens to 240 + 6 = 0xF6. R3G3B2 0xF1 is red 7, green 4, blue 1; green gives 4 x 32 + 4 x 31 /
  // 7 = 0x91 and blue 64 + 21 = 0x55.
  const ExactCase cases[] = {
      {"R5G6B5 white widens to opaque white", &kA888, &k565, {0xFFFF}, none, {0xFFFFFFFF}},
      {"alpha picture red 0 gives alpha 0", &kA888, &k565, {0xFFFF}, none, {0x00FFFFFF}, &kX888, {0xFF00FFFF}},
      {"alpha picture red widens to alpha (16 of 31 is 131)", &kA888, &kX888, {0x123456}, none, {0x83123456}, &k565, {0x8000}},
      {"alpha picture ignored when the source has alpha", &kA888, &kA888, {0x40123456}, none, {0x40123456}, &kX888, {0}},
      {"key to alpha", &kA888, &kX888, {0xFF00FF, 0xFE00FF, 0x000000}, keyToAlpha, {0x00FF00FF, 0xFFFE00FF, 0xFF000000}},
      {"key to alpha compares at the source's widths", &kA888, &k565, {0xF81F, 0xF01F}, keyToAlpha, {0x00FF00FF, 0xFFF600FF}},
      {"key to alpha off when the source has alpha", &kA888, &kA888, {0x10FF00FF}, keyToAlpha, {0x10FF00FF}},
      {"key to alpha off under red as alpha", &kA888, &kX888, {0xFF00FF}, keyAndRed, {0xFFFF00FF}},
      {"key to alpha off without destination alpha", &k565, &kX888, {0xFF00FF}, keyToAlpha, {0xF81F}},
      {"direct path: R5G6B5 to X8R8G8B8 widens with zero bits", &kX888, &k565, {0xFFFF}, none, {0xFFF8FCF8}},
      {"direct path: R5G6B5 to 24 bits", &k888, &k565, {0xFFFF, 0x0841}, none, {0xF8FCF8, 0x080808}},
      {"direct path: X1R5G5B5 green gets a zero low bit", &k565, &k555, {0x7FFF, 0x8000}, none, {0xFFDF, 0x0000}},
      {"direct path: R5G6B5 to X1R5G5B5 sets the spare bit", &k555, &k565, {0xFFFF, 0x0000}, none, {0xFFFF, 0x8000}},
      {"narrowing drops low bits", &k565, &kA888, {0xFF0F1F2F, 0xFFFFFFFF}, none, {0x08E5, 0xFFFF}},
      {"mirror", &kX888, &kX888, {0xFF000001, 0xFF000002, 0xFF000003}, mirror, {0xFF000003, 0xFF000002, 0xFF000001}},
      {"mirror while converting", &k565, &kX888, {0xFF0000, 0x00FF00, 0x0000FF}, mirror, {0x001F, 0x07E0, 0xF800}},
      {"skip key leaves key pixels alone", &k565, &kX888, {0xFF00FF, 0x00FF00}, skipKey, {0x1234, 0x07E0}, nullptr, {}, 0x1234},
      {"skip key on a plain copy ignores spare bits",
       &kX888,
       &kX888,
       {0x00FF00FF, 0x01020304},
       skipKey,
       {0xAAAAAAAA, 0x01020304},
       nullptr,
       {},
       0xAAAAAAAA},
      {"mirroring turns skip key off",
       &kX888,
       &kX888,
       {0xFFFF00FF, 0xFF000001},
       skipKeyMirrored,
       {0xFF000001, 0xFFFF00FF},
       nullptr,
       {},
       0xAAAAAAAA},
      {"black colour keeps alpha", &kA888, &kA888, {0x80FFFFFF, 0x00123456}, black, {0x80000000, 0x00000000}},
      {"black colour into a same-layout opaque image", &kX888, &kX888, {0xFFFFFFFF}, black, {0xFF000000}},
      {"red as alpha", &kA888, &kX888, {0x7F1020, 0x001020}, redAsAlpha, {0x7F7F1020, 0x00001020}},
      {"R3G3B2 holds its channels", &kR332, &kX888, {0xFF8040, 0x1F3F7F}, none, {0xF1, 0x05}},
      {"R3G3B2 widens with the scaled fill", &kA888, &kR332, {0xF1, 0x03}, none, {0xFFFF9155, 0xFF0000FF}},
      {"single channel takes red under black colour and red as alpha",
       &kSingle8,
       &kX888,
       {0x7F1020, 0xFF0000},
       blackRed,
       {0x7F, 0xFF}},
      {"single channel takes the source alpha under black colour", &kSingle8, &kA888, {0x40FFFFFF}, blackRed, {0x40}},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> out = ConvertRow(*c.dest, *c.source, c.in, c.flags, c.alphaFormat,
                                           c.alpha, c.destFill);
    // An assertion rather than an expectation, since the loop below indexes out by the expected
    // size.
    ASSERT_EQ(c.expected.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(c.expected[i], out[i]) << "pixel " << i << std::hex << " got 0x" << out[i];
  }
}

// A constant 4 x 4 source converted with each dither mode; red 4 of 8 bits
// loses three bits, which the modes round up on half the pixels.
TEST(ConvertPixels, DitherModesRoundUpTheDroppedBits) {
  // The colour is a 32-bit source value and expected holds R5G6B5 pixels indexed by row, then
  // column. 0x800 is red 1 and 0x20 is green 1, the smallest step of each channel.
  struct Case {
    int mode;
    uint32_t colour;
    uint16_t expected[4][4];
  } cases[] = {
      {0, 0x040000, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      // Ordered: raised where the matrix entry m gives 4 > m x 8 / 16.
      {1, 0x040000, {{0x800, 0, 0x800, 0}, {0, 0x800, 0, 0x800}, {0x800, 0, 0x800, 0}, {0, 0x800, 0, 0x800}}},
      // Carried error: 4 + 4 overflows every second pixel of each row.
      {2, 0x040000, {{0, 0x800, 0, 0x800}, {0, 0x800, 0, 0x800}, {0, 0x800, 0, 0x800}, {0, 0x800, 0, 0x800}}},
      // Saturation at the channel maximum.
      {1,
       0xFFFFFF,
       {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}},
      {2,
       0xFFFFFF,
       {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}},
      // Green 0x02 of 8 bits loses two: 2 > m x 4 / 16 holds for m below 8.
      {1, 0x000200, {{0x20, 0, 0x20, 0}, {0, 0x20, 0, 0x20}, {0x20, 0, 0x20, 0}, {0, 0x20, 0, 0x20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " colour " << std::hex << c.colour);
    // The source rectangle starts at (1, 1): the matrix follows the rectangle.
    uint32_t source[5][5];
    for (auto& row : source)
      for (uint32_t& p : row) p = c.colour;
    uint16_t dest[4][4] = {};
    ScreenRect rect{1, 1, 5, 5};
    ConvertPixelsFlags flags{};
    flags.ditherMode = c.mode;
    // The destination has no alpha, so a source with alpha must give the same pixels as one
    // without.
    for (const ColorFormat* sf : {&kX888, &kA888}) {
      // Pitches are in bytes: 8 is four 16-bit destination pixels, 20 is five 32-bit source
      // pixels.
      ASSERT_EQ(0, ConvertPixels(dest, 8, &k565, source, 20, sf, nullptr, 0, nullptr, 0, 0, &rect, &flags));
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c.expected[y][x], dest[y][x]) << x << "," << y;
    }
  }
}

TEST(ConvertPixels, PaletteImagesKeepTheirColoursAsCloseAsTheNewPaletteAllows) {
  ColorFormat from, to;
  CreatePaletteFormat(&from);
  CreatePaletteFormat(&to);
  // PaletteEntry lists blue, green, red, alpha, so this entry is red and not blue.
  from.palette[1] = PaletteEntry{0, 0, 200, 0};    // red 200
  from.palette[2] = PaletteEntry{250, 10, 10, 0};  // blue
  from.palette[3] = PaletteEntry{128, 128, 128, 0};
  to.palette[0] = PaletteEntry{255, 0, 0, 0};      // pure blue
  to.palette[1] = PaletteEntry{120, 130, 125, 0};  // grey
  to.palette[2] = PaletteEntry{0, 0, 255, 0};      // pure red
  // The remaining entries are white so that none of them comes nearer to the tested colours than
  // the first three.
  for (int i = 3; i < 256; ++i) to.palette[i] = PaletteEntry{255, 255, 255, 0};
  uint8_t source[4] = {1, 2, 3, 0}, dest[4] = {};
  ScreenRect rect{0, 0, 4, 1};
  ConvertPixelsFlags flags{};
  flags.paletteRemap = 1;
  ASSERT_EQ(0, ConvertPixels(dest, 4, &to, source, 4, &from, nullptr, 0, nullptr, 0, 0, &rect, &flags));
  // Entry 0 of the source is black: nearest is pure blue or grey; blue
  // (255 away in one channel) loses to grey (about 216 away).
  const uint8_t expected[4] = {2, 0, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], dest[i]) << i;
  // Without the flag the indices are copied as they are.
  flags.paletteRemap = 0;
  ASSERT_EQ(0, ConvertPixels(dest, 4, &to, source, 4, &from, nullptr, 0, nullptr, 0, 0, &rect, &flags));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(source[i], dest[i]) << i;
  // A 32-bit source into a palette takes the nearest entries too.
  uint32_t colours[2] = {0xFFF00000, 0xFF0000F0};
  ScreenRect two{0, 0, 2, 1};
  // Passing null for the flags is accepted and nearest matching still happens, because a source
  // that is not a palette has no indices to copy.
  ASSERT_EQ(0, ConvertPixels(dest, 4, &to, colours, 8, &kA888, nullptr, 0, nullptr, 0, 0, &two, nullptr));
  EXPECT_EQ(2, dest[0]);
  EXPECT_EQ(0, dest[1]);
  // So does a 16-bit one, its channels taken to full range first.
  uint16_t packed[2] = {0xF800, 0x001F};
  ASSERT_EQ(0, ConvertPixels(dest, 4, &to, packed, 4, &k565, nullptr, 0, nullptr, 0, 0, &two, nullptr));
  EXPECT_EQ(2, dest[0]);
  EXPECT_EQ(0, dest[1]);
}

// Each call changes one argument of an otherwise plain 2 x 2 conversion, so a result of -1 can be
// put down to that argument. A new parameter check belongs here in the same form.
TEST(ConvertPixels, RefusesEmptyRectanglesNullPointersAndUnusableFormats) {
  // Taken before the refused calls and compared at the end, so a refusal that kept a tracked block
  // allocated would be noticed.
  uint32_t before = tesra::core::LiveBlockCount();
  uint32_t source[4] = {}, dest[4] = {0x11, 0x22, 0x33, 0x44};
  // The members are left, top, right, bottom. The empty rectangle has left equal to right, the
  // inverted one has both pairs reversed, and the negative one starts left of the picture.
  ScreenRect empty{1, 0, 1, 1}, inverted{2, 1, 1, 0}, ok{0, 0, 2, 2}, negative{-1, 0, 1, 1};
  ColorFormat broken = kX888;
  // A shift of 40 lies outside a 32-bit pixel, so the format cannot describe one although its
  // masks are intact.
  broken.redShift = 40;
  ColorFormat compressed = kX888;
  compressed.compression = 1;
  ConvertPixelsFlags badDither{};
  // The modes in use are 0, 1 and 2, so 3 is the first value out of range.
  badDither.ditherMode = 3;
  auto convert = [&](void* d, const ColorFormat* df, const void* s, const ColorFormat* sf,
                     const ScreenRect* r, int dx = 0, const ConvertPixelsFlags* f = nullptr) {
    return ConvertPixels(d, 8, df, s, 8, sf, nullptr, 0, nullptr, dx, 0, r, f);
  };
  EXPECT_EQ(-1, convert(dest, &kX888, source, &kX888, &empty));
  EXPECT_EQ(-1, convert(dest, &kX888, source, &kX888, &inverted));
  EXPECT_EQ(-1, convert(dest, &kX888, source, &kX888, nullptr));
  EXPECT_EQ(-1, convert(nullptr, &kX888, source, &kX888, &ok));
  EXPECT_EQ(-1, convert(dest, nullptr, source, &kX888, &ok));
  EXPECT_EQ(-1, convert(dest, &kX888, nullptr, &kX888, &ok));
  EXPECT_EQ(-1, convert(dest, &kX888, source, nullptr, &ok));
  EXPECT_EQ(-1, convert(dest, &kX888, source, &broken, &ok));
  EXPECT_EQ(-1, convert(dest, &broken, source, &kX888, &ok));
  EXPECT_EQ(-1, convert(dest, &kX888, source, &compressed, &ok));
  EXPECT_EQ(-1, convert(dest, &kX888, source, &kX888, &negative));
  EXPECT_EQ(-1, convert(dest, &kX888, source, &kX888, &ok, -1));
  EXPECT_EQ(-1, convert(dest, &kX888, source, &kX888, &ok, 0, &badDither));
  // The destination began with distinct non-zero values; the first must survive the refusals.
  EXPECT_EQ(0x11u, dest[0]);
  EXPECT_EQ(before, tesra::core::LiveBlockCount());
}

// ---- the reference ------------------------------------------------------------

uint32_t RefLoad(const std::vector<uint8_t>& mem, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(mem[at + i]) << (8 * i);
  return v;
}
void RefStore(std::vector<uint8_t>& mem, size_t at, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) mem[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Masks and shifts in 64 bits, so building the width mask stays defined even for a width of 32. A
// channel of width 0 reads as 0, which lets callers unpack formats that lack it.
uint32_t RefChannel(uint32_t v, uint32_t mask, int shift, int width) {
  if (width == 0) return 0;
  uint64_t c = (static_cast<uint64_t>(v) & mask) >> shift;
  return static_cast<uint32_t>(c & ((1ull << width) - 1));
}
// Packs an entry as alpha, red, green, blue from the top byte down. The result can then be
// unpacked with the palette format's own masks, just like a 32-bit pixel.
uint32_t RefEntry(const ColorFormat& f, uint32_t index) {
  const PaletteEntry& e = f.palette[index];
  return e.alpha * 0x1000000u + e.red * 0x10000u + e.green * 0x100u + e.blue;
}

// Ordered-dither thresholds: 0 to 15, each once. Rows follow j and columns follow i inside the
// rectangle, on the source side, so mirroring moves the pattern together with the pixels.
const int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Converts one channel value between bit widths. Narrowing drops the low d bits and may round up
// by dither mode; widening shifts left and, unless zeroFill is set, adds a scaled fill that maps
// the maximum to the maximum: 31 of 5 bits becomes 248 + 7 = 255 of 8, against 248 with zero fill.
// err is changed in mode 2 only, and only when narrowing.
uint32_t RefWidth(uint32_t v, int from, int to, bool zeroFill, int dither, int m, uint64_t& err) {
  if (to == 0) return 0;
  if (from == to) return v;
  if (from > to) {
    int d = from - to;
    uint64_t low = v % (1ull << d);
    uint64_t out = v / (1ull << d);
    uint64_t max = (1ull << to) - 1;
    bool up = false;
    // The threshold is an integer division. With d = 3 and m = 5 it is 40 / 16 = 2, so a remainder
    // of 3 rounds up and 2 does not.
    if (dither == 1) up = low > static_cast<uint64_t>(m) * (1ull << d) / 16;
    if (dither == 2) {
      // err stays below 1 << d between pixels and low is below it too, so one subtraction is
      // enough. Dropping 3 bits with a remainder of 4 each time, err goes 4, then 8, which rounds
      // up and leaves 0.
      err += low;
      if (err >= (1ull << d)) {
        err -= 1ull << d;
        up = true;
      }
    }
    // At the channel maximum the value stays put instead of wrapping to 0. In mode 2 the carried
    // error has already been spent by then.
    if (up && out < max) out += 1;
    return static_cast<uint32_t>(out);
  }
  // Must come before the fill below, whose divisor (1 << from) - 1 would be 0.
  if (from == 0) return 0;
  int d = to - from;
  uint64_t out = static_cast<uint64_t>(v) * (1ull << d);
  if (!zeroFill) out += static_cast<uint64_t>(v) * ((1ull << d) - 1) / ((1ull << from) - 1);
  return static_cast<uint32_t>(out);
}

// A 1-byte format is a palette when its masks describe more than the byte.
bool IsPalette(const ColorFormat& f) {
  return f.bytesPerPixel == 1 && (f.redMask | f.greenMask | f.blueMask | f.alphaMask) > 0xFF;
}

// Compares masks and byte size exactly. A format with the same colour masks but an alpha mask is
// therefore a different layout.
bool Is(const ColorFormat& f, int bytes, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return f.bytesPerPixel == bytes && f.redMask == r && f.greenMask == g && f.blueMask == b &&
         f.alphaMask == a;
}
// The layouts the zero-fill path can read. The one-byte entry is a palette, whose masks apply to
// its colours and not to the index.
bool DirectSource(const ColorFormat& f) {
  return Is(f, 1, 0xFF0000, 0xFF00, 0xFF, 0) || Is(f, 3, 0xFF0000, 0xFF00, 0xFF, 0) ||
         Is(f, 4, 0xFF0000, 0xFF00, 0xFF, 0) || Is(f, 2, 0xF800, 0x07E0, 0x1F, 0) ||
         Is(f, 2, 0x7C00, 0x03E0, 0x1F, 0);
}
// The same layouts as DirectSource without the palette, since palette destinations are matched by
// nearest colour instead.
bool DirectDest(const ColorFormat& f) {
  return Is(f, 3, 0xFF0000, 0xFF00, 0xFF, 0) || Is(f, 4, 0xFF0000, 0xFF00, 0xFF, 0) ||
         Is(f, 2, 0xF800, 0x07E0, 0x1F, 0) || Is(f, 2, 0x7C00, 0x03E0, 0x1F, 0);
}

// Smallest squared distance over red, green and blue; alpha plays no part. The strict comparison
// keeps the lowest index on a tie, which matters because MakePicture puts duplicate entries into
// palettes.
int RefNearest(const ColorFormat& f, uint32_t r, uint32_t g, uint32_t b) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    long dr = long(f.palette[i].red) - r, dg = long(f.palette[i].green) - g,
         db = long(f.palette[i].blue) - b;
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// pitch is in bytes and may exceed width times the pixel size, so rows have to be addressed
// through it.
struct Picture {
  ColorFormat format;
  int width, height, pitch;
  std::vector<uint8_t> bytes;
};

// Copying it copies the pixel buffers as well, so two runs on two copies do not disturb each
// other. The alpha picture means something only when withAlpha is set.
struct Conversion {
  Picture dest, source;
  bool withAlpha;
  Picture alpha;
  int destX, destY;
  ScreenRect rect;
  ConvertPixelsFlags flags;
};

// Carries out the conversion on c.dest.bytes and changes nothing else. For each pixel the rules
// are tried in a fixed order: skip key, palette destination, raw copy, and finally unpack, convert
// and repack. The first that applies ends the pixel, so moving one of these steps changes the
// result where rules meet.
void Reference(Conversion& c) {
  const ColorFormat& sf = c.source.format;
  const ColorFormat& df = c.dest.format;
  const ConvertPixelsFlags& f = c.flags;
  const int sb = sf.bytesPerPixel, db = df.bytesPerPixel;
  const bool sourcePalette = IsPalette(sf), destPalette = IsPalette(df);
  const bool destAlpha = df.alphaWidth > 0, sourceAlpha = sf.alphaWidth > 0;
  // Alpha can come from the source or from the picture. The source comes first: the picture is
  // used only if the source has none, and key to alpha only if neither supplies it.
  const bool alphaWanted = destAlpha && (sourceAlpha || c.withAlpha);
  const bool usePicture = destAlpha && !sourceAlpha && c.withAlpha;
  const bool keyToAlpha = f.keyToAlpha && destAlpha && !alphaWanted && !f.redAsAlpha;
  const bool skipKey = f.skipKey && !f.mirror;
  const int kr = (f.keyColor >> 16) & 0xFF, kg = (f.keyColor >> 8) & 0xFF, kb = f.keyColor & 0xFF;
  // The key in the source's own packing. For a palette source it is compared with the raw index,
  // not with the entry's colour.
  const uint32_t keyPacked = PackPixel(&sf, kr, kg, kb, 0);
  // Leaves out alpha and spare bits, so in X8R8G8B8 both 0x00FF00FF and 0xFFFF00FF match the key
  // 0xFF00FF.
  const uint32_t colourBits = sf.redMask | sf.greenMask | sf.blueMask;
  // Looks at masks and depth only. Two palette formats can have the same layout and different
  // colours, which is why the palettes are compared separately.
  const bool sameLayout = sf.colorBits == df.colorBits && sf.redMask == df.redMask &&
                          sf.greenMask == df.greenMask && sf.blueMask == df.blueMask &&
                          sf.alphaMask == df.alphaMask;
  const bool palettesDiffer = std::memcmp(sf.palette, df.palette, sizeof(sf.palette)) != 0;
  // Widening fills with zero bits only between the plain layouts, without alpha work or dithering.
  // Turning on a dither mode thus also changes how widened channels are filled: red 31 becomes 255
  // instead of 248.
  const bool zeroFill = !alphaWanted && !keyToAlpha && f.ditherMode == 0 && DirectSource(sf) &&
                        DirectDest(df);
  // Brings an 8-bit key channel to the source's width by shifting alone. For 10 bits, 255 becomes
  // 1020, so a channel at its maximum of 1023 does not match.
  auto keyAt = [](int v, int width) {
    return width <= 8 ? uint32_t(v) >> (8 - width) : uint32_t(v) << (width - 8);
  };
  const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
  for (int j = 0; j < h; ++j) {
    // One carried error for each of red, green, blue and alpha, reset at every row. Equal rows
    // therefore convert equally.
    uint64_t err[4] = {0, 0, 0, 0};
    for (int i = 0; i < w; ++i) {
      const int sx = c.rect.left + i, sy = c.rect.top + j;
      // The source is still read left to right when mirroring; only the place written changes.
      // With w = 3 and destX = 0, i = 0 goes to column 2.
      const int dx = f.mirror ? c.destX + w - 1 - i : c.destX + i, dy = c.destY + j;
      const size_t at = size_t(sy) * c.source.pitch + size_t(sx) * sb;
      const size_t to = size_t(dy) * c.dest.pitch + size_t(dx) * db;
      const uint32_t raw = RefLoad(c.source.bytes, at, sb);
      const uint32_t value = sourcePalette ? RefEntry(sf, raw) : raw;
      // Skipped pixels leave before any channel is converted, so they neither use nor add to the
      // carried error.
      if (skipKey && (sourcePalette ? raw == keyPacked : (raw & colourBits) == (keyPacked & colourBits)))
        continue;
      uint32_t r = RefChannel(value, sf.redMask, sf.redShift, sf.redWidth);
      uint32_t g = RefChannel(value, sf.greenMask, sf.greenShift, sf.greenWidth);
      uint32_t b = RefChannel(value, sf.blueMask, sf.blueShift, sf.blueWidth);
      if (destPalette) {
        int index;
        // Indices are kept when the palettes are equal or no remapping was asked for. Otherwise
        // each colour is looked up again, even if the source is a palette too.
        if (sourcePalette && sameLayout && !(f.paletteRemap && palettesDiffer)) {
          index = int(raw);
        } else {
          // Matching is done on 8-bit channels without dithering, so the error argument is only a
          // placeholder.
          uint64_t unused = 0;
          index = RefNearest(df, RefWidth(r, sf.redWidth, 8, false, 0, 0, unused),
                             RefWidth(g, sf.greenWidth, 8, false, 0, 0, unused),
                             RefWidth(b, sf.blueWidth, 8, false, 0, 0, unused));
        }
        RefStore(c.dest.bytes, to, 1, uint32_t(index));
        continue;
      }
      // The whole pixel is copied, spare bits included, so 0x01020304 keeps its top byte. Red as
      // alpha is absent from the test because it cannot matter here: equal layouts either both
      // have alpha, and the source's is used, or both lack it.
      if (sameLayout && !keyToAlpha && !usePicture && f.ditherMode == 0 && !f.blackColor) {
        RefStore(c.dest.bytes, to, db, raw);
        continue;
      }
      const int m = kMatrix[j % 4][i % 4];
      // Full opacity at the destination's width: 3 for two bits, 255 for eight, and 0 when there
      // is no alpha.
      const uint32_t full = uint32_t((1ull << df.alphaWidth) - 1);
      uint32_t a = 0;
      if (keyToAlpha) {
        // Compares the unpacked source channels before they are widened, so colours that differ
        // only in bits the source cannot hold count as the key.
        bool isKey = r == keyAt(kr, sf.redWidth) && g == keyAt(kg, sf.greenWidth) &&
                     b == keyAt(kb, sf.blueWidth);
        a = isKey ? 0 : full;
      } else if (usePicture) {
        const ColorFormat& af = c.alpha.format;
        // The picture is read at the source's coordinates, not the destination's, so it has to
        // cover the same area as the source.
        uint32_t av = RefLoad(c.alpha.bytes, size_t(sy) * c.alpha.pitch + size_t(sx) * af.bytesPerPixel,
                              af.bytesPerPixel);
        if (IsPalette(af)) av = RefEntry(af, av);
        a = RefWidth(RefChannel(av, af.redMask, af.redShift, af.redWidth), af.redWidth,
                     df.alphaWidth, zeroFill, f.ditherMode, m, err[3]);
      } else if (!sourceAlpha) {
        // Reads red at its source width, so it has to run before r is converted and blackened
        // below.
        a = f.redAsAlpha ? RefWidth(r, sf.redWidth, df.alphaWidth, zeroFill, f.ditherMode, m, err[3])
                         : full;
      } else {
        a = RefWidth(RefChannel(value, sf.alphaMask, sf.alphaShift, sf.alphaWidth), sf.alphaWidth,
                     df.alphaWidth, zeroFill, f.ditherMode, m, err[3]);
      }
      if (!destAlpha) a = 0;
      r = RefWidth(r, sf.redWidth, df.redWidth, zeroFill, f.ditherMode, m, err[0]);
      g = RefWidth(g, sf.greenWidth, df.greenWidth, zeroFill, f.ditherMode, m, err[1]);
      b = RefWidth(b, sf.blueWidth, df.blueWidth, zeroFill, f.ditherMode, m, err[2]);
      // Comes after the alpha has been worked out, so red as alpha still sees the real red, and
      // alpha survives under black colour.
      if (f.blackColor) r = g = b = 0;
      // Bits that belong to no channel are set. Black in X1R5G5B5 is therefore 0x8000 and not 0.
      uint64_t out = uint64_t(r) << df.redShift | uint64_t(g) << df.greenShift |
                     uint64_t(b) << df.blueShift | uint64_t(a) << df.alphaShift | df.SpareBitsMask;
      RefStore(c.dest.bytes, to, db, uint32_t(out));
    }
  }
}

// ---- random conversions ---------------------------------------------------------

std::vector<ColorFormat> FormatPool() {
  std::vector<ColorFormat> pool = {
      k565,
      k555,
      k888,
      kX888,
      kA888,
      Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000),          // A1R5G5B5
      Format(16, 0x0F00, 0x00F0, 0x000F, 0xF000),          // A4R4G4B4
      Format(16, 0x0F00, 0x00F0, 0x000F, 0),               // X4R4G4B4
      Format(16, 0x00E0, 0x001C, 0x0003, 0xFF00),          // A8R3G3B2
      Format(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),      // A8B8G8R8
      Format(32, 0xFF, 0xFF00, 0xFF0000, 0),               // X8B8G8R8
      Format(32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000),  // A2R10G10B10
      Format(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000),  // A2B10G10R10
      Format(32, 0xF800, 0x07E0, 0x001F, 0x00FF0000),      // 5-6-5 with alpha byte above
      Format(16, 0xFFFF, 0xFFFF, 0xFFFF, 0),               // one 16-bit channel
      Format(16, 0x001F, 0x07E0, 0xF800, 0),               // B5G6R5
      Format(8, 0xE0, 0x1C, 0x03, 0),                      // R3G3B2
      Format(8, 0xFF, 0xFF, 0xFF, 0xFF),                   // one 8-bit channel
  };
  ColorFormat palette, gray;
  CreatePaletteFormat(&palette);
  CreateGrayFormat(&gray);
  pool.push_back(palette);
  pool.push_back(gray);
  return pool;
}

Picture MakePicture(std::mt19937& rng, const ColorFormat& format, int width, int height) {
  Picture p{format, width, height, 0, {}};
  // Up to 7 bytes of padding give rows odd pitches. The padding starts at zero and is part of the
  // comparison, so a write past the end of a row that changes it is caught.
  p.pitch = width * format.bytesPerPixel + int(rng() % 8);
  p.bytes.resize(size_t(p.pitch) * height);
  // Half the pictures repeat a few values so that keys and equal runs occur.
  uint32_t few[3] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng())};
  bool repeat = rng() % 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      RefStore(p.bytes, size_t(y) * p.pitch + size_t(x) * format.bytesPerPixel,
               format.bytesPerPixel, repeat ? few[rng() % 3] : uint32_t(rng()));
  // A palette whose last entry already has some red keeps the entries it came with.
  if (IsPalette(format) && format.palette[255].red == 0) {
    // An ordinary palette gets random entries; a few are exact duplicates.
    for (int i = 0; i < 256; ++i) {
      // The i > 0 test is evaluated before rng() % i, which would otherwise divide by zero for the
      // first entry.
      uint32_t v = (rng() % 4 == 0 && i > 0) ? RefEntry(p.format, uint32_t(rng() % i)) : uint32_t(rng());
      p.format.palette[i] = PaletteEntry{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
  }
  return p;
}

// Builds a whole case from one seed, so a seed printed by a failure is enough to build it again.
// The draws depend on their order: an extra rng() call shifts everything after it.
Conversion RandomConversion(uint32_t seed) {
  std::mt19937 rng(seed);
  static const std::vector<ColorFormat> pool = FormatPool();
  Conversion c{};
  const ColorFormat& sf = pool[rng() % pool.size()];
  // At least a quarter of the cases use one format on both sides, to reach the same-layout rules
  // often enough.
  const ColorFormat& df = rng() % 4 == 0 ? sf : pool[rng() % pool.size()];
  // Some rows long enough for the vectorised loops' main part, not just their tails.
  int sw = 1 + int(rng() % (rng() % 4 ? 24 : 90)), sh = 1 + int(rng() % 7);
  c.source = MakePicture(rng, sf, sw, sh);
  c.rect.left = int(rng() % sw);
  c.rect.top = int(rng() % sh);
  // Adding 1 keeps the rectangle non-empty, and the remainder keeps right at or below sw. With sw
  // = 10 and left = 7, right is 8, 9 or 10.
  c.rect.right = c.rect.left + 1 + int(rng() % (sw - c.rect.left));
  c.rect.bottom = c.rect.top + 1 + int(rng() % (sh - c.rect.top));
  int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
  c.destX = int(rng() % 5);
  c.destY = int(rng() % 3);
  // Sized to hold the offset rectangle plus a few spare pixels, whose bytes must come through
  // unchanged.
  c.dest = MakePicture(rng, df, c.destX + w + int(rng() % 4), c.destY + h + int(rng() % 3));
  if (IsPalette(df) && IsPalette(sf) && rng() % 2)
    std::memcpy(c.dest.format.palette, c.source.format.palette, sizeof(sf.palette));
  c.withAlpha = rng() % 3 == 0;
  if (c.withAlpha) c.alpha = MakePicture(rng, pool[rng() % pool.size()], sw, sh);
  c.flags.mirror = rng() % 4 == 0;
  c.flags.keyToAlpha = rng() % 3 == 0;
  c.flags.ditherMode = int(rng() % 3);
  c.flags.blackColor = rng() % 6 == 0;
  c.flags.redAsAlpha = rng() % 5 == 0;
  c.flags.skipKey = rng() % 3 == 0;
  c.flags.paletteRemap = rng() % 2;
  // Mostly the colour of a source pixel, so that keys match.
  if (rng() % 4) {
    int kx = c.rect.left + int(rng() % w), ky = c.rect.top + int(rng() % h);
    uint32_t raw = RefLoad(c.source.bytes, size_t(ky) * c.source.pitch + size_t(kx) * sf.bytesPerPixel,
                           sf.bytesPerPixel);
    // A palette pixel is only an index; its entry has to be fetched before it can be split into
    // channels.
    if (IsPalette(sf)) raw = RefEntry(c.source.format, raw);
    int r, g, b;
    ColorFormat channels = c.source.format;
    UnpackPixel(&channels, raw, &r, &g, &b, nullptr);
    c.flags.keyColor = uint32_t(r << 16 | g << 8 | b);
  } else {
    c.flags.keyColor = rng() & 0xFFFFFF;
  }
  return c;
}

// FNV-1a over the bytes. XOR and multiplication by an odd number are both reversible in 32 bits,
// so for buffers of equal length a single differing byte always changes the result.
uint32_t Checksum(const std::vector<uint8_t>& bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

TEST(ConvertPixels, RandomConversionsMatchThePlainReference) {
  int failures = 0;
  // Stops after ten failures so that one broken rule does not flood the log with thousands of
  // messages.
  for (uint32_t seed = 1; seed <= 6000 && failures < 10; ++seed) {
    Conversion c = RandomConversion(seed);
    // Copied before either side runs, so both start from the same destination bytes. That is what
    // makes skipped pixels and padding comparable.
    Conversion expected = c;
    Reference(expected);
    int result = ConvertPixels(c.dest.bytes.data(), c.dest.pitch, &c.dest.format,
                               c.source.bytes.data(), c.source.pitch, &c.source.format,
                               c.withAlpha ? c.alpha.bytes.data() : nullptr, c.alpha.pitch,
                               c.withAlpha ? &c.alpha.format : nullptr, c.destX, c.destY, &c.rect,
                               &c.flags);
    uint32_t got = Checksum(c.dest.bytes), want = Checksum(expected.dest.bytes);
    if (result != 0 || got != want) {
      ++failures;
      // Finds the first differing byte to point at the pixel. It equals the buffer size when the
      // bytes agree and only the return value was wrong.
      size_t first = 0;
      while (first < c.dest.bytes.size() && c.dest.bytes[first] == expected.dest.bytes[first])
        ++first;
      ADD_FAILURE() << "seed " << seed << ": result " << result << ", checksum 0x" << std::hex
                    << got << " against the reference's 0x" << want << std::dec << ", first byte "
                    << first << " of " << c.dest.bytes.size() << " (dest " << c.dest.format.colorBits
                    << " bits masks " << std::hex << c.dest.format.redMask << "/" << c.dest.format.alphaMask
                    << ", source " << std::dec << c.source.format.colorBits << " bits masks "
                    << std::hex << c.source.format.redMask << "/" << c.source.format.alphaMask
                    << std::dec << ", mirror " << c.flags.mirror << " k2a " << c.flags.keyToAlpha
                    << " dither " << c.flags.ditherMode << " black " << c.flags.blackColor
                    << " red " << c.flags.redAsAlpha << " skip " << c.flags.skipKey << " remap "
                    << c.flags.paletteRemap << " picture " << c.withAlpha << ")";
    }
  }
}

}  // namespace
