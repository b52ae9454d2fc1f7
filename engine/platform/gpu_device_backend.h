// Inside of the GPU device interface: the records every handle of
// gpu_device.h starts with, and the backend every device call ends in. The
// calls of gpu_device.h check their handles and hand the call to the backend
// that made the handle (gpu_device.cpp); a backend turns them into a real
// device (gl/) or only keeps records and counts (null_gpu/).
#pragma once

#include <cstdint>

#include "engine/platform/gpu_device.h"

namespace tesra::platform {

class GpuDeviceBackend;

// What every handle starts with: the backend that made it. A backend's own
// record derives from these.
struct RenderSystem {
  GpuDeviceBackend* backend;
};
struct RenderDevice {
  GpuDeviceBackend* backend;
};
struct DeviceSurface {
  GpuDeviceBackend* backend;
};
struct DeviceTexture {
  GpuDeviceBackend* backend;
};

// The calls of gpu_device.h with the same meaning, but for the desktop's
// formats (the front reads them off the window system for every backend).
// Handles given to a backend are its own and never null (the front answers
// for null ones).
class GpuDeviceBackend {
 public:
  virtual ~GpuDeviceBackend() = default;

  virtual RenderSystem* OpenRenderSystem(Window* window, RenderSystemFailure* failure) = 0;
  virtual void CloseRenderSystem(RenderSystem* system) = 0;
  virtual bool GetAdapterIdentifier(RenderSystem* system, DeviceIdentifier* identifier) = 0;
  virtual void EndRenderDriver() = 0;

  virtual RenderDevice* CreateDevice(RenderSystem* system, const DeviceParams& params) = 0;
  virtual void ReleaseDevice(RenderDevice* device) = 0;
  virtual void GetDeviceCaps(RenderDevice* device, DeviceCaps* caps) = 0;
  virtual void GetDeviceIdentifier(RenderDevice* device, DeviceIdentifier* identifier) = 0;
  virtual bool CheckDeviceFormat(RenderDevice* device, int adapterFormat, uint32_t usage, int format) = 0;
  virtual bool CheckDepthStencilMatch(RenderDevice* device, int adapterFormat, int renderTargetFormat,
                                      int depthFormat) = 0;

  virtual DeviceSurface* GetBackBuffer(RenderDevice* device) = 0;
  virtual DeviceSurface* CreateDepthSurface(RenderDevice* device, int width, int height, int format) = 0;
  virtual DeviceSurface* CreateRenderTargetSurface(RenderDevice* device, int width, int height,
                                                   int format) = 0;
  virtual DeviceSurface* CreateSystemSurface(RenderDevice* device, int width, int height, int format) = 0;
  virtual void ReleaseSurface(DeviceSurface* surface) = 0;
  virtual SurfaceDesc GetSurfaceDesc(DeviceSurface* surface) = 0;
  virtual bool LockSurface(DeviceSurface* surface, const WindowRect* rect, bool readOnly,
                           LockedRect* locked) = 0;
  virtual void UnlockSurface(DeviceSurface* surface) = 0;
  virtual bool StretchRect(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                           DeviceSurface* dest, const WindowRect* destRect, bool linear) = 0;
  virtual bool UpdateSurface(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                             DeviceSurface* dest, int x, int y) = 0;
  virtual bool GetRenderTargetData(RenderDevice* device, DeviceSurface* renderTarget,
                                   DeviceSurface* dest) = 0;
  virtual bool ColorFill(RenderDevice* device, DeviceSurface* surface, const WindowRect* rect,
                         uint32_t color) = 0;

  virtual DeviceTexture* CreateTexture(RenderDevice* device, int width, int height, int levels,
                                       uint32_t usage, int format) = 0;
  virtual void ReleaseTexture(DeviceTexture* texture) = 0;
  virtual int TextureLevelCount(DeviceTexture* texture) = 0;
  virtual DeviceSurface* GetTextureSurface(DeviceTexture* texture, int level) = 0;
  virtual bool LockTexture(DeviceTexture* texture, int level, const WindowRect* rect,
                           LockedRect* locked) = 0;
  virtual void UnlockTexture(DeviceTexture* texture, int level) = 0;

  virtual int32_t SetRenderTarget(RenderDevice* device, DeviceSurface* colour, DeviceSurface* depth) = 0;
  virtual int32_t SetViewport(RenderDevice* device, const DeviceViewport& viewport) = 0;
  virtual void SetScissorRect(RenderDevice* device, const WindowRect& rect) = 0;
  virtual int32_t Clear(RenderDevice* device, int rectCount, const WindowRect* rects, uint32_t flags,
                        uint32_t color, float z, uint32_t stencil) = 0;
  virtual void SetRenderState(RenderDevice* device, RenderState state, uint32_t value) = 0;
  virtual void SetSamplerState(RenderDevice* device, int stage, SamplerState state, uint32_t value) = 0;
  virtual void SetTextureStageState(RenderDevice* device, int stage, TextureStageState state,
                                    uint32_t value) = 0;
  virtual void SetTexture(RenderDevice* device, int stage, DeviceTexture* texture) = 0;
  virtual void SetVertexFormat(RenderDevice* device, uint32_t layout) = 0;
  virtual int32_t DrawPrimitive(RenderDevice* device, PrimitiveType type, int primitiveCount,
                                const void* vertices, int stride) = 0;

  virtual int32_t Present(RenderDevice* device, const WindowRect* sourceRect, const WindowRect* destRect) = 0;
  virtual int32_t TestPresent(RenderDevice* device) = 0;
  virtual DeviceCallCounts GetDeviceCallCounts(RenderDevice* device) = 0;
};

// The backend new render systems are opened with: the OpenGL one unless a
// test chose the null device.
GpuDeviceBackend& ActiveGpuBackend();
GpuDeviceBackend& GlGpuBackend();
GpuDeviceBackend& NullGpuBackend();
// Null: back to the OpenGL backend. Handles made before keep their backend.
void UseGpuBackend(GpuDeviceBackend* backend);

}  // namespace tesra::platform
