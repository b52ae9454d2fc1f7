// nebula-soak: runs NEBULA FRAY on the virtual desktop for many frames with a
// random but plausible player (aiming, clicking, holding keys, boosting,
// idling), so that matches start, end and start again, and watches what a
// long run must keep flat: tracked blocks and bytes, the resident set and
// the log. At the end it shuts the engine down and checks the memory dump.
//
//   nebula-soak [--frames N] [--depth 16|32] [--seed S] [--checkpoints K]
//               [--pics FOLDER] [--renderer hardware|software]
//               [--lose-at-present-every N] [--check]
//
// With --check the exit code is 1 when anything grew after the warm-up (as
// growth_check.h judges it) or the dump lists a block; without it the
// figures are only reported. With --lose-at-present-every the render device
// reports itself lost at every Nth present, as a driver reset would; the exit
// code is then 1 whenever the game stops playing (the frame loop ends) or
// leaves the device.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/tracked_alloc.h"
#include "engine/graphics/screen.h"
#include "engine/graphics/screen_format.h"
#include "engine/platform/gpu_device.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "game/control.h"
#include "tests/support/game_session.h"
#include "tools/soak/growth_check.h"
#include "tools/soak/own_heap.h"

namespace {

namespace vd = tesra::platform::virtual_desktop;

constexpr int kLeftButton = 0x01, kRightButton = 0x02;  // virtual keys of the buttons
constexpr int kKeyW = 0x57, kKeyA = 0x41, kKeyS = 0x53, kKeyD = 0x44;

struct Options {
  long frames = 3000;
  int depth = 32;
  uint32_t seed = 1;
  int checkpoints = 30;
  std::string pics = TESRA_SOURCE_DIR "/pics";
  std::string renderer;  // empty: the engine's own choice
  long loseEvery = 0;    // 0: the device is never lost
  bool check = false;
};

struct Checkpoint {
  long frame;
  double seconds;
  long rssKiB;
  long heapKiB;  // the C library heap in use (untracked allocations included)
  long cxxHeapBytes;
  uint32_t blocks;
  uint32_t bytes;
  long logBytes;
  long matchesStarted, matchesEnded;
};

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long HeapInUseKiB() { return static_cast<long>(mallinfo2().uordblks / 1024); }

long FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<long>(in.tellg()) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (a != name || i + 1 >= argc) return nullptr;
      return argv[++i];
    };
    if (const char* v = value("--frames")) {
      o->frames = atol(v);
    } else if (const char* v = value("--depth")) {
      o->depth = atoi(v);
    } else if (const char* v = value("--seed")) {
      o->seed = static_cast<uint32_t>(strtoul(v, nullptr, 10));
    } else if (const char* v = value("--checkpoints")) {
      o->checkpoints = atoi(v);
    } else if (const char* v = value("--pics")) {
      o->pics = v;
    } else if (const char* v = value("--renderer")) {
      o->renderer = v;
    } else if (const char* v = value("--lose-at-present-every")) {
      o->loseEvery = atol(v);
    } else if (a == "--check") {
      o->check = true;
    } else {
      return false;
    }
  }
  bool rendererKnown = o->renderer.empty() || o->renderer == "hardware" || o->renderer == "software";
  // Losses are made on the render device only.
  bool lossesPossible = o->loseEvery == 0 || (o->loseEvery > 0 && o->renderer == "hardware");
  return o->frames > 0 && (o->depth == 16 || o->depth == 32) && o->checkpoints > 0 && rendererKnown &&
         lossesPossible;
}

// The player: between decisions it keeps doing what it chose; every few
// frames it picks new keys, a new aim with some wobble, a boost or a pause.
class RandomPlayer {
 public:
  explicit RandomPlayer(uint32_t seed) : random_(seed) {}

