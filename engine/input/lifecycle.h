// The input subsystem's calls for engine start-up, shut-down, the message
// processing and the graphics restore.
#pragma once

namespace tesra::input {

// Starts keyboard and mouse: 0, or -1 when the keyboard notification cannot
// be set up.
int InitializeInput();
int TerminateInput();
// Re-reads the key-state table (at most once per millisecond, only on the
// thread holding the ApiLock); 1 when it was re-read, else 0.
int RefreshKeyboard();
// Acquires the input devices again after the window became active.
void ReacquireInput();

}  // namespace tesra::input
