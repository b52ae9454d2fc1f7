// The hardware render device through graphics start-up on the virtual
// desktop (EGL device on llvmpipe, hardware forced): the log of its making,
// a windowed start on 32- and 16-bit desktops, the maximum texture size,
// the render-path choice, a restore after a lost device, full screen, and
// the window's answers that depend on the device.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "engine/runtime/main_window.h"
#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

namespace vrd = platform::virtual_render_device;

const std::string kForcedHardware = "\212\302\213\253\225\317\220\224 TESRA_RENDERER=hardware \202\314\216w\222\350\202\311\202\346\202\350\203n\201[\203h\203E\203G\203A\203f\203o\203C\203X\202\360\216g\227p\202\265\202\334\202\267";  // 環境変数 TESRA_RENDERER=hardware の指定によりハードウエアデバイスを使用します
const std::string kForcedSoftware = "\212\302\213\253\225\317\220\224 TESRA_RENDERER=software \202\314\216w\222\350\202\311\202\346\202\350\203\\\203t\203g\203E\203G\203A\203\214\203\223\203_\203\212\203\223\203O\202\360\216g\227p\202\265\202\334\202\267";  // 環境変数 TESRA_RENDERER=software の指定によりソフトウエアレンダリングを使用します
const std::string kObject = "IDirect3D9 \203I\203u\203W\203F\203N\203g\202\360\216\346\223\276\202\265\202\334\202\267.... ";  // IDirect3D9 オブジェクトを取得します....
const std::string kSuccess = "\220\254\214\367";  // 成功
const std::string kDevice = "IDirect3DDevice9 \203I\203u\203W\203F\203N\203g\202\360\216\346\223\276\202\265\202\334\202\267.... ";  // IDirect3DDevice9 オブジェクトを取得します....
const std::string kHardwareVertices = "\203n\201[\203h\203E\203G\203A\222\270\223_\211\211\216Z\202\360\216g\227p\202\265\202\334\202\267";  // ハードウエア頂点演算を使用します
const std::string kReleased2 = "Direct3DDevice9 \202\314\211\360\225\372 2";  // Direct3DDevice9 の解放 2
const std::string kReleased3 = "Direct3DDevice9 \202\314\211\360\225\372 3";  // Direct3DDevice9 の解放 3
const std::string kLibraryReleased = "Direct3D9 DLL \202\314\211\360\225\372 4";  // Direct3D9 DLL の解放 4
const std::string kNoEntryPoint = "Direct3DCreate9 API\202\314\203A\203h\203\214\203X\216\346\223\276\202\311\216\270\224s\202\265\202\334\202\265\202\275";  // Direct3DCreate9 APIのアドレス取得に失敗しました
const std::string kMaxTexture = "\215\305\221\345\203e\203N\203X\203`\203\203\203T\203C\203Y\201@\225\235:";  // 最大テクスチャサイズ　幅:
const std::string kSoftwareRasteriser = "\202\315\203\\\203t\203g\203E\203G\203A\203\211\203X\203^\203\211\203C\203U\202\314\202\275\202\337\216g\227p\202\265\202\334\202\271\202\361";  // はソフトウエアラスタライザのため使用しません

