// The OpenGL render device on a virtual window (EGL, surfaceless): the
// device's pixel conventions (covered pixels, 1:1 texel placement, flat
// shading, alpha test, clip and clear rules), format checks, transfers,
// presenting into the virtual frame, loss and call counting, and the C
// heap keeping the driver's freed frame memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/platform/present.h"
#include "engine/platform/gpu_device.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/platform/window.h"

namespace tesra::platform {
namespace {

// Drives the device through the public device calls and judges it by read-back pixels, return
// codes and reported values. The fixture makes a virtual window, a render system and a 640 x 480
// device for each test, and Open swaps in a fresh device when a test needs another format or a
// changed hook. A drawing test sets states, clears, hands a raw vertex array to DrawPrimitive,
// then reads the picture back and compares it exactly, with no tolerance. The vertex structs are
// read as plain memory with their size as the stride, so field order and the layout given to
// SetVertexFormat have to change together.
struct Coloured {
  float x, y, z, rhw;
  uint32_t diffuse;
};
// Laid out for VertexXyzRhw | VertexDiffuse | VertexTex1: position, colour, then texture
// coordinates, 16 + 4 + 8 = 28 bytes a vertex.
struct Textured {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};

intptr_t Procedure(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Holds what one test needs. googletest builds a new fixture for each test, so no device state
// passes from one to the next.
class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked before anything is made. A skip leaves SetUp at once and the test body does not run,
    // but TearDown still does, which is why it checks its pointers for null.
    if (!virtual_render_device::Usable())
      GTEST_SKIP() << "no EGL device can be made on this machine";
    // OpenRenderSystem takes the EGL road only when the active backend is not the real one, so the
    // switch comes before the window and the system are made.
    UseVirtualBackends(1920, 1080, 32);
    ASSERT_TRUE(RegisterWindowClass("GlDeviceTest", &Procedure));
    // As large as the back buffer that Open asks for; a present without a destination rectangle
    // goes by this window's client area.
    window = CreateWindow(0, "GlDeviceTest", "device", StyleVisible, 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    // A fatal failure inside Open returns from Open alone, but called from SetUp it also keeps the
    // test body from running.
    Open(DeviceFormatX8R8G8B8);
  }
  // Replaces the device and keeps the render system. States, bindings and the picture go with the
  // old device, so a test sets its states again afterwards; hooks that CreateDevice reads take
  // effect only through this call.
  void Open(int backBufferFormat) {
    if (device) ReleaseDevice(device);
    if (!system) {
      RenderSystemFailure failure;
      system = OpenRenderSystem(window, &failure);
      ASSERT_NE(system, nullptr);
    }
    // Overwrites the pointer released above: if creation fails, device is null and TearDown does
    // not release the old one a second time.
    device = CreateDevice(system, DeviceParams{window, 640, 480, backBufferFormat, true, true, false});
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    // The hook is not part of the device and would outlast this test; -1 gives back the driver's
    // own limit.
    virtual_render_device::SetReportedMaxTextureSize(-1);
    // Released in the reverse order of making: the device points at its system and draws with a
    // context made for the window.
    if (device) ReleaseDevice(device);
    if (system) CloseRenderSystem(system);
    if (window) DestroyWindow(window);
    UnregisterWindowClass("GlDeviceTest");
  }

  // The back buffer as 0x00RRGGBB (32-bit) or raw 16-bit values, row after row.
  std::vector<uint32_t> BackBufferPixels() {
    DeviceSurface* back = GetBackBuffer(device);
    SurfaceDesc desc = GetSurfaceDesc(back);
    LockedRect locked{};
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and this method
    // returns a vector.
    EXPECT_TRUE(LockSurface(back, nullptr, true, &locked));
    std::vector<uint32_t> out(static_cast<size_t>(desc.width) * desc.height);
    for (int y = 0; y < desc.height; ++y) {
      // Rows lie pitch bytes apart, which need not equal width times pixel size. Row 0 is the top
      // of the picture, so no turning over is needed.
      const uint8_t* row = static_cast<const uint8_t*>(locked.bits) +
                           static_cast<size_t>(y) * locked.pitch;
      for (int x = 0; x < desc.width; ++x) {
        // The top byte of a 32-bit pixel is no part of the colour and is masked off: a pixel drawn
        // as 0xFFFF8040 is compared as 0xFF8040. Formats other than R5G6B5 are read as 32-bit, so
        // a back buffer of another 16-bit format needs a case of its own here.
        out[static_cast<size_t>(y) * desc.width + x] = desc.format == DeviceFormatR5G6B5
                                                           ? reinterpret_cast<const uint16_t*>(row)[x]
                                                           : reinterpret_cast<const uint32_t*>(row)[x] &
                                                                 0xFFFFFF;
      }
    }
    UnlockSurface(back);
    return out;
  }

  void ClearTo(uint32_t color) {
    // Without rectangles the clear fills the current viewport, which is the whole target only
    // while no smaller viewport is set. With ClearTarget alone, the depth and stencil values play
    // no part.
    ASSERT_EQ(Clear(device, 0, nullptr, ClearTarget, color, 1.0f, 0), DeviceOk);
  }

  // Passes the vertex colour through stage 0 unchanged and draws both windings.
  // CountsEveryCallAndEveryDraw relies on the exact number of device calls made here, so a call
  // added or removed changes its expected count.
  void UntexturedFlatState() {
    SetTexture(device, 0, nullptr);
    SetTextureStageState(device, 0, StageColorOp, OpSelectArg1);
    SetTextureStageState(device, 0, StageColorArg1, ArgDiffuse);
    SetTextureStageState(device, 0, StageAlphaOp, OpSelectArg1);
    SetTextureStageState(device, 0, StageAlphaArg1, ArgDiffuse);
    SetRenderState(device, RenderStateShadeMode, ShadeFlat);
    SetRenderState(device, RenderStateCullMode, CullNone);
    SetVertexFormat(device, VertexXyzRhw | VertexDiffuse);
  }

  // A quad as two triangles (TL, TR, BL) and (BR, BL, TR); the first vertex
  // of each carries first, the others rest.
  void DrawColouredQuad(float left, float top, float right, float bottom, uint32_t first, uint32_t rest) {
    // Under flat shading the whole quad should come out in first. OpenGL by default colours a
    // triangle from its last vertex, which carries rest in both triangles, so a wrong convention
    // shows at once. With rhw 1 there is no perspective, and depth 0.2 lies inside the 0 to 1
    // range.
    Coloured v[6] = {{left, top, 0.2f, 1, first},   {right, top, 0.2f, 1, rest},
                     {left, bottom, 0.2f, 1, rest}, {right, bottom, 0.2f, 1, first},
                     {left, bottom, 0.2f, 1, rest}, {right, top, 0.2f, 1, rest}};
    // The count is of triangles, not vertices: two triangles use the six vertices.
    ASSERT_EQ(DrawPrimitive(device, PrimitiveTriangleList, 2, v, sizeof(Coloured)), DeviceOk);
  }

  // Expects a where inside(x, y) holds and b elsewhere, and stops at the first pixel that differs.
  // It indexes a 640 x 480 picture, and both colours are given without the top byte, as
  // BackBufferPixels returns them.
  template <class Inside>
  ::testing::AssertionResult Covers(const std::vector<uint32_t>& pixels, Inside inside, uint32_t a,
                                    uint32_t b) {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        uint32_t want = inside(x, y) ? a : b;
        uint32_t got = pixels[static_cast<size_t>(y) * 640 + x];
        if (got != want) {
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                               << got << ", expected " << want;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  Window* window = nullptr;
  RenderSystem* system = nullptr;
  RenderDevice* device = nullptr;
};

TEST_F(GlDeviceTest, ReportsItselfAndStartsBlack) {
  DeviceCaps caps{};
  GetDeviceCaps(device, &caps);
  EXPECT_GE(caps.maxTextureWidth, 2048);
  // CreateDevice fills both limits from one number.
  EXPECT_EQ(caps.maxTextureWidth, caps.maxTextureHeight);
  EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0300u);
  EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0300u);
  // The virtual display gives no pacing; the engine waits itself.
  EXPECT_FALSE(caps.presentWaitsForVerticalBlank);
  DeviceIdentifier identifier{};
  GetDeviceIdentifier(device, &identifier);
  EXPECT_GT(strlen(identifier.driver), 0u);
  EXPECT_GT(strlen(identifier.description), 0u);
  SurfaceDesc back = GetSurfaceDesc(GetBackBuffer(device));
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 480);
  EXPECT_EQ(back.format, DeviceFormatX8R8G8B8);
  // Both expected colours are black, so the inside test does not matter. CreateDevice clears the
  // back buffer before it hands the device out.
  EXPECT_TRUE(Covers(
      BackBufferPixels(), [](int, int) { return true; }, 0, 0));
}

TEST_F(GlDeviceTest, ReportedMaxTextureSizeCanBeSetForVirtualDevices) {
  // Set before Open because CreateDevice reads the figure once into the caps. Zero counts as a
  // reported size; only a negative value leaves the driver's limit in place.
  virtual_render_device::SetReportedMaxTextureSize(0);
  Open(DeviceFormatX8R8G8B8);
  DeviceCaps caps{};
  GetDeviceCaps(device, &caps);
  EXPECT_EQ(caps.maxTextureWidth, 0);
  EXPECT_EQ(caps.maxTextureHeight, 0);
}

// Pixel centres on whole coordinates with the top-left rule: a quad from
// (l, t) to (r, b) covers x l..r-1 and y t..b-1, each pixel once.
TEST_F(GlDeviceTest, ColouredQuadCoversExactlyItsPixels) {
  struct Case {
    int left, top, right, bottom;
  };
  // The whole target, two ordinary quads, the single pixel in the bottom right corner, and a
  // column one pixel wide and 295 high.
  const Case cases[] = {
      {0, 0, 640, 480}, {10, 10, 20, 15}, {20, 10, 100, 50}, {639, 479, 640, 480}, {5, 5, 6, 300}};
  UntexturedFlatState();
  for (const Case& c : cases) {
    // Cleared for each case, or pixels of the quad before would count as wrongly covered.
    ClearTo(0xFF000000);
    DrawColouredQuad(static_cast<float>(c.left), static_cast<float>(c.top),
                     static_cast<float>(c.right), static_cast<float>(c.bottom), 0xFFFF8040, 0xFF00FF00);
    EXPECT_TRUE(Covers(
        BackBufferPixels(),
        [&](int x, int y) { return x >= c.left && x < c.right && y >= c.top && y < c.bottom; },
        0xFF8040, 0))
        << "quad " << c.left << "," << c.top << "," << c.right << "," << c.bottom;
  }
}

TEST_F(GlDeviceTest, SmoothShadingBlendsTheVertexColours) {
  UntexturedFlatState();
  SetRenderState(device, RenderStateShadeMode, ShadeGouraud);
  ClearTo(0xFF000000);
  DrawColouredQuad(0, 0, 640, 480, 0xFFFF0000, 0xFF0000FF);
  std::vector<uint32_t> smooth = BackBufferPixels();
  // Pixel (100, 240) lies in the first triangle, where the top left vertex weighs 1 - 100/640 -
  // 240/480 = 0.34. The colour is about a third red and two thirds blue, so equality with either
  // vertex colour would mean no blending took place.
  EXPECT_NE(smooth[240 * 640 + 100], 0xFF0000u);
  EXPECT_NE(smooth[240 * 640 + 100], 0x0000FFu);
}

// A 1:1 draw at (x - 0.5, y - 0.5) puts texel (i, j) on pixel (x + i, y + j)
// with point sampling; clamping keeps the edges.
TEST_F(GlDeviceTest, TexturedQuadPlacesTexelsOneToOne) {
  const int w = 16, h = 8, x = 100, y = 37;
  DeviceTexture* texture = CreateTexture(device, w, h, 1, 0, DeviceFormatX8R8G8B8);
  ASSERT_NE(texture, nullptr);
  LockedRect locked{};
  ASSERT_TRUE(LockTexture(texture, 0, nullptr, &locked));
  // Red grows with the column and green with the row, so no two texels are alike and a shifted or
  // mirrored picture is noticed. Texel (3, 2) is red 48, green 60, blue 200: 0xFF303CC8.
  auto texel = [](int i, int j) {
    return static_cast<uint32_t>(0xFF000000u | (i * 16) << 16 | (j * 30) << 8 | ((i + j) & 1) * 200);
  };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + j * locked.pitch)[i] = texel(i, j);
  UnlockTexture(texture, 0);

