// Loading without a sound device (the virtual desktop has none): every kind
// of file is decoded and checked, damaged files are refused with a log line
// and leave no block behind, and the play calls say that nothing plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/core/tracked_alloc.h"
#include "engine/sound/sound_check.h"
#include "tests/support/file_test_support.h"
#include "tests/support/sound_fixtures.h"
#include "tests/support/virtual_engine.h"

namespace tesra::sound {
namespace {

using namespace tesra::testing;

// Read from a stored file, unlike the other kinds, which helpers build in memory. TESRA_SOURCE_DIR
// must be a string literal, since it is joined to the path at compile time.
std::string VorbisTone() { return ReadWholeFile(TESRA_SOURCE_DIR "/engine/sound/testdata/tone.ogg"); }

// One row for each file kind under test. make builds a fresh copy at each call, so damage done to
// one copy cannot leak into another case.
struct Kind {
  const char* name;
  SoundKind kind;
  std::function<std::string()> make;
  // The same file declaring far more than it holds.
  std::function<void(std::string&)> declareHuge;
};

void SetLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

const Kind kKinds[] = {
    {"WAV PCM", SoundKind::Wave, [] { return MakeWav(SineFrames(4800, 440, 48000, 8000), 2, 48000); },
     [](std::string& b) {
       // Offset 4 is the RIFF size and offset 40 the data chunk's size, which holds for the plain
       // 44-byte header of a PCM file. CheckWave already stops at the first of the two.
       SetLe32(b, 4, 0x7FFFFFF0u);
       SetLe32(b, 40, 0x7FFFFFC0u);
     }},
    {"WAV IMA ADPCM", SoundKind::Wave, [] { return MakeImaAdpcmWav(8); },
     [](std::string& b) {
       // The ADPCM format chunk is longer than the PCM one, so the data chunk is searched for. The
       // RIFF size stays true here, which brings the chunk's own end check into play.
       size_t data = b.find("data");
       SetLe32(b, data + 4, 0x7FFFFF00u);
     }},
    {"FLAC", SoundKind::Flac, [] { return MakeFlac(SineFrames(4000, 440, 48000, 8000), 48000); },
     [](std::string& b) {
       // 2^36 - 1 frames in the stream information.
       b[8 + 13] = static_cast<char>(b[8 + 13] | 0x0F);
       // The 8 skips the "fLaC" mark and the block header, so these are d[13] to d[17] of
       // CheckFlac. That check accepts the values and only passes the total on, so the refusal has
       // to come later in loading.
       for (int i = 14; i < 18; ++i) b[8 + i] = static_cast<char>(0xFF);
     }},
    {"MP3", SoundKind::Mp3, [] { return MakeSilentMp3(24); },
     [](std::string& b) {
       // An ID3 tag in front that claims 256 MiB.
       b = std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + b;
     }},
    {"Ogg Vorbis", SoundKind::OggVorbis, VorbisTone,
     [](std::string& b) {
       // The last page's segment table claims 255 full segments.
       size_t last = b.rfind("OggS");
       // Byte 26 of a page is its segment count. The claimed table makes the header 27 + 255 = 282
       // bytes, so the page either runs past the end or fails its checksum. Taking the last page
       // leaves the earlier ones valid.
       b[last + 26] = static_cast<char>(255);
     }},
    {"Ogg Opus", SoundKind::OggOpus, [] { return MakeOggOpus(20); },
     [](std::string& b) {
       size_t last = b.rfind("OggS");
       b[last + 26] = static_cast<char>(255);
     }},
};

class SoundLoadTest : public VirtualEngineTest {};

// Loading must not depend on a device: every kind loads, takes a volume and can be deleted, while
// the play calls report -1 and nothing counts as playing.
TEST_F(SoundLoadTest, WithoutADeviceStartUpGoesOnAndLoadingWorks) {
  EXPECT_EQ(IsSoundDeviceOpen(), 0);
  std::string log = EngineLog();
  // One line says that sound goes on without a device, naming the format.
  EXPECT_EQ(CountInLog(log, "\203T\203E\203\223\203h\203f\203o\203C\203X\202\252\216g\202\246\202\334\202\271\202\361"), 1u) << log;  // サウンドデバイスが使えません
  EXPECT_NE(log.find("48000Hz 16"), std::string::npos) << log;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::string bytes = kind.make();
    // A refusal carries a kind as well, so this proves the recognition only. That the bytes are
    // accepted is shown by the load that follows.
    EXPECT_EQ(CheckSoundBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).kind, kind.kind);
    SoundHandle sound = LoadSoundFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_GE(sound, 0) << EngineLog();
    EXPECT_EQ(PlaySound(sound, SoundPlayBackground), -1);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
    EXPECT_EQ(SetSoundVolume(sound, 100), 0);
    EXPECT_EQ(DeleteSound(sound), 0);
  }
  // PlayMusicFile looks for a device before it opens the path. The file is made all the same, so
  // that a missing file cannot be the cause of the -1.
  file::test::MakeFile("music/tone.ogg", VorbisTone());
  EXPECT_EQ(PlayMusicFile("music/tone.ogg", 1, 0), -1);
  EXPECT_EQ(IsMusicPlaying(), 0);
  EXPECT_EQ(StopMusic(100), 0);
}

