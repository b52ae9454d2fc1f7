// Row loops of the most common draws, four or eight pixels per step with
// SSE2 where the compiler offers it: solid fills, opaque copies, colour-key
// copies and 32-bit alpha over. Each gives exactly the per-pixel pipeline's
// result; the scalar tails and fallbacks are that pipeline's arithmetic.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesra::image {

inline void FillRow16(uint16_t* to, int count, uint16_t value) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi16(static_cast<short>(value));
  for (; i + 8 <= count; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
#endif
  for (; i < count; ++i) to[i] = value;
}

inline void FillRow32(uint32_t* to, int count, uint32_t value) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
#endif
  for (; i < count; ++i) to[i] = value;
}

// 32-bit opaque copy; the spare top byte is set.
inline void CopyRow32(uint32_t* to, const uint32_t* from, int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(s, top));
  }
#endif
  for (; i < count; ++i) to[i] = from[i] | 0xFF000000u;
}

// Pixels equal to key are left alone.
inline void KeyRow16(uint16_t* to, const uint16_t* from, int count, uint16_t key) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi16(static_cast<short>(key));
  for (; i + 8 <= count; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i skip = _mm_cmpeq_epi16(s, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, s)));
  }
#endif
  for (; i < count; ++i)
    if (from[i] != key) to[i] = from[i];
}

inline void KeyRow32(uint32_t* to, const uint32_t* from, int count, uint32_t key) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi32(static_cast<int>(key));
  const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i skip = _mm_cmpeq_epi32(s, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, _mm_or_si128(s, top))));
  }
#endif
  for (; i < count; ++i)
    if (from[i] != key) to[i] = from[i] | 0xFF000000u;
}

// A8R8G8B8 over X8R8G8B8: alpha 0 leaves the pixel, 255 copies the source,
// otherwise each channel becomes (D x (256 - a) + S x a) >> 8. Eight pixels
// per step on processors with AVX2 (memimg_rows.cpp), else four.
void AlphaRow32(uint32_t* to, const uint32_t* from, int count);

inline void AlphaRow32Sse2(uint32_t* to, const uint32_t* from, int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i full = _mm_set1_epi32(255);
  const __m128i k256 = _mm_set1_epi16(256);
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i a32 = _mm_srli_epi32(s, 24);
    const __m128i clear = _mm_cmpeq_epi32(a32, zero);
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    const __m128i opaque = _mm_cmpeq_epi32(a32, full);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    __m128i result;
    if (_mm_movemask_epi8(opaque) == 0xFFFF) {
      result = _mm_or_si128(s, top);
    } else {
      const __m128i a2 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));  // a in both halves
      const __m128i aLow = _mm_unpacklo_epi32(a2, a2);                // pixels 0, 1
      const __m128i aHigh = _mm_unpackhi_epi32(a2, a2);               // pixels 2, 3
      const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero),
                                                                       _mm_sub_epi16(k256, aLow)),
                                                       _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLow)),
                                         8);
      const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero),
                                                                        _mm_sub_epi16(k256, aHigh)),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHigh)),
                                          8);
      const __m128i mixed = _mm_packus_epi16(low, high);
      result = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, mixed));
      result = _mm_or_si128(result, top);
    }
    result = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, result));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), result);
  }
#endif
  for (; i < count; ++i) {
    const uint32_t s = from[i];
    const uint32_t a = s >> 24;
    if (a == 0) continue;
    if (a == 255) {
      to[i] = s | 0xFF000000u;
      continue;
    }
    const uint32_t d = to[i];
    const uint32_t rb = (((d & 0xFF00FF) * (256 - a) + (s & 0xFF00FF) * a) >> 8) & 0xFF00FF;
    const uint32_t g = (((d & 0xFF00) * (256 - a) + (s & 0xFF00) * a) >> 8) & 0xFF00;
    to[i] = rb | g | 0xFF000000u;
  }
}

