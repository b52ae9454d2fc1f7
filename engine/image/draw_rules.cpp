// The outline bands of a rectangle (draw_rules.h).
#include "engine/image/draw_rules.h"

#include <algorithm>
#include <cstdint>

namespace tesra::image {

int OutlineBands(int x1, int y1, int x2, int y2, MemImgRect bands[4]) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (right <= left || bottom <= top) return 0;
  const MemImgRect all[4] = {
      {left, top, right, top + 1},
      {right - 1, top + 1, right, bottom},
      {left, top + 1, left + 1, bottom},
      {left + 1, bottom - 1, right - 1, bottom},
  };
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == 2 && int64_t{right} - left == 1) continue;  // the left column is the right one
    if (i == 3 && int64_t{bottom} - top == 1) continue;  // the bottom row is the top one
    if (all[i].right > all[i].left && all[i].bottom > all[i].top) bands[count++] = all[i];
  }
  return count;
}

}  // namespace tesra::image
