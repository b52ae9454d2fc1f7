// The main window on the virtual desktop, end to end through InitializeEngine,
// PumpMessages and TerminateEngine: creation, geometry, the close sequence,
// the second-instance refusal, the five-message limit, blocking while
// inactive (and running on when asked to), paint and timer messages,
// termination requests, the window settings of engine/tesra.h.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/platform/input.h"
#include "engine/platform/window.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {
namespace {

namespace vd = platform::virtual_desktop;

// The log texts are spelled as raw bytes in octal, so the search compares exactly the bytes the
// engine wrote. An octal escape ends after three digits at most, which lets a plain character such
// as the bracket in a two-byte pair follow it directly.
const std::string kClosing = "\203E\203C\203\223\203h\203E\202\360\225\302\202\266\202\346\202\244\202\306\202\265\202\304\202\242\202\334\202\267";  // ウインドウを閉じようとしています
const std::string kDestroying = "\203E\203C\203\223\203h\203E\202\252\224j\212\374\202\263\202\352\202\346\202\244\202\306\202\265\202\304\202\242\202\334\202\267";  // ウインドウが破棄されようとしています
const std::string kReadyToEnd = "\203\\\203t\203g\202\360\217I\227\271\202\267\202\351\217\200\224\365\202\252\220\256\202\242\202\334\202\265\202\275";  // ソフトを終了する準備が整いました
// Holds the announcement of the check and its good outcome in one piece, so it matches only when
// nothing else was logged between the two.
const std::string kNoSecondStart = "\203\\\203t\203g\202\314\223\361\217d\213N\223\256\214\237\215\270... \223\361\217d\213N\223\256\202\315\202\263\202\352\202\304\202\242\202\334\202\271\202\361\202\305\202\265\202\275";  // ソフトの二重起動検査... 二重起動はされていませんでした
const std::string kClassRegistered = "\203E\203C\203\223\203h\203E\203N\203\211\203X\202\360\223o\230^\202\265\202\334\202\267... \223o\230^\202\311\220\254\214\367\202\265\202\334\202\265\202\275";  // ウインドウクラスを登録します... 登録に成功しました
const std::string kCreatingForWindowMode = "\203E\203C\203\223\203h\203E\203\202\201[\203h\213N\223\256\227p\202\314\203E\203C\203\223\203h\203E\202\360\215\354\220\254\202\265\202\334\202\267";  // ウインドウモード起動用のウインドウを作成します
const std::string kCreated = "\203E\203C\203\223\203h\203E\202\314\215\354\220\254\202\311\220\254\214\367\202\265\202\334\202\265\202\275";  // ウインドウの作成に成功しました
const std::string kImeOff = "\202h\202l\202d\202\360\226\263\214\370\202\311\202\265\202\334\202\265\202\275";  // ＩＭＥを無効にしました
const std::string kSecondStart = "\223\361\217d\213N\223\256\202\263\202\352\202\304\202\242\202\334\202\267\201A\203\\\203t\203g\202\360\217I\227\271\202\265\202\334\202\267";  // 二重起動されています、ソフトを終了します
// Used together with kModeFlag: a call that changes nothing must log this text but not the flag
// text, which tells an early return from a real switch of mode.
const std::string kChangeWindowMode = "ChangeWindowMode\216\300\215s ";  // ChangeWindowMode実行
const std::string kModeFlag = "\203E\203C\203\223\203h\203E\203\202\201[\203h\203t\203\211\203O";  // ウインドウモードフラグ

// Reads the live state record on each call. A test that needs the handle after shut-down has to
// copy it beforehand, as ShutDownClosesTheWindowWithTheSameTexts does.
platform::Window* MainWindow() { return core::MainWindowState().mainWindow; }

using MainWindowTest = VirtualEngineTest;

// The fixture has started the engine before the body runs, so the texts of window creation are
// already in the log here.
TEST_F(MainWindowTest, CreationWritesItsStepsInOrder) {
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kNoSecondStart, kClassRegistered,
                                            kCreatingForWindowMode, kCreated, kImeOff}));
  EXPECT_EQ(std::string(core::MainWindowSettings().windowClassName), "D123987X");
  ASSERT_NE(MainWindow(), nullptr);
  // The class name is the key by which the tests look for the window from outside the state
  // record, also after it has closed.
  EXPECT_EQ(platform::FindWindow("D123987X"), MainWindow());
  EXPECT_TRUE(vd::CursorVisible());
  // The screen saver stays off while the engine runs; the close box test checks that it is on
  // again after TerminateEngine.
  EXPECT_FALSE(vd::ScreenSaverEnabled());
}

