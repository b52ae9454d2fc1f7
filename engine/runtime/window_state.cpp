// The main window's state record, the small window-system calls of start-up
// and shut-down (desktop metrics, the screen saver, the closing marks), and
// the services the main window registers with the window link.
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/graphics/lifecycle.h"
#include "engine/platform/window.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {
WindowSettings windowSettings;
WindowState windowState;
}  // namespace

WindowSettings& MainWindowSettings() { return windowSettings; }
WindowState& MainWindowState() { return windowState; }

void ResetWindowSystemState() {
  windowState = WindowState{};
  State().quitRequested = 0;
}

int DesktopDepth() {
  platform::DesktopInfo desktop{};
  platform::GetDesktopInfo(&desktop);
  return desktop.depth;
}

void ReadDesktopMetrics() {
  platform::DesktopInfo desktop{};
  platform::GetDesktopInfo(&desktop);
  EngineState& state = State();
  state.desktopWidth = desktop.width;
  state.desktopHeight = desktop.height;
  state.desktopDepth = desktop.depth;
}

void SetScreenSaverActive(bool active) { platform::SetScreenSaverEnabled(active); }

void MarkWindowClosingForGood() { windowState.closeState = kClosingForGood; }

int WindowScreenWidth() {
  int width = graphics::ScreenWidth();
  return width > 0 ? width : kDefaultScreenWidth;
}

int WindowScreenHeight() {
  int height = graphics::ScreenHeight();
  return height > 0 ? height : kDefaultScreenHeight;
}

namespace {

platform::Window* Handle() { return windowState.mainWindow; }
bool Active() { return windowState.windowActive != 0; }
bool Exists() { return windowState.mainWindow != nullptr && !windowState.windowDestroyed; }
bool Destroyed() { return windowState.windowDestroyed != 0; }
bool Closing() { return windowState.closeState != kCloseNormal; }

// Through the window while it is there, else the last known client area.
void ClientOrigin(int* x, int* y) {
  *x = windowState.clientRect.left;
  *y = windowState.clientRect.top;
  if (windowState.mainWindow && !windowState.windowDestroyed) {
    *x = 0;
    *y = 0;
    platform::ClientToScreen(windowState.mainWindow, x, y);
  }
}

// A stored scale of 0 or less becomes 1.0; full-screen mode never scales.
double ScaleOf(double& stored) {
  if (stored <= 0.0) stored = 1.0;
  return Settings().windowMode ? stored : 1.0;
}
double ScaleX() { return ScaleOf(windowSettings.windowSizeScaleX); }
double ScaleY() { return ScaleOf(windowSettings.windowSizeScaleY); }
bool RunsWhileInactiveSetting() { return windowSettings.runWhileInactive != 0; }

// Registered while the program is loaded, so the subsystems below find the
// main window's services before any engine call.
[[maybe_unused]] const bool servicesRegistered = [] {
  RegisterMainWindowServices({&Handle, &Active, &Exists, &Destroyed, &Closing, &ClientOrigin,
                              &WaitForActivation, &RunMessageProcessing, &FitClientAreaToScreen,
                              &ScaleX, &ScaleY, &RunsWhileInactiveSetting});
  return true;
}();

}  // namespace

}  // namespace tesra::core

using namespace tesra::core;

extern "C" int SetWindowStyleMode(int mode) {
  if (mode < 0 || mode >= kWindowStylePresetCount) {
    return LogWriteFormat("SetWindowStyleMode: %d is not a window style (0 to %d)", mode,
                          kWindowStylePresetCount - 1);
  }
  if (State().engineInitialised)
    return LogWrite("SetWindowStyleMode: the main window exists already\n");
  MainWindowSettings().windowStylePreset = mode;
  return 0;
}

extern "C" int SetWindowScale(double scaleX, double scaleY) {
  // NaN fails both comparisons and is refused with the too-large scales.
  if (!(scaleX <= kMaxWindowScale) || !(scaleY <= kMaxWindowScale)) {
    return LogWriteFormat("SetWindowScale: %g x %g is not a scale (at most %g; 0 or less is 1)",
                          scaleX, scaleY, kMaxWindowScale);
  }
  if (State().engineInitialised)
    return LogWrite("SetWindowScale: the main window exists already\n");
  MainWindowSettings().windowSizeScaleX = scaleX;
  MainWindowSettings().windowSizeScaleY = scaleY;
  return 0;
}

extern "C" int SetRunWhileInactive(int run) {
  MainWindowSettings().runWhileInactive = run ? 1 : 0;
  return 0;
}
