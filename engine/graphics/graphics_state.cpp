// The one instance of the graphics state and the screen size and depth
// accessors engine start-up and the other graphics parts read.
#include "engine/graphics/graphics_state.h"

#include <cstring>

#include "engine/graphics/lifecycle.h"
#include "engine/graphics/renderer.h"

namespace tesra::graphics {

namespace {
// Holds the settings and run-time values that the graphics code shares through one
// zero-initialised object. State() and the reference accessors expose it directly, so a write
// through one is seen at once by the others. A zero screen size or depth means none was chosen,
// and StartGraphics then fills in its defaults. Nothing here takes a lock.
GraphicsState state{};
}  // namespace

GraphicsState& State() { return state; }

// Screen size, depth, refresh rate, emulation flag and restore callbacks are left alone, because
// ChangeScreenMode sets or keeps them across the StartGraphics call that runs this.
void ResetStartState() {
  state.started = 0;
  state.hardware = 0;
  state.renderer = nullptr;
  state.restoring = 0;
  state.drawTarget = kScreenBack;
  state.targetWidth = state.targetHeight = 0;
  state.drawArea = DrawArea{};
  state.refreshInterval = ~uint64_t{0};
  state.lastVerticalBlank = 0;
  state.lastSourceRect = platform::WindowRect{};
  // Clearing drops the pixel pointers without freeing them, so EndGraphics has to release the
  // three images before a new start.
  memset(&state.primary, 0, sizeof state.primary);
  memset(&state.textWork, 0, sizeof state.textWork);
  memset(&state.textAlphaWork, 0, sizeof state.textAlphaWork);
}

int ScreenWidth() { return state.screenWidth; }
int ScreenHeight() { return state.screenHeight; }
void SetScreenSize(int width, int height) {
  state.screenWidth = width;
  state.screenHeight = height;
}
int ColorDepth() { return state.colorDepth; }
void SetColorDepth(int depth) { state.colorDepth = depth; }
TextureFormatTable& TextureFormats() { return state.textureFormats; }

namespace {
// The memory images below graphics learn the screen's depth from here; it is
// registered while the program is loaded, before any engine call.
[[maybe_unused]] const bool depthRoutineRegistered = [] {
  image::SetScreenDepthRoutine(&ColorDepth);
  return true;
}();
}  // namespace

bool GraphicsStarted() { return state.started != 0; }
bool HardwareMode() { return state.hardware != 0; }
// The pointer is null between ResetStartState and UseRenderer; the software renderer stands in
// then.
const Renderer& ActiveRenderer() { return state.renderer ? *state.renderer : SoftwareRenderer(); }
// Only the address is kept, so the renderer must outlive its use here.
void UseRenderer(const Renderer& renderer) { state.renderer = &renderer; }
int DrawTarget() { return state.drawTarget; }
int TargetWidth() { return state.targetWidth; }
int TargetHeight() { return state.targetHeight; }
const DrawArea& CurrentDrawArea() { return state.drawArea; }

// The float edges and the empty flag are derived from the integer edges, whatever the caller put
// in them. Left 10 and right 10 is empty; the test is for equality, so edges must arrive in order.
void StoreDrawArea(const DrawArea& area) {
  DrawArea& stored = state.drawArea;
  stored = area;
  stored.leftF = static_cast<float>(area.left);
  stored.topF = static_cast<float>(area.top);
  stored.rightF = static_cast<float>(area.right);
  stored.bottomF = static_cast<float>(area.bottom);
  stored.empty = area.right == area.left || area.bottom == area.top;
  // The draw state carries its own copy of the rectangle, which must change together with
  // drawArea.
  state.draw.drawArea = image::MemImgRect{area.left, area.top, area.right, area.bottom};
}
image::MEMIMG& PrimaryMemImg() { return state.primary; }
image::MEMIMG& TextWorkImage() { return state.textWork; }
image::MEMIMG& TextAlphaWorkImage() { return state.textAlphaWork; }
BackgroundColor& Background() { return state.background; }
uint64_t RefreshInterval() { return state.refreshInterval; }
bool WaitVerticalBlankEnabled() { return state.noVerticalBlankWait == 0; }
bool Emulation320x240() { return state.emulation320x240 != 0; }
void SetEmulation320x240(bool on) { state.emulation320x240 = on ? 1 : 0; }
bool SoftwareRenderingOnly() { return state.softwareOnly != 0; }
void SetSoftwareRenderingOnly(bool on) { state.softwareOnly = on ? 1 : 0; }
DrawState& CurrentDrawState() { return state.draw; }
ImageCreateSettings& CreateSettings() { return state.createSettings; }

}  // namespace tesra::graphics

extern "C" int SetBackgroundColor(int red, int green, int blue) {
  // Out-of-range components saturate: 300 becomes 255 and -5 becomes 0.
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  tesra::graphics::state.background = {clamp(red), clamp(green), clamp(blue)};
  return 0;
}

extern "C" int SetWaitVerticalBlank(int wait) {
  // Stored inverted, so the zero-initialised state waits by default.
  tesra::graphics::state.noVerticalBlankWait = wait ? 0 : 1;
  return 0;
}
