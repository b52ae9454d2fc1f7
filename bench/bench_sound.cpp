// The sound subsystem: what mixing many voices costs, how soon a voice
// started is mixed, and what loading costs.
//
// Mixing runs on SDL's disk output into /dev/null with no delay, so the mixer
// thread mixes as fast as it can; the process's CPU time per second of mixed
// sound (the main thread only waits) is the share of one core that mixing
// takes at 48 kHz stereo. Latency runs the same output at the pace of a real
// device (one buffer per buffer's time) and times a PlaySound call to the
// end of the first pass that mixed the voice.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/sound.h"
#include "engine/platform/system.h"
#include "engine/sound/lifecycle.h"
#include "engine/tesra.h"
#include "tests/support/sound_fixtures.h"

namespace {

double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void StartDiskSound(const char* delayMs) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIODELAY", delayMs, 1);
  if (tesra::sound::StartSound() != 0 || IsSoundDeviceOpen() != 1) abort();
}

SoundHandle LoadTone() {
  std::string wav = tesra::testing::MakeWav(tesra::testing::SineFrames(48000, 440, 48000, 3000), 2, 48000);
  return LoadSoundFromMemory(wav.data(), static_cast<int>(wav.size()));
}

void BM_MixVoices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  StartDiskSound("0");
  SetSoundVoiceLimit(256);
  SetSoundVoicesPerSound(256);
  // Each voice a sound of its own, panned, as a busy game's would be.
  std::vector<SoundHandle> sounds;
  for (int i = 0; i < voices; ++i) {
    sounds.push_back(LoadTone());
    SetSoundPan(sounds.back(), (i * 37) % 511 - 255);
    SetSoundVolume(sounds.back(), 128 + i % 128);
    PlaySound(sounds.back(), SoundPlayLoop);
  }
  const uint64_t kSecond = 48000;
  double usedTotal = 0, mixedTotal = 0;
  for (auto _ : state) {
    uint64_t from = tesra::platform::MixedFrames();
    double cpu = ProcessCpuSeconds();
    while (tesra::platform::MixedFrames() < from + kSecond) tesra::platform::SleepMs(1);
    double used = ProcessCpuSeconds() - cpu;
    double mixed = static_cast<double>(tesra::platform::MixedFrames() - from) / 48000.0;
    usedTotal += used;
    mixedTotal += mixed;
    // The time of one second of sound.
    state.SetIterationTime(used / mixed);
  }
  state.counters["core_share_percent"] = usedTotal / mixedTotal * 100.0;
  DeleteAllSounds();
  tesra::sound::EndSound();
}
BENCHMARK(BM_MixVoices)->Arg(32)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlayToMixedLatency(benchmark::State& state) {
  StartDiskSound("10");  // 480 frames at 48 kHz: a real device's pace
  SoundHandle tone = LoadTone();
  std::vector<double> latencies;
  for (auto _ : state) {
    tesra::platform::SleepMs(3 + latencies.size() % 7);  // calls land anywhere in a pass
    uint64_t before = tesra::platform::MixedFrames();
    double start = WallSeconds();
    PlaySound(tone, SoundPlayBackground);
    while (tesra::platform::MixedFrames() == before) sched_yield();
    double latency = WallSeconds() - start;
    state.SetIterationTime(latency);
    latencies.push_back(latency);
    StopSound(tone);
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000.0;
  state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100] * 1000.0;
  state.counters["worst_ms"] = latencies.back() * 1000.0;
  DeleteAllSounds();
  tesra::sound::EndSound();
}
BENCHMARK(BM_PlayToMixedLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_LoadSound(benchmark::State& state) {
  StartDiskSound("0");
  std::string bytes;
  if (state.range(0) == 0) {
    std::ifstream in(TESRA_SOURCE_DIR "/engine/sound/testdata/tone.ogg", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    state.SetLabel("Ogg Vorbis, 0.25 s stereo");
  } else {
    bytes = tesra::testing::MakeWav(tesra::testing::SineFrames(48000, 440, 48000, 3000), 2, 48000);
    state.SetLabel("WAV PCM, 1 s stereo");
  }
  for (auto _ : state) {
    SoundHandle sound = LoadSoundFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    if (sound < 0) abort();
    DeleteSound(sound);
  }
  tesra::sound::EndSound();
}
BENCHMARK(BM_LoadSound)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
