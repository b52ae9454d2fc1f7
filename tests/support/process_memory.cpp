/*
 * Scans the process's status lines for the peak figure; -1 also results when no line has it.
 */
#include "tests/support/process_memory.h"

#include <fstream>
#include <string>

namespace tesra::testing {

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace tesra::testing
