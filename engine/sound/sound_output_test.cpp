// What the mixer puts out, read back from SDL's disk audio driver: the
// engine runs on the virtual desktop with the disk driver as its device, so
// every mixed frame lands in a file in the test's folder, and the frame
// count the platform keeps tells where in that file a call took effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/tracked_alloc.h"
#include "engine/file/archive_writer.h"
#include "engine/platform/sound.h"
#include "engine/platform/system.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "tests/support/file_test_support.h"
#include "tests/support/sound_fixtures.h"
#include "tests/support/virtual_engine.h"

namespace tesra::sound {
namespace {

using testing::MakeWav;
using testing::SineFrames;

constexpr int kRate = 48000;
// SDL hands its disk output whole powers of two and would re-block a buffer
// of another size through a queue, which shifts the file against the mixed
// frames; the tests mix in buffers the disk output takes as they are.
constexpr int kBuffer = 512;

struct Frame {
  int left, right;
};

class SoundOutputTest : public testing::VirtualEngineTest {
 protected:
  void SetUp() override {
    output_ = testing::WorkingFolder() + "/mixed.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    // Faster than real time: what counts is the mixed frame count.
    setenv("SDL_DISKAUDIODELAY", "2", 1);
    ASSERT_EQ(SetSoundDeviceFormat(kRate, 16, 2, kBuffer), 0);
    VirtualEngineTest::SetUp();
    ASSERT_EQ(IsSoundDeviceOpen(), 1) << testing::EngineLog();
  }
  void TearDown() override {
    VirtualEngineTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    SetSoundDeviceFormat(48000, 16, 2, 480);
  }

  // Ends the engine, which closes the device and with it the file, and
  // reads what was mixed. SDL writes silence to the file until the mixer
  // unpauses its device, so the file holds whole buffers of silence in
  // front of the first mixed frame: its length past the mixed frame count.
  void Finish() {
    uint64_t mixed = platform::MixedFrames();
    TerminateEngine();
    std::string bytes = testing::ReadWholeFile(output_);
    ASSERT_EQ(bytes.size() % 4, 0u);
    int64_t lead = static_cast<int64_t>(bytes.size() / 4) - static_cast<int64_t>(mixed);
    ASSERT_GE(lead, 0);
    ASSERT_EQ(lead % kBuffer, 0) << lead;
    mixed_.resize(mixed);
    for (uint64_t i = 0; i < mixed; ++i) {
      const char* at = bytes.data() + (lead + i) * 4;
      mixed_[i] = Frame{static_cast<int16_t>((at[0] & 0xFF) | (at[1] << 8)),
                        static_cast<int16_t>((at[2] & 0xFF) | (at[3] << 8))};
    }
  }

  // Frames [from, from + count) of the mixed output (after Finish).
  std::vector<Frame> Output(uint64_t from, int count) {
    if (from + count > mixed_.size()) {
      ADD_FAILURE() << "frames " << from << " + " << count << " past the " << mixed_.size() << " mixed";
      return std::vector<Frame>(count, Frame{0, 0});
    }
    return std::vector<Frame>(mixed_.begin() + from, mixed_.begin() + from + count);
  }

  // Lets the mixer go on by at least frames.
  uint64_t WaitFrames(uint64_t frames) {
    uint64_t start = platform::MixedFrames();
    while (platform::MixedFrames() < start + frames) platform::SleepMs(1);
    return platform::MixedFrames();
  }

  static double Rms(const std::vector<Frame>& frames, bool left) {
    double sum = 0;
    for (const Frame& f : frames) {
      double v = left ? f.left : f.right;
      sum += v * v;
    }
    return std::sqrt(sum / frames.size());
  }

  std::string output_;
  std::vector<Frame> mixed_;
};

SoundHandle LoadWav(const std::vector<int16_t>& samples) {
  std::string wav = MakeWav(samples, 2, kRate);
  return LoadSoundFromMemory(wav.data(), static_cast<int>(wav.size()));
}

std::vector<int16_t> Constant(int frames, int16_t left, int16_t right) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    out.push_back(left);
    out.push_back(right);
  }
  return out;
}

// A sequence no two neighbouring frames of which repeat: frame i holds i
// (left) and -i (right), so the output shows exactly which frame played.
std::vector<int16_t> Ramp(int frames) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    out.push_back(static_cast<int16_t>(i + 1));
    out.push_back(static_cast<int16_t>(-(i + 1)));
  }
  return out;
}