  SetTexture(device, 0, texture);
  SetTextureStageState(device, 0, StageColorOp, OpSelectArg1);
  SetTextureStageState(device, 0, StageColorArg1, ArgTexture);
  SetTextureStageState(device, 0, StageAlphaOp, OpSelectArg1);
  SetTextureStageState(device, 0, StageAlphaArg1, ArgTexture);
  SetSamplerState(device, 0, SamplerAddressU, AddressClamp);
  SetSamplerState(device, 0, SamplerAddressV, AddressClamp);
  SetRenderState(device, RenderStateCullMode, CullNone);
  SetVertexFormat(device, VertexXyzRhw | VertexDiffuse | VertexTex1);
  // Gives l = 99.5 and r = 115.5. At pixel 100 the coordinate u is (100 - 99.5) / 16 = 0.03125,
  // exactly the centre of texel 0, since 0.5 / 16 is the same; each further pixel moves on by one
  // texel.
  float l = x - 0.5f, t = y - 0.5f, r = l + w, b = t + h;
  Textured v[6] = {{l, t, 0.2f, 1, ~0u, 0, 0}, {r, t, 0.2f, 1, ~0u, 1, 0},
                   {l, b, 0.2f, 1, ~0u, 0, 1}, {r, b, 0.2f, 1, ~0u, 1, 1},
                   {l, b, 0.2f, 1, ~0u, 0, 1}, {r, t, 0.2f, 1, ~0u, 1, 0}};
  ClearTo(0xFF000000);
  ASSERT_EQ(DrawPrimitive(device, PrimitiveTriangleList, 2, v, sizeof(Textured)), DeviceOk);
  std::vector<uint32_t> pixels = BackBufferPixels();
  for (int py = 0; py < 480; ++py) {
    for (int px = 0; px < 640; ++px) {
      bool inside = px >= x && px < x + w && py >= y && py < y + h;
      uint32_t want = inside ? texel(px - x, py - y) & 0xFFFFFF : 0;
      ASSERT_EQ(pixels[static_cast<size_t>(py) * 640 + px], want) << px << ", " << py;
    }
  }
  // A texture's record points at its device, so it is released before TearDown releases the
  // device.
  ReleaseTexture(texture);
}

