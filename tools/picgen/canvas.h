// The drawing surface of the picture generator: shapes are filled into a
// supersampled, premultiplied float canvas and averaged down into an 8-bit
// straight-alpha picture, which gives every edge its anti-aliasing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tesra::picgen {

struct Point {
  double x = 0;
  double y = 0;
};

// Straight (not premultiplied) colour, every channel 0 to 1.
struct Color {
  double r = 0, g = 0, b = 0, a = 1;
};

// 8-bit channels, 0 to 255.
Color Rgb(int r, int g, int b, double a = 1.0);
Color Mix(const Color& from, const Color& to, double t);

// One closed outline; the last point joins the first.
using Contour = std::vector<Point>;

// A colour for every point of the picture, in picture pixels.
using Paint = std::function<Color(double x, double y)>;

Paint Solid(const Color& color);
// Colour stops along the line from `from` to `to`; stop positions ascend 0 to 1.
Paint LinearGradient(Point from, Point to, std::vector<std::pair<double, Color>> stops);
// Stops over the distance from `centre`, 0 at the centre and 1 at `radius`
// (radiusY gives an elliptical gradient when it differs from radius).
Paint RadialGradient(Point centre, double radius, std::vector<std::pair<double, Color>> stops,
                     double radiusY = 0);

// Coverage of one supersampled grid: which subsamples a paint reaches.
class Mask {
 public:
  Mask(int width, int height, int samples);
  // Union with the even-odd interior of the contours (in picture pixels).
  Mask& Add(const std::vector<Contour>& contours);
  Mask& Add(const Contour& contour) { return Add(std::vector<Contour>{contour}); }
  // Removes the even-odd interior of the contours.
  Mask& Subtract(const std::vector<Contour>& contours);
  Mask& Subtract(const Contour& contour) { return Subtract(std::vector<Contour>{contour}); }
  // Keeps only what both masks cover.
  Mask& Intersect(const Mask& other);

  int SampleWidth() const { return width_ * samples_; }
  int SampleHeight() const { return height_ * samples_; }
  int Samples() const { return samples_; }
  bool At(int sx, int sy) const { return bits_[static_cast<size_t>(sy) * SampleWidth() + sx] != 0; }

 private:
  void Scan(const std::vector<Contour>& contours, uint8_t value);
  int width_, height_, samples_;
  std::vector<uint8_t> bits_;
};

// How a fill combines with what the canvas already holds.
enum class Blend {
  Over,   // the paint covers the canvas
  Atop,   // like Over, but only where the canvas is already covered (keeps the outline)
  Under,  // the paint goes behind what is there
};

// 8-bit RGBA picture with straight alpha, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

class Canvas {
 public:
  Canvas(int width, int height, int samples = 4);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Mask NewMask() const { return Mask(width_, height_, samples_); }

  void Fill(const Mask& mask, const Paint& paint, Blend blend = Blend::Over);
  void Fill(const std::vector<Contour>& contours, const Paint& paint, Blend blend = Blend::Over);
  void Fill(const Contour& contour, const Paint& paint, Blend blend = Blend::Over);
  // Paints a polyline of the given width (round joins and caps).
  void Stroke(const std::vector<Point>& line, double width, const Paint& paint,
              Blend blend = Blend::Over, bool closed = false);

  // Blurs the whole canvas by three box passes of the given radius in
  // picture pixels, which comes close to a Gaussian of that spread.
  void Blur(double radius);
  // Multiplies every sample's coverage by `factor` (0 to 1).
  void Fade(double factor);
  // Composites another canvas of the same size onto this one.
  void Composite(const Canvas& layer, Blend blend = Blend::Over);

  // Averages the subsamples into the final picture. Fully transparent
  // pixels come out as (0, 0, 0, 0); a visible pixel never has the colour
  // black, so the picture stays right even where black is a colour key.
  Picture Resolve() const;

 private:
  void Put(size_t index, const Color& color, Blend blend);
  int width_, height_, samples_;
  std::vector<float> px_;  // premultiplied r, g, b, a per subsample
};

// Shape helpers (angles in radians, clockwise on screen since y grows downward).
Contour Ellipse(Point centre, double rx, double ry, int segments = 96);
Contour Circle(Point centre, double r, int segments = 96);
Contour Rect(double x0, double y0, double x1, double y1);
Contour RoundRect(double x0, double y0, double x1, double y1, double radius);
// A polygon through the points with each corner rounded by `radius`.
Contour Rounded(const Contour& polygon, double radius, int segmentsPerCorner = 6);
// The outline of a thick line segment with round caps.
Contour Capsule(Point a, Point b, double radius);
Contour Translate(const Contour& c, double dx, double dy);
// Rotates by `angle` about `pivot`.
Contour Rotate(const Contour& c, Point pivot, double angle);
// Mirrors across the horizontal line y = axisY.
Contour MirrorY(const Contour& c, double axisY);
// Mirror image across y = axisY of the points of a half outline drawn from
// the axis around one side and back to the axis: the two halves joined.
Contour Symmetric(const std::vector<Point>& half, double axisY);

}  // namespace tesra::picgen
