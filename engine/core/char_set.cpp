// The engine-wide form of the lead-byte rule.
#include "engine/core/char_set.h"

#include "engine/core/engine_state.h"

namespace tesra::core {

bool IsLeadByte(unsigned char byte) { return IsLeadByte(byte, Settings().engineCharSet); }

}  // namespace tesra::core
