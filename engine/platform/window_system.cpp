// The shared part of the window interface: window classes, the message queue
// with its quit message, paint and timer messages, dispatch to window
// procedures, the cursor display count and the class locks. Everything that
// touches a desktop is handed to the active backend.
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/input.h"
#include "engine/platform/posix/instance_lock.h"
#include "engine/platform/system.h"
#include "engine/platform/window.h"
#include "engine/platform/window_backend.h"

namespace tesra::platform {

namespace {

// A repeating timer of one window. due is a reading of MillisecondClock, a 32-bit count that
// wraps, so it may only be compared by signed difference, as PeekMessage does.
struct Timer {
  Window* window;
  uintptr_t id;
  uint32_t interval;
  uint32_t due;
};

struct ClassEntry {
  std::string name;
  WindowProcedure procedure;
};

// The instance lock this process holds for a class name. It is taken with the first window of the
// class and released when the last one goes, so a name occurs at most once.
struct ClassLock {
  std::string className;
  int handle;
};

// The state shared by every function below, guarded by mutex. The mutex is recursive because
// backend calls and the callback of FindLiveWindow run with it held and may call PostMessage or
// FindLiveWindow on the same thread.
struct WindowSystem {
  std::recursive_mutex mutex;
  std::deque<WindowMessage> queue;
  // Quit is a flag and not a queue entry, so that PeekMessage can hold it back until no queued
  // message matches.
  bool quitPosted = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::vector<ClassEntry> classes;
  std::vector<Window*> windows;
  std::vector<ClassLock> locks;
  int cursorCount = 0;
  bool cursorArrow = true;
  WindowBackend* backend = nullptr;
};

WindowSystem& System() {
  static WindowSystem system;
  return system;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Compares addresses only and never reads the record, so a pointer to a destroyed window can be
// passed in. The caller must hold the mutex, and must keep it for as long as it relies on the
// answer.
bool Alive(Window* window) {
  if (!window) return false;
  auto& windows = System().windows;
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// User and desktop are part of the name, so the same class on another desktop or under another
// user does not count as running. User 1000, scope S and class Game give tesra-window/1000/S/Game.
std::string LockName(const char* className) {
  return "tesra-window/" + std::to_string(getuid()) + "/" + ActiveBackend().DesktopScope() + "/" + className;
}

bool Matches(const WindowMessage& message, PeekFilter filter, Window* window) {
  switch (filter) {
    case PeekFilter::Any: return true;
    case PeekFilter::ThreadOnly: return message.window == nullptr;
    case PeekFilter::ForWindow: return message.window == window;
  }
  return false;
}

void ApplyCursor() {
  WindowSystem& system = System();
  // Both conditions must hold: a count of -1 hides the cursor even with the arrow set, and a
  // cleared arrow hides it at any count. Callers hold the mutex.
  ActiveBackend().ApplyCursorVisible(system.cursorCount >= 0 && system.cursorArrow);
}

}  // namespace

WindowBackend& ActiveBackend() {
  WindowBackend* backend = System().backend;
  return backend ? *backend : RealBackend();
}

// Passing null goes back to the real backend. Only the pointer is kept, so the caller owns the
// backend and must keep it alive while it is in use.
void UseBackend(WindowBackend* backend) {
  Guard guard(System().mutex);
  System().backend = backend;
}

Window* FindLiveWindow(bool (*matches)(Window* window, void* context), void* context) {
  Guard guard(System().mutex);
  for (Window* window : System().windows) {
    // The callback runs while the list is being walked, so it must not create or destroy windows.
    // The oldest matching window wins.
    if (matches(window, context)) return window;
  }
  return nullptr;
}

// ---- messages ---------------------------------------------------------------

bool PeekMessage(WindowMessage* message, PeekFilter filter, Window* window, bool remove) {
  // Pumping comes first so that desktop events posted by it can be returned by this same call.
  ActiveBackend().PumpEvents();
  WindowSystem& system = System();
  Guard guard(system.mutex);
  // Posted messages go before quit, paint and timer messages, in the order of posting. Those the
  // filter rejects stay in place for a later call.
  for (auto it = system.queue.begin(); it != system.queue.end(); ++it) {
    if (!Matches(*it, filter, window)) continue;
    if (message) *message = *it;
    if (remove) system.queue.erase(it);
    return true;
  }
  // Quit belongs to no window, so a call for one window never sees it. With the filter Any it
  // waits until the queue is empty, so messages posted before it are still handled.
  if (system.quitPosted && filter != PeekFilter::ForWindow) {
    if (message)
      *message = WindowMessage{nullptr, WmQuit, static_cast<uintptr_t>(system.quitCode), 0};
    if (remove) system.quitPosted = false;
    return true;
  }
  // What follows makes paint and timer messages, and these belong to a window.
  if (filter == PeekFilter::ThreadOnly) return false;
  // Paint messages are never queued but made from needsPaint, so many invalidations give one
  // message. Because remove has no effect here, a procedure that takes WmPaint without calling
  // BeginPaint gets it again on each call, and the timers below are not reached.
  for (Window* candidate : system.windows) {
    if (!candidate->needsPaint) continue;
    if (filter == PeekFilter::ForWindow && candidate != window) continue;
    // A paint message stays until the window has been painted.
    if (message) *message = WindowMessage{candidate, WmPaint, 0, 0};
    return true;
  }
  uint32_t now = MillisecondClock();
  for (Timer& timer : system.timers) {
    if (filter == PeekFilter::ForWindow && timer.window != window) continue;
    // The signed difference stays right across the wrap of the clock. With due at 16 and now at
    // 0xFFFFFFF8 it is -24, so the timer waits; a plain comparison would fire it at once.
    if (static_cast<int32_t>(now - timer.due) < 0) continue;
    if (message) *message = WindowMessage{timer.window, WmTimer, timer.id, 0};
    // Counted from now and not from the old due time, so missed ticks are dropped. An interval of
    // 100 due at 1000 and polled at 1350 gives one message and is next due at 1450.
    if (remove) timer.due = now + timer.interval;
    return true;
  }
  return false;
}

bool PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowSystem& system = System();
  Guard guard(system.mutex);
  // A null window is allowed and makes a thread message; a window that no longer exists is
  // refused. DestroyWindow removes what is queued for its window, so the queue holds no pointer to
  // a deleted record.
  if (window && !Alive(window)) return false;
  system.queue.push_back(WindowMessage{window, message, wParam, lParam});
  return true;
}

void PostQuitMessage(int exitCode) {
  Guard guard(System().mutex);
  // A second call before the message is taken only replaces the exit code; there is still one quit
  // message.
  System().quitPosted = true;
  System().quitCode = exitCode;
}

// Calls the window procedure directly on the calling thread, past the queue. The procedure pointer
// is copied under the lock and called after this function has released it, so other threads can
// use the window system while the procedure runs. A window that is gone gives 0, which a procedure
// may return as well.
intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowProcedure procedure = nullptr;
  {
    Guard guard(System().mutex);
    if (!Alive(window)) return 0;
    procedure = window->procedure;
  }
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

intptr_t DispatchMessage(const WindowMessage* message) {
  if (!message || !message->window) return 0;
  return SendMessage(message->window, message->message, message->wParam, message->lParam);
}

void TranslateMessage(const WindowMessage*) {}

intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    // A procedure that wants to keep its window open must handle WmClose itself and not pass it
    // on.
    case WmClose: DestroyWindow(window); return 0;
    case WmPaint: {
      WindowRect rect;
      // BeginPaint clears needsPaint; without this pair an unhandled paint message would come back
      // on every PeekMessage.
      if (BeginPaint(window, &rect)) EndPaint(window);
      return 0;
    }
    case WmSetCursor: SetCursorArrow(true); return 0;
    case WmNcHitTest: return 1;
    default: return 0;
  }
}

