// The engine-wide records of the core: the settings kept across start-ups
// (EngineSettings) and the state that every start-up resets (EngineState).
#pragma once

#include <cstdint>

#include "engine/platform/system.h"

namespace tesra::core {

// The screen size of a start-up that asked for none: the main window is made
// for it and graphics starts (and, as a last resort, restarts) with it.
constexpr int kDefaultScreenWidth = 640;
constexpr int kDefaultScreenHeight = 480;

// Operating-system codes (EngineSettings::osVersionCode) that the engine
// compares against: from Windows 2000 on the memory status is read, from
// Vista on the display and input paths of the newer systems are taken.
constexpr int kOsVersionWindows2000 = 0x106;
constexpr int kOsVersionVista = 0x108;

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
  int osVersionCode;  // 0 until the probe; kOsVersionVista on this platform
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
