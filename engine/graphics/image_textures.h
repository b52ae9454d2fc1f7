// Image textures (hardware mode): a picture held in a grid of power-of-two
// textures, the division rule that sizes them, the pieces drawing walks,
// writing and filling pixels, and releasing and re-creating the textures
// around a device restore.
#pragma once

#include "engine/graphics/image_handles.h"

namespace tesra::graphics {

// The texture lengths one image length is held in (at most 32 of them);
// keepWhole is set for draw targets. Returns their number, or 0 when 32
// textures of the device's largest size cannot hold the length.
int SplitLength(int length, bool keepWhole, int* lengths);

// The hardware part of MakeTextureSet: the descriptor, the format slot, the
// tiles and their textures, and the image's pieces. 0, or -1 (logged) with
// the set freed and the handle deleted.
int MakeTextureTiles(int handle, TextureSet* set);
// The record's DrawPieces for its rectangle of the set's tiles: 0 or -1.
int BuildDevicePieces(ImageRecord* record);
// TransferRasterToImage's hardware branch: 0 or -1.
int TransferRasterToTiles(ImageRecord* record, RasterImage* picture, RasterImage* alphaPicture,
                          int x, int y);
// Writes the width x height rectangle at (x, y) of the picture into the
// same rectangle of a texture-backed image (the glyph caches update one
// cell at a time this way): 0 or -1.
int TransferRasterToImagePart(RasterImage* picture, int x, int y, int width, int height, int handle);
// FillImage's hardware branch: draw targets through the device, plain
// images texel by texel. 0, or -1 for compressed images.
int FillImageOnDevice(ImageRecord* record, int red, int green, int blue, int alpha);
// Releases the textures of one set (its tiles stay).
void ReleaseTileTextures(TextureSet* set);
// Frees everything of a set's tiles and the record's pieces.
void FreeTiles(TextureSet* set);
void FreePieces(ImageRecord* record);
// Every image's textures released / made again (zeroed, or black for draw
// targets) around a device restore.
void ReleaseImageTextures();
int RecreateImageTextures();

}  // namespace tesra::graphics
