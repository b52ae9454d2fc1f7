// MEMIMG records: creation with their memory, views into a parent, release by
// reference count, and clearing. The shared format records live here too.
#include "engine/image/memimg.h"

#include <cstring>

#include "engine/image/memimg_internal.h"

namespace tesra::image {

namespace {

// Manages pictures whose memory is shared by counted records. CreateMemImg checks the sizes,
// allocates one base and fills in the caller's record; DeriveMemImg points further records into
// the same pixels and raises the base's count; ReleaseMemImg lowers it and frees the memory with
// the last one. Format records are built on first request and handed out by pointer, so images
// with equal type and options hold the same pointer.
constexpr size_t kPaletteMemoryBytes = 2048;

// Static storage starts with the built flags false, and the records never move, so the pointers
// kept in each base stay valid.
struct MemImgFormats {
  ColorFormat records[kMemImgFormatCount];
  bool built[kMemImgFormatCount];
};
MemImgFormats formats;

// Types 0 and 1 take four slots each, one per flag combination; types 2 and 3 take slots 8 and 9
// and ignore the flags. Type 1 with alpha and no palette gives 4 + 0 + 1 = 5. The type must
// already be known to lie in 0 to 3.
int FormatSlot(int colorType, int paletteFlag, int alphaFlag) {
  if (colorType >= 2) return 8 + (colorType - 2);
  return colorType * 4 + (paletteFlag ? 2 : 0) + (alphaFlag ? 1 : 0);
}

// The case numbers are FormatSlot's results, so the two have to change together; default serves
// slot 9.
void BuildFormat(int slot, ColorFormat* format) {
  switch (slot) {
    case 0: CreateColorFormat(format, 16, 0xF800, 0x07E0, 0x001F, 0); break;
    case 1: CreateColorFormat(format, 32, 0xF800, 0x07E0, 0x001F, 0x00FF0000); break;
    // Palette records describe their entries as the converter reads them
    // (blue, green, red, alpha bytes); the screen-format copy of the entries
    // is kept beside them in the palette memory.
    case 2:
    case 6: CreateColorFormat(format, 8, 0x00FF0000, 0x0000FF00, 0x000000FF, 0); break;
    case 3:
    case 7: CreateColorFormat(format, 8, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); break;
    case 4: CreateColorFormat(format, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0); break;
    case 5: CreateColorFormat(format, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); break;
    case 8: CreateColorFormat(format, 8, 0xFF, 0xFF, 0xFF, 0); break;
    default: CreateColorFormat(format, 16, 0xFFFF, 0xFFFF, 0xFFFF, 0); break;
  }
}

// A palette decides before alpha: indices take 1 byte either way. A 16-bit colour with alpha needs
// 4 bytes because its alpha lies above the low 16 bits.
int PixelBytes(int colorType, int paletteFlag, int alphaFlag) {
  switch (colorType) {
    case MemImgColor16: return paletteFlag ? 1 : (alphaFlag ? 4 : 2);
    case MemImgColor32: return paletteFlag ? 1 : 4;
    case MemImgSingle8: return 1;
    default: return 2;
  }
}

// Also used on a half-built base: CreateMemImg allocates it zeroed, so members not reached yet are
// null, and externalMemory is set before a later allocation can fail, which keeps the caller's
// pixels from being freed.
void FreeBase(MemImgBase* base) {
  if (!base->externalMemory) FreeMemory(base->pixelMemory);
  FreeMemory(base->secondPlane);
  FreeMemory(base->lineWorkMemory);
  FreeMemory(base->paletteMemory);
  FreeMemory(base);
}

}  // namespace

// The record is shared by all images of that kind and must not be altered for one of them; an
// image's own palette lives in its base's paletteMemory.
const ColorFormat* MemImgFormat(int colorType, int paletteFlag, int alphaFlag) {
  const int slot = FormatSlot(colorType, paletteFlag, alphaFlag);
  if (!formats.built[slot]) {
    BuildFormat(slot, &formats.records[slot]);
    formats.built[slot] = true;
  }
  return &formats.records[slot];
}

int MemImgBytesPerPixel(const MEMIMG* image) {
  const MemImgBase* base = image->base;
  return PixelBytes(base->colorType, base->paletteFlag, base->alphaFlag);
}

int CreateMemImg(MEMIMG* image, int width, int height, int pitch, int colorType, int paletteFlag,
                 int alphaFlag, int extraPlanes, void* externalPixels) {
  // Overwriting a set-up record would lose its reference, and the base's count could then never
  // reach zero.
  if (!image || image->validMarker == kMemImgValidMarker) return -1;
  if (width < 0 || height < 0 || colorType < 0 || colorType > 3) return -1;
  if (colorType >= 2) paletteFlag = alphaFlag = 0;
  paletteFlag = paletteFlag ? 1 : 0;
  alphaFlag = alphaFlag ? 1 : 0;
  const int bytes = PixelBytes(colorType, paletteFlag, alphaFlag);
  // Sizes are worked out in 64 bits so that large widths and heights reach the limit checks below
  // without overflowing an int.
  const int64_t rowBytes = static_cast<int64_t>(width) * bytes;
  int64_t usedPitch = pitch;
  // Five pixels of 4 bytes make 20, rounded up to 32. Every negative pitch is handled this way.
  if (pitch < 0) usedPitch = (rowBytes + 15) & ~int64_t{15};
  // The pitch must be a multiple of the pixel size so that every row starts on a whole pixel:
  // width 5 at 2 bytes refuses a pitch of 11.
  if (usedPitch < rowBytes || usedPitch > INT32_MAX || usedPitch % bytes != 0) return -1;
  // The pixel loops read whole pixels, so caller memory must be aligned to them.
  if (externalPixels && reinterpret_cast<uintptr_t>(externalPixels) % bytes != 0) return -1;
  const int64_t planeBytes = usedPitch * height;
  const int64_t lineWorkBytes = (static_cast<int64_t>(width) + 5) * height;
  // The line work limit applies even when extraPlanes is 0 and that memory is not allocated.
  if (planeBytes > INT32_MAX || lineWorkBytes > INT32_MAX) return -1;

  auto* base = static_cast<MemImgBase*>(AllocMemoryZeroed(sizeof(MemImgBase), "", __LINE__));
  if (!base) return -1;
  bool failed = false;
  if (externalPixels) {
    base->pixelMemory = static_cast<uint8_t*>(externalPixels);
    base->externalMemory = 1;
  } else if (planeBytes > 0) {
    // An empty picture skips this and keeps null pixels, which is not a failure; DeriveMemImg and
    // ClearMemImg check for it.
    base->pixelMemory = static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(planeBytes), "", __LINE__));
    failed |= !base->pixelMemory;
  }
  if (!failed && paletteFlag) {
    base->paletteMemory = static_cast<uint8_t*>(AllocMemoryZeroed(kPaletteMemoryBytes, "", __LINE__));
    failed |= !base->paletteMemory;
    // The first 1024 bytes hold 256 entries of 4 bytes as the converter reads them; the
    // screen-format copy starts right after.
    if (!failed) base->screenPalette = reinterpret_cast<uint32_t*>(base->paletteMemory + 1024);
  }
  if (!failed && extraPlanes && alphaFlag && planeBytes > 0) {
    // Same size and pitch as the pixels, so one offset in DeriveMemImg serves both planes.
    base->secondPlane = static_cast<uint8_t*>(AllocMemoryZeroed(static_cast<size_t>(planeBytes), "",
                                                                __LINE__));
    failed |= !base->secondPlane;
  }
  if (!failed && extraPlanes && colorType != MemImgSingle8 && lineWorkBytes > 0) {
    base->lineWorkMemory = static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(lineWorkBytes), "",
                                                             __LINE__));
    failed |= !base->lineWorkMemory;
  }
  if (failed) {
    FreeBase(base);
    return -1;
  }

  base->referenceCount = 1;
  base->width = width;
  base->height = height;
  base->pitch = static_cast<int>(usedPitch);
  base->pitchShift = -1;
  // A pitch of 32 gives 5, while 48 and 0 match no shift and leave -1.
  for (int shift = 0; shift < 31; ++shift)
    if ((int64_t{1} << shift) == usedPitch) base->pitchShift = shift;
  base->format = MemImgFormat(colorType, paletteFlag, alphaFlag);
  base->colorType = colorType;
  base->paletteFlag = paletteFlag;
  base->paletteEntryCount = paletteFlag ? 256 : 0;
  base->alphaFlag = alphaFlag;

  image->validMarker = kMemImgValidMarker;
  image->width = width;
  image->height = height;
  image->pixels = base->pixelMemory;
  image->secondPlane = base->secondPlane;
  image->base = base;
  return 0;
}

