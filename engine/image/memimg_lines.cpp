// DrawMemImgLines: one-pixel lines stepped along their longer axis with a
// floating-point slope, clipped to the draw area; the end point is left out
// so that the four edges of an outline meet without overlap.
#include <cmath>

#include "engine/image/memimg_internal.h"

namespace tesra::image {

namespace {

struct LinesJob {
  MEMIMG* dest;
  MemImgRect clip;
  const MemImgLine* lines;
  int count;
  int depth;
  PipeContext context;
};

template <class P>
struct LinesLoop {
  static void Run(const LinesJob& job) {
    using Dst = typename P::Dst;
    for (int n = 0; n < job.count; ++n) {
      const MemImgLine& line = job.lines[n];
      const int64_t dx = int64_t{line.x2} - line.x1;
      const int64_t dy = int64_t{line.y2} - line.y1;
      if (dx == 0 && dy == 0) continue;
      const Dst color = static_cast<Dst>(ApplySolidBrightness(P::kDepth, P::kDepth == 16 ? line.color & 0xFFFF
                                                                                         : line.color));
      const bool alongX = std::llabs(dx) >= std::llabs(dy);
      // Major axis: start, direction, step count and the clip span on it.
      const int64_t majorStart = alongX ? line.x1 : line.y1;
      const int64_t minorStart = alongX ? line.y1 : line.x1;
      const int64_t majorDelta = alongX ? dx : dy;
      const int64_t minorDelta = alongX ? dy : dx;
      const int64_t steps = std::llabs(majorDelta);
      const int64_t direction = majorDelta > 0 ? 1 : -1;
      const int64_t clipLow = alongX ? job.clip.left : job.clip.top;
      const int64_t clipHigh = alongX ? job.clip.right : job.clip.bottom;
      const int64_t minorLow = alongX ? job.clip.top : job.clip.left;
      const int64_t minorHigh = alongX ? job.clip.bottom : job.clip.right;
      const double slope = static_cast<double>(minorDelta) / static_cast<double>(steps);
      // Steps k whose major coordinate majorStart + direction k lies in the clip.
      int64_t kFirst, kLast;
      if (direction > 0) {
        kFirst = clipLow - majorStart;
        kLast = clipHigh - 1 - majorStart;
      } else {
        kFirst = majorStart - (clipHigh - 1);
        kLast = majorStart - clipLow;
      }
      kFirst = std::max<int64_t>(kFirst, 0);
      kLast = std::min<int64_t>(kLast, steps - 1);
      for (int64_t k = kFirst; k <= kLast; ++k) {
        const int64_t minor = minorStart +
                              static_cast<int64_t>(std::floor(static_cast<double>(k) * slope + 0.5));
        if (minor < minorLow || minor >= minorHigh) continue;
        const int64_t major = majorStart + direction * k;
        const int px = static_cast<int>(alongX ? major : minor);
        const int py = static_cast<int>(alongX ? minor : major);
        P::Put(PixelAt<Dst>(job.dest, px, py), color, 0, job.context);
      }
    }
  }
};

}  // namespace

void DrawMemImgLines(MEMIMG* dest, const MemImgLine* lines, int count) {
  if (!lines || count <= 0) return;
  PipeChoice choice;
  LinesJob job;
  if (!PrepareSolidDraw(dest, &choice, &job.context)) return;
  job.clip = DestinationClip(dest);
  if (IsEmptyRect(job.clip)) return;
  auto run = SelectSolidLoop<LinesLoop, LinesJob>(choice);
  if (!run) return;
  job.dest = dest;
  job.lines = lines;
  job.count = count;
  job.depth = choice.depth;
  run(job);
}

}  // namespace tesra::image
