// The main window's state record, the small window-system calls of start-up
// and shut-down (desktop metrics, the screen saver, the closing marks), and
// the services the main window registers with the window link.
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/core/main_window.h"
#include "engine/graphics/lifecycle.h"
#include "engine/platform/window.h"

namespace tesra::core {

namespace {
WindowState windowState;
}  // namespace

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
  return width > 0 ? width : 640;
}

int WindowScreenHeight() {
  int height = graphics::ScreenHeight();
  return height > 0 ? height : 480;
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
double ScaleX() { return ScaleOf(Settings().windowSizeScaleX); }
double ScaleY() { return ScaleOf(Settings().windowSizeScaleY); }

// Registered while the program is loaded, so the subsystems below find the
// main window's services before any engine call.
[[maybe_unused]] const bool servicesRegistered = [] {
  RegisterMainWindowServices({&Handle, &Active, &Exists, &Destroyed, &Closing, &ClientOrigin,
                              &WaitForActivation, &RunMessageProcessing, &FitClientAreaToScreen,
                              &ScaleX, &ScaleY});
  return true;
}();

}  // namespace

}  // namespace tesra::core
