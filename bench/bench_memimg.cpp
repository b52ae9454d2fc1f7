// Software renderer speed on a 640 x 480 frame at 16 and 32 bits, beside
// memset, pixman and SDL2's surface blits doing the same work: solid fill,
// full-frame and 256 x 256 blits (opaque, colour key, alpha, add), and the
// 256 x 256 alpha image turned 30 degrees at scale 1.5 (nearest sampling),
// plus a 266 x 280 image turned as the game turns its machines.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/image/memimg.h"

using namespace tesra::image;

namespace {

// Times the same drawing work in four implementations: this renderer, memset, pixman and SDL2
// surfaces. Each benchmark builds its destination and source in setup structs before the timed
// loop, draws into the same destination on each iteration, and leaves the release to the
// destructors. The type argument means the same throughout: 0 is a 16-bit destination, 1 a 32-bit
// one. The renderer's own drawing benchmarks also depend on shared draw state, so each calls
// SetMode before its loop. SoftAlpha and Colour feed all the source images, which keeps the
// picture content comparable.
constexpr int kWidth = 640, kHeight = 480;

struct Frame {
  MEMIMG image{};
  explicit Frame(int type, int w = kWidth, int h = kHeight, int alpha = 0) {
    CreateMemImg(&image, w, h, -1, type, 0, alpha, 0, nullptr);
    // The clear value is a raw pixel of the chosen format, so a 16-bit frame gets a 16-bit value
    // and a 32-bit frame gets ARGB.
    ClearMemImg(&image, nullptr, type == 0 ? 0x1234 : 0xFF203040);
  }
  ~Frame() { ReleaseMemImg(&image); }
};

// 0 clear corners, 255 in the middle, a soft ramp between.
uint32_t SoftAlpha(int x, int y, int w, int h) {
  // Distances are taken from pixel centres and as fractions of the size, so r is 1.0 at the middle
  // of each edge and about 1.41 at a corner, whatever the shape of the image.
  const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
  const double r = std::sqrt(dx * dx + dy * dy) * 2.0;
  if (r < 0.8) return 255;
  if (r > 1.0) return 0;
  // Falls from 255 at r = 0.8 to 0 at r = 1.0; r = 0.9 gives 0.1 / 0.2 * 255, cut to 127.
  return static_cast<uint32_t>((1.0 - r) / 0.2 * 255.0);
}

// Each channel wraps at 256, so x = 40 gives red 280 & 255 = 24. The top byte stays zero, which
// lets callers OR their own alpha into it.
uint32_t Colour(int x, int y) {
  return static_cast<uint32_t>((x * 7) & 0xFF) << 16 | static_cast<uint32_t>((y * 5) & 0xFF) << 8 |
         static_cast<uint32_t>((x + y) & 0xFF);
}

// A source image: plain, keyed (every fifth pixel the key) or soft alpha.
struct Source {
  MEMIMG image{};
  Source(int type, int w, int h, bool alpha, bool keyed) {
    CreateMemImg(&image, w, h, -1, type, 0, alpha, 0, nullptr);
    image.base->transparentColor = type == 0 ? 0xF81F : 0xFFFF00FF;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Rows are stepped by the image's pitch in bytes, not by w times the pixel size, because
        // the two need not be equal.
        uint8_t* row = image.pixels + static_cast<size_t>(y) * image.base->pitch;
        uint32_t c = Colour(x, y);
        const uint32_t a = alpha ? SoftAlpha(x, y, w, h) : 255;
        if (type == 0) {
          // Keeps the top 5, 6 and 5 bits of red, green and blue: 0x808080 becomes 0x8000 | 0x0400
          // | 0x0010 = 0x8410. The key is written after this packing, so it matches
          // transparentColor exactly.
          uint32_t v = ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F);
          if (keyed && (x + y) % 5 == 0) v = 0xF81F;
          if (alpha) {
            // A 16-bit image with alpha takes 32 bits per pixel here: the 565 colour in the low
            // half and alpha in bits 16 to 23. Without alpha a pixel is two bytes, hence the
            // different cast below.
            reinterpret_cast<uint32_t*>(row)[x] = v | a << 16;
          } else {
            reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
          }
        } else {
          // Only the colour bits are set here; the opaque alpha ORed in below completes
          // 0xFFFF00FF, the value of transparentColor.
          if (keyed && (x + y) % 5 == 0) c = 0xFF00FF;
          reinterpret_cast<uint32_t*>(row)[x] = c | (alpha ? a << 24 : 0xFF000000u);
        }
      }
  }
  ~Source() { ReleaseMemImg(&image); }
};

