// Eight- and sixteen-pixel steps of the alpha rows for processors with AVX2,
// shared by the straight rows (memimg_rows.cpp) and the turned rows
// (memimg_turned_rows.cpp). Each gives exactly the scalar rule of
// memimg_rows.h. Only code compiled for the avx2 target may call them.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

#define TESRA_HAVE_AVX2_PATH 1

namespace tesra::image::avx2 {

#define TESRA_AVX2 __attribute__((target("avx2")))

// Eight A8R8G8B8 source pixels s over the eight X8R8G8B8 pixels at to.
TESRA_AVX2 inline void AlphaOver32(uint32_t* to, __m256i s) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a32 = _mm256_srli_epi32(s, 24);
  const __m256i clear = _mm256_cmpeq_epi32(a32, zero);
  if (static_cast<uint32_t>(_mm256_movemask_epi8(clear)) == 0xFFFFFFFFu) return;
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i opaque = _mm256_cmpeq_epi32(a32, _mm256_set1_epi32(255));
  __m256i result;
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
  if (static_cast<uint32_t>(_mm256_movemask_epi8(opaque)) == 0xFFFFFFFFu) {
    result = _mm256_or_si256(s, top);
  } else {
    const __m256i k256 = _mm256_set1_epi16(256);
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
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), result);
}

// Sixteen 16-bit alpha pixels (5-6-5 colour low, alpha in bits 16-23), the
// first eight in s0, over the sixteen R5G6B5 pixels at to.
TESRA_AVX2 inline void AlphaOver16(uint16_t* to, __m256i s0, __m256i s1) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  // Packing works within 128-bit halves; the permutation puts the pixels
  // back in order. Colours are sign-extended so the signed pack keeps them.
  const __m256i c = _mm256_permute4x64_epi64(
      _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(s0, 16), 16),
                         _mm256_srai_epi32(_mm256_slli_epi32(s1, 16), 16)),
      0xD8);
  const __m256i a = _mm256_permute4x64_epi64(
      _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(s0, 16), lowByte),
                         _mm256_and_si256(_mm256_srli_epi32(s1, 16), lowByte)),
      0xD8);
  const __m256i clear = _mm256_cmpeq_epi16(a, zero);
  if (static_cast<uint32_t>(_mm256_movemask_epi8(clear)) == 0xFFFFFFFFu) return;
  const __m256i opaque = _mm256_cmpeq_epi16(a, _mm256_set1_epi16(255));
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
  __m256i result;
  if (static_cast<uint32_t>(_mm256_movemask_epi8(opaque)) == 0xFFFFFFFFu) {
    result = c;
  } else {
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(256), a);
    const __m256i six = _mm256_set1_epi16(63);
    const __m256i five = _mm256_set1_epi16(31);
    auto mix = [&](__m256i df, __m256i sf) TESRA_AVX2 {
      return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(df, inverse), _mm256_mullo_epi16(sf, a)),
                               8);
    };
    const __m256i r = mix(_mm256_srli_epi16(d, 11), _mm256_srli_epi16(c, 11));
    const __m256i g = mix(_mm256_and_si256(_mm256_srli_epi16(d, 5), six),
                          _mm256_and_si256(_mm256_srli_epi16(c, 5), six));
    const __m256i b = mix(_mm256_and_si256(d, five), _mm256_and_si256(c, five));
    const __m256i mixed = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11),
                                                          _mm256_slli_epi16(g, 5)),
                                          b);
    result = _mm256_blendv_epi8(mixed, c, opaque);
  }
  result = _mm256_blendv_epi8(result, d, clear);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), result);
}

}  // namespace tesra::image::avx2

#endif
