// Frame statistics: frame times from present to present on the clock the
// vertical blank is measured in, frames that missed the refresh, and the
// drawing each frame did. Kept in fixed memory (a histogram and a ring), so
// a game that runs for hours costs no more than one that runs for a minute.
#include "engine/graphics/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/platform/frame_overlay_request.h"
#include "engine/platform/present.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

constexpr uint64_t kFineStep = 50;
constexpr uint64_t kCoarseStep = 1000;
constexpr uint64_t kFineEnd = kFineStep * FrameTimes::kFineSteps;
constexpr uint64_t kUnknownInterval = ~uint64_t{0};

struct FrameStatistics {
  FrameTimes times;
  uint64_t lastPresent;  // 0 before the first frame
  uint64_t missed;
  // What the frame being drawn did so far.
  uint64_t drawCalls, pixels;
  // What the last presented frame did, and every frame together.
  uint64_t lastDrawCalls, lastPixels;
  uint64_t totalDrawCalls, totalPixels;
  int overlayFromEnvironment;
  int overlayAsked;  // SetFrameOverlay: survives graphics starts
  int overlayDrawing;
};

FrameStatistics stats;

// When the engine's start was first followed by a frame with something
// drawn in it, in milliseconds of the log's clock; once per run, so a
// screen-mode change does not start it again.
struct FirstDrawnFrame {
  uint32_t milliseconds;
  int seen, logged;
};
FirstDrawnFrame firstDrawn;

double Milliseconds(uint64_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

uint64_t PixelsIn(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const DrawArea& area = State().drawArea;
  left = std::max<int64_t>(left, area.left);
  top = std::max<int64_t>(top, area.top);
  right = std::min<int64_t>(right, area.right);
  bottom = std::min<int64_t>(bottom, area.bottom);
  if (right <= left || bottom <= top) return 0;
  return static_cast<uint64_t>((right - left) * (bottom - top));
}

void CountPixels(int64_t left, int64_t top, int64_t right, int64_t bottom, bool outline = false) {
  if (stats.overlayDrawing) return;
  stats.drawCalls += 1;
  uint64_t pixels = PixelsIn(left, top, right, bottom);
  // An outline is the rectangle less what lies inside its border.
  if (outline && right - left > 2 && bottom - top > 2) pixels -= PixelsIn(left + 1, top + 1, right - 1, bottom - 1);
  stats.pixels += pixels;
}

// Float corners to whole pixels, kept well inside 64 bits.
int64_t Whole(float value, bool up) {
  if (!std::isfinite(value)) return 0;
  double v = std::clamp(static_cast<double>(value), -1e12, 1e12);
  return static_cast<int64_t>(up ? std::ceil(v) : std::floor(v));
}

}  // namespace

// ---- FrameTimes ----

void FrameTimes::Clear() { memset(this, 0, sizeof *this); }

int FrameTimes::StepOf(uint64_t microseconds) {
  if (microseconds < kFineEnd) return static_cast<int>(microseconds / kFineStep);
  uint64_t coarse = (microseconds - kFineEnd) / kCoarseStep;
  if (coarse >= static_cast<uint64_t>(kCoarseSteps)) return kSteps - 1;
  return kFineSteps + static_cast<int>(coarse);
}

uint64_t FrameTimes::StepEnd(int step) {
  if (step < kFineSteps) return static_cast<uint64_t>(step + 1) * kFineStep;
  return kFineEnd + static_cast<uint64_t>(step - kFineSteps + 1) * kCoarseStep;
}

void FrameTimes::Add(uint64_t microseconds) {
  steps_[StepOf(microseconds)] += 1;
  recent_[recentAt_] = static_cast<uint32_t>(std::min<uint64_t>(microseconds, UINT32_MAX));
  recentAt_ = (recentAt_ + 1) % kRecent;
  if (count_ == 0 || microseconds < best_) best_ = microseconds;
  worst_ = std::max(worst_, microseconds);
  count_ += 1;
  sum_ += microseconds;
}

double FrameTimes::Mean() const {
  return count_ ? static_cast<double>(sum_) / static_cast<double>(count_) : 0.0;
}