// Selects the blend mode for the draws that follow. The state is static because its address is
// handed to the renderer and has to stay valid after this returns. Starting from the defaults on
// each call keeps settings of an earlier benchmark from leaking into the next.
void SetMode(int mode, int param) {
  static MemImgDrawState drawState;
  InitializeMemImgTables();
  drawState = DefaultMemImgDrawState();
  drawState.blendMode = mode;
  drawState.blendParam = param;
  UseMemImgDrawState(&drawState);
}

// ---- this renderer -------------------------------------------------------

void BM_Memset(benchmark::State& state) {
  std::vector<uint32_t> frame(kWidth * kHeight);
  for (auto _ : state) {
    memset(frame.data(), static_cast<int>(state.iterations() & 0xFF), frame.size() * 4);
    // Counts as a use of the buffer, so the compiler cannot drop the writes as dead.
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_Memset);

void BM_Fill(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  Frame frame(type);
  SetMode(0, 255);
  for (auto _ : state) {
    // 0x8410 is the 565 form of the grey 0x808080, so both types fill with the same colour.
    FillMemImgRect(&frame.image, nullptr, type == 0 ? 0x8410 : 0xFF808080);
    benchmark::DoNotOptimize(frame.image.pixels);
  }
}
BENCHMARK(BM_Fill)->Arg(0)->Arg(1)->ArgName("type");

// Full-frame 640 x 480 draws: 0 opaque, 1 alpha image, 2 add (p 255).
void BM_DrawFullFrame(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  Frame frame(type);
  // Only kind 1 gets an alpha channel, and the same test turns on the transparency argument of the
  // draw below; kind 2 draws a plain image and differs from kind 0 only in blend mode.
  Source source(type, kWidth, kHeight, kind == 1, false);
  SetMode(kind == 2 ? 2 : 0, 255);
  for (auto _ : state) {
    DrawMemImg(&frame.image, &source.image, 0, 0, kind == 1, nullptr);
    benchmark::DoNotOptimize(frame.image.pixels);
  }
  // Items are pixels, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_DrawFullFrame)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"type", "kind"});

// 256 x 256 at (192, 112): 0 colour key, 1 alpha.
void BM_Draw256(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const bool alpha = state.range(1) == 1;
  Frame frame(type);
  // Alpha and key exclude each other: a run without alpha gets the keyed image, so both runs have
  // pixels to leave out.
  Source source(type, 256, 256, alpha, !alpha);
  SetMode(0, 255);
  for (auto _ : state) {
    DrawMemImg(&frame.image, &source.image, 192, 112, 1, nullptr);
    benchmark::DoNotOptimize(frame.image.pixels);
  }
}
BENCHMARK(BM_Draw256)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"type", "alpha"});

void BM_Rotated256(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  Frame frame(type);
  Source source(type, 256, 256, true, false);
  SetMode(0, 255);
  for (auto _ : state) {
    DrawMemImgRotated(&frame.image, &source.image, 320, 240, 1.5, 30.0 * M_PI / 180.0, 1, 0, nullptr);
    benchmark::DoNotOptimize(frame.image.pixels);
  }
}
BENCHMARK(BM_Rotated256)->Arg(0)->Arg(1)->ArgName("type");

void BM_Rotated266x280(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  Frame frame(type);
  Source source(type, 266, 280, false, true);
  SetMode(0, 255);
  // The angle grows by 0.01 radians per iteration, a full turn in about 628, so the result
  // averages over many angles instead of favouring one.
  double angle = 0.0;
  for (auto _ : state) {
    DrawMemImgRotated(&frame.image, &source.image, 320, 240, 1.0, angle, 1, 0, nullptr);
    angle += 0.01;
    benchmark::DoNotOptimize(frame.image.pixels);
  }
}
BENCHMARK(BM_Rotated266x280)->Arg(0)->Arg(1)->ArgName("type");

// ---- pixman ----------------------------------------------------------------

