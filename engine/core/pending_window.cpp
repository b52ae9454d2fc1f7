// The window-system calls of an engine that has no main window yet: start-up
// and shut-down run their order around them, PumpMessages reports only the
// end of the program. The main window replaces this file.
#include "engine/core/api_lock.h"
#include "engine/core/engine_state.h"
#include "engine/core/subsystem_hooks.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::core {

void ResetWindowSystemState() { State().quitRequested = 0; }
int DesktopDepth() { return 32; }
void ReadDesktopMetrics() {
  State().desktopWidth = 0;
  State().desktopHeight = 0;
  State().desktopDepth = 32;
}
void SetScreenSaverActive(bool) {}
int CreateMainWindow() { return 0; }
bool MainWindowExists() { return false; }
bool MainWindowDestroyed() { return true; }
void MarkWindowClosingForGood() {}
int ProcessMessages() {
  if (platform::TerminationRequested()) State().quitRequested = 1;
  return State().quitRequested ? -1 : 0;
}
void EndWindowSystemState() {}
void DestroyMainWindow() {}
void BringMainWindowToFront() {}

}  // namespace tesra::core

using namespace tesra::core;

extern "C" int ChangeWindowMode(int windowMode) {
  LogWrite("ChangeWindowMode\216\300\215s \n");  // ChangeWindowMode実行 \n
  EngineSettings& settings = Settings();
  if (windowMode == settings.windowMode) return 0;
  settings.visible = 1;
  settings.windowMode = windowMode;
  if (windowMode) {
    LogWrite("\203E\203C\203\223\203h\203E\203\202\201[\203h\203t\203\211\203O\202\252\227\247\202\304\202\347\202\352\202\334\202\265\202\275\n");  // ウインドウモードフラグが立てられました\n
  } else {
    LogWrite("\203E\203C\203\223\203h\203E\203\202\201[\203h\203t\203\211\203O\202\252\223|\202\263\202\352\202\334\202\265\202\275\n");  // ウインドウモードフラグが倒されました\n
  }
  return 0;
}

extern "C" int PumpMessages(void) {
  EnterApi();
  int result = ProcessMessages();
  LeaveApi();
  return result;
}
