// DrawMemImgTriangle and DrawMemImgQuad: a source triangle mapped affinely
// onto a destination triangle. Vertices are snapped to 1/16 pixel; a pixel is
// drawn when its centre lies inside (on a shared edge exactly one of the two
// triangles owns it), and takes the source pixel under the map at its centre.
#include <cmath>

#include "engine/image/memimg_internal.h"

namespace tesra::image {

namespace {

// Positions beyond this many pixels are moved onto it; the edge products then
// stay far inside 128 bits.
constexpr float kCoordinateLimit = 268435456.0f;  // 2^28

// Draws a source triangle through an affine map, row by row. DrawMemImgTriangle snaps the
// vertices, gives them one winding and fills a job with three edges and the map coefficients. For
// each row the loop solves the edges in whole numbers for the first and last column, then
// evaluates the map in floating point at each pixel centre. Coverage is thus exact, and rounding
// can only affect which source pixel is taken. DrawMemImgQuad is two such triangles with a common
// diagonal.
struct SnappedVertex {
  int64_t x, y;  // 1/16 pixel
  double u, v;
};

int64_t Snap(float value) {
  return std::llround(static_cast<double>(std::clamp(value, -kCoordinateLimit, kCoordinateLimit)) * 16.0);
}

struct Edge {
  int64_t px, py, dx, dy;
  int bias;  // 0 when the edge owns pixel centres lying on it, else 1
};

// Two triangles of equal winding run along a shared edge in opposite directions, so the signs of
// dx and dy differ and exactly one of them gets bias 0. This holds only after the vertices have
// been put into one winding.
Edge MakeEdge(const SnappedVertex& from, const SnappedVertex& to) {
  Edge e{from.x, from.y, to.x - from.x, to.y - from.y, 1};
  if (e.dy > 0 || (e.dy == 0 && e.dx > 0)) e.bias = 0;
  return e;
}

struct TriangleJob {
  MEMIMG* dest;
  const uint8_t* source;
  int sourcePitch;
  int sourceWidth, sourceHeight;
  MemImgRect rows;  // clip, with top and bottom narrowed to the triangle
  Edge edges[3];
  double uX, uY, uC, vX, vY, vC;  // u = uX x + uY y + uC at pixel centres
  const MEMIMG* blendImage;
  uint8_t* factors;
  PipeContext context;
};

// Comparing before the cast keeps it within int. Values below 1, negative ones and NaN give 0, so
// vertices with u or v outside the source repeat its border pixels.
inline int SourceIndex(double value, int size) {
  if (value >= size) return size - 1;
  if (value >= 1.0) return static_cast<int>(value);
  return 0;
}

template <class P>
struct TriangleLoop {
  static void Run(const TriangleJob& job) {
    using Store = typename P::Store;
    for (int y = job.rows.top; y < job.rows.bottom; ++y) {
      // The bounds start at the clip and only narrow, so they fit an int once hi exceeds lo; a
      // single edge bound may not.
      __int128 lo = job.rows.left, hi = job.rows.right;
      const int64_t centreY = int64_t{y} * 16 + 8;
      for (const Edge& e : job.edges) {
        // E(x) = dx (cy - py) - dy (16 x + 8 - px) must reach the bias.
        const __int128 e0 = static_cast<__int128>(e.dx) * (centreY - e.py) -
                            static_cast<__int128>(e.dy) * (8 - e.px);
        const __int128 k = -16 * static_cast<__int128>(e.dy);
        if (k == 0) {
          // A horizontal edge has no crossing in the row, so it keeps the row whole or empties it.
          if (e0 < e.bias) hi = lo;
        } else if (k > 0) {
          lo = std::max(lo, CeilDiv(e.bias - e0, k));
        } else {
          // A downward edge at x = 72 (pixel 4.5) with dx 0 and dy 64 has e0 = 4096 and k = -1024,
          // so hi = 4 + 1 and column 4 is drawn. Run upwards, its bias of 1 gives lo =
          // CeilDiv(4097, 1024) = 5, so the neighbour starts one column later.
          hi = std::min(hi, FloorDiv(e0 - e.bias, -k) + 1);
        }
      }
      if (hi <= lo) continue;
      const int first = static_cast<int>(lo);
      const int count = static_cast<int>(hi - lo);
      auto* to = PixelAt<typename P::Dst>(job.dest, first, y);
      if constexpr (P::kBlend) ReadBlendFactors(job.blendImage, first, y, count, job.factors);
      const double centre = y + 0.5;
      const double uRow = job.uY * centre + job.uC;
      const double vRow = job.vY * centre + job.vC;
      for (int i = 0; i < count; ++i) {
        const double cx = (first + i) + 0.5;
        const int column = SourceIndex(job.uX * cx + uRow, job.sourceWidth);
        const int row = SourceIndex(job.vX * cx + vRow, job.sourceHeight);
        const Store* from = reinterpret_cast<const Store*>(job.source + static_cast<size_t>(row) *
                                                                            job.sourcePitch);
        P::Put(to + i, from[column], P::kBlend ? job.factors[i] : 0, job.context);
      }
    }
  }
};

bool IsFiniteVertex(const MemImgVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

}  // namespace

void DrawMemImgTriangle(MEMIMG* dest, const MEMIMG* source, const MemImgVertex& a, const MemImgVertex& b,
                        const MemImgVertex& c, int transparent, const MEMIMG* blendImage) {
  if (!IsMemImgValid(source) || source->width <= 0 || source->height <= 0) return;
  if (!IsFiniteVertex(a) || !IsFiniteVertex(b) || !IsFiniteVertex(c)) return;
  SnappedVertex p[3] = {{Snap(a.x), Snap(a.y), a.u, a.v},
                        {Snap(b.x), Snap(b.y), b.u, b.v},
                        {Snap(c.x), Snap(c.y), c.u, c.v}};
  // Coordinate differences reach 2^33 sixteenths, so the products need more than 64 bits.
  __int128 area = static_cast<__int128>(p[1].x - p[0].x) * (p[2].y - p[0].y) -
                  static_cast<__int128>(p[1].y - p[0].y) * (p[2].x - p[0].x);
  if (area == 0) return;
  // The edge test takes positive values as inside, so a negative area is turned round. Swapping
  // whole vertices keeps u and v with their positions.
  if (area < 0) std::swap(p[1], p[2]);

  PipeChoice choice;
  TriangleJob job;
  if (!PrepareImageDraw(dest, source, transparent, blendImage, false, &choice, &job.context))
    return;
  const int64_t minY = std::min({p[0].y, p[1].y, p[2].y});
  const int64_t maxY = std::max({p[0].y, p[1].y, p[2].y});
  MemImgRect clip = DestinationClip(dest);
  // Rows whose pixel centres (16 y + 8) can lie between the extreme vertices.
  const int64_t firstRow = static_cast<int64_t>(CeilDiv(minY - 8, 16));
  const int64_t lastRow = static_cast<int64_t>(FloorDiv(maxY - 8, 16));
  clip.top = static_cast<int>(std::clamp<int64_t>(firstRow, clip.top, clip.bottom));
  // The bottom is clamped against the new top, so a triangle outside the clip gives an empty
  // rectangle, never a reversed one.
  clip.bottom = static_cast<int>(std::clamp<int64_t>(lastRow + 1, clip.top, clip.bottom));
  if (IsEmptyRect(clip)) return;
  auto run = SelectLoop<TriangleLoop, TriangleJob, false>(choice);
  if (!run) return;

  job.dest = dest;
  job.source = source->pixels;
  job.sourcePitch = source->base->pitch;
  job.sourceWidth = source->width;
  job.sourceHeight = source->height;
  job.rows = clip;
  job.edges[0] = MakeEdge(p[0], p[1]);
  job.edges[1] = MakeEdge(p[1], p[2]);
  job.edges[2] = MakeEdge(p[2], p[0]);
  const double x0 = p[0].x / 16.0, y0 = p[0].y / 16.0;
  const double x1 = p[1].x / 16.0 - x0, y1 = p[1].y / 16.0 - y0;
  const double x2 = p[2].x / 16.0 - x0, y2 = p[2].y / 16.0 - y0;
  // This solves for the map from the snapped positions, the same ones the edges use. With corners
  // (0, 0), (8, 0), (0, 8) and u of 0, 4, 0, det is 64 and uX = 4 x 8 / 64 = 0.5.
  const double det = x1 * y2 - x2 * y1;
  const double u1 = p[1].u - p[0].u, u2 = p[2].u - p[0].u;
  const double v1 = p[1].v - p[0].v, v2 = p[2].v - p[0].v;
  job.uX = (u1 * y2 - u2 * y1) / det;
  job.uY = (u2 * x1 - u1 * x2) / det;
  job.uC = p[0].u - job.uX * x0 - job.uY * y0;
  job.vX = (v1 * y2 - v2 * y1) / det;
  job.vY = (v2 * x1 - v1 * x2) / det;
  job.vC = p[0].v - job.vX * x0 - job.vY * y0;
  job.blendImage = blendImage;
  // No row is wider than the clip, so one buffer serves them all; it must live until run returns.
  FactorRow factors(choice.blend ? clip.right - clip.left : 1);
  if (!factors.data()) return;
  job.factors = factors.data();
  run(job);
}

void DrawMemImgQuad(MEMIMG* dest, const MEMIMG* source, const MemImgPoint corners[4],
                    int transparent, const MEMIMG* blendImage) {
  if (!corners || !IsMemImgValid(source)) return;
  const float w = static_cast<float>(source->width);
  const float h = static_cast<float>(source->height);
  const MemImgVertex topLeft{corners[0].x, corners[0].y, 0.0f, 0.0f};
  const MemImgVertex topRight{corners[1].x, corners[1].y, w, 0.0f};
  const MemImgVertex bottomLeft{corners[2].x, corners[2].y, 0.0f, h};
  const MemImgVertex bottomRight{corners[3].x, corners[3].y, w, h};
  // Corners come as top left, top right, bottom left, bottom right. Each half has its own map, so
  // unless the corners form a parallelogram the image bends at the diagonal.
  DrawMemImgTriangle(dest, source, topLeft, topRight, bottomLeft, transparent, blendImage);
  DrawMemImgTriangle(dest, source, topRight, bottomLeft, bottomRight, transparent, blendImage);
}

}  // namespace tesra::image
