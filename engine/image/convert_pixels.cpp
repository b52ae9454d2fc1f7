// The converter that copies a rectangle between any two ColorFormats. One
// general per-pixel path is always correct; the common layout pairs run the
// same rule through loops instantiated for their fixed masks.
#include <bit>
#include <cstring>

#include "engine/core/cpu_dispatch.h"
#include "engine/image/color_format.h"

using namespace tesra::image;

// GCC vectorises loops only from -O3 unless asked; Clang does at -O2 anyway.
// On x86-64 GCC also makes an AVX2 copy beside the baseline one, picked at
// run time (twice the pixels per step; the baseline has only SSE2).
#if defined(__GNUC__) && !defined(__clang__)
#define VECTORISE __attribute__((optimize("tree-vectorize")))
#if defined(__x86_64__)
// Switches on both the AVX2 copy of the plain loop and the run-time test that chooses it; the two
// have to stay together.
#define TESRA_CONVERT_AVX2 1
// The target attribute allows AVX2 instructions in the marked function only, so it may be called
// only after the processor has been tested for them.
#define VECTORISE_AVX2 __attribute__((optimize("tree-vectorize"), target("avx2")))
#endif
#else
#define VECTORISE
#endif

namespace {

// Holds 0 to 15 once each. It is indexed by row & 3 and column & 3 counted from the rectangle's
// corner, so the pattern moves with the rectangle, not with the picture.
constexpr uint8_t kDitherMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// One channel moved from sourceWidth to destWidth bits. Narrowing drops the
// low bits (rounded up by the dither modes when the dropped part is large
// enough); widening shifts up and fills the new low bits with the scaled
// value, or with zeros on the direct bit paths.
__attribute__((always_inline)) inline uint32_t ConvertChannel(uint32_t v, int sourceWidth, int destWidth,
                                                              bool zeroFill, int ditherMode,
                                                              uint32_t matrixEntry, uint32_t& carried) {
  if (destWidth == 0) return 0;
  // Equal widths pass unchanged in all dither modes, since nothing is dropped.
  if (sourceWidth == destWidth) return v;
  if (sourceWidth > destWidth) {
    int d = sourceWidth - destWidth;
    uint32_t dropped = v & ((1u << d) - 1u);
    uint32_t out = v >> d;
    uint32_t top = destWidth >= 32 ? 0xFFFFFFFFu : (1u << destWidth) - 1u;
    // Branch-free: on real pictures the round-up decisions are unpredictable.
    if (ditherMode == 1) {
      // Scales the matrix entry from sixteenths to the dropped range. With 3 bits dropped, entry 8
      // gives threshold 4, so 5 to 7 round up; entry 0 rounds up anything but 0, and entry 15
      // gives 7, which no remainder exceeds.
      uint32_t threshold = static_cast<uint32_t>((static_cast<uint64_t>(matrixEntry) << d) >> 4);
      // The second test keeps a full channel from wrapping: 31 in 5 bits stays 31 instead of
      // becoming 32 and spilling into its neighbour.
      out += static_cast<uint32_t>(dropped > threshold) & static_cast<uint32_t>(out < top);
    } else if (ditherMode == 2) {
      // Mode 2 hands the dropped part on to the next pixel of the row. With 3 bits dropped and a
      // remainder of 5 each time, carried goes 5, then 10, which rounds up and leaves 2, then 7,
      // then 12, which rounds up and leaves 4.
      carried += dropped;
      // One step is enough: carried was below 1 << d and so is the new remainder, so their sum is
      // less than twice that.
      uint32_t overflow = static_cast<uint32_t>(carried >= (1u << d));
      carried -= overflow << d;
      out += overflow & static_cast<uint32_t>(out < top);
    }
    return out;
  }
  // Without this exit the fill below would divide by zero for a source that lacks the channel.
  if (sourceWidth == 0) return 0;
  int d = destWidth - sourceWidth;
  uint64_t out = static_cast<uint64_t>(v) << d;
  // From 5 to 8 bits, 31 gives 248 + 7 = 255 and 16 gives 128 + 3 = 131. With zero fill they stay
  // 248 and 128, so white doesn't reach full brightness.
  if (!zeroFill) out += static_cast<uint64_t>(v) * ((1ull << d) - 1) / ((1ull << sourceWidth) - 1);
  return static_cast<uint32_t>(out);
}

// A channel's raw value; the width mask keeps masks with holes in range.
inline uint32_t Extract(uint32_t value, uint32_t mask, int shift, int width) {
  // An absent channel reads as 0, which is also what KeyAtWidth gives for it, so it does not
  // hinder a key match.
  if (width == 0) return 0;
  uint32_t v = static_cast<uint32_t>((static_cast<uint64_t>(value) & mask) >> shift);
  return width >= 32 ? v : v & ((1u << width) - 1u);
}

// The largest value a channel can hold, used as opaque alpha; width 32 is separate because that
// shift would be undefined.
inline uint32_t FullChannel(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

// Everything a conversion loop needs, decided once per call.
struct Job {
  // The pixel and format pointers are borrowed from the caller of ConvertPixels and used only
  // during that call. Pitches are in bytes from one row to the next.
  uint8_t* dest;
  int destPitch;
  const ColorFormat* df;
  const uint8_t* source;
  int sourcePitch;
  const ColorFormat* sf;
  const uint8_t* alpha;  // null unless the alpha picture is in force
  int alphaPitch;
  const ColorFormat* af;
  // The left and top edges apply to the source and to the alpha picture; destX and destY place the
  // rectangle's corner in the destination.
  int destX, destY, left, top, width, height;
  bool mirror, keyToAlpha, black, redAsAlpha, skipKey;
  int ditherMode;
  uint32_t keyColor;
  // Skip-key compares the source value's colour bits (or a palette index).
  uint32_t keyCompareMask, keyCompareValue;
  // Key colour channels at the source's widths, for key-to-alpha.
  uint32_t keyR, keyG, keyB;
  // The destination has alpha and either the source's own alpha or an alpha picture can fill it;
  // this turns key-to-alpha off.
  bool alphaWanted;
  bool zeroFill;
  bool sourcePalette;
};

// A mirrored row starts at its last column and is written backwards: destX 10 with width 4 writes
// 13, 12, 11, 10. Source rows are read forwards either way.
uint8_t* DestRowStart(const Job& job, int row) {
  int x = job.mirror ? job.destX + job.width - 1 : job.destX;
  // Widened before the multiplication, so a large row times the pitch doesn't overflow an int.
  return job.dest + static_cast<ptrdiff_t>(job.destY + row) * job.destPitch +
         static_cast<ptrdiff_t>(x) * job.df->bytesPerPixel;
}

const uint8_t* SourceRowStart(const Job& job, int row) {
  return job.source + static_cast<ptrdiff_t>(job.top + row) * job.sourcePitch +
         static_cast<ptrdiff_t>(job.left) * job.sf->bytesPerPixel;
}

// A palette source is compared by index, so a second entry with the same colour as the key is not
// taken for the key. Other sources are compared by colour bits, without alpha or spare bits.
bool IsKey(const Job& job, uint32_t raw, uint32_t value) {
  uint32_t compared = job.sourcePalette ? raw : value;
  return (compared & job.keyCompareMask) == job.keyCompareValue;
}

// ---- the general rule ------------------------------------------------------

void GeneralRows(const Job& job) {
  const ColorFormat& sf = *job.sf;
  const ColorFormat& df = *job.df;
  const int sb = sf.bytesPerPixel, db = df.bytesPerPixel;
  const ptrdiff_t step = job.mirror ? -db : db;
  const bool destAlpha = df.alphaWidth != 0;
  const uint32_t fullAlpha = FullChannel(df.alphaWidth);
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* sp = SourceRowStart(job, row);
    // The alpha picture is read at the source's coordinates, so it has to line up with the source
    // picture, not with the destination.
    const uint8_t* ap = job.alpha ? job.alpha + static_cast<ptrdiff_t>(job.top + row) * job.alphaPitch +
                                        static_cast<ptrdiff_t>(job.left) * job.af->bytesPerPixel
                                  : nullptr;
    uint8_t* dp = DestRowStart(job, row);
    // One remainder per channel, red, green, blue, alpha, used by dither mode 2. Starting afresh
    // here keeps one row's error out of the next.
    uint32_t carried[4] = {0, 0, 0, 0};
    for (int col = 0; col < job.width; ++col, sp += sb, dp += step) {
      uint32_t raw = LoadPixel(sp, sb);
      uint32_t value = job.sourcePalette ? PaletteEntryValue(sf.palette[raw]) : raw;
      // Leaves the destination pixel as it was. The loop header still advances both pointers, and
      // the carried remainders pass over the gap unchanged.
      if (job.skipKey && IsKey(job, raw, value)) continue;
      uint32_t m = kDitherMatrix[row & 3][col & 3];
      uint32_t r = Extract(value, sf.redMask, sf.redShift, sf.redWidth);
      uint32_t g = Extract(value, sf.greenMask, sf.greenShift, sf.greenWidth);
      uint32_t b = Extract(value, sf.blueMask, sf.blueShift, sf.blueWidth);
      uint32_t a = 0;
      // The first case that applies decides: key-to-alpha, then the alpha picture, then for a
      // source without alpha its red channel or full alpha, and last the source's own alpha.
      if (destAlpha) {
        if (job.keyToAlpha) {
          // Compared at the source's widths, so this has to happen before the channels are
          // converted below. The key becomes alpha 0 and other colours become opaque.
          a = (r == job.keyR && g == job.keyG && b == job.keyB) ? 0 : fullAlpha;
        } else if (ap) {
          const ColorFormat& af = *job.af;
          uint32_t alphaValue = LoadPixel(ap + col * af.bytesPerPixel, af.bytesPerPixel);
          if (IsPaletteFormat(af)) alphaValue = PaletteEntryValue(af.palette[alphaValue]);
          // The alpha picture's red channel serves as alpha, which for a gray picture is its
          // level.
          a = ConvertChannel(Extract(alphaValue, af.redMask, af.redShift, af.redWidth), af.redWidth,
                             df.alphaWidth, job.zeroFill, job.ditherMode, m, carried[3]);
        } else if (sf.alphaWidth == 0) {
          a = job.redAsAlpha ? ConvertChannel(r, sf.redWidth, df.alphaWidth, job.zeroFill,
                                              job.ditherMode, m, carried[3])
                             : fullAlpha;
        } else {
          a = ConvertChannel(Extract(value, sf.alphaMask, sf.alphaShift, sf.alphaWidth), sf.alphaWidth,
                             df.alphaWidth, job.zeroFill, job.ditherMode, m, carried[3]);
        }
      }
      // From here on r, g and b hold destination widths; the alpha cases above needed them as read
      // from the source.
      r = ConvertChannel(r, sf.redWidth, df.redWidth, job.zeroFill, job.ditherMode, m, carried[0]);
      g = ConvertChannel(g, sf.greenWidth, df.greenWidth, job.zeroFill, job.ditherMode, m, carried[1]);
      b = ConvertChannel(b, sf.blueWidth, df.blueWidth, job.zeroFill, job.ditherMode, m, carried[2]);
      // Clears only the colour, after alpha has been worked out, so the result is a black shape
      // with the picture's alpha.
      if (job.black) r = g = b = 0;
      uint32_t out = static_cast<uint32_t>(static_cast<uint64_t>(r) << df.redShift |
                                           static_cast<uint64_t>(g) << df.greenShift |
                                           static_cast<uint64_t>(b) << df.blueShift) |
                     df.SpareBitsMask;
      if (destAlpha) out |= static_cast<uint32_t>(static_cast<uint64_t>(a) << df.alphaShift);
      StorePixel(dp, db, out);
    }
  }
}

// ---- fixed layouts -----------------------------------------------------------

template <uint32_t R, uint32_t G, uint32_t B, uint32_t A, int Bytes>
struct Layout {
  // The channel figures as compile-time constants, so that ConvertChannel shrinks to a few shifts
  // for a given pair of layouts.
  static constexpr uint32_t redMask = R, greenMask = G, blueMask = B, alphaMask = A;
  // An alpha mask of 0 needs its own case, because countr_zero would give 32 and not a usable
  // shift.
  static constexpr int redShift = std::countr_zero(R), greenShift = std::countr_zero(G),
                       blueShift = std::countr_zero(B), alphaShift = A ? std::countr_zero(A) : 0;
  // Counting the set bits gives the width only for masks without holes, which holds for the
  // layouts named below. A new layout has to keep to that.
  static constexpr int redWidth = std::popcount(R), greenWidth = std::popcount(G),
                       blueWidth = std::popcount(B), alphaWidth = std::popcount(A);
  static constexpr int bytes = Bytes;
  static constexpr bool palette = Bytes == 1;  // the masks reach beyond the byte
  // Spare bits and palette entries are not compared, so the loops take both from the format
  // record.
  static bool Matches(const ColorFormat& f) {
    return f.bytesPerPixel == Bytes && f.colorBits == Bytes * 8 && f.redMask == R &&
           f.greenMask == G && f.blueMask == B && f.alphaMask == A;
  }
};
using L565 = Layout<0xF800, 0x07E0, 0x001F, 0, 2>;
using L555 = Layout<0x7C00, 0x03E0, 0x001F, 0, 2>;
using L888 = Layout<0xFF0000, 0xFF00, 0xFF, 0, 3>;
using LX888 = Layout<0xFF0000, 0xFF00, 0xFF, 0, 4>;
using LA888 = Layout<0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 4>;
using LPalette = Layout<0xFF0000, 0xFF00, 0xFF, 0, 1>;

template <int Bytes>
__attribute__((always_inline)) inline uint32_t LoadFixed(const uint8_t* at) {
  if constexpr (Bytes == 4) {
    uint32_t v;
    // memcpy reads the value without requiring the address to be aligned. The bytes come in native
    // order, which is why FixedRows asserts a little-endian machine.
    std::memcpy(&v, at, 4);
    return v;
  } else if constexpr (Bytes == 2) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  } else {
    // Pixels of 1 and 3 bytes are read byte by byte, so the last pixel of a row doesn't read past
    // its end.
    return LoadPixel(at, Bytes);
  }
}