uint64_t FrameTimes::Percentile(double percent) const {
  if (count_ == 0) return 0;
  double wanted = std::ceil(std::clamp(percent, 0.0, 100.0) / 100.0 * static_cast<double>(count_));
  uint64_t rank = std::max<uint64_t>(1, static_cast<uint64_t>(wanted));
  uint64_t seen = 0;
  for (int step = 0; step < kSteps; ++step) {
    seen += steps_[step];
    if (seen < rank) continue;
    if (step == kSteps - 1) return worst_;  // the open-ended last step
    return std::clamp(StepEnd(step) - 1, best_, worst_);
  }
  return worst_;
}

uint32_t FrameTimes::Recent(int back) const {
  if (back < 0 || back >= RecentCount()) return 0;
  return recent_[(recentAt_ - 1 - back + kRecent) % kRecent];
}

// ---- the engine's record ----

bool MissedRefresh(uint64_t frameMicroseconds, uint64_t refreshMicroseconds) {
  return refreshMicroseconds > 0 && frameMicroseconds > refreshMicroseconds &&
         frameMicroseconds - refreshMicroseconds > refreshMicroseconds / 2;
}

uint64_t RefreshIntervalMicroseconds() {
  uint64_t interval = State().refreshInterval;
  if (interval != kUnknownInterval && interval > 0) return interval;
  int rate = platform::VerticalBlankRate();
  return 1000000u / static_cast<uint64_t>(rate > 0 ? rate : 60);
}

void StartFrameStatistics() {
  int asked = stats.overlayAsked;
  memset(&stats, 0, sizeof stats);
  stats.overlayAsked = asked;
  stats.overlayFromEnvironment = platform::UserFrameOverlayRequest() ? 1 : 0;
  if (core::Settings().engineStarting) firstDrawn = FirstDrawnFrame{};
}

void NoteFramePresented() {
  FrameOverlayPresented();
  uint64_t now = platform::VerticalBlankClock();
  if (State().hardware && DeviceRecord().caps.presentWaitsForVerticalBlank) MeasureRefreshWithPresent(now);
  if (stats.lastPresent != 0) {
    uint64_t took = now - stats.lastPresent;
    stats.times.Add(took);
    if (MissedRefresh(took, RefreshIntervalMicroseconds())) stats.missed += 1;
    stats.totalDrawCalls += stats.drawCalls;
    stats.totalPixels += stats.pixels;
  }
  // The first present only starts the clock: what came before it was the
  // start-up, not a frame.
  stats.lastPresent = now == 0 ? 1 : now;
  if (!firstDrawn.seen && (stats.drawCalls > 0 || stats.pixels > 0)) {
    firstDrawn.seen = 1;
    firstDrawn.milliseconds = platform::MillisecondClock() - core::Settings().logStartTime;
  }
  stats.lastDrawCalls = stats.drawCalls;
  stats.lastPixels = stats.pixels;
  stats.drawCalls = 0;
  stats.pixels = 0;
}

void CountDeviceDrawCall() {
  if (!stats.overlayDrawing) stats.drawCalls += 1;
}

void CountSoftwareDraw(int64_t left, int64_t top, int64_t right, int64_t bottom, bool outline) {
  CountPixels(left, top, right, bottom, outline);
}

void CountSoftwareTurnedDraw(float centreX, float centreY, int width, int height, double scale,
                             double angle) {
  double s = std::fabs(scale);
  double c = std::fabs(std::cos(angle)), n = std::fabs(std::sin(angle));
  double halfWidth = 0.5 * s * (width * c + height * n), halfHeight = 0.5 * s * (width * n + height * c);
  if (!std::isfinite(halfWidth) || !std::isfinite(halfHeight)) return CountPixels(0, 0, 0, 0);
  float x = centreX, y = centreY;
  CountPixels(Whole(static_cast<float>(x - halfWidth), false), Whole(static_cast<float>(y - halfHeight), false),
              Whole(static_cast<float>(x + halfWidth), true), Whole(static_cast<float>(y + halfHeight), true));
}

