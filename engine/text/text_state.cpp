// The text subsystem's one state record.
#include "engine/text/font_record.h"

namespace tesra::text {

namespace {
TextState textState{};
}  // namespace

TextState& State() { return textState; }

}  // namespace tesra::text
