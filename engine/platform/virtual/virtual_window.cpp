// The virtual desktop: windows with frames drawn by rule, a focus, display
// modes, a cursor and a keyboard, all kept in memory. Changes a real window
// system reports as messages are posted as such messages.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/input.h"
#include "engine/platform/pads.h"
#include "engine/platform/sound.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/platform/window_backend.h"

namespace tesra::platform {

namespace {

// A scripted pad as ReadPads copies it out, plus the last rumble asked of it, which only
// GetPadRumble reports back.
struct VirtualPad {
  PadDevice device;  // buttons, presses, axes and name as scripted
  virtual_desktop::PadRumble rumble;
};

// Held by a Window through its native pointer from CreateNative until DestroyNative. Only the
// outer rectangle is stored; client size and origin are worked out from it and the current styles
// on each query.
struct VirtualWindow {
  WindowRect rect;  // window rectangle in desktop coordinates
  bool minimized;
};

// Frame rule of this desktop: a title bar of 20 pixels (16 for tool
// windows) and a 3-pixel border for captioned windows, 1 more for sizable
// ones, 2 for a client edge.
WindowRect Frame(uint32_t style, uint32_t exStyle) {
  // A captioned, sizable window gets border 3 + 1 = 4 and caption 20, so left, right and bottom
  // are 4 and top is 24. A 200x100 window of that style has a 192x72 client area.
  WindowRect frame{0, 0, 0, 0};
  int border = 0;
  int caption = 0;
  // StyleCaption is two bits, so the whole mask is compared; a window with just one of them gets
  // no title bar.
  if ((style & StyleCaption) == StyleCaption) {
    border = 3;
    caption = (exStyle & ExStyleToolWindow) ? 16 : 20;
  }
  if (style & StyleSizeBox) border += 1;
  if (exStyle & ExStyleClientEdge) border += 2;
  frame.left = frame.right = frame.bottom = border;
  frame.top = border + caption;
  return frame;
}

// The mutex guards the desktop, input, pad and text state, which the engine's calls and the
// virtual_desktop functions share. It is not recursive, so code holding it must not call a method
// that locks. Functions that post messages let go of it first.
class VirtualBackend final : public WindowBackend {
 public:
  std::mutex mutex;
  // Signalled by PumpEvents each time looks grows; WaitForQueueLooks sleeps on it.
  std::condition_variable looked;
  DesktopInfo desktop{};
  // The desktop's own mode, which ChangeDisplayMode returns to when given null; desktop above is
  // the mode in force now.
  DesktopInfo ownDesktop{};
  std::vector<DisplayMode> modes;
  bool fullScreenMode = false;
  // Cleared by RemoveDisplay and set again only by UseVirtualBackends. While false, desktop and
  // mode queries, window creation, cursor placement and the clipboard all report failure.
  bool displayReachable = true;
  std::string session;
  bool active = true;
  bool screenSaver = true;
  bool cursorVisible = true;
  bool clipped = false;
  // Meaningful only while clipped is true; freeing the cursor leaves the old rectangle here.
  WindowRect clip{};
  int cursorX = 0, cursorY = 0;
  // Indexed by virtual key code, mouse buttons included; 0x80 means held, 0 means up.
  uint8_t keys[256] = {};
  uint8_t presses[256] = {};  // keys gone down since the last TakeKeyPresses
  uint64_t looks = 0;
  uint64_t keyboardReads = 0;
  // Pads in the order they were attached; ids count up from 1.
  std::vector<VirtualPad> pads;
  // Not reset by UseVirtualBackends, so an id kept from an earlier setup never names a new pad.
  int32_t nextPadId = 1;
  bool padsOpen = false;
  bool textActive = false;
  std::string typedText;  // UTF-8 typed while text input is on, not yet taken
  std::string composition;
  // Tells a clipboard holding an empty text from one where nothing was ever put.
  bool clipboardHolds = false;
  std::string clipboard;

  // The cast is unchecked and callers use the result at once, so the window must be between
  // CreateNative and DestroyNative.
  VirtualWindow* Native(Window* window) { return static_cast<VirtualWindow*>(window->native); }

