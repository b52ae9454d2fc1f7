// MainWindowProc: what the engine does with each message of its main window.
// Painting, the front-screen timer, client moves and activation are handed
// to the routines graphics installed in the window link.
#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/graphics/lifecycle.h"
#include "engine/input/lifecycle.h"
#include "engine/platform/input.h"
#include "engine/platform/present.h"
#include "engine/platform/window.h"
#include "engine/sound/lifecycle.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {

// The hit-test answer for a point on the window's menu bar.
constexpr intptr_t kHitTestMenu = 5;

void RecordWindowRect(platform::Window* window) {
  platform::GetWindowRect(window, &MainWindowState().windowRect);
}

void OnActivate(platform::Window* window, bool active) {
  const EngineSettings& settings = Settings();
  WindowState& state = MainWindowState();
  state.windowActive = active ? 1 : 0;
  if (state.creatingWindow) return;
  // Testing and restoring the render device is graphics' part.
  if (ActivationRoutine activation = InstalledActivationRoutine()) activation(active);
  sound::OnWindowActivation(active, MainWindowSettings().runWhileInactive != 0);
  if (active) {
    // Movies have nothing to resume.
    input::ReacquireInput();
  } else {
    if (!settings.windowMode) {
      platform::ChangeDisplayMode(window, nullptr);
      platform::ShowWindow(window, platform::ShowCommand::Minimize);
    }
    platform::ClipCursor(nullptr);
  }
}

void OnPaint(platform::Window* window) {
  const EngineSettings& settings = Settings();
  WindowState& state = MainWindowState();
  platform::WindowRect paintRect{};
  if (!platform::BeginPaint(window, &paintRect)) return;
  state.paintUnderWay = 1;
  // Before start-up the client area shows black; after it, the screen
  // control presents the back screen here.
  PaintRoutine paint = InstalledPaintRoutine();
  if (settings.windowMode && !State().engineInitialised) {
    platform::FillWindowRect(window, paintRect, 0);
  } else if (settings.windowMode && paint) {
    paint(&paintRect);
  }
  state.paintUnderWay = 0;
  platform::EndPaint(window);
}

void OnDisplayChange(platform::Window* window, uintptr_t wParam, intptr_t lParam) {
  const EngineSettings& settings = Settings();
  WindowState& state = MainWindowState();
  if (settings.windowMode && !state.modeChanging) {
    int depth = static_cast<int>(wParam);
    int width = platform::LowWord(static_cast<uintptr_t>(lParam));
    int height = platform::HighWord(static_cast<uintptr_t>(lParam));
    int screenDepth = graphics::ColorDepth() > 0 ? graphics::ColorDepth() : 16;
    int screenWidth = WindowScreenWidth(), screenHeight = WindowScreenHeight();
    bool changed = depth != screenDepth || width != screenWidth || height != screenHeight;
    // The window shows the screen at 16 or 32 bits: a 24-bit desktop cannot
    // take it, a palette desktop only when the screen has a palette too, and
    // a desktop smaller than the screen cannot hold the window.
    bool unusable = depth == 24 || (depth != screenDepth && depth == 8) || width < screenWidth ||
                    height < screenHeight;
    if (changed && unusable) {
      LogWrite("\225\234\214\263\212\326\220\224\202\252\223o\230^\202\263\202\352\202\304\202\242\202\310\202\242\202\275\202\337\202\251\211\346\226\312\202\252\202Q\202S\203r\203b\203g\203J\203\211\201[\202\311\225\317\215X\202\263\202\352\202\275\202\275\202\337\217I\227\271\202\265\202\334\202\267\n");  // 復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n
      LogWrite("\202\334\202\275\202\315\203X\203N\203\212\201[\203\223\202\252\217\254\202\263\202\267\202\254\202\351\202\275\202\337\202\251\220F\203r\203b\203g\220\224\202\314\210\341\202\242\202\252\221\345\202\253\202\242\202\275\202\337\202\251\217I\227\271\202\265\202\334\202\267\n");  // またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n
      if (!state.closePosted) {
        state.closePosted = 1;
        platform::PostMessage(window, platform::WmClose, 0, 0);
      }
      return;
    }
  }
  state.displayChanged = 1;
}

}  // namespace

