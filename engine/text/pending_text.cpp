// The on-screen log of an engine without fonts yet: it cannot be prepared.
#include "engine/core/subsystem_hooks.h"

namespace tesra::text {
int PrepareScreenLog() { return -1; }
void ReleaseScreenLogFont() {}
}  // namespace tesra::text
