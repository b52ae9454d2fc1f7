// The text subsystem's part in graphics' start, end, restore, screen-mode
// change and present. Text sits above graphics, so it registers these
// routines here (text_state.cpp does so while the program is loaded); until
// then graphics runs as if the engine had no text.
#pragma once

namespace tesra::graphics {

struct TextRoutines {
  // The font table's start (at the end of a graphics start, when the screen
  // format is known), end (before graphics lets its images go) and
  // re-creation after a device restore.
  int (*initializeFonts)();
  int (*terminateFonts)();
  int (*restoreAllFonts)();
  // The default font's size and thickness; both stay as they are when there
  // is no default font.
  void (*defaultFontSize)(int* size, int* thickness);
  // Makes the default font with this size and thickness (-1 keeps each).
  void (*setDefaultFontSize)(int size, int thickness);
  // The on-screen log: whether it is shown, and drawing its lines over the
  // draw target.
  bool (*screenLogShown)();
  void (*drawScreenLog)();
};

void RegisterTextRoutines(const TextRoutines& routines);
const TextRoutines& Text();

}  // namespace tesra::graphics