intptr_t MainWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const EngineSettings& settings = Settings();
  EngineState& engine = State();
  WindowState& state = MainWindowState();
  if (void* hook = MainWindowSettings().userMessageHook) {
    reinterpret_cast<UserMessageHook>(hook)(window, message, wParam, lParam);
  }

  switch (message) {
    case platform::WmCreate:
      // A window region would be applied here; this system offers none.
      break;

    case platform::WmClose:
      LogWrite("\203E\203C\203\223\203h\203E\202\360\225\302\202\266\202\346\202\244\202\306\202\265\202\304\202\242\202\334\202\267\n");  // ウインドウを閉じようとしています\n
      platform::DestroyWindow(window);
      if (state.closeState == kCloseNormal) state.closeState = kCloseRequestHandled;
      return 0;

    case platform::WmDestroy:
      LogWrite("\203E\203C\203\223\203h\203E\202\252\224j\212\374\202\263\202\352\202\346\202\244\202\306\202\265\202\304\202\242\202\334\202\267\n");  // ウインドウが破棄されようとしています\n
      state.windowDestroyed = 1;
      platform::PostQuitMessage(0);
      engine.quitRequested = 1;
      LogWrite("\203\\\203t\203g\202\360\217I\227\271\202\267\202\351\217\200\224\365\202\252\220\256\202\242\202\334\202\265\202\275\n");  // ソフトを終了する準備が整いました\n
      break;

    case platform::WmActivateApp:
      if (wParam == 0) OnActivate(window, false);
      break;

    case platform::WmActivate: OnActivate(window, platform::LowWord(wParam) != 0); break;

    case platform::WmPaint: OnPaint(window); return 0;

    case platform::WmTimer:
      if (WindowTimerRoutine timer = InstalledTimerRoutine()) timer(wParam);
      break;

    case platform::WmSize:
      RecordWindowRect(window);
      // The window cannot be maximised (it has no maximise box); any other
      // size change is undone by fitting the client area to the screen.
      if (wParam != platform::SizeMaximized) FitClientAreaToScreen();
      break;

    case platform::WmMove:
      RecordWindowRect(window);
      if (settings.windowMode && !state.modeChanging) {
        int width = state.clientRect.right - state.clientRect.left;
        int height = state.clientRect.bottom - state.clientRect.top;
        int x = platform::SignedLowWord(static_cast<uintptr_t>(lParam));
        int y = platform::SignedHighWord(static_cast<uintptr_t>(lParam));
        state.clientRect = platform::WindowRect{x, y, x + width, y + height};
        if (ClientMovedRoutine clientMoved = InstalledClientMovedRoutine()) clientMoved();
      }
      break;

    case platform::WmSizing:
      // Only a sizable window is sized by the user; this program never makes
      // one, so its client aspect needs no keeping.
      RecordWindowRect(window);
      break;

    case platform::WmMoving:
      // In full-screen mode the window stays where it is: this window system
      // moves windows only when asked, so there is nothing to hold back.
      break;

    case platform::WmDisplayChange: OnDisplayChange(window, wParam, lParam); break;

    case platform::WmNcHitTest:
      // Full screen on the render device: the top 8 pixels answer "menu", so
      // that a menu bar there can be reached.
      if (!settings.windowMode && graphics::HardwareMode() &&
          platform::SignedHighWord(static_cast<uintptr_t>(lParam)) - state.clientRect.top < 8) {
        return kHitTestMenu;
      }
      break;

    case platform::WmSysCommand: {
      // Neither the screen saver nor the monitor's power saving may start
      // while the game runs.
      uintptr_t command = wParam & platform::SysCommandMask;
      if (command == platform::SysCommandScreenSaver || command == platform::SysCommandMonitorPower)
        return 1;
      break;
    }

    case platform::WmMouseWheel:
      state.wheelCount += platform::SignedHighWord(wParam) > 0 ? 1 : -1;
      break;

    case platform::WmLButtonDown:
    case platform::WmRButtonDown:
    case platform::WmMButtonDown:
      if (state.clickCount < kClickLogSize) {
        ClickRecord& click = state.clicks[state.clickCount++];
        click.button = message == platform::WmLButtonDown   ? MOUSE_INPUT_LEFT
                       : message == platform::WmRButtonDown ? MOUSE_INPUT_RIGHT
                                                            : MOUSE_INPUT_MIDDLE;
        GetMousePosition(&click.x, &click.y);
      }
      break;

    default: break;
  }

  bool mouseMessage = message >= platform::WmMouseMove && message <= platform::WmMouseWheel;
  if ((mouseMessage || message == platform::WmSetCursor) && !state.cursorShown) {
    platform::SetCursorArrow(false);
    while (platform::ShowCursor(false) >= 0) {
    }
  }
  return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace tesra::core
