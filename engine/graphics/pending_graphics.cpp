// Graphics of an engine without a renderer yet: the screen settings keep
// their values, graphics never starts, and the screen calls answer as their
// contracts give for an engine with nothing to show.
#include "engine/core/engine_state.h"
#include "engine/core/subsystem_hooks.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {
struct PendingScreen {
  bool emulation320x240;
  int target;
};
PendingScreen screen{false, ScreenFront};
}  // namespace

bool SoftwareRenderingOnly() { return false; }
void SetEmulation320x240(bool on) { screen.emulation320x240 = on; }
bool HasDisplayMode(int, int) { return false; }
int StartGraphics() { return 0; }
int EndGraphics() { return 0; }
bool GraphicsStarted() { return false; }
void InstallDefaultRestoreRoutine() {}

}  // namespace tesra::graphics

extern "C" int SelectTargetScreen(int target) {
  tesra::graphics::screen.target = target;
  return 0;
}

extern "C" int ClearTargetScreen(const ScreenRect*) { return 0; }

extern "C" int PresentScreen(void) {
  const tesra::core::EngineState& state = tesra::core::State();
  if (!state.engineInitialised || state.quitRequested) return -1;
  return 0;
}
