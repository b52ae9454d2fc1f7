// Frame pacing on the display's vertical blank: the wait sleeps in 1 ms
// steps until 3 ms before the expected blank so that it does not spin. The
// refresh interval is measured after the device is set up, over the
// vertical blanks the first frames wait for, so that the first frame is not
// held back by a dozen blanks of measuring.
#include "engine/graphics/graphics_state.h"
#include "engine/platform/present.h"

namespace tesra::graphics {

namespace {
constexpr uint64_t kUnknownInterval = ~uint64_t{0};

// The measurement in progress: ten intervals between consecutive blanks in
// a row, each within 999 us of the one before, in at most 60 rounds.
struct RefreshMeasurement {
  int active;
  int rounds;
  int count;
  uint64_t sum;
  uint64_t previousBlank;  // 0: none seen yet
  uint64_t previousInterval;
};
RefreshMeasurement measurement;

uint64_t Threshold() {
  uint64_t interval = State().refreshInterval;
  if (interval == kUnknownInterval || interval < 3000) return 4000;
  return interval - 3000;
}

// One blank the frame loop waited for. A frame that took longer than a
// refresh saw no blank in between: such an interval is not one refresh
// and starts the row again without counting as a round.
void MeasureWithBlank(uint64_t blank) {
  RefreshMeasurement& m = measurement;
  if (!m.active) return;
  uint64_t previous = m.previousBlank;
  m.previousBlank = blank;
  if (previous == 0) return;
  uint64_t interval = blank - previous;
  int rate = platform::VerticalBlankRate();
  uint64_t nominal = 1000000u / static_cast<uint64_t>(rate > 0 ? rate : 60);
  if (interval > nominal + nominal / 2) {
    m.previousInterval = 0;
    m.count = 0;
    m.sum = 0;
    return;
  }
  uint64_t difference = interval > m.previousInterval ? interval - m.previousInterval
                                                      : m.previousInterval - interval;
  m.previousInterval = interval;
  if (difference > 999) {
    m.count = 0;
    m.sum = 0;
  } else {
    m.sum += interval;
    m.count += 1;
  }
  m.rounds += 1;
  if (m.count >= 10) {
    State().refreshInterval = m.sum / m.count;
    m.active = 0;
  } else if (m.rounds >= 60) {
    m.active = 0;  // no steady refresh: the interval stays unknown
  }
}

void BlankAndMark() {
  platform::WaitForVerticalBlank();
  State().lastVerticalBlank = platform::VerticalBlankClock();
  MeasureWithBlank(State().lastVerticalBlank);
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

void MeasureRefreshWithPresent(uint64_t presented) { MeasureWithBlank(presented); }

void MeasureRefreshInterval() {
  State().refreshInterval = kUnknownInterval;
  measurement = RefreshMeasurement{1, 0, 0, 0, 0, 0};
}

}  // namespace tesra::graphics
