// The hardware render device as the graphics subsystem keeps it: the device
// and its surfaces, what it reported of itself, the device-state cache that
// lets only changes through, and the vertex batch that gathers quads into
// few draw calls. The sequences that make, test and release it live in
// hardware_device.cpp; format choice in device_formats.cpp.
#pragma once

#include <cstdint>

#include "engine/platform/gpu_device.h"

namespace tesra::graphics {

// ---- the device -----------------------------------------------------------------

struct RenderDeviceRecord {
  platform::RenderSystem* system;  // stands for the Direct3D object
  platform::RenderDevice* device;
  platform::DeviceSurface* backBuffer;     // owned by the device
  platform::DeviceSurface* subBackBuffer;  // made on demand (front screen, full screen)
  platform::DeviceSurface* depthBuffer;
  int depthWidth, depthHeight;
  platform::DeviceCaps caps;
  // The maximum texture size with 0 taken as 256, and the smaller side (the
  // bound of texture division).
  int maxTextureWidth, maxTextureHeight, maxTextureSide;
  int textureStageTempRegister;
  int nativeSubtraction;
  int vertexShaderUsable, pixelShaderUsable;
  int hardwareVertexProcessing;
  int useBackBufferLock;
  int presentationInterval;  // 1: presents wait for the vertical blank; 0: immediate
  // The adapter was refused (a software rasteriser): releasing the objects
  // also ends the driver, which would otherwise stay started for nothing.
  bool adapterRefused;
};

// ---- the device-state cache ------------------------------------------------------

struct DeviceStateCache {
  platform::DeviceSurface* renderTarget;
  platform::DeviceSurface* depth;
  bool targetKnown;
  platform::DeviceViewport viewport;
  bool viewportKnown;
  platform::WindowRect scissor;
  bool scissorKnown;
  platform::DeviceTexture* texture[platform::kTextureStages];
  bool textureKnown[platform::kTextureStages];
  uint32_t vertexFormat;
  bool vertexFormatKnown;
  uint32_t renderState[platform::RenderStateCount];
  bool renderStateKnown[platform::RenderStateCount];
  uint32_t samplerState[platform::kTextureStages][platform::SamplerStateCount];
  bool samplerStateKnown[platform::kTextureStages][platform::SamplerStateCount];
  uint32_t stageState[platform::kTextureStages][platform::TextureStageStateCount];
  bool stageStateKnown[platform::kTextureStages][platform::TextureStageStateCount];
  // Every setter sends its value even when it equals the cached one.
  bool reapply;
};

// ---- the vertex batch ------------------------------------------------------------

// Pre-transformed 2D vertices: screen position, z, rhw (always 1), colours
// as 0xAARRGGBB, texture coordinates.
struct ColouredVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
};
struct TexturedVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(ColouredVertex) == 20 && sizeof(TexturedVertex) == 28);
// The z every 2D vertex carries (no depth test reads it).
constexpr float kDepth2D = 0.2f;

enum class VertexLayout : int { Coloured, Textured };
constexpr int kVertexLayoutCount = 2;
constexpr int kBatchBytes = 65536;
constexpr int kBatchCapacity[kVertexLayoutCount] = {3225, 2340};

struct DrawBatch {
  VertexLayout layout;
  platform::PrimitiveType primitive;
  int count;  // vertices held
  alignas(16) uint8_t arrays[kVertexLayoutCount][kBatchBytes];
};

// Where pixel (0, 0) of the current draw target lies on the surface the
// device draws into: (0, 0) but for an image derived from a draw target,
// whose pixels are a rectangle of its parent's texture. Vertices, the draw
// area and clears are given in the target's own pixels and moved by it on
// their way to the device.
struct TargetOrigin {
  int x, y;
};

struct RenderDeviceState {
  RenderDeviceRecord record;
  DeviceStateCache cache;
  DrawBatch batch;
  TargetOrigin origin;
};

// ---- sequences (hardware_device.cpp) -----------------------------------------------

// Gets the render system (the Direct3D object) for the main window, with its
// log lines: 0 or -1.
int GetRenderSystem();
// Makes the device for the main window at the screen size: back-buffer
// format, creation, first clears and presents, capabilities and formats with
// their log lines, the back-buffer read-back test. 0 or -1.
int CreateRenderDevice();
// The depth buffer: the screen size rounded up to powers of two. 0 or -1.
int CreateDepthBuffer();
// The sub back buffer, made once when first needed: 0 or -1.
int MakeSubBackBuffer();
// Releases the depth buffer, sub back buffer, device and render system,
// without log lines (the failed attempt writes its own).
void ReleaseDeviceObjects();
// The device part of ReleaseRenderDevice: the objects above with their log
// line, then the desktop's display mode given back.
void ReleaseHardwareDevice();
// A test present: true when the device has been lost.
bool RenderDeviceLost();
// True while a device exists.
bool DeviceExists();
RenderDeviceRecord& DeviceRecord();

// ---- formats (device_formats.cpp) ------------------------------------------------

// The back-buffer format the device is asked for, with ColorDepth taken
// from the desktop in window mode; -1 (logged) for a depth it cannot give.
int ChooseBackBufferFormat(bool windowed, int* format);
// Logs the real back-buffer format and chooses the depth-buffer and texture
// formats with their log lines: 0 or -1.
int ChooseDeviceFormats();

// ---- read-back test (back_buffer_lock_check.cpp) --------------------------------
// Times reading the back buffer directly and through a temporary render
// target and sets UseBackBufferLock, with its log lines.
void CheckBackBufferLock();

