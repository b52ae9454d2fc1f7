/*
 * Checks the 128-bit helpers against the compiler's own arithmetic, then the public clock calls
 * for range, order and granularity. The clock sources are state shared by the whole program, so a
 * test that switches one off affects those that run after it.
 */
#include "engine/time/clock.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/tesra.h"

namespace tesra::time {
namespace {

TEST(Clock, MultiplyAndDivideMatchNative128BitArithmetic) {
  std::mt19937_64 rng(7);
  struct Case {
    uint64_t a, b, d;
  };
  // The edges: a zero dividend, the largest factors, a divisor that undoes the multiplier, a tick
  // count at 3 GHz, and 2^63 * 2, whose product lies wholly in the high word.
  std::vector<Case> cases = {
      {0, 0, 1},
      {~0ull, ~0ull, ~0ull},
      {~0ull, 1000000, 1000000},
      {123456789012345ull, 1000000, 3000000000ull},
      {1ull << 63, 2, 3},
  };
  for (int i = 0; i < 1000; ++i) {
    // The random shift yields divisors of every width; one shifted down to 0 is replaced by 1
    // below.
    uint64_t d = rng() >> (rng() % 64);
    cases.push_back({rng(), rng() >> (rng() % 64), d == 0 ? 1 : d});
  }
  for (const Case& c : cases) {
    U128 product = MultiplyU64(c.a, c.b);
    unsigned __int128 native = static_cast<unsigned __int128>(c.a) * c.b;
    ASSERT_EQ(product.high, static_cast<uint64_t>(native >> 64));
    ASSERT_EQ(product.low, static_cast<uint64_t>(native));
    ASSERT_EQ(DivideU128(product, c.d), static_cast<uint64_t>(native / c.d))
        << c.a << " * " << c.b << " / " << c.d;
  }
}

TEST(Clock, MillisecondsHaveBit31Clear) {
  int now = GetNowMilliseconds();
  EXPECT_GE(now, 0);
}

TEST(Clock, MicrosecondsNeverRunBackward) {
  uint64_t last = GetNowMicroseconds(0);
  for (int i = 0; i < 10000; ++i) {
    uint64_t now = GetNowMicroseconds(0);
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(Clock, WithoutACounterMicrosecondsStepInThousands) {
  // With this source off, the result is whole milliseconds times 1000. The counter is switched on
  // again afterwards for later tests.
  SetPerformanceCounter(false, 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(GetNowMicroseconds(1) % 1000, 0u);
  SetPerformanceCounter(true, 1000000000ull);
}

TEST(Clock, DateTimeIsAValidCalendarTime) {
  DateTimeRecord now{};
  EXPECT_EQ(GetDateTime(&now), 0);
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  // 60 leaves room for a leap second.
  EXPECT_LE(now.second, 60);
  EXPECT_EQ(GetDateTime(nullptr), -1);
}

}  // namespace
}  // namespace tesra::time
