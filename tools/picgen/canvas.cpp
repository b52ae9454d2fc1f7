// Supersampled filling, compositing, blurring and resolving of the picture
// generator's canvas, and the shape helpers the pictures are built from.
#include "tools/picgen/canvas.h"

#include <algorithm>
#include <cmath>

namespace tesra::picgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Looks up t in the stops by linear interpolation between the two around it, holding the end
// colours outside their range. With stops at 0 and 0.5, t = 0.125 gives a quarter of the way. Two
// stops at one position make a hard edge: exactly there the earlier colour is returned, just past
// it the blend starts from the later one.
Color Lerp(const std::vector<std::pair<double, Color>>& stops, double t) {
  if (stops.empty()) return Color{0, 0, 0, 0};
  if (t <= stops.front().first) return stops.front().second;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].first) {
      const double span = stops[i].first - stops[i - 1].first;
      const double f = span > 0 ? (t - stops[i - 1].first) / span : 1.0;
      return Mix(stops[i - 1].second, stops[i].second, f);
    }
  }
  return stops.back().second;
}

// One pass of a running-sum box blur over `count` values `stride` apart.
void BoxLine(float* data, int count, int stride, int radius, std::vector<float>& scratch) {
  // Results go to scratch first because the running sum still has to subtract the unblurred values
  // as they leave the window.
  scratch.assign(count, 0.0f);
  // The divisor stays at the full window width even at the ends, where values outside the line
  // count as zero, so the blur fades towards the border: 3, 3, 3 with radius 1 becomes 2, 3, 2.
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    if (i >= 0 && i < count) sum += data[static_cast<size_t>(i) * stride];
  // Each step adds one value and drops one, which makes the cost independent of the radius.
  for (int i = 0; i < count; ++i) {
    scratch[i] = static_cast<float>(sum) * scale;
    const int leaving = i - radius;
    const int entering = i + radius + 1;
    if (leaving >= 0) sum -= data[static_cast<size_t>(leaving) * stride];
    if (entering < count) sum += data[static_cast<size_t>(entering) * stride];
  }
  for (int i = 0; i < count; ++i) data[static_cast<size_t>(i) * stride] = scratch[i];
}

}  // namespace

Color Rgb(int r, int g, int b, double a) { return Color{r / 255.0, g / 255.0, b / 255.0, a}; }

// Interpolates straight colour and alpha separately; t outside 0 to 1 is clamped, so it never
// extrapolates.
Color Mix(const Color& from, const Color& to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return Color{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
               from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

Paint Solid(const Color& color) {
  return [color](double, double) { return color; };
}

Paint LinearGradient(Point from, Point to, std::vector<std::pair<double, Color>> stops) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  // The lower bound avoids a division by zero when both points coincide; t is then 0 everywhere.
  const double len2 = std::max(dx * dx + dy * dy, 1e-12);
  return [=](double x, double y) {
    // Projects the point onto the gradient line. From (0, 0) to (10, 0), the point (5, 7) gives 50
    // / 100 = 0.5, whatever its distance from the line.
    const double t = ((x - from.x) * dx + (y - from.y) * dy) / len2;
    return Lerp(stops, t);
  };
}

Paint RadialGradient(Point centre, double radius, std::vector<std::pair<double, Color>> stops,
                     double radiusY) {
  const double ry = radiusY > 0 ? radiusY : radius;
  return [=](double x, double y) {
    // Each axis is divided by its own radius, which maps the ellipse to a unit circle, so its edge
    // lies at exactly 1.
    const double u = (x - centre.x) / radius, v = (y - centre.y) / ry;
    return Lerp(stops, std::sqrt(u * u + v * v));
  };
}

// Holds one byte per subsample, all uncovered at first: 100 by 50 pixels with 4 samples take 400 *
// 200 bytes.
Mask::Mask(int width, int height, int samples)
    : width_(width),
      height_(height),
      samples_(samples),
      bits_(static_cast<size_t>(width) * samples * height * samples, 0) {}

// The even-odd rule applies across all contours of one call, so a contour inside another cuts a
// hole. Contours given in separate calls are united instead.
Mask& Mask::Add(const std::vector<Contour>& contours) {
  Scan(contours, 1);
  return *this;
}

Mask& Mask::Subtract(const std::vector<Contour>& contours) {
  Scan(contours, 0);
  return *this;
}

Mask& Mask::Intersect(const Mask& other) {
  // Entries are paired by index, so both masks need the same dimensions and sample count for them
  // to mean the same place.
  for (size_t i = 0; i < bits_.size() && i < other.bits_.size(); ++i) bits_[i] &= other.bits_[i];
  return *this;
}

// Even-odd scanline fill at the centre of every subsample.
void Mask::Scan(const std::vector<Contour>& contours, uint8_t value) {
  const int sw = SampleWidth(), sh = SampleHeight();
  std::vector<double> crossings;
  for (int sy = 0; sy < sh; ++sy) {
    const double y = (sy + 0.5) / samples_;
    crossings.clear();
    for (const Contour& c : contours) {
      const size_t n = c.size();
      for (size_t i = 0; i < n; ++i) {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % n];
        // Half-open in y so a vertex on the scanline counts once.
        if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y))
          crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    // Once sorted, the crossings pair up: the row is inside the shape from the first to the
    // second, from the third to the fourth, and so on.
    std::sort(crossings.begin(), crossings.end());
    uint8_t* row = &bits_[static_cast<size_t>(sy) * sw];
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Finds the first subsample whose centre is at or right of the crossing. With 4 samples,
      // crossings at 1.0 and 2.0 give 4 and 8, filling 4 to 7; as the end is exclusive, shapes
      // sharing an edge never claim the same subsample.
      int from = static_cast<int>(std::ceil(crossings[i] * samples_ - 0.5));
      int to = static_cast<int>(std::ceil(crossings[i + 1] * samples_ - 0.5));
      from = std::max(from, 0);
      to = std::min(to, sw);
      for (int sx = from; sx < to; ++sx) row[sx] = value;
    }
  }
}

