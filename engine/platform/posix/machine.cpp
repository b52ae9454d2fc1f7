// Local time, the machine probe and the debugger channel on Linux.
#include "engine/platform/system.h"

#include "engine/platform/posix/local_time.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tesra::platform {

void GetLocalTime(LocalTime* out) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalTimeOf(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000L), out);
}

// The OS line names the kernel: "Linux <release>", the build number is the
// kernel's own build count ("#1 SMP ..." gives 1) and the further text is the
// kernel's version string.
void GetOsVersion(OsVersion* version) {
  memset(version, 0, sizeof *version);
  utsname names{};
  if (uname(&names) != 0) {
    snprintf(version->name, sizeof version->name, "Unknown");
    return;
  }
  snprintf(version->name, sizeof version->name, "%.20s %.40s", names.sysname, names.release);
  const char* hash = strchr(names.version, '#');
  version->build = hash ? atoi(hash + 1) : 0;
  snprintf(version->servicePack, sizeof version->servicePack, "%s", names.version);
}

int64_t CurrentProcessId() { return static_cast<int64_t>(getpid()); }

int LogicalProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

bool GetMemoryStatus(MemoryStatus* status) {
  memset(status, 0, sizeof *status);
  if (FILE* meminfo = fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    while (fgets(line, sizeof line, meminfo)) {
      if (sscanf(line, "MemTotal: %llu kB", &kb) == 1) status->totalPhysical = kb * 1024ull;
      if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) status->availablePhysical = kb * 1024ull;
    }
    fclose(meminfo);
  }
  if (status->totalPhysical == 0) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    status->totalPhysical = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    status->availablePhysical = static_cast<uint64_t>(info.freeram) * info.mem_unit;
  }
  return status->totalPhysical != 0;
}

// Linux has no OEM code page; the engine's texts are Shift-JIS, so the probe
// answers with the Japanese code page.
int OemCodePage() { return 932; }

namespace {
bool ReadTracerPid() {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return false;
  char line[256];
  int tracer = 0;
  while (fgets(line, sizeof line, status)) {
    if (sscanf(line, "TracerPid: %d", &tracer) == 1) break;
  }
  fclose(status);
  return tracer != 0;
}

// Every log line and library message asks; the answer is read from /proc at
// most once a second, so a debugger attached later is still noticed soon.
bool DebuggerAttached() {
  static std::atomic<uint32_t> checkedAt{0};
  static std::atomic<bool> attached{false};
  static std::atomic<bool> known{false};
  uint32_t now = MillisecondClock();
  if (!known.load() || now - checkedAt.load() >= 1000) {
    attached.store(ReadTracerPid());
    checkedAt.store(now);
    known.store(true);
  }
  return attached.load();
}
}  // namespace

// Linux has no debugger output channel; while a debugger (gdb, strace) is
// attached the text goes to standard error, where the debugger shows it.
void DebuggerOutput(const char* text) {
  if (!text || !*text) return;
  if (!DebuggerAttached()) return;
  fputs(text, stderr);
}

}  // namespace tesra::platform
