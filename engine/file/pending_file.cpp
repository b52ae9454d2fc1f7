// File-access start-up calls of an engine without its stream table yet: the
// working directory is read and set directly.
#include <cstring>

#include "engine/core/subsystem_hooks.h"
#include "engine/platform/system.h"

namespace tesra::file {

void InstallBuiltInStreamFunctions() {}
void InstallStreamReaders() {}
int GetDirectory(char* buffer256) {
  if (!platform::GetWorkingDirectory(buffer256, 256)) {
    buffer256[0] = '\0';
    return -1;
  }
  return 0;
}
int SetDirectory(const char* path) { return platform::SetWorkingDirectory(path) ? 0 : -1; }
void ReleaseIdleArchives() {}

}  // namespace tesra::file
