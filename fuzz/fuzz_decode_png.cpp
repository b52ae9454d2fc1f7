// Fuzz target: the PNG decoder past its header. libpng rejects a chunk whose
// checksum does not match, so nearly every plain mutant of a PNG dies at the
// first damaged chunk and the decoder's rows, palettes, transparency and
// interlacing are rarely reached. This target's mutator keeps mutants
// well-formed where it counts: it mutates either the bytes of the file or
// the inflated picture data (then deflates it again into one IDAT chunk),
// and always writes every chunk's CRC afresh. What reaches the decoder is
// then damaged only in ways the mutation chose: header fields, palette
// sizes, scanline filters, row data and chunk order.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/image/image_decoders.h"
#include "engine/tesra.h"
#include "fuzz/picture_limit.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

struct Chunk {
  size_t start;  // of the length field
  uint32_t length;
};

// The chunks that lie wholly inside the data, in order.
std::vector<Chunk> Chunks(const uint8_t* data, size_t size) {
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (at + 12 <= size) {
    uint32_t length = fuzz::Be32(data + at);
    if (length > size - at - 12) break;
    chunks.push_back(Chunk{at, length});
    at += 12 + static_cast<size_t>(length);
  }
  return chunks;
}

void FixChecksums(uint8_t* data, size_t size) {
  for (const Chunk& c : Chunks(data, size)) {
    uLong crc = crc32(0, data + c.start + 4, 4 + c.length);
    PutBe32(data + c.start + 8 + c.length, static_cast<uint32_t>(crc));
  }
}

// Inflates the IDAT chunks together, mutates the picture data and writes the
// file again with it deflated into one IDAT where the first one was.
size_t MutatePictureData(uint8_t* data, size_t size, size_t maxSize) {
  std::vector<Chunk> chunks = Chunks(data, size);
  std::vector<uint8_t> packed;
  size_t firstIdat = 0;
  for (const Chunk& c : chunks) {
    if (memcmp(data + c.start + 4, "IDAT", 4) != 0) continue;
    if (packed.empty()) firstIdat = c.start;
    packed.insert(packed.end(), data + c.start + 8, data + c.start + 8 + c.length);
  }
  if (packed.empty()) return 0;
  std::vector<uint8_t> raw(1 << 16);
  uLongf rawSize = raw.size();
  int inflated = uncompress(raw.data(), &rawSize, packed.data(), packed.size());
  if (inflated != Z_OK && inflated != Z_BUF_ERROR) return 0;
  if (inflated == Z_BUF_ERROR) rawSize = raw.size();
  rawSize = LLVMFuzzerMutate(raw.data(), rawSize, raw.size());

  std::vector<uint8_t> deflated(compressBound(rawSize));
  uLongf deflatedSize = deflated.size();
  if (compress2(deflated.data(), &deflatedSize, raw.data(), rawSize, 6) != Z_OK) return 0;

  std::vector<uint8_t> out(data, data + firstIdat);
  uint8_t head[8];
  PutBe32(head, static_cast<uint32_t>(deflatedSize));
  memcpy(head + 4, "IDAT", 4);
  out.insert(out.end(), head, head + 8);
  out.insert(out.end(), deflated.data(), deflated.data() + deflatedSize);
  out.insert(out.end(), 4, 0);  // its checksum, written below
  for (const Chunk& c : chunks) {
    if (c.start < firstIdat || memcmp(data + c.start + 4, "IDAT", 4) == 0) continue;
    out.insert(out.end(), data + c.start, data + c.start + 12 + c.length);
  }
  if (out.size() > maxSize) return 0;
  memcpy(data, out.data(), out.size());
  return out.size();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  size_t result = 0;
  if (seed % 3 == 0) result = MutatePictureData(data, size, maxSize);
  if (result == 0) result = LLVMFuzzerMutate(data, size, maxSize);
  if (result >= 8 && seed % 16 != 0) memcpy(data, kSignature, 8);
  FixChecksums(data, result);
  return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20) || fuzz::DeclaresTooManyPixels(data, size)) return 0;
  const uint32_t before = tesra::core::LiveBlockCount();
  MemoryStream* stream = CreateMemoryStream(data, static_cast<int>(size));
  if (!stream) return 0;
  RasterImage image{};
  if (tesra::image::DecodePng(&MemoryStreamReader, stream, &image) == 0) {
    if (image.width < 1 || image.height < 1 || !image.pixels) abort();
    const auto* bytes = static_cast<const volatile uint8_t*>(image.pixels);
    size_t last = static_cast<size_t>(image.pitch) * (image.height - 1) +
                  static_cast<size_t>(image.width) * image.format.bytesPerPixel - 1;
    (void)bytes[0];
    (void)bytes[last];
    ReleaseRasterImage(&image);
  } else if (image.pixels) {
    abort();  // a refusal keeps no pixels
  }
  MemoryStreamReader.Close(stream);
  if (tesra::core::LiveBlockCount() != before) abort();
  return 0;
}