template <int Bytes>
__attribute__((always_inline)) inline void StoreFixed(uint8_t* at, uint32_t value) {
  if constexpr (Bytes == 4) {
    std::memcpy(at, &value, 4);
  } else if constexpr (Bytes == 2) {
    uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(at, &v, 2);
  } else {
    // Writes exactly the pixel's bytes; a 4-byte store of a 3-byte pixel would overwrite the start
    // of the next one.
    StorePixel(at, Bytes, value);
  }
}

// One pixel value of a fixed pair converted without any per-pixel option.
template <class S, class D, int Dither, bool ZeroFill>
__attribute__((always_inline)) inline uint32_t FixedPixel(uint32_t value, uint32_t m, uint32_t* carried) {
  // Mask and shift are enough here, without the extra width mask of Extract, because the fixed
  // masks have no holes.
  uint32_t r = ConvertChannel((value & S::redMask) >> S::redShift, S::redWidth, D::redWidth,
                              ZeroFill, Dither, m, carried[0]);
  uint32_t g = ConvertChannel((value & S::greenMask) >> S::greenShift, S::greenWidth, D::greenWidth,
                              ZeroFill, Dither, m, carried[1]);
  uint32_t b = ConvertChannel((value & S::blueMask) >> S::blueShift, S::blueWidth, D::blueWidth,
                              ZeroFill, Dither, m, carried[2]);
  uint32_t out = r << D::redShift | g << D::greenShift | b << D::blueShift;
  if constexpr (D::alphaWidth != 0) {
    // A source without alpha gives an opaque pixel, the same result as in GeneralRows.
    uint32_t a = FullChannel(D::alphaWidth);
    if constexpr (S::alphaWidth != 0) {
      a = ConvertChannel((value & S::alphaMask) >> S::alphaShift, S::alphaWidth, D::alphaWidth,
                         ZeroFill, Dither, m, carried[3]);
    }
    out |= a << D::alphaShift;
  }
  return out;
}

