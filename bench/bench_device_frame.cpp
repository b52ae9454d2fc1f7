// The game-like scene of bench_frame (clear 640 x 480, 40 turned alpha
// sprites, 100 rectangles, 20 text pictures) drawn through the engine's
// hardware render device, beside SDL2's own OpenGL renderer drawing the
// same scene in the same run. Both run on whatever OpenGL the machine has
// (llvmpipe without a GPU); every frame ends with reading one pixel back,
// so that the rasteriser has finished it. The engine's frame also reports
// its draw calls, the OpenGL calls the device made per draw call, and the
// CPU time, heap calls and minor page faults of the drawing thread per
// frame, split between the engine and the driver's front end (frame_meter.h;
// llvmpipe rasterises in threads of its own). Both report the drawing
// thread's CPU time for the whole frame, read-back included
// (frame_thread_cpu_ms).
//
// The engine draws on the virtual desktop through EGL; SDL's renderer needs
// a window: SDL's offscreen video driver (EGL) is used unless DISPLAY is
// set.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_scene.h"
#include "bench/frame_meter.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/platform/gpu_device.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"

namespace {

using namespace tesra::bench;

// ---- the engine on its render device -----------------------------------------------

void DeviceEngineFrame(benchmark::State& state) {
  setenv("TESRA_RENDERER", "hardware", 1);
  tesra::platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  if (InitializeEngine() != 0 || !tesra::graphics::HardwareMode()) {
    state.SkipWithError("no render device");
    TerminateEngine();
    return;
  }
  SelectTargetScreen(ScreenBack);
  const Scene& scene = TheScene();
  auto make = [](const Picture& p) {
    RasterImage raster{};
    CreateARGB8RasterImage(p.width, p.height, &raster);
    for (int y = 0; y < p.height; ++y)
      memcpy(static_cast<uint8_t*>(raster.pixels) + static_cast<size_t>(y) * raster.pitch,
             &p.pixels[static_cast<size_t>(y) * p.width], static_cast<size_t>(p.width) * 4);
    int handle = CreateImageFromRaster(&raster, nullptr);
    ReleaseRasterImage(&raster);
    return handle;
  };
  std::vector<int> sprites, texts;
  for (const Picture& p : scene.sprites) sprites.push_back(make(p));
  for (const Picture& p : scene.texts) texts.push_back(make(p));
  std::vector<ColorValue> colours;
  for (const Box& b : scene.boxes) colours.push_back(PackColor(b.r, b.g, b.b));
  tesra::platform::RenderDevice* device = tesra::graphics::DeviceRecord().device;
  tesra::platform::DeviceSurface* back = tesra::graphics::DeviceRecord().backBuffer;
  auto frame = [&] {
    ClearTargetScreen(nullptr);
    for (const Sprite& s : scene.placed) {
      const Picture& p = scene.sprites[s.picture];
      DrawImageRotated(static_cast<int>(s.x), static_cast<int>(s.y), p.width / 2, p.height / 2,
                       s.scale, s.angle, sprites[s.picture], 1, 0);
    }
    for (size_t i = 0; i < scene.boxes.size(); ++i) {
      const Box& b = scene.boxes[i];
      DrawRect(b.x, b.y, b.x + b.w, b.y + b.h, colours[i], 1);
    }
    for (const Text& t : scene.strings) DrawImage(t.x, t.y, texts[t.picture], 1);
    FlushDrawBatch();
  };
  auto readPixel = [back] {
    tesra::platform::WindowRect one{320, 240, 321, 241};
    tesra::platform::LockedRect pixel{};
    if (tesra::platform::LockSurface(back, &one, true, &pixel)) {
      benchmark::DoNotOptimize(*static_cast<uint32_t*>(pixel.bits));
      tesra::platform::UnlockSurface(back);
    }
  };
  // The first frame makes the shaders and resolves the entry points; the
  // meter goes in after it.
  frame();
  readPixel();
  if (GlMeterWanted()) MeterGlCalls();
  FrameMeter meter;
  uint64_t draws = 0, calls = 0;
  int64_t whole = 0;
  for (auto _ : state) {
    int64_t wholeBefore = ThreadCpuNanoseconds();
    uint64_t before = tesra::platform::GetDeviceCallCounts(device).draws;
    uint64_t callsBefore = meter.GlCalls();
    meter.Begin();
    frame();
    meter.End();
    draws += tesra::platform::GetDeviceCallCounts(device).draws - before;
    calls += meter.GlCalls() - callsBefore;
    readPixel();
    whole += ThreadCpuNanoseconds() - wholeBefore;
  }
  meter.Report(state);
  state.counters["frame_thread_cpu_ms"] =
      benchmark::Counter(static_cast<double>(whole) / 1e6, benchmark::Counter::kAvgIterations);
  state.counters["draw_calls"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
  if (calls) state.counters["gl_calls_per_draw"] = static_cast<double>(calls) / static_cast<double>(draws);
  TerminateEngine();
  unsetenv("TESRA_RENDERER");
}
BENCHMARK(DeviceEngineFrame)->Unit(benchmark::kMillisecond);

// ---- SDL2's OpenGL renderer ------------------------------------------------------

void SdlOpenGlFrame(benchmark::State& state) {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  SDL_RendererInfo info{};
  if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || SDL_strcmp(info.name, "opengl") != 0) {
    state.SkipWithError("no SDL OpenGL renderer");
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  // Drawn into a texture of the screen's size, as the engine draws into its
  // back buffer (the offscreen window has no drawable of its own).
  SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
  SDL_SetRenderTarget(renderer, target);
  const Scene& scene = TheScene();
  auto texture = [&](const Picture& p) {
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
  int64_t whole = 0;
  for (auto _ : state) {
    int64_t wholeBefore = ThreadCpuNanoseconds();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Sprite& s : scene.placed) {
      const Picture& p = scene.sprites[s.picture];
      SDL_FRect to{s.x - p.width * s.scale / 2, s.y - p.height * s.scale / 2, p.width * s.scale,
                   p.height * s.scale};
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
    SDL_Rect one{320, 240, 1, 1};
    uint32_t pixel = 0;
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    benchmark::DoNotOptimize(pixel);
    whole += ThreadCpuNanoseconds() - wholeBefore;
  }
  state.counters["frame_thread_cpu_ms"] =
      benchmark::Counter(static_cast<double>(whole) / 1e6, benchmark::Counter::kAvgIterations);
  for (SDL_Texture* t : sprites) SDL_DestroyTexture(t);
  for (SDL_Texture* t : texts) SDL_DestroyTexture(t);
  SDL_DestroyTexture(target);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(SdlOpenGlFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
