// The window system the engine needs in place of user32: window classes and
// the main window, the message queue with its timers, the desktop and its
// display modes, the mouse cursor, and the test for a running window of a
// class. Backends: sdl/ (real windows) and virtual/ (headless, for tests).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesra::platform {

// ---- messages ---------------------------------------------------------------

// Message codes, with the values the engine's message table was written for.
constexpr uint32_t WmCreate = 0x0001;
constexpr uint32_t WmDestroy = 0x0002;
constexpr uint32_t WmMove = 0x0003;
constexpr uint32_t WmSize = 0x0005;
constexpr uint32_t WmActivate = 0x0006;
constexpr uint32_t WmPaint = 0x000F;
constexpr uint32_t WmClose = 0x0010;
constexpr uint32_t WmQuit = 0x0012;
constexpr uint32_t WmActivateApp = 0x001C;
constexpr uint32_t WmSetCursor = 0x0020;
constexpr uint32_t WmDisplayChange = 0x007E;
constexpr uint32_t WmNcHitTest = 0x0084;
constexpr uint32_t WmKeyDown = 0x0100;
constexpr uint32_t WmKeyUp = 0x0101;
constexpr uint32_t WmChar = 0x0102;
constexpr uint32_t WmSysKeyDown = 0x0104;
constexpr uint32_t WmSysKeyUp = 0x0105;
constexpr uint32_t WmSysChar = 0x0106;
constexpr uint32_t WmSysCommand = 0x0112;
constexpr uint32_t WmTimer = 0x0113;
constexpr uint32_t WmMouseMove = 0x0200;
constexpr uint32_t WmLButtonDown = 0x0201;
constexpr uint32_t WmLButtonUp = 0x0202;
constexpr uint32_t WmRButtonDown = 0x0204;
constexpr uint32_t WmRButtonUp = 0x0205;
constexpr uint32_t WmMButtonDown = 0x0207;
constexpr uint32_t WmMButtonUp = 0x0208;
constexpr uint32_t WmMouseWheel = 0x020A;
constexpr uint32_t WmSizing = 0x0214;
constexpr uint32_t WmMoving = 0x0216;
constexpr uint32_t WmUser = 0x0400;

// WmSize wParam values.
constexpr uintptr_t SizeRestored = 0;
constexpr uintptr_t SizeMinimized = 1;
constexpr uintptr_t SizeMaximized = 2;
// One notch of the wheel in the high word of WmMouseWheel's wParam.
constexpr int WheelDelta = 120;
// WmSysCommand wParam values; the low four bits are the window system's own.
constexpr uintptr_t SysCommandMask = 0xFFF0;
constexpr uintptr_t SysCommandScreenSaver = 0xF140;
constexpr uintptr_t SysCommandMonitorPower = 0xF170;

