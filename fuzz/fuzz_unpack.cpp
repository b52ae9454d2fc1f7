// Fuzz target: UnpackData on arbitrary packed bytes into an output buffer of
// an arbitrary size. The first three input bytes choose the output size
// (little-endian, below 1 MiB); the rest is the packed data. The output is a
// heap block of exactly that size, so any write past it is caught. A second
// run uses exactly the size the header states.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/tesra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  size_t outputBytes = (data[0] | data[1] << 8 | static_cast<size_t>(data[2]) << 16) & 0xFFFFF;
  const uint8_t* packed = data + 3;
  size_t packedBytes = size - 3;
  // copied so that a read past the input is a read past a heap block
  std::vector<uint8_t> input(packed, packed + packedBytes);

  // new[] gives a real (possibly zero-sized) block: a null output would ask
  // for the size only
  std::unique_ptr<uint8_t[]> output(new uint8_t[outputBytes]);
  int result = UnpackData(input.data(), input.size(), output.get(), outputBytes);
  if (result > static_cast<int>(outputBytes)) abort();

  int stated = UnpackData(input.data(), input.size(), nullptr, 0);
  if (stated >= 0 && stated <= (1 << 20)) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[static_cast<size_t>(stated)]);
    int again = UnpackData(input.data(), input.size(), exact.get(), static_cast<size_t>(stated));
    if (again != -1 && again != stated) abort();
  }
  return 0;
}
