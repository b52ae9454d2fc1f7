// What the user's session offers a program beside its window: the terminal
// the program was started from (its standard error).
#include "engine/platform/system.h"

#include <unistd.h>

#include <string>

namespace tesra::platform {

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
