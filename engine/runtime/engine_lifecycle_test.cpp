/*
 * Starts and stops the whole engine on a virtual X server and judges each run by return codes, the
 * state flags and the log it leaves. The engine state is global to the process, so a test that
 * starts the engine also terminates it before the next one begins. The memory dump is written
 * during shut-down, which makes it the sign of a finished run. The death tests start the engine in
 * a child process, and the parent may then read the log the child wrote.
 */
#include "engine/runtime/engine_lifecycle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/core/api_lock.h"
#include "engine/core/engine_state.h"
#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"
#include "tests/support/log_reader.h"
#include "tests/support/virtual_x_server.h"

namespace tesra::core {
namespace {

using testing::LogLinesWithoutStamps;
using testing::ReadLog;

// True when every needle occurs in the log, each after the previous one.
::testing::AssertionResult AppearInOrder(const std::string& log, const std::vector<std::string>& needles) {
  size_t at = 0;
  for (const std::string& needle : needles) {
    size_t found = log.find(needle, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing or out of order: " << needle;
    }
    // The search goes on behind the match, so a needle listed twice must occur twice.
    at = found + needle.size();
  }
  return ::testing::AssertionSuccess();
}

// The literals are split because a hex escape takes in every hex digit that follows: \x83 directly
// before the letter e would be read as one longer escape.
const std::string kSystemInformation =
    "\x83V\x83X\x83"
    "e\x83\x80\x82\xcc\x8f\xee\x95\xf1\x82\xf0\x8fo\x97\xcd\x82\xb5\x82\xdc\x82\xb7\r\n";  // システムの情報を出力します
const std::string kVersion =
    "\t\x82s\x82"
    "d\x82r\x82q\x82` Ver3.05\r\n";  // ＴＥＳＲＡ Ver3.05
// InitialiseCom writes this line in two parts, and the second is the success text, so the tests
// also require that CoInitialize did not fail.
const std::string kComStart =
    "\x82"
    "b\x82n\x82l\x82\xcc\x8f\x89\x8a\xfa\x89\xbb... \x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\r\n";  // ＣＯＭの初期化... 成功しました
const std::string kTimerCheck =
    "\x83^\x83"
    "C\x83}\x81[\x82\xcc\x90\xb8\x93x\x82\xf0\x8c\x9f\x8d\xb8\x82\xb5\x82\xdc\x82\xb7\r\n";  // タイマーの精度を検査します
const std::string kCharBuffer =
    "\x95\xb6\x8e\x9a\x83R\x81[\x83h\x83o\x83"
    "b\x83t\x83@\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xf0\x8ds\x82\xa2\x82\xdc\x82\xb7... \x8a\xae\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\r\n";  // 文字コードバッファの初期化を行います... 完了しました
const std::string kComEnd =
    "\x82"
    "b\x82n\x82l\x82\xf0\x8fI\x97\xb9... \x8a\xae\x97\xb9\r\n";  // ＣＯＭを終了... 完了

// The engine on the real window backend, as the game runs it: on a display
// of the test's own, since without one no window can be made.
class EngineLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no engine start is tried
    // without a display.
    ASSERT_TRUE(server_.Start(1024, 768)) << "Xvfb cannot be started; the engine needs a display";
    setenv("DISPLAY", server_.Display().c_str(), 1);
    // A Wayland session on the machine must not be chosen over the test's own server.
    unsetenv("WAYLAND_DISPLAY");
  }

 private:
  testing::VirtualXServer server_;
};

using EngineLifecycleDeathTest = EngineLifecycle;

TEST_F(EngineLifecycle, OneStartAndStopWritesTheLogInOrder) {
  ASSERT_EQ(InitializeEngine(), 0);
  EXPECT_EQ(State().engineInitialised, 1);
  EXPECT_EQ(Settings().engineStarting, 0);
  ASSERT_EQ(TerminateEngine(), 0);
  EXPECT_EQ(State().engineInitialised, 0);

  std::string log = ReadLog();
  // the file starts with the system-information block
  ASSERT_GE(log.size(), kSystemInformation.size() + 2);
  // The time stamp of the first line ends at its first colon, and the text follows directly.
  size_t stamp = log.find(':');
  ASSERT_NE(stamp, std::string::npos);
  EXPECT_EQ(log.substr(stamp + 1, kSystemInformation.size()), kSystemInformation);
  EXPECT_TRUE(AppearInOrder(log, {kSystemInformation, kVersion, "\t\x82n\x82r  Linux ", kComStart, kTimerCheck,
                                  kCharBuffer, kComEnd, ":Alloc memory dump\r\n", "\tTotal size:"}));
  // it ends with the memory dump and an empty line
  std::vector<std::string> lines = LogLinesWithoutStamps();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1], "");
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  EXPECT_EQ(lines[lines.size() - 2].rfind("\tTotal size:", 0), 0u);
  // every line ends with CR LF
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\n') {
      ASSERT_TRUE(i > 0 && log[i - 1] == '\r') << "bare line feed at " << i;
    }
  }
}

