// Clocks and processor queries on POSIX: CLOCK_MONOTONIC stands in for both the
// millisecond timer and the performance counter; x86-64 has CPUID and rdtsc.
#include "engine/platform/system.h"

#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define TESRA_X86 1
#endif

namespace tesra::platform {

namespace {
uint64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

uint32_t MillisecondClock() { return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000ull); }

uint64_t CounterFrequency() { return 1000000000ull; }
uint64_t CounterValue() { return MonotonicNanoseconds(); }

bool HasCpuId() {
#ifdef TESRA_X86
  return true;
#else
  return false;
#endif
}

void CpuId(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#ifdef TESRA_X86
  __cpuid_count(leaf, 0, regs[0], regs[1], regs[2], regs[3]);
#else
  (void)leaf;
#endif
}

uint64_t SavedRegisterStates() {
#ifdef TESRA_X86
  uint32_t regs[4];
  CpuId(0, regs);
  if (regs[0] < 1) return 0;
  CpuId(1, regs);
  if ((regs[2] & (1u << 27)) == 0) return 0;  // XGETBV would fault
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return static_cast<uint64_t>(high) << 32 | low;
#else
  return 0;
#endif
}

bool HasTimeStampCounter() {
#ifdef TESRA_X86
  uint32_t regs[4];
  CpuId(0, regs);
  if (regs[0] < 1) return false;
  CpuId(1, regs);
  return (regs[3] & (1u << 4)) != 0;
#else
  return false;
#endif
}

uint64_t ReadTimeStampCounter() {
#ifdef TESRA_X86
  return __rdtsc();
#else
  return 0;
#endif
}

int GetTimerCaps(TimerCaps* caps) {
  if (!caps) return -1;
  caps->minPeriod = 1;
  caps->maxPeriod = 1000000;
  return 0;
}

// The monotonic clock already has a sub-millisecond resolution, so asking for
// a finer timer period has nothing to change; it succeeds as it would on a
// system whose timer is already at its finest.
int BeginTimerPeriod(uint32_t period) { return period == 0 ? -1 : 0; }
int EndTimerPeriod(uint32_t period) { return period == 0 ? -1 : 0; }

}  // namespace tesra::platform