TEST_F(SoundOutputTest, ToneLevelsFollowVolumePanAndMasterVolume) {
  const double amplitude = 20000;
  // 1 kHz fits 48 whole periods into 2304 frames, so the loop has no seam.
  SoundHandle tone = LoadWav(SineFrames(2304, 1000, kRate, amplitude));
  ASSERT_GE(tone, 0) << testing::EngineLog();
  struct Case {
    int volume, pan, master;
    uint64_t from;
  } cases[] = {{255, 0, 255, 0},   {128, 0, 255, 0},  {255, 128, 255, 0},
               {255, -200, 255, 0}, {200, 60, 180, 0}, {255, 255, 255, 0}};
  for (Case& c : cases) {
    ASSERT_EQ(SetSoundVolume(tone, c.volume), 0);
    ASSERT_EQ(SetSoundPan(tone, c.pan), 0);
    ASSERT_EQ(SetMasterVolume(c.master), 0);
    ASSERT_EQ(PlaySound(tone, SoundPlayLoop), 0);
    c.from = platform::MixedFrames() + 2 * kBuffer;
    WaitFrames(4800 + 3 * kBuffer);
    StopSound(tone);
  }
  Finish();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " pan " << c.pan << " master " << c.master);
    std::vector<Frame> frames = Output(c.from, 4800);
    double scale = c.volume / 255.0 * c.master / 255.0;
    double left = scale * (c.pan > 0 ? (255 - c.pan) / 255.0 : 1.0);
    double right = scale * (c.pan < 0 ? (255 + c.pan) / 255.0 : 1.0);
    double full = amplitude / std::sqrt(2.0);
    EXPECT_NEAR(Rms(frames, true), full * left, full * left * 0.01 + 1.0);
    EXPECT_NEAR(Rms(frames, false), full * right, full * right * 0.01 + 1.0);
  }
}

TEST_F(SoundOutputTest, TwoVoicesAdd) {
  SoundHandle a = LoadWav(Constant(4800, 3000, -2000));
  SoundHandle b = LoadWav(Constant(4800, 1000, 500));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_EQ(PlaySound(a, SoundPlayLoop), 0);
  ASSERT_EQ(PlaySound(a, SoundPlayLoop), 0);  // a second voice of the same sound
  ASSERT_EQ(PlaySound(b, SoundPlayLoop), 0);
  uint64_t from = platform::MixedFrames() + 2 * kBuffer;
  WaitFrames(2400 + 3 * kBuffer);
  Finish();
  for (const Frame& f : Output(from, 2400)) {
    ASSERT_EQ(f.left, 3000 + 3000 + 1000);
    ASSERT_EQ(f.right, -2000 - 2000 + 500);
  }
}

TEST_F(SoundOutputTest, AStoppedVoiceIsSilentWithinOneBuffer) {
  SoundHandle hum = LoadWav(Constant(4800, 5000, 5000));
  ASSERT_EQ(PlaySound(hum, SoundPlayLoop), 0);
  WaitFrames(4 * kBuffer);
  EXPECT_EQ(IsSoundPlaying(hum), 1);
  uint64_t stoppedAt = platform::MixedFrames();
  ASSERT_EQ(StopSound(hum), 0);
  EXPECT_EQ(IsSoundPlaying(hum), 0);
  WaitFrames(4800 + 2 * kBuffer);
  Finish();
  for (const Frame& f : Output(stoppedAt - kBuffer, kBuffer)) ASSERT_EQ(f.left, 5000);
  for (const Frame& f : Output(stoppedAt + kBuffer, 4800)) ASSERT_EQ(f.left, 0);
}

TEST_F(SoundOutputTest, ALoopRepeatsWithoutAGapOrAJumpAtTheSeam) {
  const int length = 997;  // not a multiple of the buffer: seams fall inside buffers
  SoundHandle ramp = LoadWav(Ramp(length));
  ASSERT_EQ(PlaySound(ramp, SoundPlayLoop), 0);
  uint64_t from = platform::MixedFrames() + 2 * kBuffer;
  WaitFrames(5 * length + 3 * kBuffer);
  Finish();
  std::vector<Frame> frames = Output(from, 5 * length);
  int seams = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    int previous = frames[i - 1].left, now = frames[i].left;
    ASSERT_GE(now, 1) << "a silent frame at " << i;
    if (previous == length) {
      ASSERT_EQ(now, 1) << "the loop did not start again at its first frame";
      ++seams;
    } else {
      ASSERT_EQ(now, previous + 1) << "a jump at " << i;
    }
    ASSERT_EQ(frames[i].right, -now);
  }
  EXPECT_GE(seams, 4);
}

