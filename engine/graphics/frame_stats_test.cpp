// Frame statistics: the percentile arithmetic on made-up frame times, what
// the engine counts per frame on both render paths, the summary in the log,
// and the overlay (drawn when asked, nothing when not, the game's state kept).
#include "engine/graphics/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/platform/frame_overlay_request.h"
#include "engine/platform/present.h"
#include "tests/support/graphics_test_support.h"
#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

using graphics::FrameTimes;

// The reference answer for Percentile, taken from the sorted times themselves instead of a
// histogram. The rank counts from 1: for 10000 and 30000, 50% gives ceil(1.0) = 1 and so 10000,
// while 90% gives ceil(1.8) = 2 and so 30000. The list must not be empty and percent must not
// exceed 100, or the index falls outside it.
uint64_t NearestRank(std::vector<uint64_t> times, double percent) {
  std::sort(times.begin(), times.end());
  size_t rank = static_cast<size_t>(std::max(1.0, std::ceil(percent / 100.0 * times.size())));
  return times[rank - 1];
}

TEST(FrameTimes, PercentilesMeanAndWorstMatchTheSortedTimes) {
  struct Case {
    const char* name;
    std::vector<uint64_t> times;
  };
  std::vector<uint64_t> steady(1000, 16667);
  std::vector<uint64_t> spikes(1000, 16667);
  // Indices 0, 37, ... 999 make 28 spikes in 1000 frames, 2.8%. The 95th percentile therefore
  // still lands on a steady frame, while the 99th (rank 990, past the 972 steady ones) lands among
  // the spikes.
  for (size_t i = 0; i < spikes.size(); i += 37) spikes[i] = 33334 + i;
  std::vector<uint64_t> ramp;
  // The values pass 100000 us, where the histogram changes from 50 us to 1000 us steps, so ranks
  // are looked up on both sides of that border.
  for (uint64_t i = 1; i <= 997; ++i) ramp.push_back(i * 1013 % 250000);  // up to a quarter second, unordered
  std::vector<uint64_t> stalls(500, 8000);
  stalls[3] = 5'000'000;  // beyond the histogram
  stalls[400] = 1'500'000;
  // This one falls in a coarse step: (150123 - 100000) / 1000 = 50, so step 2050, which ends at
  // 151000.
  stalls[401] = 150'123;
  const Case cases[] = {
      {"one frame", {20000}},
      {"two frames", {10000, 30000}},
      {"steady 60 Hz", steady},
      {"spikes every 37th frame", spikes},
      {"ramp", ramp},
      {"stalls", stalls},
      {"zero-length frames", {0, 0, 0, 1, 2}},
  };
  auto times = std::make_unique<FrameTimes>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One object serves all the cases, so the histogram, ring, sum and extremes of the case before
    // must be dropped first.
    times->Clear();
    uint64_t sum = 0;
    for (uint64_t t : c.times) {
      times->Add(t);
      sum += t;
    }
    ASSERT_EQ(times->Count(), c.times.size());
    EXPECT_EQ(times->Worst(), *std::max_element(c.times.begin(), c.times.end()));
    EXPECT_DOUBLE_EQ(times->Mean(), static_cast<double>(sum) / c.times.size());
    for (double percent : {1.0, 50.0, 90.0, 95.0, 99.0, 100.0}) {
      SCOPED_TRACE(percent);
      // Percentile knows only the step, so it answers the step's last microsecond, held between
      // the best and worst times. With the stalls, the 50% time is 8000, in the step that ends at
      // 8050, and the answer is 8049. With the steady frames 16699 is cut to the worst time,
      // 16667, which is exact.
      uint64_t exact = NearestRank(c.times, percent);
      uint64_t got = times->Percentile(percent);
      // Never below the true value, and within its histogram step (the
      // last step, open-ended, answers the worst frame).
      EXPECT_GE(got, exact);
      if (FrameTimes::StepOf(exact) == FrameTimes::kSteps - 1) {
        EXPECT_EQ(got, times->Worst());
      } else {
        EXPECT_EQ(FrameTimes::StepOf(got), FrameTimes::StepOf(exact));
        EXPECT_LT(got, FrameTimes::StepEnd(FrameTimes::StepOf(exact)));
      }
    }
    // The highest filled step holds the worst frame, and the cut to the worst time makes this
    // answer exact whatever the width of the step.
    EXPECT_EQ(times->Percentile(100), times->Worst());
  }
  // With no frames both return 0 before any rank lookup or division by the count.
  times->Clear();
  EXPECT_EQ(times->Percentile(50), 0u);
  EXPECT_EQ(times->Mean(), 0.0);
}

