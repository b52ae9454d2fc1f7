// The software renderer against a slow per-pixel reference written here from
// the blend equations, over seeded random operations, plus the exact values
// the equations give for known cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/image/memimg.h"

namespace tesra::image {
namespace {

// ---------------------------------------------------------------------------
// Reference implementation: one pixel at a time, channel by channel, with
// plain arithmetic in place of the tables and bit tricks.
// ---------------------------------------------------------------------------

struct RefState {
  // Right and bottom are exclusive. The area may hang over the destination or be empty, because
  // InArea checks the image bounds as well.
  MemImgRect drawArea;
  // The parameter runs from 0 to 255. ModeDraws decides from the pair whether a pixel is touched
  // at all.
  int mode, param;
  // 255 in all three leaves the source colour alone. Pixels from an image are scaled by value /
  // 255 and solid colours by value >> 8, so the two paths round differently.
  int brightRed, brightGreen, brightBlue;
  // These are read only when a blend image is given. RefBlendTable divides by rangeParam + 1, so
  // rangeParam must not be -1.
  int border, rangeParam;
};

// An alpha image of type 0 takes four bytes per pixel: the 5-6-5 colour sits in the low 16 bits
// and alpha in bits 16 to 23. A palette image takes one byte whatever its alpha flag says.
int BytesOf(const MEMIMG* m) {
  const MemImgBase* b = m->base;
  if (b->colorType == 0) return b->paletteFlag ? 1 : (b->alphaFlag ? 4 : 2);
  if (b->colorType == 1) return b->paletteFlag ? 1 : 4;
  return b->colorType == 2 ? 1 : 2;
}

// Nothing is bounds-checked here, so callers clip first. For a palette image the result is the
// index, not the colour; RefSourceAt does the lookup.
uint32_t RawAt(const MEMIMG* m, int x, int y) {
  const uint8_t* p = m->pixels + static_cast<size_t>(y) * m->base->pitch +
                     static_cast<size_t>(x) * BytesOf(m);
  // Starting from zero matters because memcpy fills only one or two bytes for the narrow formats.
  // The value comes out right only where the low byte is stored first.
  uint32_t v = 0;
  memcpy(&v, p, static_cast<size_t>(BytesOf(m)));
  return v;
}

void RawSet(MEMIMG* m, int x, int y, uint32_t v) {
  uint8_t* p = m->pixels + static_cast<size_t>(y) * m->base->pitch + static_cast<size_t>(x) * BytesOf(m);
  memcpy(p, &v, static_cast<size_t>(BytesOf(m)));
}

struct Rgb {
  int r, g, b;
};

// Channels in their own bit widths (5-6-5 or 8-8-8).
Rgb Split(uint32_t v, int depth) {
  // Bits above 15 are dropped, so the alpha of a 16-bit source pixel never leaks into red.
  if (depth == 16)
    return Rgb{static_cast<int>((v >> 11) & 31), static_cast<int>((v >> 5) & 63), static_cast<int>(v & 31)};
  return Rgb{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
             static_cast<int>(v & 255)};
}
// Each channel must already fit its width, since a larger value would spill into its neighbour. At
// 32 bits the top byte is always written as 0xFF, whatever the destination held before.
uint32_t Join(Rgb c, int depth) {
  if (depth == 16) return static_cast<uint32_t>(c.r << 11 | c.g << 5 | c.b);
  return 0xFF000000u | static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

// Integer division in C++ truncates toward zero, while this rounds down as an arithmetic shift
// does: -1 / 256 is 0, but FloorDiv(-1, 256) is -1.
int FloorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

// Saturating add of two 16-bit pixels: the low bit of the red and green
// fields takes the OR of both operands' bits plus the carry out of the field
// below; the remaining bits add and saturate.
Rgb RefAdd(Rgb s, Rgb d, int depth) {
  Rgb o;
  const int blueMax = depth == 16 ? 31 : 255;
  const int blueSum = s.b + d.b;
  // The comparison yields 0 or 1, which is then ORed straight into the low bit of green.
  const int blueCarry = blueSum > blueMax;
  o.b = blueCarry ? blueMax : blueSum;
  if (depth == 16) {
    const int greenHigh = (s.g >> 1) + (d.g >> 1);
    const int greenCarry = greenHigh > 31;
    // A saturated green field is 62 plus its low bit, not always 63. With s.g = d.g = 40 and no
    // blue carry, 20 + 20 = 40 exceeds 31, the high part becomes 31 and the result is 62.
    o.g = (greenCarry ? 31 : greenHigh) << 1 | ((s.g | d.g) & 1) | blueCarry;
    const int redHigh = (s.r >> 1) + (d.r >> 1);
    const int redCarry = redHigh > 15;
    // Unlike green, a saturated 16-bit red goes to its full 31 and ignores the low bits.
    o.r = redCarry ? 31 : (redHigh << 1 | ((s.r | d.r) & 1) | greenCarry);
  } else {
    const int greenHigh = (s.g >> 1) + (d.g >> 1);
    const int greenCarry = greenHigh > 127;
    // For s.g = d.g = 100 with a blue carry, the halves add to 100, which gives 200, and the carry
    // sets the low bit: 201. On saturation all eight bits are set.
    o.g = greenCarry ? 255 : (greenHigh << 1 | ((s.g | d.g) & 1) | blueCarry);
    const int redHigh = (s.r >> 1) + (d.r >> 1);
    const int redCarry = redHigh > 127;
    o.r = redCarry ? 255 : (redHigh << 1 | ((s.r | d.r) & 1) | greenCarry);
  }
  return o;
}

// Saturating subtract: a field that would go below zero becomes zero; the
// low bit of the red and green fields says whether the field below stayed
// at or above zero, and the low bit of the 16-bit green field is always 0.
Rgb RefSubtract(Rgb s, Rgb d, int depth) {
  Rgb o;
  // The source is taken away from the destination. Blue compares all its bits, while green and red
  // below compare only the bits above the lowest.
  const int blueOk = d.b >= s.b;
  o.b = blueOk ? d.b - s.b : 0;
  const int greenOk = (d.g >> 1) >= (s.g >> 1);
  if (depth == 16) {
    o.g = greenOk ? ((d.g >> 1) - (s.g >> 1)) << 1 : 0;
  } else {
    // Because the low bits are left out of the test, s.g = 5 and d.g = 4 count as equal halves;
    // the result is 0 or 1 depending on blueOk.
    o.g = greenOk ? (((d.g >> 1) - (s.g >> 1)) << 1 | blueOk) : 0;
  }
  const int redOk = (d.r >> 1) >= (s.r >> 1);
  // With d.r = 10, s.r = 4 and green in range, (5 - 2) << 1 gives 6 and greenOk makes it 7.
  o.r = redOk ? (((d.r >> 1) - (s.r >> 1)) << 1 | greenOk) : 0;
  return o;
}

// One channel of the blend mode (m = channel maximum, bits = width).
int RefChannel(int mode, int p, int s, int d, int m, int bits, int depth, bool plainDraw) {
  switch (mode) {
    case 0: return s;
    case 1:
      // This shortcut is needed at 32 bits: the formula below would turn s = 255 over d = 0 into
      // 65025 / 256 = 254.
      if (p == 255) return s;
      if (depth == 32) return d + FloorDiv((s - d) * p, 256);
      if (plainDraw) {
        // Each operand loses its low bit before the sum, so white over white gives 15 + 15 = 30 in
        // a five-bit channel rather than 31.
        if (p == 128) return (s >> 1) + (d >> 1);
        // Only 64 levels remain. Parameter 64 gives t = 16, so s = 31 over d = 0 becomes 496 / 63
        // = 7, and parameters 1 to 3 give t = 0 and leave d as it was.
        const int t = p / 4;
        return (s * t + d * (63 - t)) / 63;
      }
      // The division truncates toward zero, so the channel stops short of the exact mix in both
      // directions: p = 64, s = 0, d = 31 gives 31 - 7 = 24.
      return d + p * (s - d) / 255;
    // Shifting by the width divides by one more than the maximum, so even white times white
    // darkens slightly: 31 * 31 >> 5 is 30.
    case 4: return (d * s) >> bits;
    case 10:
    case 11: {
      // Both modes move d toward a target in proportion to p. Mode 10 aims at the inverted source
      // and mode 11 at the product that mode 4 would give.
      const int target = mode == 10 ? m - s : (d * s) >> bits;
      if (depth == 16) return d + p * (target - d) / 255;
      // Adding 255 before the floor rounds the step up. From d = 255 to target 0 with p = 255 the
      // step is 65280 / 256 = 255 and the target is reached; upward from 0 to 255 the result is
      // 254.
      return d - FloorDiv((d - target) * p + 255, 256);
    }
  }
  // Modes 2 and 3 do not come through here, because they carry between channels and the callers
  // hand them to RefAdd and RefSubtract.
  return d;
}

// Parameter 0 suppresses drawing only for modes 1 to 3. Modes 10 and 11 still write the pixel back
// with unchanged channels, and an unlisted mode draws nothing.
bool ModeDraws(int mode, int p) {
  if (mode == 1 || mode == 2 || mode == 3) return p != 0;
  return mode == 0 || mode == 4 || mode == 10 || mode == 11;
}

int RefBlendTable(const RefState& st, int v) {
  // The order of the integer divisions is part of the result, so the expressions must not be
  // simplified. With rangeParam 255 and border 128, scaledBorder is 128 * 512 / 256 = 256 and e
  // equals v. With rangeParam 0 and the same border the table is nearly a step: v = 127 gives 0,
  // 128 gives 128 and 129 gives 255.
  const int range = st.rangeParam + 1;
  const int scaledBorder = st.border * (65536 / range + 256) / 256;
  int e = v * 256 / range - scaledBorder + 256;
  return e > 255 ? 255 : (e < 0 ? 0 : e);
}

int RefBlendFactor(const RefState& st, const MEMIMG* blend, int x, int y) {
  // The blend image is indexed by destination coordinates, not by source position. Outside it the
  // factor is 0, which makes RefPut skip the pixel.
  if (x < 0 || y < 0 || x >= blend->width || y >= blend->height) return 0;
  uint32_t v = RawAt(blend, x, y);
  if (blend->base->paletteFlag) v = blend->base->screenPalette[v];
  int level;
  switch (blend->base->colorType) {
    case 0: {
      const int g = static_cast<int>((v >> 5) & 63);
      // Six bits are widened to eight so that both ends are reached: 0 stays 0 and 63 becomes 252
      // + 3 = 255.
      level = g * 4 + g / 16;
      break;
    }
    case 1: level = static_cast<int>((v >> 8) & 255); break;
    case 2: level = static_cast<int>(v & 255); break;
    // The remaining two-byte format gives its level in the high byte.
    default: level = static_cast<int>(v >> 8) & 255; break;
  }
  return RefBlendTable(st, level);
}

// The whole per-pixel pipeline for a source pixel (raw value after the
// palette) drawn onto destination pixel (x, y).
void RefPut(const RefState& st, MEMIMG* dest, int x, int y, const MEMIMG* source, uint32_t raw,
            int transparent, const MEMIMG* blend, bool plainDraw) {
  // The depth comes from the destination alone; RefCanDraw has already made sure the source has
  // the same colour type.
  const int depth = dest->base->colorType == 0 ? 16 : 32;
  const bool hasAlpha = source->base->alphaFlag != 0;
  int weight = 255;
  // With transparent off, both the alpha channel and the key are ignored and each pixel counts as
  // opaque.
  if (transparent) {
    if (hasAlpha) {
      weight = depth == 16 ? static_cast<int>((raw >> 16) & 255) : static_cast<int>(raw >> 24);
      // Returning early differs from blending with weight 0, since a write would still force the
      // top byte of a 32-bit pixel to 0xFF.
      if (weight == 0) return;
    } else {
      const uint32_t key = source->base->transparentColor;
      // The key is compared after the palette lookup and before brightness. At 32 bits the top
      // byte takes part in the comparison; at 16 bits only the colour bits do.
      if (depth == 16 ? (raw & 0xFFFF) == (key & 0xFFFF) : raw == key) return;
    }
  }
  if (blend) {
    const int f = RefBlendFactor(st, blend, x, y);
    // Alpha and factor multiply when both apply: 128 and 128 give 16384 / 255 = 64. Otherwise the
    // factor stands alone.
    weight = (transparent && hasAlpha) ? f * weight / 255 : f;
    if (weight == 0) return;
  }
  Rgb s = Split(raw, depth);
  const Rgb d = Split(RawAt(dest, x, y), depth);
  // Brightness acts on the source before the blend mode, so the destination's share of the result
  // is never dimmed.
  if (!(st.brightRed == 255 && st.brightGreen == 255 && st.brightBlue == 255)) {
    s = Rgb{s.r * st.brightRed / 255, s.g * st.brightGreen / 255, s.b * st.brightBlue / 255};
  }
  const int rBits = depth == 16 ? 5 : 8, gBits = depth == 16 ? 6 : 8;
  const int rMax = (1 << rBits) - 1, gMax = (1 << gBits) - 1;
  Rgb r;
  if (st.mode == 2 || st.mode == 3) {
    // For add and subtract the parameter scales the source first, and the saturating step then
    // works on the scaled channels at full strength.
    const Rgb scaled{s.r * st.param / 255, s.g * st.param / 255, s.b * st.param / 255};
    r = st.mode == 2 ? RefAdd(scaled, d, depth) : RefSubtract(scaled, d, depth);
  } else {
    r.r = RefChannel(st.mode, st.param, s.r, d.r, rMax, rBits, depth, plainDraw);
    r.g = RefChannel(st.mode, st.param, s.g, d.g, gMax, gBits, depth, plainDraw);
    // Blue has the same width as red at both depths, hence rMax and rBits.
    r.b = RefChannel(st.mode, st.param, s.b, d.b, rMax, rBits, depth, plainDraw);
  }
  // The weight mixes the finished blend result with the old pixel. 255 has to bypass the formula,
  // which divides by 256 and would turn a result of 255 over 0 into 254.
  if (weight != 255) {
    r.r = FloorDiv(d.r * 256 + (r.r - d.r) * weight, 256);
    r.g = FloorDiv(d.g * 256 + (r.g - d.g) * weight, 256);
    r.b = FloorDiv(d.b * 256 + (r.b - d.b) * weight, 256);
  }
  RawSet(dest, x, y, Join(r, depth));
}

uint32_t RefSourceAt(const MEMIMG* source, int x, int y) {
  uint32_t v = RawAt(source, x, y);
  // Palette entries are already in the pixel format of the image's colour type, so the result can
  // go to RefPut without conversion.
  if (source->base->paletteFlag) v = source->base->screenPalette[v];
  return v;
}

bool RefCanDraw(const RefState& st, const MEMIMG* dest, const MEMIMG* source) {
  if (!IsMemImgValid(dest) || !IsMemImgValid(source)) return false;
  const int type = dest->base->colorType;
  // Only types 0 and 1 can be drawn on, and only from a source of the same type. The source may
  // have a palette or alpha; the destination may have neither.
  if (type > 1 || source->base->colorType != type) return false;
  if (dest->base->paletteFlag || dest->base->alphaFlag) return false;
  return ModeDraws(st.mode, st.param);
}

// Coordinates are 64-bit so that positions along a far-off line can be tested before they are
// narrowed to int.
bool InArea(const RefState& st, const MEMIMG* dest, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < dest->width && y < dest->height && x >= st.drawArea.left &&
         x < st.drawArea.right && y >= st.drawArea.top && y < st.drawArea.bottom;
}

void RefDraw(const RefState& st, MEMIMG* dest, const MEMIMG* source, int x, int y, int transparent,
             const MEMIMG* blend) {
  if (!RefCanDraw(st, dest, source)) return;
  // The loop visits destination pixels and maps each one back to the source, so clipping is a test
  // per pixel and there is no span arithmetic to get wrong. The other drawing references work the
  // same way, apart from the lines.
  for (int dy = 0; dy < dest->height; ++dy)
    for (int dx = 0; dx < dest->width; ++dx) {
      const int64_t sx = int64_t{dx} - x, sy = int64_t{dy} - y;
      if (!InArea(st, dest, dx, dy) || sx < 0 || sy < 0 || sx >= source->width || sy >= source->height)
        continue;
      // The final true selects the forms of 16-bit mode 1 that belong to unscaled drawing.
      RefPut(st, dest, dx, dy, source, RefSourceAt(source, static_cast<int>(sx), static_cast<int>(sy)),
             transparent, blend, true);
    }
}

void RefStretch(const RefState& st, MEMIMG* dest, const MEMIMG* source, int x1, int y1, int x2,
                int y2, int transparent, const MEMIMG* blend) {
  // Reversed corners mean mirroring on that axis; the covered rectangle is the same either way,
  // with right and bottom excluded.
  const bool mx = x1 > x2, my = y1 > y2;
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  // An unmirrored stretch to the source's own size must take the plain path, because 16-bit mode 1
  // rounds differently there. A mirrored one of the same size stays on the general path.
  if (!mx && !my && right - left == source->width && bottom - top == source->height) {
    RefDraw(st, dest, source, x1, y1, transparent, blend);
    return;
  }
  if (!RefCanDraw(st, dest, source)) return;
  const int64_t dw = right - left, dh = bottom - top;
  if (dw <= 0 || dh <= 0 || source->width <= 0 || source->height <= 0) return;
  // Positions start at the first visible pixel and then advance by whole
  // truncated steps.
  const int64_t firstX = std::max<int64_t>({left, 0, st.drawArea.left});
  const int64_t firstY = std::max<int64_t>({top, 0, st.drawArea.top});
  // Source positions are held with 16 fractional bits.
  const int64_t sw = int64_t{source->width} << 16, sh = int64_t{source->height} << 16;
  for (int dy = 0; dy < dest->height; ++dy)
    for (int dx = 0; dx < dest->width; ++dx) {
      if (!InArea(st, dest, dx, dy) || dx < left || dx >= right || dy < top || dy >= bottom)
        continue;
      // The first visible column is placed with full precision and later ones by a truncated step,
      // so clipping can change the texel. For a source 2 wide stretched to 6, the step is 21845:
      // column 3 reached from 0 lands on 65535, texel 0, but as the first visible column it is
      // exactly 65536, texel 1.
      const int64_t u = (firstX - left) * sw / dw + (dx - firstX) * (sw / dw);
      const int64_t v = (firstY - top) * sh / dh + (dy - firstY) * (sh / dh);
      // No clamp is needed: truncated steps never pass the exact position, which is itself below
      // the source size.
      int64_t sx = u >> 16, sy = v >> 16;
      // Mirroring is applied to the finished texel index, so the rounding above is the same as for
      // an unmirrored stretch.
      if (mx) sx = source->width - 1 - sx;
      if (my) sy = source->height - 1 - sy;
      RefPut(st, dest, dx, dy, source, RefSourceAt(source, static_cast<int>(sx), static_cast<int>(sy)),
             transparent, blend, false);
    }
}

void RefTriangle(const RefState& st, MEMIMG* dest, const MEMIMG* source, MemImgVertex a,
                 MemImgVertex b, MemImgVertex c, int transparent, const MEMIMG* blend) {
  if (!RefCanDraw(st, dest, source) || source->width <= 0 || source->height <= 0) return;
  struct P {
    int64_t x, y;
    double u, v;
  };
  // Corners are rounded to sixteenths of a pixel. The clamp to 2^28 keeps the snapped values
  // within 2^32; differences can then reach 2^33 and their products overflow 64 bits, hence the
  // 128-bit arithmetic below.
  auto snap = [](float f) {
    return std::llround(static_cast<double>(std::clamp(f, -268435456.0f, 268435456.0f)) * 16.0);
  };
  P p[3] = {{snap(a.x), snap(a.y), a.u, a.v},
            {snap(b.x), snap(b.y), b.u, b.v},
            {snap(c.x), snap(c.y), c.u, c.v}};
  const __int128 area = static_cast<__int128>(p[1].x - p[0].x) * (p[2].y - p[0].y) -
                        static_cast<__int128>(p[1].y - p[0].y) * (p[2].x - p[0].x);
  // This also drops triangles that became flat only through the snapping, and it guarantees that
  // det below is not zero.
  if (area == 0) return;
  // Swapping two corners makes the area positive, so one sign convention serves all the edge
  // tests. Each corner carries its own u and v, so the texture mapping does not change.
  if (area < 0) std::swap(p[1], p[2]);
  // The gradients start from the snapped corners rather than the original floats, so texture and
  // coverage agree on where the triangle lies.
  const double x0 = p[0].x / 16.0, y0 = p[0].y / 16.0;
  const double x1 = p[1].x / 16.0 - x0, y1 = p[1].y / 16.0 - y0;
  const double x2 = p[2].x / 16.0 - x0, y2 = p[2].y / 16.0 - y0;
  const double det = x1 * y2 - x2 * y1;
  const double u1 = p[1].u - p[0].u, u2 = p[2].u - p[0].u, v1 = p[1].v - p[0].v, v2 = p[2].v - p[0].v;
  // This solves for the plane u = uX * x + uY * y + uC through the three corners. For corners
  // (0,0), (8,0), (0,8) with u = 0, 16, 0, det is 64, uX is 16 * 8 / 64 = 2 and uY is 0.
  const double uX = (u1 * y2 - u2 * y1) / det, uY = (u2 * x1 - u1 * x2) / det;
  const double uC = p[0].u - uX * x0 - uY * y0;
  const double vX = (v1 * y2 - v2 * y1) / det, vY = (v2 * x1 - v1 * x2) / det;
  const double vC = p[0].v - vX * x0 - vY * y0;
  // Comparing before the cast keeps huge values from being converted to int, which would be
  // undefined. Values below 1 and NaN give 0, and a value at or past the size gives the last
  // texel.
  auto pick = [](double value, int size) {
    if (value >= size) return size - 1;
    if (value >= 1.0) return static_cast<int>(value);
    return 0;
  };
  for (int dy = 0; dy < dest->height; ++dy)
    for (int dx = 0; dx < dest->width; ++dx) {
      if (!InArea(st, dest, dx, dy)) continue;
      // Coverage is tested at the pixel centre in sixteenths: column 3 has its centre at 56.
      const int64_t cx = int64_t{dx} * 16 + 8, cy = int64_t{dy} * 16 + 8;
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        const P& from = p[k];
        const P& to = p[(k + 1) % 3];
        const int64_t ex = to.x - from.x, ey = to.y - from.y;
        const __int128 e = static_cast<__int128>(ex) * (cy - from.y) -
                           static_cast<__int128>(ey) * (cx - from.x);
        // A centre exactly on an edge belongs to the triangle only if the edge runs toward larger
        // y, or is level and runs toward larger x. Two triangles on either side of a shared edge
        // walk it in opposite directions, so exactly one of them draws the pixel.
        const bool owns = ey > 0 || (ey == 0 && ex > 0);
        if (e < 0 || (e == 0 && !owns)) inside = false;
      }
      if (!inside) continue;
      const double ccx = dx + 0.5, ccy = dy + 0.5;
      // Keep the grouping of the sum: floating-point addition is not associative, and another
      // order could push a value across a texel boundary.
      const int sx = pick(uX * ccx + (uY * ccy + uC), source->width);
      const int sy = pick(vX * ccx + (vY * ccy + vC), source->height);
      RefPut(st, dest, dx, dy, source, RefSourceAt(source, sx, sy), transparent, blend, false);
    }
}

void RefQuad(const RefState& st, MEMIMG* dest, const MEMIMG* source, const MemImgPoint q[4],
             int transparent, const MEMIMG* blend) {
  // The texture corners are the full width and height rather than the last texel; pick in
  // RefTriangle holds the result inside the source.
  const float w = static_cast<float>(source->width), h = static_cast<float>(source->height);
  // Points 0 to 3 are the source's top left, top right, bottom left and bottom right corners. The
  // quad is split along the edge between points 1 and 2, and where a folded quad overlaps itself
  // the second triangle blends over the first.
  RefTriangle(st, dest, source, {q[0].x, q[0].y, 0, 0}, {q[1].x, q[1].y, w, 0},
              {q[2].x, q[2].y, 0, h}, transparent, blend);
  RefTriangle(st, dest, source, {q[1].x, q[1].y, w, 0}, {q[2].x, q[2].y, 0, h},
              {q[3].x, q[3].y, w, h}, transparent, blend);
}

int64_t RefTrunc(float f) {
  const float limit = 1152921504606846976.0f;  // 2^60
  // Only NaN differs from itself. Like the limits below, this case must be caught before the cast,
  // since converting an unrepresentable float to an integer is undefined.
  if (f != f) return 0;
  if (f >= limit) return int64_t{1} << 60;
  if (f <= -limit) return -(int64_t{1} << 60);
  return static_cast<int64_t>(f);
}

void RefRotate(const RefState& st, MEMIMG* dest, const MEMIMG* source, int cx, int cy, double scale,
               double angle, int transparent, int mirror, const MEMIMG* blend) {
  if (!IsMemImgValid(source) || source->width <= 0 || source->height <= 0) return;
  if (!std::isfinite(scale) || !std::isfinite(angle)) return;
  const float s = static_cast<float>(scale), a = static_cast<float>(angle);
  // The checks are repeated after narrowing: a finite double can become infinite as a float, and a
  // tiny scale can become zero, by which the code divides later.
  if (!std::isfinite(s) || !std::isfinite(a) || s == 0.0f) return;
  const int w = source->width, h = source->height;
  // Sine and cosine are truncated to 18 fractional bits and kept as floats. At a quarter turn the
  // float cosine is about -4e-8, which truncates to exactly 0.
  const float C = static_cast<float>(static_cast<int>(std::cos(a) * 262144.0f));
  const float S = static_cast<float>(static_cast<int>(std::sin(a) * 262144.0f));
  // The negated angle gives the inverse turn, which takes destination pixels back to the source.
  const float Ci = static_cast<float>(static_cast<int>(std::cos(-a) * 262144.0f));
  const float Si = static_cast<float>(static_cast<int>(std::sin(-a) * 262144.0f));
  // A negative scale makes these negative as well; the box below takes minima and maxima over all
  // four corners, so it still comes out the right way round.
  const float hw = static_cast<float>(w) * s * 0.5f, hh = static_cast<float>(h) * s * 0.5f;
  auto cornerX = [&](float X, float Y) { return (int64_t{cx} << 18) + RefTrunc(X * C - Y * S); };
  auto cornerY = [&](float X, float Y) { return (int64_t{cy} << 18) + RefTrunc(X * S + Y * C); };
  const int64_t xs[4] = {cornerX(-hw, -hh), cornerX(-hw, hh), cornerX(hw, hh), cornerX(hw, -hh)};
  const int64_t ys[4] = {cornerY(-hw, -hh), cornerY(-hw, hh), cornerY(hw, hh), cornerY(hw, -hh)};
  if (!RefCanDraw(st, dest, source)) return;
  // The margins make up for truncation in the corners, but they also decide where sampling starts
  // and over how many rows the row step is averaged. Changing them can change the texels that are
  // read.
  int64_t left = *std::min_element(xs, xs + 4) / 262144 - 2,
          top = *std::min_element(ys, ys + 4) / 262144 - 2;
  int64_t right = *std::max_element(xs, xs + 4) / 262144 + 4,
          bottom = *std::max_element(ys, ys + 4) / 262144 + 4;
  left = std::max<int64_t>({left, 0, st.drawArea.left});
  top = std::max<int64_t>({top, 0, st.drawArea.top});
  right = std::min<int64_t>({right, dest->width, st.drawArea.right});
  bottom = std::min<int64_t>({bottom, dest->height, st.drawArea.bottom});
  if (right <= left || bottom <= top) return;
  // The result has 18 fractional bits. The source centre is w / 2 in whole texels, so a source 5
  // wide turns about texel position 2, not 2.5.
  auto srcU = [&](int64_t px, int64_t py) {
    const float dx = static_cast<float>(px - cx), dy = static_cast<float>(py - cy);
    return RefTrunc((dx * Ci - dy * Si) / s) + (int64_t{w / 2} << 18);
  };
  auto srcV = [&](int64_t px, int64_t py) {
    const float dx = static_cast<float>(px - cx), dy = static_cast<float>(py - cy);
    return RefTrunc((dy * Ci + dx * Si) / s) + (int64_t{h / 2} << 18);
  };
  const int64_t u0 = srcU(left, top), v0 = srcV(left, top);
  // Moving one pixel right advances u by the cosine over the scale. At angle 0 and scale 2, du is
  // 131072, half a texel.
  const int64_t du = RefTrunc(C / s), dv = RefTrunc(Si / s);
  // The row step is the average over the whole clipped box, computed as integers, instead of a
  // fresh mapping for each row. The rounding therefore depends on the height of the box.
  const int64_t rowU = (srcU(left, bottom) - u0) / (bottom - top);
  const int64_t rowV = (srcV(left, bottom) - v0) / (bottom - top);
  for (int64_t py = top; py < bottom; ++py)
    for (int64_t px = left; px < right; ++px) {
      // With a tiny scale the steps can be as large as 2^60, so multiplying by a column or row
      // number needs 128 bits.
      const __int128 u = u0 + static_cast<__int128>(py - top) * rowU +
                         static_cast<__int128>(px - left) * du;
      const __int128 v = v0 + static_cast<__int128>(py - top) * rowV +
                         static_cast<__int128>(px - left) * dv;
      // The box is larger than the turned image, and this test alone decides which of its pixels
      // are covered.
      if (u < 0 || v < 0 || u >= (int64_t{w} << 18) || v >= (int64_t{h} << 18)) continue;
      // Mirrored: the same texel centres, each row read from its other end.
      const int column = mirror ? w - 1 - static_cast<int>(u >> 18) : static_cast<int>(u >> 18);
      RefPut(st, dest, static_cast<int>(px), static_cast<int>(py), source,
             RefSourceAt(source, column, static_cast<int>(v >> 18)), transparent, blend, false);
    }
}

// A solid colour: brightness by >> 8, then the blend mode (no transparency,
// no blend image, the general 16-bit form of mode 1).
void RefSolidPut(const RefState& st, MEMIMG* dest, int x, int y, uint32_t color) {
  const int depth = dest->base->colorType == 0 ? 16 : 32;
  Rgb s = Split(depth == 16 ? color & 0xFFFF : color, depth);
  // White must skip the scaling, because 255 * 255 >> 8 is 254. As soon as one brightness is below
  // 255, the channels left at 255 darken slightly too.
  if (!(st.brightRed == 255 && st.brightGreen == 255 && st.brightBlue == 255))
    s = Rgb{(s.r * st.brightRed) >> 8, (s.g * st.brightGreen) >> 8, (s.b * st.brightBlue) >> 8};
  const Rgb d = Split(RawAt(dest, x, y), depth);
  const int rBits = depth == 16 ? 5 : 8, gBits = depth == 16 ? 6 : 8;
  Rgb r;
  if (st.mode == 2 || st.mode == 3) {
    const Rgb scaled{s.r * st.param / 255, s.g * st.param / 255, s.b * st.param / 255};
    r = st.mode == 2 ? RefAdd(scaled, d, depth) : RefSubtract(scaled, d, depth);
  } else {
    r.r = RefChannel(st.mode, st.param, s.r, d.r, (1 << rBits) - 1, rBits, depth, false);
    r.g = RefChannel(st.mode, st.param, s.g, d.g, (1 << gBits) - 1, gBits, depth, false);
    r.b = RefChannel(st.mode, st.param, s.b, d.b, (1 << rBits) - 1, rBits, depth, false);
  }
  RawSet(dest, x, y, Join(r, depth));
}

// These are the destination's conditions from RefCanDraw; fills and lines have no source to match.
bool RefSolidCanDraw(const RefState& st, const MEMIMG* dest) {
  return IsMemImgValid(dest) && dest->base->colorType <= 1 && !dest->base->paletteFlag &&
         !dest->base->alphaFlag && ModeDraws(st.mode, st.param);
}

void RefFill(const RefState& st, MEMIMG* dest, const MemImgRect* rect, uint32_t color) {
  if (!RefSolidCanDraw(st, dest)) return;
  for (int y = 0; y < dest->height; ++y)
    for (int x = 0; x < dest->width; ++x) {
      if (!InArea(st, dest, x, y)) continue;
      // A reversed rectangle excludes every pixel, so it fills nothing. A null rectangle fills the
      // whole draw area.
      if (rect && (x < rect->left || x >= rect->right || y < rect->top || y >= rect->bottom))
        continue;
      RefSolidPut(st, dest, x, y, color);
    }
}

void RefLines(const RefState& st, MEMIMG* dest, const MemImgLine* lines, int count) {
  if (!RefSolidCanDraw(st, dest)) return;
  for (int n = 0; n < count; ++n) {
    const MemImgLine& l = lines[n];
    const int64_t dx = int64_t{l.x2} - l.x1, dy = int64_t{l.y2} - l.y1;
    // A line whose ends coincide has no steps and draws nothing, which also keeps the divisions by
    // steps below from meeting zero.
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    for (int64_t k = 0; k < steps; ++k) {
      int64_t x, y;
      // On an exact diagonal x counts as the longer axis.
      if (std::llabs(dx) >= std::llabs(dy)) {
        x = l.x1 + (dx > 0 ? k : -k);
        // Halves round toward larger coordinates. From (0,0) to (4,2) the rows are 0, 1, 1, 2, and
        // from (0,0) to (4,-2) they are 0, 0, -1, -1. The slope is formed first and then
        // multiplied by k, as in the renderer; another order could round differently.
        y = l.y1 +
            static_cast<int64_t>(std::floor(static_cast<double>(k) * (static_cast<double>(dy) / steps) + 0.5));
      } else {
        y = l.y1 + (dy > 0 ? k : -k);
        x = l.x1 +
            static_cast<int64_t>(std::floor(static_cast<double>(k) * (static_cast<double>(dx) / steps) + 0.5));
      }
      // Each point is tested on its own, whereas the renderer cuts the step range to the clip
      // beforehand. A mistake in that range shows up as a difference.
      if (InArea(st, dest, x, y))
        RefSolidPut(st, dest, static_cast<int>(x), static_cast<int>(y), l.color);
    }
  }
}

// ---------------------------------------------------------------------------
// Test images and state
// ---------------------------------------------------------------------------

void Apply(const RefState& st) {
  // Static storage keeps the pointer handed to UseMemImgDrawState valid after Apply returns. Each
  // call overwrites the same object.
  static MemImgDrawState d;
  UseMemImgDrawState(&d);
  d.drawArea = st.drawArea;
  d.blendMode = st.mode;
  d.blendParam = st.param;
  d.brightRed = st.brightRed;
  d.brightGreen = st.brightGreen;
  d.brightBlue = st.brightBlue;
  SetBlendImageParams(st.border, st.rangeParam);
}

// Mode 0, white and an area larger than the test images. Border 0 with rangeParam 255 gives weight
// 255 at every level of a blend image.
RefState Plain() { return RefState{{0, 0, 1 << 30, 1 << 30}, 0, 255, 255, 255, 255, 0, 255}; }

// An image with a one-pixel frame around it: the frame is the parent of the
// view that is drawn on, so a write outside the view shows in the parent.
struct Framed {
  MEMIMG parent{};
  MEMIMG view{};
  Framed(int w, int h, int type, int palette, int alpha, std::mt19937* rng) {
    // ASSERT macros cannot be used in a constructor, so a failed creation is only recorded, and
    // the pixel pointer is tested before the fill.
    EXPECT_EQ(0, CreateMemImg(&parent, w + 2, h + 2, -1, type, palette, alpha, 0, nullptr));
    if (parent.pixels) {
      // The fill runs over the full pitch, padding at the row ends included, and Bytes compares
      // that padding too.
      for (size_t i = 0; i < static_cast<size_t>(parent.base->pitch) * (h + 2); ++i)
        parent.pixels[i] = rng ? static_cast<uint8_t>((*rng)()) : 0;
    }
    if (palette) {
      for (int i = 0; i < 256; ++i) {
        uint32_t e = rng ? static_cast<uint32_t>((*rng)()) : 0;
        // Entries without alpha get the form of an opaque pixel: 16 bits for type 0 and a top byte
        // of 0xFF for type 1. With alpha, the random bits supply it.
        parent.base->screenPalette[i] = type == 0 ? (e & (alpha ? 0x00FFFFFF : 0xFFFF))
                                                  : (alpha ? e : e | 0xFF000000);
      }
    }
    EXPECT_EQ(0, DeriveMemImg(&view, &parent, 1, 1, w, h));
  }
  ~Framed() {
    // The view goes first because it was derived from the parent.
    ReleaseMemImg(&view);
    ReleaseMemImg(&parent);
  }
  std::vector<uint8_t> Bytes() const {
    return std::vector<uint8_t>(parent.pixels,
                                parent.pixels + static_cast<size_t>(parent.base->pitch) * parent.height);
  }
  // Both images must have been made with the same size and format. Pixels are copied but palettes
  // are not.
  void CopyFrom(const Framed& other) {
    memcpy(parent.pixels, other.parent.pixels, static_cast<size_t>(parent.base->pitch) * parent.height);
  }
};

uint32_t Checksum(const std::vector<uint8_t>& bytes) {
  // This is the 32-bit FNV-1a hash. It only labels failure messages; the verdict comes from
  // comparing the bytes.
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// ---------------------------------------------------------------------------
// Random operations
// ---------------------------------------------------------------------------

struct Case {
  // Every random choice of a case comes from this one generator, so adding, removing or reordering
  // a draw changes what each later seed produces.
  std::mt19937 rng;
  // RunCases fills these in before the operation runs; X and Y depend on them.
  int dw = 0, dh = 0, sw = 0, sh = 0;  // destination and source sizes
  bool common = false;                 // the everyday draw: no blending, white, no blend image
  explicit Case(uint32_t seed) : rng(seed) {}
  // A position along an axis of the destination, now and then well outside.
  int X(int margin = 4) { return Chance(5) ? Int(-400, 400) : Int(-margin, dw + margin); }
  int Y(int margin = 4) { return Chance(5) ? Int(-400, 400) : Int(-margin, dh + margin); }
  // Both ends are included. Reversed bounds are swapped because the distribution requires them in
  // order, and empty images do produce them: Int(1 - sw, dw - 1) with both sizes 0 asks for 1 to
  // -1.
  int Int(int lo, int hi) {
    return std::uniform_int_distribution<int>(std::min(lo, hi), std::max(lo, hi))(rng);
  }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  int Size() {
    const int pick = Int(0, 9);
    if (common) return pick == 0 ? Int(0, 3) : Int(4, 70);
    // About one size in twenty is 0 and one in ten is 1, so empty and single-pixel images turn up
    // regularly.
    return pick == 0 && Chance(50) ? 0 : (pick == 1 ? 1 : Int(2, 23));
  }
  RefState State(int w, int h) {
    RefState st = Plain();
    if (common) {
      if (Chance(30))
        st.drawArea = MemImgRect{Int(0, w / 2), Int(0, h / 2), Int(w / 2, w), Int(h / 2, h)};
      if (Chance(30)) st.mode = 1;  // parameter 255: as no blending
      return st;
    }
    if (Chance(60)) {
      // Bounds up to four pixels outside the image check that the destination's own edges still
      // clip.
      st.drawArea.left = Int(-4, w / 2);
      st.drawArea.top = Int(-4, h / 2);
      // Equal left and right make an empty area, in which nothing may be drawn.
      st.drawArea.right = Chance(5) ? st.drawArea.left : Int(w / 2, w + 4);
      st.drawArea.bottom = Int(h / 2, h + 4);
    }
    // Repeated entries make a mode more likely. The last four are modes for which ModeDraws
    // returns false, so a quarter of these cases must leave the destination alone.
    static const int kModes[] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 10, 11, 5, 9, 12, -1};
    st.mode = kModes[Int(0, 15)];
    // These hit the special branches: 0 draws nothing in modes 1 to 3, 255 copies in mode 1, 128
    // halves in 16-bit plain draws, and 1 and 254 sit beside the ends.
    static const int kParams[] = {0, 255, 128, 1, 254, 64};
    st.param = Chance(50) ? kParams[Int(0, 5)] : Int(0, 255);
    if (Chance(50)) {
      st.brightRed = Int(0, 255);
      st.brightGreen = Int(0, 255);
      st.brightBlue = Int(0, 255);
    }
    st.border = Int(0, 255);
    st.rangeParam = Int(0, 255);
    return st;
  }
};

// One random case: destination and source made, the operation applied to two
// copies by the renderer and by the reference, all bytes compared (the frame
// around the destination included).
template <class Operation>
void RunCases(const char* name, int first, int count, Operation operation, bool common = false) {
  // Incremented only when a case fails, despite its name; the sixth failure ends the run.
  int compared = 0;
  int changed = 0;
  for (int seed = first; seed < first + count; ++seed) {
    // Each seed gets a fresh generator, so a failing case can be run alone by passing its seed as
    // first with a count of 1 and the same common flag.
    Case c(static_cast<uint32_t>(seed));
    c.common = common;
    const int depthType = c.Int(0, 1);
    const int dw = c.Size(), dh = c.Size();
    c.dw = dw;
    c.dh = dh;
    // Mostly a drawable pair; sometimes a mismatched type or a palette or
    // alpha destination, which must draw nothing.
    const int destType = c.Chance(6) ? 1 - depthType : depthType;
    const int destPalette = c.Chance(4), destAlpha = c.Chance(4);
    Framed fast(dw, dh, destType, destPalette, destAlpha, &c.rng);
    // No generator is passed, so the second image uses up no random numbers; its pixels come from
    // the copy that follows.
    Framed slow(dw, dh, destType, destPalette, destAlpha, nullptr);
    slow.CopyFrom(fast);
    const int sw = c.Size(), sh = c.Size();
    c.sw = sw;
    c.sh = sh;
    const int srcPalette = c.Chance(20), srcAlpha = c.Chance(40);
    Framed source(sw, sh, depthType, srcPalette, srcAlpha, &c.rng);
    // A key that occurs in the source now and then.
    if (sw > 0 && sh > 0 && c.Chance(70)) {
      uint32_t v = RawAt(&source.view, c.Int(0, sw - 1), c.Int(0, sh - 1));
      // RefPut compares the key with the colour after the palette, so the index has to be
      // translated before it is stored.
      if (srcPalette) v = source.view.base->screenPalette[v];
      source.view.base->transparentColor = v;
    } else {
      source.view.base->transparentColor = static_cast<uint32_t>(c.rng());
    }
    // Alpha sources with many opaque and many clear pixels.
    if (srcAlpha && !srcPalette && c.Chance(50)) {
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
          uint32_t v = RawAt(&source.view, x, y);
          const int pick = c.Int(0, 2);
          // A third of the pixels become clear, a third opaque, and the rest take their random top
          // byte as alpha.
          const uint32_t a = pick == 0 ? 0u : (pick == 1 ? 255u : (v >> 24));
          v = depthType == 0 ? ((v & 0xFF00FFFF) | a << 16) : ((v & 0x00FFFFFF) | a << 24);
          RawSet(&source.view, x, y, v);
        }
    }
    // All four level formats of RefBlendFactor take part; only types 0 and 1 may have a palette.
    const int blendType = c.Int(0, 3);
    // The image is made even when it goes unused. It is at least 10 pixels each way, so it can be
    // smaller than the destination and leave pixels with factor 0.
    Framed blendImage(c.Size() + 10, c.Size() + 10, blendType, blendType <= 1 && c.Chance(20), 0, &c.rng);
    const MEMIMG* blend = !common && c.Chance(20) ? &blendImage.view : nullptr;
    const RefState st = c.State(dw, dh);
    const int transparent = c.Chance(common ? 80 : 60);
    // The renderer reads its settings from the installed state while the reference receives st
    // directly, so this must come before the operation.
    Apply(st);
    const std::vector<uint8_t> initial = fast.Bytes();
    // The operation has to draw the same thing on both images, passing identical arguments to each
    // side.
    operation(c, st, &fast.view, &slow.view, &source.view, transparent, blend);
    const std::vector<uint8_t> got = fast.Bytes(), want = slow.Bytes();
    changed += got != initial;
    if (false && seed < first + 30)
      printf("seed %d dest %dx%d t%d p%d a%d src %dx%d t%d mode %d p %d area %d %d %d %d changed %d\n",
             seed, dw, dh, destType, destPalette, destAlpha, sw, sh, depthType, st.mode, st.param,
             st.drawArea.left, st.drawArea.top, st.drawArea.right, st.drawArea.bottom,
             int(got != initial));
    if (got != want) {
      size_t at = 0;
      while (got[at] == want[at]) ++at;
      ADD_FAILURE() << name << " seed " << seed << ": checksum " << std::hex << Checksum(got) << " want "
                    << Checksum(want) << ", first difference at byte " << std::dec << at << " (pitch "
                    << fast.parent.base->pitch << ") depth type " << depthType << " mode " << st.mode
                    << " p " << st.param << " bright " << st.brightRed << "," << st.brightGreen
                    << "," << st.brightBlue << " transparent " << transparent << " palette "
                    << srcPalette << " alpha " << srcAlpha << " blend " << (blend != nullptr);
      if (++compared > 5) return;
    }
  }
  // Most cases must really draw, or the comparison would prove nothing.
  EXPECT_GT(changed, count / 5) << name;
  printf("%s: %d of %d cases drew\n", name, changed, count);
}

// Cases per run. The runs start 100000 seeds apart, so their ranges stay disjoint up to that
// count.
constexpr int kCases = 3000;

TEST(MemImgRandomTest, DrawMatchesReference) {
  RunCases("DrawMemImg", 1, kCases,
           [](Case& c, const RefState& st, MEMIMG* fast, MEMIMG* slow, const MEMIMG* src,
              int transparent, const MEMIMG* blend) {
             // Mostly overlapping the destination.
             const int x = c.Chance(75) ? c.Int(1 - c.sw, c.dw - 1) : c.X(c.sw + 2);
             // This range leaves at least one row in common: a source 4 high on a destination 10
             // high starts anywhere from -3 to 9.
             const int y = c.Chance(75) ? c.Int(1 - c.sh, c.dh - 1) : c.Y(c.sh + 2);
             if (false)
               printf("bright %d %d %d dest %dx%d pitch %d x %d y %d tr %d pal %d alpha %d key %08x valid %d %d\n",
                      st.brightRed, st.brightGreen, st.brightBlue, fast->width, fast->height,
                      fast->base->pitch, x, y, transparent, src->base->paletteFlag, src->base->alphaFlag,
                      src->base->transparentColor, IsMemImgValid(src), IsMemImgValid(fast));
             DrawMemImg(fast, src, x, y, transparent, blend);
             RefDraw(st, slow, src, x, y, transparent, blend);
           });
}

// The everyday draws (no blending, white, no blend image) on wider images,
// where the row loops take several pixels per step.
TEST(MemImgRandomTest, CommonDrawMatchesReference) {
  RunCases(
      "DrawMemImg common", 600001, kCases,
      [](Case& c, const RefState& st, MEMIMG* fast, MEMIMG* slow, const MEMIMG* src,
         int transparent, const MEMIMG* blend) {
        const int x = c.Chance(75) ? c.Int(1 - c.sw, c.dw - 1) : c.X(c.sw + 2);
        const int y = c.Chance(75) ? c.Int(1 - c.sh, c.dh - 1) : c.Y(c.sh + 2);
        DrawMemImg(fast, src, x, y, transparent, blend);
        RefDraw(st, slow, src, x, y, transparent, blend);
        // The sum is unsigned, so a negative x wraps cleanly: -3 gives 0xFF00FEFD.
        FillMemImgRect(fast, nullptr, 0xFF00FF00u + static_cast<uint32_t>(x));
        RefFill(st, slow, nullptr, 0xFF00FF00u + static_cast<uint32_t>(x));
        DrawMemImg(fast, src, y, x, transparent, blend);
        RefDraw(st, slow, src, y, x, transparent, blend);
      },
      true);
}

TEST(MemImgRandomTest, StretchMatchesReference) {
  RunCases("DrawMemImgStretched", 100001, kCases,
           [](Case& c, const RefState& st, MEMIMG* fast, MEMIMG* slow, const MEMIMG* src,
              int transparent, const MEMIMG* blend) {
             int x1 = c.Int(-8, c.dw), y1 = c.Int(-8, c.dh);
             int x2 = c.Int(0, c.dw + 16), y2 = c.Int(0, c.dh + 16);
             if (c.Chance(10)) x1 = c.X(400);
             // Swapped ends ask for a mirrored stretch.
             if (c.Chance(30)) std::swap(x1, x2);
             if (c.Chance(30)) std::swap(y1, y2);
             // Random corners would seldom hit the source size exactly, so it is forced here.
             // Where both additions are chosen, RefStretch takes its plain path; a subtraction
             // tests the mirrored case of equal size.
             if (c.Chance(15)) {  // exactly the source size, one way or the other
               x2 = c.Chance(50) ? x1 + src->width : x1 - src->width;
               y2 = c.Chance(80) ? y1 + src->height : y1 - src->height;
             }
             DrawMemImgStretched(fast, src, x1, y1, x2, y2, transparent, blend);
             RefStretch(st, slow, src, x1, y1, x2, y2, transparent, blend);
           });
}

TEST(MemImgRandomTest, RotateMatchesReference) {
  RunCases("DrawMemImgRotated", 200001, kCases,
           [](Case& c, const RefState& st, MEMIMG* fast, MEMIMG* slow, const MEMIMG* src,
              int transparent, const MEMIMG* blend) {
             const int cx = c.Chance(80) ? c.Int(0, c.dw) : c.X(10);
             const int cy = c.Chance(80) ? c.Int(0, c.dh) : c.Y(10);
             // No turn, a quarter, a half, a negative twelfth, and an angle of many turns, all in
             // radians.
             static const double kAngles[] = {0.0, 1.5707963267948966, 3.141592653589793,
                                              -0.5235987755982988, 100.0};
             const double angle = c.Chance(30) ? kAngles[c.Int(0, 4)] : (c.Int(-40000, 40000) / 1000.0);
             // A negative scale turns the image through a further half circle, and 0.01 shrinks
             // even the largest source here to less than a pixel.
             static const double kScales[] = {1.0, 0.5, 2.0, -1.0, 0.01};
             const double scale = c.Chance(40) ? kScales[c.Int(0, 4)] : c.Int(1, 4000) / 1000.0;
             const int mirror = c.Chance(25);
             DrawMemImgRotated(fast, src, cx, cy, scale, angle, transparent, mirror, blend);
             RefRotate(st, slow, src, cx, cy, scale, angle, transparent, mirror, blend);
           });
}

// Everyday turned draws of wider images, where whole rows go through the
// gathering row loops (their many-pixel steps and their tails).
TEST(MemImgRandomTest, CommonRotateMatchesReference) {
  RunCases(
      "DrawMemImgRotated common", 700001, kCases,
      [](Case& c, const RefState& st, MEMIMG* fast, MEMIMG* slow, const MEMIMG* src,
         int transparent, const MEMIMG* blend) {
        const int cx = c.Int(0, c.dw), cy = c.Int(0, c.dh);
        // Up to 7 radians either way, slightly more than a full turn.
        const double angle = c.Chance(20) ? 0.0 : c.Int(-7000, 7000) / 1000.0;
        const double scale = c.Int(300, 2500) / 1000.0;
        DrawMemImgRotated(fast, src, cx, cy, scale, angle, transparent, 0, blend);
        RefRotate(st, slow, src, cx, cy, scale, angle, transparent, 0, blend);
      },
      true);
}

// A mirrored turn draws exactly what the source flipped left to right and
// turned without mirroring draws: both depths, every blend kind, blend
// images, transparency, palettes and alpha, narrow and wide images.
TEST(MemImgRandomTest, MirroredRotateIsFlipThenRotate) {
  // Both sides are drawn by the renderer itself; the state argument is unused because the
  // reference takes no part.
  auto operation = [](Case& c, const RefState&, MEMIMG* fast, MEMIMG* slow, const MEMIMG* src,
                      int transparent, const MEMIMG* blend) {
    const int w = src->width, h = src->height;
    const MemImgBase& base = *src->base;
    Framed flipped(w, h, base.colorType, base.paletteFlag, base.alphaFlag, nullptr);
    if (base.paletteFlag)
      memcpy(flipped.parent.base->screenPalette, base.screenPalette, 256 * sizeof base.screenPalette[0]);
    // Without the key, a transparent draw of the flipped copy would skip different pixels from the
    // original.
    flipped.parent.base->transparentColor = base.transparentColor;
    // Raw values are copied, so palette indexes and alpha survive the flip. In a row of 5, column
    // 0 receives column 4.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) RawSet(&flipped.view, x, y, RawAt(src, w - 1 - x, y));
    const int cx = c.Chance(80) ? c.Int(0, c.dw) : c.X(10);
    const int cy = c.Chance(80) ? c.Int(0, c.dh) : c.Y(10);
    const double angle = c.Chance(10) ? 0.0 : c.Int(-7000, 7000) / 1000.0;
    const double scale = c.Chance(10) ? -1.0 : c.Int(300, 2500) / 1000.0;
    DrawMemImgRotated(fast, src, cx, cy, scale, angle, transparent, 1, blend);
    DrawMemImgRotated(slow, &flipped.view, cx, cy, scale, angle, transparent, 0, blend);
  };
  RunCases("DrawMemImgRotated mirrored", 800001, kCases, operation);
  RunCases("DrawMemImgRotated mirrored common", 900001, kCases, operation, true);
}

TEST(MemImgRandomTest, TriangleAndQuadMatchReference) {
  RunCases("DrawMemImgTriangle/Quad", 300001, kCases,
           [](Case& c, const RefState& st, MEMIMG* fast, MEMIMG* slow, const MEMIMG* src,
              int transparent, const MEMIMG* blend) {
             // Whole and half pixels put edges through pixel centres.
             auto coord = [&] {
               const int pick = c.Int(0, 2);
               if (pick == 0) return static_cast<float>(c.X(8));
               // Pixel centres lie at half coordinates, so these corners put centres exactly on
               // edges and exercise the ownership rule.
               if (pick == 1) return c.X(8) + 0.5f;
               // Hundredths generally fall between the sixteenths to which corners are snapped, so
               // this covers the rounding.
               return c.Int(-800, (c.dw + 8) * 100) / 100.0f;
             };
             if (c.Chance(50)) {
               MemImgVertex v[3];
               // Texture positions run from -2 to 30 while sources are at most 23 wide, so the
               // clamping at both ends is used.
               for (MemImgVertex& p : v)
                 p = {coord(), coord(), c.Int(-200, 3000) / 100.0f, c.Int(-200, 3000) / 100.0f};
               DrawMemImgTriangle(fast, src, v[0], v[1], v[2], transparent, blend);
               RefTriangle(st, slow, src, v[0], v[1], v[2], transparent, blend);
             } else {
               // The four points are independent, so folded and self-crossing quads occur, and the
               // order of the two triangles shows in blended modes.
               MemImgPoint q[4];
               for (MemImgPoint& p : q) p = {coord(), coord()};
               DrawMemImgQuad(fast, src, q, transparent, blend);
               RefQuad(st, slow, src, q, transparent, blend);
             }
           });
}

TEST(MemImgRandomTest, FillMatchesReference) {
  RunCases("FillMemImgRect", 400001, kCases,
           [](Case& c, const RefState& st, MEMIMG* fast, MEMIMG* slow, const MEMIMG*, int, const MEMIMG*) {
             const uint32_t color = static_cast<uint32_t>(c.rng());
             MemImgRect rect{c.X(), c.Y(), c.X(), c.Y()};
             // The remaining rectangles keep their random corner order, so reversed ones occur,
             // and those must fill nothing.
             if (c.Chance(70)) {
               if (rect.left > rect.right) std::swap(rect.left, rect.right);
               if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
             }
             const MemImgRect* r = c.Chance(20) ? nullptr : &rect;
             FillMemImgRect(fast, r, color);
             RefFill(st, slow, r, color);
           });
}

TEST(MemImgRandomTest, LinesMatchReference) {
  RunCases("DrawMemImgLines", 500001, kCases,
           [](Case& c, const RefState& st, MEMIMG* fast, MEMIMG* slow, const MEMIMG*, int, const MEMIMG*) {
             MemImgLine lines[6];
             // A count of zero is included and must draw nothing.
             const int count = c.Int(0, 6);
             // Later lines may cross earlier ones, so in blended modes the drawing order is
             // compared as well.
             for (int i = 0; i < count; ++i)
               lines[i] = {c.X(10), c.Y(10), c.X(10), c.Y(10), static_cast<uint32_t>(c.rng())};
             DrawMemImgLines(fast, lines, count);
             RefLines(st, slow, lines, count);
           });
}

}  // namespace
}  // namespace tesra::image
