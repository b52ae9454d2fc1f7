// Inside of the window and input interfaces: the record of a window, and the
// backend every interface call ends in. The queue, the timers, the classes
// and the dispatch to window procedures are shared (window_system.cpp); a
// backend turns them into a real or a virtual desktop.
#pragma once

#include <cstdint>
#include <string>

#include "engine/platform/pads.h"
#include "engine/platform/window.h"

namespace tesra::platform {

struct Window {
  WindowProcedure procedure;
  std::string className;
  std::string title;  // engine text
  uint32_t style;
  uint32_t exStyle;
  bool needsPaint;
  bool painting;
  bool destroying;
  void* native;  // the backend's own record
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // The part of the instance-lock name that says which desktop this is.
  virtual std::string DesktopScope() = 0;

  virtual bool GetDesktopInfo(DesktopInfo* desktop) = 0;
  virtual int DisplayModeCount() = 0;
  virtual bool GetDisplayMode(int index, DisplayMode* mode) = 0;
  virtual int ChangeDisplayMode(Window* window, const DisplayMode* mode) = 0;
  virtual void SetScreenSaverEnabled(bool enabled) = 0;

  // Thickness of the frame around the client area of a window of these
  // styles: left, top (title bar included), right, bottom.
  virtual WindowRect FrameExtents(uint32_t style, uint32_t exStyle) = 0;
  // Makes the backend's window for the record (style, title set) with the
  // window rectangle given; false on failure.
  virtual bool CreateNative(Window* window, int x, int y, int width, int height) = 0;
  // Whether the windows made from now on will be drawn by a render device.
  virtual void ExpectRenderDevice(bool) {}
  virtual void DestroyNative(Window* window) = 0;
  virtual void Show(Window* window, ShowCommand command) = 0;
  virtual bool IsMinimized(Window* window) = 0;
  virtual bool GetWindowRect(Window* window, WindowRect* rect) = 0;
  virtual bool GetClientSize(Window* window, int* width, int* height) = 0;
  virtual bool GetClientOrigin(Window* window, int* x, int* y) = 0;
  // The record holds the new styles already.
  virtual void ApplyStyle(Window* window) = 0;
  virtual bool SetPosition(Window* window, ZOrder order, int x, int y, int width, int height) = 0;
  virtual void Raise(Window* window) = 0;
  virtual void Focus(Window* window) = 0;

  // Turns pending events of the desktop into posted messages.
  virtual void PumpEvents() = 0;

  virtual void ApplyCursorVisible(bool visible) = 0;
  virtual void ClipCursor(const WindowRect* rect) = 0;

  virtual bool GetKeyboardState(uint8_t snapshot[256]) = 0;
  virtual void TakeKeyPresses(uint8_t pressed[256]) = 0;
  virtual bool GetCursorPos(int* x, int* y) = 0;
  virtual bool SetCursorPos(int, int) { return false; }

  // Pads, text input and the clipboard (pads.h). A desktop without them
  // keeps these: no pads, no text, no clipboard.
  virtual bool OpenPads() { return false; }
  virtual void ClosePads() {}
  virtual int ReadPads(PadDevice*, int) { return 0; }
  virtual bool RumblePad(int32_t, uint16_t, uint16_t, uint32_t) { return false; }
  virtual int AddPadMappingFile(const char*) { return -1; }
  virtual void StartTextInput() {}
  virtual void StopTextInput() {}
  virtual int TakeTypedText(char*, int) { return 0; }
  virtual std::string CompositionText() { return {}; }
  virtual bool GetClipboardText(std::string*) { return false; }
  virtual bool SetClipboardText(const std::string&) { return false; }
};

// The backend in use: the real one unless a test chose the virtual one.
WindowBackend& ActiveBackend();
// The real backend (sdl/); the virtual one installs itself with UseBackend.
WindowBackend& RealBackend();
void UseBackend(WindowBackend* backend);

// Windows that exist now (for backends that look a window up by its
// native handle); calls fn for each until it returns true.
Window* FindLiveWindow(bool (*matches)(Window* window, void* context), void* context);

}  // namespace tesra::platform
