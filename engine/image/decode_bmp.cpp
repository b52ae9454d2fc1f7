// Windows bitmap files: palette pictures (plain or run-length packed) keep
// their indexes, 24- and 32-bit pictures keep their bytes, and everything
// else (1 bit, 16 bits, bit fields) is converted to 24-bit colour the way a
// device-independent-bitmap conversion does it.
#include <cstring>

#include "engine/image/image_decoders.h"

namespace tesra::image {
namespace {

constexpr uint32_t kPlain = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

struct BmpHeader {
  int width;
  int height;     // |height|
  bool bottomUp;  // positive height in the file
  int bits;
  uint32_t compression;
  uint32_t masks[3];
  PaletteEntry palette[256];  // entries the file does not give stay zero
  uint64_t rowSize;           // bytes of one stored row, 4-byte aligned
};

// The stored row that lands in result row y.
inline uint64_t StoredRow(const BmpHeader& h, int y) {
  return h.bottomUp ? static_cast<uint64_t>(h.height - 1 - y) : static_cast<uint64_t>(y);
}

void PaletteFormat(const BmpHeader& h, int entries, ColorFormat* format) {
  CreatePaletteFormat(format);
  for (int i = 0; i < entries; ++i) {
    format->palette[i] = h.palette[i];
    format->palette[i].alpha = 0;
  }
}

// Run-length packed 8- or 4-bit pixels, one byte per pixel in the result
// (initially all index 0). Runs and literal copies that reach past the right
// edge are cut there; a move or row end below the last row ends the picture.
// Data that runs out inside a command, or before the picture is finished,
// is damaged.
bool UnpackRunLength(const BmpHeader& h, bool fourBit, const uint8_t* data, uint64_t size,
                     uint8_t* pixels, uint64_t pitch) {
  uint64_t at = 0;
  int64_t x = 0, y = 0;  // y counts stored rows from the first one in the file
  auto put = [&](uint8_t value) {
    if (x < h.width && y < h.height) {
      uint64_t row = h.bottomUp ? static_cast<uint64_t>(h.height - 1 - y) : static_cast<uint64_t>(y);
      pixels[row * pitch + static_cast<uint64_t>(x)] = value;
    }
    ++x;
  };
  while (y < h.height) {
    if (size - at < 2) return false;
    uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count && x < h.width; ++i) {
        put(fourBit ? static_cast<uint8_t>((i & 1) ? value & 0x0F : value >> 4) : value);
      }
      continue;
    }
    switch (value) {
      case 0:  // end of row
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        return true;
      case 2: {  // move right and down
        if (size - at < 2) return false;
        x += data[at];
        y += data[at + 1];
        at += 2;
        break;
      }
      default: {  // literal pixels, padded to an even byte count
        uint64_t bytes = fourBit ? (value + 1u) / 2u : value;
        uint64_t padded = (bytes + 1) & ~uint64_t{1};
        if (size - at < bytes) return false;
        for (int i = 0; i < value && x < h.width; ++i) {
          uint8_t byte = data[at + (fourBit ? i / 2 : i)];
          put(fourBit ? static_cast<uint8_t>((i & 1) ? byte & 0x0F : byte >> 4) : byte);
        }
        at += padded <= size - at ? padded : size - at;
        break;
      }
    }
  }
  return true;
}

// Channel bits widened to 8 by repeating them, as the system's bitmap
// conversion does (5-bit 31 gives 255); wider channels keep their top 8 bits.
inline uint8_t FieldTo8(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0, width = 0;
  while (!((mask >> shift) & 1)) ++shift;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
  uint32_t v = (value & mask) >> shift;
  v &= width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  if (width >= 8) return static_cast<uint8_t>(v >> (width - 8));
  uint32_t out = 0;
  for (int filled = 0; filled < 8; filled += width) {
    out |= (v << 8) >> (filled + width);
  }
  return static_cast<uint8_t>(out);
}

