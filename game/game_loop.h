// The body of the process entry: start the engine, run the frame loop around
// the controller, shut down.
#pragma once

// Returns the process exit code: 0, or 1 when the engine could not start.
int RunGame();
