// The main window's life: the second-instance check, class and window
// creation, its styles for window and full-screen mode, fitting the client
// area to the screen, ChangeWindowMode, the cursor visibility, and the
// window-system part of shut-down.
#include <cstdio>
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/core/runtime_libraries.h"
#include "engine/graphics/lifecycle.h"
#include "engine/platform/system.h"
#include "engine/platform/window.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {

// The ten style presets: window-mode style and extended style. Full-screen
// mode uses kFullScreenStyle / kFullScreenExStyle for every preset.
struct WindowStylePreset {
  uint32_t windowStyle;
  uint32_t windowExStyle;
  uint32_t fullScreenStyle;
  uint32_t fullScreenExStyle;
};

constexpr uint32_t kFullScreenStyle = 0x80000000;    // popup
constexpr uint32_t kFullScreenExStyle = 0x00000008;  // top-most

// The preset number is the row index, so the order of the rows matters, and row 0 is also what
// Preset falls back to.
constexpr WindowStylePreset WindowStyleTable[kWindowStylePresetCount] = {
    {0x80CA0000, 0x300, kFullScreenStyle, kFullScreenExStyle},
    {0x80080000, 0x300, kFullScreenStyle, kFullScreenExStyle},
    {0x80080000, 0x000, kFullScreenStyle, kFullScreenExStyle},
    {0x80CA0000, 0x080, kFullScreenStyle, kFullScreenExStyle},
    {0x80080000, 0x080, kFullScreenStyle, kFullScreenExStyle},
    {0x80C80000, 0x100, kFullScreenStyle, kFullScreenExStyle},
    {0x80CA0000, 0x300, kFullScreenStyle, kFullScreenExStyle},
    {0x80CB0000, 0x300, kFullScreenStyle, kFullScreenExStyle},
    {0x81CB0000, 0x300, kFullScreenStyle, kFullScreenExStyle},
    {0x80CA0000, 0x100, kFullScreenStyle, kFullScreenExStyle},
};

// An out-of-range setting is read as preset 0 and is itself left unchanged: -1 or
// kWindowStylePresetCount both give the first row. The reference points into the constant table,
// so it stays valid.
const WindowStylePreset& Preset() {
  int preset = MainWindowSettings().windowStylePreset;
  if (preset < 0 || preset >= kWindowStylePresetCount) preset = 0;
  return WindowStyleTable[preset];
}

// Window-mode style of the preset, visible once the window has its size.
uint32_t WindowModeStyle() {
  // The rows come without the visible flag. While the setting is 0 a window is created hidden, and
  // FitClientAreaToScreen later sets it and restyles the window.
  uint32_t style = Preset().windowStyle;
  if (MainWindowSettings().visible) style |= platform::StyleVisible;
  return style;
}

uint32_t WindowModeExStyle() { return Preset().windowExStyle; }

// Wanted client size: screen size times scale, truncated.
void WantedClientSize(int* width, int* height) {
  *width = static_cast<int>(WindowScreenWidth() * WindowScaleX());
  *height = static_cast<int>(WindowScreenHeight() * WindowScaleY());
}

// The window rectangle of a window-mode window with the wanted client size,
// centred on the desktop.
platform::WindowRect CentredWindowRect(int extraHeight) {
  // Builds the rectangle around a client area at (0, 0), lets AdjustWindowRect grow it by the
  // frame, then shifts it. With a 640 x 480 client and a frame of 3 at the sides and bottom and 29
  // on top, the adjusted rectangle is (-3, -29, 643, 483), or 646 x 512. On a 1920 x 1080 desktop
  // the shifts are 637 and 284, so the window starts at (634, 255) and its client area at (637,
  // 284).
  const EngineState& state = State();
  int width = 0, height = 0;
  WantedClientSize(&width, &height);
  platform::WindowRect rect{0, 0, width, height + extraHeight};
  platform::AdjustWindowRect(&rect, WindowModeStyle(), WindowModeExStyle());
  // Must be read before the shift below, while top is still minus the height of the frame above
  // the client area: 29 in the example.
  MainWindowState().captionOffset = -rect.top;
  int windowWidth = rect.right - rect.left;
  int windowHeight = rect.bottom - rect.top;
  // Negative when the window is larger than the desktop; ChangeWindowStyle then moves the window
  // so that its client area starts on the desktop.
  int shiftX = (state.desktopWidth - windowWidth) / 2;
  int shiftY = (state.desktopHeight - windowHeight) / 2;
  rect.left += shiftX;
  rect.right += shiftX;
  rect.top += shiftY;
  rect.bottom += shiftY;
  return rect;
}

