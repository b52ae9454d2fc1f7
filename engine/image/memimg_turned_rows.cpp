// Rows of a turned draw: the source pixels met along one destination row,
// gathered eight at a time with AVX2 where present and drawn straight away
// by the row rules of memimg_rows.h, so that no intermediate buffer is
// written. One 32-bit gather per pixel serves the colour and the alpha or key
// test alike. A row's last few pixels take a gather masked to them and go
// through an eight- or sixteen-pixel buffer, so that they get the same vector
// steps instead of a scalar loop; the masked-off lanes read nothing.
//
// A turned walk crosses source rows, which defeats the hardware's fetching
// ahead, and a frame's sprites do not stay in a core's cache from one frame
// to the next; the lines the row a few rows down will need are asked for as
// this one is drawn, so that a frame of many sprites waits on memory far
// less.
#include <algorithm>
#include <cstring>

#include "engine/core/cpu_dispatch.h"
#include "engine/image/memimg_rows.h"
#include "engine/image/memimg_rows_avx2.h"

namespace tesra::image {

namespace {

// A hint only: the address may lie outside the source (a prefetch never
// faults), so it is formed as an integer.
inline void PrefetchAhead(const TurnedRow& row, int64_t offset) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(row.source) +
                                                   static_cast<uintptr_t>(offset + row.aheadBytes)),
                     0, 3);
}

void GatherTurnedRowScalar(uint32_t* out, const TurnedRow& row, int count) {
  uint32_t u = row.u, v = row.v;
  for (int i = 0; i < count; ++i, u += row.du, v += row.dv) {
    const size_t at = static_cast<size_t>(v >> 18) * static_cast<size_t>(row.pitch) +
                      (static_cast<size_t>(u >> 18) << 2);
    if (row.aheadBytes != 0) PrefetchAhead(row, static_cast<int64_t>(at));
    memcpy(out + i, row.source + at, 4);
  }
}

// The row from its pixel i on.
TurnedRow Advanced(const TurnedRow& row, int i) {
  TurnedRow rest = row;
  rest.u += row.du * static_cast<uint32_t>(i);
  rest.v += row.dv * static_cast<uint32_t>(i);
  return rest;
}

// Without AVX2: through a short buffer into the straight row loops.
template <class Dst, class Draw>
void ThroughBuffer(Dst* to, const TurnedRow& row, int count, Draw draw) {
  constexpr int kChunk = 64;
  uint32_t pixels[kChunk];
  for (int done = 0; done < count; done += kChunk) {
    const int n = std::min(kChunk, count - done);
    GatherTurnedRowScalar(pixels, Advanced(row, done), n);
    draw(to + done, pixels, n);
  }
}

#if defined(TESRA_HAVE_AVX2_PATH)

// The positions of pixels i .. i + 7 and their step to the next eight.
struct Lanes {
  __m256i u, v, stepU, stepV, pitch;
};

TESRA_AVX2 Lanes StartLanes(const TurnedRow& row) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  Lanes l;
  l.u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(row.u)),
                         _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(row.du))));
  l.v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(row.v)),
                         _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(row.dv))));
  l.stepU = _mm256_set1_epi32(static_cast<int>(row.du * 8u));
  l.stepV = _mm256_set1_epi32(static_cast<int>(row.dv * 8u));
  l.pitch = _mm256_set1_epi32(row.pitch);
  return l;
}

// Byte offsets of the lanes' source pixels (and the lines of the row ahead
// asked for), then the lanes moved on. Positions inside the source are below
// 2^31, so the logical shifts and the offsets stay exact; lanes past a row's
// end may hold anything, and are never read.
TESRA_AVX2 inline __m256i NextOffsets(const TurnedRow& row, Lanes* l) {
  const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(l->v, 18), l->pitch),
                                          _mm256_slli_epi32(_mm256_srli_epi32(l->u, 18), 2));
  if (row.aheadBytes != 0) {
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
    for (int k = 0; k < 8; ++k) PrefetchAhead(row, at[k]);
  }
  l->u = _mm256_add_epi32(l->u, l->stepU);
  l->v = _mm256_add_epi32(l->v, l->stepV);
  return offset;
}

TESRA_AVX2 inline __m256i GatherEight(const TurnedRow& row, Lanes* l) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row.source), NextOffsets(row, l), 1);
}

