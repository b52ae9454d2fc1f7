/*
 * Re-runs the current executable by pointing char* arrays at locally owned argument and
 * environment strings, which must stay alive and unmoved until posix_spawn returns, and then
 * blocks until the child has ended.
 */
#include "tests/support/child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;

namespace tesra::testing {

int RunTestInChildProcess(const std::string& testName, const std::vector<std::string>& added,
                          const std::vector<std::string>& dropped) {
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + testName;
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv{self.data(), filter.data(), disabled.data(), nullptr};
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    bool drop = false;
    // Requiring '=' right after the name keeps longer names: dropping DISPLAY leaves DISPLAY_2=x
    // in place.
    for (const std::string& name : dropped)
      drop = drop || (strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=');
    if (!drop) entries.emplace_back(*e);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  // Pointers are taken only after the last insertion, because growing entries would invalidate
  // them.
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace tesra::testing
