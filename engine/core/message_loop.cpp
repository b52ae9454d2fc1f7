// The per-frame message processing: PumpMessages and its body. While the
// window is active a call dispatches at most five messages and returns; while
// it is inactive the main thread stays in the loop until the window is active
// again or the program has to end.
#include "engine/core/api_lock.h"
#include "engine/core/engine_state.h"
#include "engine/core/main_window.h"
#include "engine/input/lifecycle.h"
#include "engine/platform/input.h"
#include "engine/platform/system.h"
#include "engine/platform/window.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {

constexpr int kMessagesPerPass = 5;

bool Inactive() {
  return !MainWindowState().windowActive && !Settings().runWhileInactive;
}

// A termination request from the desktop session or the terminal closes the
// main window as its close box would, once.
void TurnTerminationIntoClose() {
  WindowState& window = MainWindowState();
  if (window.terminationSeen || !platform::TerminationRequested()) return;
  window.terminationSeen = 1;
  if (window.mainWindow && !window.windowDestroyed) {
    window.closePosted = 1;
    platform::PostMessage(window.mainWindow, platform::WmClose, 0, 0);
  } else {
    State().quitRequested = 1;
  }
}

// Clips the cursor to the client area once it is inside it.
void ClipCursorToClient() {
  const EngineSettings& settings = Settings();
  WindowState& window = MainWindowState();
  if (!settings.clipCursor || !settings.windowMode || !window.windowActive || window.cursorClipped) return;
  int x = 0, y = 0;
  if (!platform::GetCursorPos(&x, &y)) return;
  const platform::WindowRect& r = window.clientRect;
  if (r.left < x && x <= r.right && r.top < y && y <= r.bottom) {
    platform::ClipCursor(&r);
    window.cursorClipped = 1;
  }
}

// The next message: any of the thread first, then one posted without a
// window, then one for the main window.
bool TakeNextMessage(platform::WindowMessage* message) {
  if (platform::PeekMessage(message, platform::PeekFilter::Any, nullptr, false)) {
    return platform::PeekMessage(message, platform::PeekFilter::Any, nullptr, true);
  }
  if (platform::PeekMessage(message, platform::PeekFilter::ThreadOnly, nullptr, true)) return true;
  WindowState& window = MainWindowState();
  return window.mainWindow &&
         platform::PeekMessage(message, platform::PeekFilter::ForWindow, window.mainWindow, true);
}

void RunMessageLoop() {
  const EngineSettings& settings = Settings();
  EngineState& state = State();
  WindowState& window = MainWindowState();
  int count = 0;
  bool passFinished = false;
  for (;;) {
    bool mayLeave = window.closePosted || window.windowActive || settings.runWhileInactive;
    if (mayLeave && (passFinished || state.quitRequested)) break;
    passFinished = true;
    if (Inactive()) platform::SleepMs(1);
    TurnTerminationIntoClose();

    bool leaveAll = false;
    platform::WindowMessage message{};
    while (TakeNextMessage(&message)) {
      // There is no dialog window: every message is the engine's.
      if (message.message == platform::WmActivateApp && settings.windowMode) {
        window.windowActive = platform::LowWord(message.wParam) != 0;
      }
      if (state.quitRequested) {
        leaveAll = true;
        break;
      }
      if (message.message == platform::WmQuit) state.quitRequested = 1;
      platform::TranslateMessage(&message);
      platform::DispatchMessage(&message);
      count += 1;
      if (count == kMessagesPerPass) {
        count = 0;
        passFinished = true;
        break;
      }
      passFinished = false;
    }
    if (leaveAll) break;

    // Networking, sound streams and movies have nothing to service here.
    if (Inactive()) platform::SleepMs(24);
    if (state.quitRequested) break;
    if (platform::CurrentThreadId() != state.mainThreadId) break;
  }
}

}  // namespace

int RunMessageProcessing() {
  const EngineSettings& settings = Settings();
  EngineState& state = State();
  WindowState& window = MainWindowState();
  if (window.messageBodyRunning) return 0;

  ClipCursorToClient();
  if (settings.windowless) {
    TurnTerminationIntoClose();
  } else {
    if (!window.mainWindow) {
      TurnTerminationIntoClose();
      return state.quitRequested ? -1 : 0;
    }
    bool mainThread = platform::CurrentThreadId() == state.mainThreadId;
    if (window.toggleRequested && settings.allowModeToggle && mainThread) {
      window.toggleRequested = 0;
      ChangeWindowMode(settings.windowMode ? 0 : 1);
      if (settings.modeToggleCallback) settings.modeToggleCallback(settings.modeToggleArgument);
    }
    RunMessageLoop();
    // The automatic menu display has no menu to show.
  }

  // Per-frame services. The body does not run again inside them (the
  // keyboard refresh runs the message processing itself), so one call never
  // dispatches more than its five messages.
  window.messageBodyRunning = 1;
  input::RefreshKeyboard();
  window.messageBodyRunning = 0;
  return state.quitRequested ? -1 : 0;
}

void WaitForActivation() {
  const EngineSettings& settings = Settings();
  WindowState& window = MainWindowState();
  if (window.paintUnderWay || window.windowActive || settings.windowless) return;
  if (!window.mainWindow || window.windowDestroyed) return;  // nothing can activate
  if (settings.windowMode && settings.runWhileInactive) return;
  while (!window.windowActive) {
    if (RunMessageProcessing() != 0) break;
  }
}

}  // namespace tesra::core

extern "C" int PumpMessages(void) {
  tesra::core::EnterApi();
  int result = tesra::core::RunMessageProcessing();
  tesra::core::LeaveApi();
  return result;
}