  // Programs with the same session name share a scope: session "a" gives "virtual:a". By default
  // the name is the process id, which keeps programs running side by side apart.
  std::string DesktopScope() override { return "virtual:" + session; }

  // Takes the mutex itself, so it must be called without holding it.
  bool Reachable() {
    std::lock_guard<std::mutex> guard(mutex);
    return displayReachable;
  }

  bool GetDesktopInfo(DesktopInfo* out) override {
    std::lock_guard<std::mutex> guard(mutex);
    if (!displayReachable) return false;
    *out = desktop;
    return true;
  }
  int DisplayModeCount() override { return Reachable() ? static_cast<int>(modes.size()) : 0; }
  bool GetDisplayMode(int index, DisplayMode* mode) override {
    if (!Reachable() || index < 0 || index >= static_cast<int>(modes.size())) return false;
    *mode = modes[index];
    return true;
  }
  // Checks the mode against the offered list and swaps the desktop under the lock, then tells the
  // windows once the lock is released. A refused mode returns -1, changes nothing and posts
  // nothing.
  int ChangeDisplayMode(Window*, const DisplayMode* mode) override {
    DisplayMode now{};
    {
      std::lock_guard<std::mutex> guard(mutex);
      if (!displayReachable) return -1;
      if (mode) {
        bool offered = false;
        for (const DisplayMode& m : modes) {
          // The refresh rate is not compared, so a request matches on width, height and depth
          // alone.
          offered |= m.width == mode->width && m.height == mode->height && m.depth == mode->depth;
        }
        if (!offered) return -1;
        desktop = DesktopInfo{mode->width, mode->height, mode->depth};
        fullScreenMode = true;
      } else {
        desktop = ownDesktop;
        fullScreenMode = false;
      }
      // Copied under the lock so that the message below carries the mode this call set, even if
      // another thread switches again in between.
      now = DisplayMode{desktop.width, desktop.height, desktop.depth, 60};
    }
    // For 800x600 at 16 bits, wParam is 16 and lParam is 0x02580320: height 600 in the high word,
    // width 800 in the low word.
    PostToAll(WmDisplayChange, static_cast<uintptr_t>(now.depth), MakeLParam(now.width, now.height));
    return 0;
  }
  void SetScreenSaverEnabled(bool enabled) override {
    std::lock_guard<std::mutex> guard(mutex);
    screenSaver = enabled;
  }

  WindowRect FrameExtents(uint32_t style, uint32_t exStyle) override {
    return Frame(style, exStyle);
  }

