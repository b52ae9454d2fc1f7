// The tracked allocator against plain malloc/free, and the engine's random
// generator against std::mt19937.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "engine/tesra.h"

namespace {

// Allocates and frees one block at a time, so at most one block of this benchmark is live.
void BM_TrackedAllocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = AllocMemory(size, "", __LINE__);
    benchmark::DoNotOptimize(p);
    FreeMemory(p);
  }
}
BENCHMARK(BM_TrackedAllocFree)->Arg(16)->Arg(256)->Arg(65536);

void BM_MallocFree(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = malloc(size);
    // Lets the pointer escape; otherwise the compiler may remove the malloc and free pair
    // altogether.
    benchmark::DoNotOptimize(p);
    free(p);
  }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256)->Arg(65536);

// A list of live blocks, as the engine has during play, freed newest first.
void BM_TrackedAllocBurst(benchmark::State& state) {
  // All 256 blocks are live before the first is freed, unlike the single-block benchmarks. One
  // iteration therefore stands for 256 allocations and 256 frees.
  void* blocks[256];
  for (auto _ : state) {
    for (void*& b : blocks) b = AllocMemory(64, "", __LINE__);
    for (int i = 255; i >= 0; --i) FreeMemory(blocks[i]);
  }
}
BENCHMARK(BM_TrackedAllocBurst);

void BM_MallocBurst(benchmark::State& state) {
  void* blocks[256];
  for (auto _ : state) {
    for (void*& b : blocks) {
      b = malloc(64);
      benchmark::DoNotOptimize(b);
    }
    for (int i = 255; i >= 0; --i) free(blocks[i]);
  }
}
BENCHMARK(BM_MallocBurst);

void BM_NextRandom32(benchmark::State& state) {
  // Seeded outside the loop, so only drawing numbers is timed.
  SeedRandom(4357);
  for (auto _ : state) benchmark::DoNotOptimize(NextRandom32());
}
BENCHMARK(BM_NextRandom32);

void BM_StdMt19937(benchmark::State& state) {
  std::mt19937 generator(4357);
  for (auto _ : state) benchmark::DoNotOptimize(generator());
}
BENCHMARK(BM_StdMt19937);

void BM_RandomUpTo(benchmark::State& state) {
  // Starts from the same seed as BM_NextRandom32, so the two figures can be set side by side to
  // see what the bounded call costs.
  SeedRandom(4357);
  for (auto _ : state) benchmark::DoNotOptimize(RandomUpTo(99));
}
BENCHMARK(BM_RandomUpTo);

}  // namespace

BENCHMARK_MAIN();
