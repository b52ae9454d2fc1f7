/*
 * Checks the generator against known reference outputs, then the scaling of RandomUpTo and the
 * movement of the read index. The generator is one shared state, so each test seeds it first, and
 * seeding again with the same number replays the same outputs.
 */
#include "engine/time/random.h"

#include <gtest/gtest.h>

#include "engine/tesra.h"

namespace tesra::time {
namespace {

TEST(Random, Seed4357GivesThe1998ReferenceOutputs) {
  SeedRandom(4357);
  // First outputs, the last of the first block, the first of the second and
  // the 2000th, from the 1998 reference implementation with its default seed.
  const uint32_t first[] = {0xaae64ac3u, 0x5e7c47dau, 0xb98e8121u, 0xb010f327u,
                            0x92da86b4u, 0xcf8f28c4u, 0x4565c353u, 0xd6781b71u};
  uint32_t got[2000];
  // 2000 draws span four blocks of 624, so three refills are covered.
  for (uint32_t& v : got) v = NextRandom32();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], first[i]) << i;
  EXPECT_EQ(got[623], 0x23219742u);
  EXPECT_EQ(got[624], 0x3e44719du);
  EXPECT_EQ(got[1999], 0x5dd800dau);
}

TEST(Random, RandomUpToStaysWithinBoundsAndConsumesOneOutput) {
  SeedRandom(1234);
  for (int i = 0; i < 100000; ++i) {
    int v = RandomUpTo(7);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 7);
  }
  SeedRandom(99);
  uint32_t firstTwo[2] = {NextRandom32(), NextRandom32()};
  SeedRandom(99);
  // With n 0 the range is 1, so the product stays below 2^32 and its high half is 0. An output is
  // still used up, which the next line proves.
  EXPECT_EQ(RandomUpTo(0), 0);
  EXPECT_EQ(NextRandom32(), firstTwo[1]);
}

TEST(Random, RandomUpToIsTheHighHalfOfTheProduct) {
  SeedRandom(5);
  uint32_t r = NextRandom32();
  SeedRandom(5);
  const int n = 1000000;
  EXPECT_EQ(RandomUpTo(n), static_cast<int>((static_cast<uint64_t>(r) * (n + 1)) >> 32));
  SeedRandom(5);
  // A range close to the top of int shows that the product is formed in 64 bits.
  EXPECT_EQ(RandomUpTo(0x7FFFFFFD), static_cast<int>((static_cast<uint64_t>(r) * 0x7FFFFFFEull) >> 32));
}

TEST(Random, ReadIndexWalksTheBlock) {
  SeedRandom(1);
  EXPECT_EQ(RandomReadIndex(), 0);
  for (int i = 0; i < 624; ++i) NextRandom32();
  // 624 marks a spent block; the refill waits for the next draw, which then leaves the index at 1.
  EXPECT_EQ(RandomReadIndex(), 624);
  NextRandom32();
  EXPECT_EQ(RandomReadIndex(), 1);
}

}  // namespace
}  // namespace tesra::time
