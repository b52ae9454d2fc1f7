// The null device: takes every device call, keeps surfaces and textures as
// memory of their size (so locks, uploads and read-backs have somewhere to
// go), answers as a plain device with every common format, draws nothing and
// counts the calls by kind, so tests can see what the graphics layer sends
// without a graphics driver.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/platform/gpu_device_backend.h"
#include "engine/platform/null_gpu/null_gpu_device.h"

namespace tesra::platform::null_gpu {

namespace {

struct NullDevice;
struct NullTexture;

// The kind decides who frees a surface and what may touch it. LockSurface lets only System
// surfaces be written, and Depth surfaces take no part in locks, copies or fills.
enum class Kind { BackBuffer, RenderTarget, Depth, System, TextureLevel };

struct NullSurface : DeviceSurface {
  Kind kind;
  NullDevice* device;
  NullTexture* texture;  // texture level: its texture
  int width, height, format;
  size_t pitch;
  // Rows lie one after another with no padding, pitch bytes each, and start out as zeros.
  std::vector<uint8_t> memory;
  // Set from a successful lock to the unlock; a second lock in between is refused, even for
  // another rectangle.
  bool locked;
};

struct NullTexture : DeviceTexture {
  NullDevice* device;
  bool renderTarget;
  // The texture owns its levels, so a surface pointer handed out by GetTextureSurface ends with
  // the texture.
  std::vector<std::unique_ptr<NullSurface>> levels;
};

struct NullSystem : RenderSystem {
  Window* window;
};

// The back buffer lives inside the device and goes with it. The target, depth and texture pointers
// are only borrowed, so the release methods clear those that point at what they delete. The target
// is never null once CreateDevice has succeeded, and SetViewport relies on that.
struct NullDevice : RenderDevice {
  DeviceParams params;
  DeviceCallCounts calls;
  NullSurface backBuffer;
  NullSurface* target;
  NullSurface* depth;
  DeviceTexture* texture[kTextureStages];
};

// Shared by all null devices, unlike the calls member, which counts for one device.
null_render_device::Counts counts{};
// The last successful texture lock of any null device; Reset leaves it as it is.
WindowRect lastTextureLock{};

// Bytes of a pixel (or of a 4 x 4 block for compressed formats, blocks
// true); 0 for a format the device does not know.
int UnitBytes(int format, bool* blocks) {
  *blocks = false;
  switch (format) {
    case DeviceFormatA8R8G8B8:
    case DeviceFormatX8R8G8B8:
    case DeviceFormatD32:
    case DeviceFormatD24X8: return 4;
    case DeviceFormatR8G8B8: return 3;
    case DeviceFormatR5G6B5:
    case DeviceFormatX1R5G5B5:
    case DeviceFormatA1R5G5B5:
    case DeviceFormatA4R4G4B4:
    case DeviceFormatX4R4G4B4:
    case DeviceFormatD16: return 2;
    case DeviceFormatDxt1: *blocks = true; return 8;
    case DeviceFormatDxt2:
    case DeviceFormatDxt3:
    case DeviceFormatDxt4:
    case DeviceFormatDxt5: *blocks = true; return 16;
    default: return 0;
  }
}

bool IsDepth(int format) {
  return format == DeviceFormatD32 || format == DeviceFormatD24X8 || format == DeviceFormatD16;
}

// Gives the surface its memory; false for an unknown format or no memory.
bool Shape(NullSurface* surface, Kind kind, NullDevice* device, int width, int height, int format) {
  bool blocks = false;
  int unit = UnitBytes(format, &blocks);
  // Checked before anything is written, so a refused surface keeps its old fields.
  if (unit == 0 || width <= 0 || height <= 0) return false;
  surface->backend = &NullGpuBackend();
  surface->kind = kind;
  surface->device = device;
  surface->width = width;
  surface->height = height;
  surface->format = format;
  // A partly covered block still takes a whole one: a width of 5 gives (5 + 3) / 4 = 2 columns,
  // and a 1 x 1 level still gets one block.
  size_t columns = blocks ? static_cast<size_t>((width + 3) / 4) : static_cast<size_t>(width);
  size_t rows = blocks ? static_cast<size_t>((height + 3) / 4) : static_cast<size_t>(height);
  surface->pitch = columns * static_cast<size_t>(unit);
  try {
    // Running out of memory becomes a plain false here, so callers without a try block can simply
    // undo what they made.
    surface->memory.assign(surface->pitch * rows, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Makes the surfaces that ReleaseSurface later deletes. The back buffer and the texture levels go
// to Shape directly, so they do not appear in surfacesMade.
NullSurface* NewSurface(NullDevice* device, Kind kind, int width, int height, int format) {
  auto* surface = new (std::nothrow) NullSurface{};
  if (!surface) return nullptr;
  if (!Shape(surface, kind, device, width, height, format)) {
    delete surface;
    return nullptr;
  }
  counts.surfacesMade += 1;
  return surface;
}

// Right and bottom are exclusive, so they may equal the size. Empty and reversed rectangles are
// refused, which lets callers take the width and height as positive.
bool Inside(const WindowRect& rect, int width, int height) {
  return rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height &&
         rect.left < rect.right && rect.top < rect.bottom;
}

// Where the rectangle starts in the surface's memory.
uint8_t* At(NullSurface* surface, const WindowRect& rect) {
  // In a 64 wide A8R8G8B8 surface the corner (3, 5) lies at 5 * 256 + 3 * 4 = 1292 bytes. In
  // compressed formats a corner within a block gives the start of that block. The rectangle must
  // have passed Inside first.
  bool blocks = false;
  int unit = UnitBytes(surface->format, &blocks);
  size_t row = blocks ? static_cast<size_t>(rect.top / 4) : static_cast<size_t>(rect.top);
  size_t column = blocks ? static_cast<size_t>(rect.left / 4) : static_cast<size_t>(rect.left);
  return surface->memory.data() + row * surface->pitch + column * static_cast<size_t>(unit);
}

// True for surfaces that can be drawn to: the back buffer, render target surfaces and the levels
// of render target textures. Null gives false, so callers need no check of their own before it.
bool Colour(const NullSurface* surface) {
  return surface && surface->kind != Kind::Depth && surface->kind != Kind::System &&
         (surface->kind != Kind::TextureLevel || surface->texture->renderTarget);
}

// These casts are unchecked: a handle must have been made by this backend. A null handle stays
// null.
NullSystem* Own(RenderSystem* system) { return static_cast<NullSystem*>(system); }
NullDevice* Own(RenderDevice* device) { return static_cast<NullDevice*>(device); }
NullSurface* Own(DeviceSurface* surface) { return static_cast<NullSurface*>(surface); }
NullTexture* Own(DeviceTexture* texture) { return static_cast<NullTexture*>(texture); }

// Counts one call for this device. Pure questions such as the caps and format checks do not go
// through here, so asking them leaves the count alone.
void Call(RenderDevice* device) { Own(device)->calls.calls += 1; }

// The backend has no fields of its own. All state sits in the handles and in the two shared
// records above, so one instance can serve every null device.
class NullBackend final : public GpuDeviceBackend {
 public:
  RenderSystem* OpenRenderSystem(Window* window, RenderSystemFailure* failure) override {
    RenderSystemFailure ignored;
    // Gives the writes below a target when the caller does not want the reason.
    if (!failure) failure = &ignored;
    *failure = RenderSystemFailure::None;
    // The inner braces fill the base part with this backend, the same link CreateDevice and
    // CreateTexture set by hand. A null window ends as Failed, like a failed allocation.
    auto* system = window ? new (std::nothrow) NullSystem{{this}, window} : nullptr;
    if (!system) *failure = RenderSystemFailure::Failed;
    return system;
  }
  void CloseRenderSystem(RenderSystem* system) override { delete Own(system); }
  // There is no adapter to name, so the identifier is left unwritten.
  bool GetAdapterIdentifier(RenderSystem*, DeviceIdentifier*) override { return false; }
  void EndRenderDriver() override {}

  RenderDevice* CreateDevice(RenderSystem*, const DeviceParams& params) override {
    if (params.width <= 0 || params.height <= 0) return nullptr;
    auto* device = new (std::nothrow) NullDevice{};
    if (!device) return nullptr;
    device->backend = this;
    device->params = params;
    // The back buffer is shaped in place within the device. An unknown back buffer format
    // therefore fails the whole creation, and the half-made device is deleted.
    if (!Shape(&device->backBuffer, Kind::BackBuffer, device, params.width, params.height,
               params.backBufferFormat)) {
      delete device;
      return nullptr;
    }
    // Drawing starts on the back buffer, so a viewport can be set before any SetRenderTarget.
    device->target = &device->backBuffer;
    return device;
  }
  // Frees the back buffer too, but not the surfaces and textures made from the device. Those must
  // be released first, because their release goes through their device pointer.
  void ReleaseDevice(RenderDevice* device) override { delete Own(device); }
  void GetDeviceCaps(RenderDevice*, DeviceCaps* caps) override {
    *caps = DeviceCaps{};
    // Every capability not named here keeps its value from DeviceCaps{}.
    caps->maxTextureWidth = caps->maxTextureHeight = 4096;
    caps->maxAnisotropy = 16;
    caps->textureStageTempRegister = true;
    caps->blendOperations = true;
    caps->vertexShaderVersion = 0xFFFE0300u;
    caps->pixelShaderVersion = 0xFFFF0300u;
  }
  void GetDeviceIdentifier(RenderDevice*, DeviceIdentifier* identifier) override {
    snprintf(identifier->driver, sizeof identifier->driver, "%s", "Tesra null device");
    snprintf(identifier->description, sizeof identifier->description, "%s", "Null device (draws nothing)");
  }
  // Answers for colour formats only, so depth formats are refused whatever the usage. A compressed
  // format passes as a plain texture and fails as a render target: Dxt1 gives true with usage 0
  // and false with DeviceUsageRenderTarget.
  bool CheckDeviceFormat(RenderDevice*, int, uint32_t usage, int format) override {
    bool blocks = false;
    if (UnitBytes(format, &blocks) == 0 || IsDepth(format)) return false;
    return !(usage & DeviceUsageRenderTarget) || !blocks;
  }
  bool CheckDepthStencilMatch(RenderDevice*, int, int renderTargetFormat, int depthFormat) override {
    bool blocks = false;
    return UnitBytes(renderTargetFormat, &blocks) != 0 && !blocks && !IsDepth(renderTargetFormat) &&
           IsDepth(depthFormat);
  }

  // Points into the device, so the caller does not own it; ReleaseSurface ignores it.
  DeviceSurface* GetBackBuffer(RenderDevice* device) override { return &Own(device)->backBuffer; }
  DeviceSurface* CreateDepthSurface(RenderDevice* device, int width, int height, int format) override {
    // Counted before the format check, so a refused creation is still one call.
    Call(device);
    return IsDepth(format) ? NewSurface(Own(device), Kind::Depth, width, height, format) : nullptr;
  }
  DeviceSurface* CreateRenderTargetSurface(RenderDevice* device, int width, int height, int format) override {
    Call(device);
    return CheckDeviceFormat(device, 0, DeviceUsageRenderTarget, format)
               ? NewSurface(Own(device), Kind::RenderTarget, width, height, format)
               : nullptr;
  }
  DeviceSurface* CreateSystemSurface(RenderDevice* device, int width, int height, int format) override {
    Call(device);
    // Tested as a render target format, which keeps compressed formats out of system surfaces.
    // UpdateSurface depends on this when it works out its row length.
    return CheckDeviceFormat(device, 0, DeviceUsageRenderTarget, format)
               ? NewSurface(Own(device), Kind::System, width, height, format)
               : nullptr;
  }
  void ReleaseSurface(DeviceSurface* base) override {
    NullSurface* surface = Own(base);
    // These belong to the device or to their texture and are deleted with it, so releasing one
    // changes nothing and is not counted.
    if (surface->kind == Kind::BackBuffer || surface->kind == Kind::TextureLevel) return;
    NullDevice* device = surface->device;
    // Unbound before the delete, or a later SetViewport would read a freed target.
    if (device->target == surface) device->target = &device->backBuffer;
    if (device->depth == surface) device->depth = nullptr;
    counts.surfacesReleased += 1;
    delete surface;
  }
  SurfaceDesc GetSurfaceDesc(DeviceSurface* base) override {
    NullSurface* surface = Own(base);
    return SurfaceDesc{surface->width, surface->height, surface->format};
  }
  bool LockSurface(DeviceSurface* base, const WindowRect* rect, bool readOnly, LockedRect* locked) override {
    NullSurface* surface = Own(base);
    WindowRect area = rect ? *rect : WindowRect{0, 0, surface->width, surface->height};
    if (surface->locked || surface->kind == Kind::Depth || !Inside(area, surface->width, surface->height))
      return false;
    // Drawn surfaces are read back, so they can only be read.
    if (surface->kind != Kind::System) {
      // Refused before the count, so only a granted read of a drawn surface is a read-back. Locks
      // of system surfaces are not counted at all.
      if (!readOnly) return false;
      Call(surface->device);
      counts.readBacks += 1;
    }
    // The bits start at the rectangle's corner, while the pitch stays that of the whole surface.
    locked->bits = At(surface, area);
    locked->pitch = static_cast<int>(surface->pitch);
    surface->locked = true;
    return true;
  }
  void UnlockSurface(DeviceSurface* surface) override { Own(surface)->locked = false; }
  // Answers from the kinds and rectangles alone: no pixels move, and source and destination may
  // differ in size and format. The copy is counted even when it is refused.
  bool StretchRect(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                   DeviceSurface* dest, const WindowRect* destRect, bool) override {
    Call(device);
    counts.copies += 1;
    NullSurface* from = Own(source);
    NullSurface* to = Own(dest);
    if (!Colour(from) || !Colour(to)) return false;
    WindowRect s = sourceRect ? *sourceRect : WindowRect{0, 0, from->width, from->height};
    WindowRect d = destRect ? *destRect : WindowRect{0, 0, to->width, to->height};
    return Inside(s, from->width, from->height) && Inside(d, to->width, to->height);
  }
  // Copies from a system surface into a drawn surface or a texture level of the same format,
  // without scaling. The upload is counted before the checks.
  bool UpdateSurface(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                     DeviceSurface* dest, int x, int y) override {
    Call(device);
    counts.uploads += 1;
    NullSurface* from = Own(source);
    NullSurface* to = Own(dest);
    if (!from || !to || from->kind != Kind::System || from->format != to->format || to->kind == Kind::Depth ||
        to->kind == Kind::System)
      return false;
    WindowRect s = sourceRect ? *sourceRect : WindowRect{0, 0, from->width, from->height};
    // The destination takes its size from the source: (10, 20, 30, 25) put at x 5, y 6 becomes (5,
    // 6, 25, 11).
    WindowRect d{x, y, x + s.right - s.left, y + s.bottom - s.top};
    if (!Inside(s, from->width, from->height) || !Inside(d, to->width, to->height)) return false;
    // The pixels go over as they are, so what is locked later reads them.
    bool blocks = false;
    // The source is a system surface, so it is never compressed and one unit is one pixel: 20
    // pixels of A8R8G8B8 make 80 bytes.
    size_t rowBytes = static_cast<size_t>(s.right - s.left) * static_cast<size_t>(UnitBytes(from->format, &blocks));
    for (int row = 0; row < s.bottom - s.top; ++row) {
      // Each side steps by its own pitch, as the two surfaces may differ in width.
      memcpy(At(to, d) + static_cast<size_t>(row) * to->pitch, At(from, s) + static_cast<size_t>(row) * from->pitch,
             rowBytes);
    }
    return true;
  }
  bool GetRenderTargetData(RenderDevice* device, DeviceSurface* renderTarget, DeviceSurface* dest) override {
    Call(device);
    counts.readBacks += 1;
    NullSurface* from = Own(renderTarget);
    NullSurface* to = Own(dest);
    if (!from || !to || to->kind != Kind::System || !Colour(from) || from->width != to->width ||
        from->height != to->height || from->format != to->format)
      return false;
    // Equal size and format mean equal pitch and length, so the memory can be taken over whole.
    to->memory = from->memory;
    return true;
  }
  // The colour is not stored, so a later read-back shows the memory from before the fill.
  bool ColorFill(RenderDevice* device, DeviceSurface* surface, const WindowRect* rect, uint32_t) override {
    Call(device);
    counts.fills += 1;
    NullSurface* s = Own(surface);
    return Colour(s) && (!rect || Inside(*rect, s->width, s->height));
  }

  DeviceTexture* CreateTexture(RenderDevice* base, int width, int height, int levels, uint32_t usage,
                               int format) override {
    Call(base);
    NullDevice* device = Own(base);
    bool renderTarget = (usage & DeviceUsageRenderTarget) != 0;
    if (width <= 0 || height <= 0 || levels < 0 || !CheckDeviceFormat(base, 0, usage, format)) return nullptr;
    // Counts the levels down to 1 x 1 from the longer side. For 8 the shifts give 4, 2, 1 and then
    // 0, so chain ends at 4.
    int longest = std::max(width, height), chain = 1;
    while ((longest >> chain) > 0) chain += 1;
    // Zero levels asks for the full chain, and a larger number than the chain is cut to it.
    if (levels == 0 || levels > chain) levels = chain;
    auto* texture = new (std::nothrow) NullTexture{};
    if (!texture) return nullptr;
    texture->backend = this;
    texture->device = device;
    texture->renderTarget = renderTarget;
    // A level that cannot be shaped is thrown as bad_alloc, so it shares one exit with a failed
    // allocation. Deleting the texture there also frees the levels already made.
    try {
      for (int level = 0; level < levels; ++level) {
        auto surface = std::make_unique<NullSurface>();
        // Colour follows this pointer to learn whether the level can be drawn to.
        surface->texture = texture;
        // The shorter side reaches 1 first and stays there: level 2 of an 8 x 2 texture is 2 x 1.
        if (!Shape(surface.get(), Kind::TextureLevel, device, std::max(1, width >> level),
                   std::max(1, height >> level), format))
          throw std::bad_alloc();
        texture->levels.push_back(std::move(surface));
      }
    } catch (const std::bad_alloc&) {
      delete texture;
      return nullptr;
    }
    counts.texturesMade += 1;
    return texture;
  }
  void ReleaseTexture(DeviceTexture* base) override {
    NullTexture* texture = Own(base);
    NullDevice* device = texture->device;
    // One texture may be bound to several stages, so every stage is looked at.
    for (DeviceTexture*& bound : device->texture) {
      if (bound == texture) bound = nullptr;
    }
    for (const auto& level : texture->levels) {
      // A bound level gives way to the back buffer. The depth pointer needs no such check, because
      // SetRenderTarget accepts only Depth surfaces for it.
      if (device->target == level.get()) device->target = &device->backBuffer;
    }
    counts.texturesReleased += 1;
    delete texture;
  }
  int TextureLevelCount(DeviceTexture* texture) override {
    return static_cast<int>(Own(texture)->levels.size());
  }
  DeviceSurface* GetTextureSurface(DeviceTexture* base, int level) override {
    NullTexture* texture = Own(base);
    if (level < 0 || level >= TextureLevelCount(base)) return nullptr;
    return texture->levels[static_cast<size_t>(level)].get();
  }
  bool LockTexture(DeviceTexture* base, int level, const WindowRect* rect, LockedRect* locked) override {
    NullTexture* texture = Own(base);
    // The levels of a render target texture are read through LockSurface or GetRenderTargetData
    // instead.
    if (texture->renderTarget || level < 0 || level >= TextureLevelCount(base)) return false;
    NullSurface* surface = texture->levels[static_cast<size_t>(level)].get();
    WindowRect area = rect ? *rect : WindowRect{0, 0, surface->width, surface->height};
    bool blocks = false;
    UnitBytes(surface->format, &blocks);
    // A compressed level can only be locked from a block corner: (8, 4) passes, while (8, 6) fails
    // as (8 | 6) & 3 is 2. Right and bottom are free, since a level's edge may cut a block.
    if (surface->locked || !Inside(area, surface->width, surface->height) ||
        (blocks && ((area.left | area.top) & 3)))
      return false;
    locked->bits = At(surface, area);
    locked->pitch = static_cast<int>(surface->pitch);
    surface->locked = true;
    lastTextureLock = area;
    return true;
  }
  void UnlockTexture(DeviceTexture* base, int level) override {
    NullTexture* texture = Own(base);
    if (level < 0 || level >= TextureLevelCount(base)) return;
    NullSurface* surface = texture->levels[static_cast<size_t>(level)].get();
    // An unlock without a lock is ignored. The upload is counted here and not in LockTexture, so
    // each lock and unlock pair counts once.
    if (!surface->locked) return;
    surface->locked = false;
    Call(texture->device);
    counts.uploads += 1;
  }

  int32_t SetRenderTarget(RenderDevice* base, DeviceSurface* colour, DeviceSurface* depth) override {
    Call(base);
    counts.targets += 1;
    NullDevice* device = Own(base);
    // Both surfaces are checked before either is stored, so a refused call keeps the old pair. A
    // null depth is valid and unbinds the depth surface.
    if (!Colour(Own(colour)) || (depth && Own(depth)->kind != Kind::Depth)) return DeviceErrorInvalidCall;
    device->target = Own(colour);
    device->depth = Own(depth);
    return DeviceOk;
  }
  int32_t SetViewport(RenderDevice* base, const DeviceViewport& viewport) override {
    Call(base);
    counts.viewports += 1;
    NullSurface* target = Own(base)->target;
    // Measured against the target bound now, so the target has to be set first. On a 320 wide
    // target x 300 with width 20 fits, and width 21 fails. Zero sizes pass.
    if (viewport.x < 0 || viewport.y < 0 || viewport.width < 0 || viewport.height < 0 ||
        viewport.x + viewport.width > target->width || viewport.y + viewport.height > target->height)
      return DeviceErrorInvalidCall;
    return DeviceOk;
  }
  // The rectangle is not compared with the target.
  void SetScissorRect(RenderDevice* device, const WindowRect&) override {
    Call(device);
    counts.scissors += 1;
  }
  int32_t Clear(RenderDevice* device, int, const WindowRect*, uint32_t flags, uint32_t, float, uint32_t) override {
    Call(device);
    counts.clears += 1;
    // Fails only for bits beyond the three known flags; no flags at all is accepted.
    return flags & ~(ClearTarget | ClearZBuffer | ClearStencil) ? DeviceErrorInvalidCall : DeviceOk;
  }
  // This and the next two setters drop the values they are given, so tests can count state changes
  // but not read them back.
  void SetRenderState(RenderDevice* device, RenderState, uint32_t) override {
    Call(device);
    counts.renderStates += 1;
  }
  void SetSamplerState(RenderDevice* device, int, SamplerState, uint32_t) override {
    Call(device);
    counts.samplerStates += 1;
  }
  void SetTextureStageState(RenderDevice* device, int, TextureStageState, uint32_t) override {
    Call(device);
    counts.stageStates += 1;
  }
  void SetTexture(RenderDevice* device, int stage, DeviceTexture* texture) override {
    Call(device);
    counts.textureBinds += 1;
    // A stage out of range is still counted as a bind but not stored. The pointer is borrowed
    // until ReleaseTexture clears it.
    if (stage >= 0 && stage < kTextureStages) Own(device)->texture[stage] = texture;
  }
  void SetVertexFormat(RenderDevice* device, uint32_t) override {
    Call(device);
    counts.vertexFormats += 1;
  }
  int32_t DrawPrimitive(RenderDevice* device, PrimitiveType, int primitiveCount, const void* vertices,
                        int) override {
    Call(device);
    // Draws rise on the device and in the shared counts before the arguments are checked, so a
    // refused draw shows in draws but not in primitives.
    Own(device)->calls.draws += 1;
    counts.draws += 1;
    if (!vertices || primitiveCount < 0) return DeviceErrorInvalidCall;
    counts.primitives += static_cast<uint64_t>(primitiveCount);
    return DeviceOk;
  }

  int32_t Present(RenderDevice* device, const WindowRect*, const WindowRect*) override {
    Call(device);
    counts.presents += 1;
    return DeviceOk;
  }
  // The null device is never lost, so the answer is always DeviceOk; the test has its own count,
  // apart from presents.
  int32_t TestPresent(RenderDevice* device) override {
    Call(device);
    counts.presentTests += 1;
    return DeviceOk;
  }
  DeviceCallCounts GetDeviceCallCounts(RenderDevice* device) override { return Own(device)->calls; }
};

}  // namespace

}  // namespace tesra::platform::null_gpu

namespace tesra::platform {

// Built on first use and kept to the end of the program, so the backend pointer in each handle
// stays valid after Use(false).
GpuDeviceBackend& NullGpuBackend() {
  static null_gpu::NullBackend backend;
  return backend;
}

namespace null_render_device {

void Use(bool use) { UseGpuBackend(use ? &NullGpuBackend() : nullptr); }

Counts Get() { return null_gpu::counts; }

// Clears only the shared counts. The per-device calls run on, and objects made before a reset can
// still add to the released counts after it.
void Reset() { null_gpu::counts = Counts{}; }

WindowRect LastTextureLock() { return null_gpu::lastTextureLock; }

}  // namespace null_render_device

}  // namespace tesra::platform
