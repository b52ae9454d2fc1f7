// NEBULA FRAY played twice with the same seed and the same scripted input,
// once on the software renderer and once on the render device (EGL on the
// virtual desktop), compared frame by frame at the moments a player sees:
// the title, each of the enemy's four attacks under way, and the result.
// The game's own state must be the same in both runs; the pictures must
// show the same things at the same places and in the same colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "game/control.h"
#include "tests/support/game_session.h"
#include "tests/support/hardware_test_support.h"
#include "tests/support/temp_dir.h"

namespace tesra::testing {
namespace {

namespace vd = platform::virtual_desktop;

constexpr int kLeftButton = 0x01;
constexpr int kKeyW = 0x57, kKeyA = 0x41, kKeyD = 0x44;

// One frame worth comparing, with the game's state when it was drawn.
struct Moment {
  std::string name;
  int state = 0, attackKind = 0, playerHp = 0, enemyHp = 0;
  FrameCopy frame;
};

// Plays the game on one render path: the title, then a match in which the
// player circles the enemy (A, then D, closing in with W when it drifts
// away) without firing until all four attacks have been seen, then flies
// at it and fires until a result.
std::vector<Moment> PlayOnce(const char* renderer, int depth) {
  std::vector<Moment> moments;
  if (!CopyGameFolder("pics", WorkingFolder()) || !StartEngine(renderer, depth, depth)) {
    ADD_FAILURE() << "no start on " << renderer;
    return moments;
  }
  MakeGame(13);  // a match in which all four attacks come before the player falls
  int originX = 0, originY = 0;
  FindClientOrigin(&originX, &originY);
  CControl& control = *pControl;

  // One pass of the game's loop; the frame it draws is presented at the
  // start of the next pass, so a moment is taken one pass later.
  auto frame = [] { return GameFrame(); };
  auto keep = [&](const std::string& name) {
    Moment m{name, control.state, control.enemy.attackKind, control.player.hp, control.enemy.hp,
             {}};
    if (!frame()) ADD_FAILURE() << "the loop ended at " << name;
    m.frame = FrameCopy::Last();
    moments.push_back(m);
  };
  auto aimAt = [&](const myVECTOR& screen) {
    vd::MoveCursor(originX + static_cast<int>(screen.x), originY + static_cast<int>(screen.y));
  };

  for (int i = 0; i < 3; ++i) frame();
  keep("title");

  vd::PressButton(kLeftButton, true);
  frame();
  vd::PressButton(kLeftButton, false);
  bool seen[5] = {};
  int frames = 0, kind = 0, kindFrames = 0;
  vd::PressKey(kKeyA, true);
  while (control.state == 1 && frames < 12000 && !(seen[1] && seen[2] && seen[3] && seen[4])) {
    if (frames % 400 == 200) {  // change direction now and then
      bool left = (frames / 400) % 2 == 0;
      vd::PressKey(kKeyA, !left);
      vd::PressKey(kKeyD, left);
    }
    // Keep close enough that the camera does not zoom out.
    double distance = (control.player.position + control.enemy.position * -1).Length();
    vd::PressKey(kKeyW, distance > 380);
    frame();
    ++frames;
    if (control.enemy.attackKind != kind) {
      kind = control.enemy.attackKind;
      kindFrames = 0;
    }
    // Well into an attack, its shells or missiles are on the screen.
    if (kind != 0 && !seen[kind] && ++kindFrames == 90) {
      seen[kind] = true;
      keep("attack " + std::to_string(kind));
    }
  }
  vd::PressKey(kKeyA, false);
  vd::PressKey(kKeyD, false);
  vd::PressKey(kKeyW, true);
  while (control.state == 1 && frames < 30000) {
    aimAt(WorldToScreen(control.enemy.position));
    vd::PressButton(kLeftButton, control.player.fireCooldown == 0 && control.player.energy >= 300 &&
                                     leftHold == 0);
    frame();
    ++frames;
  }
  vd::PressKey(kKeyW, false);
  vd::PressButton(kLeftButton, false);
  for (int i = 0; i < 30 && control.state != 1; ++i) frame();
  keep("result");

  EndGame();
  StopEngine();
  return moments;
}

// Where the two frames differ: a pixel is "shifted" when the other frame
// has the same colour (within the tolerance) at one of the 8 neighbouring
// places, and "different" otherwise.
struct Comparison {
  int pixels = 0, equal = 0, withinTolerance = 0, shifted = 0, different = 0;
};

bool Close(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int difference = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (std::abs(difference) > tolerance) return false;
  }
  return true;
}

Comparison Compare(const FrameCopy& a, const FrameCopy& b, int tolerance) {
  Comparison c;
  c.pixels = a.width * a.height;
  auto at = [](const FrameCopy& f, int x, int y) {
    return f.pixels[static_cast<size_t>(y) * f.width + x];
  };
  auto nearby = [&](const FrameCopy& f, int x, int y, uint32_t colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < f.width && ny < f.height && Close(at(f, nx, ny), colour, tolerance))
          return true;
      }
    return false;
  };
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      uint32_t pa = at(a, x, y), pb = at(b, x, y);
      if (pa == pb) {
        c.equal += 1;
      } else if (Close(pa, pb, tolerance)) {
        c.withinTolerance += 1;
      } else if (nearby(b, x, y, pa) && nearby(a, x, y, pb)) {
        c.shifted += 1;
      } else {
        c.different += 1;
      }
    }
  return c;
}