TEST_F(HardwareTest, MakingTheDeviceWritesItsLinesInOrder) {
  const std::string log = EngineLog();
  EXPECT_TRUE(LogHoldsInOrder(
      log,
      {
          kForcedHardware,
          kObject + kSuccess,
          kDevice + kHardwareVertices,
          kSuccess,
          "Driver:",
          "  Description:",
          "\211\346\226\312\202\314\203t\203H\201[\203}\203b\203g\202\315 D3DFMT_X8R8G8B8 \202\305\202\267",  // 画面のフォーマットは D3DFMT_X8R8G8B8 です
          "\202y\203o\203b\203t\203@\202\314\203t\203H\201[\203}\203b\203g\202\315 D3DFMT_D16 \202\305\202\267",  // Ｚバッファのフォーマットは D3DFMT_D16 です
          "16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_R5G6B5 \202\305\202\267",  // 16bit カラーフォーマットは T_D3DFMT_R5G6B5 です
          "32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_X8R8G8B8 \202\305\202\267",  // 32bit カラーフォーマットは T_D3DFMT_X8R8G8B8 です
          "\203A\203\213\203t\203@\225t\202\253 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_A4R4G4B4 \202\305\202\267",  // アルファ付き 16bit カラーフォーマットは T_D3DFMT_A4R4G4B4 です
          "\203A\203\213\203t\203@\225t\202\253 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_A8R8G8B8 \202\305\202\267",  // アルファ付き 32bit カラーフォーマットは T_D3DFMT_A8R8G8B8 です
          "\203A\203\213\203t\203@\203e\203X\203g\227p 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_A1R5G5B5 \202\305\202\267",  // アルファテスト用 16bit カラーフォーマットは T_D3DFMT_A1R5G5B5 です
          "\203A\203\213\203t\203@\203e\203X\203g\227p 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_A8R8G8B8 \202\305\202\267",  // アルファテスト用 32bit カラーフォーマットは T_D3DFMT_A8R8G8B8 です
          "\202c\202w\202s\202P\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_DXT1 \202\305\202\267",  // ＤＸＴ１テクスチャフォーマットは T_D3DFMT_DXT1 です
          "\202c\202w\202s\202Q\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315\216g\202\246\202\334\202\271\202\361",  // ＤＸＴ２テクスチャフォーマットは使えません
          "\202c\202w\202s\202R\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_DXT3 \202\305\202\267",  // ＤＸＴ３テクスチャフォーマットは T_D3DFMT_DXT3 です
          "\202c\202w\202s\202S\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315\216g\202\246\202\334\202\271\202\361",  // ＤＸＴ４テクスチャフォーマットは使えません
          "\202c\202w\202s\202T\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_DXT5 \202\305\202\267",  // ＤＸＴ５テクスチャフォーマットは T_D3DFMT_DXT5 です
          "\225`\211\346\227p 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 ",  // 描画用 16bit カラーフォーマットは
          "\225`\211\346\227p 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_X8R8G8B8 \202\305\202\267",  // 描画用 32bit カラーフォーマットは T_D3DFMT_X8R8G8B8 です
          "\225`\211\346\227p\203A\203\213\203t\203@\225t\202\253 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 T_D3DFMT_A8R8G8B8 \202\305\202\267",  // 描画用アルファ付き 32bit カラーフォーマットは T_D3DFMT_A8R8G8B8 です
          kMaxTexture,
          "\203e\203N\203X\203`\203\203\203X\203e\201[\203W\203e\203\223\203|\203\211\203\212\203\214\203W\203X\203^\201F\216g\227p\211\302",  // テクスチャステージテンポラリレジスタ：使用可
          "\214\270\216Z\215\207\220\254\202\314\203n\201[\203h\203E\203F\203A\221\316\211\236\201F\203l\203C\203e\203B\203u",  // 減算合成のハードウェア対応：ネイティブ
          "\222\270\223_\203V\203F\201[\203_\201[\203o\201[\203W\203\207\203\223\203R\201[\203h\201F300",  // 頂点シェーダーバージョンコード：300
          "\203s\203N\203Z\203\213\203V\203F\201[\203_\201[\203o\201[\203W\203\207\203\223\203R\201[\203h\201F300",  // ピクセルシェーダーバージョンコード：300
          "\203o\203b\203N\203o\203b\203t\203@\203\215\203b\203N\223]\221\227\202\314\216\236\212\324:",  // バックバッファロック転送の時間:
          "nsec  \210\352\216\236\223I\202\310\225`\211\346\211\302\224\\\203o\203b\203t\203@\202\360\216g\227p\202\265\202\275\223]\221\227\202\314\216\236\212\324:",  // nsec  一時的な描画可能バッファを使用した転送の時間:
          "\203o\203b\203N\203o\203b\203t\203@\203\215\203b\203N\202\360\216g\227p",  // バックバッファロックを使用
          "\202y\203o\203b\203t\203@\202\360\215\354\220\254\202\265\202\334\202\267.... " + kSuccess,  // Ｚバッファを作成します....
          "\203v\203\215\203O\203\211\203}\203u\203\213\203V\203F\201[\203_\201[\202\360\216g\227p\202\265\202\334\202\271\202\361",  // プログラマブルシェーダーを使用しません
      }));
  // The driver line names the GL renderer.
  EXPECT_NE(log.find("llvmpipe"), std::string::npos);
  EXPECT_EQ(CountInLog(log, kReleased2), 0u);
}