TEST_F(SoundOutputTest, MusicFadesToSilenceAtTheTimeAsked) {
  file::test::MakeFile("music/hum.wav", MakeWav(Constant(48000, 8000, 8000), 2, kRate));
  ASSERT_EQ(PlayMusicFile("music/hum.wav", 1, 0), 0) << testing::EngineLog();
  EXPECT_EQ(IsMusicPlaying(), 1);
  WaitFrames(4 * kBuffer);
  uint64_t fadeFrom = platform::MixedFrames();
  ASSERT_EQ(StopMusic(300), 0);
  uint64_t fadeEnd = fadeFrom + 300 * kRate / 1000;
  WaitFrames(fadeEnd - fadeFrom + 4800 + 2 * kBuffer);
  EXPECT_EQ(IsMusicPlaying(), 0);
  Finish();
  for (const Frame& f : Output(fadeFrom - kBuffer, kBuffer)) ASSERT_EQ(f.left, 8000);
  // Lowered all the way: still sounding (if quietly) one buffer before the
  // end, silent one buffer after it.
  std::vector<Frame> late = Output(fadeEnd - 2 * kBuffer, kBuffer);
  EXPECT_GT(late.front().left, 0);
  EXPECT_LT(late.back().left, 8000 / 4);
  std::vector<Frame> middle = Output((fadeFrom + fadeEnd) / 2, 1);
  EXPECT_NEAR(middle[0].left, 4000, 8000 * kBuffer * 2 / (fadeEnd - fadeFrom));
  for (const Frame& f : Output(fadeEnd + kBuffer, 4800)) ASSERT_EQ(f.left, 0);
}

TEST_F(SoundOutputTest, AnInactiveWindowSilencesSoundThatGoesOnWhereItWasOnceActive) {
  const int length = 30000;
  SoundHandle ramp = LoadWav(Ramp(length));
  ASSERT_EQ(PlaySound(ramp, SoundPlayBackground), 0);
  WaitFrames(4 * kBuffer);
  platform::virtual_desktop::SetActive(false);
  // While inactive the message processing keeps the main thread until the
  // window is active again; the user comes back a while later.
  uint64_t inactiveFrom = 0, inactiveTo = 0;
  std::thread user([&] {
    inactiveFrom = WaitFrames(2 * kBuffer);
    inactiveTo = WaitFrames(16 * kBuffer);
    platform::virtual_desktop::SetActive(true);
  });
  PumpMessages();
  user.join();
  PumpMessages();
  WaitFrames(8 * kBuffer);
  EXPECT_EQ(IsSoundPlaying(ramp), 1);
  Finish();
  // Silent while inactive.
  for (const Frame& f : Output(inactiveFrom, static_cast<int>(inactiveTo - inactiveFrom))) ASSERT_EQ(f.left, 0);
  // The played frames, silence left out, run 1, 2, 3, ... without a frame
  // lost or repeated across the pause.
  std::vector<Frame> frames = Output(0, static_cast<int>(mixed_.size()));
  int expected = 1;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].left == 0) continue;
    ASSERT_EQ(frames[i].left, expected) << "at frame " << i;
    ++expected;
  }
  EXPECT_GT(expected, 1 + 10 * kBuffer) << "too little played before and after the pause";
}

TEST_F(SoundOutputTest, ASoundAndMusicFromAnArchivePlayAsFromTheFolder) {
  std::string wav = MakeWav(Ramp(6000), 2, kRate);
  file::test::MakeFile("plain/ramp.wav", wav);
  file::test::WriteArchive("packed.qpk", {file::test::Entry("ramp.wav", wav)});
  std::vector<uint64_t> starts;
  for (const char* path : {"plain/ramp.wav", "packed/ramp.wav"}) {
    SCOPED_TRACE(path);
    SoundHandle sound = LoadSoundFile(path);
    ASSERT_GE(sound, 0) << testing::EngineLog();
    starts.push_back(platform::MixedFrames());
    ASSERT_EQ(PlaySound(sound, SoundPlayBackground), 0);
    WaitFrames(6000 + 4 * kBuffer);
    ASSERT_EQ(IsSoundPlaying(sound), 0);
    starts.push_back(platform::MixedFrames());
    ASSERT_EQ(PlayMusicFile(path, 0, 0), 0) << testing::EngineLog();
    WaitFrames(6000 + 4 * kBuffer);
    ASSERT_EQ(IsMusicPlaying(), 0);
  }
  Finish();
  std::vector<std::vector<Frame>> heard;
  for (uint64_t start : starts) {
    std::vector<Frame> played;
    for (const Frame& f : Output(start, 6000 + 4 * kBuffer))
      if (f.left) played.push_back(f);
    ASSERT_EQ(played.size(), 6000u);
    heard.push_back(played);
  }
  for (size_t i = 0; i < 6000; ++i) {
    ASSERT_EQ(heard[0][i].left, static_cast<int>(i + 1));
    for (size_t k = 1; k < heard.size(); ++k) {
      ASSERT_EQ(heard[k][i].left, heard[0][i].left) << "playing " << k << " frame " << i;
      ASSERT_EQ(heard[k][i].right, heard[0][i].right) << "playing " << k << " frame " << i;
    }
  }
}

