// Shared picture textures ("pages") on the render device. Small plain
// pictures are placed side by side in a few large textures, one kind of
// page per texture format slot, so that draws of different pictures in the
// same state reach the device as one batch. Each picture keeps a texel of
// padding on all four sides (its edges repeated) so that filtering at its
// edge never reads a neighbour.
#pragma once

#include "engine/graphics/image_handles.h"

namespace tesra::graphics {

// Page sides: the usual one, and the larger one taken for a picture of
// more than half the usual side (a glyph cache of 512 x 512 texels), so
// that its page still takes others of its kind. Never above the device's
// largest texture.
constexpr int kAtlasPageSide = 1024;
constexpr int kAtlasLargePageSide = 2048;

// Which pictures go into pages: -1 as the environment says (TESRA_ATLAS=0
// switches them off), 0 none, 1 every picture that qualifies.
void UseImageAtlas(int choice);
bool ImageAtlasOn();

// Whether a set that would be held in across x down tiles goes into a page:
// the atlas is on, the set is a plain, uncompressed, single-level picture
// without a system copy that takes one tile, and it fits a page with its
// padding.
bool AtlasTakes(const TextureSet* set, int across, int down);

// Places the set's one tile in a page of its format slot (making a page
// when none has room); the place is zeroed like a fresh texture. 0, or -1
// with the tile untouched (the set then takes a texture of its own).
int PlaceInAtlas(TextureSet* set, TextureTile* tile);
// Gives the tile's place back; the page goes when it holds no picture.
void RemoveFromAtlas(TextureTile* tile);

// Around a device restore: every page's texture released, and made again
// (zeroed) with each tile in a page pointed at its page's new texture.
void ReleaseAtlasTextures();
int RecreateAtlasTextures();
void PointTileAtPage(TextureTile* tile);

// For tests and benches: the number of pages, and a page's side and slot.
int AtlasPageCount();
int AtlasPageSide(const AtlasPage* page);
int AtlasPageSlot(const AtlasPage* page);

}  // namespace tesra::graphics
