// NEBULA FRAY played with a pad on the virtual desktop: A on the title starts
// a match, the left stick flies, the right stick aims (and the cursor follows
// its aiming point), the right trigger fires, hits and the explosion rumble,
// and a pad pulled out mid-match leaves the game running on neutral input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/input/pads.h"
#include "engine/platform/pads.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "game/control.h"
#include "game/pad_input.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace tesra;
namespace vd = tesra::platform::virtual_desktop;

class GamePad : public tesra::testing::GameOnVirtualDesktop {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartGame(2024)); }

  // Points the right stick from the player's machine toward a world point.
  void StickToward(int32_t pad, const myVECTOR& world) {
    myVECTOR d = (world - pControl->player.position).Normalized();
    vd::MovePadAxis(pad, input::PadAxisRightX, static_cast<int>(d.x * 32767));
    vd::MovePadAxis(pad, input::PadAxisRightY, static_cast<int>(d.y * 32767));
  }
};

TEST_F(GamePad, AMatchPlayedOnlyWithAPadReachesAResult) {
  CControl& control = *pControl;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
  int32_t pad = vd::AttachPad("Test Pad");  // plugged in on the title
  ASSERT_TRUE(Frame());
  EXPECT_EQ(control.state, 0);
  vd::PressPadButton(pad, platform::PadButtonA, true);
  vd::PressPadButton(pad, platform::PadButtonA, false);  // a tap between frames
  ASSERT_TRUE(Frame());
  EXPECT_EQ(control.state, 1);

  // Fly at the enemy with the left stick pushed up, aim at it with the right
  // stick, pull the trigger whenever the gun is ready.
  vd::MovePadAxis(pad, input::PadAxisLeftY, -32768);
  uint64_t hitRumbles = 0;
  int frames = 0;
  double startDistance = (control.enemy.position - control.player.position).Length();
  double closest = startDistance;
  while (control.state == 1 && frames < 30000) {
    StickToward(pad, control.enemy.position);
    bool pull = control.player.fireCooldown == 0 && control.player.energy >= 300 && padControls.fireHold == 0;
    vd::MovePadAxis(pad, input::PadAxisRightTrigger, pull ? 32767 : 0);
    int hpBefore = control.player.hp;
    ASSERT_TRUE(Frame());
    closest = std::min(closest, (control.enemy.position - control.player.position).Length());
    if (control.player.hp < hpBefore && control.player.hp > 0) {
      vd::PadRumble rumble{};
      ASSERT_TRUE(Frame());  // the rumble goes out in the next frame's effect step
      ASSERT_TRUE(vd::GetPadRumble(pad, &rumble));
      if (rumble.durationMs > 0 && rumble.durationMs < 500) ++hitRumbles;
    }
    ++frames;
  }
  ASSERT_TRUE(control.state == 2 || control.state == 3) << "no result after " << frames << " frames";
  EXPECT_LT(closest, startDistance) << "the left stick flew the machine";
  EXPECT_LT(control.enemy.hp, 100) << "the trigger fired at the enemy";
  EXPECT_TRUE(padControls.stickAims);
  if (control.state == 2) {
    ASSERT_TRUE(Frame());
    vd::PadRumble rumble{};
    ASSERT_TRUE(vd::GetPadRumble(pad, &rumble));
    EXPECT_GE(rumble.durationMs, 1000u) << "a long rumble for the explosion";
  }
  if (control.player.hp < 100) {
    EXPECT_GT(hitRumbles, 0u) << "hits rumble";
  }
}

TEST_F(GamePad, TheRightStickAimsAndTheCursorFollowsUntilTheMouseMoves) {
  CControl& control = *pControl;
  int32_t pad = vd::AttachPad("Test Pad");
  vd::PressPadButton(pad, platform::PadButtonStart, true);
  ASSERT_TRUE(Frame());
  ASSERT_TRUE(Frame());
  EXPECT_EQ(control.state, 1);
  vd::PressPadButton(pad, platform::PadButtonStart, false);
  vd::MovePadAxis(pad, input::PadAxisRightX, 0);
  vd::MovePadAxis(pad, input::PadAxisRightY, -32767);  // straight up
  ASSERT_TRUE(Frame());
  ASSERT_TRUE(Frame());
  EXPECT_NEAR(control.player.aim.x, 0, 1e-9);
  EXPECT_NEAR(control.player.aim.y, -1, 1e-9);
  int x = 0, y = 0;
  GetMousePosition(&x, &y);
  myVECTOR machine = WorldToScreen(control.player.position);
  EXPECT_NEAR(x, machine.x, 1.5);
  EXPECT_NEAR(y, machine.y - 150, 1.5) << "the cursor sits on the aiming point";

  // The stick let go keeps its aim; the mouse moved takes it back.
  vd::MovePadAxis(pad, input::PadAxisRightY, 0);
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(padControls.stickAims);
  int cx = 0, cy = 0;
  vd::MoveCursor(0, 0);
  ASSERT_TRUE(Frame());
  GetMousePosition(&cx, &cy);
  vd::MoveCursor(-cx + static_cast<int>(machine.x) + 100, -cy + static_cast<int>(machine.y));
  ASSERT_TRUE(Frame());
  ASSERT_TRUE(Frame());
  EXPECT_FALSE(padControls.stickAims);
  EXPECT_GT(control.player.aim.x, 0.9) << "the mouse aims again";
}

TEST_F(GamePad, APadPulledOutMidMatchLeavesTheGameRunningOnNeutralInput) {
  CControl& control = *pControl;
  control.state = 1;
  int32_t pad = vd::AttachPad("Test Pad");
  vd::MovePadAxis(pad, input::PadAxisLeftY, -32768);
  vd::MovePadAxis(pad, input::PadAxisLeftTrigger, 32767);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Frame());
  EXPECT_GT(padControls.boostHold, 0);
  EXPECT_GT(padControls.toward, 0.99);
  vd::DetachPad(pad);
  ASSERT_TRUE(Frame());
  EXPECT_FALSE(padControls.connected);
  EXPECT_EQ(padControls.toward, 0);
  EXPECT_EQ(padControls.boostHold, 0);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(Frame());
  EXPECT_EQ(control.state, 1);
  // Plugged in again, it is read from the next frame.
  pad = vd::AttachPad("Test Pad");
  vd::MovePadAxis(pad, input::PadAxisLeftX, 32767);
  ASSERT_TRUE(Frame());
  EXPECT_TRUE(padControls.connected);
  EXPECT_LT(padControls.circle, -0.99);
}

}  // namespace