namespace {
int (*screenDepthRoutine)() = nullptr;
}  // namespace

void SetScreenDepthRoutine(int (*screenDepth)()) { screenDepthRoutine = screenDepth; }

int MakeScreenMemImg(MEMIMG* image, int width, int height, int colorType) {
  if (!image) return -1;
  // Clears any old marker so that CreateMemImg accepts the record; a picture still held here must
  // be released first, or its reference is lost.
  memset(image, 0, sizeof(*image));
  int depth = screenDepthRoutine ? screenDepthRoutine() : 0;
  if (colorType == -1) colorType = depth == 16 ? MemImgColor16 : MemImgColor32;
  return CreateMemImg(image, width, height, -1, colorType, 0, 0, 0, nullptr);
}

int DeriveMemImg(MEMIMG* image, const MEMIMG* parent, int x, int y, int width, int height) {
  if (!image || !IsMemImgValid(parent) || image->validMarker == kMemImgValidMarker) return -1;
  if (x < 0 || y < 0 || width < 0 || height < 0) return -1;
  // Checked against the parent's own size, not the base's, so a view of a view cannot reach
  // outside its parent.
  if (static_cast<int64_t>(x) + width > parent->width || static_cast<int64_t>(y) + height > parent->height)
    return -1;
  MemImgBase* base = parent->base;
  // Counted from the parent's first pixel with the shared pitch, so nested views add up: at 4
  // bytes and pitch 64, (3, 2) gives 12 + 128 = 140.
  const size_t offset = static_cast<size_t>(x) * MemImgBytesPerPixel(parent) +
                        static_cast<size_t>(y) * base->pitch;
  image->validMarker = kMemImgValidMarker;
  image->width = width;
  image->height = height;
  image->pixels = parent->pixels ? parent->pixels + offset : nullptr;
  image->secondPlane = parent->secondPlane ? parent->secondPlane + offset : nullptr;
  image->base = base;
  // The view holds its own reference, so the parent may be released before it.
  base->referenceCount += 1;
  return 0;
}

