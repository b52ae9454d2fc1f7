// Real windows through SDL2 (X11 or Wayland): SDL windows for the engine's
// windows, SDL events turned into posted messages, the keyboard and mouse
// state read from SDL. SDL is started on first use, on the thread that then
// owns the windows and is the only one that reads SDL's events.
#include <SDL.h>
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform/input.h"
#include "engine/platform/sdl/sdl_keys.h"
#include "engine/platform/sdl/sdl_pads.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/platform/system.h"
#include "engine/platform/window_backend.h"

namespace tesra::platform {

namespace {

// What the backend keeps for one engine window, held through Window::native from CreateNative to
// DestroyNative. The id is how SDL's events name the window. The reported values are the client
// position and size last passed on, so an SDL event that repeats them posts nothing.
struct SdlWindow {
  SDL_Window* window;
  uint32_t id;
  int reportedX, reportedY, reportedWidth, reportedHeight;
  bool minimized;
};

// Engine texts are Shift-JIS; SDL wants UTF-8.
std::string ToUtf8(const std::string& text) {
  // CP932 is the Shift-JIS variant with the Windows extensions. If the converter can't be opened
  // or the text doesn't convert, the bytes come back as they were, so a caller gets some string in
  // any case.
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  // Three bytes out per byte in covers the worst case: a one-byte half-width katakana becomes
  // three bytes of UTF-8, a two-byte kanji usually three as well. For "AB" the buffer has 10
  // bytes, iconv leaves 8 unused, and the resize below cuts it to 2.
  std::string out(text.size() * 3 + 4, '\0');
  // iconv takes a non-const pointer for its input but only moves the pointer along; the text
  // itself isn't written to.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

// The window backend over SDL. Methods that need SDL's video either call Start themselves, check
// started, or take a window whose native part only exists after a successful Start. Input goes two
// ways: PumpEvents turns events into posted messages, while GetKeyboardState and TakeKeyPresses
// are asked for state directly.
class SdlBackend final : public WindowBackend {
 public:
  bool started = false;
  // Set once no driver would start; Start then returns false at once instead of trying the drivers
  // again on each call.
  bool failed = false;
  uint32_t ownerThread = 0;
  // The activation last noted by PostActivation. It begins as true, so a first focus gain posts
  // nothing.
  bool focused = true;
  // Virtual keys and buttons gone down since the last TakeKeyPresses: a tap
  // whose release arrives in the same pump is not in SDL's key state.
  uint8_t presses[256] = {};
  // Whether windows are made for OpenGL, so that a render device can draw
  // into them.
  bool forDevice = true;
  // Frame of a decorated window as the window manager last drew one; 0
  // until a decorated window has been measured (or without a manager).
  WindowRect decoratedFrame{0, 0, 0, 0};

  // The drivers that show windows to a user. SDL would otherwise fall back
  // to an off-screen driver, and the program would run unseen.
  static std::vector<std::string> DisplayDrivers() {
    static const char* const kDisplayDrivers[] = {"x11", "wayland"};
    auto isDisplayDriver = [](const std::string& name) {
      return std::any_of(std::begin(kDisplayDrivers), std::end(kDisplayDrivers),
                         [&](const char* driver) { return name == driver; });
    };
    std::vector<std::string> drivers;
    // The user's choice, as far as it names display drivers.
    const char* chosen = getenv("SDL_VIDEODRIVER");
    // SDL_VIDEODRIVER may be a comma-separated list. "wayland,offscreen,x11" gives wayland, then
    // x11, in the user's order. With a trailing comma, as in "x11,", the loop runs once more at
    // the end of the string, finds an empty name and drops it.
    if (chosen && chosen[0]) {
      std::string list = chosen;
      for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string name = list.substr(at, end - at);
        if (isDisplayDriver(name)) drivers.push_back(name);
        at = end + 1;
      }
      // Returned even when empty: a choice that names no display driver makes Start fail rather
      // than open windows on a driver the user didn't ask for.
      return drivers;
    }
    // A Wayland compositor names its socket to the programs of its session;
    // without one, asking would only make the Wayland library complain on
    // the user's terminal.
    drivers.push_back("x11");
    if (getenv("WAYLAND_DISPLAY")) drivers.push_back("wayland");
    return drivers;
  }

  // Idempotent, so each method that needs video can call it first. The thread of the first
  // successful call becomes the owner thread, and PumpEvents does nothing on another one.
  bool Start() {
    if (started) return true;
    if (failed) return false;
    // The hints have to be set before the video subsystem starts, which is when SDL reads several
    // of them. Without this one SDL would catch SIGINT and SIGTERM and turn them into SDL_QUIT, an
    // event Translate ignores, so Ctrl+C would no longer end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL turns the screen saver off by default when video starts; here it stays on until
    // SetScreenSaverEnabled(false).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The click that gives a window the focus also arrives as a button event, instead of being
    // swallowed.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The software screen is shown through the window system's own frame
    // buffer: an accelerated one would make SDL re-create the window (with
    // a new id) for a GL context at the first present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    for (const std::string& driver : DisplayDrivers()) {
      // Override priority is needed because a hint of normal priority loses to the environment
      // variable of the same name. Naming one driver at a time keeps SDL from choosing one outside
      // the list.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        started = true;
        break;
      }
    }
    if (!started) {
      failed = true;
      return false;
    }
    ownerThread = CurrentThreadId();
    // SDL starts with text input on; the engine turns it on when the program
    // asks for typed text, so the input method stays out of the way till then.
    SDL_StopTextInput();
    return true;
  }

