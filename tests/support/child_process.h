// Runs one (disabled) test of this very test program in a child process,
// for tests that need a second copy of a program beside the running one.
#pragma once

#include <string>
#include <vector>

namespace tesra::testing {

// Starts /proc/self/exe with --gtest_filter=testName and disabled tests
// allowed, with this process's environment minus the variables named in
// dropped and plus the NAME=value entries of added, and waits for it. The
// child's exit code, or -1 when it could not start or did not exit.
int RunTestInChildProcess(const std::string& testName, const std::vector<std::string>& added,
                          const std::vector<std::string>& dropped = {});

}  // namespace tesra::testing