TEST(FrameTimes, StepsCoverEveryTimeInOrder) {
  EXPECT_EQ(FrameTimes::StepOf(0), 0);
  uint64_t previousEnd = 0;
  for (int step = 0; step < FrameTimes::kSteps; ++step) {
    // The end of one step must be the first time of the next, with no gap or overlap. This
    // includes the change of width: step 1999 ends at 100000 and step 2000 at 101000.
    uint64_t end = FrameTimes::StepEnd(step);
    ASSERT_GT(end, previousEnd);
    ASSERT_EQ(FrameTimes::StepOf(previousEnd), step);
    ASSERT_EQ(FrameTimes::StepOf(end - 1), step);
    previousEnd = end;
  }
  // The coarse step number is compared with the limit while still 64 bits wide. Narrowing it to
  // int first could turn a huge time into a wrong index.
  EXPECT_EQ(FrameTimes::StepOf(~uint64_t{0}), FrameTimes::kSteps - 1);
}

TEST(FrameTimes, TheRingKeepsTheLatestFramesNewestFirst) {
  auto times = std::make_unique<FrameTimes>();
  times->Clear();
  EXPECT_EQ(times->RecentCount(), 0);
  EXPECT_EQ(times->Recent(0), 0u);
  for (uint32_t i = 1; i <= 3; ++i) times->Add(i * 100);
  EXPECT_EQ(times->RecentCount(), 3);
  EXPECT_EQ(times->Recent(0), 300u);
  EXPECT_EQ(times->Recent(2), 100u);
  // Only three times were added, so asking for a fourth answers 0 although the ring has room for
  // more.
  EXPECT_EQ(times->Recent(3), 0u);
  for (uint32_t i = 4; i <= 1000; ++i) times->Add(i * 100);
  EXPECT_EQ(times->RecentCount(), FrameTimes::kRecent);
  EXPECT_EQ(times->Recent(0), 100000u);
  // After 1000 additions the ring holds numbers 745 to 1000, so the oldest time still kept is 745
  // * 100 = 74500. The total count goes on past the ring's size.
  EXPECT_EQ(times->Recent(FrameTimes::kRecent - 1), (1000u - FrameTimes::kRecent + 1) * 100);
  EXPECT_EQ(times->Recent(FrameTimes::kRecent), 0u);
  EXPECT_EQ(times->Recent(-1), 0u);
  EXPECT_EQ(times->Count(), 1000u);
}

// Half the interval is an integer division: 16667 / 2 = 8333. A frame of 25000 is 8333 over and
// counts as in time, 25001 is 8334 over and counts as missed. An interval of 0 means no frame can
// miss. The largest 64-bit values check that the rule subtracts instead of multiplying by one and
// a half, which would overflow.
TEST(FrameTimes, AFrameMissesTheRefreshOnceItIsShownABlankLate) {
  struct Case {
    uint64_t frame, refresh;
    bool missed;
  } const cases[] = {
      {16667, 16667, false}, {25000, 16667, false}, {25001, 16667, true}, {33333, 16667, true},
      {8000, 16667, false},  {30000, 0, false},     {10000, 6944, false}, {10417, 6944, true},
      {3000, 16667, false},  {~uint64_t{0}, 16667, true}, {~uint64_t{0}, ~uint64_t{0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graphics::MissedRefresh(c.frame, c.refresh), c.missed) << c.frame << " / " << c.refresh;
  }
}

TEST(FrameOverlayRequest, OnlyOneAsksForTheOverlay) {
  struct Case {
    const char* value;
    bool wanted;
  } const cases[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}, {"10", false}, {nullptr, false}};
  for (const Case& c : cases) {
    if (c.value) setenv("TESRA_OVERLAY", c.value, 1);
    else unsetenv("TESRA_OVERLAY");
    EXPECT_EQ(platform::UserFrameOverlayRequest(), c.wanted) << (c.value ? c.value : "(none)");
  }
  // The environment belongs to the whole process, so a value left here would show the overlay in
  // engines started by later tests.
  unsetenv("TESRA_OVERLAY");
}

