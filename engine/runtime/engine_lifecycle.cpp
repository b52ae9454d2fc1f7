// InitializeEngine, TerminateEngine and FatalExit: the whole engine comes up
// and goes down in one fixed order, each subsystem through its start and end
// calls.
#include "engine/runtime/engine_lifecycle.h"

#include <cstdio>
#include <cstring>

#include "engine/core/api_lock.h"
#include "engine/core/char_set.h"
#include "engine/core/engine_state.h"
#include "engine/core/fatal_exit.h"
#include "engine/runtime/idle_services.h"
#include "engine/core/log.h"
#include "engine/runtime/main_window.h"
#include "engine/core/runtime_libraries.h"
#include "engine/core/system_info.h"
#include "engine/file/lifecycle.h"
#include "engine/graphics/lifecycle.h"
#include "engine/image/row_bands.h"
#include "engine/input/input_record.h"
#include "engine/input/lifecycle.h"
#include "engine/platform/system.h"
#include "engine/sound/lifecycle.h"
#include "engine/tesra.h"
#include "engine/text/lifecycle.h"
#include "engine/time/clock.h"

namespace tesra::core {

namespace {

// The current folder at start-up; shut-down makes it current again.
char startDirectory[platform::kMaxPath];

// A full-screen start needs a display mode of the screen size (or the
// 320 x 240 emulation); without one the engine starts in a window.
void SettleFullScreenRequest() {
  EngineSettings& settings = Settings();
  if (settings.windowMode != 0) return;
  int width = graphics::ScreenWidth() ? graphics::ScreenWidth() : kDefaultScreenWidth;
  int height = graphics::ScreenHeight() ? graphics::ScreenHeight() : kDefaultScreenHeight;
  if (!graphics::FullScreenPossible(width, height)) ChangeWindowMode(1);
  if (settings.windowMode == 0) graphics::StartEmulationIfEmulatedSize();
}

void InitialiseCom() {
  EngineState& state = State();
  if (state.comInitialised) return;
  LogWrite("\202b\202n\202l\202\314\217\211\212\372\211\273... ");  // ＣＯＭの初期化...
  const BoundLibraries& libs = Libraries();
  int32_t result = libs.CoInitialize ? libs.CoInitialize(nullptr) : -1;
  if (result < 0) {
    LogWrite("\202b\202n\202l\202\314\217\211\212\372\211\273\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ＣＯＭの初期化に失敗しました\n
  } else {
    LogWrite("\220\254\214\367\202\265\202\334\202\265\202\275\n");  // 成功しました\n
    state.comInitialised = 1;
  }
}

void ChooseCharacterSet() {
  EngineSettings& settings = Settings();
  if (settings.engineCharSet != 0) return;
  // A machine whose code page is none of the four reads text as Shift-JIS
  // but names no code page.
  int codePage = platform::OemCodePage();
  int charSet = CharSetOfCodePage(static_cast<unsigned>(codePage));
  settings.engineCharSet = charSet != 0 ? charSet : 1;
  settings.engineCodePage = charSet != 0 ? codePage : 0;
}

int StartUp() {
  EngineSettings& settings = Settings();
  EngineState& state = State();

  BindCoreLibraries();
  SettleFullScreenRequest();
  services::BuildMovieColourTables();
  file::ReleaseIdleArchives();

  file::InstallBuiltInStreamFunctions();
  file::GetDirectory(startDirectory, sizeof startDirectory);
  if (settings.logFolder[0] == '\0') {
    snprintf(settings.logFolder, sizeof settings.logFolder, "%s", startDirectory);
  }
  OpenLogFile();

  bool desktop24 = DesktopDepth() == 24 && settings.windowMode == 1;
  if (desktop24 || graphics::ColorDepth() == 24) {
    return LogWrite("\202s\202d\202r\202q\202`\202\315\202Q\202S\203r\203b\203g\203J\203\211\201[\203\202\201[\203h\202\311\221\316\211\236\202\265\202\304\202\242\202\334\202\271\202\361\n");  // ＴＥＳＲＡは２４ビットカラーモードに対応していません\n
  }

  uint64_t frequency = platform::CounterFrequency();
  state.performanceCounterUsable = frequency != 0;
  time::SetPerformanceCounter(frequency != 0, frequency);

  WriteSystemInformation();
  file::InstallStreamReaders();
  BindLateLibraries();
  graphics::InstallDefaultRestoreRoutine();
  InitialiseCom();

  // Before the random generator is seeded: a replay brings its own seed.
  if (input::StartInputRecording() != 0) return -1;
  if (PrepareWindowSystem() != 0) return -1;
  if (input::InitializeInput() == -1) return -1;
  // Its result is not looked at: without sound the program goes on.
  sound::StartSound();
  if (graphics::StartGraphics() < 0) {
    // The window holds the instance lock: a failed start must not leave it
    // behind, or every later start is refused as a second instance.
    input::TerminateInput();
    DestroyMainWindow();
    return -1;
  }
  services::InitialiseTextInputBuffer();
  input::NoteRenderPath(graphics::HardwareMode(), graphics::ColorDepth());

  state.engineInitialised = 1;
  // Here and not on the first large draw: no thread starts in the middle of a frame.
  image::StartRowBandWorkers();
  if (settings.windowMode == 0) BringMainWindowToFront();
  text::PrepareScreenLog();
  SelectTargetScreen(ScreenBack);
  SelectTargetScreen(ScreenFront);
  services::PrepareModelService();
  return 0;
}

// FatalExit, which any layer may call, runs the shut-down registered here.
[[maybe_unused]] const bool shutdownRegistered = [] {
  SetShutdownSequence(&RunShutdownSequence);
  return true;
}();

}  // namespace

int PrepareWindowSystem() {
  WindowSettings& settings = MainWindowSettings();
  EngineState& state = State();
  ResetWindowSystemState();
  if (settings.windowClassName[0] == '\0') {
    snprintf(settings.windowClassName, sizeof settings.windowClassName, "%s",
             settings.windowTitle[0] ? settings.windowTitle : "D123987X");
  }
  state.mainThreadId = platform::CurrentThreadId();
  LogMemoryStatus();
  ReadDesktopMetrics();
  ChooseTimer();
  SeedRandom(input::StartSeed(platform::MillisecondClock() & 0x7FFFFFFFu));
  SetScreenSaverActive(false);
  ChooseCharacterSet();
  return CreateMainWindow();
}

int RunShutdownSequence() {
  EngineState& state = State();
  if (!state.engineInitialised) return 0;

  MarkWindowClosingForGood();
  text::ReleaseScreenLogFont();

  services::EndNetworking();
  sound::EndSound();
  services::EndModelService();
  graphics::EndGraphics();
  // The software renderer's band workers end with the screens they drew.
  image::StopRowBandWorkers();
  input::TerminateInput();
  input::EndInputRecording();
  services::EndDirectSound();
  EndWindowSystemState();

  if (state.comInitialised) {
    if (Libraries().CoUninitialize) Libraries().CoUninitialize();
    LogWrite("\202b\202n\202l\202\360\217I\227\271... \212\256\227\271\n");  // ＣＯＭを終了... 完了\n
    state.comInitialised = 0;
  }
  services::DeleteSoftImageHandles();
  state.engineInitialised = 0;

  while (MainWindowExists() && !MainWindowDestroyed() && !state.quitRequested) {
    if (RunMessageProcessing() != 0) break;
  }
  DestroyMainWindow();
  file::SetDirectory(startDirectory);
  file::ReleaseIdleArchives();
  DumpMemoryBlocks();
  ReleaseLogFileClaim();
  UnloadLibraries();
  return 0;
}

}  // namespace tesra::core

using namespace tesra::core;

extern "C" int InitializeEngine(void) {
  if (State().engineInitialised) return 0;
  EnterApi();
  if (State().engineInitialised) {  // another thread finished it meanwhile
    LeaveApi();
    return 0;
  }
  Settings().engineStarting = 1;
  tesra::platform::InstallTerminationHandler();
  int result = StartUp();
  // A start that failed leaves no recording open and no replay in memory.
  if (result != 0) tesra::input::EndInputRecording();
  Settings().engineStarting = 0;
  LeaveApi();
  return result == 0 ? 0 : -1;
}

extern "C" int TerminateEngine(void) {
  if (!State().engineInitialised) return 0;
  EnterApi();
  RunShutdownSequence();
  LeaveApi();
  TearDownApiLock();
  return 0;
}
