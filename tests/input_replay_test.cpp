// Recording and replaying NEBULA FRAY on the virtual desktop: a scripted
// match is recorded, then replayed while other keys, buttons and cursor moves
// are scripted on the desktop, and must show the same frame on every pass,
// on both render paths. A recording with one input byte changed stops at
// the first checkpoint after the change and names that frame; truncated,
// foreign, damaged and missing files are refused at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/core/window_link.h"
#include "engine/input/input_record_format.h"
#include "engine/platform/pads.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "game/control.h"
#include "tests/support/hardware_test_support.h"
#include "tests/support/temp_dir.h"

namespace tesra::testing {
namespace {

namespace vd = platform::virtual_desktop;

constexpr int kLeftButton = 0x01, kRightButton = 0x02;
constexpr int kKeyW = 0x57, kKeyA = 0x41, kKeyS = 0x53, kKeyD = 0x44;
constexpr int kMatchPasses = 600;

const std::string kReplayFinished = "\223\374\227\315\202\314\215\304\220\266\202\360\217I\202\246\202\334\202\265\202\275\201i600 \203t\203\214\201[\203\200\201A\220H\202\242\210\341\202\242\202\310\202\265\201j";  // 入力の再生を終えました（600 フレーム、食い違いなし）
const std::string kRecordFinished = "\223\374\227\315\202\314\213L\230^\202\360\217I\202\246\202\334\202\265\202\275\201i600 \203t\203\214\201[\203\200\201j";  // 入力の記録を終えました（600 フレーム）
const std::string kNotCompared = "\213L\230^\202\306\225`\211\346\225\373\216\256\202\252\210\331\202\310\202\351\202\275\202\337\201A\211\346\226\312\202\315\217\306\215\207\202\265\202\334\202\271\202\361";  // 記録と描画方式が異なるため、画面は照合しません
const std::string kDiverged = "\223\374\227\315\202\314\215\304\220\266\202\252\203t\203\214\201[\203\200 ";  // 入力の再生がフレーム
const std::string kTruncated = "\202\315\223r\222\206\202\305\220\330\202\352\202\304\202\242\202\334\202\267";  // は途中で切れています
const std::string kDamaged = "\202\315\211\363\202\352\202\304\202\242\202\334\202\267";  // は壊れています
const std::string kForeign = "\202\315\223\374\227\315\202\314\213L\230^\203t\203@\203C\203\213\202\305\202\315\202\240\202\350\202\334\202\271\202\361";  // は入力の記録ファイルではありません
const std::string kOtherVersion = "\202\315\221\316\211\236\202\265\202\304\202\242\202\310\202\242\224\305\201i2\201j";  // は対応していない版（2）
const std::string kUnreadable = "\202\360\223\307\202\337\202\334\202\271\202\361";  // を読めません
const std::string kBoth = "\223\374\227\315\202\314\213L\230^\202\306\215\304\220\266\202\315\223\257\216\236\202\311\215s\202\246\202\334\202\271\202\361";  // 入力の記録と再生は同時に行えません

std::string FolderFile(const char* name) { return WorkingFolder() + "/" + name; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::string text = ReadWholeFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

uint32_t PresentedChecksum() {
  const platform::virtual_present::Frame& frame = platform::virtual_present::LastFrame();
  if (!frame.pixels) return 0;
  return input::ChecksumBytes(input::kChecksumStart, frame.pixels,
                              static_cast<size_t>(frame.width) * frame.height * sizeof(uint32_t));
}

// What a run showed: the frame presented on each pass, the pass whose
// PresentScreen or PumpMessages ended the loop (0: none did), and the
// game's state at the end.
struct Played {
  std::vector<uint32_t> frames;
  int endedOnPass = 0;
  int state = 0, playerHp = 0, enemyHp = 0, attackKind = 0;
  double playerX = 0, playerY = 0, enemyX = 0, enemyY = 0;
  std::string log;
};

enum class Script {
  Match,        // a title click, then circling the enemy and firing at it
  Disturbance,  // other keys, buttons and cursor moves, which a replay must not see
};

// Plays passes of the game's loop on the render path and depth. A replay
// may be asked to pump once more after them, to reach the recording's end.
Played Play(const char* renderer, int depth, Script script, bool pumpPastTheEnd = false) {
  Played played;
  std::string copy = "cp -r '" TESRA_SOURCE_DIR "/pics' '" + WorkingFolder() + "/'";
  if (system(copy.c_str()) != 0 || !StartEngine(renderer, depth, depth)) {
    ADD_FAILURE() << "no start on " << renderer << "\n" << EngineLog();
    return played;
  }
  pControl = new CControl();
  for (int& k : keyHold) k = 0;
  leftHold = rightHold = 0;
  CControl& control = *pControl;
  int originX = 0, originY = 0;
  core::ClientAreaOrigin(&originX, &originY);

  for (int pass = 0; pass < kMatchPasses; ++pass) {
    if (script == Script::Match) {
      vd::PressButton(kLeftButton, pass == 5);
      if (control.state == 1) {
        bool left = (pass / 100) % 2 == 0;
        vd::PressKey(kKeyA, left);
        vd::PressKey(kKeyD, !left);
        double distance = (control.player.position + control.enemy.position * -1).Length();
        vd::PressKey(kKeyW, distance > 380);
        myVECTOR aim = WorldToScreen(control.enemy.position);
        vd::MoveCursor(originX + static_cast<int>(aim.x), originY + static_cast<int>(aim.y));
        vd::PressButton(kLeftButton, control.player.fireCooldown == 0 && control.player.energy >= 300 &&
                                         leftHold == 0);
      }
    } else {
      vd::PressKey(kKeyS, pass % 7 < 3);
      vd::PressKey(kKeyD, pass % 11 < 5);
      vd::PressButton(kRightButton, pass % 13 < 6);
      vd::PressButton(kLeftButton, pass % 17 < 2);
      vd::MoveCursor(originX + pass * 37 % 640, originY + pass * 53 % 480);
    }
    NextMillisecond();
    if (PresentScreen() != 0) {
      played.endedOnPass = pass + 1;
      break;
    }
    played.frames.push_back(PresentedChecksum());
    if (PumpMessages() != 0) {
      played.endedOnPass = pass + 1;
      break;
    }
    ClearTargetScreen(nullptr);
    control.Frame();
  }
  if (pumpPastTheEnd && played.endedOnPass == 0) PumpMessages();
  played.state = control.state;
  played.attackKind = control.enemy.attackKind;
  played.playerHp = control.player.hp;
  played.enemyHp = control.enemy.hp;
  played.playerX = control.player.position.x;
  played.playerY = control.player.position.y;
  played.enemyX = control.enemy.position.x;
  played.enemyY = control.enemy.position.y;
  delete pControl;
  pControl = nullptr;
  StopEngine();
  played.log = EngineLog();
  return played;
}

::testing::AssertionResult SameMatch(const Played& recorded, const Played& replayed) {
  if (recorded.frames.size() != replayed.frames.size())
    return ::testing::AssertionFailure() << recorded.frames.size() << " and " << replayed.frames.size()
                                         << " frames";
  for (size_t i = 0; i < recorded.frames.size(); ++i) {
    if (recorded.frames[i] != replayed.frames[i])
      return ::testing::AssertionFailure() << "the frame of pass " << i + 1 << " differs";
  }
  if (recorded.state != replayed.state || recorded.playerHp != replayed.playerHp ||
      recorded.enemyHp != replayed.enemyHp || recorded.attackKind != replayed.attackKind ||
      recorded.playerX != replayed.playerX || recorded.playerY != replayed.playerY ||
      recorded.enemyX != replayed.enemyX || recorded.enemyY != replayed.enemyY) {
    return ::testing::AssertionFailure() << "the game ended in another state";
  }
  return ::testing::AssertionSuccess();
}

class InputReplay : public ::testing::Test {
 protected:
  void TearDown() override {
    SetInputRecordFile(nullptr);
    SetInputReplayFile(nullptr);
    unsetenv("TESRA_RECORD");
    unsetenv("TESRA_REPLAY");
    RendererChoice::Clear();
  }

  // Records the scripted match on the path; the recording is in `path`.
  Played Record(const char* renderer, int depth, const std::string& path) {
    SetInputRecordFile(path.c_str());
    Played recorded = Play(renderer, depth, Script::Match);
    SetInputRecordFile(nullptr);
    return recorded;
  }
  Played Replay(const char* renderer, int depth, const std::string& path) {
    SetInputReplayFile(path.c_str());
    Played replayed = Play(renderer, depth, Script::Disturbance, true);
    SetInputReplayFile(nullptr);
    return replayed;
  }
};

struct PathCase {
  const char* renderer;
  int depth;
};
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.renderer << " at depth " << c.depth; }

class InputReplayOnPath : public InputReplay, public ::testing::WithParamInterface<PathCase> {};

TEST_P(InputReplayOnPath, ARecordedMatchReplaysToTheSameFramesWhateverTheDevicesDo) {
  const PathCase& c = GetParam();
  if (std::string(c.renderer) == "hardware" && !platform::virtual_render_device::Usable())
    GTEST_SKIP() << "no EGL device can be made on this machine";
  const std::string path = FolderFile("match.rec");
  Played recorded = Record(c.renderer, c.depth, path);
  ASSERT_EQ(recorded.endedOnPass, 0) << recorded.log;
  // The scripted match really played: it left the title and shots hit.
  ASSERT_NE(recorded.state, 0);
  ASSERT_LT(recorded.enemyHp, 100);
  EXPECT_TRUE(LogHoldsInOrder(recorded.log, {kRecordFinished})) << recorded.log;

  Played replayed = Replay(c.renderer, c.depth, path);
  EXPECT_EQ(replayed.endedOnPass, 0) << replayed.log;
  EXPECT_TRUE(SameMatch(recorded, replayed));
  EXPECT_TRUE(LogHoldsInOrder(replayed.log, {kReplayFinished})) << replayed.log;
  EXPECT_EQ(CountInLog(replayed.log, kDiverged), 0u);
  EXPECT_EQ(CountInLog(replayed.log, kNotCompared), 0u);

  // Without the replay the same disturbances play another game.
  Played live = Play(c.renderer, c.depth, Script::Disturbance);
  EXPECT_FALSE(SameMatch(recorded, live));
}

INSTANTIATE_TEST_SUITE_P(RenderPaths, InputReplayOnPath,
                         ::testing::Values(PathCase{"software", 16}, PathCase{"hardware", 32}),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                           return std::string(info.param.renderer) + std::to_string(info.param.depth);
                         });

TEST_F(InputReplay, TheEnvironmentRecordsAndReplaysAndAnotherPathComparesOnlyTheGenerator) {
  const std::string path = FolderFile("env.rec");
  setenv("TESRA_RECORD", path.c_str(), 1);
  Played recorded = Play("software", 32, Script::Match);
  unsetenv("TESRA_RECORD");
  ASSERT_EQ(recorded.endedOnPass, 0) << recorded.log;
  ASSERT_TRUE(LogHoldsInOrder(recorded.log, {kRecordFinished})) << recorded.log;

  // Depth 16 draws other pixels; the match is the same, and the presented
  // frames are not held against the recording.
  setenv("TESRA_REPLAY", path.c_str(), 1);
  Played replayed = Play("software", 16, Script::Disturbance, true);
  unsetenv("TESRA_REPLAY");
  EXPECT_EQ(replayed.endedOnPass, 0) << replayed.log;
  EXPECT_TRUE(LogHoldsInOrder(replayed.log, {kNotCompared, kReplayFinished})) << replayed.log;
  EXPECT_EQ(replayed.state, recorded.state);
  EXPECT_EQ(replayed.playerHp, recorded.playerHp);
  EXPECT_EQ(replayed.enemyHp, recorded.enemyHp);
  EXPECT_EQ(replayed.playerX, recorded.playerX);
  EXPECT_EQ(replayed.enemyY, recorded.enemyY);
}

// The first key press recorded on a frame K at least 15 frames before a
// checkpoint (after the first one), and the offset of its state byte.
bool FindKeyPress(const std::vector<uint8_t>& file, uint32_t* frame, size_t* offset) {
  input::RecordHeader header{};
  if (input::ReadRecordHeader(file.data(), file.size(), &header) != input::RecordError::None) return false;
  size_t at = input::kRecordHeaderSize;
  for (uint32_t k = 1;; ++k) {
    input::FrameRecord record{};
    if (input::ReadFrameRecord(file.data(), file.size(), &at, k, header, &record) != input::RecordError::None ||
        (record.parts & input::kPartEnd))
      return false;
    if (k <= 60 || k % 60 == 0 || k % 60 > 45) continue;
    for (int i = 0; i < record.keyCount; ++i) {
      if (record.keyPairs[2 * i + 1] & 0x80) {
        *frame = k;
        *offset = static_cast<size_t>(record.keyPairs + 2 * i + 1 - file.data());
        return true;
      }
    }
  }
}

TEST_F(InputReplay, OneChangedInputByteStopsTheReplayAtTheFirstCheckpointThatDiffers) {
  const std::string path = FolderFile("match.rec");
  Played recorded = Record("software", 16, path);
  ASSERT_EQ(recorded.endedOnPass, 0) << recorded.log;
  std::vector<uint8_t> file = ReadBytes(path);
  uint32_t changedFrame = 0;
  size_t offset = 0;
  ASSERT_TRUE(FindKeyPress(file, &changedFrame, &offset));
  file[offset] = 0x00;  // the key is never pressed
  const std::string changed = FolderFile("changed.rec");
  WriteBytes(changed, file);

  // Frame K's input shows first in the frame drawn on pass K, presented on
  // pass K + 1; the first checkpoint from there is the frame reported.
  const uint32_t expected = (changedFrame + 1 + 59) / 60 * 60;
  ::testing::internal::CaptureStderr();
  Played replayed = Replay("software", 16, changed);
  std::string standardError = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(replayed.endedOnPass, static_cast<int>(expected)) << "the key was changed on frame " << changedFrame;
  ASSERT_GE(replayed.frames.size(), changedFrame);
  for (uint32_t pass = 1; pass <= changedFrame; ++pass)
    ASSERT_EQ(replayed.frames[pass - 1], recorded.frames[pass - 1]) << "pass " << pass;
  EXPECT_EQ(CountInLog(replayed.log, kDiverged + std::to_string(expected) + " "), 1u) << replayed.log;
  EXPECT_EQ(CountInLog(replayed.log, kDiverged), 1u);
  EXPECT_EQ(CountInLog(replayed.log, kReplayFinished), 0u);
  EXPECT_NE(standardError.find("at frame " + std::to_string(expected) + " "), std::string::npos)
      << standardError;
  EXPECT_EQ(std::count(standardError.begin(), standardError.end(), '\n'), 1) << standardError;

  // The file as recorded still replays to the end.
  Played again = Replay("software", 16, path);
  EXPECT_TRUE(SameMatch(recorded, again));
}

// What a program reads of pads and text in one frame, as one line.
std::string PadsAndText() {
  std::string line = "pads " + std::to_string(GetPadCount());
  for (int pad = 0; pad < PAD_MAX; ++pad) {
    PadState state{};
    GetPadState(pad, &state);
    char name[80] = {};
    GetPadName(pad, name, sizeof name);
    line += " [" + std::to_string(state.connected) + " " + std::to_string(state.buttons) + " " +
            std::to_string(state.leftX) + "," + std::to_string(state.leftY) + " " + std::to_string(state.rightX) +
            "," + std::to_string(state.rightY) + " " + std::to_string(state.leftTrigger) + "," +
            std::to_string(state.rightTrigger) + " " + name + "]";
  }
  char typed[300] = {}, composition[300] = {};
  GetTypedText(typed, sizeof typed);
  GetCompositionText(composition, sizeof composition);
  return line + " typed '" + typed + "' composing '" + composition + "'";
}

// 130 frames of a program that reads pads and text: a pad is plugged in,
// played and pulled out again, a second one comes and stays, and text is
// typed and composed while text input is on. A replay scripts other pads
// and other text, which it must not see.
std::vector<std::string> PlayPadsAndText(bool scripted) {
  std::vector<std::string> frames;
  if (!StartEngine("software", 16, 16)) {
    ADD_FAILURE() << EngineLog();
    return frames;
  }
  int32_t first = -1, second = -1;
  for (int frame = 1; frame <= 130; ++frame) {
    if (scripted) {
      if (frame == 5) first = vd::AttachPad("Recorded Pad");
      if (frame > 5 && frame < 90) {
        vd::PressPadButton(first, platform::PadButtonA, frame % 4 < 2);
        vd::MovePadAxis(first, 0, (frame * 997) % 65536 - 32768);
        vd::MovePadAxis(first, 3, -(frame * 311) % 32768);
        vd::MovePadAxis(first, 5, frame * 300 % 32768);
      }
      if (frame == 40) second = vd::AttachPad("Second Pad");
      if (frame == 90) vd::DetachPad(first);
      if (frame > 40) vd::PressPadButton(second, platform::PadButtonA << 6, frame % 9 == 0);
      if (frame == 20) vd::TypeText("Tesra");
      if (frame == 21) vd::TypeText("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88");  // テスト
      if (frame == 30) vd::SetComposition("\xe3\x81\x8b");  // か
      if (frame == 70) vd::SetComposition("");
      if (frame == 71) vd::TypeText("!");
    } else {
      if (frame == 3) first = vd::AttachPad("Live Pad");
      if (frame > 3) vd::PressPadButton(first, platform::PadButtonA << 1, frame % 3 == 0);
      if (frame > 3) vd::MovePadAxis(first, 1, frame * 100);
      if (frame % 10 == 0) vd::TypeText("live");
      if (frame == 25) vd::SetComposition("\xe3\x81\x82");  // あ
    }
    if (frame == 10) StartTextInput();
    if (frame == 100) StopTextInput();
    NextMillisecond();
    PresentScreen();
    if (PumpMessages() != 0) break;
    frames.push_back(PadsAndText());
  }
  StopEngine();
  return frames;
}

TEST_F(InputReplay, PadsAndTypedTextReplayAsRecorded) {
  const std::string path = FolderFile("pads.rec");
  SetInputRecordFile(path.c_str());
  std::vector<std::string> recorded = PlayPadsAndText(true);
  SetInputRecordFile(nullptr);
  ASSERT_EQ(recorded.size(), 130u);
  // The recording saw the pads and the text.
  EXPECT_NE(recorded[50].find("pads 2"), std::string::npos) << recorded[50];
  EXPECT_NE(recorded[50].find("Recorded Pad"), std::string::npos) << recorded[50];
  EXPECT_NE(recorded[19].find("typed 'Tesra'"), std::string::npos) << recorded[19];
  const std::string test = "\203e\203X\203g";  // テスト
  const std::string ka = "\202\251";  // か
  EXPECT_NE(recorded[20].find("typed '" + test + "'"), std::string::npos) << recorded[20];
  EXPECT_NE(recorded[40].find("composing '" + ka + "'"), std::string::npos) << recorded[40];

  SetInputReplayFile(path.c_str());
  std::vector<std::string> replayed = PlayPadsAndText(false);
  SetInputReplayFile(nullptr);
  ASSERT_EQ(replayed.size(), recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(replayed[i], recorded[i]) << "frame " << i + 1;
}

// A short recording made without the game: the frames only pump.
std::vector<uint8_t> ShortRecording(const std::string& path) {
  SetInputRecordFile(path.c_str());
  EXPECT_TRUE(StartEngine("software", 16, 16));
  for (int i = 0; i < 70; ++i) {
    NextMillisecond();
    vd::PressKey(kKeyW, i % 10 < 5);
    PresentScreen();
    PumpMessages();
  }
  StopEngine();
  SetInputRecordFile(nullptr);
  return ReadBytes(path);
}

TEST_F(InputReplay, TruncatedForeignDamagedAndMissingFilesAreRefusedAtStartUp) {
  const std::vector<uint8_t> good = ShortRecording(FolderFile("good.rec"));
  ASSERT_GT(good.size(), input::kRecordHeaderSize + 70);
  std::vector<uint8_t> picture = ReadBytes(TESRA_SOURCE_DIR "/pics/Player/Body.png");
  ASSERT_FALSE(picture.empty());

  auto cut = [&](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + length); };
  auto changed = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> file = good;
    file[at] = value;
    return file;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool missing;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"half of it", cut(good.size() / 2), false, kTruncated},
      {"all but its last byte", cut(good.size() - 1), false, kTruncated},
      {"no end record", cut(good.size() - 5), false, kTruncated},
      {"only the header", cut(input::kRecordHeaderSize), false, kTruncated},
      {"a picture", picture, false, kForeign},
      {"an empty file", {}, false, kForeign},
      {"another version", changed(8, 2), false, kOtherVersion},
      {"an unknown part", changed(input::kRecordHeaderSize, 0x40), false, kDamaged},
      {"a depth of 24", changed(11, 24), false, kDamaged},
      {"no file", {}, true, kUnreadable},
  };
  const std::string path = FolderFile("bad.rec");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remove(path.c_str());
    if (!c.missing) WriteBytes(path, c.file);
    uint32_t blocksBefore = core::LiveBlockCount();
    SetInputReplayFile(path.c_str());
    core::Settings().logFolder[0] = '\0';
    platform::UseVirtualBackends(1920, 1080, 32);
    ChangeWindowMode(1);
    RendererChoice::Set("software");
    EXPECT_EQ(InitializeEngine(), -1);
    std::string log = EngineLog();
    EXPECT_TRUE(LogHoldsInOrder(log, {path + " ", c.logged})) << log;
    EXPECT_EQ(core::LiveBlockCount(), blocksBefore);
    SetInputReplayFile(nullptr);
  }

  // Recording and replaying at once is refused too; the good file then
  // starts a replay.
  SetInputRecordFile(FolderFile("other.rec").c_str());
  SetInputReplayFile(FolderFile("good.rec").c_str());
  EXPECT_FALSE(StartEngine("software", 16, 16));
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kBoth}));
  SetInputRecordFile(nullptr);
  EXPECT_TRUE(StartEngine("software", 16, 16)) << EngineLog();
  StopEngine();
}

}  // namespace
}  // namespace tesra::testing