// ---- the engine's record on the software path ----

using FrameStatsTest = GraphicsTest;

// Each present moves the counts of the current frame to the last-frame values and zeroes them,
// which is why the checks come after PresentScreen. The clock-starting present adds no frame time,
// and its drawing stays out of the totals.
TEST_P(FrameStatsTest, FramesPixelsAndMissedRefreshesAreCounted) {
  RasterImage raster{};
  MakePattern(8, 8, &raster);
  int handle = CreateImageFromRaster(&raster, nullptr);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(PresentScreen(), 0);  // starts the clock
  constexpr int kFrames = 30;
  for (int i = 0; i < kFrames; ++i) {
    DrawRect(0, 0, 100, 50, PackColor(255, 0, 0), 1);  // 5000
    DrawImage(-4, -4, handle, 0);                       // 16 on the screen
    DrawRect(10, 10, 20, 15, PackColor(0, 255, 0), 0);  // outline: 26
    if (i == 10) platform::VerticalBlankSleep(20);      // one slow frame
    ASSERT_EQ(PresentScreen(), 0);
    ASSERT_EQ(graphics::LastFrameDrawCalls(), 3u);
    ASSERT_EQ(graphics::LastFramePixels(), 5042u);
  }
  // The area is 50 x 20, so 1000 of the rectangle's 5000 pixels count. The call itself still
  // counts as one.
  SetDrawArea(0, 0, 50, 20);  // cut to the area
  DrawRect(0, 0, 100, 50, PackColor(255, 0, 0), 1);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(graphics::LastFramePixels(), 1000u);
  graphics::FrameSummary s = graphics::SummariseFrames();
  EXPECT_EQ(s.frames, static_cast<uint64_t>(kFrames + 1));
  EXPECT_EQ(s.missed, 1u);
  EXPECT_EQ(s.hardware, 0);
  EXPECT_NEAR(s.refreshMs, 1000.0 / 60, 0.001);
  // The median comes from the step 16650 to 16699 us, so it can read up to 0.033 ms high, hence
  // the wider tolerance. The worst time is kept exactly.
  EXPECT_NEAR(s.medianMs, 16.667, 0.05);
  EXPECT_NEAR(s.worstMs, 33.333, 0.01);
  // The slow frame took two intervals, so 31 frames span 32 of them: 32 * 16.667 / 31 = 17.20 ms.
  EXPECT_NEAR(s.meanMs, (kFrames + 2) * 1000.0 / 60 / (kFrames + 1), 0.01);
  EXPECT_NEAR(s.meanPixels, (5042.0 * kFrames + 1000) / (kFrames + 1), 1e-9);
  EXPECT_NEAR(s.meanDrawCalls, (3.0 * kFrames + 1) / (kFrames + 1), 1e-9);
  ReleaseRasterImage(&raster);
}

