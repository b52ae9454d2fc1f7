// The machine probe: operating system, processor and its clock, memory, and
// whether the performance counter or the millisecond clock is the finer time
// source.
#include "engine/core/system_info.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/core/runtime_libraries.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"
#include "engine/time/clock.h"

namespace tesra::core {

namespace {

// Probes the machine, logs what it finds and stores it in Settings() and State().
// WriteSystemInformation reads the processor features before any timing, because the stamp rate is
// measured only when the time-stamp counter bit is set, and then passes that rate to the time
// module. ChooseTimer races the performance counter against the millisecond clock and passes its
// verdict on in the same way. LogMemoryStatus depends on the OS code that WriteSystemInformation
// stores. Both timing measurements busy-wait, so the caller is held up meanwhile.
uint32_t MillisecondsNow() {
  const BoundLibraries& libs = Libraries();
  return libs.timeGetTime ? libs.timeGetTime() : platform::MillisecondClock();
}

// On false the caller's struct may be unwritten, so callers pass a zeroed one and periodMin then
// reads 0.
bool ReadTimerCaps(TimeCaps* caps) {
  const BoundLibraries& libs = Libraries();
  if (!libs.timeGetDevCaps) return false;
  return libs.timeGetDevCaps(caps, sizeof *caps) == 0;
}

// Grades the processor in cpu.level: 0 without CPUID, 1 with CPUID but no MMX, 3 with MMX, 4 with
// SSE as well, 5 with SSE2 as well. The grades are cumulative, so SSE2 without SSE would stay at
// 3.
void ProbeProcessor(CpuFeatures& cpu) {
  memset(&cpu, 0, sizeof cpu);
  if (!platform::HasCpuId()) return;
  cpu.level = 1;
  uint32_t regs[4];
  platform::CpuId(0, regs);
  uint32_t highest = regs[0];
  // CPUID leaf 0 returns the vendor text in EBX, EDX, ECX order, while regs holds EAX, EBX, ECX,
  // EDX; hence the indices 1, 3, 2.
  memcpy(cpu.vendor + 0, &regs[1], 4);
  memcpy(cpu.vendor + 4, &regs[3], 4);
  memcpy(cpu.vendor + 8, &regs[2], 4);
  cpu.vendor[12] = '\0';
  uint32_t features = 0;
  if (highest >= 1) {
    platform::CpuId(1, regs);
    features = regs[3];
  }
  cpu.timeStampCounter = (features >> 4) & 1;
  platform::CpuId(0x80000000u, regs);
  // Leaf 0x80000000 reports the highest extended leaf. The name needs the three leaves up to
  // 0x80000004, 16 bytes each; without them brand stays empty and its log line is skipped.
  if (regs[0] >= 0x80000004u) {
    for (uint32_t i = 0; i < 3; ++i) {
      platform::CpuId(0x80000002u + i, regs);
      memcpy(cpu.brand + 16 * i, regs, 16);
    }
    cpu.brand[48] = '\0';
  }
  bool mmx = (features >> 23) & 1;
  bool sse = (features >> 25) & 1;
  bool sse2 = (features >> 26) & 1;
  if (mmx) {
    cpu.level = 3;
    if (sse) {
      cpu.level = 4;
      if (sse2) cpu.level = 5;
    }
  }
}

// The time-stamp counter read together with the performance counter. The
// pair stands for one instant only when nothing came between the two counter
// reads around the stamp; a pair the thread was interrupted in is read again,
// and the narrowest of a few is kept.
struct ClockPair {
  uint64_t stamp;
  uint64_t counter;
};

ClockPair ReadClockPair(uint64_t counterFrequency) {
  // A 10 MHz counter gives 10000000 / 500000 + 1 = 21 ticks. The added 1 keeps the limit above
  // zero for slow counters.
  const uint64_t narrowEnough = counterFrequency / 500000 + 1;  // 2 us
  ClockPair best{0, 0};
  uint64_t bestWidth = UINT64_MAX;
  // The attempt limit guarantees an end on a busy machine; the narrowest pair so far is then
  // returned.
  for (int attempt = 0; attempt < 32; ++attempt) {
    uint64_t before = platform::CounterValue();
    uint64_t stamp = platform::ReadTimeStampCounter();
    uint64_t after = platform::CounterValue();
    uint64_t width = after - before;
    if (width < bestWidth) {
      bestWidth = width;
      // The midpoint is at most about half the width away from the moment the stamp was read.
      best = ClockPair{stamp, before + width / 2};
    }
    if (width <= narrowEnough) break;
  }
  return best;
}

}  // namespace

uint64_t MeasureTimeStampRate() {
  if (!platform::HasTimeStampCounter()) return 0;
  uint64_t frequency = platform::CounterFrequency();
  if (frequency == 0) {
    // Only the millisecond clock: a tenth of a second on it.
    uint64_t first = platform::ReadTimeStampCounter();
    uint32_t start = MillisecondsNow();
    // Unsigned subtraction keeps the wait correct when the 32-bit clock wraps: from 0xFFFFFFF0 to
    // 0x54 is still 100.
    while (MillisecondsNow() - start < 100) {
    }
    return (platform::ReadTimeStampCounter() - first) * 10;
  }
  // On a fine counter with both ends read as pairs, 10 ms measure the rate to
  // a few parts in a hundred thousand, finer than 100 ms on the millisecond
  // clock (one part in a hundred) and a tenth of the wait.
  ClockPair first = ReadClockPair(frequency);
  // At 10 MHz the span is 100000 ticks, or 10 ms. A counter slower than 100 Hz would give 0, so at
  // least one tick is required.
  const uint64_t span = frequency / 100 > 0 ? frequency / 100 : 1;
  while (platform::CounterValue() - first.counter < span) {
  }
  ClockPair last = ReadClockPair(frequency);
  uint64_t elapsed = last.counter - first.counter;
  if (elapsed == 0) return 0;
  // Divides by the ticks that really passed, not by span, since the loop and the second pair
  // overshoot it. For example, 30000000 stamps over 100000 ticks at 10 MHz give 3000000000 per
  // second.
  double rate = static_cast<double>(last.stamp - first.stamp) * static_cast<double>(frequency) /
                static_cast<double>(elapsed);
  return static_cast<uint64_t>(rate + 0.5);
}

void WriteSystemInformation() {
  EngineSettings& settings = Settings();
  LogWrite("\203V\203X\203e\203\200\202\314\217\356\225\361\202\360\217o\227\315\202\265\202\334\202\267\n");  // システムの情報を出力します\n
  LogIndentIn();
  LogWriteFormat("\202s\202d\202r\202q\202` Ver%s", "3.05");  // ＴＥＳＲＡ Ver%s

  settings.logicalProcessorCount = platform::LogicalProcessorCount();
  LogWriteFormat("\230_\227\235\203v\203\215\203Z\203b\203T\202\314\220\224 : %d",  // 論理プロセッサの数 : %d
                 settings.logicalProcessorCount);

  LogWrite("\202n\202r  ");  // ＯＳ
  platform::OsVersion os{};
  platform::GetOsVersion(&os);
  // The stored code is the fixed platform constant; the name and build read from the system go
  // only into the log line.
  settings.osVersionCode = kPlatformOsVersionCode;
  char osLine[400];
  snprintf(osLine, sizeof osLine, "%s ( Build %d %s )", os.name, os.build, os.servicePack);
  LogWriteFormat("%s", osLine);

  TimeCaps caps{};
  if (ReadTimerCaps(&caps)) {
    State().timerMinPeriod = caps.periodMin;
    // The finer period is requested before the rate measurement, which may fall back on
    // timeGetTime. It stays in force after this function returns, and timeEndPeriod must be given
    // the same value, which State() keeps.
    if (Libraries().timeBeginPeriod) Libraries().timeBeginPeriod(caps.periodMin);
  }

  CpuFeatures& cpu = settings.cpu;
  ProbeProcessor(cpu);
  if (cpu.timeStampCounter) {
    cpu.timeStampTicksPerSecond = MeasureTimeStampRate();
    // Whole megahertz, truncated.
    double mhz = std::trunc(static_cast<double>(cpu.timeStampTicksPerSecond) / 1000000.0);
    LogWriteFormat("\202b\202o\202t\223\256\215\354\221\254\223x\201F\221\345\221\314%.2fGHz",  // ＣＰＵ動作速度：大体%.2fGHz
                   mhz / 1000.0);
  }

  // The default case covers levels 3 to 5, and its lines add up: level 5 logs MMX, SSE and SSE2.
  // The mmx flag is set here, not in ProbeProcessor.
  switch (cpu.level) {
    case 0:
      LogWrite("\202b\202o\202t\202h\202c\226\275\227\337\202\315\216g\202\246\202\334\202\271\202\361\n");  // ＣＰＵＩＤ命令は使えません\n
      break;
    case 1:
      LogWrite("\202l\202l\202w\202\315\216g\202\246\202\334\202\271\202\361\n");  // ＭＭＸは使えません\n
      break;
    default:
      LogWrite("\202l\202l\202w\226\275\227\337\202\360\216g\227p\202\265\202\334\202\267\n");  // ＭＭＸ命令を使用します\n
      cpu.mmx = 1;
      if (cpu.level >= 4) {
        LogWrite("\202r\202r\202d\226\275\227\337\202\252\216g\227p\211\302\224\\\202\305\202\267\n");  // ＳＳＥ命令が使用可能です\n
      }
      if (cpu.level >= 5) {
        LogWrite("\202r\202r\202d\202Q\226\275\227\337\202\252\216g\227p\211\302\224\\\202\305\202\267\n");  // ＳＳＥ２命令が使用可能です\n
      }
      break;
  }

  if (cpu.level >= 1) {
    LogWrite("\202b\202o\202t\203x\203\223\203_\201F");  // ＣＰＵベンダ：
    // The fifth byte stays zero and terminates each four-character piece.
    char piece[5] = {};
    for (int i = 0; i < 3; ++i) {
      memcpy(piece, cpu.vendor + 4 * i, 4);
      LogWrite(piece);
    }
    LogWrite("\n");
    if (cpu.brand[0] != '\0') {
      LogWriteFormat("\202b\202o\202t\226\274\201F%s", cpu.brand);  // ＣＰＵ名：%s
    }
  }
  // Also called without a counter; the rate is then the 0 left by the memset in ProbeProcessor.
  time::SetTimeStampCounter(cpu.timeStampCounter != 0, cpu.timeStampTicksPerSecond);
  LogIndentOut();
}

// Must run after WriteSystemInformation has stored osVersionCode, or the first test may end it. A
// reported total of zero counts as a failed query and logs nothing.
void LogMemoryStatus() {
  if (Settings().osVersionCode < kOsVersionWindows2000) return;
  platform::MemoryStatus status{};
  if (!platform::GetMemoryStatus(&status) || status.totalPhysical == 0) return;
  double total = static_cast<double>(status.totalPhysical) / 1048576.0;
  double available = static_cast<double>(status.availablePhysical) / 1048576.0;
  LogWriteFormat("\203\201\203\202\203\212\221\215\227\312:%.2fMB  \213\363\202\253\203\201\203\202\203\212\227\314\210\346:%.2fMB ",  // メモリ総量:%.2fMB  空きメモリ領域:%.2fMB
                 total, available);
  char debuggerLine[64];
  snprintf(debuggerLine, sizeof debuggerLine, "%.2fMB\n", available);
  platform::DebuggerOutput(debuggerLine);
}

// Counts how often each clock is seen to change and rejects the performance counter only if the
// millisecond clock changed more often. With no counter the race is skipped and the time module is
// told it is unusable.
void ChooseTimer() {
  uint64_t frequency = platform::CounterFrequency();
  bool usable = frequency != 0;
  TimeCaps caps{};
  ReadTimerCaps(&caps);
  if (usable) {
    LogWrite("\203^\203C\203}\201[\202\314\220\270\223x\202\360\214\237\215\270\202\265\202\334\202\267\n");  // タイマーの精度を検査します\n
    uint32_t lastMilliseconds = MillisecondsNow();
    uint64_t lastCounter = platform::CounterValue();
    uint32_t start = lastMilliseconds;
    int counterChanges = 0;
    int millisecondChanges = 0;
    // Ends at 60 changes of either clock or after a second, so a stopped clock cannot hang it.
    // Each pass counts at most one change per clock, so a fine counter can reach 60 before the
    // millisecond clock has moved much.
    for (;;) {
      if (counterChanges >= 60) break;
      if (MillisecondsNow() - start >= 1000) break;
      uint64_t counter = platform::CounterValue();
      if (counter != lastCounter) {
        ++counterChanges;
        lastCounter = counter;
      }
      uint32_t milliseconds = MillisecondsNow();
      if (milliseconds != lastMilliseconds) {
        ++millisecondChanges;
        lastMilliseconds = milliseconds;
      }
      if (millisecondChanges >= 60) break;
    }
    LogWriteFormat("\220\270\223x\214\213\211\312 \215X\220V\211\361\220\224 \203}\203\213\203`\203\201\203f\203B\203A\203^\203C\203}\201[\201F%d  \203p\203t\203H\201[\203}\203\223\203X\203J\203E\203\223\203^\201[\201F%d",  // 精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d
                   millisecondChanges, counterChanges);
    LogWrite(" ");
    // A tie keeps the performance counter; for example, 60 millisecond changes against 20 counter
    // changes would reject it.
    if (millisecondChanges > counterChanges) {
      LogWriteFormat("Multi Media Timer \202\360\216g\227p\202\265\202\334\202\267 Timer \220\270\223x : %d.00 ms ",  // Multi Media Timer を使用します Timer 精度 : %d.00 ms
                     static_cast<int>(caps.periodMin));
      usable = false;
    } else {
      LogWriteFormat("\203p\203t\203H\201[\203}\203\223\203X\203J\203E\203\223\203^\201[\202\360\216g\227p\202\265\202\334\202\267 \203^\203C\203}\201[\220\270\223x : %lf KHz ",  // パフォーマンスカウンターを使用します タイマー精度 : %lf KHz
                     static_cast<double>(frequency) / 1000.0);
    }
    LogWrite(" ");
  }
  State().performanceCounterUsable = usable;
  time::SetPerformanceCounter(usable, frequency);
}

}  // namespace tesra::core
