// The body of the draw targets (fuzz_draw_image16, fuzz_draw_image32): a
// picture decoded from outside bytes becomes an image handle and is drawn
// through the software renderer onto the screen of the including target's
// colour depth (TESRA_FUZZ_SCREEN_DEPTH) by a fuzzed list of drawing calls:
// plain, mirrored, stretched, turned, in part, onto quadrilaterals, with
// clip rectangles, blend modes, brightness, sampling modes and blend images.
// Every call must stay inside the screen and the images and give back every
// tracked block once the images are deleted.
//
// Input: byte 0 image-creation flags, bytes 1-2 the picture's length n
// (little-endian), n picture bytes (any format the decoders take; when none
// takes them a small picture is made from the bytes instead), then up to 48
// drawing calls of 16 bytes each: an operation byte and its arguments.
#pragma once

#include <sanitizer/lsan_interface.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/engine_state.h"
#include "engine/core/runtime_libraries.h"
#include "engine/core/tracked_alloc.h"
#include "engine/graphics/screen_format.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "fuzz/picture_limit.h"

#ifndef TESRA_FUZZ_SCREEN_DEPTH
#error "define TESRA_FUZZ_SCREEN_DEPTH (16 or 32) before including the draw harness"
#endif

namespace draw_fuzz {

// A small screen keeps full-screen draws cheap; clipping at its edges is the
// same code as at 640 x 480.
constexpr int kScreenWidth = 160, kScreenHeight = 120;
constexpr size_t kCallBytes = 16;
constexpr int kMaxCalls = 48;

inline int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Coordinates mostly near the screen, now and then from the far ends of what
// a float holds.
inline float Coordinate(const uint8_t* p, uint8_t special) {
  static const float kSpecial[] = {1e9f,
                                   -1e9f,
                                   3e38f,
                                   -3e38f,
                                   std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(),
                                   -0.0f,
                                   65536.5f};
  if ((special & 0x0F) == 0x0F) return kSpecial[(special >> 4) & 7];
  return I16(p) / 16.0f;
}

// A picture made from the bytes when no decoder takes them, so that the
// drawing calls still run on an image with or without alpha.
inline bool MakeFallbackPicture(const uint8_t* data, size_t size, RasterImage* raster) {
  int width = 1 + (size > 0 ? data[0] % 37 : 7), height = 1 + (size > 1 ? data[1] % 29 : 5);
  bool alpha = size > 2 && (data[2] & 1);
  if ((alpha ? CreateARGB8RasterImage(width, height, raster)
             : CreateXRGB8RasterImage(width, height, raster)) != 0) {
    return false;
  }
  auto* pixels = static_cast<uint8_t*>(raster->pixels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 4; ++x)
      pixels[static_cast<size_t>(y) * raster->pitch + x] = size ? data[(static_cast<size_t>(y) * width * 4 + x) % size]
                                                                : static_cast<uint8_t>(x * 7 + y);
  return true;
}

inline void StartEngine() {
  tesra::core::Settings().logOff = 1;
  // The multimedia timer functions stay unbound: drawing does not use them,
  // and the start-up probe calls the timer-caps function through a pointer
  // of another function type, which UBSan's function check stops at.
  tesra::core::Libraries().winmm = true;
  tesra::platform::UseVirtualBackends(1920, 1080, TESRA_FUZZ_SCREEN_DEPTH);
  tesra::graphics::SetColorDepth(TESRA_FUZZ_SCREEN_DEPTH);
  ChangeWindowMode(1);
  // fontconfig keeps what it allocates while the default font is made for
  // the life of the process; that is not ours to find.
  __lsan_disable();
  if (InitializeEngine() != 0) abort();
  __lsan_enable();
  if (SetScreenMode(kScreenWidth, kScreenHeight, TESRA_FUZZ_SCREEN_DEPTH, -1) != 0) abort();
  if (SelectTargetScreen(ScreenBack) != 0) abort();
}

inline void ResetDrawState() {
  SetDrawArea(0, 0, kScreenWidth, kScreenHeight);
  SetDrawBlendMode(0, 255);
  SetDrawBright(255, 255, 255);
  SetDrawMode(0);
  SetBlendImage(-1);
}

inline void RunCall(const uint8_t* c, const int handles[4]) {
  int handle = handles[c[1] & 3];
  int transparent = c[1] >> 2 & 1, mirror = c[1] >> 3 & 1;
  int x = I16(c + 2) / 64, y = I16(c + 4) / 64;
  switch (c[0] % 16) {
    case 0:
      SetDrawArea(I16(c + 2) / 128, I16(c + 4) / 128, I16(c + 6) / 128, I16(c + 8) / 128);
      break;
    case 1: {
      static const int kModes[] = {0, 1, 2, 3, 4, 5, 6, 10, 11, -1, 12, 255};
      SetDrawBlendMode(kModes[c[2] % 12], I16(c + 3));
      break;
    }
    case 2:
      SetDrawBright(c[2], c[3], c[4]);
      if (c[5] & 1) SetDrawBrightPacked(static_cast<uint32_t>(I16(c + 6)) * 0x10101u);
      SetDrawMode(c[8] % 4);
      break;
    case 3: SetBlendImage(c[2] & 1 ? handles[c[3] & 3] : -1); break;
    case 4: DrawImage(x, y, handle, transparent); break;
    case 5: DrawImageMirrored(x, y, handle, transparent); break;
    case 6:
      DrawImageStretched(Coordinate(c + 2, c[15]), Coordinate(c + 4, c[14]),
                         Coordinate(c + 6, c[13]), Coordinate(c + 8, c[12]), handle, transparent);
      break;
    case 7:
      DrawImageCentred(Coordinate(c + 2, c[15]), Coordinate(c + 4, c[14]), I16(c + 6) / 256.0,
                       I16(c + 8) / 1024.0, handle, transparent, mirror);
      break;
    case 8:
      DrawImageRotated(x, y, I16(c + 6) / 256, I16(c + 8) / 256, I16(c + 10) / 256.0,
                       c[12] & 1 ? 0.0 : I16(c + 13) / 1024.0, handle, transparent, mirror);
      break;
    case 9:
      DrawImagePart(x, y, I16(c + 6) / 256, I16(c + 8) / 256, I16(c + 10) / 128, I16(c + 12) / 128,
                    handle, transparent, mirror);
      break;
    case 10: {
      uint8_t s = c[15];
      DrawImageQuad(I16(c + 2) / 128.0f, I16(c + 3) / 128.0f, I16(c + 5) / 128.0f, I16(c + 6) / 128.0f,
                    I16(c + 8) / 128.0f, I16(c + 9) / 128.0f, I16(c + 11) / 128.0f,
                    (s & 0x0F) == 0x0F ? Coordinate(c + 12, s) : I16(c + 12) / 128.0f, handle,
                    transparent);
      break;
    }
    case 11:
      DrawImagePartStretched(Coordinate(c + 2, c[15]), Coordinate(c + 4, 0), Coordinate(c + 6, 0),
                             Coordinate(c + 8, 0), I16(c + 10) / 512, c[12] % 64 - 8,
                             c[13] % 64 - 8, c[14] % 64 - 8, handle, transparent);
      break;
    case 12:
      DrawRect(x, y, I16(c + 6) / 64, I16(c + 8) / 64, PackColor(c[10], c[11], c[12]), c[13] & 1);
      break;
    case 13: {
      ScreenRect rect{I16(c + 2) / 128, I16(c + 4) / 128, I16(c + 6) / 128, I16(c + 8) / 128};
      SetBackgroundColor(c[10], c[11], c[12]);
      ClearTargetScreen(c[13] & 1 ? &rect : nullptr);
      break;
    }
    case 14:
      // the turned draw with the angles the game uses most: small steps
      DrawImageRotated(x, y, c[6] % 64, c[7] % 64, 0.25 + (c[8] % 16) / 8.0, (c[9] - 128) / 40.0,
                       handle, transparent, mirror);
      break;
    default: DrawImageCentred(x, y, 1.0, I16(c + 6) / 4096.0, handle, transparent, mirror); break;
  }
}

inline int TestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  size_t pictureSize = data[1] | data[2] << 8;
  if (pictureSize > size - 3) pictureSize = size - 3;
  const uint8_t* picture = data + 3;
  const uint8_t* calls = picture + pictureSize;
  size_t callCount = (size - 3 - pictureSize) / kCallBytes;
  if (callCount > kMaxCalls) callCount = kMaxCalls;
  if (fuzz::DeclaresTooManyPixels(picture, pictureSize)) return 0;