struct PixmanPair {
  // pixman draws straight into and out of these vectors without owning them, so they must not be
  // resized once the images exist. The destructor body drops the images before the vectors are
  // freed.
  std::vector<uint32_t> destBits, sourceBits;
  pixman_image_t* dest;
  pixman_image_t* source;
  PixmanPair(int sw, int sh, bool alpha, bool sixteen) {
    destBits.assign(kWidth * kHeight, 0xFF203040);
    // The stride is in bytes. A 16-bit destination uses only the first half of destBits: 1280 of
    // the 2560 bytes per row.
    dest = pixman_image_create_bits(sixteen ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, kWidth, kHeight,
                                    destBits.data(), sixteen ? kWidth * 2 : kWidth * 4);
    sourceBits.resize(static_cast<size_t>(sw) * sh);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        const uint32_t a = alpha ? SoftAlpha(x, y, sw, sh) : 255;
        const uint32_t c = Colour(x, y);
        // Premultiplied, as pixman expects.
        const uint32_t r = ((c >> 16) & 255) * a / 255, g = ((c >> 8) & 255) * a / 255,
                       b = (c & 255) * a / 255;
        // Division truncates, so no channel exceeds its alpha: 200 at alpha 127 becomes 99. With
        // alpha 255 the colour is unchanged.
        sourceBits[static_cast<size_t>(y) * sw + x] = a << 24 | r << 16 | g << 8 | b;
      }
    // The source is 32-bit even for a 16-bit destination, so type 0 includes a format conversion
    // for each pixel drawn.
    source = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, sw, sh,
                                      sourceBits.data(), sw * 4);
  }
  ~PixmanPair() {
    pixman_image_unref(dest);
    pixman_image_unref(source);
  }
};

void BM_PixmanFill(benchmark::State& state) {
  const bool sixteen = state.range(0) == 0;
  std::vector<uint32_t> bits(kWidth * kHeight);
  for (auto _ : state) {
    // Here the stride counts 32-bit words, not bytes: 640 pixels of 16 bits are 320 words.
    pixman_fill(bits.data(), sixteen ? kWidth / 2 : kWidth, sixteen ? 16 : 32, 0, 0, kWidth,
                kHeight, sixteen ? 0x8410 : 0xFF808080);
    benchmark::DoNotOptimize(bits.data());
  }
}
BENCHMARK(BM_PixmanFill)->Arg(0)->Arg(1)->ArgName("type");

// kind as for BM_DrawFullFrame: 0 copy, 1 alpha over, 2 saturating add.
void BM_PixmanFullFrame(benchmark::State& state) {
  const bool sixteen = state.range(0) == 0;
  const int kind = static_cast<int>(state.range(1));
  PixmanPair pair(kWidth, kHeight, kind == 1, sixteen);
  const pixman_op_t op = kind == 0 ? PIXMAN_OP_SRC : (kind == 1 ? PIXMAN_OP_OVER : PIXMAN_OP_ADD);
  for (auto _ : state) {
    pixman_image_composite32(op, pair.source, nullptr, pair.dest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(pair.destBits.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PixmanFullFrame)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"type", "kind"});

void BM_PixmanOver256(benchmark::State& state) {
  const bool sixteen = state.range(0) == 0;
  PixmanPair pair(256, 256, true, sixteen);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, pair.source, nullptr, pair.dest, 0, 0, 0, 0, 192, 112,
                             256, 256);
    benchmark::DoNotOptimize(pair.destBits.data());
  }
}
BENCHMARK(BM_PixmanOver256)->Arg(0)->Arg(1)->ArgName("type");

void BM_PixmanRotated256(benchmark::State& state) {
  const bool sixteen = state.range(0) == 0;
  PixmanPair pair(256, 256, true, sixteen);
  // Destination to source: translate to the centre, turn back, scale down.
  const double angle = 30.0 * M_PI / 180.0, scale = 1.5;
  pixman_f_transform f;
  // Each later call is applied after the ones before it, so the order matters: frame point (320,
  // 240) moves to the origin, stays there through turn and scale, and lands on (128, 128), the
  // middle of the source.
  pixman_f_transform_init_translate(&f, -320.0, -240.0);
  pixman_f_transform_rotate(&f, nullptr, std::cos(-angle), std::sin(-angle));
  pixman_f_transform_scale(&f, nullptr, 1.0 / scale, 1.0 / scale);
  pixman_f_transform_translate(&f, nullptr, 128.0, 128.0);
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(pair.source, &t);
  pixman_image_set_filter(pair.source, PIXMAN_FILTER_NEAREST, nullptr, 0);
  // Half the diagonal of the 384-pixel square: 271.56 is cut to 271, and 2 more pixels cover the
  // rounding, giving 273.
  const int half = static_cast<int>(256 * scale * 0.7072) + 2;  // box of the turned image
  for (auto _ : state) {
    // Source and destination offsets are equal so that the transform receives absolute frame
    // coordinates. The box reaches beyond the frame at the top and bottom, where pixman clips it;
    // samples outside the source are transparent and leave the frame as it was.
    pixman_image_composite32(PIXMAN_OP_OVER, pair.source, nullptr, pair.dest, 320 - half,
                             240 - half, 0, 0, 320 - half, 240 - half, 2 * half, 2 * half);
    benchmark::DoNotOptimize(pair.destBits.data());
  }
}
BENCHMARK(BM_PixmanRotated256)->Arg(0)->Arg(1)->ArgName("type");