TEST_F(HardwareTest, WindowedStartOnA32BitDesktop) {
  const graphics::RenderDeviceRecord& d = graphics::DeviceRecord();
  EXPECT_EQ(graphics::TextureFormats().backBufferFormat, graphics::D3DFMT_X8R8G8B8);
  EXPECT_EQ(platform::GetSurfaceDesc(d.backBuffer).format, platform::DeviceFormatX8R8G8B8);
  EXPECT_EQ(graphics::ColorDepth(), 32);
  EXPECT_EQ(d.presentationInterval, 1);
  EXPECT_EQ(d.depthWidth, 1024);
  EXPECT_EQ(d.depthHeight, 512);
  platform::SurfaceDesc depth = platform::GetSurfaceDesc(d.depthBuffer);
  EXPECT_EQ(depth.width, 1024);
  EXPECT_EQ(depth.height, 512);
  EXPECT_EQ(depth.format, graphics::D3DFMT_D16);
  EXPECT_EQ(graphics::TextureFormats().slot[graphics::TextureRenderTargetScreen],
            graphics::TextureFormats().slot[graphics::TextureRenderTarget32]);
  EXPECT_EQ(graphics::TextureFormats().slot[graphics::TextureAlphaTestScreen], graphics::D3DFMT_A8R8G8B8);
  EXPECT_EQ(graphics::TextureFormats().slot[graphics::TextureDxt2], graphics::D3DFMT_A8R8G8B8);
  EXPECT_EQ(graphics::TextureFormats().slot[graphics::TextureDxt1], graphics::D3DFMT_DXT1);
  EXPECT_GE(d.maxTextureSide, 2048);
  // The virtual display does not pace the device: each present waits for
  // one vertical blank of the engine's own.
  uint64_t blanks = platform::virtual_present::VerticalBlankCount();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(platform::virtual_present::VerticalBlankCount() - blanks, 5u);
}

TEST(HardwareStart, OnA16BitDesktopTheDeviceRunsAtDepth16) {
  if (!vrd::Usable()) GTEST_SKIP() << "no EGL device can be made on this machine";
  ASSERT_TRUE(StartEngine("hardware", 16, 32));
  EXPECT_TRUE(graphics::HardwareMode());
  EXPECT_EQ(graphics::ColorDepth(), 16);
  EXPECT_EQ(graphics::TextureFormats().backBufferFormat, graphics::D3DFMT_R5G6B5);
  EXPECT_TRUE(LogHoldsInOrder(
      EngineLog(),
      {"\211\346\226\312\202\314\203t\203H\201[\203}\203b\203g\202\315 D3DFMT_R5G6B5 \202\305\202\267",  // 画面のフォーマットは D3DFMT_R5G6B5 です
       "\225`\211\346\227p 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 D3DFMT_R5G6B5 \202\305\202\267"}));  // 描画用 16bit カラーフォーマットは D3DFMT_R5G6B5 です
  StopEngine();
}

TEST(HardwareStart, WithoutWaitingForTheVerticalBlankPresentsAreImmediate) {
  if (!vrd::Usable()) GTEST_SKIP() << "no EGL device can be made on this machine";
  SetWaitVerticalBlank(0);
  ASSERT_TRUE(StartEngine("hardware", 32));
  EXPECT_EQ(graphics::DeviceRecord().presentationInterval, 0);
  uint64_t blanks = platform::virtual_present::VerticalBlankCount();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(platform::virtual_present::VerticalBlankCount(), blanks);
  StopEngine();
  SetWaitVerticalBlank(1);
}