  void Act(const CControl& control, int originX, int originY) {
    if (--framesLeft_ <= 0) Decide();
    myVECTOR target = control.state == 1 ? WorldToScreen(control.enemy.position) : myVECTOR(320, 240);
    aimX_ += (target.x + wobbleX_ - aimX_) * 0.3;
    aimY_ += (target.y + wobbleY_ - aimY_) * 0.3;
    // Like a real desktop, only changes make messages: the engine takes at
    // most five messages a frame, so repeating unchanged states every frame
    // would fill its queue faster than any user could.
    int cursorX = originX + static_cast<int>(aimX_), cursorY = originY + static_cast<int>(aimY_);
    if (cursorX != cursorX_ || cursorY != cursorY_) vd::MoveCursor(cursorX, cursorY);
    cursorX_ = cursorX;
    cursorY_ = cursorY;
    // Clicks: short presses, now and then a long hold.
    bool left = false;
    if (clickHold_ > 0) {
      --clickHold_;
      left = true;
    } else if (Chance(control.state == 1 ? 0.08 : 0.02)) {
      clickHold_ = Chance(0.1) ? Between(20, 200) : Between(1, 4);
    }
    Set(kLeftButton, left, true);
    Set(kRightButton, boost_ && !idle_, true);
    for (int i = 0; i < 4; ++i) Set(kKeys[i], keys_[i] && !idle_, false);
  }

  void ReleaseAll() {
    Set(kLeftButton, false, true);
    Set(kRightButton, false, true);
    for (int key : kKeys) Set(key, false, false);
  }

 private:
  static constexpr int kKeys[4] = {kKeyW, kKeyA, kKeyS, kKeyD};

  void Set(int code, bool down, bool button) {
    if (down_[code] == down) return;
    down_[code] = down;
    if (button) {
      vd::PressButton(code, down);
    } else {
      vd::PressKey(code, down);
    }
  }

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void Decide() {
    framesLeft_ = Between(5, 90);
    idle_ = Chance(0.1);
    keys_[0] = Chance(0.6);
    keys_[1] = Chance(0.3);
    keys_[2] = !keys_[0] && Chance(0.2);
    keys_[3] = !keys_[1] && Chance(0.3);
    boost_ = Chance(0.25);
    wobbleX_ = Between(-120, 120);
    wobbleY_ = Between(-120, 120);
  }

  std::mt19937 random_;
  int framesLeft_ = 0;
  int clickHold_ = 0;
  bool idle_ = false, boost_ = false;
  bool keys_[4] = {};
  bool down_[256] = {};
  int cursorX_ = -1, cursorY_ = -1;
  double aimX_ = 320, aimY_ = 240, wobbleX_ = 0, wobbleY_ = 0;
};

