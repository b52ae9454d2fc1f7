// The start and end calls of every subsystem that engine start-up and
// shut-down drive, in the subsystems' own namespaces. Each is defined by its
// subsystem; subsystems not built yet define theirs in a pending_*.cpp file
// with the behaviour of an engine that does not have that service.
#pragma once

#include <cstdint>

namespace tesra::core {
// ---- main window and messages (engine/core/window*) ----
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
bool MainWindowExists();
bool MainWindowDestroyed();
// A close request from now on destroys the window at once.
void MarkWindowClosingForGood();
// The body of PumpMessages without the lock: 0 go on, -1 end.
int ProcessMessages();
// Ends the window-system state (shut-down step 4, last item).
void EndWindowSystemState();
// Unregisters the window class and destroys the main window for good.
void DestroyMainWindow();
// Full screen: brings the main window to the foreground, top-most.
void BringMainWindowToFront();
}  // namespace tesra::core

namespace tesra::input {
// Starts keyboard and mouse: 0, or -1 when the keyboard notification cannot
// be set up.
int InitializeInput();
int TerminateInput();
// Re-reads the key-state table (at most once per millisecond, only on the
// thread holding the ApiLock); 1 when it was re-read, else 0.
int RefreshKeyboard();
// Acquires the input devices again after the window became active.
void ReacquireInput();
}  // namespace tesra::input

namespace tesra::graphics {
int ScreenWidth();
int ScreenHeight();
void SetScreenSize(int width, int height);
int ColorDepth();
bool SoftwareRenderingOnly();
void SetEmulation320x240(bool on);
// A display mode of exactly this size is offered by the graphics device.
bool HasDisplayMode(int width, int height);
int StartGraphics();
int EndGraphics();
bool GraphicsStarted();
// The render device is in use (false in software mode).
bool HardwareMode();
void InstallDefaultRestoreRoutine();
}  // namespace tesra::graphics

namespace tesra::file {
// Installs the built-in stream table.
void InstallBuiltInStreamFunctions();
// Installs the file and memory StreamReader instances.
void InstallStreamReaders();
int GetDirectory(char* buffer256);
int SetDirectory(const char* path);
void ReleaseIdleArchives();
}  // namespace tesra::file

namespace tesra::text {
// Prepares the on-screen log and its font; -1 unless graphics has started
// and the main window exists.
int PrepareScreenLog();
// Deletes the on-screen log's font unless the font service deleted it.
void ReleaseScreenLogFont();
// Whether the on-screen log is switched on (nothing in the engine does).
bool ScreenLogShown();
// Draws the on-screen log's lines over the draw target (white with a black
// edge); PresentScreen calls it while the log is shown.
void DrawScreenLog();
// The font table's start (last step of graphics start-up), end (first step
// of graphics shut-down) and re-creation after a device restore; each
// returns 0.
int InitializeFonts();
int TerminateFonts();
int RestoreAllFonts();
}  // namespace tesra::text

namespace tesra::services {
// Services that exist only by their place in the start and end order.
void BuildMovieColourTables();
int StartSound();
void EndSoundPlayback();
void EndDirectSound();
void EndNetworking();
void PrepareModelService();
void EndModelService();
void InitialiseTextInputBuffer();
void DeleteSoftImageHandles();
}  // namespace tesra::services
