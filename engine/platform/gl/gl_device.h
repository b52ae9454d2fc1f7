// Inside of the OpenGL render device: the records behind the opaque handles
// of gpu_device.h, the context a device draws with (made by SDL for real
// windows, by EGL for virtual ones), and the helpers the backend's files
// share.
//
// Orientation: every surface of the device is an OpenGL framebuffer or
// texture whose row 0 (GL's y = 0) is the top row of the device's picture,
// so device rectangles are GL rectangles as they are and read-back rows come
// out top to bottom. Only presenting into a window turns the picture over.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "engine/platform/gpu_device.h"
#include "engine/platform/gpu_device_backend.h"

namespace tesra::platform::gl {

struct GlSystem;
struct GlDevice;
struct GlSurface;
struct GlTexture;

// What a device needs of the context it draws with.
class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual bool MakeCurrent() = 0;
  // Asks for presents that wait (1) or not (0); true when the request took
  // effect, so that presents really wait for the display.
  virtual bool SetSwapInterval(int interval) = 0;
  // Shows sourceRect of the framebuffer in destRect of the window.
  virtual bool Show(GLuint framebuffer, int backBufferFormat, const WindowRect& sourceRect,
                    const WindowRect& destRect) = 0;
  // True once, for a loss the test hook asked for (virtual contexts).
  virtual bool TakeInjectedLoss() = 0;
  virtual int ReportedMaxTextureSize() = 0;  // -1: the driver's own
};

struct GlSystem : RenderSystem {
  Window* window;
  bool virtualDesktop;
};

// How a device format is held in OpenGL.
struct GlFormat {
  GLenum internalFormat;
  GLenum format;  // of client pixels
  GLenum type;
  int bytesPerPixel;  // 0 for compressed formats
  int blockBytes;     // bytes of a 4 x 4 block; 0 for plain formats
  bool depth;
};
// False for a format this backend does not know (or the device cannot hold:
// compressed formats without S3TC).
bool LookUpFormat(const GlDevice* device, int deviceFormat, GlFormat* out);
// Bytes of a level of width x height in the format (whole blocks for
// compressed formats), and of one row (of pixels or of blocks).
size_t LevelBytes(const GlFormat& format, int width, int height);
size_t RowBytes(const GlFormat& format, int width);
// A 0xAARRGGBB colour as clear values for a surface of the format.
void ClearColourFor(int format, uint32_t color, GLfloat out[4]);

enum class SurfaceKind { BackBuffer, RenderTarget, Depth, System, DeviceTextureLevel };

struct SamplerSettings {
  uint32_t value[SamplerStateCount];
};

// The fragment stage as the current texture-stage and render states ask
// for it; one shader program per distinct key.
struct ProgramKey {
  uint32_t stage[2][TextureStageStateCount];
  uint32_t alphaFunc;  // CmpAlways when the alpha test is off
  bool flat;
  bool operator==(const ProgramKey&) const = default;
};

struct Program {
  ProgramKey key;
  GLuint name;
  GLint targetScale, alphaRef;
  // What the uniforms hold now (NaN until first set).
  GLfloat scaleX, scaleY, alphaRefValue;
};

// One vertex array object per vertex layout and stride drawn with, its
// attributes pointing into the vertex ring from its start (draws select
// their place in the ring through their first vertex).
struct VertexArray {
  uint32_t layout;
  int stride;
  GLuint name;
};
constexpr int kVertexArrays = 8;

// A texture binding the device does not know (something else bound or
// deleted a texture on the unit).
constexpr GLuint kUnknownBinding = ~0u;

struct GlSurface : DeviceSurface {
  SurfaceKind kind;
  GlDevice* device;
  int width, height, format;
  GLuint renderbuffer;     // back buffer, render target, depth
  GLuint framebuffer;      // colour surfaces that can be drawn into or read
  GLuint attachedDepth;    // the depth renderbuffer attached to framebuffer now
  GlTexture* texture;  // texture level: its texture and level
  int level;
  std::vector<uint8_t> memory;  // system surface: the pixels; else the read-back buffer
  WindowRect lockedRect;
  bool locked;
};

