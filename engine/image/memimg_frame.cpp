// The common frame of the renderer members: which images may be drawn onto
// which, the blend kind of the draw state, the per-call context of the inner
// loops and the blend-image factors.
#include "engine/image/draw_rules.h"
#include "engine/image/memimg_internal.h"

namespace tesra::image {

namespace {

// Put writes whole 16-bit or 32-bit colours, so a destination that stores palette indices or alpha
// is refused.
bool IsDrawableDestination(const MEMIMG* dest) {
  if (!IsMemImgValid(dest) || !dest->pixels) return false;
  const MemImgBase* base = dest->base;
  return (base->colorType == MemImgColor16 || base->colorType == MemImgColor32) &&
         !base->paletteFlag && !base->alphaFlag;
}

int ClampedParam() { return std::clamp(MemImgDrawStateInUse().blendParam, 0, 255); }

void FillContext(int depth, PipeContext* context) {
  MemImgRendererState& state = RendererState();
  const MemImgDrawState& draw = MemImgDrawStateInUse();
  const int p = ClampedParam();
  context->brightRed = state.scaleTable[std::clamp(draw.brightRed, 0, 255)];
  context->brightGreen = state.scaleTable[std::clamp(draw.brightGreen, 0, 255)];
  context->brightBlue = state.scaleTable[std::clamp(draw.brightBlue, 0, 255)];
  context->scaleByParam = state.scaleTable[p];
  // Pointing at column 255 lets the loops index by a signed difference of source minus
  // destination: -255 lands on column 0 and 255 on column 510.
  context->alphaByParam = &state.alphaTable[p][255];
  // Dividing by 4 brings p from 0..255 down to 0..63, so 128 picks table 32. The loops then index
  // it as source x 64 + destination.
  context->steps16 = &state.blend64Table[p / 4][0][0];
  context->scaleTable = &state.scaleTable[0][0];
  context->param = p;
  (void)depth;
}

bool BrightnessIsWhite() {
  const MemImgDrawState& draw = MemImgDrawStateInUse();
  return std::clamp(draw.brightRed, 0, 255) == 255 && std::clamp(draw.brightGreen, 0, 255) == 255 &&
         std::clamp(draw.brightBlue, 0, 255) == 255;
}

}  // namespace

// The tests for drawing nothing and for plain copying come before the switch, so a mode that
// amounts to a copy at this p reaches the copy loops. A drawing mode not listed falls to
// kBlendMultiplyAlpha.
int CurrentBlendKind(int depth, bool plainDraw) {
  const int p = ClampedParam();
  const int mode = MemImgDrawStateInUse().blendMode;
  if (!BlendModeDraws(mode, p)) return -1;
  if (BlendModeCopies(mode, p)) return kBlendCopy;
  switch (mode) {
    case kBlendModeAlpha:
      // At p 128 both pixels are halved by shifts; other values use the table of 64 steps. Other
      // draws keep kBlendAlpha, which uses p in full.
      if (depth == 16 && plainDraw) return p == 128 ? kBlendHalf16 : kBlendSteps16;
      return kBlendAlpha;
    case kBlendModeAdd: return kBlendAdd;
    case kBlendModeSubtract: return kBlendSubtract;
    case kBlendModeMultiply: return kBlendMultiply;
    case kBlendModeInverse: return kBlendInverse;
    default: return kBlendMultiplyAlpha;
  }
}

bool PrepareImageDraw(const MEMIMG* dest, const MEMIMG* source, int transparent, const MEMIMG* blendImage,
                      bool plainDraw, PipeChoice* choice, PipeContext* context) {
  if (!IsDrawableDestination(dest) || !IsMemImgValid(source) || !source->pixels) return false;
  const MemImgBase* from = source->base;
  // No loop converts between depths: source and destination colours are taken at the same one.
  if (from->colorType != dest->base->colorType) return false;
  // Put looks up each palette index without a check, so the palette must exist before a loop is
  // chosen.
  if (from->paletteFlag && !from->screenPalette) return false;
  const int depth = from->colorType == MemImgColor16 ? 16 : 32;
  const int kind = CurrentBlendKind(depth, plainDraw);
  if (kind < 0) return false;
  choice->depth = depth;
  choice->storeBytes = MemImgBytesPerPixel(source);
  // With transparent set, a source with alpha uses its alpha and any other its key colour; with 0,
  // the alpha is ignored and each pixel is drawn opaque.
  choice->transp = !transparent ? Transp::None : (from->alphaFlag ? Transp::Alpha : Transp::Key);
  choice->kind = kind;
  choice->bright = !BrightnessIsWhite();
  // A blend image that is not valid does not stop the draw; it goes on as if none were given.
  choice->blend = IsMemImgValid(blendImage) != 0;
  FillContext(depth, context);
  context->palette = from->screenPalette;
  // Put compares only the low 16 bits at depth 16, so the key is cut the same way; otherwise stray
  // high bits would keep it from ever matching.
  context->key = depth == 16 ? (from->transparentColor & 0xFFFF) : from->transparentColor;
  return true;
}

bool PrepareSolidDraw(const MEMIMG* dest, PipeChoice* choice, PipeContext* context) {
  if (!IsDrawableDestination(dest)) return false;
  const int depth = dest->base->colorType == MemImgColor16 ? 16 : 32;
  // False keeps out the two 16-bit forms of mode 1, for which SelectSolidLoop has no loop.
  const int kind = CurrentBlendKind(depth, false);
  if (kind < 0) return false;
  *choice = PipeChoice{depth, depth / 8, Transp::None, kind, false, false};
  FillContext(depth, context);
  // Solid loops use full-size pixels and Transp::None, so they read neither palette nor key.
  context->palette = nullptr;
  context->key = 0;
  return true;
}

// Scaling happens once here, and PrepareSolidDraw leaves bright false so that the loop does not
// scale again. A channel of 200 at brightness 128 becomes 100.
uint32_t ApplySolidBrightness(int depth, uint32_t color) {
  // White needs its own exit: 255 x 255 >> 8 is 254, so the formula would darken the colour
  // slightly.
  if (BrightnessIsWhite()) return color;
  const MemImgDrawState& draw = MemImgDrawStateInUse();
  const uint32_t br = static_cast<uint32_t>(std::clamp(draw.brightRed, 0, 255));
  const uint32_t bg = static_cast<uint32_t>(std::clamp(draw.brightGreen, 0, 255));
  const uint32_t bb = static_cast<uint32_t>(std::clamp(draw.brightBlue, 0, 255));
  if (depth == 16) {
    using Ch = Channels<16>;
    return Ch::Make((Ch::R(color) * br) >> 8, (Ch::G(color) * bg) >> 8, (Ch::B(color) * bb) >> 8);
  }
  using Ch = Channels<32>;
  return (color & 0xFF000000) |
         Ch::Make((Ch::R(color) * br) >> 8, (Ch::G(color) * bg) >> 8, (Ch::B(color) * bb) >> 8);
}

void ReadBlendFactors(const MEMIMG* blendImage, int x, int y, int count, uint8_t* factors) {
  const uint8_t* table = RendererState().blendImageTable;
  const MemImgBase* base = blendImage->base;
  // Factor 0 makes Put leave the destination pixel as it is, so nothing is drawn outside the blend
  // image.
  if (y < 0 || y >= blendImage->height || !blendImage->pixels) {
    memset(factors, 0, static_cast<size_t>(count));
    return;
  }
  const uint8_t* row = blendImage->pixels + static_cast<size_t>(y) * base->pitch;
  const int bytes = MemImgBytesPerPixel(blendImage);
  for (int i = 0; i < count; ++i) {
    // The column is added in 64 bits so that x + i cannot overflow before the range test.
    const int64_t at = static_cast<int64_t>(x) + i;
    if (at < 0 || at >= blendImage->width) {
      factors[i] = 0;
      continue;
    }
    uint32_t v;
    if (bytes == 1) {
      v = row[at];
      // Without a screen palette the value is 0, so the pixel gets the factor for level 0.
      if (base->paletteFlag) v = base->screenPalette ? base->screenPalette[v] : 0;
    } else if (bytes == 2) {
      v = reinterpret_cast<const uint16_t*>(row)[at];
    } else {
      v = reinterpret_cast<const uint32_t*>(row)[at];
    }
    // The level is the green channel at 8 bits (the high byte of a 16-bit
    // single channel, the byte itself of an 8-bit one).
    uint32_t level;
    switch (base->colorType) {
      case MemImgColor16: {
        // Six bits are widened to eight by repeating the top two: 63 gives 252 | 3 = 255, and 32
        // gives 128 | 2 = 130.
        const uint32_t g = (v >> 5) & 63;
        level = g << 2 | g >> 4;
        break;
      }
      case MemImgColor32: level = (v >> 8) & 0xFF; break;
      case MemImgSingle8: level = v & 0xFF; break;
      default: level = (v >> 8) & 0xFF; break;
    }
    factors[i] = table[level];
  }
}

// At least one byte is requested even for a count of 0 or less. The allocation may fail, so
// callers test data() before use, as RunAreaJob does.
FactorRow::FactorRow(int count)
    : data_(static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(count > 0 ? count : 1), "", __LINE__))) {
}
FactorRow::~FactorRow() { FreeMemory(data_); }

}  // namespace tesra::image