// ---- render path (render_path.cpp) ----------------------------------------------
// Whether the hardware device is to be tried, with the reason logged when
// the user or the program chose.
bool HardwareDeviceWanted();
// True (logged) when the device is a software rasteriser and hardware was
// not forced: the engine's own renderer is faster.
bool RefusedAsSoftwareRasteriser(const platform::DeviceIdentifier& identifier);

// ---- device-state cache (device_state_cache.cpp) --------------------------------
// Every setter compares with the cached value and returns at once when it is
// the same (unless re-applying); otherwise it draws the pending batch, sends
// the value and keeps it. Setting a render target also resets the cached
// viewport and scissor to the whole target, as the device does.
int DeviceSetRenderTarget(platform::DeviceSurface* colour, platform::DeviceSurface* depth);
int DeviceSetViewport(const platform::DeviceViewport& viewport);
void DeviceSetScissor(const platform::WindowRect& rect);
void DeviceSetTexture(int stage, platform::DeviceTexture* texture);
void DeviceSetVertexFormat(uint32_t layout);
void DeviceSetRenderState(platform::RenderState state, uint32_t value);
void DeviceSetSamplerState(int stage, platform::SamplerState state, uint32_t value);
void DeviceSetStageState(int stage, platform::TextureStageState state, uint32_t value);
// Forgets every cached value (a new device).
void ResetDeviceStateCache();
// Forgets the cached values that name a texture or surface about to be
// released (a later object at the same address is sent again).
void ForgetDeviceObjects(platform::DeviceTexture* texture, platform::DeviceSurface* surface);
// Sends every known value again (after a restore).
void ReapplyDeviceState();
// The initial device state after creation and every restore: batch arrays,
// samplers, filters per draw mode, culling, shading, dithering, fog,
// lighting, the scissor test, viewport and scissor of the screen (the back
// buffer as target, at origin 0, 0).
void PrepareDeviceState();
// The sampler filters of the draw mode (0 nearest, 1 bilinear, 2
// anisotropic) on every stage.
void ApplyDrawModeFilters(int drawMode);
// The state of untextured drawing in blend mode 0: no texture, colour and
// alpha from the vertex, flat shading, no blending, no alpha test.
void ApplyUntexturedState();
// Stage 0's colour for drawing texture: its texels, modulated by the vertex
// colour (the brightness) unless that is white.
void ApplyTextureColorStage(platform::DeviceTexture* texture);

// ---- blend modes other than 0 (device_blend_modes.cpp) ---------------------------
// The state of drawing in the current blend mode (not 0): texture (null for
// rectangles, whose colour is the vertex colour), texture stages and blend
// factors that give the software renderer's equation of the mode.
// textureWeighs: the texture's alpha weighs the source (the transparency
// flag is on for a picture with alpha or a transparent colour).
void ApplyBlendModeState(platform::DeviceTexture* texture, bool textureWeighs);

// ---- batch (draw_batch.cpp) -------------------------------------------------------
// Room for six vertices of the layout: draws what is pending first when the
// batch holds another layout, 3D primitives or another primitive type, or
// would reach its capacity. The quad is written there by the caller.
ColouredVertex* ReserveColouredQuad();
TexturedVertex* ReserveTexturedQuad();
// rhw 1.0 and z 0 in every vertex of the three arrays (specular white in
// the two-texture one); the batch empty.
void ResetDrawBatch();
// Vertices waiting in the batch.
int PendingVertexCount();

}  // namespace tesra::graphics

namespace tesra::graphics {

// ---- the hardware branches of screen control (screen_device.cpp) -------------------
// Points the device at a target value: the sub back buffer or the back
// buffer (with the depth buffer) for every screen value; for an image the
// surface of its tile, with the target origin at the image's place there.
void SetDeviceTargetFor(int target);
// The viewport and scissor rectangle of the draw area (target pixels).
void SetDeviceDrawArea(int left, int top, int right, int bottom);
// Clears the whole target (or rect, in target pixels) to the background
// colour and the depth buffer to 1.0, whatever the draw area; 0.
int ClearDeviceTarget(const platform::WindowRect* rect);
// Shows source of the back screen in dest of the client area through the
// device, paced on the vertical blank: 0, or -1 when the device refuses.
int PresentOnDevice(const platform::WindowRect& source, const platform::WindowRect& dest);
// A checksum of the rectangle of the screen's surface as the next present
// shows it (the queued vertices drawn first), read back from the device:
// the bytes of each row, top to bottom. False when it cannot be read.
bool DeviceScreenChecksum(const platform::WindowRect& rect, uint32_t* checksum);

// ---- 2D drawing on the device (draw_rect_device.cpp) -------------------------------
// DrawRect's hardware branch: a filled quad cut to the draw area, or four
// one-pixel bands that the scissor rectangle cuts. 0.
int DrawRectOnDevice(int x1, int y1, int x2, int y2, uint32_t color, int fill);

// ---- image drawing on the device (draw_image_device.cpp) ---------------------------
struct ImageRecord;
// Unscaled with the top-left texel on pixel (x, y).
int DrawImageOnDevice(ImageRecord* record, int x, int y, int transparent);
// Onto left..right, top..bottom (right < left mirrors); -1 for a rectangle
// less than a pixel wide or high. exactPixel: texels fall on pixels.
int DrawImageStretchedOnDevice(ImageRecord* record, float left, float top, float right,
                               float bottom, int transparent, bool exactPixel);
// Scaled and turned about the image's centre, which lands on (x, y); -1 for
// a scale of 0.
int DrawImageCentredOnDevice(ImageRecord* record, float x, float y, double scale, double angle,
                             int transparent, int mirror);
// Onto the corners top-left, top-right, bottom-right, bottom-left.
int DrawImageQuadOnDevice(ImageRecord* record, const float (&corners)[4][2], int transparent);

}  // namespace tesra::graphics
