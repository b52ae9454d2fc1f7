// The main window as the rest of the engine sees it: its state record, the
// message processing, and the places where the screen control hooks in.
#pragma once

#include <cstdint>

#include "engine/platform/window.h"

namespace tesra::core {

struct ClickRecord {
  int button;  // 1 left, 2 right, 4 middle
  int x, y;
};

// The window-system state; zero at every start-up.
struct WindowState {
  platform::Window* mainWindow;
  int classRegistered;
  int windowActive;
  int closePosted;
  int windowDestroyed;
  int closeState;  // 0 normal, 1 closing for good, 4 a close request was handled
  int displayChanged, modeChanging, creatingWindow, toggleRequested;
  int cursorWanted, cursorShown;
  int cursorClipped;
  platform::WindowRect clientRect;  // client area in desktop coordinates
  platform::WindowRect windowRect;  // last seen on move and size messages
  int captionOffset;
  int wheelCount;
  ClickRecord clicks[32];
  int clickCount;
  int messageBodyRunning;
  int paintUnderWay;
  int terminationSeen;
};

WindowState& MainWindowState();

// The horizontal and vertical scale from screen to client size: 1.0 in
// full-screen mode; a stored value of 0 or less becomes 1.0.
double WindowScaleX();
double WindowScaleY();
// The screen size the window is made for (640 x 480 until graphics says).
int WindowScreenWidth();
int WindowScreenHeight();

// Keeps processing messages while the main window is inactive (see its
// definition for when it does nothing).
void WaitWhileInactive();

// The user message hook (EngineSettings::userMessageHook) sees every message
// of the main window first; its result is not used.
using UserMessageHook = intptr_t (*)(platform::Window* window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

// The window procedure registered with the main window's class.
intptr_t MainWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Wanted cursor visibility: 1 show, 0 hide, -1 only re-evaluate.
void SetMouseCursorVisible(int flag);
// The client area follows screen size times scale, keeping the window's
// top-left corner.
void FitWindowToScreenSize();
// Gives the existing window the styles and place of the current mode.
void ChangeWindowStyle();

// ---- where the screen control hooks in -----------------------------------
// Presents the back screen into the paint rectangle (client coordinates)
// when the draw target is the back screen; installed by the screen control.
using PaintRoutine = void (*)(const platform::WindowRect* paintRect);
void SetWindowPaintRoutine(PaintRoutine routine);
// Receives the main window's timer messages (the front-screen timer).
using WindowTimerRoutine = void (*)(uintptr_t timerId);
void SetWindowTimerRoutine(WindowTimerRoutine routine);
// The screen-mode change ChangeWindowMode runs on a running window; its
// result is ChangeWindowMode's. Installed by graphics; without one only the
// window changes.
using ScreenModeChangeRoutine = int (*)();
void SetScreenModeChangeRoutine(ScreenModeChangeRoutine routine);
// Called when the client area moved (the draw area is set again there).
using ClientMovedRoutine = void (*)();
void SetClientMovedRoutine(ClientMovedRoutine routine);
// Called on activation (true) and deactivation (false) of the main window
// after start-up: graphics tests and restores its device here.
using ActivationRoutine = void (*)(bool active);
void SetActivationRoutine(ActivationRoutine routine);

}  // namespace tesra::core
