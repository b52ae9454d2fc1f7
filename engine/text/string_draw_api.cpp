// The public string-drawing calls: the checks, the inactive-window wait and
// the line test of the front screen, then the memory-mode path bound to the
// graphics subsystem's draw target, draw area, draw state and work images.
#include "engine/core/window_link.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/image_handles.h"
#include "engine/graphics/screen.h"
#include "engine/image/draw_rules.h"
#include "engine/text/font_handle.h"
#include "engine/text/glyph_texture.h"
#include "engine/text/string_draw.h"

using namespace tesra;
using namespace tesra::text;

extern "C" int DrawTextStringByFont(int x, int y, const char* text, ColorValue color,
                                    int fontHandle, ColorValue edgeColor, int vertical) {
  if (text == nullptr || text[0] == '\0') return 0;
  const graphics::DrawArea& area = graphics::CurrentDrawArea();
  if (area.empty) return 0;
  FontRecord* font = GetFontRecord(fontHandle);
  if (font == nullptr) {
    return LogWrite("\203t\203H\203\223\203g\203n\203\223\203h\203\213\222l\202\252\210\331\217\355\202\305\202\267\n");  // フォントハンドル値が異常です\n
  }
  const int useTexture = font->useTexture;
  core::WaitWhileInactive();
  const graphics::DrawState& drawState = graphics::CurrentDrawState();
  // The line's rectangle matters only to mask screens, which do not exist
  // here; a line starting right of the area draws nothing.
  if ((drawState.blendMode == image::kBlendModeSubtract && useTexture) || graphics::DrawTarget() == graphics::kScreenFront) {
    if (x >= area.right) return 0;
  }
  if (useTexture) {
    // The glyphs are parts of the cache texture, drawn through the 2D calls.
    if (BuildGlyphTexture(font) != 0) return 0;
    DrawStringCore(1, x, y, text, color, nullptr, nullptr, fontHandle, edgeColor, -1,
                   vertical != 0 ? 1 : 0, nullptr);
    return 0;
  }
  MemoryDrawContext context;
  context.target = graphics::TargetMemImg();
  context.drawArea = {area.left, area.top, area.right, area.bottom};
  context.blendMode = drawState.blendMode;
  context.blendParam = drawState.blendParam;
  context.textWork = &graphics::TextWorkImage();
  context.textAlphaWork = &graphics::TextAlphaWorkImage();
  context.blendImage = drawState.blendImage >= 0 ? graphics::ImageMemImg(drawState.blendImage) : nullptr;
  DrawStringInMemory(context, x, y, text, color, fontHandle, edgeColor, vertical != 0 ? 1 : 0);
  return 0;
}

extern "C" int DrawTextString(int x, int y, const char* text, ColorValue color, ColorValue edgeColor) {
  EnsureDefaultFont();
  return DrawTextStringByFont(x, y, text, color, GetDefaultFontHandle(), edgeColor, 0);
}