TEST_P(FrameStatsTest, TheSummaryIsLoggedWhenTheEngineEnds) {
  // The first of these presents only starts the clock, leaving 10 frames without drawing. The two
  // drawn ones below make 12. Two calls of one pixel over 12 frames average 0.17, which the log
  // rounds to 0.2 calls and 0 pixels.
  for (int i = 0; i < 11; ++i) ASSERT_EQ(PresentScreen(), 0);
  // The time to the first frame with drawing in it is noted once.
  DrawRect(0, 0, 1, 1, PackColor(255, 255, 255), 1);
  ASSERT_EQ(PresentScreen(), 0);
  DrawRect(0, 0, 1, 1, PackColor(255, 255, 255), 1);
  ASSERT_EQ(PresentScreen(), 0);
  // The summary is written when the graphics end, so the log has to be read after this.
  TerminateEngine();
  std::string log = EngineLog();
  // フレーム統計: 12 フレーム 平均 16.67 ms 中央値 16.67 ms
  EXPECT_NE(log.find("\203t\203\214\201[\203\200\223\235\214v: 12 \203t\203\214\201[\203\200 \225\275\213\317 16.67 ms \222\206\211\233\222l 16.67 ms"),
            std::string::npos)
      << log;
  // リフレッシュ間隔 16.67 ms を超えたフレーム 0
  EXPECT_NE(log.find("\203\212\203t\203\214\203b\203V\203\205\212\324\212u 16.67 ms \202\360\222\264\202\246\202\275\203t\203\214\201[\203\200 0\r\n"),
            std::string::npos);
  // 1 フレームあたりの描画 平均 0.2 回 0 画素
  EXPECT_NE(log.find("1 \203t\203\214\201[\203\200\202\240\202\275\202\350\202\314\225`\211\346 \225\275\213\317 0.2 \211\361 0 \211\346\221f\r\n"),
            std::string::npos);
  // 起動から最初に描画したフレームの表示まで
  EXPECT_EQ(CountInLog(log, "\213N\223\256\202\251\202\347\215\305\217\211\202\311\225`\211\346\202\265\202\275\203t\203\214\201[\203\200\202\314\225\\\216\246\202\334\202\305 "), 1u);
  // The log line comes before the graphics are released (the device's
  // release lines on the other path), once.
  EXPECT_EQ(CountInLog(log, "\203t\203\214\201[\203\200\223\235\214v: "), 1u);  // フレーム統計:
}

// The screen's pixel as the presented frame holds it.
uint32_t Shown(const platform::virtual_present::Frame& frame, int x, int y) {
  return frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFF;
}

// The corner of 200 x 100 holds the whole panel, which starts at (4, 4) and is 188 x 86 pixels, so
// it ends at (192, 90). A larger panel needs larger numbers here and in SameOutsideCorner.
int ChangedInCorner(const FrameCopy& frame, uint32_t background) {
  int changed = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) changed += (frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFF) != background;
  return changed;
}