// Runs each kind through five kinds of damage, once from memory and once from a file. Every
// refusal must return -1, write one log line and leave the block count where it was.
TEST_F(SoundLoadTest, DamagedFilesOfEveryKindAreRefusedWithALogLineAndNothingLeft) {
  uint32_t blocksBefore = core::LiveBlockCount();
  for (const Kind& kind : kKinds) {
    std::string good = kind.make();
    std::string wrongHeader = good;
    // Overwriting two bytes spoils the text marks as well as the two-byte MPEG sync, so one edit
    // serves all kinds.
    wrongHeader[0] = 'X';
    wrongHeader[1] = 'Y';
    std::string huge = good;
    kind.declareHuge(huge);
    struct Damage {
      const char* what;
      std::string bytes;
    } damages[] = {
        {"cut inside", good.substr(0, good.size() / 2 + 7)},
        {"cut by one byte", good.substr(0, good.size() - 1)},
        {"zero length", std::string()},
        {"wrong header", wrongHeader},
        {"huge declared size", huge},
    };
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string(kind.name) + ", " + damage.what);
      // The log keeps growing over the cases, so lines are counted before and after each one. The
      // difference of 2 is one line for the memory load and one for the file load.
      size_t linesBefore = CountInLog(EngineLog(), "\202\360\223\307\202\335\215\236\202\337\202\334\202\271\202\361");  // を読み込めません
      EXPECT_EQ(LoadSoundFromMemory(damage.bytes.data(), static_cast<int>(damage.bytes.size())), -1);
      file::test::MakeFile("bad/sound.bin", damage.bytes);
      EXPECT_EQ(LoadSoundFile("bad/sound.bin"), -1);
      size_t linesAfter = CountInLog(EngineLog(), "\202\360\223\307\202\335\215\236\202\337\202\334\202\271\202\361");  // を読み込めません
      EXPECT_EQ(linesAfter, linesBefore + 2);
      EXPECT_EQ(core::LiveBlockCount(), blocksBefore);
    }
  }
  EXPECT_EQ(LoadSoundFile("no/such.wav"), -1);
  EXPECT_EQ(LoadSoundFromMemory(nullptr, 10), -1);
  // A negative size must be refused as it stands; converted to size_t it would become an enormous
  // length.
  EXPECT_EQ(LoadSoundFromMemory("RIFF", -4), -1);
  EXPECT_EQ(core::LiveBlockCount(), blocksBefore);
}

// The five handles are dropped on purpose, so that shut-down alone has to free the sounds.
TEST_F(SoundLoadTest, EverySoundIsFreedByShutDown) {
  std::string bytes = MakeWav(SineFrames(480, 440, 48000, 8000), 2, 48000);
  for (int i = 0; i < 5; ++i) ASSERT_GE(LoadSoundFromMemory(bytes.data(), static_cast<int>(bytes.size())), 0);
  // Shows that loaded sounds do count as live blocks; otherwise the zero after shut-down would
  // prove nothing.
  EXPECT_GT(core::LiveBlockCount(), 0u);
  TerminateEngine();
  // The final dump lists no block.
  EXPECT_EQ(core::LiveBlockCount(), 0u) << EngineLog();
  // The end is logged with the five sounds it freed.
  EXPECT_NE(EngineLog().find("\202\360\225\302\202\266\202\334\202\265\202\275: \203T\203E\203\223\203h 5 "), std::string::npos) << EngineLog();  // を閉じました: サウンド 5 
  // Once the engine has ended, loading must fail even for bytes that loaded before.
  EXPECT_EQ(LoadSoundFromMemory(bytes.data(), static_cast<int>(bytes.size())), -1);
}