  const uint32_t blocksBefore = tesra::core::LiveBlockCount();
  RasterImage raster{};
  if (LoadRasterImage(nullptr, picture, static_cast<int>(pictureSize), &raster) != 0 &&
      !MakeFallbackPicture(picture, pictureSize, &raster)) {
    return 0;
  }
  SetImageCreateAlpha(flags & 1);
  SetImageCreateUseTransparentColor(flags >> 1 & 1);
  SetImageCreateKeyToAlpha(flags >> 2 & 1);
  SetTransparentColor(flags & 0x80 ? 0 : 255, 0, flags & 0x40 ? 255 : 0);
  int handles[4] = {-1, -1, -1, 0x12345678};
  handles[0] = CreateImageFromRaster(&raster, nullptr);
  if (handles[0] >= 0) {
    int w = 0, h = 0;
    GetImageSize(handles[0], &w, &h);
    handles[1] = CreateDerivedImage(flags >> 3 & 3, flags >> 5 & 1, w - (flags >> 6 & 1), h, handles[0]);
  }
  // A blend image as large as the screen, filled from the picture's bytes.
  SetImageCreateAlpha(0);
  SetImageCreateUseTransparentColor(0);
  SetImageCreateKeyToAlpha(0);
  handles[2] = CreateImage(kScreenWidth, kScreenHeight);
  if (handles[2] >= 0) FillImage(handles[2], pictureSize & 255, flags, 255 - flags, 255);
  ReleaseRasterImage(&raster);

  for (size_t i = 0; i < callCount; ++i) RunCall(calls + i * kCallBytes, handles);

  ResetDrawState();
  DeleteAllImages();
  if (tesra::core::LiveBlockCount() != blocksBefore) abort();
  return 0;
}

}  // namespace draw_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  draw_fuzz::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return draw_fuzz::TestOneInput(data, size);
}
