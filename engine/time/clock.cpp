// The millisecond and microsecond clocks and the local date and time.
#include "engine/time/clock.h"

#include "engine/core/engine_state.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::time {

namespace {
struct ClockState {
  bool usePerformanceCounter;
  uint64_t performanceFrequency;
  bool timeStampCounter;
  uint64_t timeStampFrequency;
};
// Zero at start, so until a setter below enables a counter, microseconds come from the millisecond
// clock.
ClockState clock;
}  // namespace

U128 MultiplyU64(uint64_t a, uint64_t b) {
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return U128{static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
}

uint64_t DivideU128(U128 n, uint64_t d) {
  // Double the divisor until it exceeds the remainder, then halve it back,
  // setting a quotient bit wherever it can be subtracted.
  unsigned __int128 remainder = (static_cast<unsigned __int128>(n.high) << 64) | n.low;
  unsigned __int128 divisor = d;
  unsigned __int128 bit = 1;
  // Stops once the top bit is set, since another shift would lose it. For 100 / 7 the divisor
  // grows to 112 and bit to 16; halving back subtracts 56, 28 and 14, giving 8 + 4 + 2 = 14. A
  // zero d would never leave this loop.
  while (divisor <= remainder && !(divisor >> 127)) {
    divisor <<= 1;
    bit <<= 1;
  }
  unsigned __int128 quotient = 0;
  while (bit != 0) {
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= bit;
    }
    divisor >>= 1;
    bit >>= 1;
  }
  return static_cast<uint64_t>(quotient);
}

// A frequency of 0 keeps the counter off whatever usable says, because GetNowMicroseconds divides
// by it.
void SetPerformanceCounter(bool usable, uint64_t frequency) {
  clock.usePerformanceCounter = usable && frequency != 0;
  clock.performanceFrequency = frequency;
}

void SetTimeStampCounter(bool present, uint64_t ticksPerSecond) {
  clock.timeStampCounter = present && ticksPerSecond != 0;
  clock.timeStampFrequency = ticksPerSecond;
}

}  // namespace tesra::time

using namespace tesra;

// Clearing bit 31 keeps the result non-negative, so it falls from 0x7FFFFFFF back to 0. Callers
// that subtract two times must allow for that.
extern "C" int GetNowMilliseconds(void) {
  return static_cast<int>(platform::MillisecondClock() & 0x7FFFFFFFu);
}

extern "C" uint64_t GetNowMicroseconds(int useCpuCounter) {
  // The time stamp counter needs a caller passing exactly 1 and an initialised engine. Multiplying
  // before dividing keeps the precision, and at 3 GHz the product would outgrow 64 bits after
  // about 6100 seconds of ticks, hence the 128-bit helpers.
  if (time::clock.timeStampCounter && useCpuCounter == 1 && core::State().engineInitialised) {
    return time::DivideU128(time::MultiplyU64(platform::ReadTimeStampCounter(), 1000000),
                            time::clock.timeStampFrequency);
  }
  if (time::clock.usePerformanceCounter) {
    return time::DivideU128(time::MultiplyU64(platform::CounterValue(), 1000000),
                            time::clock.performanceFrequency);
  }
  return static_cast<uint64_t>(platform::MillisecondClock()) * 1000ull;
}

extern "C" int GetDateTime(DateTimeRecord* record) {
  if (!record) return -1;
  platform::LocalTime now{};
  platform::GetLocalTime(&now);
  record->year = now.year;
  record->month = now.month;
  record->day = now.day;
  record->hour = now.hour;
  record->minute = now.minute;
  record->second = now.second;
  return 0;
}
