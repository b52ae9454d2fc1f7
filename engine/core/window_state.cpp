// The main window's state record and the small window-system calls of
// start-up and shut-down: desktop metrics, the screen saver, the closing
// marks, and the routines the screen control installs.
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/core/main_window.h"
#include "engine/core/subsystem_hooks.h"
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

bool MainWindowExists() {
  return windowState.mainWindow != nullptr && !windowState.windowDestroyed;
}

bool MainWindowDestroyed() { return windowState.windowDestroyed != 0; }

void MarkWindowClosingForGood() { windowState.closeState = 1; }

namespace {
double ScaleOf(double& stored) {
  if (stored <= 0.0) stored = 1.0;
  return Settings().windowMode ? stored : 1.0;
}
}  // namespace

double WindowScaleX() { return ScaleOf(Settings().windowSizeScaleX); }
double WindowScaleY() { return ScaleOf(Settings().windowSizeScaleY); }

int WindowScreenWidth() {
  int width = graphics::ScreenWidth();
  return width > 0 ? width : 640;
}

int WindowScreenHeight() {
  int height = graphics::ScreenHeight();
  return height > 0 ? height : 480;
}

}  // namespace tesra::core