// Packing of two 16-bit values into wParam / lParam, as the message table
// reads them.
constexpr intptr_t MakeLParam(int low, int high) {
  return static_cast<intptr_t>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr int LowWord(uintptr_t value) { return static_cast<int>(value & 0xFFFF); }
constexpr int HighWord(uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFF); }
constexpr int SignedLowWord(uintptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
constexpr int SignedHighWord(uintptr_t value) {
  return static_cast<int16_t>((value >> 16) & 0xFFFF);
}

struct Window;  // opaque; valid from CreateWindow until DestroyWindow

using WindowProcedure = intptr_t (*)(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct WindowMessage {
  Window* window;  // null for a message posted to the thread
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

struct WindowRect {
  int left, top, right, bottom;
};

// Which messages PeekMessage looks at.
enum class PeekFilter {
  Any,         // every message of the queue
  ThreadOnly,  // messages posted without a window (the quit message among them)
  ForWindow,   // messages of the given window
};

// Takes (remove) or looks at the next message. Posted messages come first,
// then the quit message, then a paint message for a window that needs
// painting, then a due timer. A backend with real windows first turns the
// window system's pending events into messages (on the thread that created
// its windows). Returns false when there is none.
bool PeekMessage(WindowMessage* message, PeekFilter filter, Window* window, bool remove);
// Queues a message for window; false when the window does not exist.
bool PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The quit message comes once the posted messages are taken.
void PostQuitMessage(int exitCode);
// Calls the window's procedure; returns its result (0 for thread messages).
intptr_t DispatchMessage(const WindowMessage* message);
// Calls the window's procedure at once; 0 when the window does not exist.
intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Character messages for key messages; this window system has none to add.
void TranslateMessage(const WindowMessage* message);
// What the window system does with a message the procedure leaves to it:
// WmClose destroys the window, WmPaint validates it, WmSetCursor shows the
// arrow, WmNcHitTest answers "client" (1); everything else answers 0.
intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// A WmTimer with wParam id every intervalMs while the window exists; setting
// an existing id again restarts it.
bool SetTimer(Window* window, uintptr_t id, uint32_t intervalMs);
bool KillTimer(Window* window, uintptr_t id);

// ---- window classes ---------------------------------------------------------

// Registers the procedure under the class name; false when the name is taken
// in this program.
bool RegisterWindowClass(const char* className, WindowProcedure procedure);
bool UnregisterWindowClass(const char* className);
// True while a top-level window of the class exists on this desktop, in this
// program or another one (a lock held for the class name by the program
// whose window it is).
bool WindowOfClassRunning(const char* className);

// ---- windows ----------------------------------------------------------------

// Style bits, with the values of the engine's style table.
constexpr uint32_t StylePopup = 0x80000000;
constexpr uint32_t StyleVisible = 0x10000000;
constexpr uint32_t StyleMaximize = 0x01000000;
constexpr uint32_t StyleCaption = 0x00C00000;  // border and title bar
constexpr uint32_t StyleSysMenu = 0x00080000;
constexpr uint32_t StyleSizeBox = 0x00040000;
constexpr uint32_t StyleMinimizeBox = 0x00020000;
constexpr uint32_t StyleMaximizeBox = 0x00010000;
constexpr uint32_t ExStyleTopmost = 0x00000008;
constexpr uint32_t ExStyleTransparent = 0x00000020;
constexpr uint32_t ExStyleToolWindow = 0x00000080;
constexpr uint32_t ExStyleWindowEdge = 0x00000100;
constexpr uint32_t ExStyleClientEdge = 0x00000200;
constexpr uint32_t ExStyleLayered = 0x00080000;

// Grows a client rectangle into the window rectangle a window of these styles
// has around it (title bar and frame as this window system draws them).
bool AdjustWindowRect(WindowRect* rect, uint32_t style, uint32_t exStyle);

// Creates a top-level window of a registered class with the window rectangle
// (x, y, width, height) in desktop coordinates; the procedure receives
// WmCreate before this returns. The title is an engine text (Shift-JIS).
// Null on failure (no such class, no display).
Window* CreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                     int x, int y, int width, int height);
// Sends WmDestroy to the procedure, then the window is gone.
bool DestroyWindow(Window* window);
bool IsWindow(Window* window);
// Null when no window of the class exists in this program.
Window* FindWindow(const char* className);

enum class ShowCommand { Hide, Show, Minimize, Restore };
void ShowWindow(Window* window, ShowCommand command);
bool IsMinimized(Window* window);
// Marks the whole client area as needing a paint (a WmPaint follows).
void InvalidateWindow(Window* window);
// Sends WmPaint at once when the window needs painting.
void UpdateWindow(Window* window);
// Begin/EndPaint: the area to paint, in client coordinates; the window no
// longer needs painting.
bool BeginPaint(Window* window, WindowRect* paintRect);
void EndPaint(Window* window);

bool GetWindowRect(Window* window, WindowRect* rect);
// (0, 0, width, height) of the client area.
bool GetClientRect(Window* window, WindowRect* rect);
// Turns a client point into desktop coordinates.
bool ClientToScreen(Window* window, int* x, int* y);
// The caption as an engine text.
bool GetWindowTitle(Window* window, char* out, size_t size);
bool SetWindowStyle(Window* window, uint32_t style, uint32_t exStyle);
uint32_t GetWindowStyle(Window* window);
uint32_t GetWindowExStyle(Window* window);

enum class ZOrder { Keep, Top, Topmost, NoTopmost };
constexpr uint32_t PositionNoRedraw = 0x0008;
// Moves and sizes the window rectangle and sets its place in the stacking
// order; a changed client size posts WmSize, a changed position WmMove.
bool SetWindowPosition(Window* window, ZOrder order, int x, int y, int width, int height, uint32_t flags);
bool MoveWindow(Window* window, int x, int y, int width, int height, bool repaint);
void BringWindowToTop(Window* window);
void SetForegroundWindow(Window* window);
void SetActiveWindow(Window* window);

// ---- desktop ----------------------------------------------------------------

struct DesktopInfo {
  int width;
  int height;
  int depth;  // bits per pixel
};
// False when no desktop can be reached (then everything is 0).
bool GetDesktopInfo(DesktopInfo* desktop);

struct DisplayMode {
  int width;
  int height;
  int depth;
  int refreshRate;  // Hz, 0 when unknown
};
// The full-screen display modes of the main display.
int DisplayModeCount();
bool GetDisplayMode(int index, DisplayMode* mode);
// Switches the display to the mode for the window (null: back to the
// desktop's own mode). Every window receives WmDisplayChange with the new
// depth in wParam and MakeLParam(width, height) in lParam. Returns 0 or -1.
int ChangeDisplayMode(Window* window, const DisplayMode* mode);

void SetScreenSaverEnabled(bool enabled);

// Whether windows made from now on will be drawn by a render device. Without
// one a window is shown through the window system's frame buffer alone, and
// making it does not load the system's GL library (on Mesa, most of a second
// of start-up). A device asked for on such a window later still works: the
// window is made again for GL.
void ExpectRenderDevice(bool expected);

// ---- mouse cursor -----------------------------------------------------------

// Raises (show) or lowers the cursor display count and returns the new count;
// the cursor is visible while the count is 0 or more.
int ShowCursor(bool show);
// The cursor shape over the windows: the arrow, or none.
void SetCursorArrow(bool arrow);
// Keeps the cursor inside rect (desktop coordinates); null frees it.
void ClipCursor(const WindowRect* rect);

}  // namespace tesra::platform
