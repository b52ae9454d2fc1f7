// Internal side of engine start-up and shut-down.
#pragma once

namespace tesra::core {

// Prepares the window system for start-up: window state, desktop metrics,
// timer, random seed, character set and the main window. Returns 0 or -1.
int PrepareWindowSystem();
// The shut-down sequence run by TerminateEngine and FatalExit (lock held).
int RunShutdownSequence();

}  // namespace tesra::core
