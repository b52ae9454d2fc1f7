// SaveScreenshot: the back screen read back and written as PNG. The software
// screen is read where it lies; the device's back buffer is locked for
// reading, or copied to a readable surface when it cannot be locked. 16-bit
// pixels widen as the present does, so a shot matches the frame shown.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/screen.h"
#include "engine/image/encode_png.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// Turns the back screen into a PNG file. SaveScreenshot has the active renderer fill a buffer of
// packed R, G, B bytes, top row first, then writes it under the caller's name or under the first
// free numbered one. ReadSoftwareScreen and ReadBackBuffer are two such readers, and both pass
// their rows through RowToRgb, which hides the pixel format from the rest. A failure at any stage
// is logged once in SaveScreenshot and returned as -1.
constexpr int kMaxNumberedShots = 1000;

// The top bits are repeated in the low ones so that the full range is reached: 31 gives 248 | 7 =
// 255, and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
uint8_t Widen5(uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
uint8_t Widen6(uint32_t v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

// One row of the given device format into R, G, B bytes.
void RowToRgb(const uint8_t* row, int width, int format, uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 3) {
    if (format == platform::DeviceFormatX8R8G8B8 || format == platform::DeviceFormatA8R8G8B8) {
      uint32_t v;
      // Copied out rather than read through a cast pointer, so the row needs no particular
      // alignment.
      memcpy(&v, row + 4 * x, 4);
      out[0] = static_cast<uint8_t>(v >> 16);
      out[1] = static_cast<uint8_t>(v >> 8);
      out[2] = static_cast<uint8_t>(v);
    } else {
      uint16_t v;
      memcpy(&v, row + 2 * x, 2);
      if (format == platform::DeviceFormatR5G6B5) {
        out[0] = Widen5(v >> 11 & 31);
        out[1] = Widen6(v >> 5 & 63);
        out[2] = Widen5(v & 31);
      } else {
        // Any format not named above is read as two bytes with five bits per channel; bit 15 is
        // ignored.
        out[0] = Widen5(v >> 10 & 31);
        out[1] = Widen5(v >> 5 & 31);
        out[2] = Widen5(v & 31);
      }
    }
  }
}

}  // namespace

bool ReadSoftwareScreen(std::vector<uint8_t>* rgb, int* width, int* height) {
  const image::MEMIMG& screen = PrimaryMemImg();
  if (!screen.pixels || !screen.base) return false;
  int bytes = image::MemImgBytesPerPixel(&screen);
  // RowToRgb steps by two or four bytes only, so other pixel sizes are refused here.
  if (bytes != 2 && bytes != 4) return false;
  // The software screen is R5G6B5 at 16 bits, X8R8G8B8 at 32.
  int format = bytes == 2 ? platform::DeviceFormatR5G6B5 : platform::DeviceFormatX8R8G8B8;
  *width = screen.width;
  *height = screen.height;
  // The cast comes first so that the whole product is computed in size_t and not in int.
  rgb->assign(static_cast<size_t>(*width) * *height * 3, 0);
  for (int y = 0; y < *height; ++y) {
    // Source rows are pitch bytes apart, which may be more than the pixels need, while output rows
    // are exactly width * 3 bytes apart.
    RowToRgb(screen.pixels + static_cast<size_t>(y) * screen.base->pitch, *width, format,
             rgb->data() + static_cast<size_t>(y) * *width * 3);
  }
  return true;
}

namespace {
bool CopyLocked(const platform::LockedRect& locked, int width, int height, int format,
                std::vector<uint8_t>* rgb) {
  rgb->assign(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < height; ++y) {
    RowToRgb(static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch, width, format,
             rgb->data() + static_cast<size_t>(y) * width * 3);
  }
  return true;
}

}  // namespace

bool ReadBackBuffer(std::vector<uint8_t>* rgb, int* width, int* height) {
  RenderDeviceRecord& d = DeviceRecord();
  if (!d.device || !d.backBuffer) return false;
  // Draws still waiting in the batch have to reach the back buffer before it is read, or the shot
  // would lack them.
  FlushDrawBatch();
  platform::SurfaceDesc desc = platform::GetSurfaceDesc(d.backBuffer);
  *width = desc.width;
  *height = desc.height;
  int format = desc.format;
  platform::LockedRect locked{};
  if (platform::LockSurface(d.backBuffer, nullptr, true, &locked)) {
    CopyLocked(locked, *width, *height, format, rgb);
    platform::UnlockSurface(d.backBuffer);
    return true;
  }
  // The copy takes the back buffer's own size and format, so the same row conversion serves both
  // ways of reading.
  platform::DeviceSurface* readable = platform::CreateSystemSurface(d.device, *width, *height, format);
  // The steps stop at the first failure, so read is true only if the copy was also locked; only
  // then may it be converted and unlocked.
  bool read = readable && platform::GetRenderTargetData(d.device, d.backBuffer, readable) &&
              platform::LockSurface(readable, nullptr, true, &locked);
  if (read) {
    CopyLocked(locked, *width, *height, format, rgb);
    platform::UnlockSurface(readable);
  }
  platform::ReleaseSurface(readable);
  return read;
}

namespace {

// The first ScreenShotNNN.png not yet in the log's folder, made there (so
// that two shots never take one name).
bool SaveNumbered(const std::vector<uint8_t>& rgb, int width, int height, std::string* path) {
  std::string folder = core::LogFolderInUse();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (int n = 0; n < kMaxNumberedShots; ++n) {
    char name[32];
    snprintf(name, sizeof name, "ScreenShot%03d.png", n);
    *path = folder + name;
    // A name counts as taken if the file can be opened for reading. The write to the first free
    // name is final: if it fails, no further number is tried.
    platform::File* existing = platform::OpenFile(path->c_str(), platform::FileAccess::Read,
                                                  platform::FileDisposition::OpenExisting);
    if (existing) {
      platform::CloseFile(existing);
      continue;
    }
    return image::WriteRgbPng(path->c_str(), width, height, rgb.data(), width * 3, true);
  }
  // Numbers 000 to 999 are all taken. The path still holds the last name tried, which the caller
  // then logs.
  return false;
}

}  // namespace

}  // namespace tesra::graphics

extern "C" int SaveScreenshot(const char* fileName) {
  using namespace tesra::graphics;
  if (!State().started) {
    LogWrite("SaveScreenshot: graphics are not started\n");
    return -1;
  }
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  bool read = ActiveRenderer().readScreen(&rgb, &width, &height);
  if (!read || width <= 0 || height <= 0) {
    LogWrite("SaveScreenshot: the back screen cannot be read\n");
    return -1;
  }
  // Kept for the log message; SaveNumbered replaces it with each name it tries.
  std::string path = fileName ? fileName : "";
  bool written = fileName ? tesra::image::WriteRgbPng(fileName, width, height, rgb.data(), width * 3, false)
                          : SaveNumbered(rgb, width, height, &path);
  if (!written) {
    LogWriteFormat("SaveScreenshot: cannot write %s", path.empty() ? "a numbered file" : path.c_str());
    return -1;
  }
  return 0;
}