::testing::AssertionResult SameOutsideCorner(const FrameCopy& a, const FrameCopy& b) {
  // The sizes must agree first, because one index, computed from the width of a, is used for both
  // frames.
  if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      size_t at = static_cast<size_t>(y) * a.width + x;
      if ((x >= 200 || y >= 100) && a.pixels[at] != b.pixels[at])
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// The game's target, area and state around a present with the overlay.
void ExpectOverlayKeepsTheGamesState(bool hardware) {
  // The overlay must already be on when this is called. An image as draw target takes
  // DrawFrameOverlay through its change to the back screen and back, and the values below differ
  // from those the overlay sets for itself, so one that is not put back shows up.
  SetImageCreateDrawTarget(1);
  int target = CreateImage(64, 32);
  SetImageCreateDrawTarget(0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SelectTargetScreen(target), 0);
  SetDrawArea(3, 4, 50, 30);
  SetDrawBlendMode(2, 100);
  SetDrawBright(10, 20, 30);
  SetDrawMode(1);
  // Both are copies on purpose. CurrentDrawState returns a reference to the live state, so a
  // reference taken here would be compared with itself after the present.
  const graphics::DrawState before = graphics::CurrentDrawState();
  const graphics::DrawArea area = graphics::CurrentDrawArea();
  ASSERT_EQ(PresentScreen(), 0);
  const graphics::DrawState& after = graphics::CurrentDrawState();
  EXPECT_EQ(graphics::DrawTarget(), target);
  EXPECT_EQ(after.blendMode, before.blendMode);
  EXPECT_EQ(after.blendParam, before.blendParam);
  EXPECT_EQ(after.brightRed, before.brightRed);
  EXPECT_EQ(after.brightGreen, before.brightGreen);
  EXPECT_EQ(after.brightBlue, before.brightBlue);
  EXPECT_EQ(after.drawMode, before.drawMode);
  EXPECT_EQ(after.vertexColor, before.vertexColor);
  EXPECT_EQ(after.blendImage, before.blendImage);
  const graphics::DrawArea& now = graphics::CurrentDrawArea();
  EXPECT_EQ(now.left, area.left);
  EXPECT_EQ(now.top, area.top);
  EXPECT_EQ(now.right, area.right);
  EXPECT_EQ(now.bottom, area.bottom);
  EXPECT_EQ(graphics::HardwareMode(), hardware);
  // Drawing goes on into the image, where the game left it.
  SetDrawBlendMode(0, 0);
  SetDrawBright(255, 255, 255);
  EXPECT_EQ(DrawRect(0, 0, 64, 32, PackColor(1, 2, 3), 1), 0);
  ASSERT_EQ(SelectTargetScreen(ScreenBack), 0);
  DeleteImage(target);
}

TEST_P(FrameStatsTest, TheOverlayIsDrawnWhenAskedAndTheScreenIsPutBack) {
  SetBackgroundColor(0, 0, 0);
  ClearTargetScreen(nullptr);
  // These presents also record frame times. The overlay is drawn before its own frame is timed, so
  // the graph needs earlier frames to have bars.
  for (int i = 0; i < 5; ++i) {
    DrawRect(300, 300, 310, 310, PackColor(255, 255, 255), 1);
    ASSERT_EQ(PresentScreen(), 0);
  }
  FrameCopy off = FrameCopy::Last();
  EXPECT_EQ(ChangedInCorner(off, 0), 0);
  uint64_t drawsOff = graphics::LastFrameDrawCalls();
  ASSERT_EQ(SetFrameOverlay(1), 0);
  DrawRect(300, 300, 310, 310, PackColor(255, 255, 255), 1);
  ASSERT_EQ(PresentScreen(), 0);
  FrameCopy on = FrameCopy::Last();
  EXPECT_GT(ChangedInCorner(on, 0), 500);
  // Text in white over the panel; the graph's bars in green.
  const auto& frame = platform::virtual_present::LastFrame();
  bool white = false, green = false;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      white |= Shown(frame, x, y) == 0xFFFFFF;
      uint32_t p = Shown(frame, x, y);
      // The bars are (64, 224, 64). The limits leave room for rounding at 16 bits, and the red
      // condition keeps out white text, the grey refresh line and the red bars of missed frames.
      green |= ((p >> 8) & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x60;
    }
  EXPECT_TRUE(white);
  EXPECT_TRUE(green);
  // Outside the corner the frame is the game's.
  EXPECT_TRUE(SameOutsideCorner(on, off));
  // Its own drawing is not counted, and the screen under it is the game's
  // again once presented.
  EXPECT_EQ(graphics::LastFrameDrawCalls(), drawsOff);
  EXPECT_TRUE(Covers([](int x, int y) { return x >= 300 && x < 310 && y >= 300 && y < 310; },
                     Colour(255, 255, 255), Colour(0, 0, 0)));
  ExpectOverlayKeepsTheGamesState(false);
  // The request survives graphics starts, so left on it would show the overlay in later tests too.
  ASSERT_EQ(SetFrameOverlay(0), 0);
  ClearTargetScreen(nullptr);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(ChangedInCorner(FrameCopy::Last(), 0), 0);
}

TEST_P(FrameStatsTest, TheRefreshIsMeasuredOverTheFirstFramesWithoutHoldingThemBack) {
  // Nothing is known once the engine has started: the start waited for no
  // blank.
  EXPECT_EQ(graphics::RefreshInterval(), ~uint64_t{0});
  // A slow frame in the row (two blanks apart) starts it again.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(PresentScreen(), 0);
  platform::VerticalBlankSleep(20);
  // The first interval after it has none before it to agree with; ten
  // that agree follow.
  for (int i = 0; i < 11; ++i) ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(graphics::RefreshInterval(), ~uint64_t{0});
  ASSERT_EQ(PresentScreen(), 0);
  // A 60 Hz interval is 16666.67 us, so either neighbouring whole number is right.
  EXPECT_GE(graphics::RefreshInterval(), 16666u);
  EXPECT_LE(graphics::RefreshInterval(), 16667u);
}

INSTANTIATE_TEST_SUITE_P(Depths, FrameStatsTest, ::testing::Values(16, 32));

TEST(FrameOverlayEnvironment, TheVariableShowsTheOverlayWithoutTheCall) {
  for (const char* value : {"1", "0"}) {
    SCOPED_TRACE(value);
    // The variable is read when graphics start, so it must be set before the engine starts. A
    // change afterwards has no effect until the next start.
    setenv("TESRA_OVERLAY", value, 1);
    ASSERT_TRUE(StartEngine("software", 32));
    SetBackgroundColor(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
      ClearTargetScreen(nullptr);
      ASSERT_EQ(PresentScreen(), 0);
    }
    int changed = ChangedInCorner(FrameCopy::Last(), 0);
    if (value[0] == '1') EXPECT_GT(changed, 500);
    else EXPECT_EQ(changed, 0);
    StopEngine();
  }
  unsetenv("TESRA_OVERLAY");
}

// ---- the device ----

using FrameStatsDeviceTest = HardwareTest;

TEST_F(FrameStatsDeviceTest, DrawCallsAreCountedWhereTheBatchGoesToTheDevice) {
  ASSERT_EQ(PresentScreen(), 0);
  for (int i = 0; i < 5; ++i) {
    // Two rectangles share a batch; a change of blend mode starts another.
    DrawRect(0, 0, 10, 10, PackColor(255, 0, 0), 1);
    DrawRect(20, 0, 30, 10, PackColor(255, 0, 0), 1);
    SetDrawBlendMode(2, 128);
    DrawRect(40, 0, 50, 10, PackColor(255, 0, 0), 1);
    SetDrawBlendMode(0, 0);
    ASSERT_EQ(PresentScreen(), 0);
    ASSERT_EQ(graphics::LastFrameDrawCalls(), 2u);
    // On the device only draw calls are counted, so the pixel count stays 0.
    ASSERT_EQ(graphics::LastFramePixels(), 0u);
  }
  graphics::FrameSummary s = graphics::SummariseFrames();
  EXPECT_EQ(s.frames, 5u);
  EXPECT_EQ(s.hardware, 1);
  EXPECT_DOUBLE_EQ(s.meanDrawCalls, 2.0);
  TerminateEngine();
  // 1 フレームあたりのデバイスへの描画呼び出し 平均 2.0 回
  EXPECT_NE(EngineLog().find("1 \203t\203\214\201[\203\200\202\240\202\275\202\350\202\314\203f\203o\203C\203X\202\326\202\314\225`\211\346\214\304\202\321\217o\202\265 \225\275\213\317 2.0 \211\361\r\n"),
            std::string::npos)
      << EngineLog();
}

TEST_F(FrameStatsDeviceTest, TheOverlayIsDrawnOnTheDeviceAndNotCounted) {
  SetBackgroundColor(0, 0, 0);
  // Sets the overlay, draws the same picture on a cleared screen and returns what was presented,
  // so two results differ only by the overlay. It returns a value, so it has to use EXPECT: the
  // ASSERT macros work only in functions returning void.
  auto frame = [](bool overlay) {
    SetFrameOverlay(overlay ? 1 : 0);
    ClearTargetScreen(nullptr);
    DrawRect(300, 300, 310, 310, PackColor(255, 255, 255), 1);
    EXPECT_EQ(PresentScreen(), 0);
    return FrameCopy::Last();
  };
  for (int i = 0; i < 3; ++i) frame(false);
  FrameCopy off = frame(false);
  uint64_t drawsOff = graphics::LastFrameDrawCalls();
  EXPECT_EQ(ChangedInCorner(off, 0), 0);
  FrameCopy on = frame(true);
  EXPECT_GT(ChangedInCorner(on, 0), 500);
  // The game's waiting rectangle is sent before the overlay's drawing is marked as its own, so it
  // still counts for the game and the number stays the same.
  EXPECT_EQ(graphics::LastFrameDrawCalls(), drawsOff);
  EXPECT_TRUE(SameOutsideCorner(on, off));
  SetFrameOverlay(1);
  ExpectOverlayKeepsTheGamesState(true);
  // This also turns the overlay off again. A target, area, blend mode or brightness left over from
  // the steps above would change this picture.
  EXPECT_TRUE(SameFrames(frame(false), off));
}

}  // namespace
}  // namespace tesra::testing