  bool CreateNative(Window* window, int x, int y, int width, int height) override {
    if (!Reachable()) return false;
    // Right and bottom are exclusive: x 10 with width 200 gives right 210. The nothrow form
    // returns null when memory runs out, which becomes a false result instead of an exception.
    auto* native = new (std::nothrow) VirtualWindow{WindowRect{x, y, x + width, y + height}, false};
    if (!native) return false;
    window->native = native;
    std::lock_guard<std::mutex> guard(mutex);
    // Set silently; unlike SetActive, this posts no activation messages.
    active = true;  // a new top-level window takes the focus
    return true;
  }
  void DestroyNative(Window* window) override {
    delete Native(window);
    window->native = nullptr;
  }
  // Only a real change between minimized and restored posts WmSize, so repeating a command is
  // silent. Hide and Show do nothing here, because visibility is read from the window's style.
  void Show(Window* window, ShowCommand command) override {
    VirtualWindow* native = Native(window);
    if (command == ShowCommand::Minimize && !native->minimized) {
      native->minimized = true;
      PostMessage(window, WmSize, SizeMinimized, 0);
    } else if (command == ShowCommand::Restore && native->minimized) {
      native->minimized = false;
      int width = 0, height = 0;
      // Minimizing left the rectangle alone, so the size from before is still there to report.
      GetClientSize(window, &width, &height);
      PostMessage(window, WmSize, SizeRestored, MakeLParam(width, height));
    }
  }
  bool IsMinimized(Window* window) override { return Native(window)->minimized; }
  bool GetWindowRect(Window* window, WindowRect* rect) override {
    *rect = Native(window)->rect;
    return true;
  }
  bool GetClientSize(Window* window, int* width, int* height) override {
    const WindowRect& r = Native(window)->rect;
    // Clamped at 0 for windows smaller than their frame: a captioned window 20 high would come to
    // 20 - 23 - 3 = -6 and reports 0.
    WindowRect frame = Frame(window->style, window->exStyle);
    *width = std::max(0, r.right - r.left - frame.left - frame.right);
    *height = std::max(0, r.bottom - r.top - frame.top - frame.bottom);
    return true;
  }
  bool GetClientOrigin(Window* window, int* x, int* y) override {
    // A plain captioned window at (100, 50) has its client origin at (103, 73): border 3 on the
    // left, border plus title bar 23 on top.
    WindowRect frame = Frame(window->style, window->exStyle);
    *x = Native(window)->rect.left + frame.left;
    *y = Native(window)->rect.top + frame.top;
    return true;
  }
  // Nothing to update, since the frame is computed from window->style and exStyle whenever it is
  // needed.
  void ApplyStyle(Window*) override {}
  bool SetPosition(Window* window, ZOrder, int x, int y, int width, int height) override {
    // The old client area has to be measured before the rectangle is overwritten, or there would
    // be nothing to compare with.
    int oldX = 0, oldY = 0, oldWidth = 0, oldHeight = 0;
    GetClientOrigin(window, &oldX, &oldY);
    GetClientSize(window, &oldWidth, &oldHeight);
    Native(window)->rect = WindowRect{x, y, x + width, y + height};
    int newX = 0, newY = 0, newWidth = 0, newHeight = 0;
    GetClientOrigin(window, &newX, &newY);
    GetClientSize(window, &newWidth, &newHeight);
    // Moves are judged and reported by the client origin, not the window corner, so the posted
    // point includes the frame.
    if (newX != oldX || newY != oldY) PostMessage(window, WmMove, 0, MakeLParam(newX, newY));
    // Compares client sizes, so a change of the outer size that leaves the client area clamped at
    // 0 posts nothing.
    if (newWidth != oldWidth || newHeight != oldHeight) {
      PostMessage(window, WmSize, SizeRestored, MakeLParam(newWidth, newHeight));
    }
    return true;
  }
  void Raise(Window*) override {}
  void Focus(Window*) override {}

  // There are no system events to translate, because the virtual_desktop functions post their
  // messages directly. The call only counts that the queue was looked at and wakes those waiting
  // for it.
  void PumpEvents() override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      looks += 1;
    }
    // Notified after the lock is released, so a woken thread does not at once block on the mutex.
    looked.notify_all();
  }

  void ApplyCursorVisible(bool visible) override {
    std::lock_guard<std::mutex> guard(mutex);
    cursorVisible = visible;
  }
  void ClipCursor(const WindowRect* rect) override {
    std::lock_guard<std::mutex> guard(mutex);
    clipped = rect != nullptr;
    if (rect) clip = *rect;
  }

  bool GetKeyboardState(uint8_t snapshot[256]) override {
    std::lock_guard<std::mutex> guard(mutex);
    keyboardReads += 1;
    // The size is taken from the member array: snapshot is a parameter, hence a pointer, and its
    // sizeof would be the pointer's.
    memcpy(snapshot, keys, sizeof keys);
    return true;
  }
  // Copy and clear happen under one lock, so a press arriving meanwhile is kept for the next call.
  // A key pressed and released between two calls still shows up here, though no longer in keys.
  void TakeKeyPresses(uint8_t pressed[256]) override {
    std::lock_guard<std::mutex> guard(mutex);
    memcpy(pressed, presses, sizeof presses);
    memset(presses, 0, sizeof presses);
  }
  bool GetCursorPos(int* x, int* y) override {
    std::lock_guard<std::mutex> guard(mutex);
    *x = cursorX;
    *y = cursorY;
    return true;
  }

  bool SetCursorPos(int x, int y) override {
    std::lock_guard<std::mutex> guard(mutex);
    if (!displayReachable) return false;
    // Places the cursor without posting WmMouseMove; MoveCursor is the one that does.
    cursorX = x;
    cursorY = y;
    return true;
  }