// clientRect from the window's client area as the window system has it.
void ReadClientRect() {
  // GetClientRect answers in client coordinates, so both corners are converted in place to screen
  // coordinates. If it fails, the previous clientRect stays.
  WindowState& window = MainWindowState();
  platform::WindowRect client{};
  if (!platform::GetClientRect(window.mainWindow, &client)) return;
  int left = client.left, top = client.top, right = client.right, bottom = client.bottom;
  platform::ClientToScreen(window.mainWindow, &left, &top);
  platform::ClientToScreen(window.mainWindow, &right, &bottom);
  window.clientRect = platform::WindowRect{left, top, right, bottom};
}

// The library function is optional: without it the input method is left as it is. CreateMainWindow
// switches it off and EndWindowSystemState switches it on again.
void SwitchImeForWindow(bool enabled) {
  if (Libraries().WINNLSEnableIME)
    Libraries().WINNLSEnableIME(MainWindowState().mainWindow, enabled ? 1 : 0);
}

}  // namespace

// A flag of -1 keeps the wanted state and only applies it; any other non-zero value means visible.
// Nothing happens when the cursor is already in the wanted state.
void SetMouseCursorVisible(int flag) {
  WindowState& window = MainWindowState();
  if (flag != -1) window.cursorWanted = flag ? 1 : 0;
  int shown = window.cursorWanted;
  if (shown == window.cursorShown) return;
  // Recorded before the message is posted below, because MainWindowProc reads cursorShown to
  // decide whether to hide the cursor.
  window.cursorShown = shown;
  if (shown) {
    // ShowCursor steps a counter, and the cursor shows while it is 0 or more. One call may not be
    // enough, since MainWindowProc lowers the counter on each mouse message while the cursor is
    // hidden: from -3, three calls are needed.
    while (platform::ShowCursor(true) < 0) {
    }
  } else {
    while (platform::ShowCursor(false) >= 0) {
    }
  }
  if (window.mainWindow) platform::PostMessage(window.mainWindow, platform::WmSetCursor, 0, 0);
}

