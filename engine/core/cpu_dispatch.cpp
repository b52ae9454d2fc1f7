// Probes the vector features of the processor once: the feature bits of
// CPUID, and for AVX2 also whether the system saves the wide registers (a
// processor with AVX2 under a system that does not must not run AVX code).
#include "engine/core/cpu_dispatch.h"

#include "engine/platform/system.h"

namespace tesra::core {

namespace {

constexpr uint32_t kSse2Bit = 1u << 26;     // leaf 1, edx
constexpr uint32_t kOsXsaveBit = 1u << 27;  // leaf 1, ecx
constexpr uint32_t kAvxBit = 1u << 28;      // leaf 1, ecx
constexpr uint32_t kAvx2Bit = 1u << 5;      // leaf 7, ebx
constexpr uint64_t kSseAndAvxStates = 0x6;  // XCR0 bits 1 and 2

VectorSupport Probe() {
  if (!platform::HasCpuId()) return VectorSupport{false, false};
  uint32_t leaf0[4], leaf1[4] = {}, leaf7[4] = {};
  platform::CpuId(0, leaf0);
  if (leaf0[0] >= 1) platform::CpuId(1, leaf1);
  if (leaf0[0] >= 7) platform::CpuId(7, leaf7);
  return VectorSupportFrom(leaf0[0], leaf1, leaf7, platform::SavedRegisterStates());
}

}  // namespace

VectorSupport VectorSupportFrom(uint32_t highestLeaf, const uint32_t leaf1[4],
                                const uint32_t leaf7[4], uint64_t savedRegisterStates) {
  VectorSupport support{false, false};
  if (highestLeaf < 1) return support;
  support.sse2 = (leaf1[3] & kSse2Bit) != 0;
  bool avxSaved = (leaf1[2] & kOsXsaveBit) != 0 && (leaf1[2] & kAvxBit) != 0 &&
                  (savedRegisterStates & kSseAndAvxStates) == kSseAndAvxStates;
  support.avx2 = avxSaved && highestLeaf >= 7 && (leaf7[1] & kAvx2Bit) != 0;
  return support;
}

const VectorSupport& ProbedVectorSupport() {
  static const VectorSupport support = Probe();
  return support;
}

}  // namespace tesra::core
