// What one frame costs the thread that draws it, split between the engine
// and the OpenGL driver, for the benchmarks of the render device.
//
// libepoxy calls through one global pointer per function; a counter put in
// that pointer's place sees every call the device makes and takes the
// thread's CPU time around it. What the thread spent outside those calls is
// the engine's side (with the benchmark loop and, on the virtual desktop,
// the copy of the presented frame into the virtual window, both small).
// The two clock reads around each call cost CPU themselves: about one read
// lands inside the call and one outside, so one read's cost (measured at
// start) is taken off each side per call.
//
// The heap calls of the drawing thread are counted too, split by whether
// they came from inside an OpenGL call (the driver's) or not (the engine's,
// tracked allocator included, since it takes its blocks from malloc).
//
// Reading the thread's CPU clock costs a system call (over a microsecond
// on a virtual machine), two per OpenGL call; TESRA_BENCH_GL_METER=0 leaves
// the OpenGL calls unmetered, for a profiler's view of the frame.
//
// Include it in one translation unit of a program only: it defines malloc,
// calloc and realloc for the whole program.
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace tesra::bench {

inline int64_t ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline int64_t ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Per thread, so that llvmpipe's own threads and SDL's do not count.
struct ThreadTally {
  uint64_t glCalls = 0;
  int64_t glCpu = 0;  // nanoseconds inside OpenGL calls
  int glDepth = 0;    // inside an OpenGL call (a driver may call back in)
  uint64_t engineHeapCalls = 0;
  uint64_t driverHeapCalls = 0;
};
inline constinit thread_local ThreadTally tally;

inline void CountHeapCall() {
  if (tally.glDepth > 0)
    tally.driverHeapCalls += 1;
  else
    tally.engineHeapCalls += 1;
}

template <auto* Slot, typename F>
struct GlMeter;
template <auto* Slot, typename R, typename... A>
struct GlMeter<Slot, R (*)(A...)> {
  static inline R (*real)(A...) = nullptr;
  static R Call(A... a) {
    tally.glCalls += 1;
    tally.glDepth += 1;
    int64_t start = ThreadCpuNanoseconds();
    if constexpr (std::is_void_v<R>) {
      real(a...);
      tally.glCpu += ThreadCpuNanoseconds() - start;
      tally.glDepth -= 1;
      Reinstall();
    } else {
      R r = real(a...);
      tally.glCpu += ThreadCpuNanoseconds() - start;
      tally.glDepth -= 1;
      Reinstall();
      return r;
    }
  }
  // A pointer that still held epoxy's resolver is put back in place after
  // the call that resolved it.
  static void Reinstall() {
    if (*Slot != &Call) {
      real = *Slot;
      *Slot = &Call;
    }
  }
  static void Install() {
    if (*Slot != &Call) Reinstall();
  }
};

inline bool GlMeterWanted() {
  const char* wanted = getenv("TESRA_BENCH_GL_METER");
  return !wanted || strcmp(wanted, "0") != 0;
}

#define TESRA_METER_GL(name) GlMeter<&epoxy_##name, decltype(epoxy_##name)>::Install()

// Every OpenGL function the device calls while drawing and presenting.
inline void MeterGlCalls() {
  TESRA_METER_GL(glActiveTexture);
  TESRA_METER_GL(glBindBuffer);
  TESRA_METER_GL(glBindFramebuffer);
  TESRA_METER_GL(glBindSampler);
  TESRA_METER_GL(glBindTexture);
  TESRA_METER_GL(glBindVertexArray);
  TESRA_METER_GL(glBlendEquation);
  TESRA_METER_GL(glBlendFunc);
  TESRA_METER_GL(glBlitFramebuffer);
  TESRA_METER_GL(glBufferData);
  TESRA_METER_GL(glBufferSubData);
  TESRA_METER_GL(glClear);
  TESRA_METER_GL(glClearColor);
  TESRA_METER_GL(glClearDepth);
  TESRA_METER_GL(glColorMask);
  TESRA_METER_GL(glDepthFunc);
  TESRA_METER_GL(glDepthMask);
  TESRA_METER_GL(glDisable);
  TESRA_METER_GL(glDisableVertexAttribArray);
  TESRA_METER_GL(glDrawArrays);
  TESRA_METER_GL(glEnable);
  TESRA_METER_GL(glEnableVertexAttribArray);
  TESRA_METER_GL(glGetError);
  TESRA_METER_GL(glGetIntegerv);
  TESRA_METER_GL(glMapBufferRange);
  TESRA_METER_GL(glPixelStorei);
  TESRA_METER_GL(glReadPixels);
  TESRA_METER_GL(glSamplerParameterf);
  TESRA_METER_GL(glSamplerParameteri);
  TESRA_METER_GL(glScissor);
  TESRA_METER_GL(glTexSubImage2D);
  TESRA_METER_GL(glUniform1f);
  TESRA_METER_GL(glUniform1i);
  TESRA_METER_GL(glUniform2f);
  TESRA_METER_GL(glUnmapBuffer);
  TESRA_METER_GL(glUseProgram);
  TESRA_METER_GL(glVertexAttrib2f);
  TESRA_METER_GL(glVertexAttrib4f);
  TESRA_METER_GL(glVertexAttribPointer);
  TESRA_METER_GL(glViewport);
}

// The CPU cost of one clock read on this thread, the median of a few runs.
inline int64_t ClockReadCost() {
  int64_t best[5];
  for (int64_t& cost : best) {
    constexpr int kReads = 2000;
    int64_t start = ThreadCpuNanoseconds(), last = start;
    for (int i = 0; i < kReads; ++i) last = ThreadCpuNanoseconds();
    cost = (last - start) / kReads;
  }
  for (int i = 1; i < 5; ++i)
    for (int j = i; j > 0 && best[j] < best[j - 1]; --j) std::swap(best[j], best[j - 1]);
  return best[2];
}

// Sums the frames between Begin and End; Report puts per-frame figures in
// the benchmark's counters. Meter the GL calls (MeterGlCalls) after the
// first frame, which resolves the entry points.
class FrameMeter {
 public:
  FrameMeter() : clockCost_(ClockReadCost()) {}

  void Begin() {
    start_ = tally;
    cpuStart_ = ThreadCpuNanoseconds();
    faultStart_ = ThreadMinorFaults();
  }
  void End() {
    cpu_ += ThreadCpuNanoseconds() - cpuStart_;
    faults_ += ThreadMinorFaults() - faultStart_;
    glCalls_ += tally.glCalls - start_.glCalls;
    glCpu_ += tally.glCpu - start_.glCpu;
    engineHeap_ += tally.engineHeapCalls - start_.engineHeapCalls;
    driverHeap_ += tally.driverHeapCalls - start_.driverHeapCalls;
    frames_ += 1;
  }

  void Report(benchmark::State& state) const {
    if (frames_ == 0) return;
    const double frames = static_cast<double>(frames_);
    const double clocks = static_cast<double>(glCalls_) * static_cast<double>(clockCost_);
    const double gl = static_cast<double>(glCpu_) - clocks;
    const double engine = static_cast<double>(cpu_) - static_cast<double>(glCpu_) - clocks;
    state.counters["thread_cpu_ms"] = static_cast<double>(cpu_) / frames / 1e6;
    state.counters["minor_faults"] = static_cast<double>(faults_) / frames;
    if (glCalls_ == 0) return;  // not metered: nothing tells the two sides apart
    state.counters["engine_cpu_ms"] = engine / frames / 1e6;
    state.counters["gl_cpu_ms"] = gl / frames / 1e6;
    state.counters["gl_calls"] = static_cast<double>(glCalls_) / frames;
    state.counters["engine_heap_calls"] = static_cast<double>(engineHeap_) / frames;
    state.counters["driver_heap_calls"] = static_cast<double>(driverHeap_) / frames;
    state.counters["clock_read_ns"] = static_cast<double>(clockCost_);
  }

  uint64_t GlCalls() const { return glCalls_; }

 private:
  int64_t clockCost_;
  ThreadTally start_{};
  int64_t cpuStart_ = 0, faultStart_ = 0;
  int64_t cpu_ = 0, faults_ = 0, glCpu_ = 0;
  uint64_t glCalls_ = 0, engineHeap_ = 0, driverHeap_ = 0, frames_ = 0;
};

}  // namespace tesra::bench

extern "C" {
void* malloc(size_t size) {
  tesra::bench::CountHeapCall();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  tesra::bench::CountHeapCall();
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  tesra::bench::CountHeapCall();
  return __libc_realloc(block, size);
}
}
