// NEBULA FRAY when resources fail: a log file whose writes fail (a full
// disk) and an allocation that fails at any point of a game start and the
// first frames of a match. The game must go on or end cleanly, keep its
// other work intact and leave no block behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/tracked_alloc.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "game/control.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_engine.h"

namespace {

using namespace tesra;
namespace vd = tesra::platform::virtual_desktop;

constexpr int kLeftButton = 0x01;
constexpr int kKeyW = 0x57;
const char kEmptyDump[] = "Total size:0(0.000kb)  Alloc num:0";

void CopyPictures() {
  std::string copy = "cp -r '" TESRA_SOURCE_DIR "/pics' '" + tesra::testing::WorkingFolder() + "/pics'";
  ASSERT_EQ(system(copy.c_str()), 0);
}

// One pass of the game's loop; false when the loop would end.
bool Frame() {
  tesra::testing::NextMillisecond();  // the keyboard is read at most once per ms
  if (PresentScreen() != 0 || PumpMessages() != 0 || ClearTargetScreen(nullptr) != 0) return false;
  pControl->Frame();
  return true;
}

// Starts the engine and the game as game/game_loop.cpp does; false (with
// nothing left running) when the engine does not start.
bool StartGame() {
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  if (InitializeEngine() != 0) return false;
  SelectTargetScreen(ScreenBack);
  pControl = new CControl();
  for (int& k : keyHold) k = 0;
  leftHold = rightHold = 0;
  return true;
}

void EndGame() {
  delete pControl;
  pControl = nullptr;
  TerminateEngine();
}

TEST(GameFaults, FailingLogWritesLeaveTheGameRunningAndLoseNothingElse) {
  CopyPictures();
  ASSERT_TRUE(StartGame()) << tesra::testing::EngineLog();
  const std::string logPath = tesra::testing::WorkingFolder() + "/Log.txt";
  const std::string logBefore = tesra::testing::EngineLog();
  ASSERT_FALSE(logBefore.empty());

  // The disk fills up: every write to the log fails with "no space left".
  ASSERT_EQ(rename(logPath.c_str(), (logPath + ".kept").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", logPath.c_str()), 0);
  uint32_t blocks = core::LiveBlockCount();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
  vd::PressButton(kLeftButton, true);
  ASSERT_TRUE(Frame());
  vd::PressButton(kLeftButton, false);
  EXPECT_EQ(pControl->state, 1) << "the click did not start a match";
  vd::PressKey(kKeyW, true);
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(Frame());
  vd::PressKey(kKeyW, false);
  EXPECT_NE(pControl->player.position.x, -300.0) << "the player did not move";
  // Texts the engine writes while the disk is full: short ones, one longer
  // than the stack buffer, a formatted one, and the log lines of a failing
  // load and of a working one.
  EXPECT_EQ(LogWrite("a line nobody will read\n"), -1);
  EXPECT_EQ(LogWrite(std::string(3000, 'x').c_str()), -1);
  EXPECT_EQ(LogWriteFormat("%d frames", 124), -1);
  EXPECT_EQ(LoadImageFile("pics/missing.png", 0), -1);
  int ship = LoadImageFile("pics/Player/Body.png", 0);
  EXPECT_GE(ship, 0);
  EXPECT_EQ(DeleteImage(ship), 0);
  EXPECT_EQ(core::LiveBlockCount(), blocks);
  // A match still ends and the title comes back.
  pControl->enemy.hp = 0;
  int frames = 0;
  while (pControl->state != 0 && frames < 400) {
    ASSERT_TRUE(Frame());
    ++frames;
  }
  EXPECT_EQ(pControl->state, 0);

  // Space again: the log goes on where it was, a new line with its stamp.
  ASSERT_EQ(unlink(logPath.c_str()), 0);
  ASSERT_EQ(rename((logPath + ".kept").c_str(), logPath.c_str()), 0);
  LogWrite("space again\n");
  std::string log = tesra::testing::EngineLog();
  EXPECT_EQ(log.compare(0, logBefore.size(), logBefore), 0)
      << "what was written before the disk filled up changed";
  size_t again = log.find("space again\r\n", logBefore.size());
  ASSERT_NE(again, std::string::npos);
  size_t lineStart = log.rfind('\n', again);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  EXPECT_NE(log.substr(lineStart, again - lineStart).find(':'), std::string::npos)
      << "the line after the failed writes has no time stamp";

  EndGame();
  EXPECT_EQ(core::LiveBlockCount(), 0u);
  log = tesra::testing::EngineLog();
  size_t dump = log.find("Alloc memory dump");
  ASSERT_NE(dump, std::string::npos);
  EXPECT_NE(log.find(kEmptyDump, dump), std::string::npos) << log.substr(dump);
}

// Runs a game start and the first frames of a match: title frames, the
// click that starts the match, frames of play with the gun fired.
void StartAndPlay() {
  if (!StartGame()) return;
  vd::MoveCursor(960, 540);
  for (int i = 0; i < 2; ++i) Frame();
  vd::PressButton(kLeftButton, true);
  Frame();
  vd::PressButton(kLeftButton, false);
  vd::PressKey(kKeyW, true);
  for (int i = 0; i < 6; ++i) Frame();
  vd::PressKey(kKeyW, false);
  EndGame();
}

// Where a failure cannot be reported to a caller (an image record, a glyph
// buffer) the engine ends the process through FatalExit: its text, the
// shut-down sequence and the final dump are in the log. Every failure point
// therefore runs in a child process of its own. A child ends 0 when the run
// came through with nothing left alive, 255 through FatalExit, anything else
// is a fault (a crash, a block left behind, a start flag left set).
int RunFailingAt(int n) {
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    core::SetHeapFailureCountdown(n);
    StartAndPlay();
    bool fired = core::HeapFailureCountdown() == 0;
    core::SetHeapFailureCountdown(0);
    if (!fired) _exit(10);
    if (core::LiveBlockCount() != 0) _exit(11);
    if (core::Settings().engineStarting != 0) _exit(12);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Every failure point, split into four shares (point n in share n % 4) that
// CTest runs side by side.
class GameAllocationFaults : public ::testing::TestWithParam<int> {};

TEST_P(GameAllocationFaults, FailureAtEveryAllocationOfAGameStartAndItsFirstFramesEndsCleanly) {
  // The software renderer, as on a machine without a graphics device: each of
  // the hundreds of runs would otherwise first make and refuse a software GL
  // rasteriser, which takes no tracked memory but most of the time.
  setenv("TESRA_RENDERER", "software", 1);
  CopyPictures();
  // How many tracked allocations the whole run makes.
  const int kHuge = 1 << 30;
  core::SetHeapFailureCountdown(kHuge);
  StartAndPlay();
  int allocations = kHuge - core::HeapFailureCountdown();
  core::SetHeapFailureCountdown(0);
  ASSERT_EQ(core::LiveBlockCount(), 0u);
  ASSERT_GT(allocations, 50);

  const std::string logPath = tesra::testing::WorkingFolder() + "/Log.txt";
  int fatalExits = 0;
  for (int n = 1 + GetParam(); n <= allocations; n += 4) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
    unlink(logPath.c_str());
    int result = RunFailingAt(n);
    std::string log = tesra::testing::EngineLog();
    ASSERT_TRUE(result == 0 || result == 255) << "child ended with " << result << "\n" << log;
    // The failure is in the log: the allocator lists what was alive when a
    // request failed, before the caller reports it.
    size_t failure = log.find("Alloc memory dump");
    if (!log.empty()) {
      ASSERT_NE(failure, std::string::npos) << log;
    }
    size_t last = log.rfind("Alloc memory dump");
    if (result == 255) {
      ++fatalExits;
      ASSERT_NE(last, failure) << "FatalExit wrote no final dump\n" << log;
      EXPECT_NE(log.find(kEmptyDump, last), std::string::npos) << "left alive at FatalExit:\n"
                                                               << log.substr(last);
    }
  }
  RecordProperty("allocations", allocations);
  RecordProperty("fatalExits", fatalExits);
}

INSTANTIATE_TEST_SUITE_P(Shares, GameAllocationFaults, ::testing::Values(0, 1, 2, 3));

}  // namespace
