// Font handles: the 40-slot table with check numbers, font creation with its
// defaults and face fall-backs, the default font, and the re-creation of
// every font in place after a device restore.
#include "engine/text/font_handle.h"

#include <cstring>

#include "engine/core/char_set.h"
#include "engine/core/engine_state.h"
#include "engine/core/window_link.h"
#include "engine/graphics/lifecycle.h"
#include "engine/graphics/screen_format.h"
#include "engine/platform/font.h"
#include "engine/text/glyph_cache.h"

namespace tesra::text {

namespace {

// Indexed by charset index 0 to 4. The same upper limit of 4 is written out in CharsetValueOfIndex
// and in the argument check of CreateFontToHandle, so a new entry here needs both of those changed
// as well.
constexpr int kCharsetValues[5] = {platform::kDefaultCharSet, platform::kShiftJisCharSet,
                                   platform::kHangeulCharSet, platform::kChineseBig5CharSet,
                                   platform::kGb2312CharSet};

// "ＭＳ ゴシック"
constexpr const char* kDefaultFace = "\202l\202r \203S\203V\203b\203N";

// The parameters a font is made from, as CreateFontToHandle takes them.
struct FontParameters {
  // Filled by whole-array memcpy from a font record or the default settings, so those arrays must
  // be at least this long. An empty string means the font was made without a face name.
  char faceName[256];
  int size, thickness, fontType, charsetIndex, edgeSize, italic;
};

// Copies by value, the name included, so the parameters outlive the record. Callers rely on this
// because they destroy the font before making it again.
void NoteParameters(const FontRecord* font, FontParameters* out) {
  memcpy(out->faceName, font->faceName, sizeof out->faceName);
  out->size = font->size;
  out->thickness = font->thickness;
  out->fontType = font->fontType;
  out->charsetIndex = font->charsetIndex;
  out->edgeSize = font->edgeSize;
  out->italic = font->italic;
}

platform::Font* OpenPlatformFont(const char* face, int size, int thickness, bool italic, int charSet) {
  // Thickness is kept in hundreds of the platform weight: the default 6 is requested as 600.
  platform::FontRequest request{face, size, thickness * 100, italic, charSet};
  return platform::CreateFont(request);
}

// Frees everything a record owns and the record; empties its slot.
void DestroyFont(int slot, bool notify) {
  TextState& state = State();
  FontRecord* font = state.fonts[slot];
  // An empty slot is skipped, which lets DeleteEveryFont sweep the whole table without checking
  // first.
  if (font == nullptr) return;
  platform::DeleteFont(font->fontObject);
  ReleaseGlyphStore(font);
  // The flag's address is stored in the record, so it has to be written before the record is
  // freed.
  if (notify && font->deleteNotify != nullptr) *font->deleteNotify = 1;
  FreeMemory(font);
  state.fonts.Remove(slot);
}

void DeleteEveryFont() {
  for (int slot = 0; slot < kMaxFonts; ++slot) DestroyFont(slot, true);
}

// Turns noted values back into the forms CreateFontToHandle expects: an empty name becomes null,
// which selects the gothic fall-back path, and the edge size is passed only for an edged font. A
// slot and check number of -1 ask for new ones.
int CreateFromParameters(const FontParameters& p, int slot, int checkNumber) {
  return CreateFontToHandle(p.faceName[0] ? p.faceName : nullptr, p.size, p.thickness, p.fontType,
                            p.charsetIndex, (p.fontType & FontTypeEdge) ? p.edgeSize : -1, p.italic,
                            slot, checkNumber);
}

// Deletes every font and makes the default font again, from the parameters
// of the current default font when there is one.
void ReinitialiseFonts() {
  TextState& state = State();
  LogWrite("\203t\203H\203\223\203g\202\314\217\211\212\372\211\273\202\360\215s\202\242\202\334\202\267\n");  // フォントの初期化を行います\n
  LogIndentIn();
  FontParameters noted;
  bool haveNoted = false;
  // The parameters must be noted before DeleteEveryFont, which frees the record they are read
  // from.
  if (FontRecord* old = GetFontRecord(state.defaults.handle)) {
    NoteParameters(old, &noted);
    haveNoted = true;
  }
  DeleteEveryFont();
  state.defaults.handle = -1;
  if (!haveNoted) {
    const DefaultFontSettings& d = state.defaults;
    memcpy(noted.faceName, d.faceName, sizeof noted.faceName);
    noted.size = d.size;
    noted.thickness = d.thickness;
    noted.fontType = d.fontType;
    noted.charsetIndex = d.charsetIndex;
    noted.edgeSize = d.edgeSize;
    noted.italic = d.italic;
  }
  state.defaults.handle = CreateFromParameters(noted, -1, -1);
  LogIndentOut();
  LogWrite("\203t\203H\203\223\203g\202\314\217\211\212\372\211\273\202\315\220\263\217\355\202\311\217I\227\271\202\265\202\334\202\265\202\275\n");  // フォントの初期化は正常に終了しました\n
}

void SetDefaultSettings() {
  DefaultFontSettings& d = State().defaults;
  // Clearing the whole struct also empties the face name, so the default font is created with a
  // null face. It also drops the default handle without deleting its font, which is why
  // InitializeFonts empties the table first.
  memset(&d, 0, sizeof d);
  d.size = 16;
  d.thickness = 6;
  d.fontType = FontTypePlain;
  d.charsetIndex = core::Settings().engineCharSet;
  d.edgeSize = 1;
  d.italic = 0;
  d.handle = -1;
}

// Makes the platform font in the fall-back order: a named face with the
// font's character set, then the default and the Shift-JIS set; no name
// asks for the gothic face, then the gothic face in the default set upright,
// then any face in the default set upright.
platform::Font* CreatePlatformFontInOrder(const char* faceName, int size, int thickness, int italic,
                                          int charSet) {
  platform::Font* made = nullptr;
  if (faceName != nullptr && faceName[0] != '\0') {
    made = OpenPlatformFont(faceName, size, thickness, italic != 0, charSet);
    if (made == nullptr) {
      made = OpenPlatformFont(faceName, size, thickness, italic != 0, platform::kDefaultCharSet);
    }
    if (made == nullptr) {
      made = OpenPlatformFont(faceName, size, thickness, italic != 0, platform::kShiftJisCharSet);
    }
    if (made == nullptr) {
      LogWrite("\216w\222\350\202\314\203t\203H\203\223\203g\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 指定のフォントの作成に失敗しました\n
    }
    // A named face that fails with all three character sets gives null and is not replaced by the
    // gothic face. Italic is kept through all of these attempts, unlike in the unnamed path below.
    return made;
  }
  made = OpenPlatformFont(kDefaultFace, size, thickness, italic != 0, charSet);
  if (made == nullptr) {
    made = OpenPlatformFont(kDefaultFace, size, thickness, false, platform::kDefaultCharSet);
  }
  if (made == nullptr) {
    made = OpenPlatformFont(nullptr, size, thickness, false, platform::kDefaultCharSet);
  }
  if (made == nullptr) {
    LogWrite("\203t\203H\203\223\203g\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // フォントの作成に失敗しました\n
  }
  return made;
}

}  // namespace

FontRecord* GetFontRecord(int handle) { return State().fonts.Find(handle); }

// Out-of-range indexes give the default character set, so the table is never read outside its five
// entries.
int CharsetValueOfIndex(int charsetIndex) {
  if (charsetIndex < 0 || charsetIndex > 4) return platform::kDefaultCharSet;
  return kCharsetValues[charsetIndex];
}

bool IsLeadByte(unsigned char byte, int charsetIndex) {
  return core::IsLeadByte(byte, charsetIndex);
}

// Takes the larger of the padded width and the cell height. With a widest character of 16, an
// edged type and edge size 2, the width is 16 + 2 + 4 = 22, rounded up to 24; a height of 20 then
// gives 24. Only the width is rounded to a multiple of 8, so a larger height is returned as it
// stands.
int CellSizeFor(int maxCharWidth, int cellHeight, int fontType, int edgeSize) {
  int width = maxCharWidth + 2;
  if (fontType & FontTypeEdge) width += edgeSize * 2;
  width = (width + 7) / 8 * 8;
  return width > cellHeight ? width : cellHeight;
}

// Adds the edge above and below, then rounds up to an even number: height 17 with an edge of 1
// gives 19, then 20. The type bit decides, not the edge size, because plain fonts also carry an
// edge size of 1.
int CellHeightFor(int textHeight, int fontType, int edgeSize) {
  int height = textHeight;
  if (fontType & FontTypeEdge) height += edgeSize * 2;
  if (height & 1) ++height;
  return height;
}

// Keeps the current default font only if all seven settings match its record. Otherwise the old
// font is deleted first, which frees its slot, and a new one is made, so the default handle can
// change here. The result is 0 even if creation fails.
int EnsureDefaultFont() {
  TextState& state = State();
  DefaultFontSettings& d = state.defaults;
  if (FontRecord* font = GetFontRecord(d.handle)) {
    if (strcmp(font->faceName, d.faceName) == 0 && font->fontType == d.fontType &&
        font->size == d.size && font->thickness == d.thickness && font->charsetIndex == d.charsetIndex &&
        font->edgeSize == d.edgeSize && font->italic == d.italic) {
      return 0;
    }
    DeleteFontHandle(d.handle);
  }
  d.handle = CreateFontToHandle(d.faceName[0] ? d.faceName : nullptr, d.size, d.thickness,
                                d.fontType, d.charsetIndex,
                                (d.fontType & FontTypeEdge) ? d.edgeSize : -1, d.italic, -1, -1);
  return 0;
}

int InitializeFonts() {
  TextState& state = State();
  // Fonts left from an earlier start (none after a TerminateFonts) are
  // released rather than forgotten.
  DeleteEveryFont();
  state.fonts.Reset();  // check numbers start at 0 again
  // Must come before ReinitialiseFonts: it sets the default handle to -1, so no old font is found
  // and the new default font is built from these settings.
  SetDefaultSettings();
  ReinitialiseFonts();
  return 0;
}

int TerminateFonts() {
  TextState& state = State();
  ReinitialiseFonts();
  if (GetFontRecord(state.defaults.handle) != nullptr) DeleteFontHandle(state.defaults.handle);
  state.defaults.handle = -1;
  DeleteEveryFont();
  // Comes last, when every slot has been emptied and no record still holds a platform font.
  platform::ShutDownFontService();
  return 0;
}

int RestoreAllFonts() {
  TextState& state = State();
  for (int slot = 0; slot < kMaxFonts; ++slot) {
    FontRecord* font = state.fonts[slot];
    if (font == nullptr) continue;
    FontParameters kept;
    // Parameters, check number and notify address are all taken out before DestroyFont frees the
    // record.
    NoteParameters(font, &kept);
    int checkNumber = font->checkNumber;
    int* notify = font->deleteNotify;
    // The font goes on under the same handle, so its holder is not told it
    // was deleted; the registration moves to the new record.
    DestroyFont(slot, false);
    // Passing the same slot and check number gives back the same handle value: a font in slot 3
    // with check number 7 returns to slot 3 with 7. The slot must already be empty, or
    // CreateFontToHandle refuses it.
    int handle = CreateFromParameters(kept, slot, checkNumber);
    // CreateFontToHandle leaves the notify address null, so it is put back here. If the font could
    // not be made again, the holder's handle is dead and the flag is set after all.
    if (FontRecord* remade = GetFontRecord(handle)) {
      remade->deleteNotify = notify;
    } else if (notify != nullptr) {
      *notify = 1;
    }
  }
  return 0;
}

// Returns 0 for a single byte, 1 for a lead byte, 2 for a trail byte and -1 for a bad argument or
// an index at or past the end. It walks from the start because a trail byte can look like a single
// or lead byte: in Shift-JIS 0x83 0x5C 0x41, index 1 gives 2 and index 2 gives 0.
int ClassifyStringByte(const char* text, int index, int charsetIndex) {
  if (text == nullptr || index < 0) return -1;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  for (int at = 0;;) {
    if (bytes[at] == 0) return -1;
    if (IsLeadByte(bytes[at], charsetIndex)) {
      if (index == at) return 1;
      // A lead byte right before the terminator has no trail byte; without this stop the step of
      // two would jump over the terminator.
      if (bytes[at + 1] == 0) return -1;
      if (index == at + 1) return 2;
      at += 2;
    } else {
      if (index == at) return 0;
      at += 1;
    }
    if (at > index) return -1;
  }
}

}  // namespace tesra::text

using namespace tesra;
using namespace tesra::text;

extern "C" int CreateFontToHandle(const char* faceName, int size, int thickness, int fontType,
                                  int charsetIndex, int edgeSize, int italic, int reuseSlot,
                                  int reuseCheckNumber) {
  TextState& state = State();
  if (core::MainWindowDestroyed()) return -1;

  // The -1 must be replaced before the edge bit is added: -1 already has every bit set, so
  // replacing it afterwards would lose the edge.
  if (fontType == -1) fontType = FontTypePlain;
  // An edge size above 1 turns the edge on by itself. An edge of 1 needs the edge bit in the type.
  if (edgeSize > 1) fontType |= FontTypeEdge;
  if (size == -1) size = 16;
  if (thickness == -1) thickness = 6;
  if (edgeSize == -1) edgeSize = 1;
  if (charsetIndex == -1) charsetIndex = core::Settings().engineCharSet;
  // Values the table and the cell arithmetic cannot take.
  if (fontType < 0 || fontType > 3 || charsetIndex < 0 || charsetIndex > 4 || edgeSize < 0 ||
      edgeSize > 255 || reuseCheckNumber < -1 || reuseCheckNumber >= core::kHandleCheckNumberLimit) {
    return LogWrite("\203t\203H\203\223\203g\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // フォントの作成に失敗しました\n
  }

  int slot = reuseSlot;
  if (slot == -1) {
    slot = state.fonts.FirstFreeSlot();
    if (slot < 0) {
      return LogWriteFormat("\215\354\220\254\202\305\202\253\202\351\203t\203H\203\223\203g\203n\203\223\203h\203\213\220\224 %d \202\314\214\300\212E\202\360\222\264\202\246\202\334\202\265\202\275",
                            kMaxFonts);  // 作成できるフォントハンドル数 %d の限界を超えました
    }
  } else if (slot < 0 || slot >= kMaxFonts || state.fonts[slot] != nullptr) {
    return -1;
  }

  FontRecord* font = static_cast<FontRecord*>(AllocMemoryZeroed(sizeof(FontRecord), "", __LINE__));
  if (font == nullptr) {
    return LogWrite("\203t\203H\203\223\203g\212\307\227\235\227p\203\201\203\202\203\212\227\314\210\346\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // フォント管理用メモリ領域の確保に失敗しました\n
  }
  // Zeroed memory would leave 0 in the texture fields, so they get -1 before any failure path can
  // hand the record to ReleaseGlyphStore.
  font->cacheTexture = -1;
  font->edgeTexture = -1;
  if (graphics::ColorDepth() == 8) fontType &= ~FontTypeAntialias;
  font->edgeSize = edgeSize;
  font->fontType = fontType;
  font->size = size;
  font->thickness = thickness;
  font->italic = italic != 0 ? 1 : 0;
  // The cache lives in a texture while the render device is in use, in
  // memory with the software renderer.
  font->useTexture = graphics::HardwareMode() ? 1 : 0;
  // The record goes into the table before the platform font exists, so later failures can clean up
  // through DestroyFont by slot. A new check number is taken only when none is being reused.
  int handle = state.fonts.Place(slot, font,
                                 reuseCheckNumber != -1 ? reuseCheckNumber
                                                        : state.fonts.TakeCheckNumber());

  int charSet = CharsetValueOfIndex(charsetIndex);
  font->fontObject = CreatePlatformFontInOrder(faceName, size, thickness, font->italic, charSet);
  if (font->fontObject == nullptr) {
    DestroyFont(slot, false);
    return -1;
  }
  if (faceName != nullptr) {
    // Copies at most one byte less than the array; the zeroed record supplies the terminator. With
    // a null face the name stays empty, so a later re-creation takes the gothic path again.
    strncpy(font->faceName, faceName, sizeof font->faceName - 1);
  }

  platform::TextMetrics metrics;
  if (platform::GetTextMetrics(font->fontObject, &metrics) != 0) {
    DestroyFont(slot, false);
    return LogWrite("\202c\202b\202\314\216\346\223\276\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ＤＣの取得に失敗しました\n
  }
  font->ascent = metrics.ascent;
  font->cellHeight = CellHeightFor(metrics.height, fontType, edgeSize);
  // Needs cellHeight from the line above, which already includes the edge.
  font->cellSize = CellSizeFor(metrics.maxCharWidth, font->cellHeight, fontType, edgeSize);

  if (SetUpGlyphStore(font) != 0) {
    DestroyFont(slot, false);
    return -1;
  }
  ResetGlyphCache(font);
  font->charsetIndex = charsetIndex;
  font->deleteNotify = nullptr;
  return handle;
}

extern "C" int DeleteFontHandle(int handle) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr) return -1;
  // DestroyFont sees only the slot number, so the handle must have passed the lookup above first.
  DestroyFont(core::HandleSlot(handle), true);
  return 0;
}

extern "C" int GetFontParameters(char* faceName, int* size, int* thickness, int handle) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr) return -1;
  // Copies the whole array, not just up to the terminator, so the caller's buffer must be as large
  // as the record's name field.
  if (faceName != nullptr) memcpy(faceName, font->faceName, sizeof font->faceName);
  if (size != nullptr) *size = font->size;
  if (thickness != nullptr) *thickness = font->thickness;
  return 0;
}

extern "C" int GetFontSize(int handle) {
  FontRecord* font = GetFontRecord(handle);
  return font != nullptr ? font->size : -1;
}

extern "C" int IsFontHandleValid(int value) { return GetFontRecord(value) != nullptr ? 1 : 0; }

// Clears the caller's flag now; DestroyFont sets it to 1 when the font is deleted. The int must
// stay alive as long as it is registered. A later call replaces the address, and null ends the
// registration.
extern "C" int SetFontDeleteNotify(int handle, int* notify) {
  FontRecord* font = GetFontRecord(handle);
  if (font == nullptr) return -1;
  if (notify != nullptr) *notify = 0;
  font->deleteNotify = notify;
  return 0;
}

extern "C" int GetDefaultFontHandle(void) { return State().defaults.handle; }

extern "C" int SetDefaultFontSize(const char* /*faceName*/, int size, int thickness) {
  DefaultFontSettings& d = State().defaults;
  d.size = size == -1 ? 16 : size;
  d.thickness = thickness == -1 ? 6 : thickness;
  // May delete and remake the default font, so a handle fetched earlier with GetDefaultFontHandle
  // can stop being valid.
  EnsureDefaultFont();
  return 0;
}

extern "C" int ClassifyStringByte(const char* text, int index, int charsetIndex) {
  return tesra::text::ClassifyStringByte(text, index, charsetIndex);
}