// 1-bit, 16-bit and bit-field pictures as 24-bit colour (blue, green, red).
int ConvertTo24Bits(const BmpHeader& h, const uint8_t* data, RasterImage* image) {
  uint64_t pitch = (static_cast<uint64_t>(h.width) * 3 + 3) & ~uint64_t{3};
  uint64_t bytes = pitch * static_cast<uint64_t>(h.height);
  uint32_t masks[3] = {h.masks[0], h.masks[1], h.masks[2]};
  if (h.compression == kPlain && h.bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  auto* section = static_cast<uint8_t*>(AllocPixels(bytes, "decode_bmp", __LINE__));
  if (!section)
    return LogWrite("\202c\202h\202a\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\2753\n");  // ＤＩＢの作成に失敗しました3\n
  for (int y = 0; y < h.height; ++y) {
    const uint8_t* in = data + StoredRow(h, y) * h.rowSize;
    uint8_t* out = section + static_cast<uint64_t>(y) * pitch;
    for (int x = 0; x < h.width; ++x, out += 3) {
      if (h.bits == 1) {
        const PaletteEntry& e = h.palette[(in[x >> 3] >> (7 - (x & 7))) & 1];
        out[0] = e.blue;
        out[1] = e.green;
        out[2] = e.red;
        continue;
      }
      uint32_t v = h.bits == 16 ? LoadU16(in + x * 2) : LoadU32(in + x * 4);
      out[0] = FieldTo8(v, masks[2]);
      out[1] = FieldTo8(v, masks[1]);
      out[2] = FieldTo8(v, masks[0]);
    }
    // The padding is part of the picture's bytes: the same file gives the
    // same buffer wherever it was read from.
    std::memset(out, 0, pitch - static_cast<uint64_t>(h.width) * 3);
  }
  void* pixels = AllocPixels(bytes, "decode_bmp", __LINE__);
  if (!pixels) {
    FreeMemory(section);
    return LogWrite("\202Q\202S\203r\203b\203g\203J\203\211\201[\211\273\202\265\202\275\203O\203\211\203t\203B\203b\203N\202\360\212i\224[\202\267\202\351\203\201\203\202\203\212\227\314\210\346\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n
  }
  std::memcpy(pixels, section, bytes);
  FreeMemory(section);
  CreateFullColorFormat(&image->format);
  image->width = h.width;
  image->height = h.height;
  image->pitch = static_cast<int>(pitch);
  image->pixels = pixels;
  return 0;
}

int DecodeBmpData(const BmpHeader& h, const uint8_t* data, uint64_t dataSize, RasterImage* image) {
  const uint64_t height = static_cast<uint64_t>(h.height);
  const uint64_t storedBytes = h.rowSize * height;

  if (h.compression == kRle8 || h.compression == kRle4) {
    bool fourBit = h.compression == kRle4;
    if (h.bits != (fourBit ? 4 : 8)) return -1;
    uint64_t pitch = (static_cast<uint64_t>(h.width) + 3) & ~uint64_t{3};
    if (!DecodedSizeAllowed(h.width, h.height, pitch * height)) return -1;
    void* pixels = AllocPixels(pitch * height, "decode_bmp", __LINE__);
    if (!pixels) return -1;
    std::memset(pixels, 0, pitch * height);
    if (!UnpackRunLength(h, fourBit, data, dataSize, static_cast<uint8_t*>(pixels), pitch)) {
      FreeMemory(pixels);
      return -1;
    }
    PaletteFormat(h, fourBit ? 16 : 256, &image->format);
    image->width = h.width;
    image->height = h.height;
    image->pitch = static_cast<int>(pitch);
    image->pixels = pixels;
    return 0;
  }

  // Every other kind stores whole rows: the data has to hold all of them.
  if (storedBytes > dataSize) return -1;

  if (h.compression == kPlain && h.bits == 4) {
    uint64_t pitch = (static_cast<uint64_t>(h.width) + 3) & ~uint64_t{3};
    if (!DecodedSizeAllowed(h.width, h.height, pitch * height)) return -1;
    auto* pixels = static_cast<uint8_t*>(AllocPixels(pitch * height, "decode_bmp", __LINE__));
    if (!pixels) return -1;
    for (int y = 0; y < h.height; ++y) {
      const uint8_t* in = data + StoredRow(h, y) * h.rowSize;
      uint8_t* out = pixels + static_cast<uint64_t>(y) * pitch;
      std::memset(out, 0, pitch);
      for (int x = 0; x < h.width; ++x) {
        out[x] = static_cast<uint8_t>((x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4);
      }
    }
    PaletteFormat(h, 16, &image->format);
    image->width = h.width;
    image->height = h.height;
    image->pitch = static_cast<int>(pitch);
    image->pixels = pixels;
    return 0;
  }

  if (h.compression == kPlain && (h.bits == 8 || h.bits == 24 || h.bits == 32)) {
    if (!DecodedSizeAllowed(h.width, h.height, storedBytes)) return -1;
    auto* pixels = static_cast<uint8_t*>(AllocPixels(storedBytes, "decode_bmp", __LINE__));
    if (!pixels) return -1;
    for (int y = 0; y < h.height; ++y) {
      std::memcpy(pixels + static_cast<uint64_t>(y) * h.rowSize, data + StoredRow(h, y) * h.rowSize,
                  h.rowSize);
    }
    if (h.bits == 8) {
      PaletteFormat(h, 256, &image->format);
    } else if (h.bits == 24) {
      CreateFullColorFormat(&image->format);
    } else {
      CreateARGB8Format(&image->format);
    }
    image->width = h.width;
    image->height = h.height;
    image->pitch = static_cast<int>(h.rowSize);
    image->pixels = pixels;
    return 0;
  }

  bool converted = (h.compression == kPlain && (h.bits == 1 || h.bits == 16)) ||
                   (h.compression == kBitFields && (h.bits == 16 || h.bits == 32));
  if (!converted) return -1;
  uint64_t pitch = (static_cast<uint64_t>(h.width) * 3 + 3) & ~uint64_t{3};
  if (!DecodedSizeAllowed(h.width, h.height, pitch * height)) return -1;
  return ConvertTo24Bits(h, data, image);
}

}  // namespace

int DecodeBmp(const StreamReader* reader, void* stream, RasterImage* image) {
  int64_t length = RemainingBytes(reader, stream);
  uint8_t fileHeader[14];
  if (!ReadExact(reader, stream, fileHeader, sizeof fileHeader)) return -1;
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return -1;
  uint32_t dataOffset = LoadU32(fileHeader + 10);

  // The 40-byte information header and the 4 bytes after it: the first
  // palette entry, or the first of the three channel masks.
  uint8_t info[44];
  if (!ReadExact(reader, stream, info, sizeof info)) return -1;
  auto* h = static_cast<BmpHeader*>(AllocMemoryZeroed(sizeof(BmpHeader), "decode_bmp", __LINE__));
  if (!h) return -1;
  int32_t width = LoadI32(info + 4);
  int32_t height = LoadI32(info + 8);
  h->bits = LoadU16(info + 14);
  h->compression = LoadU32(info + 16);

  bool ok = width >= 1 && width <= kMaxDecodedSide && height != 0 && height >= -kMaxDecodedSide &&
            height <= kMaxDecodedSide &&
            (h->bits == 1 || h->bits == 4 || h->bits == 8 || h->bits == 16 || h->bits == 24 ||
             h->bits == 32);
  ok = ok && WithinPixelBudget(width, height < 0 ? -static_cast<int64_t>(height) : height);
  if (ok) {
    h->width = width;
    h->height = height < 0 ? -height : height;
    h->bottomUp = height > 0;
    h->rowSize = ((static_cast<uint64_t>(width) * h->bits + 7) / 8 + 3) & ~uint64_t{3};
    std::memcpy(&h->palette[0], info + 40, 4);
    h->masks[0] = LoadU32(info + 40);
    if (h->bits <= 8) {
      ok = ReadExact(reader, stream, &h->palette[1], ((size_t{1} << h->bits) - 1) * 4);
    } else if (h->bits == 16 || h->bits == 32 || h->compression == kBitFields) {
      uint8_t more[8];
      ok = ReadExact(reader, stream, more, sizeof more);
      h->masks[1] = LoadU32(more);
      h->masks[2] = LoadU32(more + 4);
    }
  }
  if (!ok || dataOffset >= length || reader->Seek(stream, static_cast<int>(dataOffset), 0) != 0) {
    FreeMemory(h);
    return -1;
  }

  uint64_t dataSize = static_cast<uint64_t>(length - dataOffset);
  auto* data = static_cast<uint8_t*>(AllocPixels(dataSize, "decode_bmp", __LINE__));
  if (!data || !ReadExact(reader, stream, data, dataSize)) {
    if (data) FreeMemory(data);
    FreeMemory(h);
    return -1;
  }
  int result = DecodeBmpData(*h, data, dataSize, image);
  FreeMemory(data);
  FreeMemory(h);
  if (result != 0) std::memset(image, 0, sizeof *image);
  return result;
}

}  // namespace tesra::image
