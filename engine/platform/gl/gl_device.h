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
#include <deque>
#include <memory>
#include <vector>

#include "engine/platform/gpu_device.h"

namespace tesra::platform::gl {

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

}  // namespace tesra::platform::gl

namespace tesra::platform {
struct RenderSystem {
  Window* window;
  bool virtualDesktop;
};
}  // namespace tesra::platform

namespace tesra::platform::gl {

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
bool LookUpFormat(const RenderDevice* device, int deviceFormat, GlFormat* out);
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
};

}  // namespace tesra::platform::gl

namespace tesra::platform {

struct DeviceSurface {
  gl::SurfaceKind kind;
  RenderDevice* device;
  int width, height, format;
  GLuint renderbuffer;     // back buffer, render target, depth
  GLuint framebuffer;      // colour surfaces that can be drawn into or read
  GLuint attachedDepth;    // the depth renderbuffer attached to framebuffer now
  DeviceTexture* texture;  // texture level: its texture and level
  int level;
  std::vector<uint8_t> memory;  // system surface: the pixels; else the read-back buffer
  WindowRect lockedRect;
  bool locked;
};

struct DeviceTextureLevel {
  int width, height;
  std::unique_ptr<DeviceSurface> surface;
  std::vector<uint8_t> shadow;  // written through LockTexture; empty until then
  WindowRect lockedRect;
  bool locked;
};

struct DeviceTexture {
  RenderDevice* device;
  GLuint name;
  int width, height, format;
  bool renderTarget;
  std::vector<DeviceTextureLevel> levels;
};

struct RenderDevice {
  RenderSystem* system;
  std::unique_ptr<gl::GlContext> context;
  DeviceParams params;
  DeviceCaps caps;
  DeviceIdentifier identifier;
  DeviceCallCounts counts;
  bool hasS3tc, hasAnisotropy, hasRgb565;
  GLenum (*resetStatus)();  // null when the driver reports no resets
  bool lost;                // stays lost until released

  DeviceSurface backBuffer;
  DeviceSurface* target;
  DeviceSurface* depth;
  DeviceViewport viewport;
  WindowRect scissor;
  uint32_t renderState[RenderStateCount];
  uint32_t stageState[2][TextureStageStateCount];
  gl::SamplerSettings sampler[kTextureStages];
  DeviceTexture* texture[kTextureStages];
  GLuint samplerObject[kTextureStages];
  bool samplerDirty[kTextureStages];
  uint32_t vertexFormat;

  GLuint vertexArray, vertexBuffer;
  std::deque<gl::Program> programs;  // stays put: the current one is pointed at
  const gl::Program* program;
  bool programDirty, clipDirty, blendDirty;
  bool formatChecked[2][64];  // [render target][slot] below
  bool formatUsable[2][64];
};

}  // namespace tesra::platform

namespace tesra::platform::gl {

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
GLuint FramebufferOf(DeviceSurface* surface);
// Applies scissor and viewport as the device state says (after an
// operation that changed them for itself).
void ApplyClip(RenderDevice* device);
// Makes the GL state of a fresh device match DeviceParams' promise.
bool SetUpPipeline(RenderDevice* device);
void ReleasePipeline(RenderDevice* device);
void Count(RenderDevice* device);
bool ReadPixels(DeviceSurface* surface, const WindowRect& rect, void* out, int pitch);

}  // namespace tesra::platform::gl
