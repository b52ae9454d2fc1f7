// The engine-wide records of the core: the settings kept across start-ups
// (EngineSettings) and the state that every start-up resets (EngineState).
#pragma once

#include <cstdint>

#include "engine/platform/system.h"

namespace tesra::core {

// Processor features found by the machine probe.
struct CpuFeatures {
  int level;            // 0 no CPUID, 1 CPUID, 3 MMX, 4 SSE, 5 SSE2
  int mmx;
  int timeStampCounter;
  uint64_t timeStampTicksPerSecond;
  char vendor[13];
  char brand[49];
};

// Settings that may be made before InitializeEngine and facts found earlier
// in the same start-up. They survive the reset of the window-system state.
struct EngineSettings {
  // window
  int windowMode;           // 1 window, 0 full screen (the default)
  int windowStylePreset;
  char windowTitle[256];
  char windowClassName[256];
  int iconResourceId;
  void* menuHandle;
  void* acceleratorTable;
  void* windowRegion;
  double windowSizeScaleX = 1.0;
  double windowSizeScaleY = 1.0;
  int clientSizeOverride;
  int clientWidthOverride, clientHeightOverride;
  int positionOverride;
  int positionX, positionY;
  int sizable, hidden, layered, clipCursor, allowModeToggle, runWhileInactive;
  void (*modeToggleCallback)(void*);
  void* modeToggleArgument;
  void* userMessageHook;
  int holdClose, doNotPostQuit;
  int allowSecondInstance;
  int preStartBackgroundSet;
  uint32_t preStartBackgroundColor;
  int visible;  // set by ChangeWindowMode

  // log
  char logFolder[platform::kMaxPath];
  char logFileName[256];
  int logOff, logTimeStampsOff, logDatedName;
  uint32_t logStartTime;

  char startDirectory[platform::kMaxPath];
  int plainFilesOnly;
  int noInput, noSound, noGraphics, windowless;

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
