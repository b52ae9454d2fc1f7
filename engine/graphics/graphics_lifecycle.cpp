// Starting, ending and restoring the graphics subsystem, and the screen-mode
// change that ends and starts it again with its fallbacks. The render device
// is tried first; without one the software renderer draws into
// PrimaryMemImg and presenting copies it into the main window.
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/core/window_link.h"
#include "engine/graphics/frame_stats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_textures.h"
#include "engine/graphics/lifecycle.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/text_link.h"
#include "engine/image/memimg.h"
#include "engine/input/lifecycle.h"
#include "engine/platform/gpu_device.h"
#include "engine/platform/window.h"
#include "engine/tesra.h"

namespace tesra::graphics {

void InstallScreenRoutines();
void RemoveScreenRoutines();

namespace {

// The device part lives in hardware_device.cpp; the library it stands for is
// part of this program and is given up here as the last step.
void ReleaseRenderDevice() {
  ReleaseHardwareDevice();
  LogWrite("Direct3D9 DLL \202\314\211\360\225\372 4\n");  // Direct3D9 DLL の解放 4\n
}

// Full screen through the display's own mode list.
int ChangeDisplayModeForScreen() {
  GraphicsState& g = State();
  LogWriteFormat("\211\346\226\312\203\202\201[\203h\202\314\225\317\215X\217\210\227\235\202\360\212J\216n\202\265\202\334\202\267 %u x %u  %u bit ",  // 画面モードの変更処理を開始します %u x %u  %u bit
                 static_cast<unsigned>(g.screenWidth), static_cast<unsigned>(g.screenHeight),
                 static_cast<unsigned>(g.colorDepth));
  if (g.colorDepth != 16 && g.colorDepth != 32) return -1;
  LogWrite("\211\346\226\312\211\360\221\234\223x\202\360\225\317\215X\202\265\202\334\202\267... ");  // 画面解像度を変更します...
  platform::Window* window = core::MainWindowHandle();
  platform::DisplayMode mode{g.screenWidth, g.screenHeight, g.colorDepth, g.refreshRate};
  int result = platform::ChangeDisplayMode(window, &mode);
  if (result != 0 && g.refreshRate != 0) {
    g.refreshRate = 0;
    mode.refreshRate = 0;
    result = platform::ChangeDisplayMode(window, &mode);
  }
  int width = g.screenWidth, height = g.screenHeight;
  if (result != 0 && ToEmulationSize(&width, &height)) {
    mode.width = width;
    mode.height = height;
    result = platform::ChangeDisplayMode(window, &mode);
    if (result == 0) {
      g.screenWidth = width;
      g.screenHeight = height;
      g.emulation320x240 = 1;
    }
  }
  if (result != 0) {
    return LogWrite("\211\346\226\312\203\202\201[\203h\202\314\225\317\215X\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 画面モードの変更に失敗しました\n
  }
  g.displayModeSet = 1;
  LogWrite("\220\254\214\367\202\265\202\334\202\265\202\275\n");  // 成功しました\n
  return 0;
}

void DefaultRestore() { RestoreImagesFromFiles(); }

}  // namespace

int RestoreDesktopDisplayMode() {
  GraphicsState& g = State();
  if (!g.displayModeSet) return 0;
  g.displayModeSet = 0;
  // Every window hears of the change (WmDisplayChange): a switch back to
  // window mode waits for it.
  platform::ChangeDisplayMode(core::MainWindowHandle(), nullptr);
  return 0;
}

bool HasDisplayMode(int width, int height) {
  int count = platform::DisplayModeCount();
  for (int i = 0; i < count; ++i) {
    platform::DisplayMode mode{};
    if (platform::GetDisplayMode(i, &mode) && mode.width == width && mode.height == height)
      return true;
  }
  return false;
}

void InstallDefaultRestoreRoutine() { State().restoreRoutine = nullptr; }

namespace {

// SetUpRenderDevice; a restore of software mode stays in software mode
// (its images live in main memory, where the device cannot draw them).
int SetUpRenderDeviceFor(bool hardwareAllowed) {
  GraphicsState& g = State();
  // The render-device library is part of this program, and the vertical
  // blank comes from the present layer: both are always there.
  LogWrite("DirectDraw \203I\203u\203W\203F\203N\203g\202\314\216\346\223\276\202\360\215s\202\242\202\334\202\267....  ");  // DirectDraw オブジェクトの取得を行います....
  LogWrite("\220\254\214\367\n");  // 成功\n
  LogWrite("\210\370\202\253\221\261\202\253\217\211\212\372\211\273\217\210\227\235... ");  // 引き続き初期化処理...
  LogWrite("\217\211\212\372\211\273\202\311\220\254\214\367\202\265\202\334\202\265\202\275\n");  // 初期化に成功しました\n

  const core::EngineSettings& settings = core::Settings();
  bool displayReady = settings.windowMode != 0;
  if (hardwareAllowed && HardwareDeviceWanted()) {
    // A failed attempt leaves no trace: software mode keeps the depth that
    // was asked for, not the desktop's the device took.
    const int depthAsked = g.colorDepth;
    const bool modeSetBefore = g.displayModeSet != 0;
    bool tryDevice = true;
    if (!settings.windowMode && settings.osVersionCode >= core::kOsVersionVista && g.emulation320x240) {
      displayReady = ChangeDisplayModeForScreen() == 0;
      tryDevice = displayReady;
    }
    if (tryDevice && GetRenderSystem() == 0 && CreateRenderDevice() == 0 && CreateDepthBuffer() == 0) {
      g.hardware = 1;
      UseRenderer(DeviceRenderer());
      // The shader pack of special blend modes, blend images and 3D is not
      // part of this engine: 2D drawing needs none of it.
      LogWrite("\203v\203\215\203O\203\211\203}\203u\203\213\203V\203F\201[\203_\201[\202\360\216g\227p\202\265\202\334\202\271\202\361\n");  // プログラマブルシェーダーを使用しません\n
      return 0;
    }
    LogWrite("Direct3DDevice9 \202\314\211\360\225\372 2\n");  // Direct3DDevice9 の解放 2\n
    ReleaseDeviceObjects();
    // The display already shows the screen's mode when the device attempt
    // took it (it was refused after that, e.g. as a software rasteriser):
    // software mode keeps it rather than changing it a second time.
    if (!modeSetBefore && g.displayModeSet) displayReady = true;
    g.colorDepth = depthAsked;
    g.textureFormats = TextureFormatTable{};
  }
  if (!displayReady) displayReady = ChangeDisplayModeForScreen() == 0;
  if (!displayReady) return -1;
  g.hardware = 0;
  UseRenderer(SoftwareRenderer());
  MeasureRefreshInterval();
  return 0;
}

// The software screen: PrimaryMemImg cleared to the background colour and
// the two text work images. 0, or -1 with the reason in the log.
int MakeSoftwareScreen() {
  GraphicsState& g = State();
  int type = g.colorDepth == 16 ? image::MemImgColor16 : image::MemImgColor32;
  if (image::MakeScreenMemImg(&g.primary, g.screenWidth, g.screenHeight, type) != 0) {
    // Start-up fails cleanly instead of ending the process: the caller of
    // InitializeEngine gets -1 and the reason in the log.
    return LogWrite("\203v\203\211\203C\203}\203\212\203T\201[\203t\203F\203X\227p\202\314 MEMIMG \202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // プライマリサーフェス用の MEMIMG の作成に失敗しました\n
  }
  if (image::CreateMemImg(&g.textWork, g.screenWidth, g.screenHeight, -1, type, 0, 0, 0, nullptr) != 0 ||
      image::CreateMemImg(&g.textAlphaWork, g.screenWidth, g.screenHeight, -1, type, 0, 1, 0, nullptr) != 0) {
    return LogWrite("\203\201\203\202\203\212\203C\203\201\201[\203W\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // メモリイメージの作成に失敗しました\n
  }
  image::ClearMemImg(&g.primary, nullptr,
                     PackPixel(g.primary.base->format, g.background.red, g.background.green,
                               g.background.blue, 0));
  return 0;
}

}  // namespace

int SetUpRenderDevice() { return SetUpRenderDeviceFor(true); }

int StartGraphics() {
  GraphicsState& g = State();
  if (g.started) return 0;
  ResetImageTable();
  ResetStartState();
  if (g.screenWidth == 0) g.screenWidth = core::kDefaultScreenWidth;
  if (g.screenHeight == 0) g.screenHeight = core::kDefaultScreenHeight;
  if (g.colorDepth == 0) g.colorDepth = 16;
  if (!core::Settings().windowMode) StartEmulationIfEmulatedSize();
  if (SetUpRenderDevice() == -1) {
    EndGraphics();
    return -1;
  }
  g.started = 1;
  if (g.hardware) {
    PrepareDeviceState();
  } else if (MakeSoftwareScreen() != 0) {
    EndGraphics();
    return -1;
  }
  ResetDrawState();
  ResetImageCreateSettings();
  g.drawTarget = kScreenBack;
  g.targetWidth = g.targetHeight = 0;
  InstallScreenRoutines();
  SelectTargetScreen(kScreenFront);
  SetDrawArea(0, 0, g.screenWidth, g.screenHeight);
  image::InitializeMemImgTables();
  UseDrawStateForRenderer();
  Text().initializeFonts();
  StartFrameStatistics();
  return 0;
}

int EndGraphics() {
  GraphicsState& g = State();
  Text().terminateFonts();
  RemoveScreenRoutines();
  if (!g.started) {
    image::ReleaseMemImg(&g.primary);
    image::ReleaseMemImg(&g.textWork);
    image::ReleaseMemImg(&g.textAlphaWork);
    return 0;
  }
  LogFrameStatistics();
  {
    // Whatever the engine still owns goes with the rest.
    EngineImageScope engineImages;
    DeleteAllImages();
  }
  ReleaseRenderDevice();
  image::ReleaseMemImg(&g.primary);
  image::ReleaseMemImg(&g.textWork);
  image::ReleaseMemImg(&g.textAlphaWork);
  g.hardware = 0;
  UseRenderer(SoftwareRenderer());
  g.started = 0;
  return 0;
}

namespace {

int RestoreGraphicsOnce() {
  GraphicsState& g = State();
  bool wasHardware = g.hardware != 0;
  if (!g.restoreDisabled && g.hardware) {
    // The sets and their tile geometry stay; only the textures go.
    ReleaseImageTextures();
    ReleaseRenderDevice();
  }
  input::TerminateInput();
  input::InitializeInput();
  if (g.restoreDisabled) return 0;
  SetUpRenderDeviceFor(wasHardware);
  if (wasHardware && !g.hardware && MakeSoftwareScreen() != 0) {
    // The device could not be made again and neither can the software
    // screen: nothing is drawn until the next start.
    return 0;
  }
  if (g.hardware || wasHardware) {
    DrawArea area = g.drawArea;
    if (g.hardware) {
      RecreateImageTextures();
      PrepareDeviceState();
    }
    SelectTargetScreen(g.drawTarget);
    ReapplyDeviceState();
    ClearTargetScreen(nullptr);
    PresentScreen();
    ClearTargetScreen(nullptr);
    PresentScreen();
    if (g.restoreRoutine) g.restoreRoutine();
    else DefaultRestore();
    Text().restoreAllFonts();
    if (g.afterRestore) g.afterRestore();
    ReapplyDeviceState();
    SetDrawArea(area.given[0], area.given[1], area.given[2], area.given[3]);
  }
  return 0;
}

}  // namespace

int RestoreGraphics() {
  GraphicsState& g = State();
  g.restoring += 1;
  int result = RestoreGraphicsOnce();
  g.restoring -= 1;
  return result;
}

int RestoreLostDeviceAtPresent() {
  GraphicsState& g = State();
  if (g.restoreDisabled || g.restoring || !g.started) return -1;
  RestoreGraphics();
  return 0;
}

void OnMainWindowActivation(bool active) {
  GraphicsState& g = State();
  if (!active || !g.started) return;
  if (core::Settings().windowMode) {
    if (g.hardware && RenderDeviceLost()) RestoreGraphics();
    return;
  }
  platform::Window* window = core::MainWindowHandle();
  if (core::State().engineInitialised && window && !platform::IsMinimized(window))
    RestoreGraphics();
}

int ChangeScreenMode(int width, int height, int depth, int refreshRate, int force) {
  GraphicsState& g = State();
  FlushDrawBatch();
  if (width == -1) width = g.screenWidth;
  if (height == -1) height = g.screenHeight;
  if (depth == -1) depth = g.colorDepth;
  if (refreshRate == -1) refreshRate = g.refreshRate;
  bool emulation = false;
  if (core::Settings().windowMode) {
    if (force && EmulationInEffect()) {
      width = kEmulatedWidth;
      height = kEmulatedHeight;
    }
  } else {
    emulation = ToEmulationSize(&width, &height);
  }
  bool same = width == g.screenWidth && height == g.screenHeight && depth == g.colorDepth &&
              refreshRate == g.refreshRate && (emulation ? 1 : 0) == g.emulation320x240;
  g.emulation320x240 = emulation ? 1 : 0;
  if (same && !force) return 0;

  LogWrite("\211\346\226\312\203\202\201[\203h\225\317\215X\217\210\227\235\202\360\212J\216n\202\265\202\334\202\267\n");  // 画面モード変更処理を開始します\n
  LogIndentIn();
  // The default font is made again by the new start: it keeps its size and thickness.
  int fontSize = -1, fontThickness = -1;
  if (g.started) Text().defaultFontSize(&fontSize, &fontThickness);
  const core::EngineSettings& settings = core::Settings();
  if (!settings.engineStarting && !core::State().engineInitialised) {
    g.screenWidth = width;
    g.screenHeight = height;
    g.colorDepth = depth;
    g.refreshRate = refreshRate;
    LogIndentOut();
    return 0;
  }
  int oldWidth = g.screenWidth, oldHeight = g.screenHeight, oldDepth = g.colorDepth, oldRate = g.refreshRate;
  if (g.started) EndGraphics();
  g.screenWidth = width;
  g.screenHeight = height;
  g.colorDepth = depth;
  g.refreshRate = refreshRate;
  if (StartGraphics() != 0) {
    bool started = false;
    if (StartEmulationIfEmulatedSize()) started = StartGraphics() == 0;
    if (!started) {
      g.screenWidth = oldWidth;
      g.screenHeight = oldHeight;
      g.colorDepth = oldDepth;
      g.refreshRate = oldRate;
      started = StartGraphics() == 0;
    }
    if (!started) {
      g.screenWidth = core::kDefaultScreenWidth;
      g.screenHeight = core::kDefaultScreenHeight;
      g.colorDepth = 16;
      g.refreshRate = 0;
      started = StartGraphics() == 0;
    }
    if (!started) {
      FatalExit("\227\\\212\372\202\271\202\312\211\346\226\312\203\202\201[\203h\225\317\215X\225s\224\\\214\273\217\333\202\252\213N\202\253\202\334\202\265\202\2752\n");  // 予期せぬ画面モード変更不能現象が起きました2\n
      return -1;
    }
  }
  if (settings.windowMode) core::FitWindowToScreenSize();
  Text().setDefaultFontSize(fontSize, fontThickness);
  LogIndentOut();
  LogWrite("\211\346\226\312\203\202\201[\203h\225\317\215X\217\210\227\235\202\315\220\263\217\355\202\311\217I\227\271\202\265\202\334\202\265\202\275\n");  // 画面モード変更処理は正常に終了しました\n
  core::ProcessMessages();
  SelectTargetScreen(g.drawTarget);
  return 0;
}

}  // namespace tesra::graphics

using namespace tesra::graphics;

extern "C" int SetRestoreRoutine(void (*routine)(void)) {
  State().restoreRoutine = routine;
  return 0;
}

extern "C" int SetAfterRestoreCallback(void (*callback)(void)) {
  State().afterRestore = callback;
  return 0;
}

extern "C" int SetScreenMode(int width, int height, int colorDepth, int refreshRate) {
  if ((width != -1 && width <= 0) || (height != -1 && height <= 0)) return -1;
  if (colorDepth != -1 && colorDepth != 16 && colorDepth != 32) return -1;
  return ChangeScreenMode(width, height, colorDepth, refreshRate, 0);
}
