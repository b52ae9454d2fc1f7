// Internal side of engine start-up and shut-down.
#pragma once

namespace tesra::core {

// The window-system preparation (start-up step 14). Returns 0 or -1.
int PrepareWindowSystem();
// The shut-down sequence run by TerminateEngine and FatalExit (lock held).
int RunShutdownSequence();

}  // namespace tesra::core
