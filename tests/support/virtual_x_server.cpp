/*
 * Spawns Xvfb as a child process, blocks until it reports its display number through a pipe, and
 * ends and reaps the child in the destructor.
 */
#include "tests/support/virtual_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tesra::testing {

bool VirtualXServer::Start(int width, int height) {
  // Xvfb tells its display number on this pipe once it is ready.
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::string fd = std::to_string(fds[1]);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                        screen.c_str(), "-nolisten",  "tcp",      nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its own write end, since otherwise the read loop below would never see end
  // of file when Xvfb exits without reporting a number.
  close(fds[1]);
  if (failed) {
    close(fds[0]);
    pid_ = 0;
    return false;
  }
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // Nothing read means no display came up; pid_ stays set, so the destructor still collects the
  // child.
  if (number.empty()) return false;
  display_ = ":" + number;
  return true;
}

VirtualXServer::~VirtualXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace tesra::testing
