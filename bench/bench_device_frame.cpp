// The game-like scene of bench_frame (clear 640 x 480, 40 turned alpha
// sprites, 100 rectangles, 20 text pictures) drawn through the engine's
// hardware render device, beside SDL2's own OpenGL renderer drawing the
// same scene in the same run. Both run on whatever OpenGL the machine has
// (llvmpipe without a GPU); every frame ends with reading one pixel back,
// so that the rasteriser has finished it. The engine's frame also reports
// its draw calls, the OpenGL calls the device made per draw call, and the
// CPU time and minor page faults of the drawing thread per frame (the
// engine and the driver's front end; llvmpipe rasterises in threads of its
// own).
//
// The engine draws on the virtual desktop through EGL; SDL's renderer needs
// a window: SDL's offscreen video driver (EGL) is used unless DISPLAY is
// set.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <type_traits>
#include <vector>

#include "bench/bench_scene.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/platform/gpu_device.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"

namespace {

using namespace tesra::bench;

// ---- counting OpenGL calls ----------------------------------------------------------
// libepoxy calls through one global pointer per function; a counter put in
// that pointer's place sees every call the device makes. A pointer that still
// held epoxy's resolver is put back in place after the call that resolved it.

uint64_t glCalls = 0;

template <auto* Slot, typename F>
struct GlCounter;
template <auto* Slot, typename R, typename... A>
struct GlCounter<Slot, R (*)(A...)> {
  static inline R (*real)(A...) = nullptr;
  static R Call(A... a) {
    glCalls += 1;
    if constexpr (std::is_void_v<R>) {
      real(a...);
      Reinstall();
    } else {
      R r = real(a...);
      Reinstall();
      return r;
    }
  }
  static void Reinstall() {
    if (*Slot != &Call) {
      real = *Slot;
      *Slot = &Call;
    }
  }
  static void Install() {
    if (*Slot != &Call) Reinstall();
  }
};

#define TESRA_COUNT_GL(name) GlCounter<&epoxy_##name, decltype(epoxy_##name)>::Install()

void CountGlCalls() {
  TESRA_COUNT_GL(glActiveTexture);
  TESRA_COUNT_GL(glBindBuffer);
  TESRA_COUNT_GL(glBindFramebuffer);
  TESRA_COUNT_GL(glBindSampler);
  TESRA_COUNT_GL(glBindTexture);
  TESRA_COUNT_GL(glBindVertexArray);
  TESRA_COUNT_GL(glBlendEquation);
  TESRA_COUNT_GL(glBlendFunc);
  TESRA_COUNT_GL(glBufferData);
  TESRA_COUNT_GL(glBufferSubData);
  TESRA_COUNT_GL(glClear);
  TESRA_COUNT_GL(glClearColor);
  TESRA_COUNT_GL(glDepthMask);
  TESRA_COUNT_GL(glDisable);
  TESRA_COUNT_GL(glDisableVertexAttribArray);
  TESRA_COUNT_GL(glDrawArrays);
  TESRA_COUNT_GL(glEnable);
  TESRA_COUNT_GL(glEnableVertexAttribArray);
  TESRA_COUNT_GL(glGetError);
  TESRA_COUNT_GL(glMapBufferRange);
  TESRA_COUNT_GL(glPixelStorei);
  TESRA_COUNT_GL(glReadPixels);
  TESRA_COUNT_GL(glSamplerParameterf);
  TESRA_COUNT_GL(glSamplerParameteri);
  TESRA_COUNT_GL(glScissor);
  TESRA_COUNT_GL(glUniform1f);
  TESRA_COUNT_GL(glUniform2f);
  TESRA_COUNT_GL(glUnmapBuffer);
  TESRA_COUNT_GL(glUseProgram);
  TESRA_COUNT_GL(glVertexAttrib2f);
  TESRA_COUNT_GL(glVertexAttrib4f);
  TESRA_COUNT_GL(glVertexAttribPointer);
  TESRA_COUNT_GL(glViewport);
}

int64_t ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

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
  uint64_t draws = 0, frames = 0, calls = 0;
  int64_t cpu = 0, faults = 0;
  bool counting = false;
  for (auto _ : state) {
    uint64_t before = tesra::platform::GetDeviceCallCounts(device).draws;
    uint64_t callsBefore = glCalls;
    int64_t cpuBefore = ThreadCpuNanoseconds(), faultsBefore = ThreadMinorFaults();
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
    uint64_t frameDraws = tesra::platform::GetDeviceCallCounts(device).draws - before;
    cpu += ThreadCpuNanoseconds() - cpuBefore;
    faults += ThreadMinorFaults() - faultsBefore;
    // The first frame makes the shaders and resolves the entry points; the
    // counters go in after it.
    if (counting) {
      calls += glCalls - callsBefore;
      draws += frameDraws;
      frames += 1;
    } else {
      CountGlCalls();
      counting = true;
    }
    tesra::platform::WindowRect one{320, 240, 321, 241};
    tesra::platform::LockedRect pixel{};
    if (tesra::platform::LockSurface(back, &one, true, &pixel)) {
      benchmark::DoNotOptimize(*static_cast<uint32_t*>(pixel.bits));
      tesra::platform::UnlockSurface(back);
    }
  }
  state.counters["draw_calls"] = frames ? static_cast<double>(draws) / static_cast<double>(frames) : 0.0;
  state.counters["gl_calls_per_draw"] = draws ? static_cast<double>(calls) / static_cast<double>(draws) : 0.0;
  state.counters["thread_cpu_ms"] = benchmark::Counter(static_cast<double>(cpu) / 1e6, benchmark::Counter::kAvgIterations);
  state.counters["minor_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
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
  for (auto _ : state) {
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
  }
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