bool SetTimer(Window* window, uintptr_t id, uint32_t intervalMs) {
  WindowSystem& system = System();
  Guard guard(system.mutex);
  if (!Alive(window)) return false;
  uint32_t due = MillisecondClock() + intervalMs;
  // Window and id together name a timer. Setting it again changes the interval and starts the wait
  // anew instead of adding a second one.
  for (Timer& timer : system.timers) {
    if (timer.window == window && timer.id == id) {
      timer.interval = intervalMs;
      timer.due = due;
      return true;
    }
  }
  system.timers.push_back(Timer{window, id, intervalMs, due});
  return true;
}

bool KillTimer(Window* window, uintptr_t id) {
  WindowSystem& system = System();
  Guard guard(system.mutex);
  auto it = std::find_if(system.timers.begin(), system.timers.end(),
                         [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == system.timers.end()) return false;
  // Timer messages are made on demand and never queued, so none is left waiting once the entry is
  // gone.
  system.timers.erase(it);
  return true;
}

// ---- window classes ---------------------------------------------------------

bool RegisterWindowClass(const char* className, WindowProcedure procedure) {
  if (!className || !procedure) return false;
  WindowSystem& system = System();
  Guard guard(system.mutex);
  for (const ClassEntry& entry : system.classes) {
    // The first registration of a name stays; a second one fails even with the same procedure.
    if (entry.name == className) return false;
  }
  system.classes.push_back(ClassEntry{className, procedure});
  return true;
}

bool UnregisterWindowClass(const char* className) {
  if (!className) return false;
  WindowSystem& system = System();
  Guard guard(system.mutex);
  // A class with a live window cannot be removed; its windows have to be destroyed first.
  for (Window* window : system.windows) {
    if (window->className == className) return false;
  }
  auto it = std::find_if(system.classes.begin(), system.classes.end(),
                         [&](const ClassEntry& e) { return e.name == className; });
  if (it == system.classes.end()) return false;
  system.classes.erase(it);
  return true;
}

bool WindowOfClassRunning(const char* className) {
  if (!className) return false;
  // Windows of this process are looked for first; the instance lock then tells of another process
  // that shows the class for the same user on the same desktop.
  if (FindWindow(className)) return true;
  return InstanceLockHeld(LockName(className).c_str());
}

// ---- windows ----------------------------------------------------------------

bool AdjustWindowRect(WindowRect* rect, uint32_t style, uint32_t exStyle) {
  if (!rect) return false;
  // The extents are thicknesses, so left and top move outwards by subtraction. A client area 0, 0,
  // 640, 480 with a frame of 4, 24, 4, 4 becomes -4, -24, 644, 484.
  WindowRect frame = ActiveBackend().FrameExtents(style, exStyle);
  rect->left -= frame.left;
  rect->top -= frame.top;
  rect->right += frame.right;
  rect->bottom += frame.bottom;
  return true;
}

Window* CreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                     int x, int y, int width, int height) {
  if (!className) return nullptr;
  WindowSystem& system = System();
  Window* window = nullptr;
  {
    Guard guard(system.mutex);
    auto it = std::find_if(system.classes.begin(), system.classes.end(),
                           [&](const ClassEntry& e) { return e.name == className; });
    if (it == system.classes.end()) return nullptr;
    window = new (std::nothrow) Window{
        it->procedure, className, title ? title : "", style, exStyle, false, false, false, nullptr};
    if (!window) return nullptr;
    // The record is not in the list yet, so a failure here needs no more than the delete. It also
    // means that PostMessage refuses this window while the backend is still making it.
    if (!ActiveBackend().CreateNative(window, x, y, width, height)) {
      delete window;
      return nullptr;
    }
    system.windows.push_back(window);
    bool locked = std::any_of(system.locks.begin(), system.locks.end(),
                              [&](const ClassLock& l) { return l.className == className; });
    // Only the first window of a class takes the lock. If it cannot be had, the window is made all
    // the same, and the next window of the class tries again.
    if (!locked) {
      int handle = AcquireInstanceLock(LockName(className).c_str());
      if (handle >= 0) system.locks.push_back(ClassLock{className, handle});
    }
    if (style & StyleVisible) window->needsPaint = true;
  }
  // Sent after the window has joined the list, since SendMessage reaches listed windows only, and
  // after the lock is released. The result of the procedure is ignored, so it cannot refuse the
  // creation.
  SendMessage(window, WmCreate, 0, 0);
  return window;
}

