// CPU time of one frame of a scene like the game's, on the engine's software
// renderer and, in the same run, on pixman and on SDL2's software renderer:
// clear 640 x 480, 40 turned sprites of 100-300 px at scales 0.8-1.25 with
// soft alpha edges, 100 rectangles of 4-40 px, and 20 blitted strings of
// text (pictures with anti-aliased alpha). At colour depths 16 and 32.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_scene.h"
#include "engine/core/engine_state.h"
#include "engine/graphics/screen.h"
#include "engine/graphics/screen_format.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/platform/window_backend.h"
#include "engine/tesra.h"

namespace {

using namespace tesra::bench;

// ---- the engine ---------------------------------------------------------------

struct EngineScene {
  // Image handles in the order of the scene's pictures, so a picture index from the scene selects
  // the matching handle.
  std::vector<int> sprites, texts;
};

// Backend, window mode and colour depth are chosen before InitializeEngine, and the pictures are
// loaded after it. EngineFrame undoes this with TerminateEngine and a depth of 0.
EngineScene StartEngine(int depth) {
  tesra::platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  tesra::graphics::SetColorDepth(depth);
  InitializeEngine();
  SelectTargetScreen(ScreenBack);
  EngineScene loaded;
  auto make = [](const Picture& p) {
    RasterImage raster{};
    CreateARGB8RasterImage(p.width, p.height, &raster);
    // Copied row by row because the raster's pitch may be larger than width * 4; a single copy
    // would then shift every row after the first.
    for (int y = 0; y < p.height; ++y)
      memcpy(static_cast<uint8_t*>(raster.pixels) + static_cast<size_t>(y) * raster.pitch,
             &p.pixels[static_cast<size_t>(y) * p.width], static_cast<size_t>(p.width) * 4);
    int handle = CreateImageFromRaster(&raster, nullptr);
    ReleaseRasterImage(&raster);
    return handle;
  };
  for (const Picture& p : TheScene().sprites) loaded.sprites.push_back(make(p));
  for (const Picture& p : TheScene().texts) loaded.texts.push_back(make(p));
  return loaded;
}

void EngineFrame(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  EngineScene loaded = StartEngine(depth);
  const Scene& scene = TheScene();
  // Packed once before the loop, so the conversion of box colours is not in the frame time.
  std::vector<ColorValue> colours;
  for (const Box& b : scene.boxes) colours.push_back(PackColor(b.r, b.g, b.b));
  for (auto _ : state) {
    ClearTargetScreen(nullptr);
    for (const Sprite& s : scene.placed) {
      const Picture& p = scene.sprites[s.picture];
      // Positions are cut to whole pixels and the pivot is the picture's middle in integers: a
      // width of 101 gives 50, where the pixman version uses 50.5.
      DrawImageRotated(static_cast<int>(s.x), static_cast<int>(s.y), p.width / 2, p.height / 2,
                       s.scale, s.angle, loaded.sprites[s.picture], 1, 0);
    }
    for (size_t i = 0; i < scene.boxes.size(); ++i) {
      const Box& b = scene.boxes[i];
      // Takes two corners, not a size: x = 10 with w = 4 passes 10 and 14.
      DrawRect(b.x, b.y, b.x + b.w, b.y + b.h, colours[i], 1);
    }
    for (const Text& t : scene.strings) DrawImage(t.x, t.y, loaded.texts[t.picture], 1);
    benchmark::DoNotOptimize(tesra::graphics::PrimaryMemImg().pixels);
  }
  TerminateEngine();
  // Takes back the depth set by StartEngine, so it does not carry over into a later run.
  tesra::graphics::SetColorDepth(0);
}
BENCHMARK(EngineFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// ---- pixman -------------------------------------------------------------------

pixman_image_t* PremultipliedImage(const Picture& p, std::vector<uint32_t>* store) {
  store->resize(p.pixels.size());
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    uint32_t v = p.pixels[i], a = v >> 24;
    uint32_t r = ((v >> 16) & 255) * a / 255, g = ((v >> 8) & 255) * a / 255, b = (v & 255) * a / 255;
    (*store)[i] = a << 24 | r << 16 | g << 8 | b;
  }
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, p.width, p.height, store->data(), p.width * 4);
}

