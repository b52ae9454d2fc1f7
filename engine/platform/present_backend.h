// Inside of the present interface: the backend each call ends in. The real
// one draws into SDL windows; the virtual one keeps frames and a virtual
// clock. Which one runs follows the window backend in use.
#pragma once

#include "engine/platform/present.h"

namespace tesra::platform {

class PresentBackend {
 public:
  virtual ~PresentBackend() = default;
  virtual bool Present(Window* window, const PresentImage& image, const WindowRect& sourceRect,
                       const WindowRect& destRect) = 0;
  virtual bool Fill(Window* window, const WindowRect& rect, uint32_t color) = 0;
  virtual void WaitForVerticalBlank() = 0;
  virtual int VerticalBlankRate() = 0;
  virtual uint64_t Clock() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

PresentBackend& RealPresentBackend();
PresentBackend& VirtualPresentBackend();

}  // namespace tesra::platform