  // Call with the mutex held. The pointer goes into the pads vector and is void once a pad is
  // attached or detached.
  VirtualPad* PadById(int32_t id) {
    for (VirtualPad& pad : pads) {
      if (pad.device.id == id) return &pad;
    }
    return nullptr;
  }

  bool OpenPads() override {
    std::lock_guard<std::mutex> guard(mutex);
    padsOpen = true;
    return true;
  }
  void ClosePads() override {
    std::lock_guard<std::mutex> guard(mutex);
    padsOpen = false;
    for (VirtualPad& pad : pads) {
      // Only pads that are rumbling are stopped and counted, so changes does not grow for a pad
      // already still. The pads themselves stay attached.
      if (pad.rumble.lowFrequency || pad.rumble.highFrequency) {
        pad.rumble.lowFrequency = pad.rumble.highFrequency = 0;
        pad.rumble.durationMs = 0;
        pad.rumble.changes += 1;
      }
    }
  }
  int ReadPads(PadDevice* out, int capacity) override {
    std::lock_guard<std::mutex> guard(mutex);
    if (!padsOpen) return 0;
    int count = 0;
    for (VirtualPad& pad : pads) {
      // The copy must come before pressed is cleared, or the caller would never see a press. The
      // held buttons and axes stay as they are.
      if (count < capacity) out[count++] = pad.device;
      pad.device.pressed = 0;
    }
    return count;
  }
  bool RumblePad(int32_t id, uint16_t low, uint16_t high, uint32_t durationMs) override {
    std::lock_guard<std::mutex> guard(mutex);
    // A closed pad system and an unknown id fail alike, leaving the rumble state untouched.
    VirtualPad* pad = padsOpen ? PadById(id) : nullptr;
    if (!pad) return false;
    pad->rumble.lowFrequency = low;
    pad->rumble.highFrequency = high;
    pad->rumble.durationMs = durationMs;
    // Grows with every accepted request, even one repeating the same strengths.
    pad->rumble.changes += 1;
    return true;
  }
  int AddPadMappingFile(const char*) override { return 0; }

  void StartTextInput() override {
    std::lock_guard<std::mutex> guard(mutex);
    textActive = true;
  }
  void StopTextInput() override {
    std::lock_guard<std::mutex> guard(mutex);
    textActive = false;
    // Drops the unfinished composition but keeps text already typed, which TakeTypedText can still
    // fetch.
    composition.clear();
  }
  int TakeTypedText(char* buffer, int capacity) override {
    std::lock_guard<std::mutex> guard(mutex);
    // What does not fit stays at the front of typedText for the next call. The result is a byte
    // count; no terminating zero is written.
    int count = Utf8PrefixFitting(typedText, capacity);
    memcpy(buffer, typedText.data(), static_cast<size_t>(count));
    typedText.erase(0, static_cast<size_t>(count));
    return count;
  }
  std::string CompositionText() override {
    std::lock_guard<std::mutex> guard(mutex);
    return composition;
  }
  bool GetClipboardText(std::string* utf8) override {
    std::lock_guard<std::mutex> guard(mutex);
    if (!displayReachable || !clipboardHolds) return false;
    *utf8 = clipboard;
    return true;
  }
  bool SetClipboardText(const std::string& utf8) override {
    std::lock_guard<std::mutex> guard(mutex);
    if (!displayReachable) return false;
    clipboard = utf8;
    clipboardHolds = true;
    return true;
  }

  // Gathers the windows first and posts afterwards, so no message is posted from inside the walk.
  // The callback returns false for each window to keep the walk going.
  void PostToAll(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    struct Context {
      std::vector<Window*> windows;
    } context;
    FindLiveWindow(
        [](Window* window, void* c) {
          static_cast<Context*>(c)->windows.push_back(window);
          return false;
        },
        &context);
    for (Window* window : context.windows) PostMessage(window, message, wParam, lParam);
  }