void PixmanFrame(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const Scene& scene = TheScene();
  // Sized for 32-bit pixels at either depth; at 16 bits the 1280-byte stride uses only the first
  // half.
  std::vector<uint32_t> screen(static_cast<size_t>(kWidth) * kHeight);
  pixman_image_t* dest = pixman_image_create_bits(depth == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8,
                                                  kWidth, kHeight, screen.data(),
                                                  depth == 16 ? kWidth * 2 : kWidth * 4);
  // One pixel store per picture, sprites first and texts after them, hence the offset in the
  // second loop. They live until the function returns, after the images have been released.
  std::vector<std::vector<uint32_t>> stores(scene.sprites.size() + scene.texts.size());
  std::vector<pixman_image_t*> sprites, texts;
  for (size_t i = 0; i < scene.sprites.size(); ++i)
    sprites.push_back(PremultipliedImage(scene.sprites[i], &stores[i]));
  for (size_t i = 0; i < scene.texts.size(); ++i)
    texts.push_back(PremultipliedImage(scene.texts[i], &stores[scene.sprites.size() + i]));
  // Each screen pixel of a turned sprite takes one source pixel, with no blending between
  // neighbours.
  for (pixman_image_t* s : sprites) pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_color_t black{0, 0, 0, 0xFFFF};
    pixman_rectangle16_t all{0, 0, kWidth, kHeight};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, dest, &black, 1, &all);
    for (const Sprite& s : scene.placed) {
      const Picture& p = scene.sprites[s.picture];
      double c = std::cos(s.angle), sn = std::sin(s.angle);
      double hx = p.width / 2.0, hy = p.height / 2.0;
      // pixman's transform leads from destination to source, so this is the inverse of the
      // drawing: turn back by the angle and divide by the scale. The braces zero the entries not
      // set below.
      struct pixman_f_transform f {};
      f.m[0][0] = c / s.scale;
      f.m[0][1] = sn / s.scale;
      // The offsets make the sprite's position land on the picture's centre. With angle 0, scale 2
      // and a width of 100 at x = 300, the offset is 50 - 150 = -100: screen x 200 maps to 0, 300
      // to 50 and 400 to 100.
      f.m[0][2] = hx - (c * s.x + sn * s.y) / s.scale;
      f.m[1][0] = -sn / s.scale;
      f.m[1][1] = c / s.scale;
      f.m[1][2] = hy - (-sn * s.x + c * s.y) / s.scale;
      f.m[2][2] = 1.0;
      pixman_transform_t t;
      pixman_transform_from_pixman_f_transform(&t, &f);
      // The transform is state of the image, and placements may share a picture, so it is set
      // again before each composite.
      pixman_image_set_transform(sprites[s.picture], &t);
      // Half the diagonal times the scale bounds the sprite at any angle. A 300 x 300 picture at
      // scale 1.25 gives about 265.
      double radius = std::hypot(hx, hy) * s.scale;
      int left = std::max(0, static_cast<int>(s.x - radius)),
          top = std::max(0, static_cast<int>(s.y - radius));
      // The 1 makes up for the cut fraction, since the right edge is exclusive: x = 100 with
      // radius 150.5 ends at 251. Clamping keeps the box on the screen.
      int right = std::min(kWidth, static_cast<int>(s.x + radius) + 1);
      int bottom = std::min(kHeight, static_cast<int>(s.y + radius) + 1);
      // A sprite wholly outside the screen leaves a zero or negative size and is skipped.
      if (right > left && bottom > top) {
        // Source and destination origins are both left, top, because the transform is written in
        // screen coordinates. Passing 0, 0 as source would displace the sprite. Box pixels outside
        // the picture read as transparent, so OVER leaves the screen unchanged there.
        pixman_image_composite32(PIXMAN_OP_OVER, sprites[s.picture], nullptr, dest, left, top, 0, 0,
                                 left, top, right - left, bottom - top);
      }
    }
    for (const Box& b : scene.boxes) {
      // pixman colours have 16 bits per channel. Multiplying by 257 repeats the byte, so 255
      // becomes 65535 and 128 becomes 0x8080.
      pixman_color_t colour{static_cast<uint16_t>(b.r * 257), static_cast<uint16_t>(b.g * 257),
                            static_cast<uint16_t>(b.b * 257), 0xFFFF};
      pixman_rectangle16_t r{static_cast<int16_t>(b.x), static_cast<int16_t>(b.y),
                             static_cast<uint16_t>(b.w), static_cast<uint16_t>(b.h)};
      pixman_image_fill_rectangles(PIXMAN_OP_SRC, dest, &colour, 1, &r);
    }
    for (const Text& t : scene.strings) {
      const Picture& p = scene.texts[t.picture];
      // Text images have no transform, so the source origin is the picture's own corner and only
      // the destination moves.
      pixman_image_composite32(PIXMAN_OP_OVER, texts[t.picture], nullptr, dest, 0, 0, 0, 0, t.x,
                               t.y, p.width, p.height);
    }
    benchmark::DoNotOptimize(screen.data());
  }
  for (pixman_image_t* s : sprites) pixman_image_unref(s);
  for (pixman_image_t* s : texts) pixman_image_unref(s);
  pixman_image_unref(dest);
}
BENCHMARK(PixmanFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// ---- SDL2's software renderer ---------------------------------------------------

void SdlFrame(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const Scene& scene = TheScene();
  // SDL_PIXELFORMAT_RGB888 stores a pixel in 32 bits with the top byte unused, the same layout as
  // pixman's x8r8g8b8.
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, depth,
                                                       depth == 16 ? SDL_PIXELFORMAT_RGB565
                                                                   : SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  if (!renderer) {
    state.SkipWithError("no SDL software renderer");
    return;
  }
  auto texture = [&](const Picture& p) {
    // The surface borrows the picture's pixels, and the cast is needed only because SDL takes a
    // non-const pointer. The texture gets its own copy, so the surface can be freed at once.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(p.pixels.data()),
                                                              p.width, p.height, 32, p.width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(surface);
    return t;
  };
  std::vector<SDL_Texture*> sprites, texts;
  for (const Picture& p : scene.sprites) sprites.push_back(texture(p));
  for (const Picture& p : scene.texts) texts.push_back(texture(p));
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Sprite& s : scene.placed) {
      const Picture& p = scene.sprites[s.picture];
      // SDL wants the scaled rectangle before turning, so the centre becomes a top left corner: a
      // width of 100 at scale 1.2 and x = 300 gives 120 pixels starting at 240.
      SDL_FRect to{s.x - p.width * s.scale / 2, s.y - p.height * s.scale / 2, p.width * s.scale,
                   p.height * s.scale};
      // The angle is converted from radians to degrees, and the null centre turns the sprite about
      // the middle of the rectangle.
      SDL_RenderCopyExF(renderer, sprites[s.picture], nullptr, &to, s.angle * 180.0 / M_PI, nullptr,
                        SDL_FLIP_NONE);
    }
    for (const Box& b : scene.boxes) {
      SDL_SetRenderDrawColor(renderer, b.r, b.g, b.b, 255);
      SDL_Rect r{b.x, b.y, b.w, b.h};
      SDL_RenderFillRect(renderer, &r);
    }
    for (const Text& t : scene.strings) {
      SDL_Rect to{t.x, t.y, scene.texts[t.picture].width, scene.texts[t.picture].height};
      SDL_RenderCopy(renderer, texts[t.picture], nullptr, &to);
    }
    // SDL may queue drawing commands. Flushing here makes the rasterising happen inside the
    // iteration that asked for it.
    SDL_RenderFlush(renderer);
    benchmark::DoNotOptimize(screen->pixels);
  }
  for (SDL_Texture* t : sprites) SDL_DestroyTexture(t);
  for (SDL_Texture* t : texts) SDL_DestroyTexture(t);
  // The renderer draws into the surface, so it goes first and the surface after it.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
}
BENCHMARK(SdlFrame)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// ---- presenting on a real display ------------------------------------------------
//
// With DISPLAY set (Xvfb) and run alone: frames per second of the frame loop that presents
// the back screen, over about ten seconds. Skipped without a display.
void PresentedFramesPerSecond(benchmark::State& state) {
  // The frame benchmarks above move the process onto the virtual desktop
  // for good; run this one alone (--benchmark_filter=Presented).
  const char* display = getenv("DISPLAY");
  // An empty DISPLAY counts as none. The backends are compared by address, which tells whether an
  // earlier benchmark has already switched the process to the virtual one.
  if (!display || !*display || &tesra::platform::ActiveBackend() != &tesra::platform::RealBackend()) {
    state.SkipWithError("needs a display and a run of its own");
    return;
  }
  ChangeWindowMode(1);
  if (InitializeEngine() != 0) {
    state.SkipWithError("engine did not start");
    return;
  }
  SelectTargetScreen(ScreenBack);
  // The first frames wait for the window to be mapped and activated; the
  // rate is taken over the frames after them.
  constexpr int kWarmUp = 30;
  int frames = 0;
  uint64_t start = 0, longest = 0, last = 0;
  for (auto _ : state) {
    // Presenting comes first, so each pass shows what the previous pass drew.
    PresentScreen();
    PumpMessages();
    ClearTargetScreen(nullptr);
    // The 40-pixel square moves one pixel a frame and starts over after 600, so its right edge is
    // at most 639.
    DrawRect(frames % 600, 100, frames % 600 + 40, 140, PackColor(255, 255, 255), 1);
    uint64_t now = GetNowMicroseconds(0);
    // The clock starts at the end of frame 30, and later frames are measured from the end of the
    // one before, so start-up waits enter neither the rate nor the longest frame.
    if (frames == kWarmUp) start = now;
    if (frames > kWarmUp) longest = std::max(longest, now - last);
    last = now;
    frames += 1;
  }
  double seconds = (last - start) / 1e6;
  // Counts the intervals between the first and last time stamps: 3630 frames give 3630 - 1 - 30 =
  // 3599.
  state.counters["frames_per_second"] = (frames - 1 - kWarmUp) / seconds;
  state.counters["longest_frame_ms"] = longest / 1000.0;
  TerminateEngine();
}
// The count is fixed so that the run goes well past the warm-up; with 31 frames or fewer there
// would be no interval to divide by.
BENCHMARK(PresentedFramesPerSecond)->Iterations(3630)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
