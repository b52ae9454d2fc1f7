// The text subsystem's one state record, and the routines text registers
// with graphics, which sits below it.
#include "engine/graphics/text_link.h"
#include "engine/tesra.h"
#include "engine/text/font_handle.h"
#include "engine/text/font_record.h"
#include "engine/text/screen_log.h"

namespace tesra::text {

namespace {
TextState textState{};

// The default font's size and thickness survive a screen-mode change.
void DefaultFontSize(int* size, int* thickness) {
  int font = GetDefaultFontHandle();
  if (IsFontHandleValid(font)) GetFontParameters(nullptr, size, thickness, font);
}
void MakeDefaultFont(int size, int thickness) { SetDefaultFontSize(nullptr, size, thickness); }

// Registered while the program is loaded, before any engine call.
[[maybe_unused]] const bool routinesRegistered = [] {
  graphics::RegisterTextRoutines({&InitializeFonts, &TerminateFonts, &RestoreAllFonts, &DefaultFontSize,
                                  &MakeDefaultFont, &ScreenLogShown, &DrawScreenLog});
  return true;
}();
}  // namespace

TextState& State() { return textState; }

}  // namespace tesra::text