  // Null when the window has no native part. Only some callers test for that; Show, IsMinimized,
  // the geometry methods and ApplyStyle expect CreateNative to have succeeded.
  static SdlWindow* Native(Window* window) { return static_cast<SdlWindow*>(window->native); }

  // Finds the engine window an SDL event belongs to. Events can outlive their window in SDL's
  // queue, so callers must expect null. The lambda captures nothing, so that it converts to a
  // plain function pointer; the id travels through the context argument, which points at this
  // call's parameter.
  static Window* ById(uint32_t id) {
    return FindLiveWindow(
        [](Window* window, void* context) {
          return window->native && Native(window)->id == *static_cast<uint32_t*>(context);
        },
        &id);
  }

  // Some window with a native part, for work that isn't tied to a particular one: activation
  // messages and cursor clipping.
  static Window* Any() {
    return FindLiveWindow([](Window* window, void*) { return window->native != nullptr; }, nullptr);
  }

  // Names the desktop session without starting SDL. Before the start, DISPLAY wins over
  // WAYLAND_DISPLAY, the same order DisplayDrivers uses by default. With DISPLAY=:0 and
  // WAYLAND_DISPLAY=wayland-0 the answer is "x11::0", but "wayland:wayland-0" once SDL runs on its
  // Wayland driver.
  std::string DesktopScope() override {
    const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* x11 = getenv("DISPLAY");
    if (driver && strcmp(driver, "wayland") == 0 && wayland)
      return std::string("wayland:") + wayland;
    if (x11) return std::string("x11:") + x11;
    if (wayland) return std::string("wayland:") + wayland;
    return "none";
  }