// Window geometry per style preset and scale: the client area is the screen
// size times the scale, the window is centred on the desktop, and the
// caption is "Tesra".
struct GeometryCase {
  int preset;
  double scale;
  // The 640 x 480 screen times the scale: 1.5 gives 960 x 720 and 0.75 gives 480 x 360.
  int clientWidth, clientHeight;
  // True when the preset puts a border around the client area, so that the whole window is wider
  // than the client.
  bool framed;
};

// Does not build on VirtualEngineTest, because the preset and the scale must be set before
// InitializeEngine makes the window, and that fixture hands over a running engine.
class WindowGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(WindowGeometryTest, ClientAreaIsScaledScreenAndWindowIsCentred) {
  const GeometryCase& c = GetParam();
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  // Both setters return -1 once the main window exists, so they have to come before
  // InitializeEngine.
  ASSERT_EQ(SetWindowStyleMode(c.preset), 0);
  ASSERT_EQ(SetWindowScale(c.scale, c.scale), 0);
  ChangeWindowMode(1);
  ASSERT_EQ(InitializeEngine(), 0);
  platform::Window* window = MainWindow();
  ASSERT_NE(window, nullptr);

  platform::WindowRect client{}, frame{};
  ASSERT_TRUE(platform::GetClientRect(window, &client));
  ASSERT_TRUE(platform::GetWindowRect(window, &frame));
  // A client rectangle starts at (0, 0), so its right and bottom edges are its width and height.
  EXPECT_EQ(client.right, c.clientWidth);
  EXPECT_EQ(client.bottom, c.clientHeight);
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  EXPECT_EQ(width > c.clientWidth, c.framed);
  // The rectangle made for the client at (0, 0) is shifted by half the room
  // the whole window leaves on the desktop.
  int originX = 0, originY = 0;
  platform::ClientToScreen(window, &originX, &originY);
  // Without a frame a 640 x 480 window has its client origin at (1920 - 640) / 2 = 640 and (1080 -
  // 480) / 2 = 300. With a frame the same formula uses the whole window's size but still places
  // the client origin, so the frame's own corner lies further up and left by the border and
  // caption.
  EXPECT_EQ(originX, (1920 - width) / 2);
  EXPECT_EQ(originY, (1080 - height) / 2);
  const core::WindowState& state = core::MainWindowState();
  // The state record keeps the client area in desktop coordinates, unlike GetClientRect, so the
  // origin is added to each expected edge.
  EXPECT_EQ(state.clientRect.left, originX);
  EXPECT_EQ(state.clientRect.top, originY);
  EXPECT_EQ(state.clientRect.right, originX + c.clientWidth);
  EXPECT_EQ(state.clientRect.bottom, originY + c.clientHeight);
  // Measured from the top of the whole window to the top of the client area, so it takes in the
  // upper border as well as the caption.
  EXPECT_EQ(state.captionOffset, originY - frame.top);

