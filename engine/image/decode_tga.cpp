// Truevision TGA pictures: true-colour and colour-mapped, plain or
// run-length packed, in any of the four storage orientations, with 16-, 24-
// or 32-bit pixels (or colour-map entries).
#include <cstring>

#include "engine/image/image_decoders.h"

namespace tesra::image {
namespace {

constexpr int kFooterSize = 26;
constexpr int kMaxTgaSide = 8192;

// The TGA 2.0 footer with no extension area: its pixel data ends where the
// footer starts.
bool HasFooter(const StreamReader* reader, void* stream, int64_t length) {
  if (length < kFooterSize || reader->Seek(stream, -kFooterSize, 2) != 0) return false;
  uint8_t footer[kFooterSize];
  if (!ReadExact(reader, stream, footer, sizeof footer)) return false;
  return std::memcmp(footer + 8, "TRUEVISION-XFILE", 16) == 0 && LoadU32(footer) == 0;
}

// Unpacks run-length packets of valueBytes-byte values until count values
// are out; the packet that reaches past them is cut. False when the data
// ends first.
bool UnpackPackets(const uint8_t* data, uint64_t size, int valueBytes, uint8_t* out, uint64_t count) {
  uint64_t at = 0, written = 0;
  while (written < count) {
    if (at >= size) return false;
    uint8_t header = data[at++];
    uint64_t run = (header & 0x7Fu) + 1;
    if (run > count - written) run = count - written;
    if (header >= 0x80) {
      if (size - at < static_cast<uint64_t>(valueBytes)) return false;
      for (uint64_t i = 0; i < run; ++i, ++written) {
        std::memcpy(out + written * valueBytes, data + at, valueBytes);
      }
      at += valueBytes;
    } else {
      uint64_t bytes = run * valueBytes;
      if (size - at < bytes) return false;
      std::memcpy(out + written * valueBytes, data + at, bytes);
      written += run;
      at += bytes;
    }
  }
  return true;
}

}  // namespace

int DecodeTga(const StreamReader* reader, void* stream, RasterImage* image) {
  int64_t length = RemainingBytes(reader, stream);
  bool footer = HasFooter(reader, stream, length);
  if (reader->Seek(stream, 0, 0) != 0) return -1;

  uint8_t header[18];
  if (!ReadExact(reader, stream, header, sizeof header)) return -1;
  int idLength = header[0];
  int colorMapType = header[1];
  int imageType = header[2];
  int mapFirst = LoadU16(header + 3);
  int mapLength = LoadU16(header + 5);
  int mapEntryBits = header[7];
  int width = LoadU16(header + 12);
  int height = LoadU16(header + 14);
  int pixelBits = header[16];
  int descriptor = header[17];

  bool mapped = imageType == 1 || imageType == 9;
  bool packed = imageType == 9 || imageType == 10;
  if (!mapped && imageType != 2 && imageType != 10) return -1;
  if (LoadU16(header + 8) != 0 || LoadU16(header + 10) != 0) return -1;
  if (width < 1 || height < 1 || width > kMaxTgaSide || height > kMaxTgaSide) return -1;
  int bits = mapped ? mapEntryBits : pixelBits;
  if (bits != 16 && bits != 24 && bits != 32) return -1;
  if (!WithinPixelBudget(width, height)) return -1;
  const int outBytes = bits / 8;
  const int storedBytes = mapped ? 1 : outBytes;  // colour-map indexes are one byte
  if (idLength && reader->Seek(stream, idLength, 1) != 0) return -1;

  uint8_t* table = nullptr;  // 256 entries of outBytes
  if (mapped) {
    table = static_cast<uint8_t*>(AllocMemoryZeroed(256 * 4, "decode_tga", __LINE__));
    if (!table) return -1;
    uint8_t entry[4];
    for (int i = 0; i < mapLength; ++i) {
      if (!ReadExact(reader, stream, entry, outBytes)) {
        FreeMemory(table);
        return -1;
      }
      // Entries past index 255 are read over but have no index to use them.
      if (mapFirst + i < 256) std::memcpy(table + (mapFirst + i) * outBytes, entry, outBytes);
    }
  } else if (colorMapType == 1 && mapLength > 0) {
    // A true-colour file may still carry a colour map; the pixels follow it.
    int entryBytes = (mapEntryBits + 7) / 8;
    if (reader->Seek(stream, mapLength * entryBytes, 1) != 0) return -1;
  }

  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t storedSize = count * storedBytes;
  const uint64_t pitch = static_cast<uint64_t>(width) * outBytes;
  auto fail = [&](uint8_t* a, uint8_t* b) {
    if (a) FreeMemory(a);
    if (b) FreeMemory(b);
    if (table) FreeMemory(table);
    return -1;
  };
  int64_t dataEnd = footer ? length - kFooterSize : length;
  int64_t available = dataEnd - reader->Tell(stream);
  // The data must be able to hold the picture before memory is taken for it:
  // plain pixels are stored whole, and a run-length packet gives at most 128
  // values for a header byte and at least one value.
  uint64_t leastData = packed ? (count + 127) / 128 * (1 + storedBytes) : storedSize;
  if (available <= 0 || static_cast<uint64_t>(available) < leastData) return fail(nullptr, nullptr);

  uint8_t* stored = static_cast<uint8_t*>(AllocPixels(storedSize, "decode_tga", __LINE__));
  if (!stored) return fail(nullptr, nullptr);
  if (packed) {
    uint8_t* data = static_cast<uint8_t*>(AllocPixels(static_cast<uint64_t>(available),
                                                      "decode_tga", __LINE__));
    if (!data) return fail(stored, nullptr);
    if (!ReadExact(reader, stream, data, static_cast<size_t>(available)) ||
        !UnpackPackets(data, static_cast<uint64_t>(available), storedBytes, stored, count)) {
      return fail(stored, data);
    }
    FreeMemory(data);
  } else if (!ReadExact(reader, stream, stored, storedSize)) {
    return fail(stored, nullptr);
  }

  // Rows top to bottom, pixels left to right, colour-map indexes looked up.
  uint8_t* pixels = static_cast<uint8_t*>(AllocPixels(pitch * height, "decode_tga", __LINE__));
  if (!pixels) return fail(stored, nullptr);
  bool bottomUp = !(descriptor & 0x20);
  bool rightToLeft = (descriptor & 0x10) != 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = stored + static_cast<uint64_t>(bottomUp ? height - 1 - y : y) * width * storedBytes;
    uint8_t* out = pixels + static_cast<uint64_t>(y) * pitch;
    for (int x = 0; x < width; ++x, out += outBytes) {
      const uint8_t* value = in + (rightToLeft ? width - 1 - x : x) * storedBytes;
      std::memcpy(out, mapped ? table + *value * outBytes : value, outBytes);
    }
  }
  FreeMemory(stored);
  if (table) FreeMemory(table);

  if (bits == 16) {
    CreateColorFormat(&image->format, 16, 0x7C00, 0x03E0, 0x001F, 0);
  } else if (bits == 24) {
    CreateFullColorFormat(&image->format);
  } else {
    CreateARGB8Format(&image->format);
  }
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int>(pitch);
  image->pixels = pixels;
  return 0;
}

}  // namespace tesra::image
