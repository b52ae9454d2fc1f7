#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/soundgen/ogg_file.h"
#include "tools/soundgen/sounds.h"
#include "tools/soundgen/synth.h"

namespace tesra::soundgen {
namespace {

std::string Committed(const SoundInfo& info) {
  return testing::ReadWholeFile(std::string(TESRA_SOURCE_DIR) + "/" + info.path);
}

// What the game hears: the committed file decoded.
const Sound& Decoded(const SoundInfo& info) {
  static std::map<std::string, Sound> cache;
  auto it = cache.find(info.path);
  if (it == cache.end()) {
    Sound sound;
    std::string error;
    EXPECT_TRUE(DecodeOgg(Committed(info), &sound, &error)) << info.path << ": " << error;
    it = cache.emplace(info.path, std::move(sound)).first;
  }
  return it->second;
}

// One channel (the sum of both for stereo) as doubles.
std::vector<double> Mono(const Sound& sound) {
  std::vector<double> out(static_cast<size_t>(sound.Frames()), 0.0);
  for (size_t i = 0; i < out.size(); ++i)
    for (int c = 0; c < sound.channels; ++c) out[i] += sound.samples[i * sound.channels + c] / sound.channels;
  return out;
}

double Rms(const std::vector<double>& v, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count && i < v.size(); ++i) sum += v[i] * v[i];
  return std::sqrt(sum / static_cast<double>(count));
}

// The power of one frequency over a whole signal (Goertzel).
double PowerAt(const std::vector<double>& v, double hz) {
  const double w = 2 * kPi * hz / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (double x : v) {
    const double s = x + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The files in the tree are the generator's output: a change to the
// synthesis that is not followed by a regeneration shows up here.
TEST(SoundgenSounds, CommittedFilesAreTheGeneratorsOutput) {
  for (const SoundInfo& info : AllSounds()) {
    SCOPED_TRACE(info.path);
    std::string bytes, error;
    ASSERT_TRUE(EncodeOgg(MakeSound(info.path), info.quality, &bytes, &error)) << error;
    const std::string committed = Committed(info);
    EXPECT_EQ(committed.size(), bytes.size());
    EXPECT_TRUE(committed == bytes);
  }
  EXPECT_TRUE(MakeSound("sounds/nothing.ogg").samples.empty());
}

TEST(SoundgenSounds, EachFileHasItsLengthAndAHealthyLevelAndAllFitInASmallDownload) {
  size_t total = 0;
  for (const SoundInfo& info : AllSounds()) {
    SCOPED_TRACE(info.path);
    total += Committed(info).size();
    const Sound& sound = Decoded(info);
    EXPECT_EQ(sound.rate, kRate);
    EXPECT_EQ(sound.channels, info.music ? 2 : 1);
    // Exactly the length made: a loop that gained or lost a sample in the
    // encoder would drift against its bars.
    EXPECT_EQ(sound.Frames(), Samples(info.seconds));
    double peak = 0;
    for (float v : sound.samples) peak = std::max(peak, std::fabs(static_cast<double>(v)));
    EXPECT_GT(peak, 0.3);   // heard over the others
    EXPECT_LT(peak, 0.97);  // and never clipped, even after the lossy coding
  }
  EXPECT_LT(total, 600u * 1024u);
}

// An effect starts on the frame it is played (a late start reads as lag) and
// ends in silence (a cut-off ending clicks).
TEST(SoundgenSounds, EffectsStartAtOnceAndEndInSilence) {
  for (const SoundInfo& info : AllSounds()) {
    if (info.music) continue;
    SCOPED_TRACE(info.path);
    const std::vector<double> v = Mono(Decoded(info));
    ASSERT_GT(v.size(), static_cast<size_t>(Samples(0.1)));
    double peak = 0;
    for (double x : v) peak = std::max(peak, std::fabs(x));
    size_t onset = 0;
    while (onset < v.size() && std::fabs(v[onset]) < 0.1 * peak) ++onset;
    EXPECT_LT(onset, static_cast<size_t>(Samples(0.005)));
    const size_t tail = static_cast<size_t>(Samples(0.01));
    EXPECT_LT(Rms(v, v.size() - tail, tail), 0.01 * peak);
  }
}

// Both loops are music, not test tones: a steady beat at their tempo and
// notes of their key.
TEST(SoundgenSounds, MusicHasABeatAtItsTempoAndStaysInItsKey) {
  struct Case {
    const char* path;
    std::vector<int> scale;  // pitch classes of the key, 0 = C
    int beatsWithAKick;      // kicks on every beat, or on one and three
  };
  const Case cases[] = {
      {"sounds/title_music.ogg", {9, 11, 0, 2, 4, 5, 7, 8}, 2},  // A minor with its G sharp
      {"sounds/match_music.ogg", {2, 4, 5, 7, 9, 10, 0, 1}, 1},  // D minor with its C sharp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const SoundInfo* info = nullptr;
    for (const SoundInfo& i : AllSounds())
      if (std::string(i.path) == c.path) info = &i;
    ASSERT_NE(info, nullptr);
    const std::vector<double> v = Mono(Decoded(*info));
    // The low end swells right after the beats that carry a kick and is
    // quieter a third of a beat later.
    std::vector<double> low(v.size());
    Filter filter;
    for (size_t i = 0; i < v.size(); ++i) low[i] = filter.Step(v[i], 150, 0).low;
    const double beat = 60.0 / info->beatsPerMinute;
    const int beats = static_cast<int>(std::lround(info->seconds / beat));
    const size_t window = static_cast<size_t>(Samples(0.04));
    double onBeat = 0, between = 0;
    for (int b = 0; b < beats; b += c.beatsWithAKick) {
      onBeat += Rms(low, static_cast<size_t>(Samples(b * beat)), window);
      between += Rms(low, static_cast<size_t>(Samples((b + 0.33) * beat)), window);
    }
    EXPECT_GT(onBeat, 1.5 * between);
    // Pitch classes over three octaves: those of the key carry far more
    // than the rest.
    double inKey = 0, outOfKey = 0;
    for (int note = 48; note < 84; ++note) {
      const double power = PowerAt(v, NoteHz(note));
      const bool member = std::find(c.scale.begin(), c.scale.end(), note % 12) != c.scale.end();
      (member ? inKey : outOfKey) += power;
    }
    EXPECT_GT(inKey, 8 * outOfKey) << inKey << " vs " << outOfKey;
  }
}

// A loop made in a wrapping mix joins without a seam: what rings past the end
// sounds at the start, echoes included.
TEST(SoundgenMix, AWrappingMixCarriesTailsRoundToTheStart) {
  Mix loop(1000, true), once(1000, false);
  const std::vector<double> part(300, 0.5);
  loop.Add(900, part, 1.0, 0);
  once.Add(900, part, 1.0, 0);
  EXPECT_DOUBLE_EQ(loop.left[950], 0.5);
  EXPECT_DOUBLE_EQ(loop.left[150], 0.5);  // 900 + 250 wraps to 150
  EXPECT_DOUBLE_EQ(loop.left[250], 0.0);
  EXPECT_DOUBLE_EQ(once.left[150], 0.0);
  // Panned hard left, nothing reaches the right.
  Mix side(10, false);
  side.Add(0, {1.0}, 1.0, -1);
  EXPECT_NEAR(side.left[0], std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(side.right[0], 0.0, 1e-12);

  // An echo of a click near the end of a loop is heard at the start, in the
  // other channel first and then back in the first.
  Mix echoed(1000, true);
  echoed.Add(990, {1.0}, 1.0, 0);
  echoed.Echo(100, 0.5, 1.0, 20000);
  double early = 0, mid = 0;
  for (int i = 80; i < 110; ++i) early += std::fabs(echoed.left[static_cast<size_t>(i)]);
  for (int i = 180; i < 210; ++i) mid += std::fabs(echoed.right[static_cast<size_t>(i)]);
  EXPECT_GT(early, 0.2);
  EXPECT_GT(mid, 0.05);
}

TEST(SoundgenOgg, EncodingIsRepeatableAndDecodesBackCloseToTheSource) {
  Sound tone;
  tone.channels = 2;
  for (int i = 0; i < Samples(0.5); ++i) {
    tone.samples.push_back(static_cast<float>(0.5 * Sine(440.0 * i / kRate)));
    tone.samples.push_back(static_cast<float>(0.25 * Sine(660.0 * i / kRate)));
  }
  std::string first, second, error;
  ASSERT_TRUE(EncodeOgg(tone, 0.2f, &first, &error)) << error;
  ASSERT_TRUE(EncodeOgg(tone, 0.2f, &second, &error)) << error;
  EXPECT_TRUE(first == second);
  Sound back;
  ASSERT_TRUE(DecodeOgg(first, &back, &error)) << error;
  ASSERT_EQ(back.channels, 2);
  ASSERT_EQ(back.Frames(), tone.Frames());
  double worst = 0;
  for (size_t i = 0; i < back.samples.size(); ++i)
    worst = std::max(worst, std::fabs(static_cast<double>(back.samples[i] - tone.samples[i])));
  EXPECT_LT(worst, 0.05);

  // The WAV written for listening holds the same samples.
  const std::string wav = WavBytes(back);
  EXPECT_EQ(wav.size(), 44 + back.samples.size() * 2);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");

  EXPECT_FALSE(EncodeOgg(Sound{}, 0.2f, &first, &error));
  EXPECT_FALSE(DecodeOgg("not an ogg file", &back, &error));
  EXPECT_FALSE(DecodeOgg(second.substr(0, 40), &back, &error));
}

}  // namespace
}  // namespace tesra::soundgen
