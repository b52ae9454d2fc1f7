// The user's choice of shared picture textures, read from the environment
// variable TESRA_ATLAS.
#include <cstdlib>
#include <cstring>

#include "engine/platform/image_atlas_request.h"

namespace tesra::platform {

bool UserImageAtlasRequest() {
  const char* text = getenv("TESRA_ATLAS");
  return !(text && strcmp(text, "0") == 0);
}

}  // namespace tesra::platform
