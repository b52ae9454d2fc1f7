// The OpenGL render device: the render system (which context source serves
// a window), making and releasing devices with their back buffer, what a
// device reports of itself, format checks, presenting and loss.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/platform/gl/gl_device.h"
#include "engine/platform/window_backend.h"

namespace tesra::platform::gl {

namespace {

enum class ResetQuery { None, Core, Arb };

ResetQuery resetQueryOf(int version) {
  if (version >= 45 || epoxy_has_gl_extension("GL_KHR_robustness")) return ResetQuery::Core;
  if (epoxy_has_gl_extension("GL_ARB_robustness")) return ResetQuery::Arb;
  return ResetQuery::None;
}

GLenum CoreResetStatus() { return glGetGraphicsResetStatus(); }
GLenum ArbResetStatus() { return glGetGraphicsResetStatusARB(); }

void CopyText(char* out, size_t size, const char* text) {
  snprintf(out, size, "%s", text ? text : "");
}

// Makes a renderbuffer of the format with a framebuffer around it; false
// when the driver cannot draw into it.
bool MakeColourRenderbuffer(GlSurface* surface, GLenum internalFormat) {
  glGenRenderbuffers(1, &surface->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, surface->width, surface->height);
  glGenFramebuffers(1, &surface->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->renderbuffer);
  bool complete = glGetError() == GL_NO_ERROR &&
                  glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!complete) {
    glDeleteFramebuffers(1, &surface->framebuffer);
    glDeleteRenderbuffers(1, &surface->renderbuffer);
    surface->framebuffer = surface->renderbuffer = 0;
  }
  return complete;
}

bool MakeBackBuffer(GlDevice* device) {
  GlSurface& back = device->backBuffer;
  back.backend = &GlGpuBackend();
  back.kind = SurfaceKind::BackBuffer;
  back.device = device;
  back.width = device->params.width;
  back.height = device->params.height;
  back.format = device->params.backBufferFormat;
  GlFormat format{};
  if (!LookUpFormat(device, back.format, &format) || format.blockBytes || format.depth)
    return false;
  // A picture without alpha: the destination alpha of blending reads as
  // one. Drivers that cannot draw into three-channel storage get four.
  if (MakeColourRenderbuffer(&back, format.internalFormat)) return true;
  return format.internalFormat == GL_RGB8 && MakeColourRenderbuffer(&back, GL_RGBA8);
}

// Whether a 4 x 4 texture of the format can be made and drawn into.
bool TextureFormatRenderable(GlDevice* device, int deviceFormat) {
  GlFormat format{};
  if (!LookUpFormat(device, deviceFormat, &format) || format.blockBytes || format.depth)
    return false;
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internalFormat), 4, 4, 0, format.format,
               format.type, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  bool complete = glGetError() == GL_NO_ERROR &&
                  glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  ForgetTextureBinding(device);
  return complete;
}

int FormatSlot(int deviceFormat) {
  // Plain codes are below 64 and keep their number; DXT1-DXT5 take 41-45,
  // which no plain code uses.
  switch (deviceFormat) {
    case DeviceFormatDxt1: return 41;
    case DeviceFormatDxt2: return 42;
    case DeviceFormatDxt3: return 43;
    case DeviceFormatDxt4: return 44;
    case DeviceFormatDxt5: return 45;
    default: return deviceFormat > 0 && deviceFormat < 41 ? deviceFormat : 0;
  }
}

// After an operation that bound its own framebuffers: the device's target
// is drawn into again.
void RebindTarget(GlDevice* device) {
  glBindFramebuffer(GL_FRAMEBUFFER, FramebufferOf(device->target));
  device->clipDirty = true;
}

bool Lost(GlDevice* device) {
  if (device->lost) return true;
  if (device->context->TakeInjectedLoss() || (device->resetStatus && device->resetStatus() != GL_NO_ERROR)) {
    device->lost = true;
  }
  return device->lost;
}

}  // namespace

void Count(GlDevice* device) { device->counts.calls += 1; }