TEST(HardwareStart, AReportedMaximumTextureSizeOfZeroIsTakenAs256) {
  if (!vrd::Usable()) GTEST_SKIP() << "no EGL device can be made on this machine";
  vrd::SetReportedMaxTextureSize(0);
  ASSERT_TRUE(StartEngine("hardware", 32));
  const graphics::RenderDeviceRecord& d = graphics::DeviceRecord();
  EXPECT_EQ(d.caps.maxTextureWidth, 0);
  EXPECT_EQ(d.maxTextureWidth, 256);
  EXPECT_EQ(d.maxTextureHeight, 256);
  EXPECT_EQ(d.maxTextureSide, 256);
  EXPECT_NE(EngineLog().find(kMaxTexture + "256 " + "\215\202\202\263:256"), std::string::npos);  // 高さ:256
  StopEngine();
  vrd::SetReportedMaxTextureSize(-1);
}

// No device: the render system cannot be had, and software mode starts
// and draws.
TEST(HardwareStart, WithoutADeviceSoftwareModeStartsAndDraws) {
  vrd::SetAvailable(false);
  ASSERT_TRUE(StartEngine("hardware", 32));
  vrd::SetAvailable(true);
  EXPECT_FALSE(graphics::HardwareMode());
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kObject + kNoEntryPoint, kReleased2}));
  // Software mode keeps the depth asked for (the default 16).
  EXPECT_EQ(graphics::ColorDepth(), 16);
  ASSERT_EQ(DrawRect(10, 10, 20, 20, PackColor(255, 0, 0), 1), 0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(platform::virtual_present::LastFrame().pixels[15 * 640 + 15], 0xFF0000u);
  StopEngine();
  EXPECT_NE(EngineLog().find(kLibraryReleased), std::string::npos);
  EXPECT_EQ(CountInLog(EngineLog(), kReleased3), 0u);
}

TEST(RenderPath, ASoftwareRasteriserCountsAsNoDeviceUnlessHardwareIsForced) {
  if (!vrd::Usable()) GTEST_SKIP() << "no EGL device can be made on this machine";
  // Asked before a device is made (the EGL device list) and, where that
  // cannot tell, of the device made.
  for (bool adapterQuery : {true, false}) {
    SCOPED_TRACE(adapterQuery ? "adapter named before a device" : "adapter named by the device");
    vrd::SetAdapterQuery(adapterQuery);
    ASSERT_TRUE(StartEngine(nullptr, 32));
    vrd::SetAdapterQuery(true);
    EXPECT_FALSE(graphics::HardwareMode());
    EXPECT_EQ(graphics::ColorDepth(), 16);
    const std::string log = EngineLog();
    EXPECT_TRUE(LogHoldsInOrder(log, {kDevice, kSoftwareRasteriser, kReleased2}));
    size_t refusal = log.find(kSoftwareRasteriser);
    size_t named = log.rfind(adapterQuery ? "software rasterizer" : "llvmpipe", refusal);
    EXPECT_TRUE(named != std::string::npos && named > log.find(kDevice)) << log;
    StopEngine();
    // The refusal ended the driver; forced, it starts again and draws.
    ASSERT_TRUE(StartEngine("hardware", 32));
    EXPECT_TRUE(graphics::HardwareMode());
    ASSERT_EQ(DrawRect(10, 10, 20, 20, PackColor(255, 0, 0), 1), 0);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(platform::virtual_present::LastFrame().pixels[15 * 640 + 15], 0xFF0000u);
    StopEngine();
  }
}

