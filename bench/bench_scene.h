// The game-like scene the frame benchmarks draw: 40 turned alpha sprites of
// 100-300 pixels, 100 rectangles and 20 text pictures on a 640 x 480 screen,
// made once from a fixed seed so that every program draws the same frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tesra::bench {

constexpr int kWidth = 640, kHeight = 480;

// A sprite or text picture: non-premultiplied A8R8G8B8, row after row.
struct Picture {
  int width, height;
  std::vector<uint32_t> pixels;
};

struct Sprite {
  int picture;
  float x, y, scale, angle;
};
struct Box {
  int x, y, w, h;
  uint8_t r, g, b;
};
struct Text {
  int picture;
  int x, y;
};

struct Scene {
  std::vector<Picture> sprites, texts;
  std::vector<Sprite> placed;
  std::vector<Box> boxes;
  std::vector<Text> strings;
};

const Scene& TheScene() {
  static Scene scene = [] {
    Scene s;
    std::mt19937 random(12345);
    auto uniform = [&](double low, double high) {
      return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int i = 0; i < 40; ++i) {
      Picture p;
      p.width = static_cast<int>(uniform(100, 300));
      p.height = static_cast<int>(uniform(100, 300));
      p.pixels.resize(static_cast<size_t>(p.width) * p.height);
      double cx = p.width / 2.0, cy = p.height / 2.0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
          // An ellipse whose edge fades over its outer 15 per cent.
          double d = std::hypot((x + 0.5 - cx) / cx, (y + 0.5 - cy) / cy);
          int alpha = d >= 1.0 ? 0 : d <= 0.85 ? 255 : static_cast<int>((1.0 - d) / 0.15 * 255);
          uint32_t colour = static_cast<uint32_t>((x * 3 + i * 20) & 255) << 16 |
                            static_cast<uint32_t>((y * 2 + i * 7) & 255) << 8 |
                            static_cast<uint32_t>((x ^ y) & 255);
          p.pixels[static_cast<size_t>(y) * p.width + x] = static_cast<uint32_t>(alpha) << 24 | colour;
        }
      s.sprites.push_back(std::move(p));
      s.placed.push_back(Sprite{
          i, static_cast<float>(uniform(40, 600)), static_cast<float>(uniform(40, 440)),
          static_cast<float>(uniform(0.8, 1.25)), static_cast<float>(uniform(0.1, 6.2))});
    }
    for (int i = 0; i < 100; ++i) {
      int w = static_cast<int>(uniform(4, 40)), h = static_cast<int>(uniform(4, 40));
      s.boxes.push_back(Box{
          static_cast<int>(uniform(0, kWidth - w)), static_cast<int>(uniform(0, kHeight - h)), w, h,
          static_cast<uint8_t>(uniform(0, 255)), static_cast<uint8_t>(uniform(0, 255)),
          static_cast<uint8_t>(uniform(0, 255))});
    }
    for (int i = 0; i < 20; ++i) {
      // Twelve 16 x 16 cells of glyph-like strokes with soft edges.
      Picture p{192, 16, {}};
      p.pixels.resize(192 * 16);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 192; ++x) {
          int cell = x % 16;
          bool stroke = (y % 5 == 1) || (cell % 6 == 2) || ((cell + y + i) % 11 == 0);
          int alpha = stroke ? 255 : ((cell + y) % 7 == 0 ? 96 : 0);
          if (cell == 0 || cell == 15) alpha = 0;
          p.pixels[static_cast<size_t>(y) * 192 + x] = static_cast<uint32_t>(alpha) << 24 | 0xFFFFFF;
        }
      s.texts.push_back(std::move(p));
      s.strings.push_back(Text{i, static_cast<int>(uniform(0, 440)), 20 + i * 22});
    }
    return s;
  }();
  return scene;
}

}  // namespace tesra::bench