  char title[256] = {};
  ASSERT_TRUE(platform::GetWindowTitle(window, title, sizeof title));
  EXPECT_STREQ(title, "Tesra");
  EXPECT_EQ(PumpMessages(), 0);
  TerminateEngine();
  // The window settings outlive TerminateEngine and would shape the windows of later tests. They
  // can be put back only after the window is gone, since the setters refuse while it exists.
  SetWindowStyleMode(0);
  SetWindowScale(1.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(PresetsAndScales, WindowGeometryTest,
                         ::testing::Values(GeometryCase{0, 1.0, 640, 480, true},
                                           GeometryCase{2, 1.0, 640, 480, false},
                                           GeometryCase{5, 1.5, 960, 720, true},
                                           GeometryCase{0, 0.0, 640, 480, true},  // 0 reads as 1.0
                                           GeometryCase{0, 0.75, 480, 360, true}),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // scale with its decimal point is left out. The index keeps names
                           // apart: the scales 1.0 and 0.0 of preset 0 would otherwise both give
                           // Preset0Client640x480.
                           return "Case" + std::to_string(info.index) + "Preset" +
                                  std::to_string(info.param.preset) + "Client" +
                                  std::to_string(info.param.clientWidth) + "x" +
                                  std::to_string(info.param.clientHeight);
                         });

TEST_F(MainWindowTest, CloseBoxEndsTheProgramWithTheThreeTextsInOrder) {
  vd::ClickCloseBox(MainWindow());
  // The first call handles the close request and already reports the end; the second shows that
  // the result stays -1 afterwards.
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_EQ(PumpMessages(), -1);
  std::string log = EngineLog();
  EXPECT_TRUE(LogHoldsInOrder(log, {kClosing, kDestroying, kReadyToEnd}));
  // The window is gone before TerminateEngine is called, so the message processing alone carries
  // out the whole close.
  EXPECT_EQ(platform::FindWindow("D123987X"), nullptr);

  TerminateEngine();
  log = EngineLog();
  // Shut-down finds the window already closed and must not run the close sequence again, so each
  // text still stands in the log once.
  EXPECT_EQ(CountInLog(log, kClosing), 1u);
  EXPECT_EQ(CountInLog(log, kReadyToEnd), 1u);
  EXPECT_TRUE(vd::ScreenSaverEnabled());
}

TEST_F(MainWindowTest, ShutDownClosesTheWindowWithTheSameTexts) {
  // Copied while the engine runs, because IsWindow is asked about this handle after shut-down.
  platform::Window* window = MainWindow();
  TerminateEngine();
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kClosing, kDestroying, kReadyToEnd}));
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_FALSE(platform::WindowOfClassRunning("D123987X"));
}

const std::string kCreationFailed = "\203E\203C\203\223\203h\203E\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275";  // ウインドウの作成に失敗しました

// Where no display can be reached no window is made, whichever mode was
// asked for: start-up fails with the creation texts, and the user, who may
// never open the log, reads why on standard error.
class NoDisplayTest : public ::testing::TestWithParam<int> {};

TEST_P(NoDisplayTest, StartFailsWithTheCreationTextsAndOneLineOnStandardError) {
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  vd::RemoveDisplay();
  // The parameter is the window mode flag: 1 asks for a window, 0 for full screen.
  ChangeWindowMode(GetParam());
  ::testing::internal::CaptureStderr();
  int result = InitializeEngine();
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -1);
  std::string log = EngineLog();
  // The second-instance check and the class registration still succeed without a display; it is
  // the creation step that fails.
  EXPECT_TRUE(LogHoldsInOrder(log, {kNoSecondStart, kClassRegistered, kCreationFailed}));
  EXPECT_EQ(log.find(kCreated), std::string::npos);
  EXPECT_EQ(MainWindow(), nullptr);
  EXPECT_EQ(PumpMessages(), -1);
  // One line break means one line: a second message about the same failure would break this as
  // much as silence would.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
  // Shut-down must also work after a start that failed half-way, with no main window to close.
  EXPECT_EQ(TerminateEngine(), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowAndFullScreen, NoDisplayTest, ::testing::Values(1, 0));

// A desktop that can be reached writes nothing on standard error.
TEST(NoDisplay, AReachableDesktopWritesNothingOnStandardError) {
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  ::testing::internal::CaptureStderr();
  int result = InitializeEngine();
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(errors, "");
  TerminateEngine();
}

