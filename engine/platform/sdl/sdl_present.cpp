// Presenting through the SDL window surface, and the vertical blank as a
// steady clock at the display's refresh rate: SDL reports no vertical-blank
// events for a window surface, so ticks are counted from a fixed origin and
// never drift however long a frame took.
#include <SDL.h>
#include <time.h>

#include "engine/platform/present_backend.h"
#include "engine/platform/sdl/sdl_window.h"

namespace tesra::platform {

namespace {

uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void SleepUntilMicroseconds(uint64_t when) {
  timespec at{static_cast<time_t>(when / 1000000u), static_cast<long>((when % 1000000u) * 1000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

class SdlPresent final : public PresentBackend {
 public:
  bool Present(Window* window, const PresentImage& image, const WindowRect& sourceRect,
               const WindowRect& destRect) override {
    SDL_Window* sdlWindow = SdlWindowOf(window);
    if (!sdlWindow) return false;
    SDL_Surface* target = SDL_GetWindowSurface(sdlWindow);
    if (!target) return false;
    uint32_t format = image.bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(image.pixels),
                                                             image.width, image.height,
                                                             image.bitsPerPixel, image.pitch, format);
    if (!source) return false;
    SDL_Rect from{sourceRect.left, sourceRect.top, sourceRect.right - sourceRect.left,
                  sourceRect.bottom - sourceRect.top};
    SDL_Rect to{destRect.left, destRect.top, destRect.right - destRect.left,
                destRect.bottom - destRect.top};
    int result;
    if (from.w == to.w && from.h == to.h) {
      result = SDL_BlitSurface(source, &from, target, &to);
    } else {
      // Nearest pixel, as a copy-mode stretch does.
      SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
      result = SDL_BlitScaled(source, &from, target, &to);
    }
    SDL_FreeSurface(source);
    if (result != 0) return false;
    SDL_Rect shown{destRect.left, destRect.top, destRect.right - destRect.left,
                   destRect.bottom - destRect.top};
    return SDL_UpdateWindowSurfaceRects(sdlWindow, &shown, 1) == 0;
  }

  bool Fill(Window* window, const WindowRect& rect, uint32_t color) override {
    SDL_Window* sdlWindow = SdlWindowOf(window);
    SDL_Surface* target = sdlWindow ? SDL_GetWindowSurface(sdlWindow) : nullptr;
    if (!target) return false;
    SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    uint32_t pixel = SDL_MapRGB(target->format, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    if (SDL_FillRect(target, &area, pixel) != 0) return false;
    return SDL_UpdateWindowSurfaceRects(sdlWindow, &area, 1) == 0;
  }

  void WaitForVerticalBlank() override {
    uint64_t now = MonotonicMicroseconds();
    int rate = VerticalBlankRate();
    if (rate != tickRate) {
      tickRate = rate;
      origin = now;
      lastTick = 0;
    }
    // Tick k comes at origin + k * 1e6 / rate. The one after the last tick
    // handed out is due next; a waiter that overslept it by less than half a
    // period still gets it, as a display whose blank lasts a while would
    // give it, so that a busy machine does not drop a frame for a late wake.
    uint64_t period = 1000000u / static_cast<uint64_t>(rate);
    uint64_t tick = lastTick + 1;
    uint64_t due = origin + tick * 1000000u / static_cast<uint64_t>(rate);
    if (now > due && now - due >= period / 2) {
      tick = (now - origin) * static_cast<uint64_t>(rate) / 1000000u + 1;
      due = origin + tick * 1000000u / static_cast<uint64_t>(rate);
    }
    lastTick = tick;
    if (due > now) SleepUntilMicroseconds(due);
  }

  int VerticalBlankRate() override {
    if (!rateRead) {
      rateRead = true;
      SDL_DisplayMode mode{};
      if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
        rate = mode.refresh_rate;
      }
    }
    return rate;
  }

  uint64_t Clock() override { return MonotonicMicroseconds(); }
  void Sleep(uint32_t ms) override { SleepUntilMicroseconds(MonotonicMicroseconds() + ms * 1000u); }

 private:
  bool rateRead = false;
  int rate = 60;
  int tickRate = 0;
  uint64_t origin = 0;
  uint64_t lastTick = 0;
};

}  // namespace

PresentBackend& RealPresentBackend() {
  static SdlPresent backend;
  return backend;
}

}  // namespace tesra::platform