// The largest difference of one channel's mean over the 8 x 8 blocks of the
// two frames, where b is read moved by (dx, dy) (edges repeated). Sampling a
// turned picture at other points of its texels changes single pixels; a
// picture drawn at another place or in other colours changes whole blocks.
double LargestBlockDifference(const FrameCopy& a, const FrameCopy& b, int dx = 0, int dy = 0) {
  constexpr int kBlock = 8;
  double largest = 0;
  auto at = [](const FrameCopy& f, int x, int y) {
    x = std::clamp(x, 0, f.width - 1);
    y = std::clamp(y, 0, f.height - 1);
    return f.pixels[static_cast<size_t>(y) * f.width + x];
  };
  for (int by = 0; by < a.height; by += kBlock)
    for (int bx = 0; bx < a.width; bx += kBlock)
      for (int shift = 0; shift < 24; shift += 8) {
        int sumA = 0, sumB = 0;
        for (int y = by; y < by + kBlock; ++y)
          for (int x = bx; x < bx + kBlock; ++x) {
            sumA += static_cast<int>(at(a, x, y) >> shift & 0xFF);
            sumB += static_cast<int>(at(b, x + dx, y + dy) >> shift & 0xFF);
          }
        largest = std::max(largest, std::abs(sumA - sumB) / double(kBlock * kBlock));
      }
  return largest;
}

// Pixels that differ inside the rectangle.
int DifferingPixels(const FrameCopy& a, const FrameCopy& b, int left, int top, int right, int bottom) {
  int differing = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      size_t i = static_cast<size_t>(y) * a.width + x;
      differing += a.pixels[i] != b.pixels[i];
    }
  return differing;
}

class GameOnBothRenderPaths : public ::testing::TestWithParam<int> {};

TEST_P(GameOnBothRenderPaths, ShowsTheSameThingsAtTheSamePlaces) {
  if (!platform::virtual_render_device::Usable())
    GTEST_SKIP() << "no EGL device can be made on this machine";
  const int depth = GetParam();
  std::vector<Moment> software = PlayOnce("software", depth);
  std::vector<Moment> hardware = PlayOnce("hardware", depth);
  ASSERT_EQ(software.size(), 6u) << "the scripted match did not show all four attacks";
  ASSERT_EQ(hardware.size(), software.size());

  // The two paths sample a turned picture at different points of its texels
  // (the software walk at pixel corners, the device at pixel centres), so a
  // machine may appear up to a pixel away: the frame against itself moved by
  // one pixel differs by as much (32 to 53 in the figures of this test).
  // The limit lies below what a picture two pixels away gives; the check
  // below shows that it sees that.
  const double kMostBlockDifference = 56;
  EXPECT_GT(LargestBlockDifference(software[0].frame, software[0].frame, 2, 0), kMostBlockDifference);

  // Texts and rectangles are drawn alike by both paths: the title's texts,
  // above and below the machines, are the same to the pixel.
  EXPECT_EQ(DifferingPixels(hardware[0].frame, software[0].frame, 0, 0, 640, 140), 0);
  EXPECT_EQ(DifferingPixels(hardware[0].frame, software[0].frame, 0, 335, 640, 480), 0);

  // Colours: the device mixes alpha by a / 255 where the software renderer
  // weighs by a / 256; at depth 16 a keyed picture is held with 5 bits of
  // green where the screen has 6.
  const int tolerance = depth == 16 ? 8 : 2;
  for (size_t i = 0; i < software.size(); ++i) {
    const Moment& s = software[i];
    const Moment& h = hardware[i];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(h.name, s.name);
    EXPECT_EQ(h.state, s.state);
    EXPECT_EQ(h.attackKind, s.attackKind);
    EXPECT_EQ(h.playerHp, s.playerHp);
    EXPECT_EQ(h.enemyHp, s.enemyHp);
    Comparison c = Compare(h.frame, s.frame, tolerance);
    double blocks = LargestBlockDifference(h.frame, s.frame);
    printf(
        "depth %d, %-8s: %6.2f%% of pixels equal, %5.2f%% within %d steps, %5.2f%% one pixel over, "
        "%5.2f%% further; largest 8x8 block difference %.1f\n",
        depth, s.name.c_str(), 100.0 * c.equal / c.pixels, 100.0 * c.withinTolerance / c.pixels,
        tolerance, 100.0 * c.shifted / c.pixels, 100.0 * c.different / c.pixels, blocks);
    EXPECT_LE(blocks, kMostBlockDifference);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, GameOnBothRenderPaths, ::testing::Values(32, 16));

}  // namespace
}  // namespace tesra::testing
