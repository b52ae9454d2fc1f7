// Termination requests: the signals a desktop session or a terminal sends to
// end a program become a flag the message processing turns into a close
// request, as a window system's own close message would.
#include "engine/platform/system.h"

#include <signal.h>

#include <atomic>

namespace tesra::platform {

namespace {
std::atomic<bool> terminationRequested{false};

void OnTerminationSignal(int) { terminationRequested.store(true); }
}  // namespace

void InstallTerminationHandler() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool TerminationRequested() { return terminationRequested.load(); }

}  // namespace tesra::platform