Canvas::Canvas(int width, int height, int samples)
    : width_(width),
      height_(height),
      samples_(samples),
      px_(static_cast<size_t>(width) * samples * height * samples * 4, 0.0f) {}

// Clamps the straight colour and premultiplies it before blending. `index` counts subsamples, not
// floats. Half-transparent white over opaque black gives 0.5 in each colour channel and keeps
// alpha at 0.5 + 1 * 0.5 = 1.
void Canvas::Put(size_t index, const Color& color, Blend blend) {
  float* p = &px_[index * 4];
  const float a = static_cast<float>(std::clamp(color.a, 0.0, 1.0));
  const float r = static_cast<float>(std::clamp(color.r, 0.0, 1.0)) * a;
  const float g = static_cast<float>(std::clamp(color.g, 0.0, 1.0)) * a;
  const float b = static_cast<float>(std::clamp(color.b, 0.0, 1.0)) * a;
  switch (blend) {
    case Blend::Over:
      p[0] = r + p[0] * (1 - a);
      p[1] = g + p[1] * (1 - a);
      p[2] = b + p[2] * (1 - a);
      p[3] = a + p[3] * (1 - a);
      break;
    // The paint is weighted by the alpha already there and p[3] is left alone, so the silhouette
    // cannot grow.
    case Blend::Atop: {
      const float da = p[3];
      p[0] = r * da + p[0] * (1 - a);
      p[1] = g * da + p[1] * (1 - a);
      p[2] = b * da + p[2] * (1 - a);
      break;
    }
    // Only the share still uncovered takes the paint: at alpha 0.75 a quarter of it gets through,
    // at alpha 1 none.
    case Blend::Under: {
      const float keep = 1 - p[3];
      p[0] += r * keep;
      p[1] += g * keep;
      p[2] += b * keep;
      p[3] += a * keep;
      break;
    }
  }
}

void Canvas::Fill(const Mask& mask, const Paint& paint, Blend blend) {
  const int sw = width_ * samples_, sh = height_ * samples_;
  // A mask made for another grid size draws nothing and reports nothing; NewMask gives one that
  // fits.
  if (mask.SampleWidth() != sw || mask.SampleHeight() != sh) return;
  for (int sy = 0; sy < sh; ++sy) {
    const double y = (sy + 0.5) / samples_;
    for (int sx = 0; sx < sw; ++sx) {
      if (!mask.At(sx, sy)) continue;
      // The paint is asked at the subsample's centre in picture pixels, so paints don't depend on
      // the sample count.
      Put(static_cast<size_t>(sy) * sw + sx, paint((sx + 0.5) / samples_, y), blend);
    }
  }
}

void Canvas::Fill(const std::vector<Contour>& contours, const Paint& paint, Blend blend) {
  Mask mask = NewMask();
  mask.Add(contours);
  Fill(mask, paint, blend);
}

void Canvas::Fill(const Contour& contour, const Paint& paint, Blend blend) {
  Fill(std::vector<Contour>{contour}, paint, blend);
}