// 16-bit alpha pixels (5-6-5 colour low, alpha in bits 16-23) over R5G6B5:
// the same rule per 5-, 6- and 5-bit field.
inline uint32_t AlphaField(uint32_t d, uint32_t s, uint32_t a) {
  return (d * (256 - a) + s * a) >> 8;
}

// Sixteen pixels per step on processors with AVX2 (memimg_rows.cpp), else eight.
void AlphaRow16(uint16_t* to, const uint32_t* from, int count);

inline void AlphaRow16Sse2(uint16_t* to, const uint32_t* from, int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i k256 = _mm_set1_epi16(256);
  const __m128i lowByte = _mm_set1_epi32(0xFF);
  const __m128i six = _mm_set1_epi16(63);
  const __m128i five = _mm_set1_epi16(31);
  for (; i + 8 <= count; i += 8) {
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4));
    // Low halves sign-extended so that the signed pack keeps them exactly.
    const __m128i c = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(s0, 16), 16),
                                      _mm_srai_epi32(_mm_slli_epi32(s1, 16), 16));
    const __m128i a = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), lowByte),
                                      _mm_and_si128(_mm_srli_epi32(s1, 16), lowByte));
    const __m128i clear = _mm_cmpeq_epi16(a, zero);
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    const __m128i opaque = _mm_cmpeq_epi16(a, full);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i inverse = _mm_sub_epi16(k256, a);
    auto mix = [&](__m128i df, __m128i sf) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(df, inverse), _mm_mullo_epi16(sf, a)), 8);
    };
    const __m128i r = mix(_mm_srli_epi16(d, 11), _mm_srli_epi16(c, 11));
    const __m128i g = mix(_mm_and_si128(_mm_srli_epi16(d, 5), six),
                          _mm_and_si128(_mm_srli_epi16(c, 5), six));
    const __m128i b = mix(_mm_and_si128(d, five), _mm_and_si128(c, five));
    const __m128i mixed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
    __m128i result = _mm_or_si128(_mm_and_si128(opaque, c), _mm_andnot_si128(opaque, mixed));
    result = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, result));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), result);
  }
#endif
  for (; i < count; ++i) {
    const uint32_t s = from[i];
    const uint32_t a = (s >> 16) & 0xFF;
    if (a == 0) continue;
    if (a == 255) {
      to[i] = static_cast<uint16_t>(s);
      continue;
    }
    const uint32_t d = to[i];
    to[i] = static_cast<uint16_t>(AlphaField(d >> 11, (s >> 11) & 31, a) << 11 |
                                  AlphaField((d >> 5) & 63, (s >> 5) & 63, a) << 5 |
                                  AlphaField(d & 31, s & 31, a));
  }
}

// One destination row of a turned draw: the source pixel of column i is
// at column (u + i x du) >> 18 and row (v + i x dv) >> 18 of source (pitch
// bytes per row), the positions taken in 32-bit wrap-around arithmetic. Whoever
// makes one guarantees that every position of the row lies inside the source
// and that every byte offset of a pixel is below 2^31.
struct TurnedRow {
  const uint8_t* source;
  int pitch;
  uint32_t u, v, du, dv;
  // Byte distance from a pixel's source position to where the row a few
  // rows further down will read: those lines are asked for while this row is
  // drawn, since the hardware cannot foresee a turned walk. 0: none.
  int64_t aheadBytes;
};

// The row's 32-bit source pixels drawn by CopyRow32, KeyRow32, AlphaRow32
// and AlphaRow16 without an intermediate buffer where AVX2 gathers are
// present (memimg_turned_rows.cpp).
void TurnedCopyRow32(uint32_t* to, const TurnedRow& row, int count);
void TurnedKeyRow32(uint32_t* to, const TurnedRow& row, int count, uint32_t key);
void TurnedAlphaRow32(uint32_t* to, const TurnedRow& row, int count);
void TurnedAlphaRow16(uint16_t* to, const TurnedRow& row, int count);

}  // namespace tesra::image
