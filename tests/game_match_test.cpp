// NEBULA FRAY end to end on the virtual desktop: the real engine, the real
// pictures and fonts, scripted mouse and keys, frame by frame as the game's
// own loop runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/graphics/screen.h"
#include "engine/image/memimg.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "game/control.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace tesra;
namespace vd = tesra::platform::virtual_desktop;

constexpr int kLeftButton = 0x01;  // virtual key of the left mouse button
constexpr int kKeyW = 0x57;        // virtual key of W

class GameMatch : public tesra::testing::GameOnVirtualDesktop {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartGame(2024));
    ASSERT_TRUE(tesra::testing::FindClientOrigin(&originX, &originY));
  }

  void AimAt(const myVECTOR& screen) {
    vd::MoveCursor(originX + static_cast<int>(screen.x), originY + static_cast<int>(screen.y));
  }

  // A pixel of the back screen as the colour value it was drawn with.
  static uint32_t BackScreenPixel(int x, int y) {
    const image::MEMIMG& screen = graphics::PrimaryMemImg();
    const uint8_t* row = screen.pixels + static_cast<size_t>(y) * screen.base->pitch;
    if (image::MemImgBytesPerPixel(&screen) == 2) return reinterpret_cast<const uint16_t*>(row)[x];
    return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
  }

  int originX = 0, originY = 0;
};

TEST_F(GameMatch, ClickStartsAMatchThatEndsInAResultAndReturnsToTheTitle) {
  CControl& control = *pControl;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Frame());
  EXPECT_EQ(control.state, 0);

  vd::PressButton(kLeftButton, true);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(leftHold, 1);
  EXPECT_EQ(control.state, 1);
  EXPECT_TRUE(control.player.fireballs[0].active);  // the starting click fires too
  vd::PressButton(kLeftButton, false);

  // Play: fly at the enemy with W and fire at it whenever the gun is ready.
  vd::PressKey(kKeyW, true);
  int frames = 0;
  while (control.state == 1 && frames < 30000) {
    AimAt(WorldToScreen(control.enemy.position));
    bool press = control.player.fireCooldown == 0 && control.player.energy >= 300 && leftHold == 0;
    vd::PressButton(kLeftButton, press);
    ASSERT_TRUE(Frame());
    ++frames;
  }
  vd::PressKey(kKeyW, false);
  vd::PressButton(kLeftButton, false);
  ASSERT_TRUE(control.state == 2 || control.state == 3) << "no result after " << frames << " frames";
  EXPECT_TRUE(control.player.hp <= 0 || control.enemy.hp <= 0);

  // The result stays 300 frames, counting the frame it began in.
  int resultFrames = 1;
  while (control.state != 0) {
    ASSERT_TRUE(Frame());
    ++resultFrames;
    ASSERT_LE(resultFrames, 400);
  }
  EXPECT_EQ(resultFrames, 301);
  EXPECT_EQ(control.player.hp, 100);
  EXPECT_EQ(control.enemy.hp, 100);
  EXPECT_EQ(control.enemy.attackKind, 0);
}

TEST_F(GameMatch, HoldingTheButtonThroughAResultStartsTheNextMatchAtOnce) {
  CControl& control = *pControl;
  control.state = 1;
  control.enemy.hp = 0;
  ASSERT_TRUE(Frame());
  ASSERT_EQ(control.state, 3);
  vd::PressButton(kLeftButton, true);
  for (int i = 0; i < 299; ++i) {
    ASSERT_TRUE(Frame());
    ASSERT_EQ(control.state, 3) << i;
  }
  ASSERT_TRUE(Frame());  // stateTimer 300: this frame already draws the title
  EXPECT_EQ(control.state, 0);
  ASSERT_TRUE(Frame());  // the first frame that begins on the title starts play
  EXPECT_EQ(control.state, 1);
  EXPECT_EQ(leftHold, 301);
}

TEST_F(GameMatch, HoldCountersCountFramesAndDropToZeroOnRelease) {
  vd::PressKey(kKeyW, true);
  for (int i = 1; i <= 7; ++i) {
    ASSERT_TRUE(Frame());
    ASSERT_EQ(keyHold[KEY_INPUT_W], i);
  }
  vd::PressKey(kKeyW, false);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(keyHold[KEY_INPUT_W], 0);

  vd::PressButton(0x02, true);  // right button
  ASSERT_TRUE(Frame());
  ASSERT_TRUE(Frame());
  EXPECT_EQ(rightHold, 2);
  EXPECT_EQ(leftHold, 0);
}

TEST_F(GameMatch, TitleScreenDrawsTheTitleAndBothMachines) {
  ASSERT_TRUE(Frame());
  ASSERT_TRUE(Frame());
  // The frame drawn by the last Frame is in the back screen; it differs from
  // the background colour where the title text and the machines are.
  ColorValue background = PackColor(10, 10, 30);
  int drawnPixels = 0;
  for (int y = 40; y < 100; ++y) {
    for (int x = 190; x < 460; ++x) {
      drawnPixels += BackScreenPixel(x, y) != background;
    }
  }
  EXPECT_GT(drawnPixels, 500) << "the title text is missing";
}

TEST_F(GameMatch, ClosingTheWindowEndsTheLoopAndShutDownListsNoBlock) {
  ASSERT_TRUE(Frame());
  vd::ClickCloseBox(core::MainWindowState().mainWindow);
  EXPECT_FALSE(Frame());
  delete pControl;
  pControl = nullptr;
  TerminateEngine();
  std::string log = tesra::testing::EngineLog();
  size_t dump = log.find("Alloc memory dump");
  ASSERT_NE(dump, std::string::npos);
  EXPECT_NE(log.find("Total size:0(0.000kb)  Alloc num:0", dump), std::string::npos) << log.substr(dump);
}

}  // namespace