namespace {

// Mesa's software rasteriser takes the working memory of each frame from
// the C heap in 64 KiB blocks (some seventy in a busy game frame) and frees
// them once the frame is finished. glibc hands freed memory at the top of
// its heap back to the system past 128 KiB, so the next frame faulted it in
// again: about 550 page faults and 7 ms of the drawing thread's CPU a busy
// frame, in the processes where no longer-lived block happened to sit above
// the driver's. Keeping that much freed heap makes every process take the
// cheap road. A trim threshold the user set for glibc is left alone.
constexpr int kKeptFreeHeap = 64 << 20;

void KeepDriverFrameMemory() {
#if defined(__GLIBC__)
  static bool kept = false;
  if (kept) return;
  kept = true;
  const char* tunables = getenv("GLIBC_TUNABLES");
  if (tunables && strstr(tunables, "trim_threshold")) return;
  mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
#endif
}

}  // namespace


GlSystem* OpenRenderSystem(Window* window, RenderSystemFailure* failure) {
  RenderSystemFailure ignored;
  if (!failure) failure = &ignored;
  *failure = RenderSystemFailure::None;
  if (!window) {
    *failure = RenderSystemFailure::Failed;
    return nullptr;
  }
  bool virtualDesktop = &ActiveBackend() != &RealBackend();
  if (virtualDesktop) {
    if (!EglLibraryPresent() || !EglAvailable()) {
      *failure = RenderSystemFailure::NoEntryPoint;
      return nullptr;
    }
    if (!EglPlatformPresent()) {
      *failure = RenderSystemFailure::Failed;
      return nullptr;
    }
  } else if (!SdlGlLibraryPresent()) {
    *failure = RenderSystemFailure::NoEntryPoint;
    return nullptr;
  }
  auto* system = new (std::nothrow) GlSystem{{&GlGpuBackend()}, window, virtualDesktop};
  if (!system) *failure = RenderSystemFailure::Failed;
  return system;
}

void CloseRenderSystem(GlSystem* system) { delete system; }

bool GetAdapterIdentifier(GlSystem* system, DeviceIdentifier* identifier) {
  if (!system || !identifier || !system->virtualDesktop || !EglOnlySoftwareAdapters()) return false;
  CopyText(identifier->driver, sizeof identifier->driver, "Mesa (EGL software device)");
  CopyText(identifier->description, sizeof identifier->description, "Mesa software rasterizer");
  return true;
}

// Only the EGL display of virtual windows is kept between devices; a real
// window's context goes with its device.
void EndRenderDriver() { EndEglDriver(); }

