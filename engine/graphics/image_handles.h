// The image handle table and the record behind every handle; the pixels of
// an image live in a TextureSet shared with the images derived from it (in
// software mode one memory image, each handle holding a view of its part).
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/image/memimg.h"
#include "engine/platform/gpu_device.h"
#include "engine/tesra.h"

namespace tesra::graphics {

struct AtlasPage;

constexpr int kImageSlotCount = 0x8000;
constexpr int kImageHandleType = 0x08000000;

// Hardware mode: one texture of a TextureSet's grid and the part of the
// picture it holds.
struct TextureTile {
  platform::DeviceTexture* texture;
  platform::DeviceTexture* companion;  // a system-memory copy (none on this device)
  platform::DeviceSurface* surface;    // level 0 of texture
  platform::DeviceSurface* extra;      // released with the tile
  int x, y;                            // inside the picture
  int usedWidth, usedHeight;           // the part that holds picture pixels
  int textureWidth, textureHeight;
  // A picture in a shared page: the page, its place in the page's list and
  // where the picture's texel (0, 0) lies in the page's texture (0, 0 and
  // null for a texture of its own).
  AtlasPage* page;
  int pageEntry;
  int pageX, pageY;
};

// Hardware mode: what one tile gives to the drawing of one image.
struct DrawPiece {
  int destX, destY;      // inside the image
  int sourceX, sourceY;  // inside the tile's texture
  int width, height;
  struct Corner {
    float x, y;  // image pixels
    float u, v;
  } corner[4];  // top-left, top-right, bottom-left, bottom-right
  uint8_t aboveDiagonal[4];
  TextureTile* tile;
};

// The pixels of an image and of every image derived from it.
struct TextureSet {
  int referenceCount;
  int formatSlot;  // software mode: the memory-image colour type
  // Creation descriptor.
  int asDrawTarget;  // made while asDrawTarget was set: SelectTargetScreen takes it
  uint8_t textureBacked, hasAlpha, drawTarget, softwareImage, systemCopy, compressedKind, mipLevels,
      usesTransparentColor, colorDepth, blendImage, paletteImage, spare;
  uint32_t transparentColor;  // 0x00RRGGBB when the set was made
  int width, height;
  int mipLevelCount;
  int tileCount;
  image::MEMIMG memImg;  // software mode
  TextureTile* tiles;    // hardware mode: tileCount of them, row by row
};

// A shared, reference-counted copy of a full path.
struct SharedFileName {
  int referenceCount;
  char path[1];  // zero-terminated, allocated to length
};

struct ImageRecord {
  int checkNumber;
  int handle;
  int engineOwned;  // made inside an EngineImageScope: hidden from the public calls
  int* lostFlag;
  TextureSet* textureSet;
  int movieLink;  // -1: none
  SharedFileName* fileName;
  int sourceX, sourceY;
  int loadOption;
  int x, y, width, height;  // the image's rectangle inside its TextureSet
  image::MEMIMG view;  // software mode
  int pieceCount;      // hardware mode
  DrawPiece* pieces;
};

using ImageTable = core::HandleTable<ImageRecord, kImageSlotCount, kImageHandleType>;

// While one is alive, images made belong to the engine (the glyph caches'
// textures) and the engine's images can be reached by handle; outside
// every scope the public calls see them as no image at all, so a program
// can neither delete them nor hook their lost flag.
class EngineImageScope {
 public:
  EngineImageScope();
  ~EngineImageScope();
  EngineImageScope(const EngineImageScope&) = delete;
  EngineImageScope& operator=(const EngineImageScope&) = delete;
};

// The record of a live handle, or null when the value does not pass the
// validity test (never dereferences a stale or foreign value) or names an
// engine-owned image outside an EngineImageScope.
ImageRecord* FindImage(int handle);
// The software-mode pixels of a live handle, or null.
image::MEMIMG* ImageMemImg(int handle);
// Number of live images.
int LiveImageCount();
// Empties the table (graphics start); records left over are not freed.
void ResetImageTable();

// Allocates a handle with a zeroed record (fatal on a full table or no
// memory). Returns the handle.
int AllocateImageHandle();
// Makes the TextureSet of a freshly allocated handle; on -1 the handle has
// been deleted again.
int MakeTextureSet(int handle, int width, int height, int mipLevels, int hasAlpha, int paletteImage,
                   int compressedKind);
// Drops one reference to a shared file name; the last frees it. Null is
// ignored.
void ReleaseSharedFileName(SharedFileName* name);
// Drops the image's file name: it is no longer reloaded by a restore.
void ReleaseFileName(ImageRecord* record);
// Stores path (made full) as the image's file name, or shares the name of
// shareFrom when path is null; with neither the image has no name.
int StoreImageFileName(int handle, const char* path, int shareFrom);

// The settings images are created with (reset at graphics start).
struct ImageCreateSettings {
  int depth;
  int asDrawTarget;
  int withAlpha;
  int useTransparentColor;
  int systemCopy;
  int keyToAlpha;
  uint32_t transparentColor;  // 0x00RRGGBB
};
ImageCreateSettings& CreateSettings();
void ResetImageCreateSettings();

}  // namespace tesra::graphics
