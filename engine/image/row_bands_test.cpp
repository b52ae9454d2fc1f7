// Rows split into bands over worker threads: every row drawn exactly once,
// large turned draws giving the same bytes and taking the same tracked
// allocations on one thread and on several, at both depths, with every blend
// kind, colour key, alpha and mirroring; workers only where started, and a
// forked child that never waits on its parent's.
#include "engine/image/row_bands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/image/memimg.h"

namespace tesra::image {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// n threads drawing bands, the caller included, running from now on.
void UseThreads(int n) {
  SetRowBandThreads(n);
  StartRowBandWorkers();
}

class RowBandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    tesra::core::SetHeapFailureCountdown(0);
    SetRowBandThreads(1);  // the default
    StopRowBandWorkers();
  }
};

struct Counted {
  std::unique_ptr<std::atomic<int>[]> hits;
  int rows;
  std::atomic<int> calls{0};
  std::atomic<int> badRange{0};
  bool nest = false;
};

void CountRows(void* context, int first, int end) {
  auto& c = *static_cast<Counted*>(context);
  c.calls.fetch_add(1);
  if (first < 0 || end > c.rows || first >= end) c.badRange.fetch_add(1);
  for (int row = first; row < end && row >= 0 && row < c.rows; ++row) {
    if (c.nest) {
      // A split made from inside a band is drawn by its caller alone.
      Counted inner;
      inner.rows = 40;
      inner.hits.reset(new std::atomic<int>[40]());
      RunRowsInBands(40, CountRows, &inner);
      if (inner.calls.load() != 1 || inner.badRange.load() != 0) c.badRange.fetch_add(1);
      for (int k = 0; k < 40; ++k)
        if (inner.hits[k].load() != 1) c.badRange.fetch_add(1);
    }
    c.hits[row].fetch_add(1);
  }
}

TEST_F(RowBandsTest, EveryRowOnceWhateverTheThreads) {
  const struct {
    int rows, threads;
    bool nest;
  } kCases[] = {{0, 4, false},   {1, 4, false},  {15, 4, false}, {16, 2, false},   {17, 3, false},
                {100, 1, false}, {100, 2, false}, {100, 8, false}, {1000, 3, false}, {4097, 16, false},
                {257, 4, true},  {64, 2, true}};
  for (const auto& c : kCases) {
    UseThreads(c.threads);
    EXPECT_EQ(RowBandWorkers(), c.threads - 1);
    Counted counted;
    counted.rows = c.rows;
    counted.nest = c.nest;
    counted.hits.reset(new std::atomic<int>[static_cast<size_t>(c.rows) + 1]());
    RunRowsInBands(c.rows, CountRows, &counted);
    for (int row = 0; row < c.rows; ++row)
      ASSERT_EQ(1, counted.hits[row].load()) << c.rows << " rows, " << c.threads << " threads, row " << row;
    EXPECT_EQ(0, counted.badRange.load()) << c.rows << " rows, " << c.threads << " threads";
    if (c.rows == 0) {
      EXPECT_EQ(0, counted.calls.load());
    }
    // Many rows on several threads really are split; one thread never is.
    if (c.rows >= 100 && c.threads > 1) {
      EXPECT_GT(counted.calls.load(), 1) << c.rows << " rows";
    }
    if (c.threads == 1 && c.rows > 0) {
      EXPECT_EQ(counted.calls.load(), 1) << c.rows << " rows";
    }
  }
}

// A source of every kind a turned draw takes: A8R8G8B8 or 5-6-5 with
// alpha, plain or keyed (the key now and then), alpha mostly 0 or 255.
void FillSource(MEMIMG* image, std::mt19937* rng, bool alpha) {
  const bool sixteen = image->base->colorType == 0;
  const int bytes = sixteen && !alpha ? 2 : 4;
  const uint32_t key = image->base->transparentColor;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      uint32_t v = static_cast<uint32_t>((*rng)());
      if (alpha) {
        const uint32_t pick = v % 4;
        const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : (v >> 8) & 255;
        v = sixteen ? ((v >> 16) & 0xFFFF) | a << 16 : (v & 0xFFFFFF) | a << 24;
      } else if (v % 5 == 0) {
        v = key;
      } else if (sixteen) {
        v &= 0xFFFF;
      }
      memcpy(image->pixels + static_cast<size_t>(y) * image->base->pitch + static_cast<size_t>(x) * bytes, &v,
             static_cast<size_t>(bytes));
    }
}

