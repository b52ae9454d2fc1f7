// Making, testing and releasing the hardware render device: the render
// system (in the log, the Direct3D object), the device for the main window
// with its first clears and presents, what it reports of itself, the depth
// buffer, the sub back buffer, and the test present that finds a lost
// device. The log texts name the Direct3D objects the engine was written
// for.
#include "engine/graphics/hardware_device.h"

#include "engine/core/engine_state.h"
#include "engine/core/window_link.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

platform::Window* MainWindow() { return core::MainWindowHandle(); }

uint32_t BackgroundXrgb() {
  const BackgroundColor& c = State().background;
  return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 |
         static_cast<uint32_t>(c.blue);
}

int NextPowerOfTwo(int value) {
  int result = 1;
  while (result < value) result *= 2;
  return result;
}

bool ShaderVersionAtLeast2(uint32_t version) { return (version & 0xFFFF) >= 0x0200; }

// Exclusive full screen: the display is switched to the screen size through
// the window layer (without the refresh rate when it refuses that).
bool EnterFullScreenMode() {
  GraphicsState& g = State();
  platform::DisplayMode mode{g.screenWidth, g.screenHeight, g.colorDepth, g.refreshRate};
  if (platform::ChangeDisplayMode(MainWindow(), &mode) != 0) {
    if (g.refreshRate == 0) return false;
    mode.refreshRate = 0;
    if (platform::ChangeDisplayMode(MainWindow(), &mode) != 0) return false;
  }
  State().displayModeSet = 1;
  return true;
}

void ReadCapabilities() {
  RenderDeviceRecord& d = DeviceRecord();
  platform::GetDeviceCaps(d.device, &d.caps);
  d.textureStageTempRegister = d.caps.textureStageTempRegister ? 1 : 0;
  d.nativeSubtraction = d.caps.blendOperations ? 1 : 0;
  d.vertexShaderUsable = d.hardwareVertexProcessing && ShaderVersionAtLeast2(d.caps.vertexShaderVersion);
  d.pixelShaderUsable = d.hardwareVertexProcessing && ShaderVersionAtLeast2(d.caps.pixelShaderVersion);
  // A device that reports no maximum is taken to hold 256 x 256.
  d.maxTextureWidth = d.caps.maxTextureWidth > 0 ? d.caps.maxTextureWidth : 256;
  d.maxTextureHeight = d.caps.maxTextureHeight > 0 ? d.caps.maxTextureHeight : 256;
  d.maxTextureSide = d.maxTextureWidth < d.maxTextureHeight ? d.maxTextureWidth : d.maxTextureHeight;
}

}  // namespace

RenderDeviceRecord& DeviceRecord() { return State().device.record; }
bool DeviceExists() { return DeviceRecord().device != nullptr; }

