// FillMemImgRect: a solid rectangle in a screen-format colour under the blend
// mode; the draw brightness scales the colour once.
#include "engine/image/memimg_internal.h"

namespace tesra::image {

namespace {

struct FillJob {
  MEMIMG* dest;
  MemImgRect area;
  uint32_t color;
  PipeContext context;
};

template <class P>
struct FillLoop {
  static void Run(const FillJob& job) {
    using Dst = typename P::Dst;
    const int count = job.area.right - job.area.left;
    if constexpr (P::kPlainCopy) {
      // One row is filled; the others copy it, which the C library does
      // with the widest stores the machine has.
      Dst* first = PixelAt<Dst>(job.dest, job.area.left, job.area.top);
      FillPixels(first, count, static_cast<Dst>(P::kDepth == 16 ? job.color : job.color | 0xFF000000u));
      for (int y = job.area.top + 1; y < job.area.bottom; ++y)
        memcpy(PixelAt<Dst>(job.dest, job.area.left, y), first, static_cast<size_t>(count) * sizeof(Dst));
      return;
    }
    for (int y = job.area.top; y < job.area.bottom; ++y) {
      Dst* to = PixelAt<Dst>(job.dest, job.area.left, y);
      for (int i = 0; i < count; ++i) P::Put(to + i, static_cast<Dst>(job.color), 0, job.context);
    }
  }
};

}  // namespace

void FillMemImgRect(MEMIMG* dest, const MemImgRect* rect, uint32_t color) {
  PipeChoice choice;
  FillJob job;
  if (!PrepareSolidDraw(dest, &choice, &job.context)) return;
  MemImgRect area = DestinationClip(dest);
  if (rect) area = IntersectRect(area, *rect);
  if (IsEmptyRect(area)) return;
  auto run = SelectSolidLoop<FillLoop, FillJob>(choice);
  if (!run) return;
  job.dest = dest;
  job.area = area;
  job.color = ApplySolidBrightness(choice.depth, choice.depth == 16 ? color & 0xFFFF : color);
  run(job);
}

}  // namespace tesra::image