  // The visible window whose client area holds the desktop point.
  Window* WindowAt(int x, int y, int* clientX, int* clientY) {
    // The callback is a plain function pointer and cannot capture, so the point goes in and the
    // client coordinates come out through this struct.
    struct Context {
      VirtualBackend* self;
      int x, y;
      int clientX, clientY;
    } context{this, x, y, 0, 0};
    Window* found = FindLiveWindow(
        [](Window* window, void* c) {
          auto* context = static_cast<Context*>(c);
          if (!(window->style & StyleVisible) || context->self->Native(window)->minimized)
            return false;
          int originX = 0, originY = 0, width = 0, height = 0;
          context->self->GetClientOrigin(window, &originX, &originY);
          context->self->GetClientSize(window, &width, &height);
          int cx = context->x - originX, cy = context->y - originY;
          // Right and bottom edges lie outside: a client area 640 wide takes cx from 0 to 639.
          if (cx < 0 || cy < 0 || cx >= width || cy >= height) return false;
          context->clientX = cx;
          context->clientY = cy;
          return true;
        },
        &context);
    *clientX = context.clientX;
    *clientY = context.clientY;
    return found;
  }

  // The focus is not stored: it is the first live window with the visible style, or null when
  // there is none. Focus() therefore has no effect on where keys go.
  Window* FocusWindow() {
    return FindLiveWindow([](Window* window, void*) { return (window->style & StyleVisible) != 0; }, nullptr);
  }
};

// Built on first use and kept until the program ends, which is why UseVirtualBackends has to reset
// the state by hand.
VirtualBackend& Virtual() {
  static VirtualBackend backend;
  return backend;
}

}  // namespace

// Call again to get a fresh desktop. The pad ids and the look and keyboard-read counters carry on
// from before.
void UseVirtualBackends(int desktopWidth, int desktopHeight, int depth) {
  VirtualBackend& backend = Virtual();
  {
    std::lock_guard<std::mutex> guard(backend.mutex);
    backend.ownDesktop = DesktopInfo{desktopWidth, desktopHeight, depth};
    backend.desktop = backend.ownDesktop;
    backend.modes.clear();
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
    for (int modeDepth : {16, 32}) {
      bool desktopListed = false;
      for (const auto& size : sizes) {
        backend.modes.push_back(DisplayMode{size[0], size[1], modeDepth, 60});
        // The desktop's own size is added only when the table lacks it: a 1024x768 desktop gives 4
        // modes per depth, 8 in all, a 1920x1080 one gives 5 and 10.
        desktopListed |= size[0] == desktopWidth && size[1] == desktopHeight;
      }
      if (!desktopListed)
        backend.modes.push_back(DisplayMode{desktopWidth, desktopHeight, modeDepth, 60});
    }
    // A name given earlier through SetSession is kept.
    if (backend.session.empty()) backend.session = std::to_string(getpid());
    // A fresh user: nothing held, cursor in the middle, free and visible.
    backend.fullScreenMode = false;
    backend.displayReachable = true;
    backend.active = true;
    backend.screenSaver = true;
    backend.cursorVisible = true;
    backend.clipped = false;
    memset(backend.keys, 0, sizeof backend.keys);
    memset(backend.presses, 0, sizeof backend.presses);
    backend.cursorX = desktopWidth / 2;
    backend.cursorY = desktopHeight / 2;
    backend.pads.clear();
    backend.padsOpen = false;
    backend.textActive = false;
    backend.typedText.clear();
    backend.composition.clear();
    backend.clipboardHolds = false;
    backend.clipboard.clear();
  }
  // Installed only after the state is complete and the lock released.
  UseBackend(&backend);
  UseVirtualSound(true);
}

void UseRealBackends() {
  UseBackend(nullptr);
  UseVirtualSound(false);
}

namespace virtual_desktop {

void SetSession(const char* name) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  // Null empties the name, and the next UseVirtualBackends then fills in the process id.
  Virtual().session = name ? name : "";
}

// The pointer goes into the stored name and holds only until SetSession changes it.
const char* Session() { return Virtual().session.c_str(); }

void RemoveDisplay() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  Virtual().displayReachable = false;
}

void SetDisplayModes(const DisplayMode* modes, int count) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  // A count of zero or less leaves an empty list, after which ChangeDisplayMode accepts only null.
  Virtual().modes.assign(modes, modes + (count > 0 ? count : 0));
}