TEST_F(GlDeviceTest, AlphaTestSkipsTexelsAtOrBelowTheReference) {
  DeviceTexture* texture = CreateTexture(device, 4, 1, 1, 0, DeviceFormatA8R8G8B8);
  ASSERT_NE(texture, nullptr);
  LockedRect locked{};
  ASSERT_TRUE(LockTexture(texture, 0, nullptr, &locked));
  // Alphas 0, 16, 17 and 255 around the reference of 16. CmpGreater drops 16 itself and lets 17
  // through, so the two middle texels pin down the exact boundary.
  const uint32_t texels[4] = {0x00FFFFFF, 0x10FFFFFF, 0x11FFFFFF, 0xFFFFFFFF};
  // The texture is one row high, so the pitch does not come into it.
  memcpy(locked.bits, texels, sizeof texels);
  UnlockTexture(texture, 0);
  SetTexture(device, 0, texture);
  SetTextureStageState(device, 0, StageColorOp, OpSelectArg1);
  SetTextureStageState(device, 0, StageColorArg1, ArgTexture);
  SetTextureStageState(device, 0, StageAlphaOp, OpSelectArg1);
  SetTextureStageState(device, 0, StageAlphaArg1, ArgTexture);
  SetRenderState(device, RenderStateAlphaTestEnable, 1);
  SetRenderState(device, RenderStateAlphaRef, 16);
  SetRenderState(device, RenderStateAlphaFunc, CmpGreater);
  SetRenderState(device, RenderStateCullMode, CullNone);
  SetVertexFormat(device, VertexXyzRhw | VertexDiffuse | VertexTex1);
  // Covers pixels 0 to 3 of the top row, one texel each: pixel 0 samples u = 0.5 / 4, the centre
  // of the first texel.
  Textured v[6] = {{-0.5f, -0.5f, 0, 1, ~0u, 0, 0}, {3.5f, -0.5f, 0, 1, ~0u, 1, 0},
                   {-0.5f, 0.5f, 0, 1, ~0u, 0, 1},  {3.5f, 0.5f, 0, 1, ~0u, 1, 1},
                   {-0.5f, 0.5f, 0, 1, ~0u, 0, 1},  {3.5f, -0.5f, 0, 1, ~0u, 1, 0}};
  // Not black, so a skipped texel shows the clear colour and cannot be mistaken for one drawn with
  // a zero colour.
  ClearTo(0xFF102030);
  ASSERT_EQ(DrawPrimitive(device, PrimitiveTriangleList, 2, v, sizeof(Textured)), DeviceOk);
  std::vector<uint32_t> pixels = BackBufferPixels();
  EXPECT_EQ(pixels[0], 0x102030u);
  EXPECT_EQ(pixels[1], 0x102030u);
  EXPECT_EQ(pixels[2], 0xFFFFFFu);
  EXPECT_EQ(pixels[3], 0xFFFFFFu);
  ReleaseTexture(texture);
}

