// The seam between the main window and the subsystems it drives. The main
// window belongs to the orchestrators above input, graphics and text, yet
// those need a few of its services while they run, and its window procedure
// needs a few of graphics' routines. Both sides register their routines here,
// below all of them, so every call goes down the layers.
#pragma once

#include <cstdint>

#include "engine/platform/window.h"

namespace tesra::core {

// ---- the main window's services, for the subsystems below it -------------
// Until the main window has registered its routines (window_state.cpp does
// so while the program is loaded) each answers as if no window existed.

// The main window, or null when there is none.
platform::Window* MainWindowHandle();
bool MainWindowActive();
// The window exists and has not been destroyed.
bool MainWindowExists();
bool MainWindowDestroyed();
// A close request was handled, or the engine is closing the window for good.
bool MainWindowClosing();
// The top-left corner of the client area in desktop coordinates.
void ClientAreaOrigin(int* x, int* y);
// Keeps processing messages while the main window is inactive.
void WaitWhileInactive();
// The body of PumpMessages without the lock: 0 go on, -1 end.
int ProcessMessages();
// The client area follows screen size times scale, keeping the window's
// top-left corner.
void FitWindowToScreenSize();
// The horizontal and vertical scale from screen to client size: 1.0 in
// full-screen mode.
double WindowScaleX();
double WindowScaleY();
// The program asked to keep running while the window is inactive.
bool RunsWhileInactive();

struct MainWindowServices {
  platform::Window* (*handle)();
  bool (*active)();
  bool (*exists)();
  bool (*destroyed)();
  bool (*closing)();
  void (*clientAreaOrigin)(int* x, int* y);
  void (*waitWhileInactive)();
  int (*processMessages)();
  void (*fitWindowToScreenSize)();
  double (*scaleX)();
  double (*scaleY)();
  bool (*runsWhileInactive)();
};
void RegisterMainWindowServices(const MainWindowServices& services);

// ---- graphics' routines, for the main window -----------------------------
// Presents the back screen into the paint rectangle (client coordinates)
// when the draw target is the back screen; installed by the screen control.
using PaintRoutine = void (*)(const platform::WindowRect* paintRect);
void SetWindowPaintRoutine(PaintRoutine routine);
PaintRoutine InstalledPaintRoutine();
// Receives the main window's timer messages (the front-screen timer).
using WindowTimerRoutine = void (*)(uintptr_t timerId);
void SetWindowTimerRoutine(WindowTimerRoutine routine);
WindowTimerRoutine InstalledTimerRoutine();
// The screen-mode change ChangeWindowMode runs on a running window; its
// result is ChangeWindowMode's. Installed by graphics; without one only the
// window changes.
using ScreenModeChangeRoutine = int (*)();
void SetScreenModeChangeRoutine(ScreenModeChangeRoutine routine);
ScreenModeChangeRoutine InstalledScreenModeChange();
// Called when the client area moved (the draw area is set again there).
using ClientMovedRoutine = void (*)();
void SetClientMovedRoutine(ClientMovedRoutine routine);
ClientMovedRoutine InstalledClientMovedRoutine();
// Called on activation (true) and deactivation (false) of the main window
// after start-up: graphics tests and restores its device here.
using ActivationRoutine = void (*)(bool active);
void SetActivationRoutine(ActivationRoutine routine);
ActivationRoutine InstalledActivationRoutine();

}  // namespace tesra::core