TEST_F(RowBandsTest, LargeTurnedDrawsSameOnOneThreadAndOnMany) {
  const struct {
    int mode, param;
    bool bright;
  } kStates[] = {{0, 255, false}, {1, 128, false}, {2, 200, false}, {3, 90, false},
                 {4, 255, false}, {0, 255, true},  {11, 170, false}};
  std::mt19937 rng(4242);
  int cases = 0, changedCases = 0;
  for (int type = 0; type <= 1; ++type)
    for (int alpha = 0; alpha <= 1; ++alpha)
      for (int transparent = 0; transparent <= 1; ++transparent)
        for (const auto& st : kStates) {
          MEMIMG source{};
          ASSERT_EQ(0, CreateMemImg(&source, 301, 203, -1, type, 0, alpha, 0, nullptr));
          source.base->transparentColor = type == 0 ? 0xF81F : 0xFFFF00FF;
          FillSource(&source, &rng, alpha != 0);
          const double angle = std::uniform_real_distribution<double>(-7.0, 7.0)(rng);
          const double scale = std::uniform_real_distribution<double>(0.6, 2.2)(rng);
          const int mirror = static_cast<int>(rng() % 2);
          const int cx = static_cast<int>(rng() % 640), cy = static_cast<int>(rng() % 480);
          std::vector<uint8_t> results[2];
          std::vector<uint8_t> initial;
          for (int run = 0; run < 2; ++run) {
            UseThreads(run == 0 ? 1 : 4);
            InitializeMemImgTables();
            MemImgDrawState d = DefaultMemImgDrawState();
            UseMemImgDrawState(&d);
            d.blendMode = st.mode;
            d.blendParam = st.param;
            if (st.bright) {
              d.brightRed = 200;
              d.brightGreen = 30;
              d.brightBlue = 255;
            }
            MEMIMG dest{};
            ASSERT_EQ(0, CreateMemImg(&dest, 640, 480, -1, type, 0, 0, 0, nullptr));
            std::mt19937 fill(static_cast<uint32_t>(cases));
            for (size_t i = 0; i < static_cast<size_t>(dest.base->pitch) * 480; ++i)
              dest.pixels[i] = static_cast<uint8_t>(fill());
            if (run == 0) initial.assign(dest.pixels, dest.pixels + static_cast<size_t>(dest.base->pitch) * 480);
            DrawMemImgRotated(&dest, &source, cx, cy, scale, angle, transparent, mirror, nullptr);
            UseMemImgDrawState(nullptr);
            results[run].assign(dest.pixels, dest.pixels + static_cast<size_t>(dest.base->pitch) * 480);
            ReleaseMemImg(&dest);
          }
          ReleaseMemImg(&source);
          ++cases;
          changedCases += results[0] != initial;
          ASSERT_TRUE(results[0] == results[1])
              << "type " << type << " alpha " << alpha << " transparent " << transparent << " mode " << st.mode
              << " bright " << st.bright << " angle " << angle << " scale " << scale << " mirror " << mirror;
        }
  // The draws must really draw, or the comparison would prove nothing.
  EXPECT_GT(changedCases, cases * 3 / 4);
}

// Workers run only between a start and a stop (the engine's): a split
// never starts them itself, and stopped ones start again.
TEST_F(RowBandsTest, WorkersRunOnlyBetweenStartAndStop) {
  SetRowBandThreads(3);
  StopRowBandWorkers();
  for (int round = 0; round < 3; ++round) {
    for (bool started : {false, true}) {
      if (started) {
        EXPECT_EQ(StartRowBandWorkers(), 2);
        EXPECT_EQ(StartRowBandWorkers(), 2) << "a second start adds no workers";
      }
      EXPECT_EQ(RowBandWorkers(), started ? 2 : 0);
      Counted counted;
      counted.rows = 500;
      counted.hits.reset(new std::atomic<int>[500]());
      RunRowsInBands(500, CountRows, &counted);
      for (int row = 0; row < 500; ++row) ASSERT_EQ(1, counted.hits[row].load()) << "round " << round;
      if (started) {
        EXPECT_GT(counted.calls.load(), 1) << "round " << round;
      } else {
        EXPECT_EQ(counted.calls.load(), 1) << "round " << round << ": a split started workers";
      }
    }
    StopRowBandWorkers();
    EXPECT_EQ(RowBandWorkers(), 0);
  }
}

