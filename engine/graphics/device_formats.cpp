// The formats the render device works in, chosen when it is made: the back
// buffer (the desktop's in window mode, which also sets the colour depth),
// the depth buffer, and the seventeen texture slots, each with its log line.
#include "engine/core/engine_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// Settles which Direct3D formats the program uses by trying candidates in order of preference.
// ChooseBackBufferFormat works from the display and the colour depth alone, while
// ChooseDeviceFormats needs the finished back buffer, records its format and then fills the slots
// of the shared TextureFormats() table. Order matters there: the device queries take the recorded
// back buffer format, and later slots copy or fall back on earlier ones. A missing depth or plain
// texture format ends the choice with a failure, but a missing DXT or render-target format does
// not.
struct Candidate {
  int format;
  const char* name;
};

// The first candidate the device can make as a texture of the usage, or
// -1 when none.
int Pick(uint32_t usage, const Candidate* candidates, int count) {
  RenderDeviceRecord& d = DeviceRecord();
  // The recorded back buffer format serves as the adapter format of the query, so
  // ChooseDeviceFormats must store it before the first call here. With a stale value the device
  // would be asked about the wrong display format.
  int adapter = TextureFormats().backBufferFormat;
  for (int i = 0; i < count; ++i) {
    // The order of the array is the order of preference, and the result is an index into it. Index
    // 0 is therefore a success, and callers have to test for a negative result rather than for
    // zero.
    if (platform::CheckDeviceFormat(d.device, adapter, usage, candidates[i].format)) return i;
  }
  return -1;
}

// A plain slot: the chosen format with its line, or the failure line and -1.
int PlainSlot(int slot, const Candidate* candidates, int count, const char* line, const char* failure) {
  // Usage 0 asks for an ordinary texture, one that is sampled but not drawn into.
  int chosen = Pick(0, candidates, count);
  // The slot keeps its former content on failure, since ChoosePlainSlots gives up as soon as it
  // sees the negative result.
  if (chosen < 0) return LogWrite(failure);
  TextureFormats().slot[slot] = candidates[chosen].format;
  LogWriteFormat(line, candidates[chosen].name);
  // The index goes back to the caller because the 16-bit colour choice is needed again as the
  // fallback for 32-bit colour.
  return chosen;
}

// A render-target slot: 0 and the failure line when none can be made.
void RenderTargetSlot(int slot, const Candidate* candidates, int count, const char* line,
                      const char* failure) {
  // The render-target usage makes this a stricter question than the one for plain slots: a format
  // that can be sampled may still be refused as a target.
  int chosen = Pick(platform::DeviceUsageRenderTarget, candidates, count);
  if (chosen < 0) {
    // Zero is written so that a slot filled for an earlier device does not keep its old format.
    // The function returns nothing, and the remaining formats are still chosen after such a
    // failure.
    TextureFormats().slot[slot] = 0;
    LogWrite(failure);
    return;
  }
  TextureFormats().slot[slot] = candidates[chosen].format;
  LogWriteFormat(line, candidates[chosen].name);
}

// Takes the first depth format that can be used together with the back buffer and returns 0, or
// logs the failure and returns the result of the log call. The 16-bit format comes first, so D24X8
// and D32 are reached only when the device refuses D16.
int ChooseDepthFormat() {
  RenderDeviceRecord& d = DeviceRecord();
  const Candidate depths[] = {
      {D3DFMT_D16, "D3DFMT_D16"}, {D3DFMT_D24X8, "D3DFMT_D24X8"}, {D3DFMT_D32, "D3DFMT_D32"}};
  int back = TextureFormats().backBufferFormat;
  for (const Candidate& depth : depths) {
    // The back buffer format is passed twice, once as the adapter format and once as the colour
    // target the depth buffer must go with.
    if (platform::CheckDepthStencilMatch(d.device, back, back, depth.format)) {
      TextureFormats().slot[TextureDepthBuffer] = depth.format;
      LogWriteFormat("\202y\203o\203b\203t\203@\202\314\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",
                     depth.name);  // Ｚバッファのフォーマットは %s です
      return 0;
    }
  }
  return LogWrite("\216g\227p\202\305\202\253\202\351 Z\203o\203b\203t\203@\203t\203H\201[\203}\203b\203g\202\252\214\251\202\302\202\251\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n");  // 使用できる Zバッファフォーマットが見つかりませんでした\n
}

