// The text subsystem's calls for engine start-up and shut-down: the
// on-screen log. The fonts start and end with graphics, which reaches them
// through the routines text registers there (text_state.cpp).
#pragma once

namespace tesra::text {

// Prepares the on-screen log and its font; -1 unless graphics has started
// and the main window exists.
int PrepareScreenLog();
// Deletes the on-screen log's font unless the font service deleted it.
void ReleaseScreenLogFont();

}  // namespace tesra::text
