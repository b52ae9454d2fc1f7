// The soak's growth rules over its checkpoints (see growth_check.h).
#include "tools/soak/growth_check.h"

#include <algorithm>
#include <cstdio>

namespace soak {

// Judges a run's checkpoints for memory and log growth against a base checkpoint taken after the
// warm-up. Figures that must stay flat are compared one by one with the base, while swinging
// figures are compared by their lowest values early and late in the run. The base index is a fifth
// of the count but at least 1, so the first checkpoint is never the base: 20 samples give 4, and 3
// samples give 1.
size_t WarmUpEnd(size_t sampleCount) {
  size_t warm = sampleCount / 5;
  return warm < 1 ? 1 : warm;
}

namespace {

// The lowest value of a figure over samples [begin, end).
template <class Figure>
long Floor(const std::vector<GrowthSample>& samples, size_t begin, size_t end, Figure figure) {
  // Reads the first sample unconditionally, so the range must not be empty.
  long lowest = figure(samples[begin]);
  for (size_t i = begin + 1; i < end; ++i) lowest = std::min(lowest, static_cast<long>(figure(samples[i])));
  return lowest;
}

}  // namespace

// Each rule is judged independently, so one run can return up to five faults: tracked memory, the
// log, then the three swinging figures.
std::vector<std::string> JudgeGrowth(const std::vector<GrowthSample>& samples,
                                     const GrowthAllowances& allowances) {
  std::vector<std::string> faults;
  size_t warm = WarmUpEnd(samples.size());
  // Needs at least one checkpoint after the base, so fewer than three samples yield no verdict.
  // This also guards the access to samples[warm] when the list is empty.
  if (warm + 1 >= samples.size()) return faults;
  const GrowthSample& base = samples[warm];
  char text[200];
  for (size_t i = warm + 1; i < samples.size(); ++i) {
    const GrowthSample& s = samples[i];
    // Compared with the base, not the previous checkpoint: from a base of 100 blocks, a fall to 90
    // and a return to 100 passes, but 101 is a fault. Only the first such checkpoint is reported.
    if (s.trackedBlocks > base.trackedBlocks || s.trackedBytes > base.trackedBytes) {
      snprintf(text, sizeof text,
               "tracked memory grew from %u blocks / %u bytes (frame %ld) to %u / %u (frame %ld)",
               base.trackedBlocks, base.trackedBytes, base.frame, s.trackedBlocks, s.trackedBytes, s.frame);
      faults.push_back(text);
      break;
    }
  }
  for (size_t i = warm + 1; i < samples.size(); ++i) {
    const GrowthSample& s = samples[i];
    if (s.logBytes > base.logBytes) {
      snprintf(text, sizeof text, "the log grew from %ld bytes (frame %ld) to %ld (frame %ld)",
               base.logBytes, base.frame, s.logBytes, s.frame);
      faults.push_back(text);
      break;
    }
  }

  // Thirds of the checkpoints from the base on; with fewer than three the
  // first and the last checkpoint stand for them.
  const size_t begin = warm, end = samples.size();
  // With 20 samples the base is 4, leaving 16 checkpoints and a third of 5: samples 4-8 are
  // compared with 15-19. The minimum of 1 keeps both ranges filled.
  const size_t third = std::max<size_t>(1, (end - begin) / 3);
  struct Swinging {
    const char* what;
    const char* unit;
    long (*figure)(const GrowthSample&);
    long allowance;
  };
  const Swinging swinging[] = {
      {"the C++ heap in use", "bytes", [](const GrowthSample& s) { return s.cxxHeapBytes; },
       allowances.cxxHeapBytes},
      {"the C heap in use", "KiB", [](const GrowthSample& s) { return s.heapKiB; }, allowances.heapKiB},
      {"the resident set", "KiB", [](const GrowthSample& s) { return s.residentKiB; }, allowances.residentKiB},
  };
  for (const Swinging& f : swinging) {
    long early = Floor(samples, begin, begin + third, f.figure);
    long late = Floor(samples, end - third, end, f.figure);
    // A rise equal to the allowance still passes: with 4096 KiB allowed, a floor going from 10000
    // to 14096 is accepted and 14097 is not.
    if (late > early + f.allowance) {
      snprintf(text, sizeof text,
               "%s grew: its lowest value rose from %ld %s (frames %ld-%ld) to %ld %s (frames %ld-%ld), "
               "more than the %ld %s allowed",
               f.what, early, f.unit, samples[begin].frame, samples[begin + third - 1].frame, late, f.unit,
               samples[end - third].frame, samples[end - 1].frame, f.allowance, f.unit);
      faults.push_back(text);
    }
  }
  return faults;
}

}  // namespace soak