GlDevice* CreateDevice(GlSystem* system, const DeviceParams& params) {
  if (!system || params.width <= 0 || params.height <= 0) return nullptr;
  auto* device = new (std::nothrow) GlDevice{};
  if (!device) return nullptr;
  KeepDriverFrameMemory();
  device->backend = &GlGpuBackend();
  device->system = system;
  device->params = params;
  device->context = system->virtualDesktop ? MakeEglContext(params.window) : MakeSdlContext(params.window);
  int version = device->context ? epoxy_gl_version() : 0;
  if (version < 33) {
    delete device;
    return nullptr;
  }
  device->hasS3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  device->hasAnisotropy = version >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                          epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  device->hasRgb565 = version >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility");
  switch (resetQueryOf(version)) {
    case ResetQuery::Core: device->resetStatus = &CoreResetStatus; break;
    case ResetQuery::Arb: device->resetStatus = &ArbResetStatus; break;
    case ResetQuery::None: device->resetStatus = nullptr; break;
  }

  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  int reported = device->context->ReportedMaxTextureSize();
  if (reported >= 0) maxSize = reported;
  DeviceCaps& caps = device->caps;
  caps.maxTextureWidth = caps.maxTextureHeight = maxSize;
  caps.maxAnisotropy = 1;
  if (device->hasAnisotropy) {
    GLfloat most = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
    caps.maxAnisotropy = static_cast<int>(most);
  }
  // Programmable stages do what temporary registers and blend operations
  // were for; OpenGL 3.3 matches the third shader model.
  caps.textureStageTempRegister = true;
  caps.blendOperations = true;
  caps.squareOnlyTextures = false;
  caps.vertexShaderVersion = 0xFFFE0300u;
  caps.pixelShaderVersion = 0xFFFF0300u;
  caps.presentWaitsForVerticalBlank = device->context->SetSwapInterval(params.waitVerticalBlank ? 1 : 0) &&
                                      params.waitVerticalBlank;

  char driver[512];
  snprintf(driver, sizeof driver, "%s %s", reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
           reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  CopyText(device->identifier.driver, sizeof device->identifier.driver, driver);
  CopyText(device->identifier.description, sizeof device->identifier.description,
           reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  if (!MakeBackBuffer(device) || !SetUpPipeline(device)) {
    ReleaseDevice(device);
    return nullptr;
  }
  device->target = &device->backBuffer;
  RebindTarget(device);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  device->counts = DeviceCallCounts{};
  if (glGetError() != GL_NO_ERROR) {
    ReleaseDevice(device);
    return nullptr;
  }
  return device;
}

void ReleaseDevice(GlDevice* device) {
  if (!device) return;
  if (device->context && device->context->MakeCurrent()) {
    ReleasePipeline(device);
    glDeleteFramebuffers(1, &device->backBuffer.framebuffer);
    glDeleteRenderbuffers(1, &device->backBuffer.renderbuffer);
  }
  device->context.reset();
  delete device;
}

void GetDeviceCaps(GlDevice* device, DeviceCaps* caps) { *caps = device->caps; }

void GetDeviceIdentifier(GlDevice* device, DeviceIdentifier* identifier) {
  *identifier = device->identifier;
}

bool CheckDeviceFormat(GlDevice* device, int, uint32_t usage, int format) {
  int renderTarget = (usage & DeviceUsageRenderTarget) ? 1 : 0;
  int slot = FormatSlot(format);
  if (slot == 0) return false;
  if (!device->formatChecked[renderTarget][slot]) {
    GlFormat gl{};
    bool usable = LookUpFormat(device, format, &gl) && !gl.depth;
    if (usable && renderTarget) usable = TextureFormatRenderable(device, format);
    device->formatUsable[renderTarget][slot] = usable;
    device->formatChecked[renderTarget][slot] = true;
    RebindTarget(device);
  }
  return device->formatUsable[renderTarget][slot];
}

bool CheckDepthStencilMatch(GlDevice* device, int, int renderTargetFormat, int depthFormat) {
  GlFormat colour{}, depth{};
  if (!LookUpFormat(device, renderTargetFormat, &colour) || colour.depth || colour.blockBytes)
    return false;
  if (!LookUpFormat(device, depthFormat, &depth) || !depth.depth) return false;
  GLuint buffers[2] = {0, 0}, framebuffer = 0;
  glGenRenderbuffers(2, buffers);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
  glRenderbufferStorage(GL_RENDERBUFFER, colour.internalFormat, 4, 4);
  glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
  glRenderbufferStorage(GL_RENDERBUFFER, depth.internalFormat, 4, 4);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
  bool complete = glGetError() == GL_NO_ERROR &&
                  glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(2, buffers);
  RebindTarget(device);
  return complete;
}

int32_t Present(GlDevice* device, const WindowRect* sourceRect, const WindowRect* destRect) {
  Count(device);
  if (Lost(device)) return DeviceErrorDeviceLost;
  WindowRect source = sourceRect
                          ? *sourceRect
                          : WindowRect{0, 0, device->backBuffer.width, device->backBuffer.height};
  WindowRect dest = destRect ? *destRect
                             : WindowRect{0, 0, device->backBuffer.width, device->backBuffer.height};
  if (!destRect) {
    WindowRect client{};
    if (GetClientRect(device->params.window, &client)) dest = client;
  }
  if (source.left < 0 || source.top < 0 || source.right > device->backBuffer.width ||
      source.bottom > device->backBuffer.height || source.right <= source.left ||
      source.bottom <= source.top || dest.right <= dest.left || dest.bottom <= dest.top) {
    return DeviceErrorInvalidCall;
  }
  bool shown = device->context->Show(device->backBuffer.framebuffer, device->backBuffer.format,
                                     source, dest);
  RebindTarget(device);
  return shown ? DeviceOk : DeviceErrorInvalidCall;
}

int32_t TestPresent(GlDevice* device) {
  Count(device);
  return Lost(device) ? DeviceErrorDeviceLost : DeviceOk;
}

DeviceCallCounts GetDeviceCallCounts(GlDevice* device) { return device->counts; }

}  // namespace tesra::platform::gl
