// The on-screen copy of the log as graphics' present draws it.
#pragma once

#include "engine/text/lifecycle.h"

namespace tesra::text {

// Whether the on-screen log is switched on (nothing in the engine does).
bool ScreenLogShown();
// Draws the on-screen log's lines over the draw target (white with a black
// edge); PresentScreen calls it while the log is shown.
void DrawScreenLog();

}  // namespace tesra::text
