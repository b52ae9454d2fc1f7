// The main window as engine start-up and shut-down see it: its state record,
// its creation and end, the message processing and the window procedure.
// The subsystems below reach it only through engine/core/window_link.h.
#pragma once

#include <cstdint>

#include "engine/core/window_link.h"
#include "engine/platform/window.h"

namespace tesra::core {

// How far the main window is on its way to closing (WindowState::closeState).
constexpr int kCloseNormal = 0;
// Shut-down has begun: a close request destroys the window at once.
constexpr int kClosingForGood = 1;
// A close request came and was handled; the window may still be there.
constexpr int kCloseRequestHandled = 4;

// The clicks kept between two reads of the click log.
constexpr int kClickLogSize = 32;

struct ClickRecord {
  int button;  // MOUSE_INPUT_LEFT, MOUSE_INPUT_RIGHT or MOUSE_INPUT_MIDDLE
  int x, y;
};

// The main window's settings: kept across start-ups, made before
// InitializeEngine through engine/tesra.h (SetWindowStyleMode,
// SetWindowScale, SetRunWhileInactive) or by the window code itself.
constexpr int kWindowStylePresetCount = 10;
// The largest window scale: the client area stays far inside int range.
constexpr double kMaxWindowScale = 16.0;

struct WindowSettings {
  int windowStylePreset;  // 0 to kWindowStylePresetCount - 1 (window_create.cpp)
  char windowTitle[256];  // "Tesra" once the window is made
  char windowClassName[256];
  double windowSizeScaleX = 1.0;
  double windowSizeScaleY = 1.0;
  int runWhileInactive;
  // Sees every message of the main window first (a UserMessageHook); the
  // tests count dispatched messages with it.
  void* userMessageHook;
  int visible;  // set by ChangeWindowMode and the first fitting
};

WindowSettings& MainWindowSettings();

// The window-system state; zero at every start-up.
struct WindowState {
  platform::Window* mainWindow;
  int classRegistered;
  int windowActive;
  int closePosted;
  int windowDestroyed;
  int closeState;  // kCloseNormal, kClosingForGood or kCloseRequestHandled
  int displayChanged, modeChanging, creatingWindow;
  int cursorWanted, cursorShown;
  platform::WindowRect clientRect;  // client area in desktop coordinates
  platform::WindowRect windowRect;  // last seen on move and size messages
  int captionOffset;
  int wheelCount;
  ClickRecord clicks[kClickLogSize];
  int clickCount;
  int messageBodyRunning;
  int paintUnderWay;
  int terminationSeen;
};

WindowState& MainWindowState();

// The screen size the window is made for (640 x 480 until graphics says).
int WindowScreenWidth();
int WindowScreenHeight();

// Zeroes the window and message state (the kept settings stay).
void ResetWindowSystemState();
// Colour depth of the desktop (planes times bits per pixel).
int DesktopDepth();
// Reads the desktop width, height and depth into the engine state.
void ReadDesktopMetrics();
void SetScreenSaverActive(bool active);
// The second-instance check and the main window (second part of the
// window-system preparation). Returns 0 or -1.
int CreateMainWindow();
// A close request from now on destroys the window at once.
void MarkWindowClosingForGood();
// Restores what the window system changed, closes the main window and waits
// for its destruction (the window-system part of shut-down).
void EndWindowSystemState();
// Unregisters the window class and destroys the main window for good.
void DestroyMainWindow();
// Full screen: brings the main window to the foreground, top-most.
void BringMainWindowToFront();

// The user message hook (WindowSettings::userMessageHook) sees every message
// of the main window first; its result is not used.
using UserMessageHook = intptr_t (*)(platform::Window* window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

// The window procedure registered with the main window's class.
intptr_t MainWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Wanted cursor visibility: 1 show, 0 hide, -1 only re-evaluate.
void SetMouseCursorVisible(int flag);
// Gives the existing window the styles and place of the current mode.
void ChangeWindowStyle();

// The main window's own implementations of the services the window link
// offers the subsystems below it (registered in window_state.cpp).
int RunMessageProcessing();
void WaitForActivation();
void FitClientAreaToScreen();

}  // namespace tesra::core
