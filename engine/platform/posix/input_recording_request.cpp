// The user's request to record or replay input, read from the environment
// variables TESRA_RECORD and TESRA_REPLAY (each a file path).
#include <cstdio>
#include <cstdlib>

#include "engine/platform/system.h"

namespace tesra::platform {

void UserInputRecordingRequest(char* recordPath, char* replayPath, size_t size) {
  if (!size) return;
  const char* record = getenv("TESRA_RECORD");
  const char* replay = getenv("TESRA_REPLAY");
  if (recordPath) snprintf(recordPath, size, "%s", record ? record : "");
  if (replayPath) snprintf(replayPath, size, "%s", replay ? replay : "");
}

}  // namespace tesra::platform