// Bytes that start zeroed, taken with calloc: a large block comes as fresh
// pages from the system, so a texture level's copy costs nothing for the
// rows that are never written (a shared page of pictures is mostly
// untouched when its first picture goes in).
class ZeroedBytes {
 public:
  bool Allocate(size_t size) {
    bytes_.reset(static_cast<uint8_t*>(calloc(size, 1)));
    return bytes_ != nullptr;
  }
  bool empty() const { return bytes_ == nullptr; }
  uint8_t* data() const { return bytes_.get(); }

 private:
  struct Free {
    void operator()(uint8_t* bytes) const { free(bytes); }
  };
  std::unique_ptr<uint8_t, Free> bytes_;
};

struct DeviceTextureLevel {
  int width, height;
  std::unique_ptr<GlSurface> surface;
  ZeroedBytes shadow;  // written through LockTexture; empty until then
  WindowRect lockedRect;
  bool locked;
};

struct GlTexture : DeviceTexture {
  GlDevice* device;
  GLuint name;
  int width, height, format;
  bool renderTarget;
  std::vector<DeviceTextureLevel> levels;
};

struct GlDevice : RenderDevice {
  GlSystem* system;
  std::unique_ptr<gl::GlContext> context;
  DeviceParams params;
  DeviceCaps caps;
  DeviceIdentifier identifier;
  DeviceCallCounts counts;
  bool hasS3tc, hasAnisotropy, hasRgb565;
  GLenum (*resetStatus)();  // null when the driver reports no resets
  bool lost;                // stays lost until released

  GlSurface backBuffer;
  GlSurface* target;
  GlSurface* depth;
  DeviceViewport viewport;
  WindowRect scissor;
  uint32_t renderState[RenderStateCount];
  uint32_t stageState[2][TextureStageStateCount];
  gl::SamplerSettings sampler[kTextureStages];
  GlTexture* texture[kTextureStages];
  GLuint samplerObject[kTextureStages];
  bool samplerDirty[kTextureStages];
  uint32_t vertexFormat;

  // The vertex ring: one buffer for the device's life that draws write one
  // after another without waiting for the driver; once full, its storage
  // is handed back (orphaned) and writing starts at the front again.
  GLuint vertexBuffer;
  size_t ringSize, ringUsed;
  gl::VertexArray vertexArrays[gl::kVertexArrays];
  int vertexArrayCount;
  GLuint boundVertexArray;
  GLuint boundProgram;
  GLuint boundTexture[2];  // on units 0 and 1; unit 0 is active outside draws
  std::deque<gl::Program> programs;  // stays put: the current one is pointed at
  gl::Program* program;
  bool programDirty, clipDirty, blendDirty;
  bool formatChecked[2][64];  // [render target][slot] below
  bool formatUsable[2][64];
};

// ---- contexts -----------------------------------------------------------------
std::unique_ptr<GlContext> MakeSdlContext(Window* window);
std::unique_ptr<GlContext> MakeEglContext(Window* window);
// Whether the libraries a context needs can be loaded (no entry point
// otherwise), for real or virtual windows.
bool SdlGlLibraryPresent();
bool EglLibraryPresent();
// Test hook: false while virtual devices are to act as if no library were there.
bool EglAvailable();
// Whether EGL offers the surfaceless platform, asked without starting a
// driver (the display is initialised with the first device).
bool EglPlatformPresent();
// True when EGL lists devices and every one is Mesa's software rasteriser;
// false when it lists a GPU or cannot tell without starting a driver.
bool EglOnlySoftwareAdapters();
// Terminates the display with the driver's threads; the next device starts
// the driver again.
void EndEglDriver();

// ---- shared by the backend's files -----------------------------------------------
// The GL framebuffer of a colour surface, made on first use; 0 when the
// surface cannot be one.
GLuint FramebufferOf(GlSurface* surface);
// Applies scissor and viewport as the device state says (after an
// operation that changed them for itself).
void ApplyClip(GlDevice* device);
// Makes the GL state of a fresh device match DeviceParams' promise.
bool SetUpPipeline(GlDevice* device);
void ReleasePipeline(GlDevice* device);
void Count(GlDevice* device);
// Called after binding or deleting a texture outside drawing: what unit 0
// holds is no longer known to the draw path.
void ForgetTextureBinding(GlDevice* device);
bool ReadPixels(GlSurface* surface, const WindowRect& rect, void* out, int pitch);


