// The OpenGL device as a backend of the device calls: every handle the
// front hands over was made here, so it is this backend's own record.
#include "engine/platform/gl/gl_device.h"

namespace tesra::platform::gl {

namespace {

// Turns virtual device calls into calls of the free functions in namespace gl, changing only the
// static type of the handles. A call arrives with base-class pointers, an Own overload casts each
// one down to its Gl type, and the gl function of the same name does the work and supplies the
// result. The adapter object has no fields, so whatever must last between calls lives behind the
// handles or in the gl functions. The rest of the program reaches it through GlGpuBackend, as the
// class itself is local to this file.
GlSystem* Own(RenderSystem* system) { return static_cast<GlSystem*>(system); }
// The overload is picked by the pointer's static type, and the cast has no check at run time: a
// handle made by another backend would compile here and be undefined behaviour on first use. A
// null pointer stays null through static_cast, so the gl function sees the same null the caller
// passed.
GlDevice* Own(RenderDevice* device) { return static_cast<GlDevice*>(device); }
GlSurface* Own(DeviceSurface* surface) { return static_cast<GlSurface*>(surface); }
GlTexture* Own(DeviceTexture* texture) { return static_cast<GlTexture*>(texture); }

// Each override has the name of the function it forwards to, which makes the gl:: prefix
// necessary. Without it, lookup inside the class finds the member first, and since a GlDevice*
// converts back to RenderDevice*, the call would still compile and recurse until the stack ran
// out.
class GlBackend final : public GpuDeviceBackend {
 public:
  RenderSystem* OpenRenderSystem(Window* window, RenderSystemFailure* failure) override {
    return gl::OpenRenderSystem(window, failure);
  }
  void CloseRenderSystem(RenderSystem* system) override { gl::CloseRenderSystem(Own(system)); }
  bool GetAdapterIdentifier(RenderSystem* system, DeviceIdentifier* identifier) override {
    return gl::GetAdapterIdentifier(Own(system), identifier);
  }
  void EndRenderDriver() override { gl::EndRenderDriver(); }

  RenderDevice* CreateDevice(RenderSystem* system, const DeviceParams& params) override {
    // The pointer handed out here comes back to Own in every later device call, so
    // gl::CreateDevice must return either null or a real GlDevice.
    return gl::CreateDevice(Own(system), params);
  }
  void ReleaseDevice(RenderDevice* device) override { gl::ReleaseDevice(Own(device)); }
  void GetDeviceCaps(RenderDevice* device, DeviceCaps* caps) override { gl::GetDeviceCaps(Own(device), caps); }
  void GetDeviceIdentifier(RenderDevice* device, DeviceIdentifier* identifier) override {
    gl::GetDeviceIdentifier(Own(device), identifier);
  }
  bool CheckDeviceFormat(RenderDevice* device, int adapterFormat, uint32_t usage, int format) override {
    return gl::CheckDeviceFormat(Own(device), adapterFormat, usage, format);
  }
  bool CheckDepthStencilMatch(RenderDevice* device, int adapterFormat, int renderTargetFormat,
                              int depthFormat) override {
    // Three ints in a row: swapping two of the formats would still compile, so their order has to
    // be kept by hand.
    return gl::CheckDepthStencilMatch(Own(device), adapterFormat, renderTargetFormat, depthFormat);
  }

  DeviceSurface* GetBackBuffer(RenderDevice* device) override { return gl::GetBackBuffer(Own(device)); }
  DeviceSurface* CreateDepthSurface(RenderDevice* device, int width, int height, int format) override {
    return gl::CreateDepthSurface(Own(device), width, height, format);
  }
  // The depth, render target and system variants have identical signatures; only the function
  // named in the body decides which kind of surface is made.
  DeviceSurface* CreateRenderTargetSurface(RenderDevice* device, int width, int height, int format) override {
    return gl::CreateRenderTargetSurface(Own(device), width, height, format);
  }
  DeviceSurface* CreateSystemSurface(RenderDevice* device, int width, int height, int format) override {
    return gl::CreateSystemSurface(Own(device), width, height, format);
  }
  void ReleaseSurface(DeviceSurface* surface) override { gl::ReleaseSurface(Own(surface)); }
  SurfaceDesc GetSurfaceDesc(DeviceSurface* surface) override { return gl::GetSurfaceDesc(Own(surface)); }
  bool LockSurface(DeviceSurface* surface, const WindowRect* rect, bool readOnly, LockedRect* locked) override {
    return gl::LockSurface(Own(surface), rect, readOnly, locked);
  }
  void UnlockSurface(DeviceSurface* surface) override { gl::UnlockSurface(Own(surface)); }
  bool StretchRect(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                   DeviceSurface* dest, const WindowRect* destRect, bool linear) override {
    // Source and destination have the same types, so the compiler won't catch an exchanged pair.
    // The order is source first here, in UpdateSurface and in GetRenderTargetData.
    return gl::StretchRect(Own(device), Own(source), sourceRect, Own(dest), destRect, linear);
  }
  bool UpdateSurface(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                     DeviceSurface* dest, int x, int y) override {
    return gl::UpdateSurface(Own(device), Own(source), sourceRect, Own(dest), x, y);
  }
  bool GetRenderTargetData(RenderDevice* device, DeviceSurface* renderTarget, DeviceSurface* dest) override {
    return gl::GetRenderTargetData(Own(device), Own(renderTarget), Own(dest));
  }
  bool ColorFill(RenderDevice* device, DeviceSurface* surface, const WindowRect* rect, uint32_t color) override {
    return gl::ColorFill(Own(device), Own(surface), rect, color);
  }

