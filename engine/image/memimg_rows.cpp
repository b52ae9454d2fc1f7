// The alpha rows in eight- and sixteen-pixel steps for processors with AVX2,
// chosen at run time (core/cpu_dispatch.h); the same arithmetic as the SSE2
// forms.
#include "engine/image/memimg_rows.h"

#include "engine/core/cpu_dispatch.h"
#include "engine/image/memimg_rows_avx2.h"

namespace tesra::image {

#if defined(TESRA_HAVE_AVX2_PATH)
namespace {

TESRA_AVX2 void AlphaRow32Avx2(uint32_t* to, const uint32_t* from, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8)
    avx2::AlphaOver32(to + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
  AlphaRow32Sse2(to + i, from + i, count - i);
}

TESRA_AVX2 void AlphaRow16Avx2(uint16_t* to, const uint32_t* from, int count) {
  int i = 0;
  for (; i + 16 <= count; i += 16)
    avx2::AlphaOver16(to + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 8)));
  AlphaRow16Sse2(to + i, from + i, count - i);
}

}  // namespace
#endif

void AlphaRow32(uint32_t* to, const uint32_t* from, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) {
    AlphaRow32Avx2(to, from, count);
    return;
  }
#endif
  AlphaRow32Sse2(to, from, count);
}

void AlphaRow16(uint16_t* to, const uint32_t* from, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) {
    AlphaRow16Avx2(to, from, count);
    return;
  }
#endif
  AlphaRow16Sse2(to, from, count);
}

}  // namespace tesra::image