// The common case of a fixed pair: left to right, every pixel written. Kept
// free of per-pixel branches so that the compiler can vectorise it; compiled
// into each vector form below.
template <class S, class D, int Dither, bool ZeroFill>
VECTORISE __attribute__((always_inline)) inline void FixedPlainRowsBody(const Job& job) {
  const uint32_t spare = job.df->SpareBitsMask;
  uint32_t palette[256];
  if constexpr (S::palette) {
    // The entries are put together once, so that a pixel costs one table lookup.
    for (int i = 0; i < 256; ++i) palette[i] = PaletteEntryValue(job.sf->palette[i]);
  }
  // Locals: stores through the byte pointers could otherwise alias the job.
  const int width = job.width, height = job.height;
  for (int row = 0; row < height; ++row) {
    const uint8_t* __restrict sp = SourceRowStart(job, row);
    uint8_t* __restrict dp = DestRowStart(job, row);
    uint32_t carried[4] = {0, 0, 0, 0};
    const uint8_t* matrixRow = kDitherMatrix[row & 3];
    int col = 0;
    if constexpr (Dither == 1) {
      // Groups of four columns share the row of the matrix, so each lane of
      // a group has a fixed threshold.
      for (; col + 4 <= width; col += 4) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
          uint32_t raw = LoadFixed<S::bytes>(sp + (col + k) * S::bytes);
          uint32_t value;
          if constexpr (S::palette) {
            value = palette[raw];
          } else {
            value = raw;
          }
          StoreFixed<D::bytes>(dp + (col + k) * D::bytes,
                               FixedPixel<S, D, Dither, ZeroFill>(value, matrixRow[k], carried) | spare);
        }
      }
    }
    // Takes the columns left over from the groups of four: with width 10 the groups cover 0 to 7
    // and this loop 8 and 9. In the other dither modes it does the whole row.
    for (; col < width; ++col) {
      uint32_t raw = LoadFixed<S::bytes>(sp + col * S::bytes);
      uint32_t value;
      if constexpr (S::palette) {
        value = palette[raw];
      } else {
        value = raw;
      }
      uint32_t m = Dither == 1 ? matrixRow[col & 3] : 0;
      StoreFixed<D::bytes>(dp + col * D::bytes,
                           FixedPixel<S, D, Dither, ZeroFill>(value, m, carried) | spare);
    }
  }
}

