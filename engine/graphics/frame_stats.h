// Frame statistics: how long each frame took from one present to the next
// on the vertical-blank clock, how many of them missed the display's
// refresh, and how much drawing each frame did (device draw calls, or the
// software renderer's calls and pixels). A summary goes to the log when the
// graphics end; the overlay (frame_overlay.cpp) shows the recent frames.
#pragma once

#include <cstdint>

namespace tesra::graphics {

// Frame times in bounded memory however long the game runs: a histogram for
// the percentiles (50 us steps up to 100 ms, then 1 ms steps up to 2 s, the
// rest in the last step), the exact sum, best and worst, and a ring of the
// most recent times for the overlay's graph.
class FrameTimes {
 public:
  static constexpr int kRecent = 256;

  void Clear();
  void Add(uint64_t microseconds);
  uint64_t Count() const { return count_; }
  uint64_t Worst() const { return worst_; }
  double Mean() const;
  // The nearest-rank percentile (0 < percent <= 100): the smallest time that
  // at least that share of the frames took no longer than, to the histogram
  // step (never beyond the best and worst frames seen). 0 with no frames.
  uint64_t Percentile(double percent) const;
  // The time of the frame `back` frames before the latest (0 the latest);
  // 0 beyond what the ring holds.
  uint32_t Recent(int back) const;
  int RecentCount() const { return count_ < kRecent ? static_cast<int>(count_) : kRecent; }

  // The histogram step a time falls into, and the first time past that step.
  static int StepOf(uint64_t microseconds);
  static uint64_t StepEnd(int step);
  static constexpr int kFineSteps = 2000;    // 50 us each, to 100 ms
  static constexpr int kCoarseSteps = 1900;  // 1 ms each, to 2 s
  static constexpr int kSteps = kFineSteps + kCoarseSteps;

 private:
  uint32_t steps_[kSteps];
  uint32_t recent_[kRecent];
  int recentAt_;
  uint64_t count_;
  uint64_t sum_;
  uint64_t best_;
  uint64_t worst_;
};

// What the log line at the end of the graphics says.
struct FrameSummary {
  uint64_t frames;
  double meanMs, medianMs, p95Ms, p99Ms, worstMs;
  uint64_t missed;
  double refreshMs;
  int hardware;
  double meanDrawCalls;  // device draw calls, or the software calls
  double meanPixels;     // software only
};

// A frame missed the refresh when it took longer than one and a half refresh
// intervals: it was shown at least one vertical blank late.
bool MissedRefresh(uint64_t frameMicroseconds, uint64_t refreshMicroseconds);

// ---- the engine's record, kept by graphics start, present and end ----

// A graphics start: everything counted so far is dropped, and whether the
// overlay was asked for through the environment is read again.
void StartFrameStatistics();
// A frame was presented (PresentScreen): its time since the last one, and
// the drawing counted for it.
void NoteFramePresented();
// The batch went to the device in one draw call.
void CountDeviceDrawCall();
// A drawing call of the software renderer covering the rectangle (right and
// bottom exclusive; cut to the draw area here), or only its one-pixel
// outline.
void CountSoftwareDraw(int64_t left, int64_t top, int64_t right, int64_t bottom, bool outline = false);
// The same for a picture of width x height turned by angle and scaled about
// its centre.
void CountSoftwareTurnedDraw(float centreX, float centreY, int width, int height, double scale,
                             double angle);
// The same for a quadrilateral given by its four corners (the rectangle
// around them).
void CountSoftwareQuadDraw(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
// The summary of the frames counted since the start.
FrameSummary SummariseFrames();
// Writes the summary to the log (nothing when no frame was presented).
void LogFrameStatistics();

// The recent frames and the drawing of the last one, for the overlay.
const FrameTimes& RecordedFrameTimes();
uint64_t LastFrameDrawCalls();
uint64_t LastFramePixels();
uint64_t RefreshIntervalMicroseconds();

// ---- the overlay ----

// Shown when the game asked for it (SetFrameOverlay) or TESRA_OVERLAY=1.
bool FrameOverlayWanted();
// Draws the overlay over the back screen just before it is presented, with
// the game's draw state and target put back afterwards; its own draws are
// not counted.
void DrawFrameOverlay();
// After the present: the software screen gets back the pixels the overlay
// covered, so that a game that draws over its last frame sees its own.
void FrameOverlayPresented();
// True while the overlay draws (its draws are not counted).
bool FrameOverlayDrawing();
void SetFrameOverlayDrawing(bool drawing);

}  // namespace tesra::graphics
