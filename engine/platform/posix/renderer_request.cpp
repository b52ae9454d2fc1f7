// The user's choice of render path, read from the environment variable
// TESRA_RENDERER ("hardware" or "software", in any case).
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "engine/platform/gpu_device.h"

namespace tesra::platform {

RendererRequest UserRendererRequest(char* value, size_t valueSize) {
  if (value && valueSize) value[0] = '\0';
  const char* text = getenv("TESRA_RENDERER");
  if (!text || !*text) return RendererRequest::None;
  if (strcasecmp(text, "hardware") == 0) return RendererRequest::Hardware;
  if (strcasecmp(text, "software") == 0) return RendererRequest::Software;
  if (value && valueSize) snprintf(value, valueSize, "%s", text);
  return RendererRequest::Unknown;
}

}  // namespace tesra::platform