// The second program: started (disabled tests included) by
// SecondStartIsRefusedWhileTheFirstRuns in the first one's session.
TEST(MainWindowSecondProgram, DISABLED_RefusesToStart) {
  const char* session = getenv("TESRA_TEST_FIRST_SESSION");
  // A run that includes disabled tests by hand has no first program to meet, so the test skips
  // instead of failing.
  if (!session) GTEST_SKIP() << "started only by SecondStartIsRefusedWhileTheFirstRuns";
  core::Settings().logFolder[0] = '\0';
  // The session is chosen before the backends are set up and the engine starts, so that the
  // second-instance check looks at the first program's desktop and finds its window there.
  vd::SetSession(session);
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  EXPECT_EQ(InitializeEngine(), -1);
  std::string log = EngineLog();
  // The dots end the announcement of the check, and the refusal must follow them. kNoSecondStart
  // cannot serve here, as it includes the opposite outcome.
  EXPECT_TRUE(LogHoldsInOrder(log, {"... ", kSecondStart}));
  // The refusal comes before the window class is registered, so the refused program leaves no
  // trace of a window of its own.
  EXPECT_EQ(log.find(kClassRegistered), std::string::npos);
  EXPECT_EQ(PumpMessages(), -1);
}

TEST_F(MainWindowTest, SecondStartIsRefusedWhileTheFirstRuns) {
  // The child gets the name of this program's session through the environment; its exit code is 0
  // only if the expectations inside it held.
  int code = RunTestInChildProcess("MainWindowSecondProgram.DISABLED_RefusesToStart",
                                   {std::string("TESRA_TEST_FIRST_SESSION=") + vd::Session()});
  EXPECT_EQ(code, 0) << "the second program did not see the first one's window";

  // The first program is unaffected.
  EXPECT_TRUE(platform::IsWindow(MainWindow()));
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(EngineLog().find(kSecondStart), std::string::npos);
}

// The second program of SecondStartInTheSameFolderLeavesTheFirstLogAlone:
// started in the first one's session and working folder.
TEST(MainWindowSecondProgram, DISABLED_RefusedInTheSameFolder) {
  const char* session = getenv("TESRA_TEST_FIRST_SESSION");
  const char* folder = getenv("TESRA_TEST_FIRST_FOLDER");
  const char* state = getenv("XDG_STATE_HOME");
  if (!session || !folder || !state)
    GTEST_SKIP() << "started only by SecondStartInTheSameFolderLeavesTheFirstLogAlone";
  std::error_code changed;
  // Has to happen before InitializeEngine, so that the second program starts where the first one
  // keeps its log. The error_code form reports a failed change through the assertion below instead
  // of throwing.
  std::filesystem::current_path(folder, changed);
  ASSERT_FALSE(changed) << folder;
  core::Settings().logFolder[0] = '\0';
  vd::SetSession(session);
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(InitializeEngine(), -1);
  std::string errors = ::testing::internal::GetCapturedStderr();
  // The refusal reaches the log in the user's state folder, and standard
  // error says where it is.
  std::string moved = std::string(state) + "/tesra/Log.txt";
  EXPECT_TRUE(LogHoldsInOrder(ReadWholeFile(moved), {"... ", kSecondStart}));
  // The message must contain the full path, because the refused program's log is not in the folder
  // where a user would look for it.
  EXPECT_NE(errors.find(moved), std::string::npos) << errors;
  EXPECT_EQ(PumpMessages(), -1);
}

// A second copy started in the folder of the first one must not re-create
// the log the first one is writing: that log stays byte for byte as it was.
TEST_F(MainWindowTest, SecondStartInTheSameFolderLeavesTheFirstLogAlone) {
  // Lies inside the test's working folder, so the second program's log does not land in the real
  // state folder of whoever runs the tests.
  std::string state = WorkingFolder() + "/state";
  std::string before = EngineLog();
  // With an empty log the comparison at the end would hold without proving anything.
  ASSERT_FALSE(before.empty());
  int code = RunTestInChildProcess("MainWindowSecondProgram.DISABLED_RefusedInTheSameFolder",
                                   {std::string("TESRA_TEST_FIRST_SESSION=") + vd::Session(),
                                    "TESRA_TEST_FIRST_FOLDER=" + WorkingFolder(), "XDG_STATE_HOME=" + state},
                                   {"XDG_STATE_HOME"});
  EXPECT_EQ(code, 0) << "the second program was not refused, or its refusal reached no log";

  // Comparing the whole text catches a log that was started afresh as well as one that only gained
  // a line from the second program.
  EXPECT_EQ(EngineLog(), before);
  EXPECT_TRUE(platform::IsWindow(MainWindow()));
  EXPECT_EQ(PumpMessages(), 0);
}