// Works in two steps: WmDestroy is sent while the window is still alive, then everything that
// refers to it is removed under the lock before the record is deleted. The pointer is invalid once
// this returns true.
bool DestroyWindow(Window* window) {
  WindowSystem& system = System();
  {
    Guard guard(system.mutex);
    if (!Alive(window) || window->destroying) return false;
    // Marks the window so that a DestroyWindow call from inside the WmDestroy handler, or from
    // another thread, returns false instead of deleting it twice.
    window->destroying = true;
  }
  SendMessage(window, WmDestroy, 0, 0);
  Guard guard(system.mutex);
  system.windows.erase(std::find(system.windows.begin(), system.windows.end(), window));
  // Done after WmDestroy so that messages the procedure posted to its own window, and timers it
  // set there, go as well.
  std::erase_if(system.queue, [&](const WindowMessage& m) { return m.window == window; });
  std::erase_if(system.timers, [&](const Timer& t) { return t.window == window; });
  // The window itself has left the list by now, so only others of its class count. With two
  // windows of a class, the lock survives the first destruction and goes with the second.
  bool classStillShown = std::any_of(system.windows.begin(), system.windows.end(),
                                     [&](Window* w) { return w->className == window->className; });
  if (!classStillShown) {
    auto lock = std::find_if(system.locks.begin(), system.locks.end(),
                             [&](const ClassLock& l) { return l.className == window->className; });
    if (lock != system.locks.end()) {
      ReleaseInstanceLock(lock->handle);
      system.locks.erase(lock);
    }
  }
  // The backend still needs the record to find its native part, so this comes before the delete.
  ActiveBackend().DestroyNative(window);
  delete window;
  return true;
}