  DeviceTexture* CreateTexture(RenderDevice* device, int width, int height, int levels, uint32_t usage,
                               int format) override {
    // Usage is unsigned and format is signed, but they convert to each other silently, so a swap
    // here would go unnoticed.
    return gl::CreateTexture(Own(device), width, height, levels, usage, format);
  }
  void ReleaseTexture(DeviceTexture* texture) override { gl::ReleaseTexture(Own(texture)); }
  int TextureLevelCount(DeviceTexture* texture) override { return gl::TextureLevelCount(Own(texture)); }
  DeviceSurface* GetTextureSurface(DeviceTexture* texture, int level) override {
    // A level's surface goes through the same surface calls as one created on its own, so it too
    // must be a GlSurface for Own to be valid on it.
    return gl::GetTextureSurface(Own(texture), level);
  }
  bool LockTexture(DeviceTexture* texture, int level, const WindowRect* rect, LockedRect* locked) override {
    return gl::LockTexture(Own(texture), level, rect, locked);
  }
  // Nothing but the texture and level identifies the lock, so the caller has to name the level it
  // passed to LockTexture.
  void UnlockTexture(DeviceTexture* texture, int level) override { gl::UnlockTexture(Own(texture), level); }

  int32_t SetRenderTarget(RenderDevice* device, DeviceSurface* colour, DeviceSurface* depth) override {
    return gl::SetRenderTarget(Own(device), Own(colour), Own(depth));
  }
  int32_t SetViewport(RenderDevice* device, const DeviceViewport& viewport) override {
    return gl::SetViewport(Own(device), viewport);
  }
  void SetScissorRect(RenderDevice* device, const WindowRect& rect) override {
    gl::SetScissorRect(Own(device), rect);
  }
  int32_t Clear(RenderDevice* device, int rectCount, const WindowRect* rects, uint32_t flags, uint32_t color,
                float z, uint32_t stencil) override {
    // The count and the array travel together unchecked; rects must hold at least rectCount
    // entries whenever it is read.
    return gl::Clear(Own(device), rectCount, rects, flags, color, z, stencil);
  }
  void SetRenderState(RenderDevice* device, RenderState state, uint32_t value) override {
    gl::SetRenderState(Own(device), state, value);
  }
  void SetSamplerState(RenderDevice* device, int stage, SamplerState state, uint32_t value) override {
    gl::SetSamplerState(Own(device), stage, state, value);
  }
  void SetTextureStageState(RenderDevice* device, int stage, TextureStageState state, uint32_t value) override {
    gl::SetTextureStageState(Own(device), stage, state, value);
  }
  void SetTexture(RenderDevice* device, int stage, DeviceTexture* texture) override {
    gl::SetTexture(Own(device), stage, Own(texture));
  }
  void SetVertexFormat(RenderDevice* device, uint32_t layout) override {
    gl::SetVertexFormat(Own(device), layout);
  }
  int32_t DrawPrimitive(RenderDevice* device, PrimitiveType type, int primitiveCount, const void* vertices,
                        int stride) override {
    // The stride comes with the vertices while their layout was given separately to
    // SetVertexFormat, so the caller must keep the two in agreement.
    return gl::DrawPrimitive(Own(device), type, primitiveCount, vertices, stride);
  }

  int32_t Present(RenderDevice* device, const WindowRect* sourceRect, const WindowRect* destRect) override {
    // Both rectangles are still pointers here, whereas GlContext::Show takes references, so a null
    // has to be replaced by a real rectangle before Show is reached.
    return gl::Present(Own(device), sourceRect, destRect);
  }
  int32_t TestPresent(RenderDevice* device) override { return gl::TestPresent(Own(device)); }
  DeviceCallCounts GetDeviceCallCounts(RenderDevice* device) override {
    return gl::GetDeviceCallCounts(Own(device));
  }
};

}  // namespace

}  // namespace tesra::platform::gl

namespace tesra::platform {

GpuDeviceBackend& GlGpuBackend() {
  // Built on the first call, which the language makes thread-safe, so it doesn't depend on the
  // order in which other files' globals are initialised. Every caller gets the same object and
  // must not delete it.
  static gl::GlBackend backend;
  return backend;
}

}  // namespace tesra::platform
