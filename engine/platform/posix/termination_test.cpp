#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/platform/system.h"

namespace tesra::platform {
namespace {

// Waits up to timeoutMs for the child to end; true with its status when it
// did.
bool WaitForEnd(pid_t child, int timeoutMs, int* status) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (waitpid(child, status, WNOHANG) == child) return true;
    usleep(10000);
  }
  return false;
}

bool ReadByte(int fd, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    char c;
    if (read(fd, &c, 1) == 1) return true;
    usleep(10000);
  }
  return false;
}

// A program that has taken the termination request but stopped pumping
// messages: the first signal becomes the request, the second one ends it.
TEST(TerminationSignal, SecondRequestEndsAProcessThatIsNotPumping) {
  for (int first : {SIGTERM, SIGINT}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      InstallTerminationHandler();
      if (write(fds[1], "r", 1) != 1) _exit(10);
      // Busy elsewhere: the request flag is never looked at again.
      while (!TerminationRequested()) pause();
      if (write(fds[1], "t", 1) != 1) _exit(11);
      for (;;) pause();
    }
    close(fds[1]);
    ASSERT_TRUE(ReadByte(fds[0], 5000)) << "the child did not start";
    kill(child, first);
    bool requested = ReadByte(fds[0], 5000);
    int status = 0;
    bool endedByFirst = WaitForEnd(child, 200, &status);
    ASSERT_FALSE(endedByFirst) << "the first request killed the process";
    kill(child, SIGTERM);
    bool ended = WaitForEnd(child, 5000, &status);
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    close(fds[0]);
    EXPECT_TRUE(requested) << "the first signal was not taken as a request";
    ASSERT_TRUE(ended) << "a second termination request did not end the process";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
}

}  // namespace
}  // namespace tesra::platform
