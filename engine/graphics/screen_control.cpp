// Where drawing goes and when it becomes visible: the draw target and its
// clip rectangle, clearing, presenting the back screen in the main window
// (also for repaints), and the front screen's 32 ms timer.
#include <algorithm>
#include <cmath>

#include "engine/core/engine_state.h"
#include "engine/core/window_link.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/frame_stats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/lifecycle.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/text_link.h"
#include "engine/image/memimg.h"
#include "engine/input/input_record.h"
#include "engine/platform/present.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

bool IsScreenValue(int target) {
  return target == kScreenBack || target == kScreenUnsizedBack || target == kScreenFront ||
         target == kScreenUnsizedFront;
}

// Size of a target value; false when none is known (-3, -5, or no image).
bool SizeOfTarget(int target, int* width, int* height) {
  if (target == kScreenBack || target == kScreenFront) {
    *width = State().screenWidth;
    *height = State().screenHeight;
    return true;
  }
  if (IsScreenValue(target)) return false;
  ImageRecord* record = FindImage(target);
  if (!record) return false;
  *width = record->width;
  *height = record->height;
  return true;
}

// The rectangles of a present: source in PrimaryMemImg, destination in the
// client area.
void PresentRects(platform::WindowRect* source, platform::WindowRect* dest) {
  const GraphicsState& g = State();
  bool emulation = EmulationInEffect();
  *source = emulation ? platform::WindowRect{0, 0, kEmulatedWidth, kEmulatedHeight}
                      : platform::WindowRect{0, 0, g.screenWidth, g.screenHeight};
  if (core::Settings().windowMode) {
    if (emulation) {
      *dest = platform::WindowRect{0, 0, kEmulationWidth, kEmulationHeight};
    } else {
      *dest = platform::WindowRect{0, 0, static_cast<int>(g.screenWidth * core::WindowScaleX()),
                                   static_cast<int>(g.screenHeight * core::WindowScaleY())};
    }
  } else {
    *dest = platform::WindowRect{0, 0, g.screenWidth, g.screenHeight};
  }
}

// Before a checkpoint of an input recording or replay, the frame about to
// be shown is summed up, so that a replay can tell it saw the same frame.
void NoteFrameForRecording() {
  if (!input::PresentedFrameWanted()) return;
  platform::WindowRect source{}, dest{};
  PresentRects(&source, &dest);
  uint32_t checksum = 0;
  if (!ActiveRenderer().frameChecksum(source, &checksum)) return;
  input::NotePresentedFrame(checksum);
}

void FrontScreenTimer(uintptr_t timerId) {
  if (timerId != kFrontScreenTimerId) return;
  platform::Window* window = core::MainWindowHandle();
  if (window) platform::KillTimer(window, kFrontScreenTimerId);
  GraphicsState& g = State();
  if (!g.started || g.drawTarget != kScreenFront) return;
  ActiveRenderer().frontScreenTick();
  PresentScreen();
  if (window) platform::SetTimer(window, kFrontScreenTimerId, kFrontScreenTimerMs);
}

// The draw area is kept in client terms, so it is set again once the client
// area has moved.
void ClientAreaMoved() {
  GraphicsState& g = State();
  if (!g.started) return;
  const DrawArea area = g.drawArea;
  SetDrawArea(area.given[0], area.given[1], area.given[2], area.given[3]);
}

void PaintClientArea(const platform::WindowRect* paintRect) {
  if (!State().started || State().drawTarget != kScreenBack) return;
  PresentScreenRect(paintRect);
}

}  // namespace

image::MEMIMG* TargetMemImg() {
  GraphicsState& g = State();
  if (!g.started || !image::IsMemImgValid(&g.primary)) return nullptr;
  if (IsScreenValue(g.drawTarget)) return &g.primary;
  return ImageMemImg(g.drawTarget);  // null once the image is gone
}

int ScreenModeChangeForWindowMode() { return ChangeScreenMode(-1, -1, -1, -1, 1); }

void InstallScreenRoutines() {
  core::SetWindowPaintRoutine(&PaintClientArea);
  core::SetWindowTimerRoutine(&FrontScreenTimer);
  core::SetScreenModeChangeRoutine(&ScreenModeChangeForWindowMode);
  core::SetClientMovedRoutine(&ClientAreaMoved);
  core::SetActivationRoutine(&OnMainWindowActivation);
}

void RemoveScreenRoutines() {
  core::SetWindowPaintRoutine(nullptr);
  core::SetWindowTimerRoutine(nullptr);
  core::SetClientMovedRoutine(nullptr);
  core::SetActivationRoutine(nullptr);
  platform::Window* window = core::MainWindowHandle();
  if (window) platform::KillTimer(window, kFrontScreenTimerId);
}

