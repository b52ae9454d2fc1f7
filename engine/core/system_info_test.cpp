#include "engine/core/system_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/platform/system.h"
#include "tests/support/log_reader.h"

namespace tesra::core {
namespace {

using testing::LogLinesWithoutStamps;
using testing::OpenTestLog;

uint64_t SteadyNanoseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A stamp and the steady clock at (nearly) one instant: retried until the
// two clock reads around the stamp are close.
void StampAndTime(uint64_t* stamp, uint64_t* nanoseconds) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    uint64_t before = SteadyNanoseconds();
    *stamp = platform::ReadTimeStampCounter();
    uint64_t after = SteadyNanoseconds();
    *nanoseconds = before + (after - before) / 2;
    if (after - before < 20000) return;
  }
}

// The rate measured independently, over a fifth of a second of sleeping.
double ReferenceTicksPerSecond() {
  uint64_t stamp0 = 0, time0 = 0, stamp1 = 0, time1 = 0;
  StampAndTime(&stamp0, &time0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  StampAndTime(&stamp1, &time1);
  return static_cast<double>(stamp1 - stamp0) * 1e9 / static_cast<double>(time1 - time0);
}

TEST(TimeStampRate, AgreesWithALongMeasurementOnAnotherClock) {
  if (!platform::HasTimeStampCounter()) GTEST_SKIP() << "no time-stamp counter";
  double reference = ReferenceTicksPerSecond();
  ASSERT_GT(reference, 1e6);
  // Several measurements, each close to the reference: the short window is
  // only acceptable if it holds every time, not on average.
  for (int run = 0; run < 5; ++run) {
    double measured = static_cast<double>(MeasureTimeStampRate());
    EXPECT_NEAR(measured, reference, reference * 0.002) << "run " << run;
  }
}

TEST(TimeStampRate, SpeedLineAndKeptRateDescribeTheSameMeasurement) {
  if (!platform::HasTimeStampCounter()) GTEST_SKIP() << "no time-stamp counter";
  OpenTestLog();
  WriteSystemInformation();
  const CpuFeatures& cpu = Settings().cpu;
  ASSERT_EQ(cpu.timeStampCounter, 1);
  ASSERT_GT(cpu.timeStampTicksPerSecond, 1000000u);

  const std::string speedPrefix = std::string("\t") +
                                  "\202b\202o\202t\223\256\215\354\221\254\223x\201F\221\345\221\314";  // ＣＰＵ動作速度：大体
  std::string speedLine;
  for (const std::string& line : LogLinesWithoutStamps()) {
    if (line.rfind(speedPrefix, 0) == 0) speedLine = line;
  }
  ASSERT_FALSE(speedLine.empty()) << "no speed line";
  // The line shows whole megahertz of the kept rate, in gigahertz.
  double mhz = std::trunc(static_cast<double>(cpu.timeStampTicksPerSecond) / 1000000.0);
  char expected[64];
  snprintf(expected, sizeof expected, "%.2fGHz", mhz / 1000.0);
  EXPECT_EQ(speedLine, speedPrefix + expected);

  double reference = ReferenceTicksPerSecond();
  EXPECT_NEAR(static_cast<double>(cpu.timeStampTicksPerSecond), reference, reference * 0.002);
}

}  // namespace
}  // namespace tesra::core
