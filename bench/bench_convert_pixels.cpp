// ConvertPixels on a 640 x 480 frame (32 to 16 bits with each dither mode,
// and 16 to 32 bits) beside pixman's pixman_image_composite doing the same
// conversion with the SRC operator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/tesra.h"

#if __has_include(<pixman.h>)
#include <pixman.h>
// Set only when the pixman header is found. Without it the two pixman benchmarks drop out and the
// file still builds with the engine's own.
#define TESRA_HAVE_PIXMAN 1
#endif

namespace {

constexpr int kWidth = 640, kHeight = 480;

// One set of buffers serves every benchmark here. Each array holds 640 x 480 = 307200 pixels, so a
// 32-bit frame is 1228800 bytes and a 16-bit one 614400. The fixed seed gives the same pixels on
// each run, which keeps figures comparable.
struct Frames {
  std::vector<uint32_t> argb = std::vector<uint32_t>(kWidth * kHeight);
  std::vector<uint16_t> rgb565 = std::vector<uint16_t>(kWidth * kHeight);
  std::vector<uint32_t> out32 = std::vector<uint32_t>(kWidth * kHeight);
  std::vector<uint16_t> out16 = std::vector<uint16_t>(kWidth * kHeight);
  Frames() {
    std::mt19937 rng(1);
    // The OR forces alpha to 255, so the source read with an alpha mask is opaque throughout and
    // has the same colours as the one read without.
    for (uint32_t& p : argb) p = rng() | 0xFF000000u;
    for (uint16_t& p : rgb565) p = static_cast<uint16_t>(rng());
  }
};
// The buffers are built on the first call. Callers fetch them before their timed loop, so filling
// them is never part of a figure.
Frames& SharedFrames() {
  static Frames frames;
  return frames;
}

// The four values are channel masks, and a zero alpha mask describes a format without alpha.
// 0xF800, 0x07E0 and 0x001F give five bits of red, six of green and five of blue.
ColorFormat Format(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorFormat f;
  CreateColorFormat(&f, bits, r, g, b, a);
  return f;
}

void BM_ConvertPixels_32To565(benchmark::State& state) {
  Frames& f = SharedFrames();
  // Both variants convert the same pixels; only the alpha mask of the source description differs.
  const ColorFormat source = state.range(1) ? Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
                                            : Format(32, 0xFF0000, 0xFF00, 0xFF, 0);
  const ColorFormat dest = Format(16, 0xF800, 0x07E0, 0x001F, 0);
  ConvertPixelsFlags flags{};
  flags.ditherMode = static_cast<int>(state.range(0));
  ScreenRect rect{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    // Destination comes before source, and row pitches are in bytes: 1280 for a 16-bit row, 2560
    // for a 32-bit one.
    ConvertPixels(f.out16.data(), kWidth * 2, &dest, f.argb.data(), kWidth * 4, &source, nullptr, 0,
                  nullptr, 0, 0, &rect, &flags);
    // Makes the compiler treat the output as read, so the stores of an iteration can't be dropped.
    benchmark::ClobberMemory();
  }
  // Counts source bytes, 1228800 a frame. The 16 to 32 bit benchmarks count 614400 for as many
  // pixels, so compare bytes per second only within one direction.
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
// Arguments: dither mode, source with alpha.
BENCHMARK(BM_ConvertPixels_32To565)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({2, 0});

void BM_ConvertPixels_565To32(benchmark::State& state) {
  Frames& f = SharedFrames();
  const ColorFormat source = Format(16, 0xF800, 0x07E0, 0x001F, 0);
  const ColorFormat dest = Format(32, 0xFF0000, 0xFF00, 0xFF, 0);
  ScreenRect rect{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    ConvertPixels(f.out32.data(), kWidth * 4, &dest, f.rgb565.data(), kWidth * 2, &source, nullptr,
                  0, nullptr, 0, 0, &rect, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}
BENCHMARK(BM_ConvertPixels_565To32);

// The general per-pixel path: a colour key turned into alpha.
void BM_ConvertPixels_KeyToAlpha(benchmark::State& state) {
  Frames& f = SharedFrames();
  const ColorFormat source = Format(16, 0xF800, 0x07E0, 0x001F, 0);
  const ColorFormat dest = Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  ConvertPixelsFlags flags{};
  flags.keyToAlpha = 1;
  // Full red and blue without green is 0xF81F in the 5-6-5 source. Random 16-bit values hit that
  // once in 65536 on average, about five pixels of the frame.
  flags.keyColor = 0xFF00FF;
  ScreenRect rect{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    ConvertPixels(f.out32.data(), kWidth * 4, &dest, f.rgb565.data(), kWidth * 2, &source, nullptr,
                  0, nullptr, 0, 0, &rect, &flags);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}
BENCHMARK(BM_ConvertPixels_KeyToAlpha);

#ifdef TESRA_HAVE_PIXMAN
void BM_Pixman_32To565(benchmark::State& state) {
  Frames& f = SharedFrames();
  // pixman works directly on the caller's pixels and takes the stride in bytes, which must be a
  // multiple of four. Format x8r8g8b8 ignores the top byte of each pixel.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, f.argb.data(),
                                                 kWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                 reinterpret_cast<uint32_t*>(f.out16.data()), kWidth * 2);
  if (state.range(0)) pixman_image_set_dither(dst, PIXMAN_DITHER_ORDERED_BAYER_8);
  for (auto _ : state) {
    pixman_image_composite(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
  // Drops only the image objects; the pixels stay with the shared frames for the next benchmark.
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
// Argument: 1 asks for pixman's ordered (Bayer 8 x 8) dithering. pixman 0.42
// takes its SRC fast path for this pair and does not dither there (the output
// is the same as without), so the second figure is not a dithered one.
BENCHMARK(BM_Pixman_32To565)->Arg(0)->Arg(1);

void BM_Pixman_565To32(benchmark::State& state) {
  Frames& f = SharedFrames();
  // The pixel parameter is uint32_t* whatever the format, hence the cast; PIXMAN_r5g6b5 decides
  // how the memory is read.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                 reinterpret_cast<uint32_t*>(f.rgb565.data()),
                                                 kWidth * 2);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, f.out32.data(),
                                                 kWidth * 4);
  for (auto _ : state) {
    pixman_image_composite(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman_565To32);
#endif

}  // namespace

BENCHMARK_MAIN();
