/*
 * Trims a picture transfer before it runs. RasterSourceLimit works out the readable rectangle,
 * asking AlphaPictureUsed whether the alpha picture narrows it, and ClipTransfer fits the transfer
 * into that and the destination limit, leaving *t untouched when it returns false.
 */
#include "engine/image/transfer_clip.h"

#include <algorithm>
#include <cstdint>

namespace tesra::image {

bool ClipTransfer(Transfer* t, const MemImgRect& sourceLimit, const MemImgRect& destLimit) {
  int64_t sx = t->sourceX, sy = t->sourceY, dx = t->destX, dy = t->destY;
  int64_t w = t->width, h = t->height;
  auto cutLow = [](int64_t& a, int64_t& b, int64_t& size, int64_t limit) {
    if (a < limit) {
      const int64_t cut = limit - a;
      a += cut;
      b += cut;
      size -= cut;
    }
  };
  cutLow(sx, dx, w, sourceLimit.left);
  cutLow(sy, dy, h, sourceLimit.top);
  cutLow(dx, sx, w, destLimit.left);
  cutLow(dy, sy, h, destLimit.top);
  // The low edges are settled by now, so only the size is left to cut. Source x -7, destination x
  // 2 and width 24 became 0, 9 and 17; limits ending at 10 and 26 leave min(17, 10, 17) = 10.
  w = std::min({w, sourceLimit.right - sx, destLimit.right - dx});
  h = std::min({h, sourceLimit.bottom - sy, destLimit.bottom - dy});
  if (w <= 0 || h <= 0) return false;
  *t = Transfer{static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(dx),
                static_cast<int>(dy), static_cast<int>(w),  static_cast<int>(h)};
  return true;
}

bool AlphaPictureUsed(const RasterImage* alphaPicture) {
  return alphaPicture && alphaPicture->pixels && alphaPicture->format.compression == 0;
}

MemImgRect RasterSourceLimit(const RasterImage* picture, const RasterImage* alphaPicture) {
  MemImgRect limit{0, 0, std::max(0, picture->width), std::max(0, picture->height)};
  if (AlphaPictureUsed(alphaPicture)) {
    limit.right = std::min(limit.right, std::max(0, alphaPicture->width));
    limit.bottom = std::min(limit.bottom, std::max(0, alphaPicture->height));
  }
  return limit;
}

}  // namespace tesra::image
