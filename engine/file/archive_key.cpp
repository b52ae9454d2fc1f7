// The 12-byte key every archive byte is combined with, and its application.
// Whatever writes archives makes its key with the same call.
#include <cstring>

#include "engine/file/file_state.h"
#include "engine/tesra.h"

namespace tesra::file {
namespace {

uint8_t SwapHalves(uint8_t b) { return static_cast<uint8_t>((b << 4) | (b >> 4)); }
uint8_t Rotate(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }

// One fixed transformation per key byte, so that equal text bytes still give
// twelve different key bytes.
uint8_t Transform(int index, uint8_t b) {
  switch (index) {
    case 0: return static_cast<uint8_t>(~b);
    case 1: return SwapHalves(b);
    case 2: return Rotate(b, 3);
    case 3: return static_cast<uint8_t>(b ^ 0xA7);
    case 4: return static_cast<uint8_t>(~SwapHalves(b));
    case 5: return static_cast<uint8_t>(Rotate(b, 5) ^ 0x3C);
    case 6: return static_cast<uint8_t>(b ^ 0x6D);
    case 7: return Rotate(b, 1);
    case 8: return static_cast<uint8_t>(SwapHalves(b) ^ 0xC3);
    case 9: return static_cast<uint8_t>(~Rotate(b, 2));
    case 10: return Rotate(b, 7);
    default: return SwapHalves(static_cast<uint8_t>(b ^ 0x5E));
  }
}

}  // namespace
}  // namespace tesra::file

extern "C" void MakeArchiveKey(const char* keyText, ArchiveKey* key) {
  using namespace tesra::file;
  size_t length = keyText ? strlen(keyText) : 0;
  for (int i = 0; i < 12; ++i) {
    uint8_t b = length > 0 ? static_cast<uint8_t>(keyText[static_cast<size_t>(i) % length])
                           : FileState().archiveSettings.keyFillValue;
    key->bytes[i] = Transform(i, b);
  }
}

extern "C" void ApplyArchiveKey(size_t count, void* buffer, size_t position, const ArchiveKey* key) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t k = position % 12;
  for (size_t i = 0; i < count; ++i) {
    bytes[i] ^= key->bytes[k];
    if (++k == 12) k = 0;
  }
}
