// What the renderer members share: rectangle helpers, the checks and clip of
// the common frame, and the per-pixel pipeline as one template whose
// parameters (depth, source storage, transparency, blend mode, brightness,
// blend image) are fixed per inner loop, so that no loop tests them per pixel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/image/memimg.h"
#include "engine/image/memimg_rows.h"
#include "engine/image/memimg_tables.h"

namespace tesra::image {

constexpr int kMemImgFormatCount = 10;
// The shared format record of a colour type with its options.
const ColorFormat* MemImgFormat(int colorType, int paletteFlag, int alphaFlag);

inline MemImgRect IntersectRect(const MemImgRect& a, const MemImgRect& b) {
  MemImgRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}
inline bool IsEmptyRect(const MemImgRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Integer division rounding toward minus or plus infinity (64 or 128 bits).
template <class T>
inline T FloorDiv(T a, std::type_identity_t<T> b) {
  T q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}
template <class T>
inline T CeilDiv(T a, std::type_identity_t<T> b) {
  T q = a / b;
  if (a % b != 0 && (a < 0) == (b < 0)) ++q;
  return q;
}

inline void FillPixels(uint16_t* to, int count, uint16_t value) { FillRow16(to, count, value); }
inline void FillPixels(uint32_t* to, int count, uint32_t value) { FillRow32(to, count, value); }

template <class Pixel>
inline Pixel* PixelAt(const MEMIMG* image, int x, int y) {
  return reinterpret_cast<Pixel*>(image->pixels + static_cast<size_t>(y) * image->base->pitch) + x;
}

// The draw area of the renderer intersected with the destination.
inline MemImgRect DestinationClip(const MEMIMG* dest) {
  return IntersectRect(MemImgDrawStateInUse().drawArea, MemImgRect{0, 0, dest->width, dest->height});
}

enum class Transp { None, Key, Alpha };

// Blend kinds of the pipeline: the draw-state modes, plus the two 16-bit
// forms of mode 1 that only the plain image draw uses.
enum BlendKind : int {
  kBlendCopy = 0,
  kBlendAlpha = 1,
  kBlendAdd = 2,
  kBlendSubtract = 3,
  kBlendMultiply = 4,
  kBlendInverse = 10,
  kBlendMultiplyAlpha = 11,
  kBlendHalf16 = 101,
  kBlendSteps16 = 102,
};

// Runtime values the inner loops read; fixed for one call.
struct PipeContext {
  const uint32_t* palette;   // screen-format palette of a palette source
  uint32_t key;              // transparent colour (16 bits for 16-bit images)
  const uint8_t* brightRed;  // scaleTable rows of the brightness channels
  const uint8_t* brightGreen;
  const uint8_t* brightBlue;
  const uint8_t* scaleByParam;  // scaleTable[p]
  const int16_t* alphaByParam;  // alphaTable[p] centred on difference 0
  const uint8_t* steps16;       // blend64Table[p / 4]
  const uint8_t* scaleTable;    // the whole table, [factor][alpha]
  int param;
};

// What a member decided for one call.
struct PipeChoice {
  int depth;       // 16 or 32
  int storeBytes;  // 1 palette index, 2 or 4
  Transp transp;
  int kind;  // BlendKind
  bool bright;
  bool blend;
};

// ---- per-pixel arithmetic --------------------------------------------------

inline uint32_t Mix32(uint32_t d, uint32_t r, uint32_t w) {
  const uint32_t rb = (((d & 0xFF00FF) * (256 - w) + (r & 0xFF00FF) * w) >> 8) & 0xFF00FF;
  const uint32_t g = (((d & 0xFF00) * (256 - w) + (r & 0xFF00) * w) >> 8) & 0xFF00;
  return rb | g;
}

inline uint64_t Spread565(uint32_t v) {
  return (v & 0x1F) | (static_cast<uint64_t>(v & 0x7E0) << 11) | (static_cast<uint64_t>(v & 0xF800) << 21);
}
inline uint32_t Gather565(uint64_t x) {
  return static_cast<uint32_t>((x & 0x1F) | ((x >> 11) & 0x7E0) | ((x >> 21) & 0xF800));
}
inline uint32_t Mix16(uint32_t d, uint32_t r, uint32_t w) {
  const uint64_t mixed = (Spread565(d) * (256 - w) + Spread565(r) * w) >> 8;
  return Gather565(mixed & 0x0000003F003F003Full);
}

template <int Depth>
struct Channels;

template <>
struct Channels<16> {
  static constexpr int kRedShift = 11, kGreenShift = 5;
  static constexpr uint32_t kRedMax = 31, kGreenMax = 63, kBlueMax = 31;
  static uint32_t R(uint32_t v) { return (v >> 11) & 31; }
  static uint32_t G(uint32_t v) { return (v >> 5) & 63; }
  static uint32_t B(uint32_t v) { return v & 31; }
  static uint32_t Make(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }
  static uint32_t Mul(uint32_t s, uint32_t d) {
    return Make((R(s) * R(d)) >> 5, (G(s) * G(d)) >> 6, (B(s) * B(d)) >> 5);
  }
};

template <>
struct Channels<32> {
  static constexpr uint32_t kRedMax = 255, kGreenMax = 255, kBlueMax = 255;
  static uint32_t R(uint32_t v) { return (v >> 16) & 255; }
  static uint32_t G(uint32_t v) { return (v >> 8) & 255; }
  static uint32_t B(uint32_t v) { return v & 255; }
  static uint32_t Make(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
  static uint32_t Mul(uint32_t s, uint32_t d) {
    return Make((R(s) * R(d)) >> 8, (G(s) * G(d)) >> 8, (B(s) * B(d)) >> 8);
  }
};

// Saturating whole-pixel add and subtract with guard bits.
inline uint32_t Add16(uint32_t s, uint32_t d) {
  const uint32_t t = (s & 0xF7DF) + (d & 0xF7DF);
  const uint32_t k = t & 0x10820;
  return (t | (k - (k >> 5)) | ((s | d) & 0x0820)) & 0xFFFF;
}
inline uint32_t Add32(uint32_t s, uint32_t d) {
  const uint32_t t = (s & 0xFEFEFF) + (d & 0xFEFEFF);
  const uint32_t k = t & 0x1010100;
  return (t | (k - (k >> 8)) | ((s | d) & 0x10100)) & 0xFFFFFF;
}
inline uint32_t Subtract16(uint32_t s, uint32_t d) {
  const uint32_t r = (d | 0x08210820) - (s & 0xF7DEF7DF);
  const uint32_t k = r & 0x08210820;
  return ((k - (k >> 5)) & r) & 0xFFFF;
}
inline uint32_t Subtract32(uint32_t s, uint32_t d) {
  const uint32_t r = (d | 0x01010100) - (s & 0xFEFEFEFF);
  const uint32_t k = r & 0x01010100;
  return ((k - (k >> 8)) & r) & 0xFFFFFF;
}

// 32-bit channel of modes 10 and 11: D - ((D - target) x p + 255) / 256, the
// division rounding down.
inline uint32_t TowardByParam32(uint32_t d, uint32_t target, int p) {
  const int t = (static_cast<int>(d) - static_cast<int>(target)) * p + 255;
  return static_cast<uint32_t>(static_cast<int>(d) - (t >> 8));
}

// The colour bits of S combined with D by blend kind Kind (before any
// source weight is applied).
template <int Depth, int Kind>
inline uint32_t Combine(uint32_t s, uint32_t d, const PipeContext& c) {
  using Ch = Channels<Depth>;
  if constexpr (Kind == kBlendCopy) {
    return s;
  } else if constexpr (Kind == kBlendAlpha) {
    if constexpr (Depth == 32) {
      return Mix32(d, s, static_cast<uint32_t>(c.param));
    } else {
      const int16_t* a = c.alphaByParam;
      return Ch::Make(Ch::R(d) + a[static_cast<int>(Ch::R(s)) - static_cast<int>(Ch::R(d))],
                      Ch::G(d) + a[static_cast<int>(Ch::G(s)) - static_cast<int>(Ch::G(d))],
                      Ch::B(d) + a[static_cast<int>(Ch::B(s)) - static_cast<int>(Ch::B(d))]);
    }
  } else if constexpr (Kind == kBlendHalf16) {
    return ((s >> 1) & 0x7BEF) + ((d >> 1) & 0x7BEF);
  } else if constexpr (Kind == kBlendSteps16) {
    const uint8_t* t = c.steps16;
    return Ch::Make(t[Ch::R(s) * 64 + Ch::R(d)], t[Ch::G(s) * 64 + Ch::G(d)], t[Ch::B(s) * 64 + Ch::B(d)]);
  } else if constexpr (Kind == kBlendAdd || Kind == kBlendSubtract) {
    const uint8_t* m = c.scaleByParam;
    const uint32_t scaled = Ch::Make(m[Ch::R(s)], m[Ch::G(s)], m[Ch::B(s)]);
    if constexpr (Kind == kBlendAdd) {
      return Depth == 16 ? Add16(scaled, d) : Add32(scaled, d);
    } else {
      return Depth == 16 ? Subtract16(scaled, d) : Subtract32(scaled, d);
    }
  } else if constexpr (Kind == kBlendMultiply) {
    return Ch::Mul(s, d);
  } else if constexpr (Kind == kBlendInverse || Kind == kBlendMultiplyAlpha) {
    uint32_t target = Kind == kBlendInverse ? Ch::Make(Ch::kRedMax - Ch::R(s), Ch::kGreenMax - Ch::G(s),
                                                       Ch::kBlueMax - Ch::B(s))
                                            : Ch::Mul(s, d);
    if constexpr (Depth == 16) {
      const int16_t* a = c.alphaByParam;
      return Ch::Make(Ch::R(d) + a[static_cast<int>(Ch::R(target)) - static_cast<int>(Ch::R(d))],
                      Ch::G(d) + a[static_cast<int>(Ch::G(target)) - static_cast<int>(Ch::G(d))],
                      Ch::B(d) + a[static_cast<int>(Ch::B(target)) - static_cast<int>(Ch::B(d))]);
    } else {
      return Ch::Make(TowardByParam32(Ch::R(d), Ch::R(target), c.param),
                      TowardByParam32(Ch::G(d), Ch::G(target), c.param),
                      TowardByParam32(Ch::B(d), Ch::B(target), c.param));
    }
  }
}

// One pixel of the common frame: read, transparency, blend-image weight,
// brightness, blend mode, source weight, write. 32-bit results carry the
// format's spare top byte (0xFF).
template <int Depth, class StoreT, Transp T, int Kind, bool Bright, bool Blend>
struct Pipe {
  using Dst = std::conditional_t<Depth == 16, uint16_t, uint32_t>;
  using Store = StoreT;
  static constexpr int kDepth = Depth;
  static constexpr bool kBlend = Blend;
  // The row is a plain copy of the source pixels.
  static constexpr bool kPlainCopy = Kind == kBlendCopy && T == Transp::None && !Bright && !Blend &&
                                     sizeof(Store) == sizeof(Dst);
  // The row is a copy of every source pixel but the key.
  static constexpr bool kKeyCopy = Kind == kBlendCopy && T == Transp::Key && !Bright && !Blend &&
                                   sizeof(Store) == sizeof(Dst);
  // The row is plain 32-bit alpha over.
  static constexpr bool kAlphaOver32 = Depth == 32 && Kind == kBlendCopy && T == Transp::Alpha &&
                                       !Bright && !Blend && sizeof(Store) == 4;
  static constexpr bool kAlphaOver16 = Depth == 16 && Kind == kBlendCopy && T == Transp::Alpha &&
                                       !Bright && !Blend && sizeof(Store) == 4;

  static inline void Put(Dst* to, Store raw, uint32_t factor, const PipeContext& c) {
    uint32_t s;
    if constexpr (sizeof(Store) == 1) {
      s = c.palette[raw];
    } else {
      s = raw;
    }
    if constexpr (T == Transp::Key) {
      if ((Depth == 16 ? (s & 0xFFFF) : s) == c.key) return;
    }
    uint32_t w = 255;
    if constexpr (T == Transp::Alpha) {
      w = Depth == 16 ? (s >> 16) & 0xFF : s >> 24;
      if (w == 0) return;
    }
    if constexpr (Blend) {
      w = T == Transp::Alpha ? c.scaleTable[factor * 256 + w] : factor;
      if (w == 0) return;
    }
    uint32_t colour = Depth == 16 ? (s & 0xFFFF) : (s & 0xFFFFFF);
    if constexpr (Bright) {
      using Ch = Channels<Depth>;
      colour = Ch::Make(c.brightRed[Ch::R(colour)], c.brightGreen[Ch::G(colour)],
                        c.brightBlue[Ch::B(colour)]);
    }
    const uint32_t d = *to;
    uint32_t r = Combine<Depth, Kind>(colour, d, c);
    if constexpr (T == Transp::Alpha || Blend) {
      if (w != 255) r = Depth == 16 ? Mix16(d, r, w) : Mix32(d, r, w);
    }
    if constexpr (Depth == 16) {
      *to = static_cast<Dst>(r);
    } else {
      *to = r | 0xFF000000u;
    }
  }
};

// ---- choosing the inner loop ----------------------------------------------

template <template <class> class Loop, class Job, int D, class S, Transp T, int K>
void (*SelectBools(const PipeChoice& c))(const Job&) {
  if (c.bright) {
    return c.blend ? &Loop<Pipe<D, S, T, K, true, true>>::Run : &Loop<Pipe<D, S, T, K, true, false>>::Run;
  }
  return c.blend ? &Loop<Pipe<D, S, T, K, false, true>>::Run : &Loop<Pipe<D, S, T, K, false, false>>::Run;
}

template <template <class> class Loop, class Job, bool Half16, int D, class S, Transp T>
void (*SelectKind(const PipeChoice& c))(const Job&) {
  switch (c.kind) {
    case kBlendCopy: return SelectBools<Loop, Job, D, S, T, kBlendCopy>(c);
    case kBlendAlpha: return SelectBools<Loop, Job, D, S, T, kBlendAlpha>(c);
    case kBlendAdd: return SelectBools<Loop, Job, D, S, T, kBlendAdd>(c);
    case kBlendSubtract: return SelectBools<Loop, Job, D, S, T, kBlendSubtract>(c);
    case kBlendMultiply: return SelectBools<Loop, Job, D, S, T, kBlendMultiply>(c);
    case kBlendInverse: return SelectBools<Loop, Job, D, S, T, kBlendInverse>(c);
    case kBlendMultiplyAlpha: return SelectBools<Loop, Job, D, S, T, kBlendMultiplyAlpha>(c);
    case kBlendHalf16:
      if constexpr (Half16 && D == 16) return SelectBools<Loop, Job, D, S, T, kBlendHalf16>(c);
      return nullptr;
    case kBlendSteps16:
      if constexpr (Half16 && D == 16) return SelectBools<Loop, Job, D, S, T, kBlendSteps16>(c);
      return nullptr;
    default: return nullptr;
  }
}

template <template <class> class Loop, class Job, bool Half16, int D, class S>
void (*SelectTransp(const PipeChoice& c))(const Job&) {
  // Sources of 2 bytes have no alpha; 4-byte 16-bit sources always have it.
  constexpr bool kCanKey = !(D == 16 && sizeof(S) == 4);
  constexpr bool kCanAlpha = !(D == 16 && sizeof(S) == 2);
  switch (c.transp) {
    case Transp::None: return SelectKind<Loop, Job, Half16, D, S, Transp::None>(c);
    case Transp::Key:
      if constexpr (kCanKey) return SelectKind<Loop, Job, Half16, D, S, Transp::Key>(c);
      return nullptr;
    case Transp::Alpha:
      if constexpr (kCanAlpha) return SelectKind<Loop, Job, Half16, D, S, Transp::Alpha>(c);
      return nullptr;
  }
  return nullptr;
}

// The inner loop Loop<Pipe<...>>::Run for the choice, or null when the
// combination cannot occur. Half16 adds the two 16-bit forms of mode 1.
template <template <class> class Loop, class Job, bool Half16>
void (*SelectLoop(const PipeChoice& c))(const Job&) {
  if (c.depth == 16) {
    switch (c.storeBytes) {
      case 1: return SelectTransp<Loop, Job, Half16, 16, uint8_t>(c);
      case 2: return SelectTransp<Loop, Job, Half16, 16, uint16_t>(c);
      case 4: return SelectTransp<Loop, Job, Half16, 16, uint32_t>(c);
      default: return nullptr;
    }
  }
  switch (c.storeBytes) {
    case 1: return SelectTransp<Loop, Job, Half16, 32, uint8_t>(c);
    case 4: return SelectTransp<Loop, Job, Half16, 32, uint32_t>(c);
    default: return nullptr;
  }
}

// Solid colours (fills and lines): only depth and blend kind vary.
template <template <class> class Loop, class Job>
void (*SelectSolidLoop(const PipeChoice& c))(const Job&) {
  if (c.depth == 16)
    return SelectKind<Loop, Job, false, 16, uint16_t, Transp::None>(PipeChoice{
        16, 2, Transp::None, c.kind, false, false});
  return SelectKind<Loop, Job, false, 32, uint32_t, Transp::None>(PipeChoice{32, 4, Transp::None,
                                                                             c.kind, false, false});
}

// ---- the common frame -----------------------------------------------------

// The blend kind of the current draw state, or -1 when the mode draws
// nothing. plainDraw selects the 16-bit forms of mode 1 of DrawMemImg.
int CurrentBlendKind(int depth, bool plainDraw);

// Checks of the common frame for the image draws: valid images of the same
// colour type 0 or 1, a destination without palette or alpha, a drawing
// mode. Fills choice and context; false when nothing is to be drawn.
bool PrepareImageDraw(const MEMIMG* dest, const MEMIMG* source, int transparent, const MEMIMG* blendImage,
                      bool plainDraw, PipeChoice* choice, PipeContext* context);
// The same for solid colours: a valid destination of type 0 or 1 without
// palette or alpha and a drawing mode.
bool PrepareSolidDraw(const MEMIMG* dest, PipeChoice* choice, PipeContext* context);
// A solid colour under the draw brightness: channel x brightness >> 8, in the
// channel's own bits (unchanged at white).
uint32_t ApplySolidBrightness(int depth, uint32_t color);

// Blend-image factors of count destination pixels from (x, y): the blend
// image's pixel at each position through the blend image table, 0 where the
// blend image has no pixel.
void ReadBlendFactors(const MEMIMG* blendImage, int x, int y, int count, uint8_t* factors);

// A buffer of blend factors for one row, from the tracked allocator.
class FactorRow {
 public:
  explicit FactorRow(int count);
  ~FactorRow();
  FactorRow(const FactorRow&) = delete;
  FactorRow& operator=(const FactorRow&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* data_;
};

// What the rectangular image draws (plain, stretched, turned) hand their
// inner loops: the drawn destination rectangle, the source, and the blend
// image with a factor row of the rectangle's width.
struct AreaJob {
  uint8_t* dest;  // first drawn destination pixel
  int destPitch;
  const uint8_t* source;
  int sourcePitch;
  int columns, rows;
  int x, y;  // destination position of the first drawn pixel
  const MEMIMG* blendImage;
  uint8_t* factors;
  PipeContext context;

  // Aims the job at area of dest, whose pixels are depth bits.
  void SetArea(MEMIMG* image, const MemImgRect& area, int depth) {
    dest = PixelAt<uint8_t>(image, 0, area.top) + static_cast<size_t>(area.left) * (depth / 8);
    destPitch = image->base->pitch;
    columns = area.right - area.left;
    rows = area.bottom - area.top;
    x = area.left;
    y = area.top;
  }
};

// Runs the inner loop with the blend-factor row the draw needs (none
// without a blend image); nothing is drawn when that row cannot be had.
template <class Job>
void RunAreaJob(void (*run)(const Job&), Job& job, const PipeChoice& choice) {
  FactorRow factors(choice.blend ? job.columns : 1);
  if (!factors.data()) return;
  job.factors = factors.data();
  run(job);
}

}  // namespace tesra::image
