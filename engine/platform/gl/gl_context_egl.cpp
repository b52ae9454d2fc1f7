// Contexts for devices on virtual windows: EGL on Mesa's surfaceless
// platform (llvmpipe when there is no GPU), drawing only into framebuffer
// objects. Presenting reads the back buffer and hands it to the present
// layer, which keeps it as the virtual window's frame; the display gives no
// pacing, so the engine waits for the virtual vertical blank itself.
#include <dlfcn.h>
#include <link.h>
#include <epoxy/egl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/platform/gl/gl_device.h"
#include "engine/platform/present.h"

namespace tesra::platform::gl {

namespace {

struct VirtualSettings {
  bool available = true;
  bool adapterQuery = true;
  int maxTextureSize = -1;
  bool loseAtNextTest = false;
};
VirtualSettings settings;

struct SharedDisplay {
  std::mutex lock;
  bool tried = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  bool robustness = false;
};
SharedDisplay shared;

bool SurfacelessPlatformPresent() {
  return EglLibraryPresent() && epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") &&
         epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base");
}

// The display is initialised with the first device and stays so until
// EndEglDriver: devices come and go with every graphics start, and starting
// the driver is slow.
EGLDisplay Display() {
  std::lock_guard<std::mutex> hold(shared.lock);
  if (shared.tried) return shared.display;
  shared.tried = true;
  if (!SurfacelessPlatformPresent()) return EGL_NO_DISPLAY;
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    eglReleaseThread();
    return EGL_NO_DISPLAY;
  }
  if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") ||
      (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") &&
       !epoxy_has_egl_extension(display, "EGL_MESA_configless_context"))) {
    eglTerminate(display);
    eglReleaseThread();
    return EGL_NO_DISPLAY;
  }
  shared.robustness = major > 1 || minor >= 5 ||
                      epoxy_has_egl_extension(display, "EGL_EXT_create_context_robustness");
  shared.display = display;
  return display;
}

bool HasWord(const char* list, const char* word) {
  size_t length = strlen(word);
  for (const char* at = list; (at = strstr(at, word)) != nullptr; at += length) {
    bool starts = at == list || at[-1] == ' ';
    bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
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

bool EglPlatformPresent() { return settings.available && SurfacelessPlatformPresent(); }

// Listing the devices starts no driver. Mesa lists its software rasteriser
// as a device of its own, beside one device per GPU it can drive.
bool EglOnlySoftwareAdapters() {
  if (!settings.adapterQuery || !EglLibraryPresent() ||
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration") ||
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_query")) {
    return false;
  }
  EGLint count = 0;
  if (!eglQueryDevicesEXT(0, nullptr, &count) || count <= 0) return false;
  std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
  if (!eglQueryDevicesEXT(count, devices.data(), &count) || count <= 0) return false;
  for (EGLint i = 0; i < count; ++i) {
    const char* extensions = eglQueryDeviceStringEXT(devices[static_cast<size_t>(i)], EGL_EXTENSIONS);
    if (!extensions || !HasWord(extensions, "EGL_MESA_device_software")) return false;
  }
  return true;
}

// Mesa unloads its driver at terminate and leaves a few of the driver's
// blocks behind; holding the library keeps it mapped, so that those blocks
// are still the driver's (its threads end all the same).
int HoldDriverLibrary(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && strstr(name, "/dri/") && strstr(name, "_dri.so")) dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
  return 0;
}

void EndEglDriver() {
  std::lock_guard<std::mutex> hold(shared.lock);
  if (shared.display != EGL_NO_DISPLAY) {
    dl_iterate_phdr(HoldDriverLibrary, nullptr);
    eglMakeCurrent(shared.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(shared.display);
    eglReleaseThread();
  }
  shared.display = EGL_NO_DISPLAY;
  shared.robustness = false;
  shared.tried = false;
}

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
void SetAdapterQuery(bool answers) { gl::settings.adapterQuery = answers; }
void SetReportedMaxTextureSize(int size) { gl::settings.maxTextureSize = size; }
void LoseDeviceAtNextTest() { gl::settings.loseAtNextTest = true; }

}  // namespace tesra::platform::virtual_render_device