// Stage 1 works on what stage 0 made (ArgCurrent), and an argument's
// modifiers take the complement of each channel or put the alpha into all
// of them; both together give 1 - alpha. Colour 0xC0, 0x40, 0x20 with
// alpha 0x40 from the vertex, written without blending.
TEST_F(GlDeviceTest, SecondStageAndArgumentModifiers) {
  struct Case {
    const char* name;
    uint32_t op, arg1, arg2;
    uint32_t want;
  };
  // The products are compared after rounding to the nearest step: 143.8, 47.9 and 24.0 become
  // 0x90, 0x30 and 0x18. The last case reads the vertex colour directly in stage 1; it matches the
  // plain complement because stage 0 passes that colour on unchanged.
  const Case cases[] = {
      {"current as it is", OpSelectArg1, ArgCurrent, ArgCurrent, 0xC04020},
      {"complement", OpSelectArg1, ArgCurrent | ArgComplement, ArgCurrent, 0x3FBFDF},
      {"alpha replicated", OpSelectArg1, ArgCurrent | ArgAlphaReplicate, ArgCurrent, 0x404040},
      // 0xC0 x 64 / 255 = 48.2, 0x40 x 64 / 255 = 16.1, 0x20 x 64 / 255 = 8.0
      {"times its alpha", OpModulate, ArgCurrent, ArgCurrent | ArgAlphaReplicate, 0x301008},
      // 0xC0 x 191 / 255 = 143.8, 0x40 x 191 / 255 = 47.9, 0x20 x 191 / 255 = 24.0
      {"times 1 - alpha", OpModulate, ArgCurrent, ArgCurrent | ArgAlphaReplicate | ArgComplement, 0x903018},
      {"complemented vertex colour", OpSelectArg1, ArgDiffuse | ArgComplement, ArgCurrent, 0x3FBFDF},
  };
  UntexturedFlatState();
  for (const Case& c : cases) {
    SetTextureStageState(device, 1, StageColorOp, c.op);
    SetTextureStageState(device, 1, StageColorArg1, c.arg1);
    // Set even where OpSelectArg1 ignores it, so no case inherits the second argument of the one
    // before.
    SetTextureStageState(device, 1, StageColorArg2, c.arg2);
    SetTextureStageState(device, 1, StageAlphaOp, OpSelectArg1);
    SetTextureStageState(device, 1, StageAlphaArg1, ArgCurrent);
    ClearTo(0xFF000000);
    DrawColouredQuad(10, 10, 20, 20, 0x40C04020, 0x40C04020);
    EXPECT_TRUE(Covers(
        BackBufferPixels(), [](int x, int y) { return x >= 10 && x < 20 && y >= 10 && y < 20; }, c.want, 0))
        << c.name;
  }
  // Switched off again, stage 0's colour is drawn.
  SetTextureStageState(device, 1, StageColorOp, OpDisable);
  ClearTo(0xFF000000);
  DrawColouredQuad(10, 10, 20, 20, 0x40C04020, 0x40C04020);
  EXPECT_EQ(BackBufferPixels()[15 * 640 + 15], 0xC04020u);
}

