// The one place that decides which vector forms of the pixel loops this
// processor runs. The baseline of every x86-64 build is SSE2 (the compiler
// may use it anywhere); wider forms are compiled beside it and chosen at run
// time through these answers, probed once through the platform's CPUID.
#pragma once

#include <cstdint>

namespace tesra::core {

struct VectorSupport {
  bool sse2;
  bool avx2;  // the processor has AVX2 and the system saves the AVX registers
};

// The processor's answers, probed on the first call (from any thread).
const VectorSupport& ProbedVectorSupport();

inline bool CpuHasSse2() { return ProbedVectorSupport().sse2; }
inline bool CpuHasAvx2() { return ProbedVectorSupport().avx2; }

// The answers worked out from CPUID leaves 1 and 7 and XGETBV 0 (what
// ProbedVectorSupport reads from the platform).
VectorSupport VectorSupportFrom(uint32_t highestLeaf, const uint32_t leaf1[4],
                                const uint32_t leaf7[4], uint64_t savedRegisterStates);

}  // namespace tesra::core
