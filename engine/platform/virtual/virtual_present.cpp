// The virtual screen: every presented frame is kept (widened to X8R8G8B8 and
// scaled to its destination) so tests can compare it, and the vertical
// blank comes at once on a virtual clock that each wait and sleep advances,
// so that thousands of paced frames run in a moment.
//
// Long runs present every frame, so the copy is kept cheap: the source
// column and row of each kept pixel are worked out once per size, a row that
// repeats the row above is one memcpy, and 16-bit pixels widen through a
// table.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/platform/present_backend.h"

namespace tesra::platform {

namespace {

constexpr int kRate = 60;

// R5G6B5 to X8R8G8B8, each channel's top bits repeated into its low bits.
const uint32_t* WidenTable() {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
      uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      t[v] = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    return t;
  }();
  return table.data();
}

// Nearest source index of each of count destination indices, or -1 where it
// falls outside 0..limit-1.
void MapIndices(std::vector<int>* map, int count, int sourceStart, int sourceLength, int limit) {
  map->resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int s = sourceStart + static_cast<int>(static_cast<int64_t>(i) * sourceLength / count);
    (*map)[static_cast<size_t>(i)] = s >= 0 && s < limit ? s : -1;
  }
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
    store.resize(static_cast<size_t>(destWidth) * destHeight);
    MapIndices(&columns, destWidth, sourceRect.left, sourceWidth, image.width);
    MapIndices(&rows, destHeight, sourceRect.top, sourceHeight, image.height);
    // The run of destination columns whose source lies inside the image.
    int first = 0, last = destWidth;
    while (first < destWidth && columns[static_cast<size_t>(first)] < 0) ++first;
    while (last > first && columns[static_cast<size_t>(last - 1)] < 0) --last;
    bool straight = last > first &&
                    columns[static_cast<size_t>(last - 1)] - columns[static_cast<size_t>(first)] ==
                        last - 1 - first;
    const uint32_t* widen = WidenTable();
    for (int y = 0; y < destHeight; ++y) {
      uint32_t* out = store.data() + static_cast<size_t>(y) * destWidth;
      int sy = rows[static_cast<size_t>(y)];
      if (y > 0 && sy == rows[static_cast<size_t>(y - 1)]) {
        std::memcpy(out, out - destWidth, static_cast<size_t>(destWidth) * sizeof *out);
        continue;
      }
      if (sy < 0 || first == last) {
        std::fill(out, out + destWidth, 0u);
        continue;
      }
      std::fill(out, out + first, 0u);
      std::fill(out + last, out + destWidth, 0u);
      const uint8_t* row = static_cast<const uint8_t*>(image.pixels) +
                           static_cast<size_t>(sy) * image.pitch;
      if (image.bitsPerPixel == 32) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(row);
        if (straight) {
          in += columns[static_cast<size_t>(first)] - first;
          for (int x = first; x < last; ++x) out[x] = in[x] & 0xFFFFFF;
        } else {
          for (int x = first; x < last; ++x) {
            int sx = columns[static_cast<size_t>(x)];
            out[x] = sx < 0 ? 0 : in[sx] & 0xFFFFFF;
          }
        }
      } else {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(row);
        if (straight) {
          in += columns[static_cast<size_t>(first)] - first;
          for (int x = first; x < last; ++x) out[x] = widen[in[x]];
        } else {
          for (int x = first; x < last; ++x) {
            int sx = columns[static_cast<size_t>(x)];
            out[x] = sx < 0 ? 0 : widen[in[sx]];
          }
        }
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
  std::vector<int> columns, rows;  // source column and row of each kept one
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