template <class S, class D, int Dither, bool ZeroFill>
VECTORISE void FixedPlainRowsBaseline(const Job& job) {
  FixedPlainRowsBody<S, D, Dither, ZeroFill>(job);
}

#if defined(TESRA_CONVERT_AVX2)
// The body is always inlined, so it is compiled with this function's target and becomes AVX2 code,
// while the baseline wrapper gets its own copy.
template <class S, class D, int Dither, bool ZeroFill>
VECTORISE_AVX2 void FixedPlainRowsAvx2(const Job& job) {
  FixedPlainRowsBody<S, D, Dither, ZeroFill>(job);
}
#endif

template <class S, class D, int Dither, bool ZeroFill>
void FixedPlainRows(const Job& job) {
#if defined(TESRA_CONVERT_AVX2)
  // Asked once per conversion, not per row or pixel. Both copies come from the same body, so they
  // follow the same rule.
  if (tesra::core::CpuHasAvx2()) {
    FixedPlainRowsAvx2<S, D, Dither, ZeroFill>(job);
    return;
  }
#endif
  FixedPlainRowsBaseline<S, D, Dither, ZeroFill>(job);
}

// The general rule for a fixed pair, without the alpha picture, key-to-alpha
// and red-as-alpha (those take the general loop).
template <class S, class D, int Dither>
void FixedRows(const Job& job) {
  static_assert(std::endian::native == std::endian::little, "pixel loads assume little endian");
  // The direct bit paths: no alpha on either side and no dithering.
  constexpr bool zeroFill = Dither == 0 && D::alphaWidth == 0 && S::alphaWidth == 0;
  // The plain loop knows nothing of these three options, so any of them sends the job to the loop
  // below.
  if (!job.mirror && !job.skipKey && !job.black) {
    FixedPlainRows<S, D, Dither, zeroFill>(job);
    return;
  }
  const ptrdiff_t step = job.mirror ? -D::bytes : D::bytes;
  const uint32_t spare = job.df->SpareBitsMask;
  const bool skipKey = job.skipKey, black = job.black;
  uint32_t palette[256];
  if constexpr (S::palette) {
    for (int i = 0; i < 256; ++i) palette[i] = PaletteEntryValue(job.sf->palette[i]);
  }
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* sp = SourceRowStart(job, row);
    uint8_t* dp = DestRowStart(job, row);
    uint32_t carried[4] = {0, 0, 0, 0};
    for (int col = 0; col < job.width; ++col, sp += S::bytes, dp += step) {
      uint32_t raw = LoadFixed<S::bytes>(sp);
      uint32_t value;
      if constexpr (S::palette) {
        value = palette[raw];
      } else {
        value = raw;
      }
      // Same test as IsKey, with the palette choice settled at compile time.
      if (skipKey && ((S::palette ? raw : value) & job.keyCompareMask) == job.keyCompareValue)
        continue;
      uint32_t m = Dither == 1 ? kDitherMatrix[row & 3][col & 3] : 0;
      uint32_t r = ConvertChannel((value & S::redMask) >> S::redShift, S::redWidth, D::redWidth,
                                  zeroFill, Dither, m, carried[0]);
      uint32_t g = ConvertChannel((value & S::greenMask) >> S::greenShift, S::greenWidth,
                                  D::greenWidth, zeroFill, Dither, m, carried[1]);
      uint32_t b = ConvertChannel((value & S::blueMask) >> S::blueShift, S::blueWidth, D::blueWidth,
                                  zeroFill, Dither, m, carried[2]);
      uint32_t out = spare;
      if constexpr (D::alphaWidth != 0) {
        uint32_t a = FullChannel(D::alphaWidth);
        if constexpr (S::alphaWidth != 0) {
          a = ConvertChannel((value & S::alphaMask) >> S::alphaShift, S::alphaWidth, D::alphaWidth,
                             zeroFill, Dither, m, carried[3]);
        }
        out |= a << D::alphaShift;
      }
      // With black only the colour is left out; alpha and spare bits stay in the pixel.
      if (!black) out |= r << D::redShift | g << D::greenShift | b << D::blueShift;
      StoreFixed<D::bytes>(dp, out);
    }
  }
}

