// Input start and end of an engine without keyboard and mouse services yet.
#include "engine/core/subsystem_hooks.h"

namespace tesra::input {
int InitializeInput() { return 0; }
int TerminateInput() { return 0; }
}  // namespace tesra::input
