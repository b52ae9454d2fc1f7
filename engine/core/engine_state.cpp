// The one instance of each core record.
#include "engine/core/engine_state.h"

namespace tesra::core {

namespace {
EngineSettings settings;
EngineState state;
}  // namespace

EngineSettings& Settings() { return settings; }
EngineState& State() { return state; }

}  // namespace tesra::core