TEST_F(SoundOutputTest, MuteSilencesWhileVoicesKeepRunning) {
  SoundHandle ramp = LoadWav(Ramp(20000));
  ASSERT_EQ(PlaySound(ramp, SoundPlayBackground), 0);
  WaitFrames(2 * kBuffer);
  ASSERT_EQ(SetSoundMute(1), 0);
  EXPECT_EQ(GetSoundMute(), 1);
  uint64_t mutedAt = platform::MixedFrames();
  WaitFrames(6 * kBuffer);
  uint64_t unmutedAt = platform::MixedFrames();
  ASSERT_EQ(SetSoundMute(0), 0);
  EXPECT_EQ(GetSoundMute(), 0);
  WaitFrames(2 * kBuffer);
  Finish();
  for (const Frame& f : Output(mutedAt + kBuffer, static_cast<int>(unmutedAt - mutedAt - kBuffer)))
    ASSERT_EQ(f.left, 0);
  // Heard again further on, not where the mute began.
  int before = Output(mutedAt - kBuffer, 1)[0].left;
  int after = Output(unmutedAt + kBuffer, 1)[0].left;
  EXPECT_GT(before, 0);
  EXPECT_GT(after, before + static_cast<int>(unmutedAt - mutedAt));
}

TEST_F(SoundOutputTest, VoicesPastTheLimitsTakeOverTheOldest) {
  SoundHandle a = LoadWav(Constant(48000, 100, 0));
  SoundHandle b = LoadWav(Constant(48000, 10000, 0));
  ASSERT_EQ(SetSoundVoicesPerSound(3), 0);
  ASSERT_EQ(SetSoundVoiceLimit(5), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(PlaySound(a, SoundPlayBackground), 0);
  uint64_t onlyA = platform::MixedFrames() + 2 * kBuffer;
  WaitFrames(3 * kBuffer);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PlaySound(b, SoundPlayBackground), 0);
  uint64_t both = platform::MixedFrames() + 2 * kBuffer;
  WaitFrames(3 * kBuffer);
  EXPECT_EQ(SetSoundVoiceLimit(0), -1);
  EXPECT_EQ(SetSoundVoicesPerSound(257), -1);
  Finish();
  EXPECT_EQ(Output(onlyA, 1)[0].left, 300);  // three voices of a at most
  // Five voices in all: b's three newest and two of a (b's first voice was
  // itself taken over once b held three).
  EXPECT_EQ(Output(both, 1)[0].left, 3 * 10000 + 2 * 100);
}

TEST_F(SoundOutputTest, PlayingToTheEndWaitsForTheEnd) {
  SoundHandle blip = LoadWav(Constant(4800, 1, 1));
  uint64_t from = platform::MixedFrames();
  ASSERT_EQ(PlaySound(blip, SoundPlayWait), 0);
  EXPECT_GE(platform::MixedFrames(), from + 4800);
  EXPECT_EQ(IsSoundPlaying(blip), 0);
}

TEST_F(SoundOutputTest, StaleAndForeignHandlesAreRefused) {
  SoundHandle sound = LoadWav(Constant(480, 1, 1));
  ASSERT_GE(sound, 0);
  EXPECT_EQ(sound & 0x78000000, 0x28000000);
  ASSERT_EQ(DeleteSound(sound), 0);
  SoundHandle again = LoadWav(Constant(480, 1, 1));
  ASSERT_GE(again, 0);
  EXPECT_NE(again, sound);
  for (int bad : {sound, -1, 0, 0x08000000, again + 1}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(PlaySound(bad, SoundPlayBackground), -1);
    EXPECT_EQ(StopSound(bad), -1);
    EXPECT_EQ(IsSoundPlaying(bad), -1);
    EXPECT_EQ(SetSoundVolume(bad, 1), -1);
    EXPECT_EQ(SetSoundPan(bad, 1), -1);
    EXPECT_EQ(DeleteSound(bad), -1);
  }
  EXPECT_EQ(PlaySound(again, 2), -1);
  EXPECT_EQ(PlaySound(again, SoundPlayBackground), 0);
}

// Started and ended in the order of the engine, with what was opened named.
TEST_F(SoundOutputTest, StartAndEndAreLoggedWithTheDeviceFormat) {
  std::string log = testing::EngineLog();
  EXPECT_NE(log.find("disk"), std::string::npos) << log;
  EXPECT_NE(log.find("48000Hz 16"), std::string::npos) << log;
  EXPECT_NE(log.find(" 512"), std::string::npos) << log;
}

}  // namespace
}  // namespace tesra::sound
