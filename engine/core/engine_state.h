// The engine-wide records of the core: the settings kept across start-ups
// (EngineSettings) and the state that every start-up resets (EngineState).
#pragma once

#include <cstdint>

#include "engine/platform/system.h"

namespace tesra::core {

// Processor features found by the machine probe.
struct CpuFeatures {
  int level;  // 0 no CPUID, 1 CPUID, 3 MMX, 4 SSE, 5 SSE2
  int mmx;
  int timeStampCounter;
  uint64_t timeStampTicksPerSecond;
  char vendor[13];
  char brand[49];
};

// The settings of the foundation and those several subsystems read, which
// may be made before InitializeEngine, and facts found earlier in the same
// start-up. They survive every start-up and shut-down. The main window,
// graphics and the file subsystem keep their own settings in their records.
struct EngineSettings {
  int windowMode;  // 1 window, 0 full screen (the default); ChangeWindowMode

  // log: the folder (the start folder unless a test gives one), the file
  // name chosen at start-up, and SetLogOutput, SetLogTimeStamps and
  // SetLogDatedFileName
  char logFolder[platform::kMaxPath];
  char logFileName[256];
  int logOff, logTimeStampsOff, logDatedName;
  uint32_t logStartTime;

  // machine probe
  int osVersionCode;
  int logicalProcessorCount;
  CpuFeatures cpu;
  int engineCharSet;
  int engineCodePage;

  int engineStarting;
};

// State that every start-up rebuilds.
struct EngineState {
  int engineInitialised;
  int quitRequested;
  uint32_t mainThreadId;
  int desktopWidth, desktopHeight, desktopDepth;
  int comInitialised;
  int performanceCounterUsable;
  uint32_t timerMinPeriod;
  int screenLogFontDeleted;
};

EngineSettings& Settings();
EngineState& State();

}  // namespace tesra::core