// Fills the slots for textures that are only sampled, first colour, then alpha, then alpha test,
// then DXT. The order is needed because 32-bit colour reuses the 16-bit choice and the DXT slots
// copy alpha slots already filled. A negative return leaves the slots after the failing one
// unwritten.
int ChoosePlainSlots() {
  TextureFormatTable& t = TextureFormats();
  const Candidate colour16[] = {{D3DFMT_R5G6B5, "T_D3DFMT_R5G6B5"}, {D3DFMT_X1R5G5B5, "T_D3DFMT_X1R5G5B5"}};
  int chosen16 = PlainSlot(
      TextureColor16, colour16, 2,
      "16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",  // 16bit カラーフォーマットは %s です
      "\216g\227p\202\305\202\253\202\351 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\252\214\251\202\302\202\251\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n");  // 使用できる 16bit カラーフォーマットが見つかりませんでした\n
  // Checked before the next array is built, because chosen16 is used there as an index.
  if (chosen16 < 0) return -1;
  // 32-bit colour falls back on the 16-bit choice, printed under its name.
  const Candidate colour32[] = {{D3DFMT_X8R8G8B8, "T_D3DFMT_X8R8G8B8"}, colour16[chosen16]};
  // The count is 1 although the array has two entries: only X8R8G8B8 is asked about, as the second
  // entry already passed the same query. If R5G6B5 was refused above, chosen16 is 1; if X8R8G8B8
  // is refused too, chosen32 is -1, entry 1 is taken, and both the slot and the log line get
  // X1R5G5B5.
  int chosen32 = Pick(0, colour32, 1);
  const Candidate& colour = colour32[chosen32 < 0 ? 1 : 0];
  t.slot[TextureColor32] = colour.format;
  LogWriteFormat("32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",
                 colour.name);  // 32bit カラーフォーマットは %s です

  const Candidate a4 = {D3DFMT_A4R4G4B4, "T_D3DFMT_A4R4G4B4"},
                  a8 = {D3DFMT_A8R8G8B8, "T_D3DFMT_A8R8G8B8"},
                  a1 = {D3DFMT_A1R5G5B5, "T_D3DFMT_A1R5G5B5"};
  // Both alpha slots try the same two formats in opposite order, so each falls back on the other's
  // first choice. A device with only one of them ends up with the same format in both slots, and
  // the step fails only when both are refused.
  const Candidate alpha16[] = {a4, a8};
  if (PlainSlot(TextureAlpha16, alpha16, 2,
                "\203A\203\213\203t\203@\225t\202\253 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",  // アルファ付き 16bit カラーフォーマットは %s です
                "\216g\227p\202\305\202\253\202\351\203A\203\213\203t\203@\225t\202\253 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\252\214\251\202\302\202\251\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n") <
      0) {  // 使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n
    return -1;
  }
  const Candidate alpha32[] = {a8, a4};
  if (PlainSlot(TextureAlpha32, alpha32, 2,
                "\203A\203\213\203t\203@\225t\202\253 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",  // アルファ付き 32bit カラーフォーマットは %s です
                "\216g\227p\202\305\202\253\202\351\203A\203\213\203t\203@\225t\202\253 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\252\214\251\202\302\202\251\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n") <
      0) {  // 使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n
    return -1;
  }
  // One bit of alpha is enough to keep or drop a pixel, so A1R5G5B5 comes first here and leaves
  // five bits for each colour. A4R4G4B4 comes last, having only four bits per colour.
  const Candidate test16[] = {a1, a8, a4};
  if (PlainSlot(TextureAlphaTest16, test16, 3,
                "\203A\203\213\203t\203@\203e\203X\203g\227p 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",  // アルファテスト用 16bit カラーフォーマットは %s です
                "\216g\227p\202\305\202\253\202\351\203A\203\213\203t\203@\203e\203X\203g\227p 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\252\214\251\202\302\202\251\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n") <
      0) {  // 使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n
    return -1;
  }
  // The 32-bit list starts with A8R8G8B8 but then prefers A1R5G5B5 to A4R4G4B4, keeping more
  // colour bits when 32 bits are not available.
  const Candidate test32[] = {a8, a1, a4};
  if (PlainSlot(TextureAlphaTest32, test32, 3,
                "\203A\203\213\203t\203@\203e\203X\203g\227p 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",  // アルファテスト用 32bit カラーフォーマットは %s です
                "\216g\227p\202\305\202\253\202\351\203A\203\213\203t\203@\203e\203X\203g\227p 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\252\214\251\202\302\202\251\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n") <
      0) {  // 使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n
    return -1;
  }

  // DXT1 falls back on the 16-bit alpha-test format, DXT2-DXT5 on the
  // 32-bit format with alpha; pictures are then decompressed into them.
  struct Dxt {
    // The slot to fill and the compressed format to ask for; fallback below is also a slot number,
    // not a format.
    int slot, format;
    // The log line has one %s, which receives either the usable text or the notice that the format
    // cannot be used.
    const char* line;
    const char* usable;
    int fallback;
  };
  const Dxt dxts[] = {
      {TextureDxt1, D3DFMT_DXT1,
       "\202c\202w\202s\202P\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315%s",
       " T_D3DFMT_DXT1 "
       "\202\305\202\267",
       TextureAlphaTest16},  // "ＤＸＴ１テクスチャフォーマットは%s" / " T_D3DFMT_DXT1 です"
      {TextureDxt2, D3DFMT_DXT2,
       "\202c\202w\202s\202Q\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315%s",
       " T_D3DFMT_DXT2 "
       "\202\305\202\267",
       TextureAlpha32},  // "ＤＸＴ２テクスチャフォーマットは%s" / " T_D3DFMT_DXT2 です"
      {TextureDxt3, D3DFMT_DXT3,
       "\202c\202w\202s\202R\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315%s",
       " T_D3DFMT_DXT3 "
       "\202\305\202\267",
       TextureAlpha32},  // "ＤＸＴ３テクスチャフォーマットは%s" / " T_D3DFMT_DXT3 です"
      {TextureDxt4, D3DFMT_DXT4,
       "\202c\202w\202s\202S\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315%s",
       " T_D3DFMT_DXT4 "
       "\202\305\202\267",
       TextureAlpha32},  // "ＤＸＴ４テクスチャフォーマットは%s" / " T_D3DFMT_DXT4 です"
      {TextureDxt5, D3DFMT_DXT5,
       "\202c\202w\202s\202T\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\315%s",
       " T_D3DFMT_DXT5 "
       "\202\305\202\267",
       TextureAlpha32},  // "ＤＸＴ５テクスチャフォーマットは%s" / " T_D3DFMT_DXT5 です"
  };
  for (const Dxt& dxt : dxts) {
    const Candidate candidate{dxt.format, ""};
    // With a single candidate, Pick can return only 0 or -1, so comparing with 0 gives a plain yes
    // or no.
    bool usable = Pick(0, &candidate, 1) == 0;
    // The fallback slot is read at this moment, so it must have been filled earlier in this
    // function. For example, if DXT1 is refused and the 16-bit alpha-test slot holds A1R5G5B5, the
    // DXT1 slot becomes A1R5G5B5 too.
    t.slot[dxt.slot] = usable ? dxt.format : t.slot[dxt.fallback];
    LogWriteFormat(dxt.line, usable ? dxt.usable : "\216g\202\246\202\334\202\271\202\361");  // 使えません
  }
  // Refused DXT formats do not count as a failure, since each has a fallback slot that is filled
  // by now.
  return 0;
}

