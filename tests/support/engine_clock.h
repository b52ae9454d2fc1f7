// Waiting for the engine's millisecond clock, for the tests and the soak
// (no test framework needed).
#pragma once

#include "engine/tesra.h"

namespace tesra::testing {

// Returns once the engine's millisecond clock has moved on: the keyboard is
// read at most once per millisecond.
inline void NextMillisecond() {
  int start = GetNowMilliseconds();
  while (GetNowMilliseconds() == start) {
  }
}

}  // namespace tesra::testing