TEST_F(GlDeviceTest, ViewportAndScissorCutDrawingButOnlyTheViewportBoundsAClear) {
  UntexturedFlatState();
  ClearTo(0xFF000000);
  // The viewport is position and size, the scissor rectangle is edges: x 100 to 300 and y 100 to
  // 200 against x 150 to 640 and y 0 to 150. Their overlap, x 150 to 300 and y 100 to 150, is what
  // the draw may touch. Vertices are already in target pixels, so the viewport cuts the quad
  // without moving it.
  ASSERT_EQ(SetViewport(device, DeviceViewport{100, 100, 200, 100, 0, 1}), DeviceOk);
  SetScissorRect(device, WindowRect{150, 0, 640, 150});
  SetRenderState(device, RenderStateScissorTestEnable, 1);
  DrawColouredQuad(0, 0, 640, 480, 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_TRUE(Covers(
      BackBufferPixels(), [](int x, int y) { return x >= 150 && x < 300 && y >= 100 && y < 150; },
      0xFFFFFF, 0));
  // The scissor test is still on here; the clear must fill the full viewport regardless.
  ClearTo(0xFF00FF00);
  EXPECT_TRUE(Covers(
      BackBufferPixels(), [](int x, int y) { return x >= 100 && x < 300 && y >= 100 && y < 200; },
      0x00FF00, 0));
  // Reaches outside the viewport, so only x and y from 100 to 120 turn blue: (110, 110) changes,
  // while (110, 130) keeps the green.
  WindowRect rect{0, 0, 120, 120};
  ASSERT_EQ(Clear(device, 1, &rect, ClearTarget, 0xFF0000FF, 1.0f, 0), DeviceOk);
  EXPECT_EQ(BackBufferPixels()[110 * 640 + 110], 0x0000FFu);
  EXPECT_EQ(BackBufferPixels()[130 * 640 + 110], 0x00FF00u);
  // 600 + 100 runs past the target's width of 640, so the viewport is refused.
  EXPECT_EQ(SetViewport(device, DeviceViewport{600, 0, 100, 10, 0, 1}), DeviceErrorInvalidCall);
}

// A 16-bit back buffer keeps the top bits of a clear colour's channels.
TEST_F(GlDeviceTest, SixteenBitBackBufferTakesTheTopBitsOfAClearColour) {
  Open(DeviceFormatR5G6B5);
  ClearTo(0xFF0D0D0D);
  // 13 >> 3 = 1 and 13 >> 2 = 3, giving 0x0861. Rounding to nearest would turn 13 x 31 / 255 =
  // 1.58 into 2 for red and blue, so this value tells cutting off from rounding.
  uint32_t want = (0x0Du >> 3) << 11 | (0x0Du >> 2) << 5 | (0x0Du >> 3);
  EXPECT_TRUE(Covers(
      BackBufferPixels(), [](int, int) { return true; }, want, want));
  // Vertex colours that are 16-bit colours widened stay exactly those.
  UntexturedFlatState();
  // Here rounding gives the intended bits: 8 x 31 / 255 = 0.97 becomes 1, 12 x 63 / 255 = 2.96
  // becomes 3, and 24 x 31 / 255 = 2.92 becomes 3.
  DrawColouredQuad(0, 0, 640, 480, 0xFF080C18, 0xFF080C18);  // (1, 3, 3) widened
  uint32_t drawn = 1u << 11 | 3u << 5 | 3u;
  EXPECT_TRUE(Covers(
      BackBufferPixels(), [](int, int) { return true; }, drawn, drawn));
}

TEST_F(GlDeviceTest, PresentShowsTheSourceRectangleInTheVirtualFrame) {
  UntexturedFlatState();
  ClearTo(0xFF000000);
  DrawColouredQuad(0, 0, 320, 240, 0xFFFF0000, 0xFFFF0000);
  // The red quarter is stretched to twice its size, so the first and the last pixel of the frame
  // must both be red.
  WindowRect source{0, 0, 320, 240}, dest{0, 0, 640, 480};
  ASSERT_EQ(Present(device, &source, &dest), DeviceOk);
  const virtual_present::Frame& frame = virtual_present::LastFrame();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  EXPECT_EQ(frame.pixels[0], 0xFF0000u);
  EXPECT_EQ(frame.pixels[479 * 640 + 639], 0xFF0000u);
  // The back buffer is kept as it was (a copy, not a flip).
  EXPECT_EQ(BackBufferPixels()[100 * 640 + 100], 0xFF0000u);
  // Without rectangles the whole back buffer is shown, and red returns to its quarter. Red at (10,
  // 10) also shows the picture is upright: upside down, that row would come from the black lower
  // half.
  ASSERT_EQ(Present(device, nullptr, nullptr), DeviceOk);
  EXPECT_EQ(virtual_present::LastFrame().pixels[400 * 640 + 400], 0u);
  EXPECT_EQ(virtual_present::LastFrame().pixels[10 * 640 + 10], 0xFF0000u);
}

TEST_F(GlDeviceTest, AskedForLossIsReportedUntilTheDeviceIsMadeAgain) {
  EXPECT_EQ(TestPresent(device), DeviceOk);
  // The context hands the asked-for loss out once, and the device remembers it in its own flag.
  // The Present below therefore still reports the loss, and only a new device starts without it.
  virtual_render_device::LoseDeviceAtNextTest();
  EXPECT_EQ(TestPresent(device), DeviceErrorDeviceLost);
  EXPECT_EQ(Present(device, nullptr, nullptr), DeviceErrorDeviceLost);
  Open(DeviceFormatX8R8G8B8);
  EXPECT_EQ(TestPresent(device), DeviceOk);
}

TEST_F(GlDeviceTest, FormatChecks) {
  struct Case {
    uint32_t usage;
    int format;
    bool usable;
  };
  // The compressed formats count as usable only where the device has S3TC. A depth format is
  // refused here even if the device can hold it, and a compressed one is refused as a render
  // target without trying. Code 28 has a slot of its own in the result table, so its refusal comes
  // from the format look-up.
  const Case cases[] = {
      {0, DeviceFormatX8R8G8B8, true},
      {0, DeviceFormatA8R8G8B8, true},
      {0, DeviceFormatR5G6B5, true},
      {0, DeviceFormatX1R5G5B5, true},
      {0, DeviceFormatA1R5G5B5, true},
      {0, DeviceFormatA4R4G4B4, true},
      {0, DeviceFormatDxt1, true},
      {0, DeviceFormatDxt3, true},
      {0, DeviceFormatDxt5, true},
      {0, DeviceFormatDxt2, false},
      {0, DeviceFormatDxt4, false},
      {0, DeviceFormatD16, false},
      {0, 28, false},
      {DeviceUsageRenderTarget, DeviceFormatX8R8G8B8, true},
      {DeviceUsageRenderTarget, DeviceFormatA8R8G8B8, true},
      {DeviceUsageRenderTarget, DeviceFormatDxt1, false},
  };
  for (const Case& c : cases) {
    // Answers are kept per usage and format. Each row asks something new of a fresh device, so
    // none is answered from an earlier row.
    EXPECT_EQ(CheckDeviceFormat(device, DeviceFormatX8R8G8B8, c.usage, c.format), c.usable)
        << "format " << c.format << " usage " << c.usage;
  }
  EXPECT_TRUE(CheckDepthStencilMatch(device, DeviceFormatX8R8G8B8, DeviceFormatX8R8G8B8, DeviceFormatD16));
  // A colour format in the depth place is refused before any GL object is made.
  EXPECT_FALSE(CheckDepthStencilMatch(device, DeviceFormatX8R8G8B8, DeviceFormatX8R8G8B8,
                                      DeviceFormatX8R8G8B8));
}

// Back buffer -> render target -> system memory, and system memory -> a
// render target and a texture level, keep every pixel.
TEST_F(GlDeviceTest, CopiesBetweenSurfacesKeepThePixels) {
  UntexturedFlatState();
  ClearTo(0xFF000000);
  // Covers x 3 to 8 and y 2 to 6. The checks below look at the first and last covered pixel and at
  // neighbours just outside.
  DrawColouredQuad(3, 2, 9, 7, 0xFF123456, 0xFF123456);
  DeviceSurface* target = CreateRenderTargetSurface(device, 16, 16, DeviceFormatX8R8G8B8);
  DeviceSurface* memory = CreateSystemSurface(device, 16, 16, DeviceFormatX8R8G8B8);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(memory, nullptr);
  WindowRect corner{0, 0, 16, 16};
  // Source and destination are both 16 x 16, so nothing is scaled and pixels can be compared
  // exactly.
  ASSERT_TRUE(StretchRect(device, GetBackBuffer(device), &corner, target, nullptr, false));
  ASSERT_TRUE(GetRenderTargetData(device, target, memory));
  LockedRect locked{};
  ASSERT_TRUE(LockSurface(memory, nullptr, true, &locked));
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) +
                                             y * locked.pitch)[x] &
           0xFFFFFF;
  };
  EXPECT_EQ(at(3, 2), 0x123456u);
  EXPECT_EQ(at(8, 6), 0x123456u);
  EXPECT_EQ(at(9, 6), 0u);
  EXPECT_EQ(at(2, 2), 0u);
  UnlockSurface(memory);

  // Into the back buffer at (100, 100) through UpdateSurface, and a fill.
  ASSERT_TRUE(UpdateSurface(device, memory, nullptr, GetBackBuffer(device), 100, 100));
  // Right and bottom edges are exclusive: the last filled pixel is (209, 204), and row 205 stays
  // black.
  WindowRect fill{200, 200, 210, 205};
  ASSERT_TRUE(ColorFill(device, GetBackBuffer(device), &fill, 0xFF00FF00));
  std::vector<uint32_t> pixels = BackBufferPixels();
  // The copied block moved by (100, 100), so its first drawn pixel (3, 2) is now at (103, 102).
  EXPECT_EQ(pixels[102 * 640 + 103], 0x123456u);
  EXPECT_EQ(pixels[106 * 640 + 108], 0x123456u);
  EXPECT_EQ(pixels[106 * 640 + 109], 0u);
  EXPECT_EQ(pixels[204 * 640 + 209], 0x00FF00u);
  EXPECT_EQ(pixels[205 * 640 + 209], 0u);
  ReleaseSurface(target);
  ReleaseSurface(memory);

  // A render-target texture drawn into and read back through its surface.
  DeviceTexture* texture = CreateTexture(device, 32, 32, 1, DeviceUsageRenderTarget, DeviceFormatX8R8G8B8);
  ASSERT_NE(texture, nullptr);
  // The surface belongs to the texture and goes with it, so it gets no ReleaseSurface of its own.
  DeviceSurface* level = GetTextureSurface(texture, 0);
  ASSERT_EQ(SetRenderTarget(device, level, nullptr), DeviceOk);
  DrawColouredQuad(0, 0, 4, 4, 0xFF0000FF, 0xFF0000FF);
  LockedRect read{};
  ASSERT_TRUE(LockSurface(level, nullptr, true, &read));
  EXPECT_EQ(static_cast<const uint32_t*>(read.bits)[3] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(static_cast<const uint32_t*>(read.bits)[4] & 0xFFFFFF, 0u);
  UnlockSurface(level);
  // The device keeps a pointer to its target, so the back buffer is put back before the texture
  // that owns the current one is released.
  ASSERT_EQ(SetRenderTarget(device, GetBackBuffer(device), nullptr), DeviceOk);
  ReleaseTexture(texture);
}

