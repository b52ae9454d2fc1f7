// Termination requests: the signals a desktop session or a terminal sends to
// end a program become a flag the message processing turns into a close
// request, as a window system's own close message would. A program that has
// stopped pumping messages never reads that flag, so a second request ends
// the process the way the signal does by default.
#include "engine/platform/system.h"

#include <signal.h>

#include <atomic>

namespace tesra::platform {

namespace {
std::atomic<bool> terminationRequested{false};

void OnTerminationSignal(int signalNumber) {
  if (!terminationRequested.exchange(true)) return;
  // The signal stays blocked until this handler returns; then it is
  // delivered again with its default action.
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}
}  // namespace

void InstallTerminationHandler() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // One request at a time: a second signal of another kind waits until the
  // first one has been recorded.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool TerminationRequested() { return terminationRequested.load(); }

}  // namespace tesra::platform