TEST(RenderPath, TheEnvironmentVariableOverridesTheSoftwareOnlySetting) {
  if (!vrd::Usable()) GTEST_SKIP() << "no EGL device can be made on this machine";
  SetUseSoftwareRenderer(1);
  ASSERT_TRUE(StartEngine(nullptr, 32));
  EXPECT_FALSE(graphics::HardwareMode());
  EXPECT_NE(EngineLog().find("\203\\\203t\203g\203E\203G\203A\203\214\203\223\203_\203\212\203\223\203O\202\314\202\335\202\314\220\335\222\350\202\311\202\346\202\350\203\\\203t\203g\203E\203G\203A\203\214\203\223\203_\203\212\203\223\203O\202\360\216g\227p\202\265\202\334\202\267"),  // ソフトウエアレンダリングのみの設定によりソフトウエアレンダリングを使用します
            std::string::npos);
  EXPECT_EQ(EngineLog().find(kObject), std::string::npos);
  StopEngine();

  ASSERT_TRUE(StartEngine("hardware", 32));
  EXPECT_TRUE(graphics::HardwareMode());
  StopEngine();
  SetUseSoftwareRenderer(0);

  ASSERT_TRUE(StartEngine("software", 32));
  EXPECT_FALSE(graphics::HardwareMode());
  EXPECT_NE(EngineLog().find(kForcedSoftware), std::string::npos);
  EXPECT_EQ(EngineLog().find(kObject), std::string::npos);
  StopEngine();

  ASSERT_TRUE(StartEngine("sideways", 32));
  EXPECT_NE(EngineLog().find("\212\302\213\253\225\317\220\224 TESRA_RENDERER \202\314\222l sideways \202\315\216g\202\246\202\334\202\271\202\361"),
            std::string::npos);  // 環境変数 TESRA_RENDERER の値 sideways は使えません
  StopEngine();
}

// A start that refuses a software rasteriser leaves no driver behind: a
// process that started and ended the engine can fork, and the child starts
// the engine again (a driver's threads do not survive a fork, so one kept
// alive in the parent would stall the child in the driver). The parent only
// waits so long, so a stalled child fails the test instead of hanging it.
// Both ways of refusing are covered: before a device is made, and (as on a
// machine whose EGL lists no devices) after the device named itself.
class RefusedRasteriserFork : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { vrd::SetAdapterQuery(true); }
};

TEST_P(RefusedRasteriserFork, AForkedChildStartsTheEngine) {
  vrd::SetAdapterQuery(GetParam());
  ASSERT_TRUE(StartEngine(nullptr, 32));
  const bool refused = EngineLog().find(kSoftwareRasteriser) != std::string::npos;
  const bool hardware = graphics::HardwareMode();
  StopEngine();
  if (!refused || hardware) GTEST_SKIP() << "the default start took no software rasteriser to refuse";

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 3;
    if (StartEngine(nullptr, 32)) code = graphics::HardwareMode() ? 2 : 0;
    StopEngine();
    _exit(code);
  }
  // The child's end, waited for at most a minute.
  int endFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool ended = true;
  if (endFd >= 0) {
    pollfd end{endFd, POLLIN, 0};
    ended = poll(&end, 1, 60000) == 1;
    close(endFd);
  }
  int status = 0;
  if (!ended) kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(ended) << "the child's engine start did not finish";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the start failed, 2: it took the software rasteriser";
}

INSTANTIATE_TEST_SUITE_P(AdapterQuery, RefusedRasteriserFork, ::testing::Bool());

// A scene of rectangles, clears and a narrowed draw area.
void DrawScene() {
  SetBackgroundColor(20, 40, 60);
  ClearTargetScreen(nullptr);
  DrawRect(0, 0, 640, 60, PackColor(200, 30, 30), 1);
  DrawRect(100, 100, 300, 200, PackColor(30, 200, 30), 0);
  SetDrawArea(50, 50, 400, 400);
  DrawRect(0, 300, 640, 480, PackColor(30, 30, 200), 1);
  DrawRect(20, 20, 380, 420, PackColor(255, 255, 0), 0);
  SetDrawArea(0, 0, 640, 480);
}

