// One NEBULA FRAY frame at a busy moment: every projectile pool in flight,
// both machines on screen. The frame is split into the machines' updates,
// the drawing of background and machines, and the texts of the title
// screen; the whole frame is measured too. Drawing and the whole frame end
// as the game's frames do, with PresentScreen, so that each iteration is
// one frame the driver finishes (on the virtual desktop the device's
// present reads the back buffer back). Software mode unless run with
// TESRA_RENDERER=hardware: then both report the frame's draw calls and
// what the drawing thread spent in the engine and in the OpenGL driver
// (frame_meter.h).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "bench/frame_meter.h"
#include "engine/tesra.h"
#include "game/control.h"

namespace {

// Starts the engine on a virtual desktop in a scratch folder holding pics/.
struct GameFixture {
  GameFixture() {
    char folder[] = "/tmp/tesra-bench-XXXXXX";
    if (!mkdtemp(folder)) abort();
    std::string copy = std::string("cp -r '" TESRA_SOURCE_DIR "/pics' '") + folder + "/pics'";
    if (system(copy.c_str()) != 0 || chdir(folder) != 0) abort();
    tesra::platform::UseVirtualBackends(1920, 1080, 32);
    ChangeWindowMode(1);
    if (InitializeEngine() != 0) abort();
    SeedRandom(7);
    SelectTargetScreen(ScreenBack);
    pControl = new CControl();
  }
  ~GameFixture() {
    delete pControl;
    pControl = nullptr;
    TerminateEngine();
  }
};

GameFixture& Game() {
  static GameFixture game;
  return game;
}

// Both machines 400 apart, every pool's projectiles spread between them.
void MakeBusy() {
  CControl& c = *pControl;
  c.state = 1;
  c.player.Reset();
  c.enemy.Reset();
  c.player.position = myVECTOR(-200, 0);
  c.enemy.position = myVECTOR(200, 0);
  c.player.hp = c.enemy.hp = 1000000;  // nobody dies while measuring
  int i = 0;
  auto spread = [&](CBullet& b, double speed) {
    b.Fire(myVECTOR(-250 + (i * 37) % 500, -200 + (i * 53) % 400), myVECTOR(1, 0).Rotated(i * 0.3), speed);
    ++i;
  };
  for (auto& b : c.player.fireballs) spread(b, 0.5);
  for (auto& b : c.enemy.largeCannons) {
    spread(b, 0.5);
    b.size = 0.8;
  }
  for (auto& b : c.enemy.smallCannons) spread(b, 0.5);
  for (auto& b : c.enemy.largeMissiles) spread(b, 0.5);
  for (auto& b : c.enemy.smallMissiles) {
    spread(b, 0.5);
    b.age = 0;
  }
}

void BM_GameFrameUpdate(benchmark::State& state) {
  Game();
  for (auto _ : state) {
    state.PauseTiming();
    MakeBusy();
    state.ResumeTiming();
    pControl->player.Update();
    pControl->enemy.Update();
  }
}
BENCHMARK(BM_GameFrameUpdate);

// The frame's draw calls on the device (0 in software mode).
uint64_t DeviceDraws() {
  const tesra::graphics::RenderDeviceRecord& d = tesra::graphics::DeviceRecord();
  return d.device ? tesra::platform::GetDeviceCallCounts(d.device).draws : 0;
}

// Runs frame once unmeasured (it makes the shaders and resolves the GL entry
// points), then once per iteration, each ended by a present; prepare runs
// (when given) before each frame outside the timing.
template <typename Frame>
void MeterFrames(benchmark::State& state, void (*prepare)(), Frame frame) {
  if (prepare) prepare();
  frame();
  PresentScreen();
  const bool device = tesra::graphics::DeviceRecord().device != nullptr;
  if (device && tesra::bench::GlMeterWanted()) tesra::bench::MeterGlCalls();
  tesra::bench::FrameMeter meter;
  uint64_t draws = 0, frames = 0;
  for (auto _ : state) {
    if (prepare) {
      state.PauseTiming();
      prepare();
      state.ResumeTiming();
    }
    uint64_t start = DeviceDraws();
    meter.Begin();
    frame();
    PresentScreen();
    meter.End();
    draws += DeviceDraws() - start;
    frames += 1;
  }
  if (!device) return;
  meter.Report(state);
  state.counters["draw_calls"] = static_cast<double>(draws) / static_cast<double>(frames);
}

void BM_GameFrameDraw(benchmark::State& state) {
  Game();
  MakeBusy();
  pControl->Frame();  // camera and zoom of a busy frame
  MeterFrames(state, nullptr, [] {
    DrawRect(0, 0, 640, 480, PackColor(10, 10, 30), 1);
    pControl->player.Draw();
    pControl->enemy.Draw();
  });
}
BENCHMARK(BM_GameFrameDraw);

void BM_GameFrameTitleTexts(benchmark::State& state) {
  Game();
  pControl->state = 0;
  pControl->DrawTexts();  // glyphs cached once, as after the first frame
  for (auto _ : state) pControl->DrawTexts();
}
BENCHMARK(BM_GameFrameTitleTexts);

// As the game's loop: clear, the frame's updates and drawing, present. The
// pools are refilled outside the timing so that every frame is a busy one.
void BM_GameFrameWhole(benchmark::State& state) {
  Game();
  MeterFrames(state, &MakeBusy, [] {
    ClearTargetScreen(nullptr);
    pControl->Frame();
  });
}
BENCHMARK(BM_GameFrameWhole);

}  // namespace

BENCHMARK_MAIN();
