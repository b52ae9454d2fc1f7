// Whether the user switched the shared picture textures off from outside
// the game: the environment variable TESRA_ATLAS=0 (for comparing frames
// and timings with every picture in textures of its own).
#pragma once

namespace tesra::platform {

// False when TESRA_ATLAS is 0; true for any other value or none.
bool UserImageAtlasRequest();

}  // namespace tesra::platform
