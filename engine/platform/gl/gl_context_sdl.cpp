// Contexts for devices on real windows: an OpenGL 3.3 core context that SDL
// makes for the window (GLX or EGL underneath, as SDL chooses). Presenting
// copies the back buffer's framebuffer into the window's own, turned over
// (the window counts rows from the bottom), and swaps.
#include <SDL.h>

#include "engine/platform/gl/gl_device.h"
#include "engine/platform/sdl/sdl_window.h"

namespace tesra::platform::gl {

namespace {

class SdlContext final : public GlContext {
 public:
  SdlContext(SDL_Window* window, SDL_GLContext context) : window(window), context(context) {}
  ~SdlContext() override {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
  }

  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window, context) == 0; }

  bool SetSwapInterval(int interval) override {
    return SDL_GL_SetSwapInterval(interval) == 0 && SDL_GL_GetSwapInterval() == interval;
  }

  bool Show(GLuint framebuffer, int, const WindowRect& sourceRect, const WindowRect& destRect) override {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width <= 0 || height <= 0) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom,
                      destRect.left, height - destRect.top, destRect.right,
                      height - destRect.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    return glGetError() == GL_NO_ERROR;
  }

  bool TakeInjectedLoss() override { return false; }
  int ReportedMaxTextureSize() override { return -1; }

 private:
  SDL_Window* window;
  SDL_GLContext context;
};

void AskForCoreContext(bool robust) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT
                                                                : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
}

}  // namespace

// The window system's GL library is loaded with every window made for
// OpenGL; a window that could not be made so has none.
bool SdlGlLibraryPresent() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

std::unique_ptr<GlContext> MakeSdlContext(Window* window) {
  SDL_Window* sdlWindow = SdlWindowOf(window);
  if (!sdlWindow) return nullptr;
  // A window made while no device was expected has no GL yet.
  if (!(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL)) {
    if (!RemakeSdlWindowForGl(window)) return nullptr;
    sdlWindow = SdlWindowOf(window);
  }
  // A context that reports a reset of the driver, where that can be asked
  // for; otherwise a plain one.
  AskForCoreContext(true);
  SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
  if (!context) {
    AskForCoreContext(false);
    context = SDL_GL_CreateContext(sdlWindow);
  }
  if (!context) return nullptr;
  auto result = std::make_unique<SdlContext>(sdlWindow, context);
  if (!result->MakeCurrent()) return nullptr;
  return result;
}

}  // namespace tesra::platform::gl
