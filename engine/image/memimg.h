// Memory images (MEMIMG): pictures in main memory in the screen's colour
// layout, with views into each other, and the software renderer that draws
// them onto one another under the renderer's draw state.
#pragma once

#include <cstdint>

#include "engine/tesra.h"

namespace tesra::image {

constexpr uint32_t kMemImgValidMarker = 0x12345678;

// Colour types of a MEMIMG.
enum MemImgColorType : int {
  MemImgColor16 = 0,   // R5G6B5 (alpha images: 5-6-5 low, alpha in bits 16-23)
  MemImgColor32 = 1,   // X8R8G8B8 (alpha images: A8R8G8B8)
  MemImgSingle8 = 2,   // one 8-bit channel
  MemImgSingle16 = 3,  // one 16-bit channel
};

// Shared by a MEMIMG and every MEMIMG derived from it.
struct MemImgBase {
  int referenceCount;
  int width, height;
  int pitch;
  int pitchShift;             // log2(pitch) for a power of two, else -1
  const ColorFormat* format;  // shared record of the colour type and options
  uint32_t transparentColor;  // raw pixel value skipped when transparency is on
  int colorType;
  int paletteFlag;
  int paletteEntryCount;
  int alphaFlag;
  int cachedState[2];      // reset whenever new pixels are transferred in
  int externalMemory;      // 1: the pixels belong to the caller
  uint8_t* paletteMemory;  // 2048 bytes, palette images only
  // The palette in the pixel layout of the colour type, 256 entries of 4
  // bytes inside paletteMemory: the colour bits of a 16-bit type in the low
  // half with the alpha in bits 16-23, of a 32-bit type the whole pixel.
  uint32_t* screenPalette;
  uint8_t* pixelMemory;
  uint8_t* secondPlane;
  uint8_t* lineWorkMemory;
};

// The record a caller holds.
struct MEMIMG {
  uint32_t validMarker;
  int width, height;
  uint8_t* pixels;       // first pixel of this view
  uint8_t* secondPlane;  // same position in the shared second plane, or null
  MemImgBase* base;
};

struct MemImgRect {
  int left, top, right, bottom;  // right and bottom exclusive
};

// Bytes of one pixel of a set-up MEMIMG (1, 2 or 4).
int MemImgBytesPerPixel(const MEMIMG* image);

// Sets up image (which must not be set up: a zeroed record is not) as a
// width x height picture. pitch -1 means width x bytes per pixel rounded up
// to 16. paletteFlag and alphaFlag apply to types 0 and 1 only. extraPlanes
// adds the second plane (alpha images) and the line work memory (types other
// than 2). externalPixels, when not null, is used as the pixel memory and
// stays the caller's. Returns 0; -1 (image untouched) for a set-up record,
// a negative size, an unknown type, a pitch too small, or no memory.
int CreateMemImg(MEMIMG* image, int width, int height, int pitch, int colorType, int paletteFlag,
                 int alphaFlag, int extraPlanes, void* externalPixels);
// Zeroes the record and creates it without options; colorType -1 takes type
// 0 at colour depth 16 and type 1 at any other depth.
int MakeScreenMemImg(MEMIMG* image, int width, int height, int colorType);
// The screen's colour depth belongs to graphics, which sits above the memory
// images and registers the routine that tells it; without one it is 0.
void SetScreenDepthRoutine(int (*screenDepth)());
// Makes image a view of the rectangle of parent (both sharing one base).
// Returns 0; -1 without a message when parent is not valid, image is set up
// already, or the rectangle does not lie inside the parent.
int DeriveMemImg(MEMIMG* image, const MEMIMG* parent, int x, int y, int width, int height);
// 1 when the marker is set and there is a shared record, else 0.
int IsMemImgValid(const MEMIMG* image);
// Drops this record's reference; the last one frees the memory. The marker
// and the base are always cleared. Returns 0.
int ReleaseMemImg(MEMIMG* image);
// Writes value (1, 2 or 4 bytes per pixel) into every pixel of rect clipped
// to the image, or of the whole image when rect is null.
void ClearMemImg(MEMIMG* image, const MemImgRect* rect, uint32_t value);
// Converts the width x height rectangle at (sourceX, sourceY) of raster,
// clipped to raster, alpha picture and MEMIMG, to (destX, destY) of the
// MEMIMG. The MEMIMG's transparentColor is the key of keyToAlpha. Palette
// MEMIMGs take a 1-byte raster's indices and palette; single-channel types
// take the source alpha, or the red channel of a source without alpha. A
// compressed raster is decompressed first. Resets both cached state flags.
// Returns 0 (also when nothing is left after clipping); -1 for invalid
// images, a palette MEMIMG fed from a raster without palette, or a failed
// conversion.
int BlitRasterToMemImg(RasterImage* raster, const RasterImage* alphaPicture, MEMIMG* image, int sourceX,
                       int sourceY, int width, int height, int destX, int destY, int keyToAlpha);
// Plain format conversion of sourceRect (null: all) of source to (x, y) of
// dest, clipped to both, without blending. Returns 0, -1 for invalid images.
int BlitMemImg(MEMIMG* dest, const MEMIMG* source, const MemImgRect* sourceRect, int x, int y);

// ---- the renderer's draw state ------------------------------------------

// What every member reads: the clip rectangle (intersected with the
// destination), blend mode and parameter and draw brightness. The state
// belongs to the caller (graphics' draw state is one); the renderer reads
// the one in use at each call and keeps no copy.
struct MemImgDrawState {
  MemImgRect drawArea;
  int blendMode;                           // 0 none, 1 alpha, 2 add, 3 subtract, 4 multiply, 10, 11
  int blendParam;                          // 0 to 255
  int brightRed, brightGreen, brightBlue;  // 0 to 255
};
// No clip, mode 0, parameter 255, white.
MemImgDrawState DefaultMemImgDrawState();
// The renderer draws under *state from now on; state stays the caller's and
// has to outlive its use. Null: the default state.
void UseMemImgDrawState(const MemImgDrawState* state);
const MemImgDrawState& MemImgDrawStateInUse();

// Builds the lookup tables, puts the default draw state in use and resets
// the blend image table (border 0, range 255).
void InitializeMemImgTables();
// Rebuilds the blend image table from the border (0 to 255) and the range
// parameter (0 to 255; the range is that plus 1). Values outside are clamped.
void SetBlendImageParams(int border, int rangeParam);

// ---- the software renderer -----------------------------------------------
//
// Source and destination must have the same colour type (0 or 1) and the
// destination neither palette nor alpha; otherwise nothing is drawn. The
// drawn area is clipped to the draw area and the destination. transparent
// enables the colour key (sources without alpha) or alpha (sources with it).
// blendImage, when not null, weights every drawn pixel by its own pixel at
// the same destination position through the blend image table.

void DrawMemImg(MEMIMG* dest, const MEMIMG* source, int x, int y, int transparent, const MEMIMG* blendImage);
// x1 > x2 or y1 > y2 mirrors that axis; right and bottom are exclusive.
void DrawMemImgStretched(MEMIMG* dest, const MEMIMG* source, int x1, int y1, int x2, int y2,
                         int transparent, const MEMIMG* blendImage);
// The source scaled by scale and turned by angle (radians, clockwise on
// screen) about its centre, which lands on (centerX, centerY).
void DrawMemImgRotated(MEMIMG* dest, const MEMIMG* source, int centerX, int centerY, double scale,
                       double angle, int transparent, int mirror, const MEMIMG* blendImage);

struct MemImgVertex {
  float x, y;  // destination position
  float u, v;  // source position in pixels
};
// Pixels whose centres lie inside the triangle (top-left rule on edges) take
// the source pixel under the affine map at their centre.
void DrawMemImgTriangle(MEMIMG* dest, const MEMIMG* source, const MemImgVertex& a, const MemImgVertex& b,
                        const MemImgVertex& c, int transparent, const MEMIMG* blendImage);

struct MemImgPoint {
  float x, y;
};
// corners: where the source's top-left, top-right, bottom-left and
// bottom-right corners go.
void DrawMemImgQuad(MEMIMG* dest, const MEMIMG* source, const MemImgPoint corners[4],
                    int transparent, const MEMIMG* blendImage);

// color is a raw pixel of the destination's format. rect null: the whole
// destination.
void FillMemImgRect(MEMIMG* dest, const MemImgRect* rect, uint32_t color);

struct MemImgLine {
  int x1, y1, x2, y2;  // (x2, y2) itself is not drawn
  uint32_t color;
};
void DrawMemImgLines(MEMIMG* dest, const MemImgLine* lines, int count);

}  // namespace tesra::image
