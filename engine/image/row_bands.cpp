// The band workers. A split is posted as one atomic word holding its
// generation, its band count and the next band to take, so that a worker
// can only ever take a band of the split under way: taking is a
// compare-and-swap on that word, and the caller waits until every band is
// done before it posts the next split. Between splits a worker polls for a
// little while (a frame's draws come close together) and then sleeps on its
// own event.
//
// The threads and their events come from the platform layer's plain heap,
// never from the tracked allocator, and a worker only runs the row work it
// is handed, which takes nothing either: the tracked allocations of a run
// are the same whether a draw was split or not and whoever took its bands.
#include "engine/image/row_bands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/platform/system.h"

namespace tesra::image {

namespace {

constexpr int kMaxThreads = 16;
// Bands per thread: enough that a thread slowed by the system leaves its
// share to the others.
constexpr int kBandsPerThread = 4;
constexpr int kMinRowsPerBand = 8;
constexpr int kSpins = 4000;

constexpr int kGenerationShift = 40, kBandShift = 20;
constexpr uint64_t kField = (uint64_t{1} << 20) - 1;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

struct Pool {
  // generation << 40 | bands << 20 | next band.
  std::atomic<uint64_t> claim{0};
  std::atomic<int> done{0};
  std::atomic<bool> stopping{false};
  // Held by the thread posting a split or starting and stopping workers.
  std::atomic<bool> busy{false};
  // The split under way: written before it is posted, read by a worker only
  // once it holds one of its bands.
  RowWork work = nullptr;
  void* context = nullptr;
  int rows = 0;
  uint64_t generation = 0;
  // Threads drawing bands, the caller included (0: one per processor).
  // One by default: on the two busy processors measured, splitting made the
  // sprite pass slower (bench/README.md).
  int threadLimit = 1;
  std::atomic<int> workers{0};
  std::atomic<int64_t> owner{0};  // the process that started the workers
  platform::Thread* threads[kMaxThreads] = {};
  platform::Event* wake[kMaxThreads] = {};
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

bool TryHold(Pool& p) {
  bool expected = false;
  return p.busy.compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void Hold(Pool& p) {
  while (!TryHold(p)) platform::SleepMs(0);
}

void Release(Pool& p) { p.busy.store(false, std::memory_order_release); }

// True in a child forked from the process that started the workers: it has
// their records but not the threads.
bool Inherited(const Pool& p) {
  // The owner is stored before the worker count is published.
  return p.workers.load(std::memory_order_acquire) > 0 &&
         p.owner.load(std::memory_order_relaxed) != platform::CurrentProcessId();
}

// A forked child drops the parent's records without touching them: joining
// would wait on threads it does not have, and a split the parent had under
// way at the fork may have left the pool held.
void Forget(Pool& p) {
  for (int i = 0; i < kMaxThreads; ++i) {
    p.threads[i] = nullptr;
    p.wake[i] = nullptr;
  }
  p.workers.store(0, std::memory_order_relaxed);
  p.stopping.store(false, std::memory_order_relaxed);
  p.busy.store(false, std::memory_order_relaxed);
}

// Takes and draws bands of generation until none is left.
void TakeBands(Pool& p, uint64_t generation) {
  uint64_t word = p.claim.load(std::memory_order_acquire);
  for (;;) {
    if (word >> kGenerationShift != generation) return;
    const int band = static_cast<int>(word & kField);
    const int bands = static_cast<int>((word >> kBandShift) & kField);
    if (band >= bands) return;
    if (!p.claim.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      continue;
    const int first = static_cast<int>(int64_t{p.rows} * band / bands);
    const int end = static_cast<int>(int64_t{p.rows} * (band + 1) / bands);
    p.work(p.context, first, end);
    p.done.fetch_add(1, std::memory_order_release);
    word = p.claim.load(std::memory_order_acquire);
  }
}

uint32_t WorkerMain(void* argument) {
  Pool& p = ThePool();
  platform::Event* wake = p.wake[reinterpret_cast<intptr_t>(argument)];
  // The pool is held while workers start, so no split has been posted
  // since p.generation was last set: a split posted from here on is seen.
  uint64_t seen = p.claim.load(std::memory_order_acquire) >> kGenerationShift;
  auto posted = [&] {
    return p.stopping.load(std::memory_order_acquire) ||
           p.claim.load(std::memory_order_acquire) >> kGenerationShift != seen;
  };
  for (;;) {
    if (p.stopping.load(std::memory_order_acquire)) return 0;
    const uint64_t generation = p.claim.load(std::memory_order_acquire) >> kGenerationShift;
    if (generation != seen) {
      seen = generation;
      TakeBands(p, generation);
      continue;
    }
    bool moved = false;
    for (int spin = 0; spin < kSpins && !moved; ++spin) {
      Pause();
      moved = posted();
    }
    if (moved) continue;
    // Reset before the last look: a split posted after it sets the event
    // again, one posted before it is seen here.
    platform::ResetEvent(wake);
    if (posted()) continue;
    platform::WaitEvent(wake, UINT32_MAX);
  }
}

void StartWorkers(Pool& p) {
  const int processors = platform::LogicalProcessorCount();
  const int threads = std::clamp(p.threadLimit > 0 ? p.threadLimit : processors, 1, kMaxThreads);
  p.owner.store(platform::CurrentProcessId(), std::memory_order_relaxed);
  p.stopping.store(false, std::memory_order_relaxed);
  int started = 0;
  for (int i = 0; i < threads - 1; ++i) {
    p.wake[i] = platform::CreateEvent(false);
    if (!p.wake[i]) break;
    p.threads[i] = platform::StartThread(WorkerMain, reinterpret_cast<void*>(static_cast<intptr_t>(i)), nullptr);
    if (!p.threads[i]) {
      platform::DestroyEvent(p.wake[i]);
      p.wake[i] = nullptr;
      break;
    }
    started = i + 1;
  }
  p.workers.store(started, std::memory_order_release);
}

void StopWorkers(Pool& p) {
  const int workers = p.workers.load(std::memory_order_relaxed);
  p.stopping.store(true, std::memory_order_release);
  for (int i = 0; i < workers; ++i) platform::SetEvent(p.wake[i]);
  for (int i = 0; i < workers; ++i) {
    platform::JoinThread(p.threads[i]);
    platform::DestroyEvent(p.wake[i]);
    p.threads[i] = nullptr;
    p.wake[i] = nullptr;
  }
  p.workers.store(0, std::memory_order_relaxed);
  p.stopping.store(false, std::memory_order_relaxed);
}

}  // namespace

void RunRowsInBands(int rows, RowWork work, void* context) {
  if (rows <= 0) return;
  Pool& p = ThePool();
  if (rows < 2 * kMinRowsPerBand || p.workers.load(std::memory_order_relaxed) == 0 || Inherited(p) ||
      !TryHold(p)) {
    work(context, 0, rows);
    return;
  }
  const int workers = p.workers.load(std::memory_order_relaxed);
  const int bands = std::min({(workers + 1) * kBandsPerThread, rows / kMinRowsPerBand, static_cast<int>(kField)});
  if (workers == 0 || bands < 2) {
    Release(p);
    work(context, 0, rows);
    return;
  }
  p.work = work;
  p.context = context;
  p.rows = rows;
  p.done.store(0, std::memory_order_relaxed);
  p.generation = (p.generation + 1) & ((uint64_t{1} << (64 - kGenerationShift)) - 1);
  if (p.generation == 0) p.generation = 1;
  p.claim.store(p.generation << kGenerationShift | static_cast<uint64_t>(bands) << kBandShift,
                std::memory_order_release);
  for (int i = 0; i < workers; ++i) platform::SetEvent(p.wake[i]);
  TakeBands(p, p.generation);
  // The last bands are being drawn by workers: poll, then give the
  // processor away if one of them was put aside by the system.
  for (int spin = 0; p.done.load(std::memory_order_acquire) < bands; ++spin) {
    if (spin < kSpins) {
      Pause();
    } else {
      platform::SleepMs(0);
    }
  }
  Release(p);
}

int StartRowBandWorkers() {
  Pool& p = ThePool();
  if (Inherited(p)) Forget(p);
  Hold(p);
  if (p.workers.load(std::memory_order_relaxed) == 0) StartWorkers(p);
  const int workers = p.workers.load(std::memory_order_relaxed);
  Release(p);
  return workers;
}

void StopRowBandWorkers() {
  Pool& p = ThePool();
  if (Inherited(p)) {
    Forget(p);
    return;
  }
  Hold(p);
  if (p.workers.load(std::memory_order_relaxed) > 0) StopWorkers(p);
  Release(p);
}

void SetRowBandThreads(int n) {
  Pool& p = ThePool();
  if (Inherited(p)) Forget(p);
  Hold(p);
  p.threadLimit = std::clamp(n, 0, kMaxThreads);
  if (p.workers.load(std::memory_order_relaxed) > 0) {
    StopWorkers(p);
    StartWorkers(p);
  }
  Release(p);
}

int RowBandWorkers() {
  Pool& p = ThePool();
  return Inherited(p) ? 0 : p.workers.load(std::memory_order_relaxed);
}

}  // namespace tesra::image