void CountSoftwareQuadDraw(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  const float corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  float left = corners[0], right = corners[0], top = corners[1], bottom = corners[1];
  for (int i = 2; i < 8; i += 2) {
    left = std::min(left, corners[i]);
    right = std::max(right, corners[i]);
    top = std::min(top, corners[i + 1]);
    bottom = std::max(bottom, corners[i + 1]);
  }
  CountPixels(Whole(left, false), Whole(top, false), Whole(right, true), Whole(bottom, true));
}

FrameSummary SummariseFrames() {
  const FrameTimes& t = stats.times;
  FrameSummary s{};
  s.frames = t.Count();
  s.meanMs = t.Mean() / 1000.0;
  s.medianMs = Milliseconds(t.Percentile(50));
  s.p95Ms = Milliseconds(t.Percentile(95));
  s.p99Ms = Milliseconds(t.Percentile(99));
  s.worstMs = Milliseconds(t.Worst());
  s.missed = stats.missed;
  s.refreshMs = Milliseconds(RefreshIntervalMicroseconds());
  s.hardware = State().hardware;
  double frames = s.frames ? static_cast<double>(s.frames) : 1.0;
  s.meanDrawCalls = static_cast<double>(stats.totalDrawCalls) / frames;
  s.meanPixels = static_cast<double>(stats.totalPixels) / frames;
  return s;
}

void LogFrameStatistics() {
  FrameSummary s = SummariseFrames();
  if (s.frames == 0) return;
  LogWriteFormat("\203t\203\214\201[\203\200\223\235\214v: %llu \203t\203\214\201[\203\200 \225\275\213\317 %.2f ms \222\206\211\233\222l %.2f ms 95%% %.2f ms 99%% %.2f ms \215\305\210\253 %.2f ms",
                 static_cast<unsigned long long>(s.frames), s.meanMs, s.medianMs, s.p95Ms, s.p99Ms,
                 s.worstMs);  // フレーム統計: %llu フレーム 平均 %.2f ms 中央値 %.2f ms 95%% %.2f ms 99%% %.2f ms 最悪 %.2f ms
  LogWriteFormat("\203\212\203t\203\214\203b\203V\203\205\212\324\212u %.2f ms \202\360\222\264\202\246\202\275\203t\203\214\201[\203\200 %llu",
                 s.refreshMs, static_cast<unsigned long long>(s.missed));  // リフレッシュ間隔 %.2f ms を超えたフレーム %llu
  if (s.hardware) {
    LogWriteFormat("1 \203t\203\214\201[\203\200\202\240\202\275\202\350\202\314\203f\203o\203C\203X\202\326\202\314\225`\211\346\214\304\202\321\217o\202\265 \225\275\213\317 %.1f \211\361",
                   s.meanDrawCalls);  // 1 フレームあたりのデバイスへの描画呼び出し 平均 %.1f 回
  } else {
    LogWriteFormat("1 \203t\203\214\201[\203\200\202\240\202\275\202\350\202\314\225`\211\346 \225\275\213\317 %.1f \211\361 %.0f \211\346\221f",
                   s.meanDrawCalls, s.meanPixels);  // 1 フレームあたりの描画 平均 %.1f 回 %.0f 画素
  }
  if (firstDrawn.seen && !firstDrawn.logged) {
    firstDrawn.logged = 1;
    LogWriteFormat("\213N\223\256\202\251\202\347\215\305\217\211\202\311\225`\211\346\202\265\202\275\203t\203\214\201[\203\200\202\314\225\\\216\246\202\334\202\305 %u ms",
                   firstDrawn.milliseconds);  // 起動から最初に描画したフレームの表示まで %u ms
  }
}

const FrameTimes& RecordedFrameTimes() { return stats.times; }
uint64_t LastFrameDrawCalls() { return stats.lastDrawCalls; }
uint64_t LastFramePixels() { return stats.lastPixels; }

bool FrameOverlayWanted() { return stats.overlayAsked || stats.overlayFromEnvironment; }
bool FrameOverlayDrawing() { return stats.overlayDrawing != 0; }

void SetFrameOverlayDrawing(bool drawing) { stats.overlayDrawing = drawing ? 1 : 0; }

}  // namespace tesra::graphics

extern "C" int SetFrameOverlay(int on) {
  tesra::graphics::stats.overlayAsked = on ? 1 : 0;
  return 0;
}
