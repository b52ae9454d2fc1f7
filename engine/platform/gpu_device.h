// The GPU device behind the hardware render path, in place of Direct3D 9:
// the render system that makes devices, the device with its back buffer and capabilities, format
// checks, surfaces and textures with their transfers, the pipeline state
// that 2D drawing sets, one call that draws a vertex array, and presenting.
// Backends (gpu_device_backend.h): gl/ (OpenGL 3.3 core through libepoxy;
// contexts from SDL2 for real windows, from EGL on Mesa's surfaceless
// platform for virtual ones), and null_gpu/ for tests: a device that keeps
// its surfaces and textures in memory, draws nothing and counts the calls.
//
// Everything is said in the device's own terms: pre-transformed vertices in
// pixels of the render target with pixel centres on whole coordinates, the
// top-left fill rule, texel (i, j) of a texture at u = (i + 0.5) / width, and
// the numbering of formats, states and values listed below. A backend turns
// these into its API exactly; it keeps no engine logic of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/platform/window.h"

namespace tesra::platform {

// ---- formats ----------------------------------------------------------------

// Device format codes (the engine's numbering of pixel layouts).
enum DeviceFormat : int {
  DeviceFormatUnknown = 0,
  DeviceFormatR8G8B8 = 20,
  DeviceFormatA8R8G8B8 = 21,
  DeviceFormatX8R8G8B8 = 22,
  DeviceFormatR5G6B5 = 23,
  DeviceFormatX1R5G5B5 = 24,
  DeviceFormatA1R5G5B5 = 25,
  DeviceFormatA4R4G4B4 = 26,
  DeviceFormatX4R4G4B4 = 30,
  DeviceFormatD32 = 71,
  DeviceFormatD24X8 = 77,
  DeviceFormatD16 = 80,
  // Four-character codes read as little-endian numbers.
  DeviceFormatDxt1 = 0x31545844,
  DeviceFormatDxt2 = 0x32545844,
  DeviceFormatDxt3 = 0x33545844,
  DeviceFormatDxt4 = 0x34545844,
  DeviceFormatDxt5 = 0x35545844,
};

// Usage of a texture or a checked format.
constexpr uint32_t DeviceUsageRenderTarget = 1;

// Result codes of the calls that report one.
constexpr int32_t DeviceOk = 0;
constexpr int32_t DeviceErrorInvalidCall = static_cast<int32_t>(0x8876086Cu);
constexpr int32_t DeviceErrorDeviceLost = static_cast<int32_t>(0x88760868u);
constexpr int32_t DeviceErrorNotAvailable = static_cast<int32_t>(0x8876087Au);

// ---- render system: what makes devices ---------------------------------------

struct RenderSystem;   // opaque
struct RenderDevice;   // opaque
struct DeviceSurface;  // opaque: back buffer, depth buffer, render target,
                       // system-memory surface or a level of a texture
struct DeviceTexture;  // opaque

enum class RenderSystemFailure {
  None,
  NoEntryPoint,  // the graphics library or its entry point is missing
  Failed,        // the library is there but refuses to start
};

// Opens the render system for devices on window's desktop (the real one for
// windows of the real window backend, the virtual one for virtual windows).
// Null on failure, with the reason in *failure.
RenderSystem* OpenRenderSystem(Window* window, RenderSystemFailure* failure);
void CloseRenderSystem(RenderSystem* system);
// The desktop's current format (X8R8G8B8 for a 24- or 32-bit desktop,
// R5G6B5 for 16 bits, X1R5G5B5 for 15 bits); DeviceFormatUnknown otherwise.
int DisplayFormat(RenderSystem* system);
// How many full-screen display modes the display offers in the format.
int DisplayModeCountInFormat(RenderSystem* system, int format);

// ---- device -----------------------------------------------------------------

struct DeviceParams {
  Window* window;
  int width, height;       // back buffer
  int backBufferFormat;    // X8R8G8B8, R5G6B5 or X1R5G5B5
  bool windowed;           // false: the window covers a display in a mode of this size
  bool waitVerticalBlank;  // presentation interval one; false: immediate
  bool softwareVertexProcessing;
};

// Makes the device and its back buffer (kept between presents, as a copy
// swap does), cleared to black. The render target is the back buffer, the
// viewport and scissor rectangle the whole of it, no texture is set, and
// every state has its default: depth test off (no depth buffer yet) with
// depth writes on and CmpLessEqual, solid fill, Gouraud shading, culling of
// counter-clockwise triangles, no alpha test (CmpAlways, reference 0), no
// blending (BlendOne, BlendZero, BlendOpAdd), no dithering, no scissor
// test; stage 0 modulates texture and current colour and selects texture
// alpha, stage 1 is off; samplers wrap with point filters, no mip filter,
// anisotropy 1. Null on failure.
RenderDevice* CreateDevice(RenderSystem* system, const DeviceParams& params);
void ReleaseDevice(RenderDevice* device);

struct DeviceCaps {
  // As the driver reports them: 0 when it reports none.
  int maxTextureWidth, maxTextureHeight;
  int maxAnisotropy;
  bool textureStageTempRegister;
  bool blendOperations;  // subtraction and min/max natively
  bool squareOnlyTextures;
  // Version codes: 0xFFFE0000 | major << 8 | minor (vertex), 0xFFFF0000 | ...
  // (pixel); 0 when the device has no programmable stage of that kind.
  uint32_t vertexShaderVersion, pixelShaderVersion;
  // Present blocks until the vertical blank when the device was made with
  // waitVerticalBlank; false when the display gives the device no pacing.
  bool presentWaitsForVerticalBlank;
};
void GetDeviceCaps(RenderDevice* device, DeviceCaps* caps);

struct DeviceIdentifier {
  char driver[512];       // vendor and version of the driver
  char description[512];  // the renderer (the adapter or the rasteriser)
};
void GetDeviceIdentifier(RenderDevice* device, DeviceIdentifier* identifier);
// The adapter the system's devices would be made on, where the system can
// tell before a device is made and without starting the graphics driver
// (a machine whose only adapter is a software rasteriser): true with the
// identifier filled as a device of it would fill it; false when only a
// device can tell.
bool GetAdapterIdentifier(RenderSystem* system, DeviceIdentifier* identifier);
// Ends the graphics driver that devices started, with its threads, for a
// process that wants no device of it (one was refused): otherwise the driver
// stays started between devices, as starting it is slow. No device or render
// system may be left; the next device starts the driver again.
void EndRenderDriver();

// Whether a texture of the format (with usage 0 or DeviceUsageRenderTarget)
// can be made on a display in adapterFormat.
bool CheckDeviceFormat(RenderDevice* device, int adapterFormat, uint32_t usage, int format);
// Whether a depth buffer of depthFormat can be used with a render target of
// renderTargetFormat.
bool CheckDepthStencilMatch(RenderDevice* device, int adapterFormat, int renderTargetFormat, int depthFormat);

// ---- surfaces ---------------------------------------------------------------

struct SurfaceDesc {
  int width, height;
  int format;
};

// The back buffer; owned by the device (never released by the caller).
DeviceSurface* GetBackBuffer(RenderDevice* device);
// A depth buffer; null on failure.
DeviceSurface* CreateDepthSurface(RenderDevice* device, int width, int height, int format);
// A render target that is not a texture (not lockable); null on failure.
DeviceSurface* CreateRenderTargetSurface(RenderDevice* device, int width, int height, int format);
// A surface in main memory that can be locked (transfers and read-back).
DeviceSurface* CreateSystemSurface(RenderDevice* device, int width, int height, int format);
// Releases a surface made by one of the three calls above.
void ReleaseSurface(DeviceSurface* surface);
SurfaceDesc GetSurfaceDesc(DeviceSurface* surface);

struct LockedRect {
  void* bits;  // the first pixel of the rectangle
  int pitch;   // bytes from one row to the next
};
// Locks the rectangle (null: all) of a system-memory surface, or of the back
// buffer / a render target for reading only. Rows run top to bottom. False
// when the surface cannot be locked so.
bool LockSurface(DeviceSurface* surface, const WindowRect* rect, bool readOnly, LockedRect* locked);
void UnlockSurface(DeviceSurface* surface);

// Copies (scaling when the sizes differ; linear filter when asked, else
// nearest) between render targets, the back buffer and texture levels
// made as render targets. Null rectangles mean the whole surface.
bool StretchRect(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                 DeviceSurface* dest, const WindowRect* destRect, bool linear);
// Copies a rectangle of a system-memory surface (null: all) to (x, y) of a
// render target or texture level of the same format.
bool UpdateSurface(RenderDevice* device, DeviceSurface* source, const WindowRect* sourceRect,
                   DeviceSurface* dest, int x, int y);
// Reads a whole render target (or the back buffer) into a system-memory
// surface of the same size and format.
bool GetRenderTargetData(RenderDevice* device, DeviceSurface* renderTarget, DeviceSurface* dest);
// Fills the rectangle (null: all) of a render target with 0xAARRGGBB.
bool ColorFill(RenderDevice* device, DeviceSurface* surface, const WindowRect* rect, uint32_t color);

// ---- textures ---------------------------------------------------------------

// A texture of width x height (powers of two) with levels mip levels (0: the
// whole chain down to 1 x 1), usage 0 or DeviceUsageRenderTarget. Plain
// textures start zeroed, render targets black. Null on failure.
DeviceTexture* CreateTexture(RenderDevice* device, int width, int height, int levels,
                             uint32_t usage, int format);
void ReleaseTexture(DeviceTexture* texture);
int TextureLevelCount(DeviceTexture* texture);
// The surface of a level; owned by the texture. A render-target texture's
// level 0 can be a render target.
DeviceSurface* GetTextureSurface(DeviceTexture* texture, int level);
// Locks a rectangle (null: all) of a level of a plain texture for writing
// (and reading back what was written). For compressed formats the
// rectangle is in pixels, on 4 x 4 block boundaries, and pitch is bytes per
// row of blocks. The texture holds what was written once unlocked.
bool LockTexture(DeviceTexture* texture, int level, const WindowRect* rect, LockedRect* locked);
void UnlockTexture(DeviceTexture* texture, int level);

// ---- pipeline state ---------------------------------------------------------

// Sets the colour surface drawing goes to (the back buffer, a render-target
// surface, or level 0 of a render-target texture) and the depth buffer used
// with it (null: none). Also sets the viewport to the whole surface.
int32_t SetRenderTarget(RenderDevice* device, DeviceSurface* colour, DeviceSurface* depth);

struct DeviceViewport {
  int x, y, width, height;
  float minZ, maxZ;
};
// Pre-transformed vertices are not moved by the viewport; it cuts what is
// drawn and bounds what Clear fills. DeviceErrorInvalidCall when it does not
// lie inside the render target.
int32_t SetViewport(RenderDevice* device, const DeviceViewport& viewport);
// The scissor rectangle (right and bottom exclusive); it applies while
// RenderStateScissorTestEnable is on.
void SetScissorRect(RenderDevice* device, const WindowRect& rect);

// Clear flags.
constexpr uint32_t ClearTarget = 1;
constexpr uint32_t ClearZBuffer = 2;
constexpr uint32_t ClearStencil = 4;
// Fills the rectangles (none: the whole viewport), cut to the viewport, of
// the planes in flags: colour 0xAARRGGBB, depth z, stencil. The scissor
// rectangle does not limit it.
int32_t Clear(RenderDevice* device, int rectCount, const WindowRect* rects, uint32_t flags,
              uint32_t color, float z, uint32_t stencil);

// Render states and their values.
enum RenderState : int {
  RenderStateZEnable = 7,
  RenderStateFillMode = 8,
  RenderStateShadeMode = 9,
  RenderStateZWriteEnable = 14,
  RenderStateAlphaTestEnable = 15,
  RenderStateSrcBlend = 19,
  RenderStateDestBlend = 20,
  RenderStateCullMode = 22,
  RenderStateZFunc = 23,
  RenderStateAlphaRef = 24,
  RenderStateAlphaFunc = 25,
  RenderStateDitherEnable = 26,
  RenderStateAlphaBlendEnable = 27,
  RenderStateFogEnable = 28,
  RenderStateLighting = 137,
  RenderStateBlendOp = 171,
  RenderStateScissorTestEnable = 174,
  RenderStateCount = 256  // every state number is below this
};
constexpr uint32_t FillPoint = 1, FillWireframe = 2, FillSolid = 3;
constexpr uint32_t ShadeFlat = 1, ShadeGouraud = 2;
constexpr uint32_t CullNone = 1, CullClockwise = 2, CullCounterClockwise = 3;
constexpr uint32_t BlendZero = 1, BlendOne = 2, BlendSrcColor = 3, BlendInvSrcColor = 4,
                   BlendSrcAlpha = 5, BlendInvSrcAlpha = 6, BlendDestAlpha = 7,
                   BlendInvDestAlpha = 8, BlendDestColor = 9, BlendInvDestColor = 10;
constexpr uint32_t BlendOpAdd = 1, BlendOpSubtract = 2, BlendOpRevSubtract = 3, BlendOpMin = 4,
                   BlendOpMax = 5;
constexpr uint32_t CmpNever = 1, CmpLess = 2, CmpEqual = 3, CmpLessEqual = 4, CmpGreater = 5,
                   CmpNotEqual = 6, CmpGreaterEqual = 7, CmpAlways = 8;
void SetRenderState(RenderDevice* device, RenderState state, uint32_t value);

// Sampler states of a texture stage (0-7) and their values.
enum SamplerState : int {
  SamplerAddressU = 1,
  SamplerAddressV = 2,
  SamplerMagFilter = 5,
  SamplerMinFilter = 6,
  SamplerMipFilter = 7,
  SamplerMaxAnisotropy = 10,
  SamplerStateCount = 14
};
constexpr uint32_t AddressWrap = 1, AddressMirror = 2, AddressClamp = 3, AddressBorder = 4;
constexpr uint32_t FilterNone = 0, FilterPoint = 1, FilterLinear = 2, FilterAnisotropic = 3;
void SetSamplerState(RenderDevice* device, int stage, SamplerState state, uint32_t value);

// Texture-stage states: how stage 0 (and 1) combine texture and vertex
// colour.
enum TextureStageState : int {
  StageColorOp = 1,
  StageColorArg1 = 2,
  StageColorArg2 = 3,
  StageAlphaOp = 4,
  StageAlphaArg1 = 5,
  StageAlphaArg2 = 6,
  TextureStageStateCount = 7
};
constexpr uint32_t OpDisable = 1, OpSelectArg1 = 2, OpSelectArg2 = 3, OpModulate = 4;
// An argument is one of the sources in its low four bits, optionally with
// modifiers: ArgComplement takes 1 - x of every channel, ArgAlphaReplicate
// puts the alpha into all four channels (both together give 1 - alpha in
// every channel, in either order). Stage 1 reads what stage 0 made as
// ArgCurrent.
constexpr uint32_t ArgDiffuse = 0, ArgCurrent = 1, ArgTexture = 2;
constexpr uint32_t ArgSourceMask = 0x0F, ArgComplement = 0x10, ArgAlphaReplicate = 0x20;
void SetTextureStageState(RenderDevice* device, int stage, TextureStageState state, uint32_t value);

// The texture a stage samples (null: none).
constexpr int kTextureStages = 8;
void SetTexture(RenderDevice* device, int stage, DeviceTexture* texture);

// ---- drawing ----------------------------------------------------------------

// Vertex layout bits: position x, y, z, rhw (floats), then in this order a
// diffuse colour (32-bit 0xAARRGGBB), a specular colour, and one or two
// pairs of texture coordinates u, v (floats).
constexpr uint32_t VertexXyzRhw = 0x004;
constexpr uint32_t VertexDiffuse = 0x040;
constexpr uint32_t VertexSpecular = 0x080;
constexpr uint32_t VertexTex1 = 0x100;
constexpr uint32_t VertexTex2 = 0x200;
void SetVertexFormat(RenderDevice* device, uint32_t layout);

enum PrimitiveType : int {
  PrimitivePointList = 1,
  PrimitiveLineList = 2,
  PrimitiveLineStrip = 3,
  PrimitiveTriangleList = 4,
  PrimitiveTriangleStrip = 5,
  PrimitiveTriangleFan = 6,
};
// Draws primitiveCount primitives from the vertices (stride bytes apart, in
// the current vertex format) with the current state.
int32_t DrawPrimitive(RenderDevice* device, PrimitiveType type, int primitiveCount,
                      const void* vertices, int stride);

// ---- presenting -------------------------------------------------------------

// Shows sourceRect of the back buffer in destRect of the window's client
// area (scaled, nearest, when the sizes differ; null: the whole back buffer
// / the whole client area). Waits for the vertical blank when the device
// was made so and the display paces it. DeviceErrorDeviceLost when the
// device has been lost.
int32_t Present(RenderDevice* device, const WindowRect* sourceRect, const WindowRect* destRect);
// DeviceErrorDeviceLost when the device has been lost (the driver reset it),
// else DeviceOk; shows nothing.
int32_t TestPresent(RenderDevice* device);

// ---- counting -----------------------------------------------------------------

// Calls that reached the device since it was made: every state, texture,
// target, clear, copy and draw call (calls); draw calls alone (draws).
struct DeviceCallCounts {
  uint64_t calls;
  uint64_t draws;
};
DeviceCallCounts GetDeviceCallCounts(RenderDevice* device);

// ---- the user's choice ----------------------------------------------------------

// What the user asked for in the environment variable TESRA_RENDERER.
enum class RendererRequest { None, Hardware, Software, Unknown };
// The request and, for Unknown, the value as given (else "").
RendererRequest UserRendererRequest(char* value, size_t valueSize);

// ---- the virtual device -----------------------------------------------------

namespace virtual_render_device {
// True when a device can be made for virtual windows on this machine (an
// EGL driver with a surfaceless platform and OpenGL 3.3).
bool Usable();
// Test-only: false makes the render system of virtual windows fail to open
// as if no graphics library were installed (the default is true).
void SetAvailable(bool available);
// Test-only: false makes the render system of virtual windows name no
// adapter before a device is made, as on a machine whose EGL lists no
// devices (the default is true).
void SetAdapterQuery(bool answers);
// Test-only: the maximum texture size the next devices report (-1: the
// driver's own, the default).
void SetReportedMaxTextureSize(int size);
// Test-only: the next TestPresent (or Present) of a virtual device reports
// the device lost, once.
void LoseDeviceAtNextTest();
}  // namespace virtual_render_device

// ---- the null device --------------------------------------------------------

namespace null_render_device {
// Test-only: true makes the render systems opened from now on make null
// devices (on any window), false the OpenGL ones again. Handles made before
// stay with the device kind that made them.
void Use(bool use);
// Calls the null devices took, by kind, since the last Reset.
struct Counts {
  uint64_t draws, primitives;  // draw calls and the primitives they drew
  uint64_t renderStates, samplerStates, stageStates, vertexFormats;
  uint64_t textureBinds;  // SetTexture, null textures included
  uint64_t targets, viewports, scissors;
  uint64_t clears, fills, copies;  // Clear; ColorFill; StretchRect
  uint64_t uploads;                // UnlockTexture of a level, UpdateSurface
  uint64_t readBacks;              // reading locks of drawn surfaces, GetRenderTargetData
  uint64_t presents, presentTests;
  uint64_t texturesMade, texturesReleased, surfacesMade, surfacesReleased;
};
Counts Get();
void Reset();
}  // namespace null_render_device

}  // namespace tesra::platform