using RowLoop = void (*)(const Job&);

// Turns the run-time dither mode into a template argument, so the inner loops don't test it.
// ConvertPixels has already refused modes outside 0 to 2.
template <class S, class D>
RowLoop PickDither(int ditherMode) {
  switch (ditherMode) {
    case 1: return &FixedRows<S, D, 1>;
    case 2: return &FixedRows<S, D, 2>;
    default: return &FixedRows<S, D, 0>;
  }
}

// There is no palette destination here because ConvertPixels deals with those before it asks for a
// fixed loop.
template <class S>
RowLoop PickDest(const ColorFormat& df, int ditherMode) {
  if (L565::Matches(df)) return PickDither<S, L565>(ditherMode);
  if (L555::Matches(df)) return PickDither<S, L555>(ditherMode);
  if (L888::Matches(df)) return PickDither<S, L888>(ditherMode);
  if (LX888::Matches(df)) return PickDither<S, LX888>(ditherMode);
  if (LA888::Matches(df)) return PickDither<S, LA888>(ditherMode);
  return nullptr;
}

// Chooses by source, then destination, then dither mode: 6 * 5 * 3 = 90 loops are compiled, so a
// further layout adds noticeably to the code. Null means the pair has no fixed loop and
// GeneralRows has to do it.
RowLoop PickFixed(const ColorFormat& sf, const ColorFormat& df, int ditherMode) {
  if (LX888::Matches(sf)) return PickDest<LX888>(df, ditherMode);
  if (LA888::Matches(sf)) return PickDest<LA888>(df, ditherMode);
  if (L565::Matches(sf)) return PickDest<L565>(df, ditherMode);
  if (L555::Matches(sf)) return PickDest<L555>(df, ditherMode);
  if (L888::Matches(sf)) return PickDest<L888>(df, ditherMode);
  if (LPalette::Matches(sf)) return PickDest<LPalette>(df, ditherMode);
  return nullptr;
}

