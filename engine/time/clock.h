// Internal side of the clocks: the sources the start-up probe chose, and the
// 128-bit helpers of the microsecond clock. GetNowMilliseconds,
// GetNowMicroseconds and GetDateTime are declared in engine/tesra.h.
#pragma once

#include <cstdint>

namespace tesra::time {

struct U128 {
  uint64_t high;
  uint64_t low;
};

// The full 128-bit product of a and b.
U128 MultiplyU64(uint64_t a, uint64_t b);
// The low 64 bits of n / d by long division; d must not be 0.
uint64_t DivideU128(U128 n, uint64_t d);

// Set by the start-up probe.
void SetPerformanceCounter(bool usable, uint64_t frequency);
void SetTimeStampCounter(bool present, uint64_t ticksPerSecond);

}  // namespace tesra::time
