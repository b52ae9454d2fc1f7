// The software sprite pass alone: the 40 turned alpha sprites of
// bench_frame's scene drawn by DrawMemImgRotated onto a 640 x 480 screen at
// 16 and 32 bits, beside pixman and SDL2's software renderer drawing the same
// sprites, and beside its memory-traffic bound: memcpy moving as many bytes
// as the pass moves (per covered pixel four source bytes read, the screen
// pixel read and written). The bound is timed in the same iterations as the
// pass, so its share (`of_bound`, bound time / pass time) is taken under the
// same load. Times are wall-clock, so that draws split over threads count as
// what they cost the frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench_scene.h"
#include "engine/image/memimg.h"
#include "engine/image/row_bands.h"

namespace {

using namespace tesra::bench;
using namespace tesra::image;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The scene's sprites as the engine holds them at a depth: A8R8G8B8 at 32
// bits, 5-6-5 colour with alpha in bits 16-23 at 16.
struct SpriteImages {
  std::vector<MEMIMG> images;
  explicit SpriteImages(int depth) {
    const int type = depth == 16 ? 0 : 1;
    for (const Picture& p : TheScene().sprites) {
      MEMIMG image{};
      CreateMemImg(&image, p.width, p.height, -1, type, 0, 1, 0, nullptr);
      for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.pixels + static_cast<size_t>(y) * image.base->pitch);
        for (int x = 0; x < p.width; ++x) {
          const uint32_t v = p.pixels[static_cast<size_t>(y) * p.width + x];
          row[x] = type == 1 ? v
                             : ((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x1F) |
                                   (v >> 24) << 16;
        }
      }
      images.push_back(image);
    }
  }
  ~SpriteImages() {
    for (MEMIMG& image : images) ReleaseMemImg(&image);
  }
};

void DrawSprites(MEMIMG* screen, SpriteImages& sprites) {
  for (const Sprite& s : TheScene().placed)
    DrawMemImgRotated(screen, &sprites.images[s.picture], static_cast<int>(s.x), static_cast<int>(s.y),
                      s.scale, s.angle, 1, 0, nullptr);
}

// Screen pixels the sprites' turned rectangles cover (each sprite counted on
// its own): every one of them is read from its source and blended.
int64_t CoveredPixels() {
  static const int64_t covered = [] {
    MEMIMG screen{};
    CreateMemImg(&screen, kWidth, kHeight, -1, 1, 0, 0, 0, nullptr);
    int64_t total = 0;
    for (const Sprite& s : TheScene().placed) {
      const Picture& p = TheScene().sprites[s.picture];
      MEMIMG marker{};
      CreateMemImg(&marker, p.width, p.height, -1, 1, 0, 0, 0, nullptr);
      ClearMemImg(&marker, nullptr, 0xFFFFFFFF);
      ClearMemImg(&screen, nullptr, 0);
      DrawMemImgRotated(&screen, &marker, static_cast<int>(s.x), static_cast<int>(s.y), s.scale, s.angle, 0,
                        0, nullptr);
      for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(screen.pixels + static_cast<size_t>(y) * screen.base->pitch);
        for (int x = 0; x < kWidth; ++x) total += row[x] != 0;
      }
      ReleaseMemImg(&marker);
    }
    ReleaseMemImg(&screen);
    return total;
  }();
  return covered;
}

// memcpy over the bytes the pass moves at depth: it reads and writes as many
// as it copies, so half the pass's traffic is copied.
struct Bound {
  std::vector<uint8_t> from, to;
  explicit Bound(int depth) {
    const size_t bytes = static_cast<size_t>(CoveredPixels()) * (4 + 2 * (depth / 8)) / 2;
    from.assign(bytes, 1);
    to.assign(bytes, 0);
  }
  double Run() {
    const auto start = Clock::now();
    memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    return Seconds(start, Clock::now());
  }
};

// Runs pass once per iteration, timed by hand, with the bound timed beside it.
template <class Pass>
void Measure(benchmark::State& state, int depth, Pass pass) {
  Bound bound(depth);
  double passTotal = 0.0, boundTotal = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    pass();
    const double took = Seconds(start, Clock::now());
    passTotal += took;
    state.SetIterationTime(took);
    boundTotal += bound.Run();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["covered_Mpx"] = static_cast<double>(CoveredPixels()) / 1e6;
  state.counters["bound_ms"] = boundTotal / n * 1e3;
  state.counters["of_bound"] = passTotal > 0.0 ? boundTotal / passTotal : 0.0;
}

// ---- the engine -------------------------------------------------------------------