int PresentScreenRect(const platform::WindowRect* clientRect) {
  GraphicsState& g = State();
  platform::WindowRect source{}, dest{};
  PresentRects(&source, &dest);
  if (clientRect) {
    // Map the client rectangle back through the last source rectangle.
    if (g.lastSourceRect.right <= g.lastSourceRect.left) g.lastSourceRect = source;
    const platform::WindowRect& last = g.lastSourceRect;
    int lastWidth = last.right - last.left, lastHeight = last.bottom - last.top;
    if (g.screenWidth <= 0 || g.screenHeight <= 0) return -1;
    dest = *clientRect;
    source = platform::WindowRect{clientRect->left * lastWidth / g.screenWidth + last.left,
                                  clientRect->top * lastHeight / g.screenHeight + last.top,
                                  clientRect->right * lastWidth / g.screenWidth + last.left,
                                  clientRect->bottom * lastHeight / g.screenHeight + last.top};
    if (source.right <= source.left || source.bottom <= source.top) return -1;
  } else {
    g.lastSourceRect = source;
  }
  return ActiveRenderer().present(source, dest);
}

}  // namespace tesra::graphics

using namespace tesra;
using namespace tesra::graphics;

extern "C" int SelectTargetScreen(int target) {
  GraphicsState& g = State();
  if (!g.started) return -1;
  if (!core::MainWindowActive()) core::WaitWhileInactive();
  if (!IsScreenValue(target)) {
    ImageRecord* record = FindImage(target);
    if (!record || !record->textureSet->asDrawTarget) return -1;
    if (!ActiveRenderer().acceptsTarget(record)) return -1;
  }
  ActiveRenderer().selectTarget(target);
  g.drawTarget = target;
  platform::Window* window = core::MainWindowHandle();
  if (target == kScreenFront && window)
    platform::SetTimer(window, kFrontScreenTimerId, kFrontScreenTimerMs);

  int width = g.targetWidth, height = g.targetHeight;
  int left = g.drawArea.left, top = g.drawArea.top, right = g.drawArea.right, bottom = g.drawArea.bottom;
  if (SizeOfTarget(target, &width, &height) && (width != g.targetWidth || height != g.targetHeight)) {
    left = top = 0;
    right = width;
    bottom = height;
  }
  g.targetWidth = width;
  g.targetHeight = height;
  SetDrawArea(left, top, right, bottom);
  // The 3D camera would be reset for the target size here; this engine
  // draws no 3D.
  return 0;
}

extern "C" int SetDrawArea(int x1, int y1, int x2, int y2) {
  GraphicsState& g = State();
  DrawArea area = g.drawArea;
  area.given[0] = x1;
  area.given[1] = y1;
  area.given[2] = x2;
  area.given[3] = y2;
  int width = 0, height = 0;
  if (!SizeOfTarget(g.drawTarget, &width, &height)) {
    g.drawArea = area;
    return 0;
  }
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  auto clamp = [](int v, int limit) { return v < 0 ? 0 : v > limit ? limit : v; };
  area.left = clamp(x1, width);
  area.right = clamp(x2, width);
  area.top = clamp(y1, height);
  area.bottom = clamp(y2, height);
  StoreDrawArea(area);
  ActiveRenderer().setDrawArea(g.drawArea);
  return 0;
}

extern "C" int ClearTargetScreen(const ScreenRect* rect) {
  if (rect && (rect->left < 0 || rect->top < 0)) rect = nullptr;
  return ActiveRenderer().clear(rect);
}

extern "C" int PresentScreen(void) {
  const core::EngineState& engine = core::State();
  if (!engine.engineInitialised || engine.quitRequested) return -1;
  if (Text().screenLogShown()) {
    // The on-screen log is drawn over the whole screen with plain state,
    // then the caller's area, blend and brightness come back.
    GraphicsState& g = State();
    DrawArea area = g.drawArea;
    DrawState saved = CurrentDrawState();
    SetDrawArea(0, 0, g.screenWidth, g.screenHeight);
    SetDrawBlendMode(0, 0);
    SetDrawBright(255, 255, 255);
    Text().drawScreenLog();
    SetDrawBlendMode(saved.blendMode, saved.blendParam);
    SetDrawBright(saved.brightRed, saved.brightGreen, saved.brightBlue);
    SetDrawArea(area.given[0], area.given[1], area.given[2], area.given[3]);
  }
  NoteFrameForRecording();
  DrawFrameOverlay();
  int result = PresentScreenRect(nullptr);
  NoteFramePresented();
  return result;
}
