// The device-state cache: every setter of device state compares with what
// was last sent and returns at once when nothing changes, so that drawing
// sends only changes; a real change first draws the pending vertex batch.
// After a restore every known value is sent again. Also the initial device
// state and the state of untextured 2D drawing.
#include "engine/core/engine_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// Keeps a copy of the state last given to the Direct3D device and sends a call only when the value
// is unknown, differs from the copy or is being reapplied. The setters share one path: check the
// arguments, compare, flush the vertex batch, send, then record the value and mark it known. The
// flush has to come before the send, because the waiting vertices belong to the old state.
// PrepareDeviceState starts this from an empty batch and a reset cache, ReapplyDeviceState sends
// the known values again, and drawing code changes state through the same setters, since a direct
// device call would leave the copy out of step.
DeviceStateCache& Cache() { return State().device.cache; }
platform::RenderDevice* Device() { return DeviceRecord().device; }

// The depth range counts as well as the rectangle, so two viewports of equal size but different
// minZ or maxZ are sent separately.
bool SameViewport(const platform::DeviceViewport& a, const platform::DeviceViewport& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
         a.minZ == b.minZ && a.maxZ == b.maxZ;
}

bool SameRect(const platform::WindowRect& a, const platform::WindowRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Returns 0 when the target is set or was already set, and -1 without a device or colour surface
// or when the device refuses. A null depth surface is let through and compared like any other
// value, so changing only the depth surface also sends the call.
int DeviceSetRenderTarget(platform::DeviceSurface* colour, platform::DeviceSurface* depth) {
  DeviceStateCache& c = Cache();
  if (!Device() || !colour) return -1;
  if (c.targetKnown && !c.reapply && c.renderTarget == colour && c.depth == depth) return 0;
  FlushDrawBatch();
  int32_t result = platform::SetRenderTarget(Device(), colour, depth);
  c.renderTarget = colour;
  c.depth = depth;
  c.targetKnown = true;
  // The device puts its viewport and scissor onto the whole new target.
  platform::SurfaceDesc desc = platform::GetSurfaceDesc(colour);
  // Setting a target changes the viewport and scissor inside the device, so the cache is corrected
  // without sending anything. After switching to a 256 by 256 target, a request for the full 256
  // by 256 viewport is skipped, while one for 128 by 128 differs and is sent. Without this, a
  // viewport equal to the one used on the previous target would be skipped wrongly.
  c.viewport = platform::DeviceViewport{0, 0, desc.width, desc.height, 0.0f, 1.0f};
  c.viewportKnown = true;
  c.scissor = platform::WindowRect{0, 0, desc.width, desc.height};
  c.scissorKnown = true;
  return result == platform::DeviceOk ? 0 : -1;
}

int DeviceSetViewport(const platform::DeviceViewport& viewport) {
  DeviceStateCache& c = Cache();
  if (!Device()) return -1;
  if (c.viewportKnown && !c.reapply && SameViewport(c.viewport, viewport)) return 0;
  FlushDrawBatch();
  int32_t result = platform::SetViewport(Device(), viewport);
  // A refused viewport is not recorded, so the cache keeps the previous one and the same request
  // is tried again next time.
  if (result != platform::DeviceOk) {
    return LogWriteFormat("\203r\203\205\201[\203|\201[\203g\202\314\203Z\203b\203g\202\311\216\270\224s\202\265\202\334\202\265\202\275 ErrorCode %x",
                          static_cast<unsigned>(result));  // ビューポートのセットに失敗しました ErrorCode %x
  }
  c.viewport = viewport;
  c.viewportKnown = true;
  return 0;
}

void DeviceSetScissor(const platform::WindowRect& rect) {
  DeviceStateCache& c = Cache();
  if (!Device() || (c.scissorKnown && !c.reapply && SameRect(c.scissor, rect))) return;
  FlushDrawBatch();
  platform::SetScissorRect(Device(), rect);
  c.scissor = rect;
  c.scissorKnown = true;
}

// A null texture unbinds the stage and is cached like any other pointer. The known flag tells a
// stage set to null from one never set, so the first null after a reset is still sent.
void DeviceSetTexture(int stage, platform::DeviceTexture* texture) {
  DeviceStateCache& c = Cache();
  // The stage is an index into the cache arrays, so one out of range is dropped before it is used.
  if (!Device() || stage < 0 || stage >= platform::kTextureStages) return;
  if (c.textureKnown[stage] && !c.reapply && c.texture[stage] == texture) return;
  FlushDrawBatch();
  platform::SetTexture(Device(), stage, texture);
  c.texture[stage] = texture;
  c.textureKnown[stage] = true;
}

void DeviceSetVertexFormat(uint32_t layout) {
  DeviceStateCache& c = Cache();
  if (!Device() || (c.vertexFormatKnown && !c.reapply && c.vertexFormat == layout)) return;
  FlushDrawBatch();
  platform::SetVertexFormat(Device(), layout);
  c.vertexFormat = layout;
  c.vertexFormatKnown = true;
}

// The state number indexes the cache arrays directly and is checked first; a number outside them
// is ignored without a message.
void DeviceSetRenderState(platform::RenderState state, uint32_t value) {
  DeviceStateCache& c = Cache();
  if (!Device() || state < 0 || state >= platform::RenderStateCount) return;
  if (c.renderStateKnown[state] && !c.reapply && c.renderState[state] == value) return;
  FlushDrawBatch();
  platform::SetRenderState(Device(), state, value);
  c.renderState[state] = value;
  c.renderStateKnown[state] = true;
}

// Sampler values are kept per stage and per state, so changing a filter on stage 0 says nothing
// about stage 1.
void DeviceSetSamplerState(int stage, platform::SamplerState state, uint32_t value) {
  DeviceStateCache& c = Cache();
  if (!Device() || stage < 0 || stage >= platform::kTextureStages || state < 0 ||
      state >= platform::SamplerStateCount) {
    return;
  }
  if (c.samplerStateKnown[stage][state] && !c.reapply && c.samplerState[stage][state] == value)
    return;
  FlushDrawBatch();
  platform::SetSamplerState(Device(), stage, state, value);
  c.samplerState[stage][state] = value;
  c.samplerStateKnown[stage][state] = true;
}

void DeviceSetStageState(int stage, platform::TextureStageState state, uint32_t value) {
  DeviceStateCache& c = Cache();
  if (!Device() || stage < 0 || stage >= platform::kTextureStages || state < 0 ||
      state >= platform::TextureStageStateCount) {
    return;
  }
  if (c.stageStateKnown[stage][state] && !c.reapply && c.stageState[stage][state] == value) return;
  FlushDrawBatch();
  platform::SetTextureStageState(Device(), stage, state, value);
  c.stageState[stage][state] = value;
  c.stageStateKnown[stage][state] = true;
}

// Clears the copy only: nothing is sent and no waiting vertices are drawn, so the batch has to be
// dealt with beforehand, as PrepareDeviceState does.
void ResetDeviceStateCache() { Cache() = DeviceStateCache{}; }

// Meant to be called before a texture or surface is released; either argument may be null. The
// cache compares pointers, so a new object at the address of a released one would look already set
// and its call would be skipped.
void ForgetDeviceObjects(platform::DeviceTexture* texture, platform::DeviceSurface* surface) {
  DeviceStateCache& c = Cache();
  // Waiting vertices may still use the object, so they are drawn while it exists.
  FlushDrawBatch();
  for (int stage = 0; stage < platform::kTextureStages; ++stage) {
    // Only the known flag is cleared. That is enough to have the next set sent, and it keeps
    // ReapplyDeviceState from sending the old pointer.
    if (texture && c.texture[stage] == texture) c.textureKnown[stage] = false;
  }
  // The device puts a released target back to its back buffer.
  if (surface && c.renderTarget == surface)
    c.targetKnown = c.viewportKnown = c.scissorKnown = false;
}

// Sends again each value marked as known, for use after the device has lost its state. Values
// never set stay unset.
void ReapplyDeviceState() {
  DeviceStateCache& c = Cache();
  if (!Device()) return;
  FlushDrawBatch();
  // While this is true the setters skip their comparison. Otherwise every value would match the
  // cache and nothing would be sent.
  c.reapply = true;
  // A copy: each setter writes back into the cache as it goes.
  const DeviceStateCache known = c;
  // The target goes first because setting it resets the viewport and scissor, both in the device
  // and in the cache. With a 640 by 480 target and a scissor of 10, 10, 100, 100, this call
  // changes the cached scissor to 0, 0, 640, 480; the copy still holds the smaller one, which is
  // sent after it.
  if (known.targetKnown) DeviceSetRenderTarget(known.renderTarget, known.depth);
  if (known.viewportKnown) DeviceSetViewport(known.viewport);
  if (known.scissorKnown) DeviceSetScissor(known.scissor);
  for (int stage = 0; stage < platform::kTextureStages; ++stage) {
    if (known.textureKnown[stage]) DeviceSetTexture(stage, known.texture[stage]);
    for (int state = 0; state < platform::SamplerStateCount; ++state) {
      if (known.samplerStateKnown[stage][state]) {
        DeviceSetSamplerState(stage, static_cast<platform::SamplerState>(state),
                              known.samplerState[stage][state]);
      }
    }
    for (int state = 0; state < platform::TextureStageStateCount; ++state) {
      if (known.stageStateKnown[stage][state]) {
        DeviceSetStageState(stage, static_cast<platform::TextureStageState>(state),
                            known.stageState[stage][state]);
      }
    }
  }
  for (int state = 0; state < platform::RenderStateCount; ++state) {
    if (known.renderStateKnown[state]) {
      DeviceSetRenderState(static_cast<platform::RenderState>(state), known.renderState[state]);
    }
  }
  if (known.vertexFormatKnown) DeviceSetVertexFormat(known.vertexFormat);
  // Back to comparing; left on, every later setter call would flush the batch and go to the
  // device.
  c.reapply = false;
}

// Mode 1 is bilinear without mipmaps and mode 2 is anisotropic when shrinking, with linear
// filtering between mipmaps. Every other value, 0 included, keeps point sampling. The filters are
// set on all stages so that a second texture is sampled like the first.
void ApplyDrawModeFilters(int drawMode) {
  uint32_t mag = platform::FilterPoint, min = platform::FilterPoint, mip = platform::FilterNone;
  if (drawMode == 1) {
    mag = min = platform::FilterLinear;
  } else if (drawMode == 2) {
    mag = platform::FilterLinear;
    min = platform::FilterAnisotropic;
    mip = platform::FilterLinear;
  }
  for (int stage = 0; stage < platform::kTextureStages; ++stage) {
    DeviceSetSamplerState(stage, platform::SamplerMagFilter, mag);
    DeviceSetSamplerState(stage, platform::SamplerMinFilter, min);
    DeviceSetSamplerState(stage, platform::SamplerMipFilter, mip);
  }
}

// Brings the device to the starting state of 2D drawing. Batch and cache are reset before any
// setter runs, since values remembered from earlier could make the setters skip calls that are
// needed now.
void PrepareDeviceState() {
  GraphicsState& g = State();
  RenderDeviceRecord& d = DeviceRecord();
  if (!d.device) return;
  ResetDrawBatch();
  ResetDeviceStateCache();
  // Drawing goes to the sub back buffer when there is one, otherwise straight to the back buffer.
  DeviceSetRenderTarget(d.subBackBuffer ? d.subBackBuffer : d.backBuffer, d.depthBuffer);
  g.device.origin = TargetOrigin{0, 0};
  for (int stage = 0; stage < platform::kTextureStages; ++stage) {
    DeviceSetTexture(stage, nullptr);
    DeviceSetSamplerState(stage, platform::SamplerAddressU, platform::AddressClamp);
    DeviceSetSamplerState(stage, platform::SamplerAddressV, platform::AddressClamp);
    DeviceSetSamplerState(stage, platform::SamplerMaxAnisotropy,
                          static_cast<uint32_t>(g.draw.maxAnisotropy));
  }
  ApplyDrawModeFilters(g.draw.drawMode);
  // Only blend modes other than 0 switch the second texture stage on.
  DeviceSetStageState(1, platform::StageColorOp, platform::OpDisable);
  DeviceSetRenderState(platform::RenderStateCullMode, platform::CullNone);
  DeviceSetRenderState(platform::RenderStateShadeMode, platform::ShadeFlat);
  DeviceSetRenderState(platform::RenderStateDitherEnable, 0);
  DeviceSetRenderState(platform::RenderStateFogEnable, 0);
  DeviceSetRenderState(platform::RenderStateLighting, 0);
  // 2D drawing uses no depth test (the device was made with it on).
  DeviceSetRenderState(platform::RenderStateZEnable, 0);
  // The draw area cuts drawing through the scissor rectangle.
  DeviceSetRenderState(platform::RenderStateScissorTestEnable, 1);
  // Set after the target, which would overwrite both. When the target is exactly as large as the
  // screen, the cache already holds these values and neither call reaches the device.
  DeviceSetViewport(platform::DeviceViewport{0, 0, g.screenWidth, g.screenHeight, 0.0f, 1.0f});
  DeviceSetScissor(platform::WindowRect{0, 0, g.screenWidth, g.screenHeight});
}

// Binds the texture to stage 0 and sets how its colour is made. At full brightness the texel is
// taken as it is; otherwise it is multiplied by the vertex colour, so a texel value of 200 with a
// vertex value of 128 gives about 100. Alpha operations, stage 1 and blending are left alone and
// must be set by the caller.
void ApplyTextureColorStage(platform::DeviceTexture* texture) {
  const DrawState& draw = CurrentDrawState();
  DeviceSetTexture(0, texture);
  const bool white = draw.brightRed == 255 && draw.brightGreen == 255 && draw.brightBlue == 255;
  DeviceSetStageState(0, platform::StageColorOp, white ? platform::OpSelectArg1 : platform::OpModulate);
  DeviceSetStageState(0, platform::StageColorArg1, platform::ArgTexture);
  DeviceSetStageState(0, platform::StageColorArg2, platform::ArgDiffuse);
}

// Makes colour and alpha come from the vertices alone. It also turns off the second stage,
// blending and alpha test, which earlier textured drawing may have left on; a caller that wants
// blending must enable it afterwards.
void ApplyUntexturedState() {
  DeviceSetTexture(0, nullptr);
  DeviceSetStageState(0, platform::StageColorOp, platform::OpSelectArg1);
  DeviceSetStageState(0, platform::StageColorArg1, platform::ArgDiffuse);
  DeviceSetStageState(0, platform::StageAlphaOp, platform::OpSelectArg1);
  DeviceSetStageState(0, platform::StageAlphaArg1, platform::ArgDiffuse);
  DeviceSetStageState(1, platform::StageColorOp, platform::OpDisable);
  DeviceSetRenderState(platform::RenderStateShadeMode, platform::ShadeFlat);
  DeviceSetRenderState(platform::RenderStateAlphaBlendEnable, 0);
  DeviceSetRenderState(platform::RenderStateAlphaTestEnable, 0);
}

}  // namespace tesra::graphics