bool IsWindow(Window* window) {
  Guard guard(System().mutex);
  return Alive(window);
}

Window* FindWindow(const char* className) {
  if (!className) return nullptr;
  Guard guard(System().mutex);
  // Sees windows of this process only, the oldest first.
  for (Window* window : System().windows) {
    if (window->className == className) return window;
  }
  return nullptr;
}

void ShowWindow(Window* window, ShowCommand command) {
  Guard guard(System().mutex);
  if (!Alive(window)) return;
  if (command == ShowCommand::Hide) {
    window->style &= ~StyleVisible;
  } else {
    window->style |= StyleVisible;
    // A minimised window is not asked to paint; showing it in another way later sets the flag.
    if (command != ShowCommand::Minimize) window->needsPaint = true;
  }
  ActiveBackend().Show(window, command);
}

bool IsMinimized(Window* window) {
  Guard guard(System().mutex);
  return Alive(window) && ActiveBackend().IsMinimized(window);
}

void InvalidateWindow(Window* window) {
  Guard guard(System().mutex);
  if (Alive(window)) window->needsPaint = true;
}

void UpdateWindow(Window* window) {
  bool needsPaint;
  {
    Guard guard(System().mutex);
    needsPaint = Alive(window) && window->needsPaint;
  }
  // Paints at once through the procedure instead of waiting for PeekMessage, and does nothing when
  // no paint is due.
  if (needsPaint) SendMessage(window, WmPaint, 0, 0);
}

bool BeginPaint(Window* window, WindowRect* paintRect) {
  Guard guard(System().mutex);
  if (!Alive(window)) return false;
  int width = 0, height = 0;
  ActiveBackend().GetClientSize(window, &width, &height);
  // The whole client area is given each time, since needsPaint keeps no record of which part is
  // stale.
  if (paintRect) *paintRect = WindowRect{0, 0, width, height};
  // Cleared at the start and not in EndPaint, so an InvalidateWindow during painting leads to
  // another paint.
  window->needsPaint = false;
  window->painting = true;
  return true;
}

void EndPaint(Window* window) {
  Guard guard(System().mutex);
  if (Alive(window)) window->painting = false;
}

bool GetWindowRect(Window* window, WindowRect* rect) {
  Guard guard(System().mutex);
  return Alive(window) && rect && ActiveBackend().GetWindowRect(window, rect);
}

bool GetClientRect(Window* window, WindowRect* rect) {
  Guard guard(System().mutex);
  int width = 0, height = 0;
  if (!Alive(window) || !rect || !ActiveBackend().GetClientSize(window, &width, &height))
    return false;
  *rect = WindowRect{0, 0, width, height};
  return true;
}

bool ClientToScreen(Window* window, int* x, int* y) {
  Guard guard(System().mutex);
  int originX = 0, originY = 0;
  if (!Alive(window) || !ActiveBackend().GetClientOrigin(window, &originX, &originY)) return false;
  if (x) *x += originX;
  if (y) *y += originY;
  return true;
}

bool GetWindowTitle(Window* window, char* out, size_t size) {
  Guard guard(System().mutex);
  if (!Alive(window) || !out || size == 0) return false;
  // One byte is kept for the terminator, which copy does not write. A title of 10 bytes in a
  // buffer of 8 yields 7 bytes and the zero.
  size_t length = std::min(window->title.size(), size - 1);
  window->title.copy(out, length);
  out[length] = '\0';
  return true;
}

