// FatalExit (engine/tesra.h) ends the process after the engine's shut-down.
// The shut-down belongs to engine start-up and shut-down above every
// subsystem, which registers it here so that any layer may end the program.
#pragma once

namespace tesra::core {

// The shut-down sequence FatalExit runs with the ApiLock held; without one
// FatalExit only logs and ends the process.
void SetShutdownSequence(int (*sequence)());

}  // namespace tesra::core
