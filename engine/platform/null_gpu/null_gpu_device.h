// What the null device saw of texture locks, for tests of the writers that
// lock (gpu_device.h has the rest of the null device's test calls).
#pragma once

#include "engine/platform/window.h"

namespace tesra::platform::null_render_device {

// The rectangle the last LockTexture of a null device locked (the whole
// level when it was given none).
WindowRect LastTextureLock();

}  // namespace tesra::platform::null_render_device
