// The vector-feature answers: worked out from the CPUID and XGETBV values of
// processors and systems with and without each feature, and on this machine
// the same answers the compiler's own probe gives.
#include "engine/core/cpu_dispatch.h"

#include <gtest/gtest.h>

namespace tesra::core {
namespace {

TEST(CpuDispatch, AnswersFollowTheFeatureBitsAndTheSavedStates) {
  constexpr uint32_t sse2 = 1u << 26, osxsave = 1u << 27, avx = 1u << 28, avx2 = 1u << 5;
  struct Case {
    const char* what;
    uint32_t highestLeaf;
    uint32_t leaf1Ecx, leaf1Edx, leaf7Ebx;
    uint64_t saved;
    bool wantSse2, wantAvx2;
  } cases[] = {
      {"everything", 13, osxsave | avx, sse2, avx2, 0x7, true, true},
      {"no leaf 1 at all", 0, osxsave | avx, sse2, avx2, 0x7, false, false},
      {"SSE2 only", 13, 0, sse2, 0, 0, true, false},
      {"leaf 7 missing", 6, osxsave | avx, sse2, avx2, 0x7, true, false},
      {"system does not save AVX state", 13, osxsave | avx, sse2, avx2, 0x3, true, false},
      {"system does not save SSE state", 13, osxsave | avx, sse2, avx2, 0x5, true, false},
      {"no OSXSAVE", 13, avx, sse2, avx2, 0x7, true, false},
      {"AVX switched off", 13, osxsave, sse2, avx2, 0x7, true, false},
      {"no AVX2", 13, osxsave | avx, sse2, 0, 0x7, true, false},
      {"AVX-512 states too", 13, osxsave | avx, sse2, avx2, 0xE7, true, true},
  };
  for (const Case& c : cases) {
    uint32_t leaf1[4] = {0, 0, c.leaf1Ecx, c.leaf1Edx};
    uint32_t leaf7[4] = {0, c.leaf7Ebx, 0, 0};
    VectorSupport got = VectorSupportFrom(c.highestLeaf, leaf1, leaf7, c.saved);
    EXPECT_EQ(got.sse2, c.wantSse2) << c.what;
    EXPECT_EQ(got.avx2, c.wantAvx2) << c.what;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
TEST(CpuDispatch, ThisMachineGetsTheAnswersOfTheCompilersProbe) {
  EXPECT_TRUE(CpuHasSse2());  // part of every x86-64 processor
  EXPECT_EQ(CpuHasSse2(), __builtin_cpu_supports("sse2") != 0);
  EXPECT_EQ(CpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(&ProbedVectorSupport(), &ProbedVectorSupport());
}
#endif

}  // namespace
}  // namespace tesra::core
