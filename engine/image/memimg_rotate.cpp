// DrawMemImgRotated: the source scaled and turned about its centre, sampled
// per destination pixel in 14.18 fixed point over a box around the turned
// image; mirrored draws read each source row from its other end.
#include <cmath>

#include "engine/image/memimg_internal.h"
#include "engine/image/row_bands.h"

namespace tesra::image {

namespace {

constexpr int kFraction = 18;
// How far down the row loops ask for source lines ahead of their use.
constexpr int kRowsAhead = 8;
// Boxes of at least this many pixels are drawn in bands of rows by several
// threads (row_bands.h) when there are workers. bench_sprites' TurnedDrawArea
// measured the caller's own processor time first falling when split at this
// size; below it, waking the workers costs the caller more than it hands
// them.
constexpr int64_t kBandedArea = 32768;
constexpr float kOne = 262144.0f;  // 2^18
// Fixed-point values are held well inside 64 bits so that row and column
// steps added to them can never overflow; anything beyond is off every image.
constexpr int64_t kFixedLimit = int64_t{1} << 60;

int64_t TruncToFixed(float value) {
  if (!(value == value)) return 0;
  if (value >= static_cast<float>(kFixedLimit)) return kFixedLimit;
  if (value <= -static_cast<float>(kFixedLimit)) return -kFixedLimit;
  return static_cast<int64_t>(value);
}

// The area is the box around the turned image; source is the whole source.
struct RotateJob : AreaJob {
  __int128 uTop, vTop;
  int64_t du, dv;  // per column
  int64_t rowStepU, rowStepV;
  int64_t uLimit, vLimit;  // width and height << 18
  bool rowLoops;           // every source position and byte offset fits 31 bits
  int64_t aheadBytes;      // source bytes from a row's pixel to the one kRowsAhead below
};

// Narrows [lo, hi) to the columns i with 0 <= a + i x b < limit.
void NarrowColumns(__int128 a, int64_t b, int64_t limit, __int128* lo, __int128* hi) {
  if (b == 0) {
    if (a < 0 || a >= limit) *hi = *lo;
    return;
  }
  // Nearly every row: b and limit are at most 2^60, so with a this small
  // every value below fits 64 bits, and 64-bit division is far cheaper.
  constexpr int64_t kNear = int64_t{1} << 61;
  if (a > -kNear && a < kNear) {
    const int64_t a64 = static_cast<int64_t>(a);
    int64_t first, last;
    if (b > 0) {
      first = CeilDiv(-a64, b);
      last = FloorDiv(limit - 1 - a64, b);
    } else {
      first = CeilDiv(a64 - (limit - 1), -b);
      last = FloorDiv(a64, -b);
    }
    *lo = std::max<__int128>(*lo, first);
    *hi = std::min<__int128>(*hi, static_cast<__int128>(last) + 1);
    return;
  }
  __int128 first, last;
  if (b > 0) {
    first = CeilDiv(-a, b);
    last = FloorDiv(limit - 1 - a, b);
  } else {
    first = CeilDiv(a - (limit - 1), -static_cast<__int128>(b));
    last = FloorDiv(a, -static_cast<__int128>(b));
  }
  *lo = std::max(*lo, first);
  *hi = std::min(*hi, last + 1);
}

// Draws with a row loop of their own (memimg_rows.h) for 4-byte sources.
template <class P>
constexpr bool kHasRowLoop = sizeof(typename P::Store) == 4 &&
                             (P::kAlphaOver32 || P::kAlphaOver16 || P::kPlainCopy || P::kKeyCopy);

template <class P>
void DrawTurnedRow(typename P::Dst* to, const TurnedRow& row, int count, const PipeContext& context) {
  if constexpr (P::kAlphaOver32) {
    TurnedAlphaRow32(to, row, count);
  } else if constexpr (P::kAlphaOver16) {
    TurnedAlphaRow16(to, row, count);
  } else if constexpr (P::kPlainCopy) {
    TurnedCopyRow32(to, row, count);
  } else {
    TurnedKeyRow32(to, row, count, context.key);
  }
}

template <class P>
struct RotateLoop {
  static void Run(const RotateJob& job) {
    using Store = typename P::Store;
    for (int row = 0; row < job.rows; ++row) {
      const __int128 uRow = job.uTop + static_cast<__int128>(row) * job.rowStepU;
      const __int128 vRow = job.vTop + static_cast<__int128>(row) * job.rowStepV;
      __int128 lo = 0, hi = job.columns;
      NarrowColumns(uRow, job.du, job.uLimit, &lo, &hi);
      NarrowColumns(vRow, job.dv, job.vLimit, &lo, &hi);
      if (hi <= lo) continue;
      const int first = static_cast<int>(lo);
      const int count = static_cast<int>(hi - lo);
      int64_t u = static_cast<int64_t>(uRow + lo * job.du);
      int64_t v = static_cast<int64_t>(vRow + lo * job.dv);
      auto* to = reinterpret_cast<typename P::Dst*>(job.dest + static_cast<size_t>(row) * job.destPitch) +
                 first;
      if constexpr (kHasRowLoop<P>) {
        if (job.rowLoops) {
          // The run lies inside the source, so its 32-bit wrap-around positions are the true ones.
          const TurnedRow turned{job.source,
                                 job.sourcePitch,
                                 static_cast<uint32_t>(u),
                                 static_cast<uint32_t>(v),
                                 static_cast<uint32_t>(job.du),
                                 static_cast<uint32_t>(job.dv),
                                 job.aheadBytes};
          DrawTurnedRow<P>(to, turned, count, job.context);
          continue;
        }
      }
      if constexpr (P::kBlend)
        ReadBlendFactors(job.blendImage, job.x + first, job.y + row, count, job.factors);
      for (int i = 0; i < count; ++i, u += job.du, v += job.dv) {
        // Always true inside the narrowed run; kept as the guard of the read.
        if (static_cast<uint64_t>(u) < static_cast<uint64_t>(job.uLimit) &&
            static_cast<uint64_t>(v) < static_cast<uint64_t>(job.vLimit)) {
          const Store* from = reinterpret_cast<const Store*>(job.source + static_cast<size_t>(v >> kFraction) *
                                                                              job.sourcePitch);
          P::Put(to + i, from[u >> kFraction], P::kBlend ? job.factors[i] : 0, job.context);
        }
      }
    }
  }
};

}  // namespace

void DrawMemImgRotated(MEMIMG* dest, const MEMIMG* source, int centerX, int centerY, double scale,
                       double angle, int transparent, int mirror, const MEMIMG* blendImage) {
  if (!IsMemImgValid(source) || source->width <= 0 || source->height <= 0) return;
  if (!std::isfinite(scale) || !std::isfinite(angle)) return;
  const float s = static_cast<float>(scale);
  const float a = static_cast<float>(angle);
  // A double beyond the float range turns into an infinity here.
  if (!std::isfinite(s) || !std::isfinite(a) || s == 0.0f) return;
  const int w = source->width;
  const int h = source->height;

  const float c = static_cast<float>(static_cast<int>(std::cos(a) * kOne));
  const float sn = static_cast<float>(static_cast<int>(std::sin(a) * kOne));
  const float cInv = static_cast<float>(static_cast<int>(std::cos(-a) * kOne));
  const float snInv = static_cast<float>(static_cast<int>(std::sin(-a) * kOne));
  const float hw = static_cast<float>(w) * s * 0.5f;
  const float hh = static_cast<float>(h) * s * 0.5f;

  // Corners top-left, bottom-left, bottom-right, top-right.
  const float offsetX[4] = {-hw, -hw, hw, hw};
  const float offsetY[4] = {-hh, hh, hh, -hh};
  int64_t cornerX[4], cornerY[4];
  for (int k = 0; k < 4; ++k) {
    cornerX[k] = (int64_t{centerX} << kFraction) + TruncToFixed(offsetX[k] * c - offsetY[k] * sn);
    cornerY[k] = (int64_t{centerY} << kFraction) + TruncToFixed(offsetX[k] * sn + offsetY[k] * c);
  }

  PipeChoice choice;
  RotateJob job;
  if (!PrepareImageDraw(dest, source, transparent, blendImage, false, &choice, &job.context))
    return;
  const int64_t one = int64_t{1} << kFraction;
  const int64_t left = *std::min_element(cornerX, cornerX + 4) / one - 2;
  const int64_t top = *std::min_element(cornerY, cornerY + 4) / one - 2;
  const int64_t right = *std::max_element(cornerX, cornerX + 4) / one + 4;
  const int64_t bottom = *std::max_element(cornerY, cornerY + 4) / one + 4;
  const MemImgRect clip = DestinationClip(dest);
  const MemImgRect box{static_cast<int>(std::clamp<int64_t>(left, clip.left, clip.right)),
                       static_cast<int>(std::clamp<int64_t>(top, clip.top, clip.bottom)),
                       static_cast<int>(std::clamp<int64_t>(right, clip.left, clip.right)),
                       static_cast<int>(std::clamp<int64_t>(bottom, clip.top, clip.bottom))};
  if (IsEmptyRect(box)) return;
  auto run = SelectLoop<RotateLoop, RotateJob, false>(choice);
  if (!run) return;

  const int64_t halfW = int64_t{w / 2} << kFraction;
  const int64_t halfH = int64_t{h / 2} << kFraction;
  auto sourceU = [&](int64_t px, int64_t py) {
    const float dx = static_cast<float>(px - centerX);
    const float dy = static_cast<float>(py - centerY);
    return TruncToFixed((dx * cInv - dy * snInv) / s) + halfW;
  };
  auto sourceV = [&](int64_t px, int64_t py) {
    const float dx = static_cast<float>(px - centerX);
    const float dy = static_cast<float>(py - centerY);
    return TruncToFixed((dy * cInv + dx * snInv) / s) + halfH;
  };
  const int64_t uTop = sourceU(box.left, box.top);
  const int64_t vTop = sourceV(box.left, box.top);
  job.uTop = uTop;
  job.vTop = vTop;
  job.du = TruncToFixed(c / s);
  job.dv = TruncToFixed(snInv / s);
  job.rowStepU = (sourceU(box.left, box.bottom) - uTop) / (box.bottom - box.top);
  job.rowStepV = (sourceV(box.left, box.bottom) - vTop) / (box.bottom - box.top);
  job.uLimit = int64_t{w} << kFraction;
  job.vLimit = int64_t{h} << kFraction;
  if (mirror) {
    // Column w - 1 - (u >> 18) is the column of position (w << 18) - 1 - u,
    // which walks the same straight line backwards: every row loop draws it
    // unchanged, and the draw samples exactly the texels that the source
    // flipped left to right and turned without mirroring would.
    job.uTop = job.uLimit - 1 - job.uTop;
    job.du = -job.du;
    job.rowStepU = -job.rowStepU;
  }
  job.rowLoops = w <= 8192 && h <= 8192 &&
                 int64_t{h - 1} * source->base->pitch + int64_t{w - 1} * 4 < (int64_t{1} << 31);
  job.SetArea(dest, box, choice.depth);
  job.source = source->pixels;
  job.sourcePitch = source->base->pitch;
  {
    const __int128 ahead = ((static_cast<__int128>(job.rowStepV) * kRowsAhead) >> kFraction) * job.sourcePitch +
                           ((static_cast<__int128>(job.rowStepU) * kRowsAhead) >> kFraction) *
                               choice.storeBytes;
    // Beyond the source either way, a hint would only fetch lines nobody reads.
    job.aheadBytes = ahead > -(__int128{1} << 31) && ahead < (__int128{1} << 31)
                         ? static_cast<int64_t>(ahead)
                         : 0;
  }
  job.blendImage = blendImage;
  if (!choice.blend && int64_t{job.rows} * job.columns >= kBandedArea && RowBandWorkers() > 0) {
    // The split draw takes the same factor row as the whole one would, so
    // that a run's tracked allocations do not depend on which draws were
    // large enough to split (sprite positions, clipping), and a refused
    // allocation leaves the screen untouched either way.
    FactorRow factors(1);
    if (!factors.data()) return;
    job.factors = factors.data();
    // Each band is the job's rows [first, end) as a job of its own, its
    // row positions the very ones the whole job gives those rows. Without a
    // blend image no band shares anything it writes, and the factor row is
    // never read.
    struct Split {
      void (*run)(const RotateJob&);
      const RotateJob* job;
    } split{run, &job};
    RunRowsInBands(
        job.rows,
        [](void* context, int first, int end) {
          const Split& s = *static_cast<const Split*>(context);
          RotateJob band = *s.job;
          band.uTop += static_cast<__int128>(first) * band.rowStepU;
          band.vTop += static_cast<__int128>(first) * band.rowStepV;
          band.dest += static_cast<size_t>(first) * static_cast<size_t>(band.destPitch);
          band.y += first;
          band.rows = end - first;
          s.run(band);
        },
        &split);
    return;
  }
  RunAreaJob(run, job, choice);
}

}  // namespace tesra::image
