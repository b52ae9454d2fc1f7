// Whether the user asked for the frame overlay from outside the game: the
// environment variable TESRA_OVERLAY=1.
#pragma once

namespace tesra::platform {

// True when TESRA_OVERLAY is 1 (any other value, or none, is false).
bool UserFrameOverlayRequest();

}  // namespace tesra::platform
