// The soak's growth verdict on made-up runs: flat runs whose C heap and
// resident set swing by the megabytes a GL driver takes and gives back pass;
// steady leaks of each kind, and any growth of what the engine tracks, fail.
#include "tools/soak/growth_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using soak::GrowthSample;
using soak::JudgeGrowth;

// A run of count checkpoints 100 frames apart at steady values, with the
// driver's swings: now and then the C heap holds 2.4 MB more and the
// resident set 3 MB more, and the C++ heap moves by a few KiB.
std::vector<GrowthSample> DriverNoiseRun(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<GrowthSample> run;
  for (int i = 0; i < count; ++i) {
    bool swing = random() % 3 == 0;
    run.push_back(GrowthSample{i * 100L, 87, 9539497, 1455, 300000 + static_cast<long>(random() % 8192),
                               2704 + (swing ? 2400 : 0) + static_cast<long>(random() % 16),
                               23388 + (swing ? 3072 : 0)});
  }
  // The warm-up fills pools and caches: everything starts lower.
  run[0].trackedBlocks = 40;
  run[0].trackedBytes = 100000;
  run[0].logBytes = 900;
  run[0].cxxHeapBytes = 100000;
  run[0].heapKiB = 1000;
  run[0].residentKiB = 15000;
  return run;
}

bool Mentions(const std::vector<std::string>& faults, const std::string& part) {
  for (const std::string& fault : faults)
    if (fault.find(part) != std::string::npos) return true;
  return false;
}

TEST(SoakGrowth, DriverSwingsPassAndLeaksOfEachKindFail) {
  struct Case {
    const char* name;
    std::function<void(std::vector<GrowthSample>&)> change;
    const char* fault;  // null: no fault
  };
  const Case cases[] = {
      {"flat with swings", [](std::vector<GrowthSample>&) {}, nullptr},
      {"a swing at the very end",
       [](std::vector<GrowthSample>& run) {
         run.back().heapKiB += 2400;
         run.back().residentKiB += 3072;
       },
       nullptr},
      {"C++ heap leaking 8 KiB a checkpoint",
       [](std::vector<GrowthSample>& run) {
         for (size_t i = 1; i < run.size(); ++i) run[i].cxxHeapBytes += static_cast<long>(i) * 8192;
       },
       "C++ heap"},
      {"C heap leaking 400 KiB a checkpoint",
       [](std::vector<GrowthSample>& run) {
         for (size_t i = 1; i < run.size(); ++i) run[i].heapKiB += static_cast<long>(i) * 400;
       },
       "C heap"},
      {"resident set leaking 1 MiB a checkpoint",
       [](std::vector<GrowthSample>& run) {
         for (size_t i = 1; i < run.size(); ++i) run[i].residentKiB += static_cast<long>(i) * 1024;
       },
       "resident set"},
      {"one tracked block more near the end",
       [](std::vector<GrowthSample>& run) { run[run.size() - 2].trackedBlocks += 1; }, "tracked memory"},
      {"tracked bytes grow in place",
       [](std::vector<GrowthSample>& run) { run.back().trackedBytes += 16; }, "tracked memory"},
      {"one log line more",
       [](std::vector<GrowthSample>& run) {
         for (size_t i = run.size() / 2; i < run.size(); ++i) run[i].logBytes += 40;
       },
       "the log grew"},
  };
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      std::vector<GrowthSample> run = DriverNoiseRun(31, seed);
      c.change(run);
      std::vector<std::string> faults = JudgeGrowth(run);
      if (!c.fault) {
        EXPECT_TRUE(faults.empty()) << faults.front();
      } else {
        EXPECT_EQ(faults.size(), 1u);
        EXPECT_TRUE(Mentions(faults, c.fault)) << (faults.empty() ? "no fault" : faults.front());
      }
    }
  }
}

TEST(SoakGrowth, TheWarmUpIsNotJudgedAndShortRunsJudgeWhatTheyHave) {
  // Growth inside the first fifth is the warm-up.
  std::vector<GrowthSample> run = DriverNoiseRun(11, 5);
  EXPECT_EQ(soak::WarmUpEnd(run.size()), 2u);
  run[1].trackedBlocks = 500;
  run[1].heapKiB = 90000;
  EXPECT_TRUE(JudgeGrowth(run).empty());
  // Two checkpoints after the base still catch a leak.
  std::vector<GrowthSample> shortRun = DriverNoiseRun(4, 6);
  shortRun[3].cxxHeapBytes += 1 << 20;
  EXPECT_TRUE(Mentions(JudgeGrowth(shortRun), "C++ heap"));
  // Nothing after the base: nothing to judge.
  EXPECT_TRUE(JudgeGrowth(DriverNoiseRun(2, 7)).empty());
}

}  // namespace
