// The soak's verdict on its checkpoints: what the engine owns must stay flat
// after the warm-up, while the figures that also carry the GL driver's and
// the C libraries' memory are judged so that their swings pass and a leak
// does not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

// One checkpoint of a run.
struct GrowthSample {
  long frame;
  uint32_t trackedBlocks;
  uint32_t trackedBytes;
  long logBytes;
  long cxxHeapBytes;  // in use through operator new
  long heapKiB;       // the C library's heap in use (everything)
  long residentKiB;
};

// How far the floor of each swinging figure may rise over the run.
struct GrowthAllowances {
  long cxxHeapBytes = 64 * 1024;
  long heapKiB = 4096;
  long residentKiB = 8192;
};

// Judges the checkpoints of a run, in frame order. The first fifth is the
// warm-up (pools, caches and glyphs fill) and its last checkpoint the base.
// After it, tracked blocks and bytes and the log may not grow at all. The
// C++ heap, the C heap and the resident set swing (a driver takes and gives
// back megabytes now and then), so for each the lowest value of the last
// third of the checkpoints after the base is compared with the lowest of the
// first third: a leak raises the floor, a swing does not. Returns one
// sentence per fault; empty when nothing grew.
std::vector<std::string> JudgeGrowth(const std::vector<GrowthSample>& samples,
                                     const GrowthAllowances& allowances = {});

// The index of the base checkpoint (the end of the warm-up).
size_t WarmUpEnd(size_t sampleCount);

}  // namespace soak
