// The engine's random generator: MT19937 seeded as in the 1998 reference
// implementation, producing its outputs 624 at a time.
#include "engine/time/random.h"

#include "engine/core/engine_state.h"
#include "engine/tesra.h"

namespace tesra::time {

namespace {

constexpr int kN = kRandomStateWords;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

struct RandomState {
  uint32_t state[kN];
  uint32_t outputs[kN];
  int readIndex;
  bool seeded;
  bool vectorPath;
};
RandomState random;

inline uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t far) {
  uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
  return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

inline uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

}  // namespace

void GenerateRandomBlock() {
  uint32_t* mt = random.state;
  int k = 0;
  for (; k < kN - kM; ++k) mt[k] = Twist(mt[k], mt[k + 1], mt[k + kM]);
  for (; k < kN - 1; ++k) mt[k] = Twist(mt[k], mt[k + 1], mt[k + (kM - kN)]);
  mt[kN - 1] = Twist(mt[kN - 1], mt[0], mt[kM - 1]);
  for (int i = 0; i < kN; ++i) random.outputs[i] = Temper(mt[i]);
  random.readIndex = 0;
}

int RandomReadIndex() { return random.readIndex; }

uint32_t RandomStateChecksum() {
  // FNV-1a over the words and the index, byte by byte in a fixed order.
  uint32_t hash = 2166136261u;
  auto add = [&hash](uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((word >> shift) & 0xFFu)) * 16777619u;
  };
  for (uint32_t word : random.state) add(word);
  add(static_cast<uint32_t>(random.readIndex));
  add(random.seeded ? 1u : 0u);
  return hash;
}

}  // namespace tesra::time

using namespace tesra::time;

extern "C" void SeedRandom(uint32_t seed) {
  uint32_t s = seed;
  for (int i = 0; i < kN; ++i) {
    uint32_t word = s & 0xFFFF0000u;
    s = 69069u * s + 1u;
    word |= s >> 16;
    s = 69069u * s + 1u;
    random.state[i] = word;
  }
  // The block loops are plain C++ that the compiler vectorises; the flag
  // records what the processor offers, and both paths give the same words.
  random.vectorPath = tesra::core::Settings().cpu.mmx != 0;
  random.seeded = true;
  GenerateRandomBlock();
}

extern "C" uint32_t NextRandom32(void) {
  if (random.readIndex >= kN) {
    if (!random.seeded) SeedRandom(4357);
    else GenerateRandomBlock();
  }
  return random.outputs[random.readIndex++];
}

extern "C" int RandomUpTo(int n) {
  uint32_t r = NextRandom32();
  int64_t range = static_cast<int64_t>(n) + 1;
  uint64_t product = static_cast<uint64_t>(r) * static_cast<uint64_t>(range);
  return static_cast<int>(product >> 32);
}