// The first n (below eight) lanes gathered, the others 0.
TESRA_AVX2 inline __m256i GatherFirst(const TurnedRow& row, Lanes* l, int n) {
  const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(row.source),
                                     NextOffsets(row, l), mask, 1);
}

// Draws a row: step(to, s) for each full eight pixels, then the tail of n
// pixels through an eight-pixel buffer holding the destination's pixels.
template <class Step>
TESRA_AVX2 inline void EightAtATime(uint32_t* to, const TurnedRow& row, int count, Step step) {
  Lanes l = StartLanes(row);
  int i = 0;
  for (; i + 8 <= count; i += 8) step(to + i, GatherEight(row, &l));
  if (i < count) {
    const int n = count - i;
    alignas(32) uint32_t tail[8] = {};
    memcpy(tail, to + i, static_cast<size_t>(n) * 4);
    step(tail, GatherFirst(row, &l, n));
    memcpy(to + i, tail, static_cast<size_t>(n) * 4);
  }
}

TESRA_AVX2 void TurnedCopyRow32Avx2(uint32_t* to, const TurnedRow& row, int count) {
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  EightAtATime(to, row, count, [top](uint32_t* at, __m256i s) TESRA_AVX2 {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_or_si256(s, top));
  });
}

// The tail's masked-off lanes gather 0, which may be the key: they keep the
// buffer's pixels either way and are not written back.
TESRA_AVX2 void TurnedKeyRow32Avx2(uint32_t* to, const TurnedRow& row, int count, uint32_t key) {
  const __m256i top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key));
  EightAtATime(to, row, count, [top, k](uint32_t* at, __m256i s) TESRA_AVX2 {
    const __m256i skip = _mm256_cmpeq_epi32(s, k);
    const uint32_t skipped = static_cast<uint32_t>(_mm256_movemask_epi8(skip));
    if (skipped == 0xFFFFFFFFu) return;
    __m256i result = _mm256_or_si256(s, top);
    if (skipped != 0) {
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      result = _mm256_blendv_epi8(result, d, skip);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), result);
  });
}

// Masked-off lanes gather alpha 0 and leave the buffer alone.
TESRA_AVX2 void TurnedAlphaRow32Avx2(uint32_t* to, const TurnedRow& row, int count) {
  EightAtATime(to, row, count, [](uint32_t* at, __m256i s) TESRA_AVX2 { avx2::AlphaOver32(at, s); });
}

TESRA_AVX2 void TurnedAlphaRow16Avx2(uint16_t* to, const TurnedRow& row, int count) {
  Lanes l = StartLanes(row);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i first = GatherEight(row, &l);
    avx2::AlphaOver16(to + i, first, GatherEight(row, &l));
  }
  if (i < count) {
    const int n = count - i;
    alignas(32) uint16_t tail[16] = {};
    memcpy(tail, to + i, static_cast<size_t>(n) * 2);
    const __m256i first = n >= 8 ? GatherEight(row, &l) : GatherFirst(row, &l, n);
    const __m256i second = n > 8 ? GatherFirst(row, &l, n - 8) : _mm256_setzero_si256();
    avx2::AlphaOver16(tail, first, second);
    memcpy(to + i, tail, static_cast<size_t>(n) * 2);
  }
}

#endif

}  // namespace

void TurnedCopyRow32(uint32_t* to, const TurnedRow& row, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) return TurnedCopyRow32Avx2(to, row, count);
#endif
  ThroughBuffer(to, row, count, CopyRow32);
}

void TurnedKeyRow32(uint32_t* to, const TurnedRow& row, int count, uint32_t key) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) return TurnedKeyRow32Avx2(to, row, count, key);
#endif
  ThroughBuffer(to, row, count, [key](uint32_t* at, const uint32_t* from, int n) { KeyRow32(at, from, n, key); });
}

void TurnedAlphaRow32(uint32_t* to, const TurnedRow& row, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) return TurnedAlphaRow32Avx2(to, row, count);
#endif
  ThroughBuffer(to, row, count, AlphaRow32Sse2);
}

void TurnedAlphaRow16(uint16_t* to, const TurnedRow& row, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) return TurnedAlphaRow16Avx2(to, row, count);
#endif
  ThroughBuffer(to, row, count, AlphaRow16Sse2);
}

}  // namespace tesra::image
