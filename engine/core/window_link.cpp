// The routines registered on both sides of the main window's seam, with the
// answers of a program that has no main window until they are registered.
#include "engine/core/window_link.h"

#include "engine/core/engine_state.h"

namespace tesra::core {

namespace {

platform::Window* NoWindow() { return nullptr; }
bool No() { return false; }
// Both values are written even without a window, so callers never read uninitialised coordinates;
// neither pointer may be null.
void OriginOfNoWindow(int* x, int* y) {
  *x = 0;
  *y = 0;
}
void Nothing() {}
// There are no messages to process, but a quit request must still end the caller's loop, hence -1.
int QuitRequestedOnly() { return State().quitRequested ? -1 : 0; }
double UnitScale() { return 1.0; }

// constinit puts these answers in place before any dynamic initialiser runs. The main window
// registers from such an initialiser, and a table filled in at run time could overwrite that
// registration. The entries follow the member order of MainWindowServices; several share the type
// bool (*)(), so a swapped pair would still compile.
constinit MainWindowServices services = {
    &NoWindow,          &No,      &No,        &No,        &No, &OriginOfNoWindow, &Nothing,
    &QuitRequestedOnly, &Nothing, &UnitScale, &UnitScale, &No,
};

// Null means that nothing is installed. The Installed functions hand out the pointer as it is, so
// their callers test it before calling.
PaintRoutine paintRoutine = nullptr;
WindowTimerRoutine timerRoutine = nullptr;
ScreenModeChangeRoutine screenModeChange = nullptr;
ClientMovedRoutine clientMovedRoutine = nullptr;
ActivationRoutine activationRoutine = nullptr;

}  // namespace

void RegisterMainWindowServices(const MainWindowServices& registered) { services = registered; }

platform::Window* MainWindowHandle() { return services.handle(); }
bool MainWindowActive() { return services.active(); }
bool MainWindowExists() { return services.exists(); }
bool MainWindowDestroyed() { return services.destroyed(); }
bool MainWindowClosing() { return services.closing(); }
void ClientAreaOrigin(int* x, int* y) { services.clientAreaOrigin(x, y); }
void WaitWhileInactive() { services.waitWhileInactive(); }
int ProcessMessages() { return services.processMessages(); }
void FitWindowToScreenSize() { services.fitWindowToScreenSize(); }
double WindowScaleX() { return services.scaleX(); }
double WindowScaleY() { return services.scaleY(); }
bool RunsWhileInactive() { return services.runsWhileInactive(); }

void SetWindowPaintRoutine(PaintRoutine routine) { paintRoutine = routine; }
PaintRoutine InstalledPaintRoutine() { return paintRoutine; }
void SetWindowTimerRoutine(WindowTimerRoutine routine) { timerRoutine = routine; }
WindowTimerRoutine InstalledTimerRoutine() { return timerRoutine; }
void SetScreenModeChangeRoutine(ScreenModeChangeRoutine routine) { screenModeChange = routine; }
ScreenModeChangeRoutine InstalledScreenModeChange() { return screenModeChange; }
void SetClientMovedRoutine(ClientMovedRoutine routine) { clientMovedRoutine = routine; }
ClientMovedRoutine InstalledClientMovedRoutine() { return clientMovedRoutine; }
void SetActivationRoutine(ActivationRoutine routine) { activationRoutine = routine; }
ActivationRoutine InstalledActivationRoutine() { return activationRoutine; }

}  // namespace tesra::core
