// The user's request for the frame overlay, read from the environment
// variable TESRA_OVERLAY.
#include <cstdlib>
#include <cstring>

#include "engine/platform/frame_overlay_request.h"

namespace tesra::platform {

bool UserFrameOverlayRequest() {
  const char* text = getenv("TESRA_OVERLAY");
  return text && strcmp(text, "1") == 0;
}

}  // namespace tesra::platform
