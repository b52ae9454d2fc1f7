// The machine probe of every start-up: the system-information block of the
// log, the physical-memory line and the choice of the microsecond clock.
#pragma once

#include "engine/core/engine_state.h"

namespace tesra::core {

// Writes the system-information block and sets LogicalProcessorCount,
// OsVersionCode and the processor features.
void WriteSystemInformation();
// Time-stamp counter ticks per second, measured against the performance
// counter (the millisecond clock where there is none). 0 without a counter.
uint64_t MeasureTimeStampRate();
// Writes the physical-memory line.
void LogMemoryStatus();
// Marks the performance counter usable or not for the microsecond clock.
void ChooseTimer();

// The OS version code given to this platform: the Vista code, so every
// Vista-or-later branch of the engine is taken.
constexpr int kPlatformOsVersionCode = kOsVersionVista;

}  // namespace tesra::core
