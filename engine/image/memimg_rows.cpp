// The 32-bit alpha row in eight-pixel steps for processors with AVX2, chosen
// once at run time; the same arithmetic as the four-pixel form.
#include "engine/image/memimg_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESRA_HAVE_AVX2_PATH 1
#endif

namespace tesra::image {

#if defined(TESRA_HAVE_AVX2_PATH)
namespace {

__attribute__((target("avx2"))) void AlphaRow32Avx2(uint32_t* to, const uint32_t* from, int count) {
  int i = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i full = _mm256_set1_epi32(255);
  const __m256i k256 = _mm256_set1_epi16(256);
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i a32 = _mm256_srli_epi32(s, 24);
    const __m256i clear = _mm256_cmpeq_epi32(a32, zero);
    if (static_cast<uint32_t>(_mm256_movemask_epi8(clear)) == 0xFFFFFFFFu) continue;
    const __m256i opaque = _mm256_cmpeq_epi32(a32, full);
    __m256i result;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + i));
    if (static_cast<uint32_t>(_mm256_movemask_epi8(opaque)) == 0xFFFFFFFFu) {
      result = _mm256_or_si256(s, top);
    } else {
      // Unpacking and packing work within 128-bit halves, so pixel order holds.
      const __m256i a2 = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
      const __m256i aLow = _mm256_unpacklo_epi32(a2, a2);
      const __m256i aHigh = _mm256_unpackhi_epi32(a2, a2);
      const __m256i low = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(k256, aLow)),
                           _mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), aLow)),
          8);
      const __m256i high = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(k256, aHigh)),
                           _mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), aHigh)),
          8);
      const __m256i mixed = _mm256_packus_epi16(low, high);
      result = _mm256_or_si256(_mm256_blendv_epi8(mixed, s, opaque), top);
    }
    result = _mm256_blendv_epi8(result, d, clear);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), result);
  }
  AlphaRow32Sse2(to + i, from + i, count - i);
}

}  // namespace
#endif

void AlphaRow32(uint32_t* to, const uint32_t* from, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    AlphaRow32Avx2(to, from, count);
    return;
  }
#endif
  AlphaRow32Sse2(to, from, count);
}

}  // namespace tesra::image
