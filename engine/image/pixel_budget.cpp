// The pixel budget every decoder obeys: the most pixels one decoded picture
// may have. Picture files may declare any size in a few bytes; the budget is
// checked as soon as a decoder knows the size, before any pixel memory is
// taken, so a lying header costs nothing.
#include <algorithm>
#include <atomic>

#include "engine/image/image_decoders.h"

namespace tesra::image {
namespace {

// 8192 x 8192: 256 MiB as 32-bit colour, the largest side TGA files may have
// here and the largest texture most graphics hardware takes. A real picture
// for a 640 x 480 game is far below it, and a decode of this size still
// finishes in well under a second.
constexpr int64_t kDefaultPixelBudget = int64_t{8192} * 8192;
constexpr int64_t kLargestPixelBudget = int64_t{kMaxDecodedSide} * kMaxDecodedSide;

// Set by the game (normally before start-up), read by decoders on any thread.
std::atomic<int64_t> pixelBudget{kDefaultPixelBudget};

}  // namespace

bool WithinPixelBudget(int64_t width, int64_t height) {
  int64_t budget = pixelBudget.load(std::memory_order_relaxed);
  if (width >= 1 && height >= 1 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
      width * height <= budget) {
    return true;
  }
  // 画像が大きすぎます (%lld x %lld 画素、上限は %lld 画素)
  LogWriteFormat("\211\346\221\234\202\252\221\345\202\253\202\267\202\254\202\334\202\267 (%lld x %lld \211\346\221f\201A\217\343\214\300\202\315 %lld \211\346\221f)",
                 static_cast<long long>(width), static_cast<long long>(height),
                 static_cast<long long>(budget));
  return false;
}

uint64_t MaxDecodedBytes() {
  // Up to 8 bytes a pixel: 4-byte pixels with their row padding and the
  // smaller levels of a DDS mip-map chain.
  uint64_t budget = static_cast<uint64_t>(pixelBudget.load(std::memory_order_relaxed));
  return std::max(kMaxDecodedBytes, budget * 8);
}

}  // namespace tesra::image

extern "C" int SetImagePixelBudget(int64_t pixels) {
  if (pixels < 1 || pixels > tesra::image::kLargestPixelBudget) {
    // 画素数の上限が正しくありません (%lld)
    return LogWriteFormat("\211\346\221f\220\224\202\314\217\343\214\300\202\252\220\263\202\265\202\255\202\240\202\350\202\334\202\271\202\361 (%lld)",
                          static_cast<long long>(pixels));
  }
  tesra::image::pixelBudget.store(pixels, std::memory_order_relaxed);
  return 0;
}

extern "C" int64_t GetImagePixelBudget(void) {
  return tesra::image::pixelBudget.load(std::memory_order_relaxed);
}
