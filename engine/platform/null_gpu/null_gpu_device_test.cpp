// The null device through the device calls: it answers as a plain device,
// keeps what is written into its surfaces and textures, counts every call
// by kind, and keeps its handles when the active device kind changes.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/platform/gpu_device.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/platform/window.h"

namespace tesra::platform {
namespace {

// Laid out as the vertex format used below: four floats of position, a colour and one texture
// coordinate pair, 28 bytes in all, passed as the stride.
struct Textured {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};

intptr_t Procedure(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Gives each test a null device on a virtual desktop, with the shared counts at zero.
class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that the window class and the window are made on the virtual desktop.
    UseVirtualBackends(1920, 1080, 32);
    ASSERT_TRUE(RegisterWindowClass("NullDeviceTest", &Procedure));
    window = CreateWindow(0, "NullDeviceTest", "device", StyleVisible, 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    // Must come before OpenRenderSystem, because the render system keeps the kind that is active
    // when it is opened.
    null_render_device::Use(true);
    system = OpenRenderSystem(window, nullptr);
    ASSERT_NE(system, nullptr);
    // The size differs from the 640 x 480 window, so a back buffer of 320 x 240 can only come from
    // these parameters.
    device = CreateDevice(system, DeviceParams{window, 320, 240, DeviceFormatX8R8G8B8, true, true, false});
    ASSERT_NE(device, nullptr);
    // The counts are shared by all null devices, so whatever came before the test is dropped here.
    null_render_device::Reset();
  }
  // Runs even when an ASSERT in SetUp fails, hence the null checks. The handles are released after
  // the kind is switched back, which works because each keeps its own backend, and they go in the
  // reverse order of their making.
  void TearDown() override {
    null_render_device::Use(false);
    if (device) ReleaseDevice(device);
    if (system) CloseRenderSystem(system);
    if (window) DestroyWindow(window);
    UnregisterWindowClass("NullDeviceTest");
  }

  Window* window = nullptr;
  RenderSystem* system = nullptr;
  RenderDevice* device = nullptr;
};

TEST_F(NullDeviceTest, AnswersAsAPlainDevice) {
  DeviceCaps caps{};
  GetDeviceCaps(device, &caps);
  EXPECT_GE(caps.maxTextureWidth, 2048);
  EXPECT_GE(caps.maxTextureHeight, 2048);
  EXPECT_TRUE(caps.blendOperations);
  EXPECT_FALSE(caps.squareOnlyTextures);
  EXPECT_TRUE(CheckDeviceFormat(device, DeviceFormatX8R8G8B8, 0, DeviceFormatA8R8G8B8));
  EXPECT_TRUE(CheckDeviceFormat(device, DeviceFormatX8R8G8B8, DeviceUsageRenderTarget, DeviceFormatR5G6B5));
  EXPECT_TRUE(CheckDeviceFormat(device, DeviceFormatX8R8G8B8, 0, DeviceFormatDxt5));
  // Compressed formats can be sampled but not drawn to, while Dxt5 above passes with usage 0.
  EXPECT_FALSE(CheckDeviceFormat(device, DeviceFormatX8R8G8B8, DeviceUsageRenderTarget, DeviceFormatDxt1));
  // A number that is no known format has no unit size, so it is refused.
  EXPECT_FALSE(CheckDeviceFormat(device, DeviceFormatX8R8G8B8, 0, 12345));
  EXPECT_TRUE(CheckDepthStencilMatch(device, DeviceFormatX8R8G8B8, DeviceFormatX8R8G8B8, DeviceFormatD16));
  EXPECT_FALSE(CheckDepthStencilMatch(device, DeviceFormatX8R8G8B8, DeviceFormatX8R8G8B8, DeviceFormatR5G6B5));
  SurfaceDesc back = GetSurfaceDesc(GetBackBuffer(device));
  EXPECT_EQ(back.width, 320);
  EXPECT_EQ(back.height, 240);
  EXPECT_EQ(back.format, DeviceFormatX8R8G8B8);
  EXPECT_EQ(TestPresent(device), DeviceOk);
  EXPECT_EQ(Present(device, nullptr, nullptr), DeviceOk);
}

// A texture keeps what was written through a lock, at the place and pitch
// the format gives, and each unlock is one upload.
TEST_F(NullDeviceTest, TexturesKeepWhatLocksWrote) {
  struct Case {
    int format;
    int width, height;
    WindowRect rect;
    int pitch;      // bytes from row to row
    ptrdiff_t at;   // bytes from the level's start to the rectangle's
  };
  const Case cases[] = {
      {DeviceFormatA8R8G8B8, 64, 32, {3, 5, 20, 9}, 256, 5 * 256 + 3 * 4},
      {DeviceFormatR5G6B5, 16, 16, {0, 0, 16, 16}, 32, 0},
      // 8 blocks of 8 bytes a block row; the rectangle starts in block row 1, column 2.
      {DeviceFormatDxt1, 32, 32, {8, 4, 16, 12}, 64, 64 + 2 * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    DeviceTexture* texture = CreateTexture(device, c.width, c.height, 1, 0, c.format);
    ASSERT_NE(texture, nullptr);
    LockedRect locked{};
    ASSERT_TRUE(LockTexture(texture, 0, &c.rect, &locked));
    EXPECT_EQ(locked.pitch, c.pitch);
    // The refused lock must leave locked untouched, as the next line writes through it.
    EXPECT_FALSE(LockTexture(texture, 0, nullptr, &locked)) << "locked twice";
    // Four bytes from the rectangle's corner; the last of them is looked for after the next lock.
    memset(locked.bits, 0xA5, 4);
    UnlockTexture(texture, 0);
    LockedRect whole{};
    ASSERT_TRUE(LockTexture(texture, 0, nullptr, &whole));
    const uint8_t* base = static_cast<const uint8_t*>(whole.bits);
    // The level's memory does not move between locks, so the old pointer can still be compared. In
    // the first case the distance is 1280 + 12 = 1292 bytes.
    EXPECT_EQ(static_cast<const uint8_t*>(locked.bits) - base, c.at);
    EXPECT_EQ(static_cast<const uint8_t*>(locked.bits)[3], 0xA5);
    UnlockTexture(texture, 0);
    // One pixel too wide. The level is unlocked by now, so only the rectangle can make the lock
    // fail.
    WindowRect outside{0, 0, c.width + 1, c.height};
    EXPECT_FALSE(LockTexture(texture, 0, &outside, &locked));
    ReleaseTexture(texture);
  }
  null_render_device::Counts counts = null_render_device::Get();
  // Three formats with two unlocks each; the refused locks add nothing.
  EXPECT_EQ(counts.uploads, 6u);
  EXPECT_EQ(counts.texturesMade, 3u);
  EXPECT_EQ(counts.texturesReleased, 3u);
}

TEST_F(NullDeviceTest, CountsEveryCallByKind) {
  DeviceTexture* texture = CreateTexture(device, 8, 8, 1, 0, DeviceFormatA8R8G8B8);
  ASSERT_NE(texture, nullptr);
  // Read after CreateTexture, so the creation is not in the difference. A difference is needed
  // because Reset leaves the device's own counts running.
  DeviceCallCounts before = GetDeviceCallCounts(device);
  SetRenderState(device, RenderStateAlphaBlendEnable, 1);
  SetRenderState(device, RenderStateSrcBlend, BlendSrcAlpha);
  SetSamplerState(device, 0, SamplerMagFilter, FilterLinear);
  SetTextureStageState(device, 0, StageColorOp, OpModulate);
  SetTexture(device, 0, texture);
  // Unbinding with null counts as a bind as well.
  SetTexture(device, 1, nullptr);
  SetVertexFormat(device, VertexXyzRhw | VertexDiffuse | VertexTex1);
  EXPECT_EQ(Clear(device, 0, nullptr, ClearTarget, 0xFF000000u, 1.0f, 0), DeviceOk);
  Textured quad[6] = {};
  EXPECT_EQ(DrawPrimitive(device, PrimitiveTriangleList, 2, quad, sizeof(Textured)), DeviceOk);
  EXPECT_EQ(DrawPrimitive(device, PrimitiveTriangleStrip, 1, quad, sizeof(Textured)), DeviceOk);
  EXPECT_EQ(Present(device, nullptr, nullptr), DeviceOk);
  null_render_device::Counts counts = null_render_device::Get();
  EXPECT_EQ(counts.renderStates, 2u);
  EXPECT_EQ(counts.samplerStates, 1u);
  EXPECT_EQ(counts.stageStates, 1u);
  EXPECT_EQ(counts.textureBinds, 2u);
  EXPECT_EQ(counts.vertexFormats, 1u);
  EXPECT_EQ(counts.clears, 1u);
  EXPECT_EQ(counts.draws, 2u);
  // Two triangles from the list and one from the strip, over two draws.
  EXPECT_EQ(counts.primitives, 3u);
  EXPECT_EQ(counts.presents, 1u);
  DeviceCallCounts after = GetDeviceCallCounts(device);
  EXPECT_EQ(after.draws - before.draws, 2u);
  // Two render states, one sampler state, one stage state, two binds, one vertex format, one
  // clear, two draws and one present make 11.
  EXPECT_EQ(after.calls - before.calls, 11u);
  // Still bound to stage 0 here, so the release also has to unbind it.
  ReleaseTexture(texture);
}

// Copies between surfaces carry the pixels, so read-back paths see what
// was put in.
TEST_F(NullDeviceTest, SurfacesCarryPixelsThroughUploadsAndReadBacks) {
  DeviceSurface* memory = CreateSystemSurface(device, 320, 240, DeviceFormatX8R8G8B8);
  // Starts as zeros, so the value checked at the end can only have come through the back buffer.
  DeviceSurface* readable = CreateSystemSurface(device, 320, 240, DeviceFormatX8R8G8B8);
  ASSERT_NE(memory, nullptr);
  ASSERT_NE(readable, nullptr);
  LockedRect locked{};
  ASSERT_TRUE(LockSurface(memory, nullptr, false, &locked));
  // Rows are 320 pixels with no padding, so (1, 1) is 1 * 320 + 1 = 321.
  static_cast<uint32_t*>(locked.bits)[321] = 0x00123456u;  // (1, 1)
  UnlockSurface(memory);
  DeviceSurface* back = GetBackBuffer(device);
  ASSERT_TRUE(UpdateSurface(device, memory, nullptr, back, 0, 0));
  // Refused before it is counted, which is why one read-back is expected below.
  EXPECT_FALSE(LockSurface(back, nullptr, false, &locked)) << "drawn surfaces are only read";
  ASSERT_TRUE(GetRenderTargetData(device, back, readable));
  ASSERT_TRUE(LockSurface(readable, nullptr, true, &locked));
  EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[321], 0x00123456u);
  UnlockSurface(readable);
  // The locks of the two system surfaces are neither uploads nor read-backs.
  EXPECT_EQ(null_render_device::Get().uploads, 1u);
  EXPECT_EQ(null_render_device::Get().readBacks, 1u);
  ReleaseSurface(memory);
  ReleaseSurface(readable);
  EXPECT_EQ(null_render_device::Get().surfacesReleased, 2u);
}

// A device made by one kind stays with it: switching the active kind
// changes only render systems opened afterwards.
TEST_F(NullDeviceTest, HandlesStayWithTheDeviceThatMadeThem) {
  // The device from SetUp is still open, so each call below has to find the null backend through
  // its handle.
  null_render_device::Use(false);
  DeviceTexture* texture = CreateTexture(device, 4, 4, 0, 0, DeviceFormatA8R8G8B8);
  ASSERT_NE(texture, nullptr);
  // Zero levels asks for the full chain: 4, 2 and 1.
  EXPECT_EQ(TextureLevelCount(texture), 3);
  Textured quad[3] = {};
  EXPECT_EQ(DrawPrimitive(device, PrimitiveTriangleList, 1, quad, sizeof(Textured)), DeviceOk);
  EXPECT_EQ(null_render_device::Get().draws, 1u);
  ReleaseTexture(texture);
}

// The calls answer null handles with their failure instead of reaching a
// backend.
TEST(GpuDeviceCalls, NullHandlesFail) {
  // No fixture is needed, as no call here gets as far as a device.
  LockedRect locked{};
  EXPECT_EQ(CreateDevice(nullptr, DeviceParams{}), nullptr);
  EXPECT_EQ(GetBackBuffer(nullptr), nullptr);
  EXPECT_FALSE(LockSurface(nullptr, nullptr, true, &locked));
  EXPECT_FALSE(LockTexture(nullptr, 0, nullptr, &locked));
  EXPECT_EQ(TextureLevelCount(nullptr), 0);
  // The address only serves as vertices that are not null, so the failure comes from the null
  // device.
  EXPECT_EQ(DrawPrimitive(nullptr, PrimitiveTriangleList, 1, &locked, 16), DeviceErrorInvalidCall);
  EXPECT_EQ(Present(nullptr, nullptr, nullptr), DeviceErrorInvalidCall);
  EXPECT_EQ(GetDeviceCallCounts(nullptr).calls, 0u);
  // Releasing null does nothing, so cleanup code may pass handles that were never made.
  ReleaseSurface(nullptr);
  ReleaseTexture(nullptr);
  ReleaseDevice(nullptr);
  CloseRenderSystem(nullptr);
}

}  // namespace
}  // namespace tesra::platform