// An output that cannot be opened (here a driver SDL does not have) is
// what a machine without a sound server gives: start-up goes on silent.
TEST(MusicHead, AStreamedFileIsRefusedByItsHeadWhenItsFormatCannotBeDecoded) {
  const std::string good = MakeWav(SineFrames(64, 440, 48000, 0.5), 2, 48000);
  // Overwrites one 16-bit value of the format chunk, low byte first. Its data starts at 20, after
  // the 12-byte RIFF head and the 8-byte chunk header, so withFormat(2, 0) clears bytes 22 and 23,
  // the channel count.
  auto withFormat = [&](size_t offset, uint16_t value) {
    std::string bytes = good;
    bytes[20 + offset] = static_cast<char>(value & 0xFF);
    bytes[21 + offset] = static_cast<char>(value >> 8);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
  };
  // Clearing two bytes at offset 4 is enough for a rate of 0, because 48000 is 0xBB80 and its
  // upper half is zero already. The Ogg row has nothing valid after its mark and still passes,
  // since a music head is judged there by the mark alone.
  const Case cases[] = {
      {"a whole WAV", good, false},
      {"no channels", withFormat(2, 0), true},
      {"no rate", withFormat(4, 0), true},
      {"no block size", withFormat(12, 0), true},
      {"an unknown sample format", withFormat(0, 0x55AA), true},
      {"Ogg", std::string("OggS") + std::string(28, '\0'), false},
      {"text", std::string("not a sound at all"), true},
      {"empty", std::string(), true},
  };
  for (const Case& c : cases) {
    const char* why = CheckMusicHead(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(why != nullptr, c.refused) << c.what << (why ? why : "");
  }
}

TEST(SoundWithoutOutput, AnOutputThatFailsLeavesStartUpAndLoadingWorking) {
  // Must be set before InitializeEngine, which opens the sound device. It is removed right after,
  // so later tests in the same process do not inherit it.
  setenv("SDL_AUDIODRIVER", "no-such-output", 1);
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(IsSoundDeviceOpen(), 0);
  EXPECT_EQ(CountInLog(EngineLog(), "\203T\203E\203\223\203h\203f\203o\203C\203X\202\252\216g\202\246\202\334\202\271\202\361"), 1u) << EngineLog();  // サウンドデバイスが使えません
  std::string bytes = MakeWav(SineFrames(480, 440, 48000, 8000), 2, 48000);
  SoundHandle sound = LoadSoundFromMemory(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_GE(sound, 0);
  // The loop mode is refused like the background mode in the test above: without a device no play
  // mode works, though the handle is valid.
  EXPECT_EQ(PlaySound(sound, SoundPlayLoop), -1);
  EXPECT_EQ(IsSoundPlaying(sound), 0);
  TerminateEngine();
}

// Each refused call has a single non-zero value, so that value is the one on trial: 7999 Hz, 24
// bits, 3 channels, 63 frames.
TEST(SoundSettings, TheDeviceFormatIsTakenOnlyBeforeStartUpAndInRange) {
  EXPECT_EQ(SetSoundDeviceFormat(7999, 0, 0, 0), -1);
  EXPECT_EQ(SetSoundDeviceFormat(0, 24, 0, 0), -1);
  EXPECT_EQ(SetSoundDeviceFormat(0, 0, 3, 0), -1);
  EXPECT_EQ(SetSoundDeviceFormat(0, 0, 0, 63), -1);
  EXPECT_EQ(SetSoundDeviceFormat(44100, 32, 1, 1024), 0);
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  ASSERT_EQ(InitializeEngine(), 0);
  // The same rate is accepted once the engine has ended, so the refusal here comes from the
  // running engine.
  EXPECT_EQ(SetSoundDeviceFormat(48000, 0, 0, 0), -1);
  std::string log = EngineLog();
  // The format is logged even when no device opens, which lets the test see that the values set
  // before start-up were used.
  EXPECT_NE(log.find("44100Hz 32"), std::string::npos) << log;
  EXPECT_NE(log.find(" 1024"), std::string::npos) << log;
  TerminateEngine();
  // Shows that shut-down unlocks the format again, and sets the rate and sample width back to the
  // 48000 Hz and 16 bits that the first test looks for in the log.
  EXPECT_EQ(SetSoundDeviceFormat(48000, 16, 2, 480), 0);
}

}  // namespace
}  // namespace tesra::sound