void Print(const Checkpoint& c, const Checkpoint* previous) {
  double fps = 0;
  if (previous && c.seconds > previous->seconds) {
    fps = (c.frame - previous->frame) / (c.seconds - previous->seconds);
  }
  printf("%9ld %9.1f %8.0f %9ld %9ld %9ld %8u %10u %10ld %8ld %8ld\n", c.frame, c.seconds, fps, c.rssKiB,
         c.heapKiB, c.cxxHeapBytes / 1024, c.blocks, c.bytes, c.logBytes, c.matchesStarted, c.matchesEnded);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: nebula-soak [--frames N] [--depth 16|32] [--seed S] [--checkpoints K] "
            "[--pics FOLDER] [--renderer hardware|software] "
            "[--lose-at-present-every N (with --renderer hardware)] [--check]\n");
    return 2;
  }
  // A fresh working folder for the log, with the game's pictures in it.
  char folder[] = "/tmp/nebula-soak-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    fprintf(stderr, "nebula-soak: cannot make a working folder\n");
    return 2;
  }
  if (symlink(options.pics.c_str(), "pics") != 0) {
    fprintf(stderr, "nebula-soak: cannot link %s\n", options.pics.c_str());
    return 2;
  }
  const std::string logPath = std::string(folder) + "/Log.txt";

  tesra::core::Settings().logFolder[0] = '\0';
  tesra::platform::UseVirtualBackends(1920, 1080, options.depth);
  tesra::graphics::SetColorDepth(options.depth);
  ChangeWindowMode(1);
  if (!options.renderer.empty()) setenv("TESRA_RENDERER", options.renderer.c_str(), 1);
  if (InitializeEngine() != 0) {
    fprintf(stderr, "nebula-soak: the engine did not start; see %s\n", logPath.c_str());
    return 1;
  }
  const bool hardware = tesra::graphics::HardwareMode();
  if (options.renderer == "hardware" && !hardware) {
    fprintf(stderr, "nebula-soak: no render device could be made; see %s\n", logPath.c_str());
    TerminateEngine();
    return 1;
  }
  SelectTargetScreen(ScreenBack);
  tesra::testing::MakeGame(options.seed);
  int originX = 0, originY = 0;
  tesra::testing::FindClientOrigin(&originX, &originY);

  printf("nebula-soak: %ld frames at depth %d, seed %u, %s renderer, in %s\n", options.frames,
         options.depth, options.seed, hardware ? "hardware" : "software", folder);
  if (options.loseEvery > 0) printf("the device is lost at every %ldth present\n", options.loseEvery);
  printf("%9s %9s %8s %9s %9s %9s %8s %10s %10s %8s %8s\n", "frame", "seconds", "fps", "rss KiB",
         "heap KiB", "C++ KiB", "blocks", "bytes", "log bytes", "matches", "results");
  RandomPlayer player(options.seed);
  std::vector<Checkpoint> checkpoints;
  auto start = std::chrono::steady_clock::now();
  long started = 0, ended = 0, losses = 0;
  bool loopEnded = false;
  auto record = [&](long frame) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    checkpoints.push_back(Checkpoint{frame, seconds, ResidentKiB(), HeapInUseKiB(), soak::CxxHeapBytesInUse(),
                                     tesra::core::LiveBlockCount(), tesra::core::LiveBlockTotalSize(),
                                     FileBytes(logPath), started, ended});
    Print(checkpoints.back(), checkpoints.size() > 1 ? &checkpoints[checkpoints.size() - 2] : nullptr);
  };
  record(0);
  long every = options.frames / options.checkpoints;
  if (every < 1) every = 1;
  for (long frame = 1; frame <= options.frames; ++frame) {
    player.Act(*pControl, originX, originY);
    tesra::testing::NextMillisecond();
    int before = pControl->state;
    if (options.loseEvery > 0 && frame % options.loseEvery == 0) {
      tesra::platform::virtual_render_device::LoseDeviceAtNextTest();
      ++losses;
    }
    if (PresentScreen() != 0 || PumpMessages() != 0 || ClearTargetScreen(nullptr) != 0) {
      loopEnded = true;
      fprintf(stderr, "nebula-soak: the frame loop ended at frame %ld\n", frame);
      break;
    }
    pControl->Frame();
    if (before != 1 && pControl->state == 1) ++started;
    if (before == 1 && pControl->state != 1) ++ended;
    if (frame % every == 0 || frame == options.frames) record(frame);
  }
  player.ReleaseAll();
  // Still playing: the loop ran to the end on the device it started on.
  const bool leftTheDevice = hardware && !tesra::graphics::HardwareMode();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long frames = checkpoints.back().frame;

  tesra::testing::EndGame();
  TerminateEngine();
  std::string log = ReadFile(logPath);
  size_t dump = log.find("Alloc memory dump");
  std::string dumpText = dump == std::string::npos ? "" : log.substr(dump);
  bool dumpEmpty = dumpText.find("Total size:0(0.000kb)  Alloc num:0") != std::string::npos;

  printf("\n%ld frames in %.1f s: %.0f frames per second; %ld matches started, %ld ended\n", frames,
         seconds, seconds > 0 ? frames / seconds : 0.0, started, ended);
  if (options.loseEvery > 0) printf("%ld device losses at present\n", losses);
  printf("memory dump at shut-down:\n%s", dumpText.c_str());

  std::vector<std::string> faults;
  if (loopEnded) faults.push_back("the frame loop ended early");
  if (leftTheDevice) faults.push_back("the render device was not made again after a loss");
  if (!dumpEmpty) faults.push_back("the memory dump lists blocks");
  std::vector<soak::GrowthSample> samples;
  for (const Checkpoint& c : checkpoints)
    samples.push_back({c.frame, c.blocks, c.bytes, c.logBytes, c.cxxHeapBytes, c.heapKiB, c.rssKiB});
  for (const std::string& fault : soak::JudgeGrowth(samples)) faults.push_back(fault);
  size_t warm = soak::WarmUpEnd(checkpoints.size());
  for (const std::string& fault : faults) printf("FAULT: %s\n", fault.c_str());
  if (faults.empty())
    printf("no growth after frame %ld, empty dump\n",
           checkpoints[warm < checkpoints.size() ? warm : 0].frame);
  if (faults.empty()) {
    std::string command = std::string("rm -rf '") + folder + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "nebula-soak: could not remove %s\n", folder);
  } else {
    printf("log kept in %s\n", logPath.c_str());
  }
  const bool stoppedPlaying = loopEnded || leftTheDevice;
  return (options.check && !faults.empty()) || (options.loseEvery > 0 && stoppedPlaying) ? 1 : 0;
}