int IsMemImgValid(const MEMIMG* image) {
  return image && image->validMarker == kMemImgValidMarker && image->base ? 1 : 0;
}

// Clearing the marker makes a second release of the same record do nothing. A record copied by
// plain assignment is not counted; further records have to come from DeriveMemImg.
int ReleaseMemImg(MEMIMG* image) {
  if (!image) return 0;
  if (IsMemImgValid(image)) {
    MemImgBase* base = image->base;
    if (--base->referenceCount <= 0) FreeBase(base);
  }
  image->validMarker = 0;
  image->base = nullptr;
  return 0;
}

// Fills the top row of the clipped area, then copies it to the rows below. The pixels are shared,
// so clearing a view also changes its parent there.
void ClearMemImg(MEMIMG* image, const MemImgRect* rect, uint32_t value) {
  if (!IsMemImgValid(image) || !image->pixels) return;
  MemImgRect area{0, 0, image->width, image->height};
  if (rect) area = IntersectRect(area, *rect);
  if (area.right <= area.left || area.bottom <= area.top) return;
  const int bytes = MemImgBytesPerPixel(image);
  const int pitch = image->base->pitch;
  const int count = area.right - area.left;
  uint8_t* first = image->pixels + static_cast<size_t>(area.top) * pitch +
                   static_cast<size_t>(area.left) * bytes;
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* row = image->pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(area.left) * bytes;
    if (y > area.top) {
      memcpy(row, first, static_cast<size_t>(count) * bytes);  // the C library's widest stores
    } else if (bytes == 1) {
      // Narrow pixels take the low bits of value: 0x1234 writes 0x34 here and 0x1234 in the 2-byte
      // case.
      memset(row, static_cast<int>(value & 0xFF), static_cast<size_t>(count));
    } else if (bytes == 2) {
      FillPixels(reinterpret_cast<uint16_t*>(row), count, static_cast<uint16_t>(value));
    } else {
      FillPixels(reinterpret_cast<uint32_t*>(row), count, value);
    }
  }
}

}  // namespace tesra::image