// The direct bit paths serve these layouts only; other pairs widen with the
// scaled fill even without alpha or dithering.
bool DirectSource(const ColorFormat& f) {
  // The alpha layout is left out on purpose of the rule: zero fill applies only when neither side
  // has alpha. FixedRows states the same condition in its own constant, and the two have to agree.
  return LPalette::Matches(f) || L888::Matches(f) || LX888::Matches(f) || L565::Matches(f) ||
         L555::Matches(f);
}
bool DirectDest(const ColorFormat& f) {
  return L565::Matches(f) || L555::Matches(f) || L888::Matches(f) || LX888::Matches(f);
}

// ---- 1-byte destinations and plain copies ------------------------------------

// Every source pixel becomes the index of the nearest destination palette
// entry to its colour (channels taken to 8 bits first).
void NearestIndexRows(const Job& job) {
  const ColorFormat& sf = *job.sf;
  const int sb = sf.bytesPerPixel;
  const ptrdiff_t step = job.mirror ? -1 : 1;
  // Needed beside lastValue because 0 can be a real first pixel and must not match the initial
  // value.
  bool haveLast = false;
  uint32_t lastValue = 0;
  uint8_t lastIndex = 0;
  // Only there to satisfy the reference parameter; with dither mode 0 ConvertChannel does not
  // touch it.
  uint32_t unused = 0;
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* sp = SourceRowStart(job, row);
    uint8_t* dp = DestRowStart(job, row);
    for (int col = 0; col < job.width; ++col, sp += sb, dp += step) {
      uint32_t raw = LoadPixel(sp, sb);
      uint32_t value = job.sourcePalette ? PaletteEntryValue(sf.palette[raw]) : raw;
      if (job.skipKey && IsKey(job, raw, value)) continue;
      // PackPixel searches 256 entries per call, so the last answer is kept. Runs of one colour
      // cost one search, even across row ends.
      if (!haveLast || value != lastValue) {
        uint32_t r = ConvertChannel(Extract(value, sf.redMask, sf.redShift, sf.redWidth),
                                    sf.redWidth, 8, false, 0, 0, unused);
        uint32_t g = ConvertChannel(Extract(value, sf.greenMask, sf.greenShift, sf.greenWidth),
                                    sf.greenWidth, 8, false, 0, 0, unused);
        uint32_t b = ConvertChannel(Extract(value, sf.blueMask, sf.blueShift, sf.blueWidth),
                                    sf.blueWidth, 8, false, 0, 0, unused);
        // PackPixel ignores alpha for a palette format, hence the 0.
        lastIndex = static_cast<uint8_t>(PackPixel(job.df, static_cast<int>(r), static_cast<int>(g),
                                                   static_cast<int>(b), 0));
        lastValue = value;
        haveLast = true;
      }
      *dp = lastIndex;
    }
  }
}

