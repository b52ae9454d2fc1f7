// The clipping rule of every transfer of a picture into an image, on both
// render paths: the rectangle read is cut to the picture (and to its alpha
// picture when that one takes part), the rectangle written to the image,
// each cut moving the other rectangle by as much. Pixels of the image that
// no picture pixel covers keep what they held.
#pragma once

#include "engine/image/memimg.h"
#include "engine/tesra.h"

namespace tesra::image {

// The source and destination rectangles of a transfer.
struct Transfer {
  int sourceX, sourceY, destX, destY, width, height;
};

// Cuts the transfer to sourceLimit and destLimit (in 64 bits: no corner
// can overflow). False when nothing is left.
bool ClipTransfer(Transfer* t, const MemImgRect& sourceLimit, const MemImgRect& destLimit);

// Whether an alpha picture takes part in a transfer: it has pixels and
// they are not compressed (a compressed one is left out).
bool AlphaPictureUsed(const RasterImage* alphaPicture);

// What a transfer may read: the picture, cut to the alpha picture when it
// takes part.
MemImgRect RasterSourceLimit(const RasterImage* picture, const RasterImage* alphaPicture);

}  // namespace tesra::image
