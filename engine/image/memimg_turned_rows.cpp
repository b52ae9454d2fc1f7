// Rows of a turned draw: the source pixels met along one destination row,
// gathered eight at a time with AVX2 where present and drawn straight away
// by the alpha steps, so that no intermediate buffer is written. A turned
// walk crosses source rows, which defeats the hardware's fetching ahead; the
// lines the row a few rows down will need are asked for as this one is drawn,
// so that a frame of many sprites waits on memory far less.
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
template <class Dst, void (*Draw)(Dst*, const uint32_t*, int)>
void ThroughBuffer(Dst* to, const TurnedRow& row, int count) {
  constexpr int kChunk = 64;
  uint32_t pixels[kChunk];
  for (int done = 0; done < count; done += kChunk) {
    const int n = std::min(kChunk, count - done);
    GatherTurnedRowScalar(pixels, Advanced(row, done), n);
    Draw(to + done, pixels, n);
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

// Eight source pixels (and the lines of the row ahead asked for), then the
// lanes moved on. Positions inside the source are below 2^31, so the logical
// shifts and the offsets stay exact.
TESRA_AVX2 inline __m256i GatherEight(const TurnedRow& row, Lanes* l) {
  const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(l->v, 18), l->pitch),
                                          _mm256_slli_epi32(_mm256_srli_epi32(l->u, 18), 2));
  if (row.aheadBytes != 0) {
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
    for (int k = 0; k < 8; ++k) PrefetchAhead(row, at[k]);
  }
  l->u = _mm256_add_epi32(l->u, l->stepU);
  l->v = _mm256_add_epi32(l->v, l->stepV);
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row.source), offset, 1);
}

TESRA_AVX2 void GatherTurnedRowAvx2(uint32_t* out, const TurnedRow& row, int count) {
  Lanes l = StartLanes(row);
  int i = 0;
  for (; i + 8 <= count; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), GatherEight(row, &l));
  GatherTurnedRowScalar(out + i, Advanced(row, i), count - i);
}

TESRA_AVX2 void TurnedAlphaRow32Avx2(uint32_t* to, const TurnedRow& row, int count) {
  Lanes l = StartLanes(row);
  int i = 0;
  for (; i + 8 <= count; i += 8) avx2::AlphaOver32(to + i, GatherEight(row, &l));
  ThroughBuffer<uint32_t, AlphaRow32Sse2>(to + i, Advanced(row, i), count - i);
}

TESRA_AVX2 void TurnedAlphaRow16Avx2(uint16_t* to, const TurnedRow& row, int count) {
  Lanes l = StartLanes(row);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i first = GatherEight(row, &l);
    avx2::AlphaOver16(to + i, first, GatherEight(row, &l));
  }
  ThroughBuffer<uint16_t, AlphaRow16Sse2>(to + i, Advanced(row, i), count - i);
}

#endif

}  // namespace

void GatherTurnedRow(uint32_t* out, const TurnedRow& row, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) return GatherTurnedRowAvx2(out, row, count);
#endif
  GatherTurnedRowScalar(out, row, count);
}

void TurnedAlphaRow32(uint32_t* to, const TurnedRow& row, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) return TurnedAlphaRow32Avx2(to, row, count);
#endif
  ThroughBuffer<uint32_t, AlphaRow32Sse2>(to, row, count);
}

void TurnedAlphaRow16(uint16_t* to, const TurnedRow& row, int count) {
#if defined(TESRA_HAVE_AVX2_PATH)
  if (core::CpuHasAvx2()) return TurnedAlphaRow16Avx2(to, row, count);
#endif
  ThroughBuffer<uint16_t, AlphaRow16Sse2>(to, row, count);
}

}  // namespace tesra::image
