// Frame pacing on the display's vertical blank: the wait sleeps in 1 ms
// steps until 3 ms before the expected blank so that it does not spin, and
// the refresh interval is measured once after the device is set up.
#include "engine/graphics/graphics_state.h"
#include "engine/platform/present.h"

namespace tesra::graphics {

namespace {
constexpr uint64_t kUnknownInterval = ~uint64_t{0};

uint64_t Threshold() {
  uint64_t interval = State().refreshInterval;
  if (interval == kUnknownInterval || interval < 3000) return 4000;
  return interval - 3000;
}

void BlankAndMark() {
  platform::WaitForVerticalBlank();
  State().lastVerticalBlank = platform::VerticalBlankClock();
}
}  // namespace

void WaitVerticalBlank() {
  GraphicsState& g = State();
  uint64_t threshold = Threshold();
  if (platform::VerticalBlankClock() - g.lastVerticalBlank >= threshold) {
    BlankAndMark();
    platform::VerticalBlankSleep(0);
    return;
  }
  platform::VerticalBlankSleep(0);
  while (platform::VerticalBlankClock() - g.lastVerticalBlank < threshold)
    platform::VerticalBlankSleep(1);
  BlankAndMark();
}

void MeasureRefreshInterval() {
  GraphicsState& g = State();
  g.refreshInterval = kUnknownInterval;
  platform::WaitForVerticalBlank();
  uint64_t previousBlank = platform::VerticalBlankClock();
  uint64_t previousInterval = 0;
  uint64_t sum = 0;
  int count = 0;
  for (int round = 0; round < 60 && count < 10; ++round) {
    platform::WaitForVerticalBlank();
    uint64_t now = platform::VerticalBlankClock();
    uint64_t interval = now - previousBlank;
    previousBlank = now;
    uint64_t difference = interval > previousInterval ? interval - previousInterval
                                                      : previousInterval - interval;
    previousInterval = interval;
    if (difference > 999) {
      count = 0;
      sum = 0;
    } else {
      sum += interval;
      count += 1;
    }
    if (count >= 10) {
      g.refreshInterval = sum / count;
      break;
    }
    platform::VerticalBlankSleep(5);
  }
  WaitVerticalBlank();
}

}  // namespace tesra::graphics