int GetRenderSystem() {
  RenderDeviceRecord& d = DeviceRecord();
  // The extended kind of the object does not exist here; the plain one is
  // asked for at once.
  LogWrite("IDirect3D9 \203I\203u\203W\203F\203N\203g\202\360\216\346\223\276\202\265\202\334\202\267.... ");  // IDirect3D9 オブジェクトを取得します....
  platform::RenderSystemFailure failure = platform::RenderSystemFailure::None;
  d.system = platform::OpenRenderSystem(MainWindow(), &failure);
  if (!d.system) {
    if (failure == platform::RenderSystemFailure::NoEntryPoint) {
      return LogWrite("Direct3DCreate9 API\202\314\203A\203h\203\214\203X\216\346\223\276\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // Direct3DCreate9 APIのアドレス取得に失敗しました\n
    }
    return LogWrite("IDirect3D9 \203I\203u\203W\203F\203N\203g\202\314\216\346\223\276\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // IDirect3D9 オブジェクトの取得に失敗しました\n
  }
  LogWrite("\220\254\214\367\n");  // 成功\n
  return 0;
}

int CreateRenderDevice() {
  GraphicsState& g = State();
  RenderDeviceRecord& d = DeviceRecord();
  if (d.device) {
    LogWrite("Direct3DDevice9 \202\314\211\360\225\372 1\n");  // Direct3DDevice9 の解放 1\n
    platform::ReleaseSurface(d.depthBuffer);
    platform::ReleaseSurface(d.subBackBuffer);
    platform::ReleaseDevice(d.device);
    d.device = nullptr;
    d.depthBuffer = d.subBackBuffer = d.backBuffer = nullptr;
  }
  const core::EngineSettings& settings = core::Settings();
  // Window mode, and full screen whose display mode was already changed for
  // the 320 x 240 emulation, take the desktop's format.
  bool windowed = settings.windowMode != 0 ||
                  (settings.osVersionCode >= core::kOsVersionVista && g.emulation320x240);
  int backBufferFormat = 0;
  if (ChooseBackBufferFormat(windowed, &backBufferFormat) != 0) return -1;
  platform::DeviceParams params{MainWindow(),   g.screenWidth,
                                g.screenHeight, backBufferFormat,
                                windowed,       WaitVerticalBlankEnabled(),
                                false};
  d.presentationInterval = params.waitVerticalBlank ? 1 : 0;

  LogWrite("IDirect3DDevice9 \203I\203u\203W\203F\203N\203g\202\360\216\346\223\276\202\265\202\334\202\267.... ");  // IDirect3DDevice9 オブジェクトを取得します....
  // A software rasteriser that the render system can name before a device
  // is made is refused without starting its driver.
  platform::DeviceIdentifier adapter{};
  if (platform::GetAdapterIdentifier(d.system, &adapter) && RefusedAsSoftwareRasteriser(adapter)) {
    d.adapterRefused = true;
    return -1;
  }
  if (!windowed && !EnterFullScreenMode())
    return LogWrite("Direct3DDevice9 \202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // Direct3DDevice9 の作成に失敗しました\n
  d.device = platform::CreateDevice(d.system, params);
  bool mixedProcessing = d.device != nullptr;
  if (!d.device) {
    params.softwareVertexProcessing = true;
    d.device = platform::CreateDevice(d.system, params);
  }
  if (!d.device)
    return LogWrite("Direct3DDevice9 \202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // Direct3DDevice9 の作成に失敗しました\n
  platform::DeviceIdentifier identifier{};
  platform::GetDeviceIdentifier(d.device, &identifier);
  if (RefusedAsSoftwareRasteriser(identifier)) {
    d.adapterRefused = true;
    return -1;
  }
  platform::DeviceCaps caps{};
  platform::GetDeviceCaps(d.device, &caps);
  d.hardwareVertexProcessing = mixedProcessing && ShaderVersionAtLeast2(caps.vertexShaderVersion) &&
                               ShaderVersionAtLeast2(caps.pixelShaderVersion);
  LogWrite(d.hardwareVertexProcessing
               ? "\203n\201[\203h\203E\203G\203A\222\270\223_\211\211\216Z\202\360\216g\227p\202\265\202\334\202\267\n"
               : "\203\\\203t\203g\203E\203G\203A\222\270\223_\211\211\216Z\202\360\216g\227p\202\265\202\334\202\267\n");  // ハードウエア頂点演算を使用します\n / ソフトウエア頂点演算を使用します\n

  MeasureRefreshInterval();
  platform::SetRenderState(d.device, platform::RenderStateZEnable, 1);
  for (int i = 0; i < 3; ++i) {
    platform::Clear(d.device, 0, nullptr, platform::ClearTarget, BackgroundXrgb(), 1.0f, 0);
    platform::Present(d.device, nullptr, nullptr);
  }
  platform::Clear(d.device, 0, nullptr, platform::ClearTarget, BackgroundXrgb(), 1.0f, 0);
  d.backBuffer = platform::GetBackBuffer(d.device);
  LogWrite("\220\254\214\367\n");  // 成功\n

  ReadCapabilities();
  LogWriteFormat("Driver:%s  Description:%s", identifier.driver, identifier.description);
  if (ChooseDeviceFormats() != 0) return -1;
  LogWriteFormat("\215\305\221\345\203e\203N\203X\203`\203\203\203T\203C\203Y\201@\225\235:%d \215\202\202\263:%d",
                 d.maxTextureWidth, d.maxTextureHeight);  // 最大テクスチャサイズ　幅:%d 高さ:%d
  LogWriteFormat("\203e\203N\203X\203`\203\203\203X\203e\201[\203W\203e\203\223\203|\203\211\203\212\203\214\203W\203X\203^\201F%s",
                 d.textureStageTempRegister ? "\216g\227p\211\302" : "\216g\227p\225s\211\302");  // テクスチャステージテンポラリレジスタ：%s / 使用可 / 使用不可
  LogWriteFormat("\214\270\216Z\215\207\220\254\202\314\203n\201[\203h\203E\203F\203A\221\316\211\236\201F%s",
                 d.nativeSubtraction ? "\203l\203C\203e\203B\203u"
                                     : "\203G\203~\203\205\203\214\201[\203g");  // 減算合成のハードウェア対応：%s / ネイティブ / エミュレート
  LogWriteFormat("\222\270\223_\203V\203F\201[\203_\201[\203o\201[\203W\203\207\203\223\203R\201[\203h\201F%x",
                 d.caps.vertexShaderVersion & 0xFFFF);  // 頂点シェーダーバージョンコード：%x
  LogWriteFormat("\203s\203N\203Z\203\213\203V\203F\201[\203_\201[\203o\201[\203W\203\207\203\223\203R\201[\203h\201F%x",
                 d.caps.pixelShaderVersion & 0xFFFF);  // ピクセルシェーダーバージョンコード：%x
  CheckBackBufferLock();
  return 0;
}

int CreateDepthBuffer() {
  GraphicsState& g = State();
  RenderDeviceRecord& d = DeviceRecord();
  if (d.depthBuffer) {
    platform::ReleaseSurface(d.depthBuffer);
    d.depthBuffer = nullptr;
  }
  LogWrite("\202y\203o\203b\203t\203@\202\360\215\354\220\254\202\265\202\334\202\267.... ");  // Ｚバッファを作成します....
  int width = NextPowerOfTwo(g.screenWidth), height = NextPowerOfTwo(g.screenHeight);
  d.depthBuffer = d.device ? platform::CreateDepthSurface(d.device, width, height,
                                                          g.textureFormats.slot[TextureDepthBuffer])
                           : nullptr;
  if (!d.depthBuffer)
    return LogWrite("\202y\203o\203b\203t\203@\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // Ｚバッファの作成に失敗しました\n
  d.depthWidth = width;
  d.depthHeight = height;
  platform::SetRenderTarget(d.device, d.backBuffer, d.depthBuffer);
  platform::Clear(d.device, 0, nullptr, platform::ClearZBuffer, 0, 1.0f, 0);
  LogWrite("\220\254\214\367\n");  // 成功\n
  return 0;
}

int MakeSubBackBuffer() {
  GraphicsState& g = State();
  RenderDeviceRecord& d = DeviceRecord();
  if (d.subBackBuffer) return 0;
  if (!d.device) return -1;
  d.subBackBuffer = platform::CreateRenderTargetSurface(d.device, g.screenWidth, g.screenHeight,
                                                        g.textureFormats.backBufferFormat);
  if (!d.subBackBuffer)
    return LogWrite("\203T\203u\203o\203b\203N\203o\203b\203t\203@\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // サブバックバッファの作成に失敗しました\n
  FlushDrawBatch();
  platform::StretchRect(d.device, d.backBuffer, nullptr, d.subBackBuffer, nullptr, false);
  // Drawing to the screen goes to the sub back buffer from now on.
  if (g.drawTarget <= -2 && g.drawTarget >= -5) {
    DeviceSetRenderTarget(d.subBackBuffer, d.depthBuffer);
    const DrawArea& area = g.drawArea;
    SetDrawArea(area.given[0], area.given[1], area.given[2], area.given[3]);
  }
  return 0;
}

void ReleaseDeviceObjects() {
  RenderDeviceRecord& d = DeviceRecord();
  if (d.device) {
    platform::ReleaseSurface(d.depthBuffer);
    platform::ReleaseSurface(d.subBackBuffer);
    platform::ReleaseDevice(d.device);
  }
  if (d.system) platform::CloseRenderSystem(d.system);
  if (d.adapterRefused) platform::EndRenderDriver();
  d = RenderDeviceRecord{};
  ResetDeviceStateCache();
  State().device.batch.count = 0;
}

void ReleaseHardwareDevice() {
  bool hadDevice = DeviceExists();
  ReleaseDeviceObjects();
  if (hadDevice)
    LogWrite("Direct3DDevice9 \202\314\211\360\225\372 3\n");  // Direct3DDevice9 の解放 3\n
  RestoreDesktopDisplayMode();
}

bool RenderDeviceLost() {
  RenderDeviceRecord& d = DeviceRecord();
  return d.device && platform::TestPresent(d.device) == platform::DeviceErrorDeviceLost;
}

}  // namespace tesra::graphics