  bool GetDesktopInfo(DesktopInfo* desktop) override {
    SDL_DisplayMode mode;
    if (!Start() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *desktop = DesktopInfo{mode.w, mode.h, DepthOf(mode.format)};
    return true;
  }

  // Examples: SDL's RGB888 has 24 colour bits in 4 bytes and gives 32; RGB565 gives 16. Two-byte
  // formats report their own bit count, so a 15-bit one stays 15.
  static int DepthOf(uint32_t format) {
    int bytes = SDL_BYTESPERPIXEL(format);
    // A 24-bit colour format stored in 32-bit pixels is what the engine
    // calls a 32-bit desktop.
    return bytes == 2 ? SDL_BITSPERPIXEL(format) : bytes * 8;
  }

  int DisplayModeCount() override {
    if (!Start()) return 0;
    int count = SDL_GetNumDisplayModes(0);
    // SDL reports an error as a negative count; callers see an empty list instead.
    return count < 0 ? 0 : count;
  }

  bool GetDisplayMode(int index, DisplayMode* mode) override {
    SDL_DisplayMode sdlMode;
    if (!Start() || SDL_GetDisplayMode(0, index, &sdlMode) != 0) return false;
    *mode = DisplayMode{sdlMode.w, sdlMode.h, DepthOf(sdlMode.format), sdlMode.refresh_rate};
    return true;
  }

  // Returns 0 on success and -1 on failure. A null mode leaves fullscreen and so brings the
  // desktop's own mode back.
  int ChangeDisplayMode(Window* window, const DisplayMode* mode) override {
    if (!Start() || !window || !window->native) return -1;
    SDL_Window* sdlWindow = Native(window)->window;
    if (mode) {
      SDL_DisplayMode wanted{0, mode->width, mode->height, mode->refreshRate, nullptr};
      SDL_DisplayMode closest;
      if (!SDL_GetClosestDisplayMode(0, &wanted, &closest)) return -1;
      // SDL may answer with a larger mode than the one asked for: 640x480 can yield 800x600 where
      // nothing smaller exists. The size has to match exactly, so that counts as a failure, before
      // the window has been touched.
      if (closest.w != mode->width || closest.h != mode->height) return -1;
      // The mode must be set first, since SDL applies it when the window goes fullscreen.
      if (SDL_SetWindowDisplayMode(sdlWindow, &closest) != 0) return -1;
      if (SDL_SetWindowFullscreen(sdlWindow, SDL_WINDOW_FULLSCREEN) != 0) return -1;
    } else if (SDL_SetWindowFullscreen(sdlWindow, 0) != 0) {
      return -1;
    }
    SDL_DisplayMode now;
    // The change has already happened here, so failing to read the new mode only drops the message
    // and still returns 0.
    if (SDL_GetCurrentDisplayMode(0, &now) != 0) return 0;
    PostMessage(window, WmDisplayChange, static_cast<uintptr_t>(DepthOf(now.format)),
                MakeLParam(now.w, now.h));
    return 0;
  }

  void SetScreenSaverEnabled(bool enabled) override {
    if (!Start()) return;
    if (enabled) {
      SDL_EnableScreenSaver();
    } else {
      SDL_DisableScreenSaver();
    }
  }

  WindowRect FrameExtents(uint32_t style, uint32_t) override {
    // All bits of StyleCaption must be set to count as decorated. Until FrameOf has measured a
    // captioned window this is all zeros, so the first one is created with its full size as client
    // area.
    if ((style & StyleCaption) == StyleCaption) return decoratedFrame;
    return WindowRect{0, 0, 0, 0};
  }

  // The frame around this window now: measured when the window manager says,
  // else the rule of FrameExtents.
  WindowRect FrameOf(Window* window) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(Native(window)->window, &top, &left, &bottom, &right) == 0) {
      // SDL hands out top, left, bottom, right, while WindowRect is ordered left, top, right,
      // bottom.
      WindowRect measured{left, top, right, bottom};
      // Only captioned windows update the shared frame; the zero borders of a borderless window
      // would otherwise spoil the estimate for the next decorated one.
      if ((window->style & StyleCaption) == StyleCaption) decoratedFrame = measured;
      return measured;
    }
    return FrameExtents(window->style, window->exStyle);
  }

  // Affects only windows created afterwards; an existing one is converted through RemakeForGl.
  void ExpectRenderDevice(bool expected) override { forDevice = expected; }

  // A window without GL made again with it: same place, size, title and
  // flags. Its id changes, and events of the old one are no longer matched.
  bool RemakeForGl(Window* window) {
    SdlWindow* native = Native(window);
    if (!native) return false;
    SDL_Window* old = native->window;
    uint32_t oldFlags = SDL_GetWindowFlags(old);
    if (oldFlags & SDL_WINDOW_OPENGL) return true;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(old, &x, &y);
    SDL_GetWindowSize(old, &width, &height);
    const uint32_t kept = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALWAYS_ON_TOP |
                          SDL_WINDOW_UTILITY | SDL_WINDOW_FULLSCREEN;
    // Created hidden and shown further down only if the old window was shown, so a hidden window
    // doesn't appear because of the change.
    uint32_t flags = (oldFlags & kept) | SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    // The title SDL returns is already UTF-8, so it doesn't go through ToUtf8. The string belongs
    // to the old window, which is one reason that window has to live until after this call.
    SDL_Window* remade = SDL_CreateWindow(SDL_GetWindowTitle(old), x, y, width, height, flags);
    // On failure the old window is still in place and in use.
    if (!remade) return false;
    // The SdlWindow record stays and only its contents change, so Window::native remains valid. An
    // SDL_Window pointer fetched earlier does not.
    native->window = remade;
    native->id = SDL_GetWindowID(remade);
    if (oldFlags & SDL_WINDOW_SHOWN) SDL_ShowWindow(remade);
    SDL_DestroyWindow(old);
    return true;
  }

  // Position and size are those of the outer window; SDL wants the client area. With a frame of 4
  // left, 24 top, 4 right and 4 bottom, a 648x508 window at 100,50 becomes a 640x480 client area
  // at 104,74.
  bool CreateNative(Window* window, int x, int y, int width, int height) override {
    if (!Start()) return false;
    WindowRect frame = FrameExtents(window->style, window->exStyle);
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if ((window->style & StyleCaption) != StyleCaption) flags |= SDL_WINDOW_BORDERLESS;
    if (window->style & StyleSizeBox) flags |= SDL_WINDOW_RESIZABLE;
    if (window->exStyle & ExStyleTopmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (window->exStyle & ExStyleToolWindow) flags |= SDL_WINDOW_UTILITY;
    // A window smaller than its frame would give zero or less, so each side is kept at 1 or more.
    int clientWidth = std::max(1, width - frame.left - frame.right);
    int clientHeight = std::max(1, height - frame.top - frame.bottom);
    // Made for OpenGL where the system has it when a render device is
    // expected, so that it can draw into it; the software screen is shown
    // through the window system's frame buffer either way.
    SDL_Window* sdlWindow = nullptr;
    if (forDevice) {
      sdlWindow = SDL_CreateWindow(ToUtf8(window->title).c_str(), x + frame.left, y + frame.top,
                                   clientWidth, clientHeight, flags | SDL_WINDOW_OPENGL);
    }
    // Reached when no device is expected, and also when creation with OpenGL failed, so a system
    // without GL still gets its window.
    if (!sdlWindow) {
      sdlWindow = SDL_CreateWindow(ToUtf8(window->title).c_str(), x + frame.left, y + frame.top,
                                   clientWidth, clientHeight, flags);
    }
    if (!sdlWindow) return false;
    // The reported values start as the requested geometry: an event that merely confirms it posts
    // no message, while a different placement by the window manager does.
    auto* native = new (std::nothrow) SdlWindow{sdlWindow,      SDL_GetWindowID(sdlWindow),
                                                x + frame.left, y + frame.top,
                                                clientWidth,    clientHeight,
                                                false};
    if (!native) {
      SDL_DestroyWindow(sdlWindow);
      return false;
    }
    window->native = native;
    if (window->style & StyleVisible) SDL_ShowWindow(sdlWindow);
    return true;
  }

  // Does nothing for a window without a native part, so a second call is harmless. Clearing native
  // also takes the window out of what ById and Any can find.
  void DestroyNative(Window* window) override {
    SdlWindow* native = Native(window);
    if (!native) return;
    SDL_DestroyWindow(native->window);
    delete native;
    window->native = nullptr;
  }

  void Show(Window* window, ShowCommand command) override {
    SdlWindow* native = Native(window);
    switch (command) {
      case ShowCommand::Hide: SDL_HideWindow(native->window); break;
      case ShowCommand::Show: SDL_ShowWindow(native->window); break;
      case ShowCommand::Minimize:
        // Noted at once, because the window manager carries out the request later and IsMinimized
        // should already say yes.
        native->minimized = true;
        SDL_MinimizeWindow(native->window);
        break;
      case ShowCommand::Restore:
        native->minimized = false;
        SDL_RestoreWindow(native->window);
        break;
    }
  }

  bool IsMinimized(Window* window) override {
    SdlWindow* native = Native(window);
    // Either sign is enough: the noted flag covers the time before SDL has heard from the window
    // manager, SDL's flag a window minimized by other means.
    return native->minimized || (SDL_GetWindowFlags(native->window) & SDL_WINDOW_MINIMIZED);
  }

  // The reverse of the arithmetic in CreateNative: SDL gives the client area, and the frame is
  // added around it. A 640x480 client area at 104,74 with the frame 4, 24, 4, 4 gives left 100,
  // top 50, right 748, bottom 558.
  bool GetWindowRect(Window* window, WindowRect* rect) override {
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(Native(window)->window, &x, &y);
    SDL_GetWindowSize(Native(window)->window, &width, &height);
    WindowRect frame = FrameOf(window);
    *rect = WindowRect{x - frame.left, y - frame.top, x + width + frame.right, y + height + frame.bottom};
    return true;
  }

  bool GetClientSize(Window* window, int* width, int* height) override {
    SDL_GetWindowSize(Native(window)->window, width, height);
    return true;
  }

  bool GetClientOrigin(Window* window, int* x, int* y) override {
    SDL_GetWindowPosition(Native(window)->window, x, y);
    return true;
  }

  // Carries the current style bits over to the existing SDL window. It can show the window but
  // doesn't hide it; hiding goes through Show.
  void ApplyStyle(Window* window) override {
    SDL_Window* sdlWindow = Native(window)->window;
    SDL_SetWindowBordered(sdlWindow, (window->style & StyleCaption) == StyleCaption ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(sdlWindow, (window->style & StyleSizeBox) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(sdlWindow, (window->exStyle & ExStyleTopmost) ? SDL_TRUE : SDL_FALSE);
    if (window->style & StyleVisible) SDL_ShowWindow(sdlWindow);
  }

  // Takes outer coordinates, as CreateNative does. The reported geometry is left alone, so the SDL
  // events that follow a real change still post WmMove and WmSize.
  bool SetPosition(Window* window, ZOrder order, int x, int y, int width, int height) override {
    SDL_Window* sdlWindow = Native(window)->window;
    if (order == ZOrder::Topmost) SDL_SetWindowAlwaysOnTop(sdlWindow, SDL_TRUE);
    if (order == ZOrder::NoTopmost) SDL_SetWindowAlwaysOnTop(sdlWindow, SDL_FALSE);
    WindowRect frame = FrameOf(window);
    SDL_SetWindowPosition(sdlWindow, x + frame.left, y + frame.top);
    SDL_SetWindowSize(sdlWindow, std::max(1, width - frame.left - frame.right),
                      std::max(1, height - frame.top - frame.bottom));
    return true;
  }

  void Raise(Window* window) override { SDL_RaiseWindow(Native(window)->window); }
  // SDL_RaiseWindow also asks for the input focus, so the same call serves both methods.
  void Focus(Window* window) override { SDL_RaiseWindow(Native(window)->window); }

  void PumpEvents() override {
    if (!started || CurrentThreadId() != ownerThread) return;
    SDL_PumpEvents();
    SDL_Event event;
    // SDL_PeepEvents only takes what is queued and doesn't gather more, unlike SDL_PollEvent, so
    // the loop works through the events collected by the single pump above.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      Translate(event);
  }

  // Posts only when the state flips, so repeated focus events of one kind send one pair of
  // messages. They go to whichever window Any finds, which need not be the one that gained or lost
  // the focus.
  void PostActivation(bool active) {
    if (focused == active) return;
    focused = active;
    Window* window = Any();
    if (!window) return;
    PostMessage(window, WmActivateApp, active ? 1 : 0, 0);
    PostMessage(window, WmActivate, active ? 1 : 0, 0);
  }

  void TranslateWindowEvent(const SDL_WindowEvent& event) {
    Window* window = ById(event.windowID);
    if (!window) return;
    SdlWindow* native = Native(window);
    switch (event.event) {
      case SDL_WINDOWEVENT_CLOSE: PostMessage(window, WmClose, 0, 0); break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: PostActivation(true); break;
      case SDL_WINDOWEVENT_FOCUS_LOST: PostActivation(false); break;
      case SDL_WINDOWEVENT_EXPOSED: InvalidateWindow(window); break;
      case SDL_WINDOWEVENT_MOVED:
        if (event.data1 != native->reportedX || event.data2 != native->reportedY) {
          native->reportedX = event.data1;
          native->reportedY = event.data2;
          PostMessage(window, WmMove, 0, MakeLParam(event.data1, event.data2));
        }
        break;
      // SDL sends this for every size change, those made by the program included;
      // SDL_WINDOWEVENT_RESIZED would miss the latter.
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (event.data1 != native->reportedWidth || event.data2 != native->reportedHeight) {
          native->reportedWidth = event.data1;
          native->reportedHeight = event.data2;
          bool maximized = SDL_GetWindowFlags(native->window) & SDL_WINDOW_MAXIMIZED;
          PostMessage(window, WmSize, maximized ? SizeMaximized : SizeRestored,
                      MakeLParam(event.data1, event.data2));
        }
        break;
      case SDL_WINDOWEVENT_MINIMIZED: native->minimized = true; break;
      case SDL_WINDOWEVENT_RESTORED: native->minimized = false; break;
      // The event carries no size, so it is read from the window. There is no comparison with the
      // reported size, so the message goes out even if that size was posted before.
      case SDL_WINDOWEVENT_MAXIMIZED: {
        int width = 0, height = 0;
        SDL_GetWindowSize(native->window, &width, &height);
        PostMessage(window, WmSize, SizeMaximized, MakeLParam(width, height));
        break;
      }
      default: break;
    }
  }

  void Translate(const SDL_Event& event) {
    switch (event.type) {
      case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
      case SDL_MOUSEMOTION: {
        Window* window = ById(event.motion.windowID);
        if (window) PostMessage(window, WmMouseMove, 0, MakeLParam(event.motion.x, event.motion.y));
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        Window* window = ById(event.button.windowID);
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // Stays 0 for buttons other than these three, and then nothing is posted.
        uint32_t message = 0;
        if (event.button.button == SDL_BUTTON_LEFT) message = down ? WmLButtonDown : WmLButtonUp;
        if (event.button.button == SDL_BUTTON_RIGHT) message = down ? WmRButtonDown : WmRButtonUp;
        if (event.button.button == SDL_BUTTON_MIDDLE) message = down ? WmMButtonDown : WmMButtonUp;
        if (window && message)
          PostMessage(window, message, 0, MakeLParam(event.button.x, event.button.y));
        // Recorded even when no window matched: the press table belongs to the whole program, the
        // message to one window.
        if (down && event.button.button == SDL_BUTTON_LEFT) presses[VkLButton] = 0x80;
        if (down && event.button.button == SDL_BUTTON_RIGHT) presses[VkRButton] = 0x80;
        if (down && event.button.button == SDL_BUTTON_MIDDLE) presses[VkMButton] = 0x80;
        break;
      }
      case SDL_MOUSEWHEEL: {
        Window* window = ById(event.wheel.windowID);
        int x = 0, y = 0;
        // The wheel message carries the pointer in screen coordinates, unlike the motion and
        // button messages, whose positions are relative to the window. Purely horizontal scrolling
        // has y at 0 and posts nothing.
        SDL_GetGlobalMouseState(&x, &y);
        if (window && event.wheel.y != 0) {
          PostMessage(window, WmMouseWheel,
                      static_cast<uintptr_t>(MakeLParam(0, event.wheel.y * WheelDelta)),
                      MakeLParam(x, y));
        }
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        Window* window = ById(event.key.windowID);
        int virtualKey = sdl::VirtualKeyOfScancode(event.key.keysym.scancode);
        // 0 means the key has no virtual key. As with the mouse buttons, the press is recorded
        // before the window is checked.
        if (event.type == SDL_KEYDOWN && virtualKey != 0) {
          presses[virtualKey] = 0x80;
          FoldSideKeys(presses);
        }
        if (!window || virtualKey == 0) break;
        bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        bool down = event.type == SDL_KEYDOWN;
        // While Alt is held, other keys are sent as system keys too.
        uint32_t message = alt ? (down ? WmSysKeyDown : WmSysKeyUp) : (down ? WmKeyDown : WmKeyUp);
        PostMessage(window, message, static_cast<uintptr_t>(virtualKey), 0);
        // Alt+Return also gets its character message, with carriage return (13) as the character.
        if (alt && down && virtualKey == 0x0D) PostMessage(window, WmSysChar, 13, 0);
        break;
      }
      case SDL_TEXTINPUT:
      case SDL_TEXTEDITING: sdl::NoteTextEvent(event); break;
      case SDL_CONTROLLERBUTTONDOWN: sdl::NotePadEvent(event); break;
      default: break;
    }
  }

  void ApplyCursorVisible(bool visible) override {
    // Doesn't start SDL: a call made before the start has no effect and isn't remembered.
    if (started) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  void ClipCursor(const WindowRect* rect) override {
    Window* window = Any();
    if (!started || !window) return;
    SDL_Window* sdlWindow = Native(window)->window;
    if (!rect) {
      SDL_SetWindowMouseRect(sdlWindow, nullptr);
      SDL_SetWindowMouseGrab(sdlWindow, SDL_FALSE);
      return;
    }
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdlWindow, &x, &y);
    // The rectangle comes in screen coordinates and SDL wants it relative to the window. With the
    // client area at 104,74, a clip of 104,74 to 744,554 becomes 0,0 with size 640x480. SDL keeps
    // it relative, so the area moves along with the window.
    SDL_Rect area{rect->left - x, rect->top - y, rect->right - rect->left, rect->bottom - rect->top};
    SDL_SetWindowMouseRect(sdlWindow, &area);
    SDL_SetWindowMouseGrab(sdlWindow, SDL_TRUE);
  }

  // The keys and buttons held now, as of SDL's last event pump; a tap that began and ended between
  // two calls shows up only in TakeKeyPresses. Held entries are 0x80, the rest 0. If SDL can't
  // start, the snapshot isn't written.
  bool GetKeyboardState(uint8_t snapshot[256]) override {
    if (!Start()) return false;
    memset(snapshot, 0, 256);
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < count; ++scancode) {
      if (!keys[scancode]) continue;
      int virtualKey = sdl::VirtualKeyOfScancode(static_cast<SDL_Scancode>(scancode));
      if (virtualKey) snapshot[virtualKey] = 0x80;
    }
    FoldSideKeys(snapshot);
    uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK) snapshot[VkLButton] = 0x80;
    if (buttons & SDL_BUTTON_RMASK) snapshot[VkRButton] = 0x80;
    if (buttons & SDL_BUTTON_MMASK) snapshot[VkMButton] = 0x80;
    return true;
  }

  // Hands over the presses and clears them, so each is seen by one caller only. The size is taken
  // from the member because pressed, as a parameter, is just a pointer.
  void TakeKeyPresses(uint8_t pressed[256]) override {
    memcpy(pressed, presses, sizeof presses);
    memset(presses, 0, sizeof presses);
  }

  bool GetCursorPos(int* x, int* y) override {
    if (!Start()) return false;
    SDL_GetGlobalMouseState(x, y);
    return true;
  }
  bool SetCursorPos(int x, int y) override {
    if (!Start()) return false;
    // Fails where the window system doesn't let programs move the pointer.
    return SDL_WarpMouseGlobal(x, y) == 0;
  }

  // Pads need no window; text input and the clipboard need SDL's video.
  bool OpenPads() override { return sdl::OpenPads(); }
  void ClosePads() override { sdl::ClosePads(); }
  int ReadPads(PadDevice* pads, int capacity) override { return sdl::ReadPads(pads, capacity); }
  bool RumblePad(int32_t id, uint16_t low, uint16_t high, uint32_t durationMs) override {
    return sdl::RumblePad(id, low, high, durationMs);
  }
  int AddPadMappingFile(const char* path) override { return sdl::AddPadMappingFile(path); }
  void StartTextInput() override {
    if (Start()) sdl::StartTextInput();
  }
  void StopTextInput() override {
    // Nothing to stop before SDL runs, and Start itself leaves text input off.
    if (started) sdl::StopTextInput();
  }
  // Needs no SDL call: it drains the text NoteTextEvent collected, and what doesn't fit in the
  // buffer stays for the next call.
  int TakeTypedText(char* buffer, int capacity) override { return sdl::TakeTypedText(buffer, capacity); }
  std::string CompositionText() override { return sdl::CompositionText(); }
  bool GetClipboardText(std::string* utf8) override {
    if (!Start() || !SDL_HasClipboardText()) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    *utf8 = text;
    // SDL allocated the text, so SDL has to free it, after the copy has been made.
    SDL_free(text);
    return true;
  }
  bool SetClipboardText(const std::string& utf8) override {
    return Start() && SDL_SetClipboardText(utf8.c_str()) == 0;
  }
};

}  // namespace

// Null for a window without a native part. Fetch the pointer again after RemakeSdlWindowForGl,
// which may destroy the window it pointed to.
SDL_Window* SdlWindowOf(Window* window) {
  if (!window || !window->native) return nullptr;
  return static_cast<SdlWindow*>(window->native)->window;
}

// Built on the first call and shared by all callers; constructing it doesn't start SDL.
WindowBackend& RealBackend() {
  static SdlBackend backend;
  return backend;
}

bool RemakeSdlWindowForGl(Window* window) {
  if (!window || !window->native) return false;
  // The downcast holds because RealBackend returns nothing but the SdlBackend above.
  return static_cast<SdlBackend&>(RealBackend()).RemakeForGl(window);
}

}  // namespace tesra::platform