// Fills the three slots for textures that can be drawn into. A refused list leaves 0 in its slot
// and does not stop the others, so code that makes render targets has to expect 0 there.
void ChooseRenderTargetSlots() {
  // The 16-bit target tries the layout of the back buffer first. With R5G6B5 on screen the order
  // is R5G6B5, X1R5G5B5, X8R8G8B8; with any other back buffer, a 32-bit one included, the first
  // two change places.
  bool back565 = TextureFormats().backBufferFormat == D3DFMT_R5G6B5;
  const Candidate target16[] = {
      back565 ? Candidate{D3DFMT_R5G6B5, "D3DFMT_R5G6B5"} : Candidate{D3DFMT_X1R5G5B5, "T_D3DFMT_R5G5B5"},
      back565 ? Candidate{D3DFMT_X1R5G5B5, "D3DFMT_R5G5B5"} : Candidate{D3DFMT_R5G6B5, "T_D3DFMT_R5G6B5"},
      {D3DFMT_X8R8G8B8, "T_D3DFMT_X8R8G8B8"}};
  RenderTargetSlot(
      TextureRenderTarget16, target16, 3,
      "\225`\211\346\227p 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",  // 描画用 16bit カラーフォーマットは %s です
      "\216g\227p\202\305\202\253\202\351\225`\211\346\227p 16bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\252\202\240\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n");  // 使用できる描画用 16bit カラーフォーマットがありませんでした\n
  const Candidate target32[] = {{D3DFMT_X8R8G8B8, "T_D3DFMT_X8R8G8B8"},
                                {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
                                {D3DFMT_X1R5G5B5, "D3DFMT_R5G5B5"}};
  RenderTargetSlot(
      TextureRenderTarget32, target32, 3,
      "\225`\211\346\227p 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",  // 描画用 32bit カラーフォーマットは %s です
      "\216g\227p\202\305\202\253\202\351\225`\211\346\227p 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\252\202\240\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n");  // 使用できる描画用 32bit カラーフォーマットがありませんでした\n
  const Candidate targetAlpha32[] = {{D3DFMT_A8R8G8B8, "T_D3DFMT_A8R8G8B8"},
                                     {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"}};
  RenderTargetSlot(
      TextureRenderTargetAlpha32, targetAlpha32, 2,
      "\225`\211\346\227p\203A\203\213\203t\203@\225t\202\253 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",  // 描画用アルファ付き 32bit カラーフォーマットは %s です
      "\216g\227p\202\305\202\253\202\351\225`\211\346\227p\203A\203\213\203t\203@\225t\202\253 32bit \203J\203\211\201[\203t\203H\201[\203}\203b\203g\202\252\202\240\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n");  // 使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n
}

}  // namespace

// Writes the format to make the back buffer with and returns 0. For an unsupported depth in full
// screen it logs a line, returns the result of the log call and leaves *format untouched, so the
// result must be checked before the format is used.
int ChooseBackBufferFormat(bool windowed, int* format) {
  GraphicsState& g = State();
  if (windowed) {
    *format = platform::DisplayFormat(DeviceRecord().system);
    // The windowed argument decides where the format comes from, but the stored colour depth
    // follows the desktop only when the window mode setting is on as well.
    if (core::Settings().windowMode) g.colorDepth = ColorDepthForD3DFormat(*format, g.colorDepth);
    return 0;
  }
  if (g.colorDepth == 32) {
    *format = D3DFMT_X8R8G8B8;
    return 0;
  }
  if (g.colorDepth == 16) {
    // The display modes decide between the two 16-bit layouts: when none is listed in R5G6B5,
    // X1R5G5B5 is taken without a further query.
    bool has565 = platform::DisplayModeCountInFormat(DeviceRecord().system, D3DFMT_R5G6B5) != 0;
    *format = has565 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    return 0;
  }
  return LogWrite("\224\361\221\316\211\236\202\314\203o\203b\203N\203o\203b\203t\203@\201[\203r\203b\203g\220[\223x\202\252\216w\222\350\202\263\202\352\202\334\202\265\202\275\n");  // 非対応のバックバッファービット深度が指定されました\n
}

// Run once the device and its back buffer exist. It reads the real format from the surface rather
// than trusting the one asked for, and returns 0, or -1 when no depth format or no plain texture
// format was found.
int ChooseDeviceFormats() {
  TextureFormatTable& t = TextureFormats();
  int back = platform::GetSurfaceDesc(DeviceRecord().backBuffer).format;
  // Stored before anything is chosen, because the depth, texture and render-target queries below
  // all read it from the table.
  t.backBufferFormat = back;
  switch (back) {
    case D3DFMT_X8R8G8B8:
      LogWriteFormat("\211\346\226\312\202\314\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",
                     "D3DFMT_X8R8G8B8");
      break;  // 画面のフォーマットは %s です
    case D3DFMT_R5G6B5:
      LogWriteFormat("\211\346\226\312\202\314\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",
                     "D3DFMT_R5G6B5");
      break;  // 画面のフォーマットは %s です
    case D3DFMT_X1R5G5B5:
      LogWriteFormat("\211\346\226\312\202\314\203t\203H\201[\203}\203b\203g\202\315 %s \202\305\202\267",
                     "D3DFMT_X1R5G5B5");
      break;  // 画面のフォーマットは %s です
    // An unexpected format is only logged, as a number; the choice goes on with it and the device
    // queries decide whether anything fits.
    default:
      LogWriteFormat("\203o\203b\203N\203o\203b\203t\203@\202\252\221\316\211\236\202\265\202\304\202\242\202\310\202\242\203t\203H\201[\203}\203b\203g %d \202\305\202\267",
                     back);
      break;  // バックバッファが対応していないフォーマット %d です
  }
  // The depth buffer is tried first, and when it fails the plain slots are not tried at all.
  if (ChooseDepthFormat() != 0 || ChoosePlainSlots() != 0) return -1;
  ChooseRenderTargetSlots();
  bool depth32 = State().colorDepth == 32;
  // The two screen slots are copies that follow the colour depth, so they come last. At depth 32
  // they repeat the 32-bit slots, at other depths the 16-bit ones. A render-target slot left at 0
  // passes that 0 on to its screen copy.
  t.slot[TextureRenderTargetScreen] = t.slot[depth32 ? TextureRenderTarget32 : TextureRenderTarget16];
  t.slot[TextureAlphaTestScreen] = t.slot[depth32 ? TextureAlphaTest32 : TextureAlphaTest16];
  return 0;
}

}  // namespace tesra::graphics
