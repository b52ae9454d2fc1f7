// FatalExit and FatalExitFormat: the text goes to the log, the engine is
// shut down (when it was started) and the process ends with -1.
#include "engine/core/fatal_exit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/core/api_lock.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {
int (*shutdownSequence)() = nullptr;
}  // namespace

void SetShutdownSequence(int (*sequence)()) { shutdownSequence = sequence; }

}  // namespace tesra::core

using namespace tesra::core;

extern "C" void FatalExit(const char* text) {
  LogWrite(text ? text : "");
  LogWrite("\n");
  EnterApi();
  if (shutdownSequence) shutdownSequence();
  LeaveApi();
  TearDownApiLock();
  exit(-1);
}

extern "C" void FatalExitFormat(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer, sizeof buffer, format ? format : "", args);
  va_end(args);
  if (written < 0) buffer[0] = '\0';
  FatalExit(buffer);
}
