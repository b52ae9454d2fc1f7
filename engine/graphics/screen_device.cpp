// Screen control on the render device: the render target of a draw-target
// value (for an image derived from another, the rectangle of the parent's
// surface it shows, reached through the target origin), the draw area as
// viewport and scissor rectangle, clearing, and presenting through the
// device with its pacing.
#include <algorithm>

#include "engine/core/engine_state.h"
#include "engine/core/window_link.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/graphics/screen.h"
#include "engine/input/input_record_format.h"
#include "engine/platform/present.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {
// A present that returns sooner than this did not wait for the display.
constexpr uint64_t kUnpacedPresentMicroseconds = 500;
}  // namespace

void SetDeviceTargetFor(int target) {
  RenderDeviceRecord& d = DeviceRecord();
  FlushDrawBatch();
  if (!d.device) return;
  TargetOrigin& origin = State().device.origin;
  if (target <= kScreenBack && target >= kScreenUnsizedFront) {
    DeviceSetRenderTarget(d.subBackBuffer ? d.subBackBuffer : d.backBuffer, d.depthBuffer);
    origin = TargetOrigin{0, 0};
    return;
  }
  // An image: its render-target surface, with the screen's depth buffer
  // when the image is no larger than the screen. A derived image is the
  // part of that surface where its first piece starts.
  ImageRecord* record = FindImage(target);
  if (!record || record->pieceCount == 0 || !record->pieces[0].tile->surface) return;
  const GraphicsState& g = State();
  bool fits = record->width <= g.screenWidth && record->height <= g.screenHeight;
  const DrawPiece& first = record->pieces[0];
  DeviceSetRenderTarget(first.tile->surface, fits ? d.depthBuffer : nullptr);
  origin = TargetOrigin{first.sourceX - first.destX, first.sourceY - first.destY};
}

void SetDeviceDrawArea(int left, int top, int right, int bottom) {
  if (!DeviceExists()) return;
  const TargetOrigin& o = State().device.origin;
  DeviceSetViewport(platform::DeviceViewport{o.x + left, o.y + top, right - left, bottom - top, 0.0f, 1.0f});
  DeviceSetScissor(platform::WindowRect{o.x + left, o.y + top, o.x + right, o.y + bottom});
}

int ClearDeviceTarget(const platform::WindowRect* rect) {
  GraphicsState& g = State();
  RenderDeviceRecord& d = DeviceRecord();
  if (!d.device) return 0;
  FlushDrawBatch();
  // The whole target, so that the draw area does not limit the clear (the
  // device cuts the rectangle to it).
  const TargetOrigin& o = g.device.origin;
  DeviceSetViewport(platform::DeviceViewport{o.x, o.y, g.targetWidth, g.targetHeight, 0.0f, 1.0f});
  const BackgroundColor& c = g.background;
  uint32_t color = static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 |
                   static_cast<uint32_t>(c.blue);
  uint32_t planes = platform::ClearTarget | (d.depthBuffer ? platform::ClearZBuffer : 0);
  // The rectangle in the surface's pixels, cut to the target first so that
  // moving it cannot overflow.
  platform::WindowRect moved{};
  if (rect) {
    auto cut = [](int value, int limit) { return std::clamp(value, 0, limit); };
    moved = platform::WindowRect{
        o.x + cut(rect->left, g.targetWidth), o.y + cut(rect->top, g.targetHeight),
        o.x + cut(rect->right, g.targetWidth), o.y + cut(rect->bottom, g.targetHeight)};
  }
  platform::Clear(d.device, rect ? 1 : 0, rect ? &moved : nullptr, planes, color, 1.0f, 0);
  const DrawArea& area = g.drawArea;
  SetDeviceDrawArea(area.left, area.top, area.right, area.bottom);
  return 0;
}

bool DeviceScreenChecksum(const platform::WindowRect& rect, uint32_t* checksum) {
  RenderDeviceRecord& d = DeviceRecord();
  FlushDrawBatch();
  if (!d.device) return false;
  platform::DeviceSurface* screen = d.subBackBuffer ? d.subBackBuffer : d.backBuffer;
  platform::LockedRect locked{};
  if (!screen || !platform::LockSurface(screen, &rect, true, &locked)) return false;
  int format = platform::GetSurfaceDesc(screen).format;
  size_t rowBytes = static_cast<size_t>(rect.right - rect.left) *
                    (format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ? 4 : 2);
  uint32_t hash = input::kChecksumStart;
  for (int y = 0; y < rect.bottom - rect.top; ++y) {
    hash = input::ChecksumBytes(hash, static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                                rowBytes);
  }
  platform::UnlockSurface(screen);
  *checksum = hash;
  return true;
}

int PresentOnDevice(const platform::WindowRect& source, const platform::WindowRect& dest) {
  GraphicsState& g = State();
  RenderDeviceRecord& d = DeviceRecord();
  FlushDrawBatch();
  if (!d.device) return 0;
  if (d.subBackBuffer &&
      !platform::StretchRect(d.device, d.subBackBuffer, nullptr, d.backBuffer, nullptr, false)) {
    return -1;
  }
  const core::EngineSettings& settings = core::Settings();
  bool waitBlank = WaitVerticalBlankEnabled();
  // A display that gives the device no pacing (a virtual one, or a window
  // system without swap control) is waited for as in software mode.
  bool paced = d.caps.presentWaitsForVerticalBlank;
  if (waitBlank && !paced) WaitVerticalBlank();
  uint64_t start = platform::VerticalBlankClock();
  bool rectangles = settings.windowMode || g.emulation320x240;
  int32_t result = platform::Present(d.device, rectangles ? &source : nullptr, rectangles ? &dest : nullptr);
  // A device the driver reset is made again at once, as an activation
  // would: the frame is dropped and the next one shows the pictures again.
  if (result == platform::DeviceErrorDeviceLost) return RestoreLostDeviceAtPresent();
  if (result != platform::DeviceOk) return -1;
  uint64_t took = platform::VerticalBlankClock() - start;
  if (core::RunsWhileInactive() && waitBlank && paced && took < kUnpacedPresentMicroseconds)
    WaitVerticalBlank();
  return 0;
}

}  // namespace tesra::graphics