TEST_F(GlDeviceTest, CountsEveryCallAndEveryDraw) {
  // Returned by value, so it stays as it was while the device counts on. Asking for the counts is
  // not itself counted.
  DeviceCallCounts before = GetDeviceCallCounts(device);
  UntexturedFlatState();  // eight calls
  DrawColouredQuad(0, 0, 10, 10, ~0u, ~0u);
  DeviceCallCounts after = GetDeviceCallCounts(device);
  // Eight state calls and one draw; the draw counts both as a call and as a draw.
  EXPECT_EQ(after.calls - before.calls, 9u);
  EXPECT_EQ(after.draws - before.draws, 1u);
}

// Whether malloc is glibc's own (the sanitizers put theirs in its place).
constexpr bool GlibcHeap() {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // Clang tells of its sanitizers through __has_feature. The question is nested because a compiler
  // without it could not parse the condition.
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

// A software rasteriser frees its frame's working memory, 64 KiB blocks at
// the top of the heap, after every frame; once a device exists the heap
// keeps it instead of handing it back to be faulted in again next frame.
TEST_F(GlDeviceTest, FreedFrameMemoryStaysWithTheProcess) {
  if (!GlibcHeap()) GTEST_SKIP() << "not glibc's heap";
  // The same condition under which the device leaves the trim threshold alone, so there would be
  // nothing of its doing to check.
  const char* tunables = getenv("GLIBC_TUNABLES");
  if (tunables && strstr(tunables, "trim_threshold")) GTEST_SKIP() << "the trim threshold is the user's";
#if defined(__GLIBC__)
  // 128 blocks of 64 KiB make 8 MiB: far beyond glibc's usual trim threshold of 128 KiB, well
  // below the 64 MiB the device sets. Each block is also below the usual size at which malloc maps
  // memory separately, so it comes from the heap.
  constexpr int kBlocks = 128;
  constexpr size_t kBlockBytes = 64 << 10;
  std::vector<void*> blocks(kBlocks, nullptr);
  for (void*& block : blocks) {
    block = malloc(kBlockBytes);
    ASSERT_NE(block, nullptr);
    memset(block, 1, kBlockBytes);
  }
  const size_t held = mallinfo2().arena;
  // Freed from the last block back, so the free space at the top of the heap grows with each one;
  // that is the space glibc would trim.
  for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) free(*block);
  // arena is the heap obtained from the system, free parts included. It falls below the earlier
  // figure only if memory was handed back.
  EXPECT_GE(mallinfo2().arena, held);
#endif
}

}  // namespace
}  // namespace tesra::platform
