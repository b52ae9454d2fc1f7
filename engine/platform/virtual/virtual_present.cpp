// The virtual screen: every presented frame is kept (widened to X8R8G8B8 and
// scaled to its destination) so tests can compare it, and the vertical
// blank comes at once on a virtual clock that each wait and sleep advances,
// so that thousands of paced frames run in a moment.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/platform/present_backend.h"

namespace tesra::platform {

namespace {

constexpr int kRate = 60;

uint32_t Widen(const PresentImage& image, int x, int y) {
  const uint8_t* row = static_cast<const uint8_t*>(image.pixels) + static_cast<size_t>(y) * image.pitch;
  if (image.bitsPerPixel == 32) return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  uint32_t v = reinterpret_cast<const uint16_t*>(row)[x];
  uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

class VirtualPresent final : public PresentBackend {
 public:
  bool Present(Window*, const PresentImage& image, const WindowRect& sourceRect,
               const WindowRect& destRect) override {
    int destWidth = destRect.right - destRect.left, destHeight = destRect.bottom - destRect.top;
    int sourceWidth = sourceRect.right - sourceRect.left;
    int sourceHeight = sourceRect.bottom - sourceRect.top;
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
    std::lock_guard<std::mutex> guard(mutex);
    store.assign(static_cast<size_t>(destWidth) * destHeight, 0);
    for (int y = 0; y < destHeight; ++y) {
      int sy = sourceRect.top + static_cast<int>(static_cast<int64_t>(y) * sourceHeight / destHeight);
      for (int x = 0; x < destWidth; ++x) {
        int sx = sourceRect.left + static_cast<int>(static_cast<int64_t>(x) * sourceWidth / destWidth);
        bool inside = sx >= 0 && sy >= 0 && sx < image.width && sy < image.height;
        store[static_cast<size_t>(y) * destWidth + x] = inside ? Widen(image, sx, sy) : 0;
      }
    }
    frame.width = destWidth;
    frame.height = destHeight;
    frame.pixels = store.data();
    frame.count += 1;
    return true;
  }

  // The kept frame takes the fill: it is what the client area shows.
  bool Fill(Window* window, const WindowRect& rect, uint32_t color) override {
    WindowRect client{};
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
    std::lock_guard<std::mutex> guard(mutex);
    if (frame.width != client.right || frame.height != client.bottom || !frame.pixels) {
      store.assign(static_cast<size_t>(client.right) * client.bottom, 0);
      frame.width = client.right;
      frame.height = client.bottom;
      frame.pixels = store.data();
    }
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, frame.height); ++y) {
      for (int x = std::max(rect.left, 0); x < std::min(rect.right, frame.width); ++x) {
        store[static_cast<size_t>(y) * frame.width + x] = color;
      }
    }
    return true;
  }

  void WaitForVerticalBlank() override {
    std::lock_guard<std::mutex> guard(mutex);
    uint64_t tick = clock * kRate / 1000000u + 1;
    clock = tick * 1000000u / kRate;
    if (clock * kRate / 1000000u < tick) clock += 1;  // land on or after the tick
    blanks += 1;
  }

  int VerticalBlankRate() override { return kRate; }
  uint64_t Clock() override {
    std::lock_guard<std::mutex> guard(mutex);
    return clock;
  }
  void Sleep(uint32_t ms) override {
    std::lock_guard<std::mutex> guard(mutex);
    clock += static_cast<uint64_t>(ms) * 1000u;
  }

  std::mutex mutex;
  std::vector<uint32_t> store;
  virtual_present::Frame frame{};
  uint64_t clock = 0;
  uint64_t blanks = 0;
};

VirtualPresent& Instance() {
  static VirtualPresent backend;
  return backend;
}

}  // namespace

PresentBackend& VirtualPresentBackend() { return Instance(); }

namespace virtual_present {
const Frame& LastFrame() { return Instance().frame; }
uint64_t VerticalBlankCount() { return Instance().blanks; }
}  // namespace virtual_present

}  // namespace tesra::platform