// Returns 0 with a window ready for use. The early exits set quitRequested and return what
// LogWrite returns.
int CreateMainWindow() {
  const EngineSettings& engine = Settings();
  WindowSettings& settings = MainWindowSettings();
  EngineState& state = State();
  WindowState& window = MainWindowState();

  LogWrite("\203\\\203t\203g\202\314\223\361\217d\213N\223\256\214\237\215\270... ");  // ソフトの二重起動検査...
  // The window class name identifies a running instance, so this has to come before the program
  // creates a window of that class itself.
  if (platform::WindowOfClassRunning(settings.windowClassName)) {
    state.quitRequested = 1;
    return LogWrite("\223\361\217d\213N\223\256\202\263\202\352\202\304\202\242\202\334\202\267\201A\203\\\203t\203g\202\360\217I\227\271\202\265\202\334\202\267\n");  // 二重起動されています、ソフトを終了します\n
  }
  LogWrite("\223\361\217d\213N\223\256\202\315\202\263\202\352\202\304\202\242\202\334\202\271\202\361\202\305\202\265\202\275\n");  // 二重起動はされていませんでした\n

  // While this is set, OnActivate records the active flag and returns, so messages sent during
  // creation do not reach the graphics, sound and input routines. Both the failure exit and the
  // normal end below clear it.
  window.creatingWindow = 1;
  LogWrite("\203E\203C\203\223\203h\203E\203N\203\211\203X\202\360\223o\230^\202\265\202\334\202\267... ");  // ウインドウクラスを登録します...
  if (platform::RegisterWindowClass(settings.windowClassName, MainWindowProc)) {
    window.classRegistered = 1;
    LogWrite("\223o\230^\202\311\220\254\214\367\202\265\202\334\202\265\202\275\n");  // 登録に成功しました\n
  } else {
    state.quitRequested = 1;
  }

  if (settings.windowTitle[0] == '\0')
    snprintf(settings.windowTitle, sizeof settings.windowTitle, "Tesra");

  // A window for the software screen alone need not load the GL library.
  platform::ExpectRenderDevice(graphics::RenderDeviceExpected());
  if (engine.windowMode) {
    LogWrite("\203E\203C\203\223\203h\203E\203\202\201[\203h\213N\223\256\227p\202\314\203E\203C\203\223\203h\203E\202\360\215\354\220\254\202\265\202\334\202\267\n");  // ウインドウモード起動用のウインドウを作成します\n
    // Only a wish at this point; SetMouseCursorVisible applies it once the window exists.
    window.cursorWanted = 1;
    platform::WindowRect rect = CentredWindowRect(0);
    window.mainWindow = platform::CreateWindow(WindowModeExStyle(), settings.windowClassName,
                                               settings.windowTitle, WindowModeStyle(), rect.left,
                                               rect.top, rect.right - rect.left, rect.bottom - rect.top);
  } else {
    LogWrite("\203t\203\213\203X\203N\203\212\201[\203\223\203\202\201[\203h\227p\202\314\203E\203C\203\223\203h\203E\202\360\215\354\220\254\202\265\202\334\202\267\n");  // フルスクリーンモード用のウインドウを作成します\n
    window.cursorWanted = 0;
    window.mainWindow = platform::CreateWindow(Preset().fullScreenExStyle, settings.windowClassName,
                                               settings.windowTitle, Preset().fullScreenStyle, 0, 0,
                                               WindowScreenWidth(), WindowScreenHeight());
  }

  if (!window.mainWindow) {
    state.quitRequested = 1;
    window.creatingWindow = 0;
    // The log lies in a folder the user may never open; a program started
    // where no display can be reached says so where it was started.
    platform::DesktopInfo desktop{};
    if (!platform::GetDesktopInfo(&desktop)) {
      platform::WriteStandardError(
          "Tesra: no display found; the window needs an X or Wayland display "
          "(DISPLAY or WAYLAND_DISPLAY).");
    }
    return LogWrite("\203E\203C\203\223\203h\203E\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ウインドウの作成に失敗しました\n
  }
  LogWrite("\203E\203C\203\223\203h\203E\202\314\215\354\220\254\202\311\220\254\214\367\202\265\202\334\202\265\202\275\n");  // ウインドウの作成に成功しました\n

  platform::ShowWindow(window.mainWindow, platform::ShowCommand::Show);
  platform::UpdateWindow(window.mainWindow);

  // Clears what an earlier window may have left behind. With closePosted or windowDestroyed still
  // set, later code would take the new window for a closing or dead one.
  window.closePosted = 0;
  window.windowDestroyed = 0;
  // Set without waiting for an activation message, because RunMessageLoop holds the thread while
  // the window is inactive, unless it may run inactive or a close is posted.
  window.windowActive = 1;
  if (!engine.windowMode) {
    LogWrite("\203J\201[\203\\\203\213\202\360\225s\211\302\216\213\202\311\202\265\202\334\202\265\202\275\n");  // カーソルを不可視にしました\n
    platform::SetCursorArrow(false);
  }
  LogWrite("\202h\202l\202d\202\360\226\263\214\370\202\311\202\265\202\334\202\265\202\275\n");  // ＩＭＥを無効にしました\n
  SwitchImeForWindow(false);

  // Has to precede FitClientAreaToScreen, which keeps the left and top of clientRect and derives
  // only right and bottom from them.
  if (engine.windowMode) ReadClientRect();
  SetMouseCursorVisible(window.cursorWanted);
  window.closeState = kCloseNormal;

  platform::BringWindowToTop(window.mainWindow);
  // Runs with creatingWindow still set, because it may restyle and activate the window through
  // ChangeWindowStyle.
  FitClientAreaToScreen();
  window.creatingWindow = 0;
  return 0;
}

// Resizes the window so that its client area has the wanted size, keeping the top left corner.
// MainWindowProc also calls it on size messages; once the client area fits, the computed size
// equals the current one.
void FitClientAreaToScreen() {
  WindowSettings& settings = MainWindowSettings();
  WindowState& window = MainWindowState();
  int width = static_cast<int>(WindowScreenWidth() * WindowScaleX());
  int height = static_cast<int>(WindowScreenHeight() * WindowScaleY());

  platform::WindowRect windowRect{}, client{};
  platform::GetWindowRect(window.mainWindow, &windowRect);
  if (!platform::GetClientRect(window.mainWindow, &client)) return;
  // This is the client size measured before the MoveWindow below.
  window.clientRect.right = window.clientRect.left + client.right;
  window.clientRect.bottom = window.clientRect.top + client.bottom;

  // Window size minus client size is the frame, which is added to the wanted size. A window 806
  // wide with a client 800 wide has 6 of frame, so a wanted width of 640 gives 646. The client
  // rectangle starts at 0, so its right edge is its width.
  int newWidth = (windowRect.right - windowRect.left) - client.right + width;
  int newHeight = (windowRect.bottom - windowRect.top) - client.bottom + height;
  platform::MoveWindow(window.mainWindow, windowRect.left, windowRect.top, newWidth, newHeight, true);

  if (Settings().windowMode && !settings.visible) {
    // Set before the call because WindowModeStyle reads it, and because a size message arriving
    // during ChangeWindowStyle comes back to this method and must not enter this block again.
    settings.visible = 1;
    ChangeWindowStyle();
  }
}

// Brings the window into line with settings.windowMode, which the caller must have set already.
void ChangeWindowStyle() {
  const EngineSettings& settings = Settings();
  WindowState& window = MainWindowState();
  if (settings.windowMode) {
    LogWrite("\203E\203C\203\223\203h\203E\203X\203^\203C\203\213\202\360\203E\203C\203\223\203h\203E\203\202\201[\203h\227p\202\311\225\317\215X\202\265\202\334\202\267... ");  // ウインドウスタイルをウインドウモード用に変更します...
    platform::SetWindowStyle(window.mainWindow, WindowModeStyle(), WindowModeExStyle());
    platform::WindowRect rect = CentredWindowRect(0);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // NoTopmost first takes away the top-most state that full screen gave the window; the second
    // call then puts it in front of the other normal windows.
    platform::SetWindowPosition(window.mainWindow, platform::ZOrder::NoTopmost, rect.left, rect.top,
                                width, height, 0);
    platform::SetWindowPosition(window.mainWindow, platform::ZOrder::Top, rect.left, rect.top,
                                width, height, 0);
    ReadClientRect();
    // The client area must start on the desktop.
    if (window.clientRect.left < 0 || window.clientRect.top < 0) {
      // Moves the window by the amount the client area lies off the desktop: a client left of -50
      // adds 50 to rect.left. Only the client area is brought in, so the frame may still lie
      // outside.
      if (window.clientRect.left < 0) rect.left -= window.clientRect.left;
      if (window.clientRect.top < 0) rect.top -= window.clientRect.top;
      platform::SetWindowPosition(window.mainWindow, platform::ZOrder::Top, rect.left, rect.top,
                                  width, height, 0);
      ReadClientRect();
    }
    SetMouseCursorVisible(1);
    LogWrite("\212\256\227\271\n");  // 完了\n
  } else {
    LogWrite("\203E\203C\203\223\203h\203E\203X\203^\203C\203\213\202\360\203t\203\213\203X\203N\203\212\201[\203\223\203\202\201[\203h\227p\202\311\225\317\215X\202\265\202\334\202\267... ");  // ウインドウスタイルをフルスクリーンモード用に変更します...
    platform::SetWindowStyle(window.mainWindow, Preset().fullScreenStyle, Preset().fullScreenExStyle);
    // Set directly, not read back, and before the calls below, so that messages they cause already
    // find the full-screen rectangle.
    window.clientRect = platform::WindowRect{0, 0, WindowScreenWidth(), WindowScreenHeight()};
    // The full-screen style has no visible flag, so replacing the style requires showing the
    // window explicitly.
    platform::ShowWindow(window.mainWindow, platform::ShowCommand::Show);
    platform::UpdateWindow(window.mainWindow);
    platform::SetWindowPosition(window.mainWindow, platform::ZOrder::Topmost, 0, 0,
                                WindowScreenWidth(), WindowScreenHeight(), platform::PositionNoRedraw);
    SetMouseCursorVisible(0);
    LogWrite("\212\256\227\271\n");  // 完了\n
  }
  platform::SetActiveWindow(window.mainWindow);
  // Posted here too because SetMouseCursorVisible posts nothing when the cursor state did not
  // change.
  platform::PostMessage(window.mainWindow, platform::WmSetCursor, 0, 0);
}

// Gives back what the program took from the desktop, then closes the window and processes messages
// until it is gone. Without a window it does nothing at all.
void EndWindowSystemState() {
  const WindowSettings& settings = MainWindowSettings();
  EngineState& state = State();
  WindowState& window = MainWindowState();
  if (!window.mainWindow) return;
  SetScreenSaverActive(true);
  SwitchImeForWindow(true);
  // The user gets the cursor back whatever mode ran last: marked shown, so
  // the window procedure no longer hides it on the messages still to come,
  // with the arrow shape full screen took away.
  window.cursorWanted = 1;
  window.cursorShown = 1;
  platform::SetCursorArrow(true);
  while (platform::ShowCursor(true) < 0) {
  }
  platform::PostMessage(window.mainWindow, platform::WmSetCursor, 0, 0);
  // Keeps the close request to one per window. The flag also lets RunMessageLoop return while the
  // window is inactive, so the wait below does not depend on activation.
  if (!window.closePosted) {
    window.closePosted = 1;
    platform::PostMessage(window.mainWindow, platform::WmClose, 0, 0);
  }
  // Ends when WmDestroy has been handled. If quitRequested was set beforehand, the first call
  // returns -1 and the window may still exist.
  while (!window.windowDestroyed) {
    if (RunMessageProcessing() != 0) break;
  }
  // Unregistering fails while a window of the class exists; classRegistered then stays set and
  // DestroyMainWindow tries again.
  if (platform::UnregisterWindowClass(settings.windowClassName)) window.classRegistered = 0;
  // The period must be ended with the same value it was begun with; zero skips the call.
  if (state.timerMinPeriod && Libraries().timeEndPeriod)
    Libraries().timeEndPeriod(state.timerMinPeriod);
}

void DestroyMainWindow() {
  const WindowSettings& settings = MainWindowSettings();
  WindowState& window = MainWindowState();
  if (platform::UnregisterWindowClass(settings.windowClassName)) window.classRegistered = 0;
  // Destroys and looks again until the class name no longer finds the main window. A different
  // window of the same class ends the loop and is left alone.
  for (;;) {
    platform::Window* found = platform::FindWindow(settings.windowClassName);
    if (!found || found != window.mainWindow) break;
    platform::DestroyWindow(found);
    platform::SleepMs(100);
  }
  // The pointer is dropped only when the window is really gone.
  if (!platform::IsWindow(window.mainWindow)) window.mainWindow = nullptr;
  // The destroyed window's quit message has done its work; left in the
  // queue it would end the next start-up's first PumpMessages.
  platform::WindowMessage leftover{};
  while (platform::PeekMessage(&leftover, platform::PeekFilter::ThreadOnly, nullptr, true)) {
  }
  // Second try, for the case where the first failed because the window still existed.
  if (window.classRegistered && platform::UnregisterWindowClass(settings.windowClassName)) {
    window.classRegistered = 0;
  }
}

void BringMainWindowToFront() {
  WindowState& window = MainWindowState();
  if (!window.mainWindow) return;
  platform::SetForegroundWindow(window.mainWindow);
  platform::SetWindowPosition(window.mainWindow, platform::ZOrder::Topmost, 0, 0, 0, 0, 0);
}

}  // namespace tesra::core