// threads: 1 draws every row on the calling thread, 0 splits large draws
// over as many threads as the machine has processors.
void EngineSprites(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  SetRowBandThreads(static_cast<int>(state.range(1)));
  StartRowBandWorkers();
  InitializeMemImgTables();
  SpriteImages sprites(depth);
  MEMIMG screen{};
  CreateMemImg(&screen, kWidth, kHeight, -1, depth == 16 ? 0 : 1, 0, 0, 0, nullptr);
  ClearMemImg(&screen, nullptr, depth == 16 ? 0x1234 : 0xFF203040);
  Measure(state, depth, [&] {
    DrawSprites(&screen, sprites);
    benchmark::DoNotOptimize(screen.pixels);
  });
  ReleaseMemImg(&screen);
  StopRowBandWorkers();
}
BENCHMARK(EngineSprites)
    ->ArgsProduct({{16, 32}, {1, 0}})
    ->ArgNames({"depth", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Where splitting starts to pay: one turned alpha sprite at 32 bits whose
// box (the rectangle around the turned image, as the draw splits it) is
// about `area` pixels, drawn 20 times per iteration, on one thread and split.
// The split threshold of memimg_rotate.cpp comes from these figures.
void TurnedDrawArea(benchmark::State& state) {
  const int64_t area = state.range(0);
  SetRowBandThreads(static_cast<int>(state.range(1)));
  StartRowBandWorkers();
  InitializeMemImgTables();
  SpriteImages sprites(32);
  const MEMIMG& sprite = sprites.images[0];
  // A turn of 0.5 rad makes the box about 1.3 times as wide and as high as
  // the scaled sprite.
  const double side = std::sqrt(static_cast<double>(area)) / 1.3;
  const double scale = side / std::sqrt(static_cast<double>(sprite.width) * sprite.height);
  MEMIMG screen{};
  CreateMemImg(&screen, kWidth, kHeight, -1, 1, 0, 0, 0, nullptr);
  ClearMemImg(&screen, nullptr, 0xFF203040);
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i)
      DrawMemImgRotated(&screen, &sprite, kWidth / 2, kHeight / 2, scale, 0.5, 1, 0, nullptr);
    benchmark::DoNotOptimize(screen.pixels);
    state.SetIterationTime(Seconds(start, Clock::now()) / 20);
  }
  ReleaseMemImg(&screen);
  StopRowBandWorkers();
}
BENCHMARK(TurnedDrawArea)
    ->ArgsProduct({{4096, 8192, 16384, 32768, 65536, 131072}, {1, 0}})
    ->ArgNames({"area", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- pixman -----------------------------------------------------------------------

void PixmanSprites(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const Scene& scene = TheScene();
  std::vector<uint32_t> screen(static_cast<size_t>(kWidth) * kHeight, 0xFF203040);
  pixman_image_t* dest = pixman_image_create_bits(depth == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, kWidth,
                                                  kHeight, screen.data(), depth == 16 ? kWidth * 2 : kWidth * 4);
  std::vector<std::vector<uint32_t>> stores(scene.sprites.size());
  std::vector<pixman_image_t*> sprites;
  for (size_t i = 0; i < scene.sprites.size(); ++i) {
    const Picture& p = scene.sprites[i];
    stores[i].resize(p.pixels.size());
    for (size_t k = 0; k < p.pixels.size(); ++k) {  // premultiplied, as pixman expects
      const uint32_t v = p.pixels[k], a = v >> 24;
      stores[i][k] = a << 24 | (((v >> 16) & 255) * a / 255) << 16 | (((v >> 8) & 255) * a / 255) << 8 |
                     (v & 255) * a / 255;
    }
    sprites.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, p.width, p.height, stores[i].data(), p.width * 4));
    pixman_image_set_filter(sprites.back(), PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  Measure(state, depth, [&] {
    for (const Sprite& s : scene.placed) {
      const Picture& p = scene.sprites[s.picture];
      const double c = std::cos(s.angle), sn = std::sin(s.angle);
      const double hx = p.width / 2.0, hy = p.height / 2.0;
      pixman_f_transform f{};
      f.m[0][0] = c / s.scale;
      f.m[0][1] = sn / s.scale;
      f.m[0][2] = hx - (c * s.x + sn * s.y) / s.scale;
      f.m[1][0] = -sn / s.scale;
      f.m[1][1] = c / s.scale;
      f.m[1][2] = hy - (-sn * s.x + c * s.y) / s.scale;
      f.m[2][2] = 1.0;
      pixman_transform_t t;
      pixman_transform_from_pixman_f_transform(&t, &f);
      pixman_image_set_transform(sprites[s.picture], &t);
      const double radius = std::hypot(hx, hy) * s.scale;
      const int left = std::max(0, static_cast<int>(s.x - radius)), top = std::max(0, static_cast<int>(s.y - radius));
      const int right = std::min(kWidth, static_cast<int>(s.x + radius) + 1);
      const int bottom = std::min(kHeight, static_cast<int>(s.y + radius) + 1);
      if (right > left && bottom > top)
        pixman_image_composite32(PIXMAN_OP_OVER, sprites[s.picture], nullptr, dest, left, top, 0, 0, left, top,
                                 right - left, bottom - top);
    }
    benchmark::DoNotOptimize(screen.data());
  });
  for (pixman_image_t* s : sprites) pixman_image_unref(s);
  pixman_image_unref(dest);
}
BENCHMARK(PixmanSprites)->Arg(16)->Arg(32)->ArgName("depth")->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- SDL2's software renderer ---------------------------------------------------------

void SdlSprites(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const Scene& scene = TheScene();
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, depth,
                                                       depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  if (!renderer) {
    SDL_FreeSurface(screen);
    state.SkipWithError("no SDL software renderer");
    return;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  std::vector<SDL_Texture*> sprites;
  for (const Picture& p : scene.sprites) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(p.pixels.data()), p.width,
                                                              p.height, 32, p.width * 4, SDL_PIXELFORMAT_ARGB8888);
    sprites.push_back(SDL_CreateTextureFromSurface(renderer, surface));
    SDL_SetTextureBlendMode(sprites.back(), SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(surface);
  }
  Measure(state, depth, [&] {
    for (const Sprite& s : scene.placed) {
      const Picture& p = scene.sprites[s.picture];
      const SDL_FRect to{s.x - p.width * s.scale / 2, s.y - p.height * s.scale / 2, p.width * s.scale,
                         p.height * s.scale};
      SDL_RenderCopyExF(renderer, sprites[s.picture], nullptr, &to, s.angle * 180.0 / M_PI, nullptr, SDL_FLIP_NONE);
    }
    SDL_RenderFlush(renderer);
    benchmark::DoNotOptimize(screen->pixels);
  });
  for (SDL_Texture* t : sprites) SDL_DestroyTexture(t);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
}
BENCHMARK(SdlSprites)->Arg(16)->Arg(32)->ArgName("depth")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
