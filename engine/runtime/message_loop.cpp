// The per-frame message processing: PumpMessages and its body. While the
// window is active a call dispatches at most five messages and returns; while
// it is inactive the main thread stays in the loop until the window is active
// again or the program has to end.
#include "engine/core/api_lock.h"
#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/input/input_record.h"
#include "engine/input/lifecycle.h"
#include "engine/input/pads.h"
#include "engine/platform/system.h"
#include "engine/platform/window.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {

constexpr int kMessagesPerPass = 5;

bool Inactive() {
  return !MainWindowState().windowActive && !MainWindowSettings().runWhileInactive;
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
  const bool runWhileInactive = MainWindowSettings().runWhileInactive != 0;
  EngineState& state = State();
  WindowState& window = MainWindowState();
  int count = 0;
  bool passFinished = false;
  for (;;) {
    bool mayLeave = window.closePosted || window.windowActive || runWhileInactive;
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
  EngineState& state = State();
  WindowState& window = MainWindowState();
  if (window.messageBodyRunning) return 0;

  if (!window.mainWindow) {
    TurnTerminationIntoClose();
    return state.quitRequested ? -1 : 0;
  }
  RunMessageLoop();

  // Per-frame services. The body does not run again inside them (the
  // keyboard refresh runs the message processing itself), so one call never
  // dispatches more than its five messages.
  window.messageBodyRunning = 1;
  input::RefreshKeyboard();
  // The joypad-effect step: rumble renewed or ended.
  input::UpdatePadEffects();
  window.messageBodyRunning = 0;
  return state.quitRequested ? -1 : 0;
}

void WaitForActivation() {
  WindowState& window = MainWindowState();
  if (window.paintUnderWay || window.windowActive) return;
  if (!window.mainWindow || window.windowDestroyed) return;  // nothing can activate
  if (Settings().windowMode && MainWindowSettings().runWhileInactive) return;
  while (!window.windowActive) {
    if (RunMessageProcessing() != 0) break;
  }
}

}  // namespace tesra::core

extern "C" int PumpMessages(void) {
  tesra::core::EnterApi();
  int result = tesra::core::RunMessageProcessing();
  // One frame's input for a recording or from a replay; a replay that no
  // longer matches its recording ends the program.
  if (result == 0 && tesra::input::TakeFrameInput() != 0) result = -1;
  tesra::core::LeaveApi();
  return result;
}