bool SetWindowStyle(Window* window, uint32_t style, uint32_t exStyle) {
  Guard guard(System().mutex);
  if (!Alive(window)) return false;
  // The record must be changed first, because ApplyStyle gets only the window and reads the styles
  // from it.
  window->style = style;
  window->exStyle = exStyle;
  ActiveBackend().ApplyStyle(window);
  return true;
}

uint32_t GetWindowStyle(Window* window) {
  Guard guard(System().mutex);
  return Alive(window) ? window->style : 0;
}

uint32_t GetWindowExStyle(Window* window) {
  Guard guard(System().mutex);
  return Alive(window) ? window->exStyle : 0;
}

bool SetWindowPosition(Window* window, ZOrder order, int x, int y, int width, int height, uint32_t flags) {
  Guard guard(System().mutex);
  if (!Alive(window)) return false;
  // Keeps the style reported by GetWindowExStyle in step with the stacking order; other orders
  // leave the bit alone.
  if (order == ZOrder::Topmost) window->exStyle |= ExStyleTopmost;
  if (order == ZOrder::NoTopmost) window->exStyle &= ~ExStyleTopmost;
  if (!ActiveBackend().SetPosition(window, order, x, y, width, height)) return false;
  if (!(flags & PositionNoRedraw)) window->needsPaint = true;
  return true;
}

bool MoveWindow(Window* window, int x, int y, int width, int height, bool repaint) {
  return SetWindowPosition(window, ZOrder::Keep, x, y, width, height, repaint ? 0 : PositionNoRedraw);
}

void BringWindowToTop(Window* window) {
  Guard guard(System().mutex);
  if (Alive(window)) ActiveBackend().Raise(window);
}

void SetForegroundWindow(Window* window) {
  Guard guard(System().mutex);
  if (!Alive(window)) return;
  ActiveBackend().Raise(window);
  ActiveBackend().Focus(window);
}

void SetActiveWindow(Window* window) {
  Guard guard(System().mutex);
  if (Alive(window)) ActiveBackend().Focus(window);
}

// ---- desktop ----------------------------------------------------------------

bool GetDesktopInfo(DesktopInfo* desktop) {
  if (!desktop) return false;
  *desktop = DesktopInfo{0, 0, 0};
  return ActiveBackend().GetDesktopInfo(desktop);
}

int DisplayModeCount() { return ActiveBackend().DisplayModeCount(); }

bool GetDisplayMode(int index, DisplayMode* mode) {
  return mode && ActiveBackend().GetDisplayMode(index, mode);
}

int ChangeDisplayMode(Window* window, const DisplayMode* mode) {
  return ActiveBackend().ChangeDisplayMode(window, mode);
}

void SetScreenSaverEnabled(bool enabled) { ActiveBackend().SetScreenSaverEnabled(enabled); }

void ExpectRenderDevice(bool expected) { ActiveBackend().ExpectRenderDevice(expected); }

// ---- mouse cursor -----------------------------------------------------------

int ShowCursor(bool show) {
  WindowSystem& system = System();
  Guard guard(system.mutex);
  // A count and not a switch, so every hide needs its own show. From 0, two hides give -2; one
  // show gives -1, still hidden, and the next gives 0, visible.
  system.cursorCount += show ? 1 : -1;
  ApplyCursor();
  return system.cursorCount;
}

void SetCursorArrow(bool arrow) {
  Guard guard(System().mutex);
  System().cursorArrow = arrow;
  ApplyCursor();
}

void ClipCursor(const WindowRect* rect) { ActiveBackend().ClipCursor(rect); }

// ---- input ------------------------------------------------------------------

bool GetKeyboardState(uint8_t snapshot[256]) {
  return snapshot && ActiveBackend().GetKeyboardState(snapshot);
}

void TakeKeyPresses(uint8_t pressed[256]) {
  if (pressed) ActiveBackend().TakeKeyPresses(pressed);
}

bool GetCursorPos(int* x, int* y) {
  // Read into locals so that the caller's values stay untouched on failure and either pointer may
  // be null.
  int cx = 0, cy = 0;
  if (!ActiveBackend().GetCursorPos(&cx, &cy)) return false;
  if (x) *x = cx;
  if (y) *y = cy;
  return true;
}

int32_t CreateDirectInput(int, void** object) {
  // Creation fails on every call; the cleared pointer keeps a caller that looks only at the object
  // from using an old value.
  if (object) *object = nullptr;
  return ClassNotRegistered;
}

}  // namespace tesra::platform