void CopyRows(const Job& job) {
  const int bytes = job.sf->bytesPerPixel;
  const size_t rowBytes = static_cast<size_t>(job.width) * bytes;
  for (int row = 0; row < job.height; ++row) {
    const uint8_t* sp = SourceRowStart(job, row);
    uint8_t* dp = DestRowStart(job, row);
    if (!job.mirror && !job.skipKey) {
      // memmove rather than memcpy, so that a row may overlap its own destination, as when a
      // picture is shifted sideways within itself.
      std::memmove(dp, sp, rowBytes);
      continue;
    }
    const ptrdiff_t step = job.mirror ? -bytes : bytes;
    for (int col = 0; col < job.width; ++col, sp += bytes, dp += step) {
      uint32_t raw = LoadPixel(sp, bytes);
      // The entry value serves only the key test; what is copied is the raw pixel.
      uint32_t value = job.sourcePalette ? PaletteEntryValue(job.sf->palette[raw]) : raw;
      if (job.skipKey && IsKey(job, raw, value)) continue;
      std::memcpy(dp, sp, bytes);
    }
  }
}

// Cuts one byte of the key in the same way as PackPixel cuts a channel: green 0x80 at width 6
// gives 32.
uint32_t KeyAtWidth(uint32_t key, int shiftInKey, int width) {
  uint32_t v = (key >> shiftInKey) & 0xFFu;
  return width <= 8 ? v >> (8 - width) : v << (width - 8);
}

}  // namespace

