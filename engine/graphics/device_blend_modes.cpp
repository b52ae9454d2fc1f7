// Blend modes other than 0 on the render device. Each mode's equation of
// the software renderer becomes fixed blend factors; the texture stages
// give the source colour (texture, or vertex colour for rectangles, times
// the brightness) and its weight w in the alpha: the texture's alpha where
// the transparency flag lets it count, times the blend parameter where the
// mode uses one. Stage 1 finishes the colour where factors alone cannot:
// the complement of mode 10, and the colour times w of the weighted
// multiplications. A weight of 0 leaves the target as it is in every mode,
// so colour-keyed texels (alpha 0) need no alpha test here; a test of the
// weighted alpha would also drop whole pictures at small parameters.
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/image/draw_rules.h"

namespace tesra::graphics {

namespace {

using namespace platform;

// What stage 1 does to the source colour S before it is blended.
enum class Finish {
  None,        // S
  Complement,  // 1 - S
  Weigh,       // S w
};

struct ModeBlend {
  uint32_t sourceFactor, destFactor, op;
  Finish finish;
  bool usesParam;  // the vertex alpha (the parameter) weighs the source
};

// D the target, S the source colour, w its weight:
//   1 alpha              D + w (S - D)          S w + D (1 - w)
//   2 add                D + w S                S w + D
//   3 subtract           D - w S                D - S w
//   4 multiply           D S                    S D + D 0
//     with a weight      D (1 - w + w S)        (S w) D + D (1 - w)
//   10 inverse           D + w ((1 - S) - D)    (1 - S) w + D (1 - w)
//   11 multiply, alpha   D (1 - w + w S)        (S w) D + D (1 - w)
// Subtraction is the device's reverse subtraction (target minus source),
// which every device of the platform layer reports as native.
ModeBlend BlendOf(int mode, bool textureWeighs) {
  using namespace image;
  const bool weighs = BlendModeWeighsByParam(mode);
  switch (mode) {
    case kBlendModeAlpha: return {BlendSrcAlpha, BlendInvSrcAlpha, BlendOpAdd, Finish::None, weighs};
    case kBlendModeAdd: return {BlendSrcAlpha, BlendOne, BlendOpAdd, Finish::None, weighs};
    case kBlendModeSubtract: return {BlendSrcAlpha, BlendOne, BlendOpRevSubtract, Finish::None, weighs};
    case kBlendModeMultiply:
      if (textureWeighs)
        return {BlendDestColor, BlendInvSrcAlpha, BlendOpAdd, Finish::Weigh, weighs};
      return {BlendDestColor, BlendZero, BlendOpAdd, Finish::None, weighs};
    case kBlendModeInverse: return {BlendSrcAlpha, BlendInvSrcAlpha, BlendOpAdd, Finish::Complement, weighs};
    default: return {BlendDestColor, BlendInvSrcAlpha, BlendOpAdd, Finish::Weigh, weighs};
  }
}

void ApplyFinish(Finish finish) {
  switch (finish) {
    case Finish::None: DeviceSetStageState(1, StageColorOp, OpDisable); return;
    case Finish::Complement:
      DeviceSetStageState(1, StageColorOp, OpSelectArg1);
      DeviceSetStageState(1, StageColorArg1, ArgCurrent | ArgComplement);
      break;
    case Finish::Weigh:
      DeviceSetStageState(1, StageColorOp, OpModulate);
      DeviceSetStageState(1, StageColorArg1, ArgCurrent);
      DeviceSetStageState(1, StageColorArg2, ArgCurrent | ArgAlphaReplicate);
      break;
  }
  DeviceSetStageState(1, StageAlphaOp, OpSelectArg1);
  DeviceSetStageState(1, StageAlphaArg1, ArgCurrent);
}

}  // namespace

void ApplyBlendModeState(platform::DeviceTexture* texture, bool textureWeighs) {
  const DrawState& draw = CurrentDrawState();
  const ModeBlend blend = BlendOf(draw.blendMode, texture && textureWeighs);
  if (texture) {
    ApplyTextureColorStage(texture);
    // The weight: texture alpha (argument 1), vertex alpha (argument 2),
    // both, or neither (then no factor reads it).
    uint32_t alphaOp = OpSelectArg1;
    if (textureWeighs && blend.usesParam) alphaOp = OpModulate;
    else if (blend.usesParam) alphaOp = OpSelectArg2;
    DeviceSetStageState(0, StageAlphaOp, alphaOp);
    DeviceSetStageState(0, StageAlphaArg1, ArgTexture);
    DeviceSetStageState(0, StageAlphaArg2, ArgDiffuse);
  } else {
    // Rectangles: the vertex colour, already weighed by the brightness.
    DeviceSetTexture(0, nullptr);
    DeviceSetStageState(0, StageColorOp, OpSelectArg1);
    DeviceSetStageState(0, StageColorArg1, ArgDiffuse);
    DeviceSetStageState(0, StageAlphaOp, OpSelectArg1);
    DeviceSetStageState(0, StageAlphaArg1, ArgDiffuse);
  }
  ApplyFinish(blend.finish);
  DeviceSetRenderState(RenderStateShadeMode, ShadeFlat);
  DeviceSetRenderState(RenderStateAlphaTestEnable, 0);
  DeviceSetRenderState(RenderStateAlphaBlendEnable, 1);
  DeviceSetRenderState(RenderStateSrcBlend, blend.sourceFactor);
  DeviceSetRenderState(RenderStateDestBlend, blend.destFactor);
  DeviceSetRenderState(RenderStateBlendOp, blend.op);
}

}  // namespace tesra::graphics
