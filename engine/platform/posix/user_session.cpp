// What the user's session offers a program beside its window: the folder for
// state data that outlives a run, and the terminal the program was started
// from (its standard error).
#include "engine/platform/system.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tesra::platform {

bool GetUserStateFolder(char* out, size_t size) {
  if (!out || size == 0) return false;
  std::string folder;
  // A relative XDG_STATE_HOME is invalid and is ignored.
  const char* state = getenv("XDG_STATE_HOME");
  const char* home = getenv("HOME");
  if (state && state[0] == '/') {
    folder = state;
  } else if (home && home[0] == '/') {
    folder = std::string(home) + "/.local/state";
  } else {
    return false;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.size() + 1 > size) return false;
  memcpy(out, folder.c_str(), folder.size() + 1);
  return true;
}

void WriteStandardError(const char* text) {
  std::string line = text ? text : "";
  line += '\n';
  // The whole line in one call where the system takes it, so that it is not
  // split among other programs' output.
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace tesra::platform
