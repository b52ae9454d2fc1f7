// The present calls, routed to the backend that matches the window backend
// in use: a virtual desktop gets virtual frames and a virtual clock.
#include "engine/platform/present.h"

#include "engine/platform/present_backend.h"
#include "engine/platform/window_backend.h"

namespace tesra::platform {

namespace {
PresentBackend& Active() {
  return &ActiveBackend() == &RealBackend() ? RealPresentBackend() : VirtualPresentBackend();
}
}  // namespace

bool PresentToWindow(Window* window, const PresentImage& image, const WindowRect& sourceRect,
                     const WindowRect& destRect) {
  if (!window || !image.pixels || image.width <= 0 || image.height <= 0) return false;
  if (image.bitsPerPixel != 16 && image.bitsPerPixel != 32) return false;
  return Active().Present(window, image, sourceRect, destRect);
}

bool FillWindowRect(Window* window, const WindowRect& rect, uint32_t color) {
  if (!window || rect.right <= rect.left || rect.bottom <= rect.top) return false;
  return Active().Fill(window, rect, color & 0xFFFFFF);
}

void WaitForVerticalBlank() { Active().WaitForVerticalBlank(); }
int VerticalBlankRate() { return Active().VerticalBlankRate(); }
uint64_t VerticalBlankClock() { return Active().Clock(); }
void VerticalBlankSleep(uint32_t ms) { Active().Sleep(ms); }

}  // namespace tesra::platform