// Returns -1 for refused arguments, before anything is written, and 0 once the rectangle is done.
// Picture sizes are not passed in, so the caller has to make sure that the rectangle fits in the
// source, the destination and any alpha picture.
extern "C" int ConvertPixels(void* destPixels, int destPitch, const ColorFormat* destFormat,
                             const void* sourcePixels, int sourcePitch,
                             const ColorFormat* sourceFormat, const void* alphaPixels,
                             int alphaPitch, const ColorFormat* alphaFormat, int destX, int destY,
                             const ScreenRect* sourceRect, const ConvertPixelsFlags* flags) {
  // Right and bottom are exclusive, so equal edges mean an empty rectangle, which is refused
  // rather than treated as done.
  if (!sourceRect || sourceRect->right <= sourceRect->left || sourceRect->bottom <= sourceRect->top)
    return -1;
  if (!destPixels || !destFormat || !sourcePixels || !sourceFormat) return -1;
  if (sourceRect->left < 0 || sourceRect->top < 0 || destX < 0 || destY < 0) return -1;
  const ColorFormat& sf = *sourceFormat;
  const ColorFormat& df = *destFormat;
  // Compressed pixels have to be unpacked by the caller first, since the loops address single
  // pixels.
  if (sf.compression != 0 || df.compression != 0 || !IsUsableFormat(sf) || !IsUsableFormat(df))
    return -1;
  // Null flags mean that all options are off.
  ConvertPixelsFlags none{};
  const ConvertPixelsFlags& f = flags ? *flags : none;
  if (f.ditherMode < 0 || f.ditherMode > 2) return -1;

  Job job{};
  job.dest = static_cast<uint8_t*>(destPixels);
  job.destPitch = destPitch;
  job.df = &df;
  job.source = static_cast<const uint8_t*>(sourcePixels);
  job.sourcePitch = sourcePitch;
  job.sf = &sf;
  job.destX = destX;
  job.destY = destY;
  job.left = sourceRect->left;
  job.top = sourceRect->top;
  job.width = sourceRect->right - sourceRect->left;
  job.height = sourceRect->bottom - sourceRect->top;
  job.ditherMode = f.ditherMode;
  // The key is read as 0xRRGGBB; a top byte is dropped so that it can't disturb the red part.
  job.keyColor = f.keyColor & 0xFFFFFFu;
  job.black = f.blackColor != 0;
  job.redAsAlpha = f.redAsAlpha != 0;
  job.mirror = f.mirror != 0;
  // Mirroring wins over skipping the key: with both set, key pixels are written like the others.
  job.skipKey = f.skipKey != 0 && !job.mirror;

  // Where the destination's alpha comes from.
  const bool destAlpha = df.alphaWidth != 0, sourceAlpha = sf.alphaWidth != 0;
  const bool pictureGiven = alphaPixels && alphaFormat;
  job.alphaWanted = destAlpha && (sourceAlpha || pictureGiven);
  // The source's own alpha goes before the alpha picture. In that case the picture is ignored and
  // its format isn't even checked.
  if (destAlpha && !sourceAlpha && pictureGiven) {
    if (alphaFormat->compression != 0 || !IsUsableFormat(*alphaFormat)) return -1;
    job.alpha = static_cast<const uint8_t*>(alphaPixels);
    job.alphaPitch = alphaPitch;
    job.af = alphaFormat;
  }
  // Key-to-alpha is the last resort: it needs a destination with alpha and gives way to source
  // alpha, an alpha picture and red-as-alpha.
  job.keyToAlpha = f.keyToAlpha && destAlpha && !job.alphaWanted && !job.redAsAlpha;

  const int kr = static_cast<int>(job.keyColor >> 16), kg = static_cast<int>(job.keyColor >> 8 & 0xFF),
            kb = static_cast<int>(job.keyColor & 0xFF);
  job.sourcePalette = IsPaletteFormat(sf);
  if (job.sourcePalette) {
    job.keyCompareMask = 0xFF;
    // PackPixel gives the nearest entry, so a key colour missing from the palette still selects
    // one index as the key.
    job.keyCompareValue = PackPixel(&sf, kr, kg, kb, 0);
  } else {
    job.keyCompareMask = sf.redMask | sf.greenMask | sf.blueMask;
    // PackPixel sets the spare bits, so they are masked off again: in a 32-bit format without
    // alpha, key 0xFF00FF packs to 0xFFFF00FF and is compared as 0x00FF00FF.
    job.keyCompareValue = PackPixel(&sf, kr, kg, kb, 0) & job.keyCompareMask;
  }
  job.keyR = KeyAtWidth(job.keyColor, 16, sf.redWidth);
  job.keyG = KeyAtWidth(job.keyColor, 8, sf.greenWidth);
  job.keyB = KeyAtWidth(job.keyColor, 0, sf.blueWidth);

  const bool sameLayout = SameLayout(sf, df);
  // Handled before all other paths, because the general and fixed loops write channels, not
  // indexes.
  if (IsPaletteFormat(df)) {
    const bool palettesDiffer = std::memcmp(sf.palette, df.palette, sizeof(sf.palette)) != 0;
    // Indexes are copied as they are unless the caller asks for a remap and the palettes really
    // differ. Without the remap flag colours may change, since the destination palette then
    // interprets the old indexes.
    if (job.sourcePalette && sameLayout && !(f.paletteRemap && palettesDiffer)) CopyRows(job);
    else NearestIndexRows(job);
    return 0;
  }
  // Only when no option would change a pixel's bits; mirroring and key skipping are fine because
  // CopyRows handles both. Red-as-alpha needs no test, since with equal layouts it would apply
  // only if one side lacked alpha.
  if (sameLayout && !job.keyToAlpha && !job.alpha && job.ditherMode == 0 && !job.black) {
    CopyRows(job);
    return 0;
  }
  // These alpha sources exist only in GeneralRows, so they rule out the fixed loops even for a
  // common pair.
  const bool alphaFromElsewhere = job.keyToAlpha || job.alpha ||
                                  (job.redAsAlpha && destAlpha && !sourceAlpha);
  if (!alphaFromElsewhere) {
    if (RowLoop loop = PickFixed(sf, df, job.ditherMode)) {
      loop(job);
      return 0;
    }
  }
  // Read only by GeneralRows and set here because it depends on the alpha decisions above.
  job.zeroFill = !job.alphaWanted && !job.keyToAlpha && job.ditherMode == 0 && DirectSource(sf) &&
                 DirectDest(df);
  GeneralRows(job);
  return 0;
}
