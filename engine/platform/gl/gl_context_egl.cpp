// Contexts for devices on virtual windows: EGL on Mesa's surfaceless
// platform (llvmpipe when there is no GPU), drawing only into framebuffer
// objects. Presenting reads the back buffer and hands it to the present
// layer, which keeps it as the virtual window's frame; the display gives no
// pacing, so the engine waits for the virtual vertical blank itself.
#include <dlfcn.h>
#include <epoxy/egl.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/platform/gl/gl_device.h"
#include "engine/platform/present.h"

namespace tesra::platform::gl {

namespace {

struct VirtualSettings {
  bool available = true;
  int maxTextureSize = -1;
  bool loseAtNextTest = false;
};
VirtualSettings settings;

struct SharedDisplay {
  std::once_flag once;
  EGLDisplay display = EGL_NO_DISPLAY;
  bool robustness = false;
};
SharedDisplay shared;

// The display stays initialised for the life of the process: devices come
// and go with every graphics start, and starting the driver is slow.
EGLDisplay Display() {
  std::call_once(shared.once, [] {
    if (!EglLibraryPresent()) return;
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") ||
        !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) {
      return;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA,
                                                  EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return;
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") ||
        (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") &&
         !epoxy_has_egl_extension(display, "EGL_MESA_configless_context"))) {
      eglTerminate(display);
      return;
    }
    shared.robustness = major > 1 || minor >= 5 ||
                        epoxy_has_egl_extension(display, "EGL_EXT_create_context_robustness");
    shared.display = display;
  });
  return shared.display;
}

EGLContext CreateCoreContext(EGLDisplay display) {
  if (!eglBindAPI(EGL_OPENGL_API)) return EGL_NO_CONTEXT;
  // A context that reports a reset of the driver, where that can be asked
  // for; otherwise a plain one.
  const EGLint robust[] = {EGL_CONTEXT_MAJOR_VERSION,
                           3,
                           EGL_CONTEXT_MINOR_VERSION,
                           3,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK,
                           EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                           EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY,
                           EGL_LOSE_CONTEXT_ON_RESET,
                           EGL_NONE};
  const EGLint plain[] = {EGL_CONTEXT_MAJOR_VERSION,
                          3,
                          EGL_CONTEXT_MINOR_VERSION,
                          3,
                          EGL_CONTEXT_OPENGL_PROFILE_MASK,
                          EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                          EGL_NONE};
  EGLContext context = EGL_NO_CONTEXT;
  if (shared.robustness)
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, robust);
  if (context == EGL_NO_CONTEXT)
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, plain);
  return context;
}

class EglContext final : public GlContext {
 public:
  EglContext(Window* window, EGLDisplay display, EGLContext context)
      : window(window), display(display), context(context) {}
  ~EglContext() override {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
  }

  bool MakeCurrent() override {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
  }

  // There is no display to wait for: the virtual vertical blank belongs to
  // the present layer's clock.
  bool SetSwapInterval(int) override { return false; }

  bool Show(GLuint framebuffer, int backBufferFormat, const WindowRect& sourceRect,
            const WindowRect& destRect) override {
    int width = sourceRect.right - sourceRect.left, height = sourceRect.bottom - sourceRect.top;
    if (width <= 0 || height <= 0) return false;
    bool narrow = backBufferFormat == DeviceFormatR5G6B5;
    int bytes = narrow ? 2 : 4;
    int pitch = (width * bytes + 3) & ~3;
    pixels.resize(static_cast<size_t>(pitch) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (narrow) {
      glReadPixels(sourceRect.left, sourceRect.top, width, height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                   pixels.data());
    } else {
      glReadPixels(sourceRect.left, sourceRect.top, width, height, GL_BGRA,
                   GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    }
    PresentImage image{pixels.data(), width, height, pitch, bytes * 8};
    return PresentToWindow(window, image, WindowRect{0, 0, width, height}, destRect);
  }

  bool TakeInjectedLoss() override {
    if (!settings.loseAtNextTest) return false;
    settings.loseAtNextTest = false;
    return true;
  }

  int ReportedMaxTextureSize() override { return settings.maxTextureSize; }

 private:
  Window* window;
  EGLDisplay display;
  EGLContext context;
  std::vector<uint8_t> pixels;
};

}  // namespace

bool EglLibraryPresent() {
  static const bool present = [] {
    void* library = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    return library != nullptr;  // kept loaded: libepoxy resolves from it
  }();
  return present;
}

bool EglAvailable() { return settings.available; }

bool EglStarts() { return settings.available && Display() != EGL_NO_DISPLAY; }

std::unique_ptr<GlContext> MakeEglContext(Window* window) {
  EGLDisplay display = Display();
  if (display == EGL_NO_DISPLAY || !settings.available) return nullptr;
  EGLContext context = CreateCoreContext(display);
  if (context == EGL_NO_CONTEXT) return nullptr;
  auto result = std::make_unique<EglContext>(window, display, context);
  if (!result->MakeCurrent()) return nullptr;
  return result;
}

}  // namespace tesra::platform::gl

namespace tesra::platform::virtual_render_device {

bool Usable() {
  static const bool usable = [] {
    if (!gl::EglLibraryPresent() || gl::Display() == EGL_NO_DISPLAY) return false;
    EGLContext context = gl::CreateCoreContext(gl::Display());
    if (context == EGL_NO_CONTEXT) return false;
    eglDestroyContext(gl::Display(), context);
    return true;
  }();
  return usable;
}

void SetAvailable(bool available) { gl::settings.available = available; }
void SetReportedMaxTextureSize(int size) { gl::settings.maxTextureSize = size; }
void LoseDeviceAtNextTest() { gl::settings.loseAtNextTest = true; }

}  // namespace tesra::platform::virtual_render_device
