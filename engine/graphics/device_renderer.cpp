// The device renderer: the operations of the renderer table on the render
// device, through the vertex batch (draw_rect_device.cpp,
// draw_image_device.cpp) and the device's screen control
// (screen_device.cpp).
#include "engine/core/engine_state.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/graphics/renderer.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// Images sampled bilinearly are not mirrored texel on pixel.
constexpr int kDrawModeBilinear = 1;

bool CanDraw(const DrawCall&) { return true; }

int DrawRect(const DrawCall&, int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  return DrawRectOnDevice(x1, y1, x2, y2, color, fill);
}

int DrawImage(const DrawCall& call, int x, int y) {
  return DrawImageOnDevice(call.record, x, y, call.transparent);
}

int DrawImageMirrored(const DrawCall& call, int x, int y) {
  // The integer-rectangle stretch: texels on pixels unless bilinear.
  const float left = static_cast<float>(x), right = left + static_cast<float>(call.record->width);
  return DrawImageStretchedOnDevice(call.record, right, static_cast<float>(y), left,
                                    static_cast<float>(y) + static_cast<float>(call.record->height),
                                    call.transparent, CurrentDrawState().drawMode != kDrawModeBilinear);
}

int DrawImageStretched(const DrawCall& call, float left, float top, float right, float bottom) {
  return DrawImageStretchedOnDevice(call.record, left, top, right, bottom, call.transparent, false);
}

int DrawImageCentred(const DrawCall& call, float x, float y, double scale, double angle, int mirror) {
  return DrawImageCentredOnDevice(call.record, x, y, scale, angle, call.transparent, mirror);
}

int DrawImageQuad(const DrawCall& call, const float (&corners)[4][2]) {
  return DrawImageQuadOnDevice(call.record, corners, call.transparent);
}

int Clear(const ScreenRect* rect) {
  if (!rect) return ClearDeviceTarget(nullptr);
  platform::WindowRect area{rect->left, rect->top, rect->right, rect->bottom};
  return ClearDeviceTarget(&area);
}

// The device draws into one texture at a time: an image spread over
// several is refused rather than cut to its first.
bool AcceptsTarget(const ImageRecord* record) {
  if (record->pieceCount == 1) return true;
  LogWrite("\225`\211\346\221\316\217\333\202\311\202\267\202\351\211\346\221\234\202\252\210\352\226\207\202\314\203e\203N\203X\203`\203\203\202\311\216\373\202\334\202\350\202\334\202\271\202\361\n");  // 描画対象にする画像が一枚のテクスチャに収まりません\n
  return false;
}

void SetDrawArea(const DrawArea& area) {
  if (!area.empty) SetDeviceDrawArea(area.left, area.top, area.right, area.bottom);
}

// Full screen on the device draws the front screen in the sub back buffer.
void FrontScreenTick() {
  if (!core::Settings().windowMode) MakeSubBackBuffer();
}

constexpr Renderer kDevice{
    "device",    "HARDWARE",       false,         &CanDraw,         &DrawRect,     &DrawImage,        &DrawImageMirrored,
    &DrawImageStretched, &DrawImageCentred, &DrawImageQuad, &Clear, &AcceptsTarget,
    &SetDeviceTargetFor, &SetDrawArea, &ApplyDrawModeFilters, &PresentOnDevice, &FrontScreenTick,
    &DeviceScreenChecksum, &ReadBackBuffer, nullptr, nullptr};

}  // namespace

const Renderer& DeviceRenderer() { return kDevice; }

}  // namespace tesra::graphics