void Canvas::Stroke(const std::vector<Point>& line, double width, const Paint& paint, Blend blend,
                    bool closed) {
  // All segments are gathered in one mask by separate Add calls, which unite them. Overlapping
  // joints therefore neither cancel out under the even-odd rule nor get translucent paint twice.
  Mask mask = NewMask();
  const size_t n = line.size();
  if (n == 1) mask.Add(Circle(line[0], width / 2, 24));
  // A closed line has one more segment, back to its first point. The check for zero keeps n - 1
  // from wrapping around on an empty line.
  const size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
  for (size_t i = 0; i < segments; ++i) mask.Add(Capsule(line[i], line[(i + 1) % n], width / 2));
  Fill(mask, paint, blend);
}

void Canvas::Blur(double radius) {
  // Converts picture pixels to subsamples: 1.5 with 4 samples becomes 6. A radius that rounds to 0
  // leaves the canvas as it is.
  const int r = static_cast<int>(std::lround(radius * samples_ / 1.0));
  if (r <= 0) return;
  const int sw = width_ * samples_, sh = height_ * samples_;
  std::vector<float> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    // Rows and columns are blurred one after the other, which equals a square box at far less
    // cost. Blurring premultiplied channels keeps the colour of transparent samples from bleeding
    // in as dark fringes.
    for (int c = 0; c < 4; ++c) {
      for (int y = 0; y < sh; ++y)
        BoxLine(&px_[(static_cast<size_t>(y) * sw) * 4 + c], sw, 4, r, scratch);
      for (int x = 0; x < sw; ++x)
        BoxLine(&px_[static_cast<size_t>(x) * 4 + c], sh, sw * 4, r, scratch);
    }
  }
}

void Canvas::Fade(double factor) {
  const float f = static_cast<float>(std::clamp(factor, 0.0, 1.0));
  // Scaling all four premultiplied channels alike lowers the opacity but keeps the straight
  // colour.
  for (float& v : px_) v *= f;
}

// Uses the same formulas as Put, but the layer's samples are already premultiplied and must not be
// multiplied by their alpha again. A layer whose buffer length differs is ignored.
void Canvas::Composite(const Canvas& layer, Blend blend) {
  if (layer.px_.size() != px_.size()) return;
  for (size_t i = 0; i < px_.size(); i += 4) {
    const float* s = &layer.px_[i];
    float* d = &px_[i];
    switch (blend) {
      case Blend::Over:
        for (int c = 0; c < 4; ++c) d[c] = s[c] + d[c] * (1 - s[3]);
        break;
      case Blend::Atop: {
        const float da = d[3];
        for (int c = 0; c < 3; ++c) d[c] = s[c] * da + d[c] * (1 - s[3]);
        break;
      }
      case Blend::Under: {
        const float keep = 1 - d[3];
        for (int c = 0; c < 4; ++c) d[c] += s[c] * keep;
        break;
      }
    }
  }
}

// Averages premultiplied values, then divides by the averaged alpha to get straight colour. With 8
// of 16 subsamples opaque red, red sums to 8 and alpha is 0.5, so red is 8 / 16 / 0.5 * 255 = 255
// and alpha rounds to 128. Averaging straight colours would darken such edges.
Picture Canvas::Resolve() const {
  Picture pic;
  pic.width = width_;
  pic.height = height_;
  pic.rgba.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  const int sw = width_ * samples_;
  const double n = static_cast<double>(samples_) * samples_;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < samples_; ++j) {
        const float* row = &px_[(static_cast<size_t>(y * samples_ + j) * sw + x * samples_) * 4];
        for (int i = 0; i < samples_; ++i)
          for (int c = 0; c < 4; ++c) sum[c] += row[i * 4 + c];
      }
      const double a = std::clamp(sum[3] / n, 0.0, 1.0);
      uint8_t* out = pic.At(x, y);
      const int alpha = static_cast<int>(std::lround(a * 255));
      // Leaves the pixel at the zeros it was assigned, and also keeps the division by `a` below
      // away from zero.
      if (alpha == 0) continue;
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(std::clamp(std::lround(sum[c] / n / a * 255), 0L, 255L));
      // Lifts black to (1, 1, 1), the nearest grey that isn't the colour key.
      if (out[0] == 0 && out[1] == 0 && out[2] == 0) out[0] = out[1] = out[2] = 1;
      out[3] = static_cast<uint8_t>(alpha);
    }
  }
  return pic;
}