// Window mode: a test present on activation finds the device lost; the
// restore makes it again, and the same drawing gives the same frame.
TEST_F(HardwareTest, ALostDeviceIsRestoredOnActivationAndDrawsTheSameFrame) {
  DrawScene();
  SetDrawArea(10, 20, 600, 400);
  ASSERT_EQ(PresentScreen(), 0);
  FrameCopy before = FrameCopy::Last();

  vrd::LoseDeviceAtNextTest();
  platform::virtual_desktop::SetActive(false);
  std::thread([] { PumpMessages(); }).join();
  platform::virtual_desktop::SetActive(true);
  ASSERT_EQ(PumpMessages(), 0);

  EXPECT_TRUE(graphics::HardwareMode());
  EXPECT_NE(graphics::DeviceRecord().device, nullptr);
  const std::string log = EngineLog();
  EXPECT_EQ(CountInLog(log, kReleased3), 1u);
  EXPECT_EQ(CountInLog(log, kDevice), 2u);
  EXPECT_TRUE(LogHoldsInOrder(log, {kReleased3, kLibraryReleased, kObject + kSuccess, kDevice}));
  // The remembered draw area is set again.
  EXPECT_EQ(graphics::CurrentDrawArea().left, 10);
  EXPECT_EQ(graphics::CurrentDrawArea().bottom, 400);
  // The restore cleared and presented: the frame now shows the background.
  EXPECT_EQ(platform::virtual_present::LastFrame().pixels[240 * 640 + 320], 0x14283Cu);
  SetDrawArea(0, 0, 640, 480);
  DrawScene();
  SetDrawArea(10, 20, 600, 400);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_TRUE(SameFrames(FrameCopy::Last(), before));
}

TEST_F(HardwareTest, ActivationWithoutALostDeviceRestoresNothing) {
  platform::virtual_desktop::SetActive(false);
  std::thread([] { PumpMessages(); }).join();
  platform::virtual_desktop::SetActive(true);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(CountInLog(EngineLog(), kDevice), 1u);
}

TEST(HardwareFullScreen, TakesTheDisplayModeAndGivesItBackWithTheMenuStripOnTop) {
  if (!vrd::Usable()) GTEST_SKIP() << "no EGL device can be made on this machine";
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(0);
  RendererChoice::Set("hardware");
  graphics::SetColorDepth(32);
  ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
  ASSERT_TRUE(graphics::HardwareMode());
  EXPECT_EQ(platform::virtual_desktop::CurrentMode().width, 640);
  EXPECT_EQ(platform::virtual_desktop::CurrentMode().height, 480);
  EXPECT_EQ(graphics::TextureFormats().backBufferFormat, graphics::D3DFMT_X8R8G8B8);
  platform::Window* window = core::MainWindowState().mainWindow;
  EXPECT_EQ(platform::SendMessage(window, platform::WmNcHitTest, 0, platform::MakeLParam(300, 7)), 5);
  EXPECT_EQ(platform::SendMessage(window, platform::WmNcHitTest, 0, platform::MakeLParam(300, 8)), 1);

  // The front screen: its timer makes the sub back buffer and presents it.
  ASSERT_EQ(SelectTargetScreen(ScreenFront), 0);
  DrawRect(0, 0, 640, 480, PackColor(0, 255, 0), 1);
  uint64_t frames = platform::virtual_present::LastFrame().count;
  uint32_t start = GetNowMilliseconds();
  while (platform::virtual_present::LastFrame().count == frames && GetNowMilliseconds() - start < 5000) {
    PumpMessages();
  }
  EXPECT_NE(graphics::DeviceRecord().subBackBuffer, nullptr);
  EXPECT_EQ(platform::virtual_present::LastFrame().pixels[100 * 640 + 100], 0x00FF00u);

  TerminateEngine();
  EXPECT_EQ(platform::virtual_desktop::CurrentMode().width, 1920);
  RendererChoice::Clear();
  graphics::SetColorDepth(0);
}

TEST_F(HardwareTest, TheMenuStripAnswersOnlyInFullScreen) {
  platform::Window* window = core::MainWindowState().mainWindow;
  EXPECT_EQ(platform::SendMessage(window, platform::WmNcHitTest, 0, platform::MakeLParam(300, 3)), 1);
}

// Before start-up the client area is painted black.
TEST(PreStartBackground, TheClientAreaIsFilledBeforeStartUp) {
  ASSERT_TRUE(StartEngine("software", 32));
  const platform::virtual_present::Frame& frame = platform::virtual_present::LastFrame();
  ASSERT_EQ(frame.width, 640);
  EXPECT_EQ(frame.pixels[0], 0u);
  EXPECT_EQ(frame.pixels[479 * 640 + 639], 0u);
  StopEngine();
}

}  // namespace
}  // namespace tesra::testing