// Counts the messages that reach the window procedure.
std::atomic<int> hookedMessages{0};
// Counts without looking at the message code, so the queue must be drained before a test can count
// its own messages with it. The result is ignored by the window procedure.
intptr_t CountingHook(platform::Window*, uint32_t, uintptr_t, intptr_t) {
  hookedMessages += 1;
  return 0;
}

TEST_F(MainWindowTest, OneCallDispatchesAtMostFiveMessages) {
  uint32_t hookedCode = platform::WmUser + 1;
  // The settings field is a plain void pointer, hence the cast; the function must keep the exact
  // signature of UserMessageHook.
  core::MainWindowSettings().userMessageHook = reinterpret_cast<void*>(&CountingHook);
  // What creation left in the queue goes first.
  for (int calls = 0; calls < 10; ++calls) {
    hookedMessages = 0;
    ASSERT_EQ(PumpMessages(), 0);
    // A call that dispatched nothing means the queue is empty. Any message left over would take
    // one of the five places and shift the counts below.
    if (hookedMessages == 0) break;
  }
  ASSERT_EQ(hookedMessages, 0);
  // Twelve messages make two full calls of five, one of two and one empty call, which gives 5, 5,
  // 2, 0.
  for (int i = 0; i < 12; ++i) platform::PostMessage(MainWindow(), hookedCode, 0, 0);

  std::vector<int> perCall;
  for (int call = 0; call < 4; ++call) {
    int before = hookedMessages;
    EXPECT_EQ(PumpMessages(), 0);
    perCall.push_back(hookedMessages - before);
  }
  // The settings are kept across start-ups, so the hook is taken out here, before the check, and
  // later tests run without it.
  core::MainWindowSettings().userMessageHook = nullptr;
  EXPECT_EQ(perCall, (std::vector<int>{5, 5, 2, 0}));
}

// While inactive, the call (PumpMessages, or a key query through
// WaitWhileInactive) stays in the message loop; another thread then
// activates the window or clicks its close box.
struct InactiveCase {
  const char* name;
  // True makes the blocking call a key query, which waits for activation just as PumpMessages
  // does.
  bool queryKey;
  bool closeInstead;
  int expected;
};

class InactiveWindowTest : public VirtualEngineTest,
                           public ::testing::WithParamInterface<InactiveCase> {};