// Points start at the right and go through the bottom first, since y grows downward.
Contour Ellipse(Point centre, double rx, double ry, int segments) {
  Contour c;
  c.reserve(segments);
  for (int i = 0; i < segments; ++i) {
    const double t = 2 * kPi * i / segments;
    c.push_back({centre.x + rx * std::cos(t), centre.y + ry * std::sin(t)});
  }
  return c;
}

Contour Circle(Point centre, double r, int segments) { return Ellipse(centre, r, r, segments); }

Contour Rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Contour RoundRect(double x0, double y0, double x1, double y1, double radius) {
  return Rounded(Rect(x0, y0, x1, y1), radius);
}

Contour Rounded(const Contour& polygon, double radius, int segmentsPerCorner) {
  const size_t n = polygon.size();
  if (n < 3 || radius <= 0) return polygon;
  Contour out;
  for (size_t i = 0; i < n; ++i) {
    const Point& prev = polygon[(i + n - 1) % n];
    const Point& cur = polygon[i];
    const Point& next = polygon[(i + 1) % n];
    const double l1 = std::hypot(prev.x - cur.x, prev.y - cur.y);
    const double l2 = std::hypot(next.x - cur.x, next.y - cur.y);
    // Limiting the cut to half of each adjoining side keeps neighbouring corners from overlapping:
    // a 10 by 4 rectangle with radius 3 is rounded by 2.
    const double r = std::min({radius, l1 / 2, l2 / 2});
    // Catches repeated points, whose zero side length would otherwise be a divisor below.
    if (r <= 1e-9) {
      out.push_back(cur);
      continue;
    }
    const Point a{cur.x + (prev.x - cur.x) * r / l1, cur.y + (prev.y - cur.y) * r / l1};
    const Point b{cur.x + (next.x - cur.x) * r / l2, cur.y + (next.y - cur.y) * r / l2};
    // A quadratic curve from a to b with the corner as its control point.
    for (int s = 0; s <= segmentsPerCorner; ++s) {
      const double t = static_cast<double>(s) / segmentsPerCorner;
      const double u = 1 - t;
      out.push_back({u * u * a.x + 2 * u * t * cur.x + t * t * b.x,
                     u * u * a.y + 2 * u * t * cur.y + t * t * b.y});
    }
  }
  return out;
}

// Walks a half circle around b, then one around a; the straight sides arise from joining their
// ends. When a equals b the angle is 0 and the halves form a full circle.
Contour Capsule(Point a, Point b, double radius) {
  const double angle = std::atan2(b.y - a.y, b.x - a.x);
  Contour c;
  constexpr int kHalf = 12;
  for (int i = 0; i <= kHalf; ++i) {
    const double t = angle - kPi / 2 + kPi * i / kHalf;
    c.push_back({b.x + radius * std::cos(t), b.y + radius * std::sin(t)});
  }
  for (int i = 0; i <= kHalf; ++i) {
    const double t = angle + kPi / 2 + kPi * i / kHalf;
    c.push_back({a.x + radius * std::cos(t), a.y + radius * std::sin(t)});
  }
  return c;
}

Contour Translate(const Contour& c, double dx, double dy) {
  Contour out(c);
  for (Point& p : out) {
    p.x += dx;
    p.y += dy;
  }
  return out;
}

Contour Rotate(const Contour& c, Point pivot, double angle) {
  const double cs = std::cos(angle), sn = std::sin(angle);
  Contour out;
  out.reserve(c.size());
  for (const Point& p : c) {
    const double x = p.x - pivot.x, y = p.y - pivot.y;
    out.push_back({pivot.x + x * cs - y * sn, pivot.y + x * sn + y * cs});
  }
  return out;
}

// Walks the points backwards because mirroring reverses the direction of travel; this way the
// outline keeps its original one.
Contour MirrorY(const Contour& c, double axisY) {
  Contour out;
  out.reserve(c.size());
  for (auto it = c.rbegin(); it != c.rend(); ++it) out.push_back({it->x, 2 * axisY - it->y});
  return out;
}

// Appends the mirrored points in reverse, so the outline returns along the other side. With the
// axis at 5, (0, 5), (4, 2), (8, 5) gains only (4, 8).
Contour Symmetric(const std::vector<Point>& half, double axisY) {
  Contour out(half);
  for (auto it = half.rbegin(); it != half.rend(); ++it) {
    const Point mirrored{it->x, 2 * axisY - it->y};
    if (std::abs(it->y - axisY) < 1e-9) continue;  // points on the axis appear once
    out.push_back(mirrored);
  }
  return out;
}

}  // namespace tesra::picgen