// ---- the device calls of gpu_device.h on this backend's records ----------------
// (gl_device.cpp, gl_surfaces.cpp, gl_pipeline.cpp; gl_backend.cpp hands
// the front's calls to them.)
GlSystem* OpenRenderSystem(Window* window, RenderSystemFailure* failure);
void CloseRenderSystem(GlSystem* system);
bool GetAdapterIdentifier(GlSystem* system, DeviceIdentifier* identifier);
void EndRenderDriver();
GlDevice* CreateDevice(GlSystem* system, const DeviceParams& params);
void ReleaseDevice(GlDevice* device);
void GetDeviceCaps(GlDevice* device, DeviceCaps* caps);
void GetDeviceIdentifier(GlDevice* device, DeviceIdentifier* identifier);
bool CheckDeviceFormat(GlDevice* device, int adapterFormat, uint32_t usage, int format);
bool CheckDepthStencilMatch(GlDevice* device, int adapterFormat, int renderTargetFormat, int depthFormat);
GlSurface* GetBackBuffer(GlDevice* device);
GlSurface* CreateDepthSurface(GlDevice* device, int width, int height, int format);
GlSurface* CreateRenderTargetSurface(GlDevice* device, int width, int height, int format);
GlSurface* CreateSystemSurface(GlDevice* device, int width, int height, int format);
void ReleaseSurface(GlSurface* surface);
SurfaceDesc GetSurfaceDesc(GlSurface* surface);
bool LockSurface(GlSurface* surface, const WindowRect* rect, bool readOnly, LockedRect* locked);
void UnlockSurface(GlSurface* surface);
bool StretchRect(GlDevice* device, GlSurface* source, const WindowRect* sourceRect, GlSurface* dest,
                 const WindowRect* destRect, bool linear);
bool UpdateSurface(GlDevice* device, GlSurface* source, const WindowRect* sourceRect, GlSurface* dest,
                   int x, int y);
bool GetRenderTargetData(GlDevice* device, GlSurface* renderTarget, GlSurface* dest);
bool ColorFill(GlDevice* device, GlSurface* surface, const WindowRect* rect, uint32_t color);
GlTexture* CreateTexture(GlDevice* device, int width, int height, int levels, uint32_t usage, int format);
void ReleaseTexture(GlTexture* texture);
int TextureLevelCount(GlTexture* texture);
GlSurface* GetTextureSurface(GlTexture* texture, int level);
bool LockTexture(GlTexture* texture, int level, const WindowRect* rect, LockedRect* locked);
void UnlockTexture(GlTexture* texture, int level);
int32_t SetRenderTarget(GlDevice* device, GlSurface* colour, GlSurface* depth);
int32_t SetViewport(GlDevice* device, const DeviceViewport& viewport);
void SetScissorRect(GlDevice* device, const WindowRect& rect);
int32_t Clear(GlDevice* device, int rectCount, const WindowRect* rects, uint32_t flags, uint32_t color,
              float z, uint32_t stencil);
void SetRenderState(GlDevice* device, RenderState state, uint32_t value);
void SetSamplerState(GlDevice* device, int stage, SamplerState state, uint32_t value);
void SetTextureStageState(GlDevice* device, int stage, TextureStageState state, uint32_t value);
void SetTexture(GlDevice* device, int stage, GlTexture* texture);
void SetVertexFormat(GlDevice* device, uint32_t layout);
int32_t DrawPrimitive(GlDevice* device, PrimitiveType type, int primitiveCount, const void* vertices,
                      int stride);
int32_t Present(GlDevice* device, const WindowRect* sourceRect, const WindowRect* destRect);
int32_t TestPresent(GlDevice* device);
DeviceCallCounts GetDeviceCallCounts(GlDevice* device);

}  // namespace tesra::platform::gl