void SetActive(bool active) {
  VirtualBackend& backend = Virtual();
  {
    std::lock_guard<std::mutex> guard(backend.mutex);
    // Setting the state it already has posts nothing, so windows see one pair of messages per
    // change.
    if (backend.active == active) return;
    backend.active = active;
  }
  // Every window gets WmActivateApp queued before any gets WmActivate.
  backend.PostToAll(WmActivateApp, active ? 1 : 0, 0);
  backend.PostToAll(WmActivate, active ? 1 : 0, 0);
}

bool IsActive() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  return Virtual().active;
}

// Only posts the request; the window stays until its procedure handles WmClose.
void ClickCloseBox(Window* window) { PostMessage(window, WmClose, 0, 0); }

void Expose(Window* window) { InvalidateWindow(window); }

void PressKey(int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  VirtualBackend& backend = Virtual();
  {
    std::lock_guard<std::mutex> guard(backend.mutex);
    uint8_t* keys = backend.keys;
    keys[virtualKey] = down ? 0x80 : 0;
    // Must follow the write above and precede the latch below, which reads the neutral modifier
    // codes from keys.
    FoldSideKeys(keys);
    if (down) {
      uint8_t* presses = backend.presses;
      presses[virtualKey] = 0x80;
      // A press made while a modifier is held also latches the modifier.
      for (const SideNeutralKey& key : kSideNeutralKeys) presses[key.neutral] |= keys[key.neutral];
    }
    // The key state and the press are recorded even while the program is inactive; only the
    // message is withheld.
    if (!backend.active) return;
  }
  Window* focus = backend.FocusWindow();
  if (focus) PostMessage(focus, down ? WmKeyDown : WmKeyUp, static_cast<uintptr_t>(virtualKey), 0);
}

// Buttons go to the window under the cursor, unlike keys, which go to the focus window. The state
// is recorded even when no window is hit.
void PressButton(int virtualKey, bool down) {
  uint32_t message = 0;
  switch (virtualKey) {
    case VkLButton: message = down ? WmLButtonDown : WmLButtonUp; break;
    case VkRButton: message = down ? WmRButtonDown : WmRButtonUp; break;
    case VkMButton: message = down ? WmMButtonDown : WmMButtonUp; break;
    // Returns before anything is touched, so other codes, and ones out of range, never index the
    // arrays.
    default: return;
  }
  VirtualBackend& backend = Virtual();
  int x, y;
  {
    std::lock_guard<std::mutex> guard(backend.mutex);
    backend.keys[virtualKey] = down ? 0x80 : 0;
    if (down) backend.presses[virtualKey] = 0x80;
    x = backend.cursorX;
    y = backend.cursorY;
  }
  int clientX = 0, clientY = 0;
  Window* window = backend.WindowAt(x, y, &clientX, &clientY);
  if (window) PostMessage(window, message, 0, MakeLParam(clientX, clientY));
}

void MoveCursor(int x, int y) {
  VirtualBackend& backend = Virtual();
  {
    std::lock_guard<std::mutex> guard(backend.mutex);
    if (backend.clipped) {
      // Right and bottom are exclusive, hence the - 1: with a clip from 0 to 640, x 700 becomes
      // 639. The clamped point is also the one used to find the window below.
      x = std::clamp(x, backend.clip.left, backend.clip.right - 1);
      y = std::clamp(y, backend.clip.top, backend.clip.bottom - 1);
    }
    backend.cursorX = x;
    backend.cursorY = y;
  }
  int clientX = 0, clientY = 0;
  Window* window = backend.WindowAt(x, y, &clientX, &clientY);
  if (window) PostMessage(window, WmMouseMove, 0, MakeLParam(clientX, clientY));
}

