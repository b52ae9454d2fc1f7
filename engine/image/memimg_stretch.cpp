// DrawMemImgStretched: the source stretched over a rectangle, in 16.16 fixed
// point steps; a rectangle given right-to-left or bottom-to-top mirrors.
#include "engine/image/memimg_internal.h"

namespace tesra::image {

namespace {

// Stretches an image over a destination rectangle by taking the nearest lower source pixel for
// each drawn one. DrawMemImgStretched puts the corners in order, hands an unmirrored request of
// equal size to DrawMemImg, clips the rectangle and fills the job. SelectLoop then picks the row
// loop for the chosen pipe and RunAreaJob runs it. Positions in the job count along the unmirrored
// source; the loop turns them round only when it reads.
struct StretchJob : AreaJob {
  int sourceWidth, sourceHeight;
  int64_t firstU, stepU;  // 16.16 source column of the first drawn column, step per column
  int64_t firstV, stepV;
  bool mirrorX, mirrorY;
};

template <class P>
struct StretchLoop {
  static void Run(const StretchJob& job) {
    using Store = typename P::Store;
    // A mirrored axis reads from the far end backwards: index base + dir x n.
    const int64_t baseX = job.mirrorX ? job.sourceWidth - 1 : 0;
    const int64_t dirX = job.mirrorX ? -1 : 1;
    int64_t v = job.firstV;
    for (int row = 0; row < job.rows; ++row, v += job.stepV) {
      int64_t sourceRow = v >> 16;
      if (job.mirrorY) sourceRow = job.sourceHeight - 1 - sourceRow;
      const Store* from = reinterpret_cast<const Store*>(job.source + static_cast<size_t>(sourceRow) *
                                                                          job.sourcePitch) +
                          baseX;
      auto* to = reinterpret_cast<typename P::Dst*>(job.dest + static_cast<size_t>(row) * job.destPitch);
      if constexpr (P::kBlend)
        ReadBlendFactors(job.blendImage, job.x, job.y + row, job.columns, job.factors);
      // Each row starts again at firstU, so step rounding does not build up from row to row.
      int64_t u = job.firstU;
      for (int i = 0; i < job.columns; ++i, u += job.stepU) {
        P::Put(to + i, from[dirX * (u >> 16)], P::kBlend ? job.factors[i] : 0, job.context);
      }
    }
  }
};

// 16.16 source position of destination offset `offset` on an axis of
// `destSize` pixels showing `sourceSize` source pixels.
int64_t SourcePosition(int64_t offset, int64_t sourceSize, int64_t destSize) {
  // The product can pass 64 bits, hence the wide type. Offset 5 on 8 pixels showing 4 gives 5 x
  // 262144 / 8 = 163840, which is 2.5, so column 2 is read.
  return static_cast<int64_t>(static_cast<__int128>(offset) * (sourceSize << 16) / destSize);
}

}  // namespace

void DrawMemImgStretched(MEMIMG* dest, const MEMIMG* source, int x1, int y1, int x2, int y2,
                         int transparent, const MEMIMG* blendImage) {
  if (!IsMemImgValid(source)) return;
  const bool mirrorX = x1 > x2;
  const bool mirrorY = y1 > y2;
  if (mirrorX) std::swap(x1, x2);
  if (mirrorY) std::swap(y1, y2);
  const int64_t destWidth = int64_t{x2} - x1;
  const int64_t destHeight = int64_t{y2} - y1;
  if (!mirrorX && !mirrorY && destWidth == source->width && destHeight == source->height) {
    DrawMemImg(dest, source, x1, y1, transparent, blendImage);
    return;
  }
  // Equal corners on an axis give size 0, which must not reach the divisions below.
  if (destWidth <= 0 || destHeight <= 0 || source->width <= 0 || source->height <= 0) return;
  PipeChoice choice;
  StretchJob job;
  if (!PrepareImageDraw(dest, source, transparent, blendImage, false, &choice, &job.context))
    return;
  const MemImgRect area = IntersectRect(MemImgRect{x1, y1, x2, y2}, DestinationClip(dest));
  if (IsEmptyRect(area)) return;
  auto run = SelectLoop<StretchLoop, StretchJob, false>(choice);
  if (!run) return;
  job.SetArea(dest, area, choice.depth);
  job.source = source->pixels;
  job.sourcePitch = source->base->pitch;
  job.sourceWidth = source->width;
  job.sourceHeight = source->height;
  // The start is measured from the unclipped edge, so clipping hides columns without shifting the
  // rest.
  job.firstU = SourcePosition(int64_t{area.left} - x1, source->width, destWidth);
  // Start and step both round down, so the last index stays below the source width: 3 pixels over
  // 7 step by 28086, and column 6 reads 168516 >> 16 = 2.
  job.stepU = (int64_t{source->width} << 16) / destWidth;
  job.firstV = SourcePosition(int64_t{area.top} - y1, source->height, destHeight);
  job.stepV = (int64_t{source->height} << 16) / destHeight;
  job.mirrorX = mirrorX;
  job.mirrorY = mirrorY;
  job.blendImage = blendImage;
  RunAreaJob(run, job, choice);
}

}  // namespace tesra::image
