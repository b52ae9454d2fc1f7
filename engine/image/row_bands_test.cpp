// Rows split into bands over worker threads: every row drawn exactly once,
// and large turned draws giving the same bytes on one thread and on several,
// at both depths, with every blend kind, colour key, alpha and mirroring.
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

#include "engine/image/memimg.h"

namespace tesra::image {
namespace {

class RowBandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetRowBandThreads(0);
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
    SetRowBandThreads(c.threads);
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
    // Many rows on several threads really are split.
    if (c.rows >= 100 && c.threads > 1) {
      EXPECT_GT(counted.calls.load(), 1) << c.rows << " rows";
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
            SetRowBandThreads(run == 0 ? 1 : 4);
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

// Workers stopped (as at the engine's end) start again on the next split.
TEST_F(RowBandsTest, StoppedWorkersStartAgain) {
  SetRowBandThreads(3);
  for (int round = 0; round < 3; ++round) {
    Counted counted;
    counted.rows = 500;
    counted.hits.reset(new std::atomic<int>[500]());
    RunRowsInBands(500, CountRows, &counted);
    for (int row = 0; row < 500; ++row) ASSERT_EQ(1, counted.hits[row].load()) << "round " << round;
    EXPECT_GT(counted.calls.load(), 1) << "round " << round;
    StopRowBandWorkers();
  }
}

// A child forked while the workers run has none of them: its splits are
// drawn by the caller alone and stopping must not wait on the parent's
// threads. The alarm turns a hang into a failed child.
TEST_F(RowBandsTest, ForkedChildDrawsAndStopsWithoutTheParentsWorkers) {
  SetRowBandThreads(3);
  Counted parent;
  parent.rows = 200;
  parent.hits.reset(new std::atomic<int>[200]());
  RunRowsInBands(200, CountRows, &parent);
  ASSERT_GT(parent.calls.load(), 1);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(30);
    Counted c;
    c.rows = 200;
    c.hits.reset(new std::atomic<int>[200]());
    RunRowsInBands(200, CountRows, &c);
    bool everyRowOnce = c.badRange.load() == 0;
    for (int k = 0; k < 200; ++k) everyRowOnce = everyRowOnce && c.hits[k].load() == 1;
    StopRowBandWorkers();
    _exit(everyRowOnce ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tesra::image
