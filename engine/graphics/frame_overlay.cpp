// The frame overlay: a small panel in the top-left corner with the frame
// rate, the render path, the last frame's drawing and a graph of the recent
// frame times. It is drawn with the engine's own rectangle calls, so it
// looks the same on both render paths, over the back screen just before the
// present; the game's target, area and draw state are put back afterwards.
#include <algorithm>
#include <cstdio>

#include "engine/graphics/frame_stats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/renderer.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// The panel and what is in it, in screen pixels.
constexpr int kLeft = 4, kTop = 4;
constexpr int kScale = 2;                // one glyph dot is 2 x 2 pixels
constexpr int kAdvance = 4 * kScale;     // 3 dots and a gap
constexpr int kLineHeight = 6 * kScale;  // 5 dots and a gap
constexpr int kLines = 3;
constexpr int kGraphFrames = 180;  // three seconds at 60 Hz, one pixel each
constexpr int kGraphHeight = 40;   // two refresh intervals
constexpr int kPadding = 4;
constexpr int kWidth = kGraphFrames + 2 * kPadding;
constexpr int kHeight = kPadding + kLines * kLineHeight + 2 + kGraphHeight + kPadding;
constexpr int kFrameRateFrames = 60;

// 3 x 5 dot glyphs, one row a byte, the left dot in bit 2.
struct Glyph {
  char letter;
  uint8_t rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'A', {2, 5, 7, 5, 5}},
    {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'H', {5, 5, 7, 5, 5}},
    {'K', {5, 6, 4, 6, 5}}, {'M', {5, 7, 7, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'W', {5, 5, 5, 7, 5}},
    {'X', {5, 5, 2, 5, 5}},
};

const Glyph* GlyphOf(char letter) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.letter == letter) return &glyph;
  }
  return nullptr;
}

// A line of text; the dots of a glyph row that touch are one rectangle.
void DrawDots(int x, int y, const char* text, ColorValue color) {
  for (; *text; ++text, x += kAdvance) {
    const Glyph* glyph = GlyphOf(*text);
    if (!glyph) continue;
    for (int row = 0; row < 5; ++row) {
      int bits = glyph->rows[row];
      for (int dot = 0; dot < 3;) {
        if (!(bits & (4 >> dot))) {
          ++dot;
          continue;
        }
        int end = dot;
        while (end < 3 && (bits & (4 >> end))) ++end;
        int top = y + row * kScale;
        DrawRect(x + dot * kScale, top, x + end * kScale, top + kScale, color, 1);
        dot = end;
      }
    }
  }
}

// Whether the path kept what the panel covers, to be put back after the
// present.
bool underPanelKept = false;

void DrawPanel() {
  const FrameTimes& times = RecordedFrameTimes();
  uint64_t refresh = RefreshIntervalMicroseconds();

  SetDrawBlendMode(1, 176);
  DrawRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight, PackColor(0, 0, 0), 1);
  SetDrawBlendMode(0, 0);

  char line[48];
  uint64_t sum = 0;
  int frames = std::min(times.RecentCount(), kFrameRateFrames);
  for (int i = 0; i < frames; ++i) sum += times.Recent(i);
  double rate = sum ? static_cast<double>(frames) * 1e6 / static_cast<double>(sum) : 0.0;
  int x = kLeft + kPadding, y = kTop + kPadding;
  snprintf(line, sizeof line, "%.1f FPS", std::min(rate, 9999.9));
  DrawDots(x, y, line, PackColor(255, 255, 255));
  const Renderer& path = ActiveRenderer();
  DrawDots(x, y + kLineHeight, path.overlayName, PackColor(255, 255, 255));
  if (path.countsPixels) {
    snprintf(line, sizeof line, "DRAWS %llu PX %lluK", static_cast<unsigned long long>(LastFrameDrawCalls()),
             static_cast<unsigned long long>((LastFramePixels() + 500) / 1000));
  } else {
    snprintf(line, sizeof line, "DRAWS %llu", static_cast<unsigned long long>(LastFrameDrawCalls()));
  }
  DrawDots(x, y + 2 * kLineHeight, line, PackColor(255, 255, 255));

  // The graph: newest frame on the right, full height two refresh
  // intervals, frames that missed the refresh in red.
  int graphBottom = kTop + kHeight - kPadding;
  int graphRight = kLeft + kPadding + kGraphFrames;
  int shown = std::min(times.RecentCount(), kGraphFrames);
  for (int i = 0; i < shown; ++i) {
    uint64_t took = times.Recent(i);
    int height = static_cast<int>(std::min<uint64_t>(kGraphHeight, (took * kGraphHeight + refresh) / (2 * refresh)));
    if (height < 1) height = 1;
    ColorValue color = MissedRefresh(took, refresh) ? PackColor(255, 64, 64) : PackColor(64, 224, 64);
    DrawRect(graphRight - 1 - i, graphBottom - height, graphRight - i, graphBottom, color, 1);
  }
  int refreshLine = graphBottom - kGraphHeight / 2;
  DrawRect(graphRight - kGraphFrames, refreshLine, graphRight, refreshLine + 1, PackColor(160, 160, 160), 1);
}

}  // namespace

void DrawFrameOverlay() {
  underPanelKept = false;
  GraphicsState& g = State();
  if (!FrameOverlayWanted() || !g.started) return;
  // What the game queued is drawn (and counted) as the game's.
  FlushDrawBatch();
  SetFrameOverlayDrawing(true);
  const int target = g.drawTarget;
  const DrawArea area = g.drawArea;
  const DrawState saved = CurrentDrawState();
  // An image as target: the overlay goes to the screen all the same.
  bool imageTarget = target >= 0;
  if (imageTarget) SelectTargetScreen(kScreenBack);
  const Renderer& path = ActiveRenderer();
  if (path.keepUnderOverlay) {
    path.keepUnderOverlay(platform::WindowRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
    underPanelKept = true;
  }
  SetDrawArea(0, 0, g.screenWidth, g.screenHeight);
  SetBlendImage(-1);
  SetDrawBright(255, 255, 255);
  DrawPanel();
  FlushDrawBatch();
  if (imageTarget) SelectTargetScreen(target);
  SetBlendImage(saved.blendImage);
  SetDrawBlendMode(saved.blendMode, saved.blendParam);
  SetDrawBright(saved.brightRed, saved.brightGreen, saved.brightBlue);
  SetDrawArea(area.given[0], area.given[1], area.given[2], area.given[3]);
  SetFrameOverlayDrawing(false);
}

void FrameOverlayPresented() {
  if (!underPanelKept) return;
  underPanelKept = false;
  const Renderer& path = ActiveRenderer();
  if (path.restoreUnderOverlay) path.restoreUnderOverlay();
}

}  // namespace tesra::graphics