// A large turned draw takes the same tracked allocations split or whole, in
// the same order, so that a run allocates the same whatever the sizes of its
// draws; when that allocation is refused, neither way draws anything.
TEST_F(RowBandsTest, SplitAndWholeTurnedDrawsTakeTheSameTrackedAllocations) {
  std::mt19937 rng(77);
  for (int type = 0; type <= 1; ++type)
    for (int alpha = 0; alpha <= 1; ++alpha) {
      MEMIMG source{};
      ASSERT_EQ(0, CreateMemImg(&source, 301, 203, -1, type, 0, alpha, 0, nullptr));
      source.base->transparentColor = type == 0 ? 0xF81F : 0xFFFF00FF;
      FillSource(&source, &rng, alpha != 0);
      MEMIMG dest{};
      ASSERT_EQ(0, CreateMemImg(&dest, 640, 480, -1, type, 0, 0, 0, nullptr));
      const size_t bytes = static_cast<size_t>(dest.base->pitch) * 480;
      InitializeMemImgTables();
      MemImgDrawState d = DefaultMemImgDrawState();
      UseMemImgDrawState(&d);
      int taken[2] = {};
      bool drew[2] = {};
      for (int run = 0; run < 2; ++run) {
        UseThreads(run == 0 ? 1 : 4);
        memset(dest.pixels, 0x5A, bytes);
        const std::vector<uint8_t> before(dest.pixels, dest.pixels + bytes);
        const int kHuge = 1 << 30;
        tesra::core::SetHeapFailureCountdown(kHuge);
        DrawMemImgRotated(&dest, &source, 320, 240, 1.7, 0.4, 1, 0, nullptr);
        taken[run] = kHuge - tesra::core::HeapFailureCountdown();
        drew[run] = memcmp(before.data(), dest.pixels, bytes) != 0;
        // The first allocation refused: nothing drawn, nothing left taken.
        const uint32_t blocks = tesra::core::LiveBlockCount();
        tesra::core::SetHeapFailureCountdown(1);
        memcpy(dest.pixels, before.data(), bytes);
        DrawMemImgRotated(&dest, &source, 320, 240, 1.7, 0.4, 1, 0, nullptr);
        const bool refused = tesra::core::HeapFailureCountdown() == 0;
        tesra::core::SetHeapFailureCountdown(0);
        EXPECT_TRUE(refused) << "run " << run << ": the draw asked for no memory";
        EXPECT_EQ(memcmp(before.data(), dest.pixels, bytes), 0)
            << "run " << run << ": drawn without its allocation";
        EXPECT_EQ(tesra::core::LiveBlockCount(), blocks);
      }
      UseMemImgDrawState(nullptr);
      ReleaseMemImg(&dest);
      ReleaseMemImg(&source);
      EXPECT_TRUE(drew[0] && drew[1]) << "type " << type << " alpha " << alpha;
      EXPECT_EQ(taken[0], taken[1]) << "type " << type << " alpha " << alpha;
    }
}

// A child forked while the workers run has none of them: its splits are
// drawn by the caller alone, stopping must not wait on the parent's
// threads, and a start in the child gives it workers of its own. The alarm
// turns a hang into a failed child.
TEST_F(RowBandsTest, ForkedChildDrawsWithoutTheParentsWorkersAndStartsItsOwn) {
  UseThreads(3);
  Counted parent;
  parent.rows = 200;
  parent.hits.reset(new std::atomic<int>[200]());
  RunRowsInBands(200, CountRows, &parent);
  ASSERT_GT(parent.calls.load(), 1);
  for (bool startInChild : {false, true}) {
    // ThreadSanitizer ends a child of a threaded process that starts a thread.
    if (startInChild && kThreadSanitizer) continue;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(30);
      if (RowBandWorkers() != 0) _exit(4);
      if (startInChild && StartRowBandWorkers() != 2) _exit(5);
      Counted c;
      c.rows = 200;
      c.hits.reset(new std::atomic<int>[200]());
      RunRowsInBands(200, CountRows, &c);
      bool everyRowOnce = c.badRange.load() == 0;
      for (int k = 0; k < 200; ++k) everyRowOnce = everyRowOnce && c.hits[k].load() == 1;
      if (!everyRowOnce) _exit(3);
      if (startInChild ? c.calls.load() < 2 : c.calls.load() != 1) _exit(6);
      StopRowBandWorkers();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << (startInChild ? "started in the child" : "parent's workers only");
  }
  // The parent's workers are untouched by what the children did.
  EXPECT_EQ(RowBandWorkers(), 2);
  Counted after;
  after.rows = 200;
  after.hits.reset(new std::atomic<int>[200]());
  RunRowsInBands(200, CountRows, &after);
  EXPECT_GT(after.calls.load(), 1);
}

}  // namespace
}  // namespace tesra::image
