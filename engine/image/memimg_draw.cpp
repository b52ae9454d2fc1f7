// DrawMemImg: the source drawn 1:1 with its top-left corner at (x, y).
#include "engine/image/memimg_internal.h"

namespace tesra::image {

namespace {

// source is the source pixel of the first drawn one.
using DrawJob = AreaJob;

// P is fixed at compile time, so each instantiation keeps one branch of the chain. The row
// routines serve only copies without brightness or blend image; every other combination goes pixel
// by pixel through P::Put.
template <class P>
struct DrawLoop {
  static void Run(const DrawJob& job) {
    for (int row = 0; row < job.rows; ++row) {
      auto* to = reinterpret_cast<typename P::Dst*>(job.dest + static_cast<size_t>(row) * job.destPitch);
      const auto* from = reinterpret_cast<const typename P::Store*>(job.source + static_cast<size_t>(row) *
                                                                                     job.sourcePitch);
      if constexpr (P::kPlainCopy) {
        if constexpr (P::kDepth == 16) {
          memcpy(to, from, static_cast<size_t>(job.columns) * 2);
        } else {
          CopyRow32(to, from, job.columns);
        }
      } else if constexpr (P::kKeyCopy) {
        if constexpr (P::kDepth == 16) {
          KeyRow16(to, from, job.columns, static_cast<uint16_t>(job.context.key));
        } else {
          KeyRow32(to, from, job.columns, job.context.key);
        }
      } else if constexpr (P::kAlphaOver32) {
        AlphaRow32(to, from, job.columns);
      } else if constexpr (P::kAlphaOver16) {
        AlphaRow16(to, from, job.columns);
      } else if constexpr (P::kBlend) {
        // The factors are read anew for each row, at the destination position: the blend image
        // lines up with the destination's origin, not with the source.
        ReadBlendFactors(job.blendImage, job.x, job.y + row, job.columns, job.factors);
        for (int i = 0; i < job.columns; ++i) P::Put(to + i, from[i], job.factors[i], job.context);
      } else {
        // The factor 0 is a filler: Put reads it only when P has a blend image.
        for (int i = 0; i < job.columns; ++i) P::Put(to + i, from[i], 0, job.context);
      }
    }
  }
};

}  // namespace

void DrawMemImg(MEMIMG* dest, const MEMIMG* source, int x, int y, int transparent, const MEMIMG* blendImage) {
  PipeChoice choice;
  DrawJob job;
  if (!PrepareImageDraw(dest, source, transparent, blendImage, true, &choice, &job.context)) return;
  // The far edges are added in 64 bits and capped, so a large x cannot wrap to a negative edge and
  // make the rectangle look empty.
  const MemImgRect placed{x, y,
                          static_cast<int>(std::min<int64_t>(int64_t{x} + source->width, INT32_MAX)),
                          static_cast<int>(std::min<int64_t>(int64_t{y} + source->height, INT32_MAX))};
  const MemImgRect area = IntersectRect(placed, DestinationClip(dest));
  if (IsEmptyRect(area)) return;
  // The true here must match the plainDraw argument above; with false, the two 16-bit forms of
  // mode 1 would get no loop.
  auto run = SelectLoop<DrawLoop, DrawJob, true>(choice);
  if (!run) return;
  job.SetArea(dest, area, choice.depth);
  // Skips the source rows and pixels that clipping cut off: at x = -10 with the area starting at
  // 0, the first pixel read is source column 10. The area lies inside placed, so neither
  // difference is negative.
  job.source = source->pixels + static_cast<size_t>(area.top - y) * source->base->pitch +
               static_cast<size_t>(area.left - x) * choice.storeBytes;
  job.sourcePitch = source->base->pitch;
  job.blendImage = blendImage;
  RunAreaJob(run, job, choice);
}

}  // namespace tesra::image
