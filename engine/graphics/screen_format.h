// The screen's size and colour depth, the ColorFormat a ColorValue is packed
// in, and the engine's pixel-format records keyed by the render device's
// format codes.
#pragma once

#include <cstdint>

#include "engine/tesra.h"

namespace tesra::graphics {

// Render-device format codes (the numbering the device layer reports).
enum DeviceFormatCode : int {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_A2B10G10R10 = 31,
  D3DFMT_A8B8G8R8 = 32,
  D3DFMT_X8B8G8R8 = 33,
  D3DFMT_G16R16 = 34,
  D3DFMT_A2R10G10B10 = 35,
  D3DFMT_D32 = 71,
  D3DFMT_D24X8 = 77,
  D3DFMT_D16 = 80,
  // Four-character codes read as little-endian numbers.
  D3DFMT_DXT1 = 0x31545844,
  D3DFMT_DXT2 = 0x32545844,
  D3DFMT_DXT3 = 0x33545844,
  D3DFMT_DXT4 = 0x34545844,
  D3DFMT_DXT5 = 0x35545844,
};

// Screen size in pixels; 0 until graphics starts (which makes them 640 x 480).
int ScreenWidth();
int ScreenHeight();
void SetScreenSize(int width, int height);

// Screen colour depth in bits: 0 until graphics starts (then 16 by default),
// 32 or 16 once the render device has taken the desktop's depth.
int ColorDepth();
void SetColorDepth(int depth);
// The depth a desktop in this device format gives a windowed screen: 32 for
// X8R8G8B8, 16 for R5G6B5, X1R5G5B5 and A1R5G5B5, currentDepth otherwise.
int ColorDepthForD3DFormat(int formatCode, int currentDepth);

// The record a ColorValue is packed in: R5G6B5 at depth 16, X8R8G8B8 at any
// other depth (0 included). Depends on the depth alone, never on the back
// buffer's real format.
const ColorFormat* ScreenColorFormat();

// The record of a device format code (20-27, 29-33, 35), built on first
// request and kept for the life of the process; null for any other code.
const ColorFormat* ColorFormatForD3DFormat(int formatCode);

// The texture formats the render device chooses when it is created, read by
// texture creation. A render-target slot may hold 0 (no such format).
enum TextureFormatSlot : int {
  TextureColor16,
  TextureColor32,
  TextureAlpha16,
  TextureAlpha32,
  TextureAlphaTest16,
  TextureAlphaTest32,
  TextureDxt1,
  TextureDxt2,
  TextureDxt3,
  TextureDxt4,
  TextureDxt5,
  TextureRenderTarget16,
  TextureRenderTarget32,
  TextureRenderTargetAlpha32,
  TextureRenderTargetScreen,
  TextureAlphaTestScreen,
  TextureDepthBuffer,
  TextureFormatSlotCount
};
struct TextureFormatTable {
  int slot[TextureFormatSlotCount];
  // The back buffer's real format; passed as the adapter format to every
  // later format test.
  int backBufferFormat;
};
// Filled by the render device at creation; all zero until then.
TextureFormatTable& TextureFormats();

}  // namespace tesra::graphics