TEST_P(InactiveWindowTest, CallBlocksUntilActivatedOrClosed) {
  const InactiveCase& c = GetParam();
  platform::Window* window = MainWindow();
  // Only queues the deactivation: windowActive falls to 0 when a pass of the message loop takes
  // the message.
  vd::SetActive(false);
  // Off the main thread the loop makes one pass and returns: it takes the
  // deactivation without blocking.
  int otherThreadResult = -2;
  std::thread([&] { otherThreadResult = PumpMessages(); }).join();
  ASSERT_EQ(otherThreadResult, 0);
  ASSERT_EQ(core::MainWindowState().windowActive, 0);

  std::atomic<bool> returned{false};
  std::atomic<bool> blockedMeanwhile{false};
  // Taken before the helper thread starts, so that the looks made by the blocking call are counted
  // from a known point.
  uint64_t looksBefore = vd::QueueLookCount();
  std::thread user([&] {
    // Thirty looks at an empty queue span about ten 25 ms passes of the loop.
    vd::WaitForQueueLooks(looksBefore + 30, 60000);
    // Must be read before the window is activated or closed. Afterwards the main thread may set
    // the flag at any moment, and a call that did block would look as if it had not.
    blockedMeanwhile = !returned;
    if (c.closeInstead) {
      vd::ClickCloseBox(window);
    } else {
      vd::SetActive(true);
    }
  });
  // Runs on the main thread, as only there does the loop wait for activation; the helper thread
  // has to end that wait.
  int result = c.queryKey ? IsKeyPressed(KEY_INPUT_W) : PumpMessages();
  returned = true;
  user.join();
  EXPECT_TRUE(blockedMeanwhile);
  EXPECT_EQ(result, c.expected);
  // Closing ends the wait without activating the window, so the flag stays 0 in that case.
  EXPECT_EQ(core::MainWindowState().windowActive, c.closeInstead ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, InactiveWindowTest,
                         ::testing::Values(InactiveCase{"PumpActivated", false, false, 0},
                                           InactiveCase{"PumpClosed", false, true, -1},
                                           InactiveCase{"KeyQueryActivated", true, false, 0}),
                         [](const ::testing::TestParamInfo<InactiveCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(MainWindowTest, RunWhileInactiveKeepsThePumpAndKeyQueriesGoing) {
  ASSERT_EQ(SetRunWhileInactive(1), 0);
  vd::SetActive(false);
  std::atomic<bool> returned{false};
  std::atomic<bool> blockedMeanwhile{false};
  // As in the blocking test, the count is taken before the watchdog starts, so its 200 looks are
  // measured from here.
  uint64_t looksBefore = vd::QueueLookCount();
  // Should a call wait for activation after all, this ends the wait (about
  // 200 looks at an empty queue take over a second of 25 ms passes).
  std::thread watchdog([&] {
    vd::WaitForQueueLooks(looksBefore + 200, 3000);
    // Stays false when both calls below came back before the watchdog woke, which is the outcome
    // wanted here.
    blockedMeanwhile = !returned;
    vd::SetActive(true);
  });
  int pumpResult = PumpMessages();
  // Saved between the two calls, because the watchdog activates the window later on.
  int activeAfterPump = core::MainWindowState().windowActive;
  int keyResult = IsKeyPressed(KEY_INPUT_W);
  returned = true;
  watchdog.join();
  // This setting also survives shut-down; left on, it would keep the tests that expect blocking
  // from ever blocking.
  ASSERT_EQ(SetRunWhileInactive(0), 0);
  EXPECT_FALSE(blockedMeanwhile);
  EXPECT_EQ(pumpResult, 0);
  EXPECT_EQ(activeAfterPump, 0);  // the pump took the deactivation and returned
  EXPECT_EQ(keyResult, 0);
}

TEST_F(MainWindowTest, WindowStyleAndScaleRefuseBadValuesAndARunningWindow) {
  const std::string kExists = "the main window exists already";
  // Preset 1 and scale 2.0 are valid values, so the refusal can come only from the window that
  // already exists.
  EXPECT_EQ(SetWindowStyleMode(1), -1);
  EXPECT_EQ(SetWindowScale(2.0, 2.0), -1);
  EXPECT_EQ(CountInLog(EngineLog(), kExists), 2u);
  // Ends the first refusal reason, so that the cases below reach the checks of the values
  // themselves.
  TerminateEngine();
  struct Case {
    const char* name;
    int mode;
    double scaleX, scaleY;
  };
  const Case cases[] = {
      {"mode below the table", -1, 1.0, 1.0},
      {"mode past the table", core::kWindowStylePresetCount, 1.0, 1.0},
      {"scale not a number", 0, std::nan(""), 1.0},
      {"scale too large", 0, 1.0, core::kMaxWindowScale * 2},
  };
  for (const Case& c : cases) {
    // Each case has one bad value, so the other setter must succeed: the bad modes go with scale
    // 1.0, the bad scales with mode 0.
    bool badMode = c.mode < 0 || c.mode >= core::kWindowStylePresetCount;
    EXPECT_EQ(SetWindowStyleMode(c.mode), badMode ? -1 : 0) << c.name;
    EXPECT_EQ(SetWindowScale(c.scaleX, c.scaleY), badMode ? 0 : -1) << c.name;
  }
  // The accepted calls stored only 0 and 1.0, so anything else here would come from a refused
  // call. A bad scale on one axis must leave both axes as they were.
  EXPECT_EQ(core::MainWindowSettings().windowStylePreset, 0);
  EXPECT_EQ(core::MainWindowSettings().windowSizeScaleX, 1.0);
  EXPECT_EQ(core::MainWindowSettings().windowSizeScaleY, 1.0);
  // One refusal because of the running window plus two bad values make three lines for each
  // setter; accepted calls add none.
  EXPECT_EQ(CountInLog(EngineLog(), "SetWindowStyleMode: "), 3u);
  EXPECT_EQ(CountInLog(EngineLog(), "SetWindowScale: "), 3u);
}

TEST_F(MainWindowTest, ChangeWindowModeWithTheCurrentModeOnlyLogs) {
  std::string before = EngineLog();
  EXPECT_EQ(ChangeWindowMode(1), 0);
  // The log only grows during a run, so cutting off its earlier length leaves just what this call
  // wrote.
  std::string added = EngineLog().substr(before.size());
  EXPECT_NE(added.find(kChangeWindowMode), std::string::npos);
  EXPECT_EQ(added.find(kModeFlag), std::string::npos);
  EXPECT_EQ(core::Settings().windowMode, 1);
}

TEST_F(MainWindowTest, FullScreenWithoutAFittingDisplayModeIsRefused) {
  // The screen is 640 x 480 and neither mode offered has that size; larger ones do not count as
  // fitting.
  const platform::DisplayMode modes[] = {{800, 600, 32, 60}, {1024, 768, 32, 60}};
  vd::SetDisplayModes(modes, 2);
  std::string before = EngineLog();
  EXPECT_EQ(ChangeWindowMode(0), -1);
  std::string added = EngineLog().substr(before.size());
  EXPECT_NE(added.find(kChangeWindowMode), std::string::npos);
  EXPECT_EQ(added.find(kModeFlag), std::string::npos);
  // A refused switch must leave the old mode in force and the program running, hence the check of
  // the flag and of one more call.
  EXPECT_EQ(core::Settings().windowMode, 1);
  EXPECT_EQ(PumpMessages(), 0);
}

// A display change the window cannot live with closes it after two texts;
// any other marks the change and the program goes on.
struct DisplayChangeCase {
  const char* name;
  int depth, width, height;
  bool closes;
};

class DisplayChangeTest : public VirtualEngineTest,
                          public ::testing::WithParamInterface<DisplayChangeCase> {};

TEST_P(DisplayChangeTest, UnusableDisplaysEndTheProgram) {
  const DisplayChangeCase& c = GetParam();
  const std::string kEnding = "\225\234\214\263\212\326\220\224\202\252\223o\230^\202\263\202\352\202\304\202\242\202\310\202\242\202\275\202\337\202\251";  // 復元関数が登録されていないためか
  const std::string kOrEnding = "\202\334\202\275\202\315\203X\203N\203\212\201[\203\223\202\252\217\254\202\263\202\267\202\254\202\351";  // またはスクリーンが小さすぎる
  // The message carries the new depth in wParam and the width and height packed into lParam, so
  // each case can describe its display without changing the virtual one.
  platform::PostMessage(MainWindow(), platform::WmDisplayChange, static_cast<uintptr_t>(c.depth),
                        platform::MakeLParam(c.width, c.height));
  int result = 0;
  // Closing may take more than one call, so up to five are made and the first result other than 0
  // ends the loop. For a harmless change all five must return 0.
  for (int call = 0; call < 5 && result == 0; ++call) result = PumpMessages();
  std::string log = EngineLog();
  if (c.closes) {
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(LogHoldsInOrder(log, {kEnding, kOrEnding, kClosing, kDestroying, kReadyToEnd}));
    // The closing path leaves the mark unset; it is set only for a change that the program lives
    // on with.
    EXPECT_EQ(core::MainWindowState().displayChanged, 0);
  } else {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log.find(kEnding), std::string::npos);
    EXPECT_EQ(core::MainWindowState().displayChanged, 1);
  }
}

// Depths 24 and 8 close the window even on a large desktop, while 16 and 32 are accepted. For the
// size, 600 x 400 is below the 640 x 480 screen and closes it, but a desktop of exactly 640 x 480
// is still enough.
INSTANTIATE_TEST_SUITE_P(Displays, DisplayChangeTest,
                         ::testing::Values(DisplayChangeCase{"Depth24", 24, 1920, 1080, true},
                                           DisplayChangeCase{"Depth8", 8, 1920, 1080, true},
                                           DisplayChangeCase{"SmallerThanTheScreen", 32, 600, 400, true},
                                           DisplayChangeCase{"LargerDesktop", 32, 2560, 1440, false},
                                           DisplayChangeCase{"SameAsTheScreen", 16, 640, 480, false}),
                         [](const ::testing::TestParamInfo<DisplayChangeCase>& info) {
                           return std::string(info.param.name);
                         });

int paints = 0;
platform::WindowRect paintedRect{};
// Stores the rectangle by value, so the test can look at it after the paint call has returned.
void CountPaint(const platform::WindowRect* rect) {
  paints += 1;
  paintedRect = *rect;
}

TEST_F(MainWindowTest, UncoveredWindowIsRepaintedByThePump) {
  core::SetWindowPaintRoutine(&CountPaint);
  paints = 0;
  EXPECT_EQ(PumpMessages(), 0);
  // Creation may have left a paint of its own to do, so the count after this first call is the
  // base for the checks below.
  int idle = paints;
  vd::Expose(MainWindow());
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(paints, idle + 1);
  // The paint routine is given the whole client area, here the unscaled 640 x 480.
  EXPECT_EQ(paintedRect.right, 640);
  EXPECT_EQ(paintedRect.bottom, 480);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(paints, idle + 1);  // painted once, then valid
  core::SetWindowPaintRoutine(nullptr);
}

std::atomic<int> timerTicks{0};
uintptr_t lastTimerId = 0;
void CountTimer(uintptr_t id) {
  timerTicks += 1;
  lastTimerId = id;
}

TEST_F(MainWindowTest, WindowTimersArriveThroughThePump) {
  core::SetWindowTimerRoutine(&CountTimer);
  timerTicks = 0;
  // The id 7 is there to be recognised: it must come back unchanged through the timer routine.
  ASSERT_TRUE(platform::SetTimer(MainWindow(), 7, 2));
  // The loop below gives up after 5000 ms, so a timer that does not fire shows as a count that is
  // too low instead of a test that hangs.
  int start = GetNowMilliseconds();
  while (timerTicks < 3 && GetNowMilliseconds() - start < 5000) ASSERT_EQ(PumpMessages(), 0);
  EXPECT_GE(timerTicks, 3);
  EXPECT_EQ(lastTimerId, 7u);
  // The timer is stopped before the routine is taken out, so no new ticks are produced for a
  // routine that is gone.
  ASSERT_TRUE(platform::KillTimer(MainWindow(), 7));
  core::SetWindowTimerRoutine(nullptr);
}

TEST_F(MainWindowTest, MouseWheelAndClicksAreRecorded) {
  const core::WindowState& state = core::MainWindowState();
  // The cursor is placed in desktop coordinates, so the client origin is added; the recorded click
  // must come back relative to the client area as (30, 40).
  vd::MoveCursor(state.clientRect.left + 30, state.clientRect.top + 40);
  vd::TurnWheel(1);
  vd::TurnWheel(-2);
  vd::PressButton(platform::VkRButton, true);
  vd::PressButton(platform::VkRButton, false);
  EXPECT_EQ(PumpMessages(), 0);
  // One call dispatches at most five messages, so a second one takes whatever the moves, wheel
  // turns and button changes left in the queue.
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(state.wheelCount, 0);  // +1 then -1: the count is by message, not by notch
  // Pressing and releasing the button together leave a single record.
  ASSERT_EQ(state.clickCount, 1);
  EXPECT_EQ(state.clicks[0].button, 2);
  EXPECT_EQ(state.clicks[0].x, 30);
  EXPECT_EQ(state.clicks[0].y, 40);
}

TEST_F(MainWindowTest, TerminationSignalClosesTheWindowAndShutsDown) {
  // The statement runs in a child process, so the signal and the exit do not touch the test
  // program. The exit code is 0 only if the pump returned -1 after the signal and the log holds
  // the closing texts in order as well as the memory dump heading, which shows that shut-down went
  // on beyond closing the window.
  EXPECT_EXIT(
      {
        std::raise(SIGTERM);
        int result = PumpMessages();
        TerminateEngine();
        std::string log = EngineLog();
        bool texts = LogHoldsInOrder(log, {kClosing, kDestroying, kReadyToEnd}) &&
                     log.find("Alloc memory dump") != std::string::npos;
        exit(result == -1 && texts ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tesra::testing
