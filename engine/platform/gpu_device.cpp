// The calls of the GPU device: each checks the handle it is given and hands
// the call to the backend that made the handle, so that a device, its
// surfaces and textures stay with one backend even when a test changes the
// active one meanwhile. Null handles get the failure answer of their call.
#include "engine/platform/gpu_device.h"

#include "engine/platform/gpu_device_backend.h"

namespace tesra::platform {

namespace {

// Routes each call on an opaque handle to a virtual method of GpuDeviceBackend. A render system is
// opened through the active backend; from then on the backend pointer stored in the handle
// decides, so devices come from their system's backend, and surfaces and textures are reached
// through the device's or their own. The display format queries go to the window system instead.
// The one piece of state here is chosenBackend, where null stands for the OpenGL backend; it is
// stored as given and never deleted here, so a chosen backend must outlive its use.
GpuDeviceBackend* chosenBackend = nullptr;

// Bits per pixel as display modes report them. X1R5G5B5 counts as 15, leaving out its unused bit,
// which keeps its modes apart from the 16-bit ones of R5G6B5.
int DepthOfFormat(int format) {
  switch (format) {
    case DeviceFormatX8R8G8B8: return 32;
    case DeviceFormatR5G6B5: return 16;
    case DeviceFormatX1R5G5B5: return 15;
    default: return 0;
  }
}

}  // namespace

// The choice is looked up on every call, so a change takes effect at the next OpenRenderSystem or
// EndRenderDriver.
GpuDeviceBackend& ActiveGpuBackend() { return chosenBackend ? *chosenBackend : GlGpuBackend(); }

void UseGpuBackend(GpuDeviceBackend* backend) { chosenBackend = backend; }

RenderSystem* OpenRenderSystem(Window* window, RenderSystemFailure* failure) {
  // No handle exists yet to name a backend, so this is where the active one gets fixed for
  // everything made from the system.
  return ActiveGpuBackend().OpenRenderSystem(window, failure);
}

void CloseRenderSystem(RenderSystem* system) {
  // The backend pointer is read out of the record before the call starts, so the backend is free
  // to destroy the record inside it.
  if (system) system->backend->CloseRenderSystem(system);
}

// The desktop's formats are the window system's, whichever backend makes
// the devices.
int DisplayFormat(RenderSystem*) {
  DesktopInfo desktop{};
  // A desktop that cannot be read gives the same answer as one with an unsupported depth; callers
  // cannot tell the two apart.
  if (!GetDesktopInfo(&desktop)) return DeviceFormatUnknown;
  switch (desktop.depth) {
    case 32:
    case 24: return DeviceFormatX8R8G8B8;
    case 16: return DeviceFormatR5G6B5;
    case 15: return DeviceFormatX1R5G5B5;
    default: return DeviceFormatUnknown;
  }
}

// Compares modes by depth alone: for DeviceFormatR5G6B5 the depth is 16, so modes of 16, 32 and 16
// bits give 2. Modes that differ only in size each count.
int DisplayModeCountInFormat(RenderSystem*, int format) {
  int depth = DepthOfFormat(format);
  int count = 0;
  for (int i = 0, modes = DisplayModeCount(); i < modes; ++i) {
    DisplayMode mode{};
    // A mode that cannot be read is skipped and the loop goes on, so one failure does not hide the
    // modes after it.
    if (GetDisplayMode(i, &mode) && mode.depth == depth) count += 1;
  }
  return count;
}

bool GetAdapterIdentifier(RenderSystem* system, DeviceIdentifier* identifier) {
  // The tests run left to right and stop at the first null, so the backend is reached only with
  // both pointers set; otherwise the identifier is left untouched.
  return system && identifier && system->backend->GetAdapterIdentifier(system, identifier);
}

// Takes no handle, so it reaches whichever backend is active now. To end the driver of the current
// backend, call it before UseGpuBackend switches to another.
void EndRenderDriver() { ActiveGpuBackend().EndRenderDriver(); }

RenderDevice* CreateDevice(RenderSystem* system, const DeviceParams& params) {
  return system ? system->backend->CreateDevice(system, params) : nullptr;
}

void ReleaseDevice(RenderDevice* device) {
  if (device) device->backend->ReleaseDevice(device);
}

void GetDeviceCaps(RenderDevice* device, DeviceCaps* caps) {
  if (!caps) return;
  // Without a device the caps are zeroed rather than left as they were, so the caller reads size
  // limits of 0 and no shader versions instead of stale values.
  if (device) device->backend->GetDeviceCaps(device, caps);
  else *caps = DeviceCaps{};
}

void GetDeviceIdentifier(RenderDevice* device, DeviceIdentifier* identifier) {
  if (!identifier) return;
  if (device) device->backend->GetDeviceIdentifier(device, identifier);
  else *identifier = DeviceIdentifier{};
}

bool CheckDeviceFormat(RenderDevice* device, int adapterFormat, uint32_t usage, int format) {
  // False also answers a null device, so it does not by itself prove that the format is
  // unsupported.
  return device && device->backend->CheckDeviceFormat(device, adapterFormat, usage, format);
}

bool CheckDepthStencilMatch(RenderDevice* device, int adapterFormat, int renderTargetFormat, int depthFormat) {
  return device && device->backend->CheckDepthStencilMatch(device, adapterFormat, renderTargetFormat, depthFormat);
}

DeviceSurface* GetBackBuffer(RenderDevice* device) {
  return device ? device->backend->GetBackBuffer(device) : nullptr;
}

DeviceSurface* CreateDepthSurface(RenderDevice* device, int width, int height, int format) {
  return device ? device->backend->CreateDepthSurface(device, width, height, format) : nullptr;
}

DeviceSurface* CreateRenderTargetSurface(RenderDevice* device, int width, int height, int format) {
  return device ? device->backend->CreateRenderTargetSurface(device, width, height, format) : nullptr;
}

DeviceSurface* CreateSystemSurface(RenderDevice* device, int width, int height, int format) {
  return device ? device->backend->CreateSystemSurface(device, width, height, format) : nullptr;
}

void ReleaseSurface(DeviceSurface* surface) {
  if (surface) surface->backend->ReleaseSurface(surface);
}

SurfaceDesc GetSurfaceDesc(DeviceSurface* surface) {
  return surface ? surface->backend->GetSurfaceDesc(surface) : SurfaceDesc{0, 0, DeviceFormatUnknown};
}

bool LockSurface(DeviceSurface* surface, const WindowRect* rect, bool readOnly, LockedRect* locked) {
  // A null rect is passed on because it means the whole surface; locked must be set, as the result
  // is written there.
  return surface && locked && surface->backend->LockSurface(surface, rect, readOnly, locked);
}

void UnlockSurface(DeviceSurface* surface) {
  if (surface) surface->backend->UnlockSurface(surface);
}

bool StretchRect(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                 DeviceSurface* dest, const WindowRect* destRect, bool linear) {
  // Only the device is checked and picks the backend. Both surfaces must come from that same
  // backend, since it treats handles as its own records.
  return device && device->backend->StretchRect(device, source, sourceRect, dest, destRect, linear);
}

bool UpdateSurface(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                   DeviceSurface* dest, int x, int y) {
  return device && device->backend->UpdateSurface(device, source, sourceRect, dest, x, y);
}

bool GetRenderTargetData(RenderDevice* device, DeviceSurface* renderTarget, DeviceSurface* dest) {
  return device && device->backend->GetRenderTargetData(device, renderTarget, dest);
}

bool ColorFill(RenderDevice* device, DeviceSurface* surface, const WindowRect* rect, uint32_t color) {
  return device && device->backend->ColorFill(device, surface, rect, color);
}

DeviceTexture* CreateTexture(RenderDevice* device, int width, int height, int levels, uint32_t usage,
                             int format) {
  return device ? device->backend->CreateTexture(device, width, height, levels, usage, format) : nullptr;
}

void ReleaseTexture(DeviceTexture* texture) {
  if (texture) texture->backend->ReleaseTexture(texture);
}

int TextureLevelCount(DeviceTexture* texture) {
  return texture ? texture->backend->TextureLevelCount(texture) : 0;
}

DeviceSurface* GetTextureSurface(DeviceTexture* texture, int level) {
  return texture ? texture->backend->GetTextureSurface(texture, level) : nullptr;
}

bool LockTexture(DeviceTexture* texture, int level, const WindowRect* rect, LockedRect* locked) {
  return texture && locked && texture->backend->LockTexture(texture, level, rect, locked);
}

void UnlockTexture(DeviceTexture* texture, int level) {
  if (texture) texture->backend->UnlockTexture(texture, level);
}

int32_t SetRenderTarget(RenderDevice* device, DeviceSurface* colour, DeviceSurface* depth) {
  // A null depth is a valid request for no depth buffer, so it goes through unchecked.
  return device ? device->backend->SetRenderTarget(device, colour, depth) : DeviceErrorInvalidCall;
}

int32_t SetViewport(RenderDevice* device, const DeviceViewport& viewport) {
  return device ? device->backend->SetViewport(device, viewport) : DeviceErrorInvalidCall;
}

void SetScissorRect(RenderDevice* device, const WindowRect& rect) {
  if (device) device->backend->SetScissorRect(device, rect);
}

int32_t Clear(RenderDevice* device, int rectCount, const WindowRect* rects, uint32_t flags, uint32_t color,
              float z, uint32_t stencil) {
  return device ? device->backend->Clear(device, rectCount, rects, flags, color, z, stencil)
                : DeviceErrorInvalidCall;
}

void SetRenderState(RenderDevice* device, RenderState state, uint32_t value) {
  if (device) device->backend->SetRenderState(device, state, value);
}

void SetSamplerState(RenderDevice* device, int stage, SamplerState state, uint32_t value) {
  if (device) device->backend->SetSamplerState(device, stage, state, value);
}

void SetTextureStageState(RenderDevice* device, int stage, TextureStageState state, uint32_t value) {
  if (device) device->backend->SetTextureStageState(device, stage, state, value);
}

void SetTexture(RenderDevice* device, int stage, DeviceTexture* texture) {
  // A null texture is passed on, as it clears the stage; only a null device makes the call do
  // nothing.
  if (device) device->backend->SetTexture(device, stage, texture);
}

void SetVertexFormat(RenderDevice* device, uint32_t layout) {
  if (device) device->backend->SetVertexFormat(device, layout);
}

int32_t DrawPrimitive(RenderDevice* device, PrimitiveType type, int primitiveCount, const void* vertices,
                      int stride) {
  return device ? device->backend->DrawPrimitive(device, type, primitiveCount, vertices, stride)
                : DeviceErrorInvalidCall;
}

int32_t Present(RenderDevice* device, const WindowRect* sourceRect, const WindowRect* destRect) {
  // A null device reports an invalid call, not a lost device, so callers that test for
  // DeviceErrorDeviceLost do not mistake one for the other.
  return device ? device->backend->Present(device, sourceRect, destRect) : DeviceErrorInvalidCall;
}

int32_t TestPresent(RenderDevice* device) {
  return device ? device->backend->TestPresent(device) : DeviceErrorInvalidCall;
}

DeviceCallCounts GetDeviceCallCounts(RenderDevice* device) {
  return device ? device->backend->GetDeviceCallCounts(device) : DeviceCallCounts{};
}

}  // namespace tesra::platform