// ---- SDL2 surfaces ---------------------------------------------------------

struct SdlPair {
  SDL_Surface* dest;
  SDL_Surface* source;
  SdlPair(int sw, int sh, bool alpha, bool sixteen) {
    dest = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, sixteen ? 16 : 32,
                                          sixteen ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888);
    SDL_FillRect(dest, nullptr, 0x203040);
    source = SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32,
                                            alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        uint32_t c = Colour(x, y);
        if (!alpha && (x + y) % 5 == 0) c = 0xFF00FF;
        // The pitch is in bytes, so it is divided by 4 to index 32-bit pixels.
        static_cast<uint32_t*>(
            source->pixels)[y * (source->pitch / 4) + x] = c | (alpha ? SoftAlpha(x, y, sw, sh) << 24
                                                                      : 0xFF000000u);
      }
    if (alpha) {
      SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
    } else {
      SDL_SetColorKey(source, SDL_TRUE, 0xFF00FF);
    }
    if (sixteen) {  // blit 16 to 16 as the engine does
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_RGB565, 0);
      // A colour key is a pixel value in the surface's own format, so it is mapped again for
      // RGB565, where 255, 0, 255 is 0xF81F.
      if (!alpha) SDL_SetColorKey(converted, SDL_TRUE, SDL_MapRGB(converted->format, 255, 0, 255));
      // Just one of the two surfaces survives, since the destructor frees only source. An alpha
      // image stays ARGB8888, as RGB565 has no alpha bits.
      if (!alpha) {
        SDL_FreeSurface(source);
        source = converted;
      } else {
        SDL_FreeSurface(converted);
      }
    }
  }
  ~SdlPair() {
    SDL_FreeSurface(dest);
    SDL_FreeSurface(source);
  }
};

void BM_SdlFill(benchmark::State& state) {
  // Only the destination is filled, so the source is the smallest possible.
  SdlPair pair(1, 1, false, state.range(0) == 0);
  for (auto _ : state) {
    SDL_FillRect(pair.dest, nullptr, 0x808080);
    benchmark::DoNotOptimize(pair.dest->pixels);
  }
}
BENCHMARK(BM_SdlFill)->Arg(0)->Arg(1)->ArgName("type");

void BM_SdlBlit256(benchmark::State& state) {
  SdlPair pair(256, 256, state.range(1) == 1, state.range(0) == 0);
  for (auto _ : state) {
    // Made anew on each iteration because SDL_BlitSurface writes the clipped rectangle back into
    // it.
    SDL_Rect at{192, 112, 256, 256};
    SDL_BlitSurface(pair.source, nullptr, pair.dest, &at);
    benchmark::DoNotOptimize(pair.dest->pixels);
  }
}
BENCHMARK(BM_SdlBlit256)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"type", "alpha"});

void BM_SdlRotated256(benchmark::State& state) {
  SdlPair pair(256, 256, true, state.range(0) == 0);
  // The renderer draws into pair.dest, so it is destroyed at the end of the function, before the
  // pair's destructor frees that surface.
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(pair.dest);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, pair.source);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // 256 * 1.5 = 384, placed so that its middle is (320, 240). The null centre in the draw call
  // turns it about that middle, and the angle there is in degrees.
  const SDL_FRect to{320.0f - 192.0f, 240.0f - 192.0f, 384.0f, 384.0f};
  for (auto _ : state) {
    SDL_RenderCopyExF(renderer, texture, nullptr, &to, 30.0, nullptr, SDL_FLIP_NONE);
    // SDL may queue render commands; flushing makes the drawing happen inside the timed iteration.
    SDL_RenderFlush(renderer);
    benchmark::DoNotOptimize(pair.dest->pixels);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
}
BENCHMARK(BM_SdlRotated256)->Arg(0)->Arg(1)->ArgName("type");

}  // namespace

BENCHMARK_MAIN();