TEST_F(EngineLifecycle, SecondStartReturnsZeroAndChangesNothing) {
  ASSERT_EQ(InitializeEngine(), 0);
  std::string before = ReadLog();
  EXPECT_EQ(InitializeEngine(), 0);
  EXPECT_EQ(ReadLog(), before);
  TerminateEngine();
}

TEST_F(EngineLifecycle, TerminateWithoutStartDoesNothing) {
  // TerminateEngine returns before EnterApi when nothing was started, so neither the lock nor a
  // log comes into being.
  EXPECT_EQ(TerminateEngine(), 0);
  EXPECT_EQ(ReadLog(), "");
  EXPECT_FALSE(ApiLockCreated());
}

TEST_F(EngineLifecycle, RestartsAfterTerminateWithAFreshLogAndKeptSettings) {
  ChangeWindowMode(1);
  ASSERT_EQ(InitializeEngine(), 0);
  TerminateEngine();
  EXPECT_FALSE(ApiLockCreated());
  ASSERT_EQ(InitializeEngine(), 0);
  EXPECT_EQ(Settings().windowMode, 1);
  std::string log = ReadLog();
  // The second run is still going and has written no dump, so one found here would be left from
  // the first.
  EXPECT_EQ(log.find("Alloc memory dump"), std::string::npos) << "the log was not re-created";
  TerminateEngine();
}

// Lets the first allocation fail, then the second and so on, with a full start each time. A start
// may fail or get by without the memory, but it must clear engineStarting.
TEST_F(EngineLifecycle, StartUpSurvivesAllocationFailureAtEveryAllocation) {
  for (int n = 1; n < 10000; ++n) {
    SetHeapFailureCountdown(n);
    int result = InitializeEngine();
    // Read before the countdown is switched off below, since that sets it to 0 as well.
    bool fired = HeapFailureCountdown() == 0;
    SetHeapFailureCountdown(0);
    EXPECT_TRUE(result == 0 || result == -1);
    EXPECT_EQ(Settings().engineStarting, 0);
    TerminateEngine();
    // A countdown that did not run out means the start makes fewer than n allocations, so every
    // one has had its turn.
    if (!fired) break;
  }
  // A normal start must still work, which shows that the failed ones left nothing behind that
  // blocks it.
  ASSERT_EQ(InitializeEngine(), 0);
  TerminateEngine();
}

TEST_F(EngineLifecycle, TerminationSignalEndsTheFrameLoop) {
  ASSERT_EQ(InitializeEngine(), 0);
  EXPECT_EQ(PumpMessages(), 0);
  // InitializeEngine has installed a handler; by default the signal would end the test process.
  // The handler has run by the time raise returns.
  raise(SIGTERM);
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_EQ(PresentScreen(), -1);
  TerminateEngine();
  EXPECT_NE(ReadLog().find("Alloc memory dump"), std::string::npos);
}

TEST_F(EngineLifecycleDeathTest, FatalExitShutsDownAndExitsWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share the working folder
  EXPECT_EXIT(
      {
        InitializeEngine();
        FatalExitFormat("fatal %d", 42);
      },
      ::testing::ExitedWithCode(255), "");
  // The child has written this log; the parent never started the engine.
  std::string log = ReadLog();
  EXPECT_TRUE(AppearInOrder(log, {kSystemInformation, "fatal 42\r\n", kComEnd, ":Alloc memory dump\r\n"}));
}

TEST_F(EngineLifecycleDeathTest, FatalExitDuringStartUpOnlyLogs) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share the working folder
  // Nothing has been started, so the registered shut-down returns at once and the process just
  // exits. The code is 255 because an exit status keeps only the low eight bits of -1.
  EXPECT_EXIT(FatalExit("early"), ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace tesra::core