using namespace tesra::core;
namespace platform = tesra::platform;

// Before a window exists only the settings change, and CreateMainWindow uses them later. With a
// window, it is restyled and the call waits for the display change to arrive.
extern "C" int ChangeWindowMode(int windowMode) {
  LogWrite("ChangeWindowMode\216\300\215s \n");  // ChangeWindowMode実行 \n
  EngineSettings& settings = Settings();
  WindowState& window = MainWindowState();
  if (windowMode == settings.windowMode) return 0;
  if (windowMode == 0 && window.mainWindow) {
    // Checked before any setting is touched, so a refusal leaves the current mode in place.
    if (!tesra::graphics::FullScreenPossible(WindowScreenWidth(), WindowScreenHeight())) return -1;
    tesra::graphics::StartEmulationIfEmulatedSize();
  }
  MainWindowSettings().visible = 1;
  // Cleared before the switch begins: a display change handled while the routine below runs still
  // counts, where clearing it later would leave the wait without its message.
  window.displayChanged = 0;
  settings.windowMode = windowMode;
  if (windowMode) {
    LogWrite("\203E\203C\203\223\203h\203E\203\202\201[\203h\203t\203\211\203O\202\252\227\247\202\304\202\347\202\352\202\334\202\265\202\275\n");  // ウインドウモードフラグが立てられました\n
  } else {
    LogWrite("\203E\203C\203\223\203h\203E\203\202\201[\203h\203t\203\211\203O\202\252\223|\202\263\202\352\202\334\202\265\202\275\n");  // ウインドウモードフラグが倒されました\n
  }
  if (!window.mainWindow || window.windowDestroyed) return 0;

  // Tells MainWindowProc that the change is the program's own: OnDisplayChange then skips the test
  // that can close the window over an unsuitable desktop, and WmMove leaves clientRect alone.
  window.modeChanging = 1;
  ChangeWindowStyle();
  int result = 0;
  // With no routine installed the display is not changed, so there is no message to wait for.
  if (ScreenModeChangeRoutine screenModeChange = InstalledScreenModeChange()) {
    result = screenModeChange();
    // OnDisplayChange sets the flag; a non-zero result, meaning the program has to end, breaks the
    // wait.
    while (!window.displayChanged) {
      if (RunMessageProcessing() != 0) break;
    }
  }
  // Cleared only after the wait, so that the awaited display message is still handled as part of
  // the switch.
  window.modeChanging = 0;
  return result;
}
