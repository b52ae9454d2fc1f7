// Which render path a graphics start takes. The hardware device is tried
// unless software rendering only was asked for; a user overrides both with
// TESRA_RENDERER=hardware|software. A device that is a software rasteriser
// (Mesa's llvmpipe, softpipe or swrast) draws this engine's scenes slower
// than the engine's own software renderer, so it counts as no device unless
// hardware was forced. Every choice that is not the default is logged.
#include <strings.h>

#include <cstring>

#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/graphics/lifecycle.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

platform::RendererRequest Request() {
  char value[64];
  return platform::UserRendererRequest(value, sizeof value);
}

bool Contains(const char* text, const char* part) {
  size_t length = strlen(part);
  for (const char* at = text; *at; ++at) {
    if (strncasecmp(at, part, length) == 0) return true;
  }
  return false;
}

// The one rule both the window's preparation and the graphics start read.
bool DeviceWantedFor(platform::RendererRequest request) {
  switch (request) {
    case platform::RendererRequest::Hardware: return true;
    case platform::RendererRequest::Software: return false;
    default: return !State().softwareOnly;
  }
}

}  // namespace

bool RenderDeviceExpected() { return DeviceWantedFor(Request()); }

bool HardwareDeviceWanted() {
  char value[64];
  platform::RendererRequest request = platform::UserRendererRequest(value, sizeof value);
  switch (request) {
    case platform::RendererRequest::Hardware:
      LogWrite("\212\302\213\253\225\317\220\224 TESRA_RENDERER=hardware \202\314\216w\222\350\202\311\202\346\202\350\203n\201[\203h\203E\203G\203A\203f\203o\203C\203X\202\360\216g\227p\202\265\202\334\202\267\n");  // 環境変数 TESRA_RENDERER=hardware の指定によりハードウエアデバイスを使用します\n
      return true;
    case platform::RendererRequest::Software:
      LogWrite("\212\302\213\253\225\317\220\224 TESRA_RENDERER=software \202\314\216w\222\350\202\311\202\346\202\350\203\\\203t\203g\203E\203G\203A\203\214\203\223\203_\203\212\203\223\203O\202\360\216g\227p\202\265\202\334\202\267\n");  // 環境変数 TESRA_RENDERER=software の指定によりソフトウエアレンダリングを使用します\n
      return false;
    case platform::RendererRequest::Unknown:
      LogWriteFormat("\212\302\213\253\225\317\220\224 TESRA_RENDERER \202\314\222l %s \202\315\216g\202\246\202\334\202\271\202\361\201ihardware \202\251 software\201j",
                     value);  // 環境変数 TESRA_RENDERER の値 %s は使えません（hardware か software）
      break;
    case platform::RendererRequest::None: break;
  }
  if (!DeviceWantedFor(request)) {
    LogWrite("\203\\\203t\203g\203E\203G\203A\203\214\203\223\203_\203\212\203\223\203O\202\314\202\335\202\314\220\335\222\350\202\311\202\346\202\350\203\\\203t\203g\203E\203G\203A\203\214\203\223\203_\203\212\203\223\203O\202\360\216g\227p\202\265\202\334\202\267\n");  // ソフトウエアレンダリングのみの設定によりソフトウエアレンダリングを使用します\n
    return false;
  }
  return true;
}

bool RefusedAsSoftwareRasteriser(const platform::DeviceIdentifier& identifier) {
  const char* renderer = identifier.description;
  bool software = Contains(renderer, "llvmpipe") || Contains(renderer, "softpipe") ||
                  Contains(renderer, "swrast") || Contains(renderer, "software rasterizer");
  if (!software || Request() == platform::RendererRequest::Hardware) return false;
  LogWriteFormat("%s \202\315\203\\\203t\203g\203E\203G\203A\203\211\203X\203^\203\211\203C\203U\202\314\202\275\202\337\216g\227p\202\265\202\334\202\271\202\361\201i\203G\203\223\203W\203\223\202\314\203\\\203t\203g\203E\203G\203A\203\214\203\223\203_\203\211\201[\202\314\225\373\202\252\221\254\202\242\201j",
                 renderer);  // %s はソフトウエアラスタライザのため使用しません（エンジンのソフトウエアレンダラーの方が速い）
  return true;
}

}  // namespace tesra::graphics

extern "C" int SetUseSoftwareRenderer(int softwareOnly) {
  tesra::graphics::SetSoftwareRenderingOnly(softwareOnly != 0);
  return 0;
}