void TurnWheel(int notches) {
  VirtualBackend& backend = Virtual();
  int x, y;
  {
    std::lock_guard<std::mutex> guard(backend.mutex);
    x = backend.cursorX;
    y = backend.cursorY;
  }
  Window* focus = backend.FocusWindow();
  if (focus) {
    // One notch down is -120, which is 0xFF88 in the high word, so it has to be read with
    // SignedHighWord. lParam carries desktop coordinates here, not client ones as in the button
    // and move messages.
    PostMessage(focus, WmMouseWheel, static_cast<uintptr_t>(MakeLParam(0, notches * WheelDelta)),
                MakeLParam(x, y));
  }
}

bool CursorVisible() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  return Virtual().cursorVisible;
}

bool CursorClipped(WindowRect* rect) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  // rect is left untouched while the cursor is free.
  if (rect && Virtual().clipped) *rect = Virtual().clip;
  return Virtual().clipped;
}

bool ScreenSaverEnabled() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  return Virtual().screenSaver;
}

bool IsTopmost(Window* window) { return (GetWindowExStyle(window) & ExStyleTopmost) != 0; }

DisplayMode CurrentMode() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  const DesktopInfo& d = Virtual().desktop;
  return DisplayMode{d.width, d.height, d.depth, 60};
}

uint64_t KeyboardReadCount() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  return Virtual().keyboardReads;
}

uint64_t QueueLookCount() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  return Virtual().looks;
}

// count is a total, not a number of further looks: pass QueueLookCount() + 1 to wait for the next
// one. If it is already reached this returns at once; the wait releases the mutex so PumpEvents
// can get in. False means the time ran out.
bool WaitForQueueLooks(uint64_t count, uint32_t timeoutMs) {
  VirtualBackend& backend = Virtual();
  std::unique_lock<std::mutex> lock(backend.mutex);
  return backend.looked.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return backend.looks >= count; });
}

int32_t AttachPad(const char* name) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  VirtualPad pad{};
  pad.device.id = Virtual().nextPadId++;
  // A name too long for the field is cut and still terminated; null gives an empty name.
  snprintf(pad.device.name, sizeof pad.device.name, "%s", name ? name : "");
  Virtual().pads.push_back(pad);
  return pad.device.id;
}

void DetachPad(int32_t id) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  auto& pads = Virtual().pads;
  // An unknown id matches nothing, and the list stays as it was. The other pads keep their order
  // and ids.
  pads.erase(std::remove_if(pads.begin(), pads.end(),
                            [id](const VirtualPad& pad) { return pad.device.id == id; }),
             pads.end());
}

// button is a bit mask, so one call can change several buttons.
void PressPadButton(int32_t id, uint32_t button, bool down) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  VirtualPad* pad = Virtual().PadById(id);
  if (!pad) return;
  if (down) {
    pad->device.buttons |= button;
    // Stays set after the release until ReadPads takes it, so a tap between two reads is not lost.
    pad->device.pressed |= button;
  } else {
    pad->device.buttons &= ~button;
  }
}

void MovePadAxis(int32_t id, int axis, int value) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  VirtualPad* pad = Virtual().PadById(id);
  if (!pad || axis < 0 || axis >= PadDeviceAxes) return;
  // Axes from 4 up run from 0 to 32767, the others from -32768. A value of -500 becomes 0 on axis
  // 4 but stays on axis 0, and 40000 becomes 32767, so the cast to 16 bits cannot overflow.
  int low = axis >= 4 ? 0 : -32768;
  pad->device.axes[axis] = static_cast<int16_t>(std::clamp(value, low, 32767));
}

bool GetPadRumble(int32_t id, PadRumble* rumble) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  VirtualPad* pad = Virtual().PadById(id);
  if (!pad || !rumble) return false;
  *rumble = pad->rumble;
  return true;
}

bool PadsOpen() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  return Virtual().padsOpen;
}

void TypeText(const char* utf8) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  // As with a real input method, nothing is typed while text input is off.
  if (Virtual().textActive && utf8) Virtual().typedText += utf8;
}

void SetComposition(const char* utf8) {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  // Replaces the whole composition, where TypeText appends; null clears it.
  if (Virtual().textActive) Virtual().composition = utf8 ? utf8 : "";
}

bool TextInputActive() {
  std::lock_guard<std::mutex> guard(Virtual().mutex);
  return Virtual().textActive;
}

}  // namespace virtual_desktop
}  // namespace tesra::platform
