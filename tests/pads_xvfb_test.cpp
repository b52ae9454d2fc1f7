// Pads through the real backends: the engine started under a virtual X server
// with SDL's virtual joysticks standing in for plugged-in pads. The log of the
// start names the pad already there; one plugged in later is read from the
// next frame, a pulled-out one reads neutral, rumble reaches the device and
// shut-down stops it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "tests/support/sdl_virtual_pad.h"
#include "tests/support/virtual_engine.h"
#include "tests/support/virtual_x_server.h"

namespace tesra::testing {
namespace {

const std::string kPadOneConnected = "\203p\203b\203h 1 \202\360\220\332\221\261\202\265\202\334\202\265\202\275: Xvfb Pad";  // パッド 1 を接続しました: Xvfb Pad

int Frame() {
  NextMillisecond();
  return PumpMessages();
}

TEST(PadsOnX11, PlugInPullOutAndRumbleThroughSdl) {
  VirtualXServer server;
  if (!server.Start(800, 600)) GTEST_SKIP() << "Xvfb cannot be started";
  setenv("DISPLAY", server.Display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  platform::UseRealBackends();
  core::Settings().logFolder[0] = '\0';
  ChangeWindowMode(1);
  SetRunWhileInactive(1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  RumbleSeen firstRumble, secondRumble;
  int first = AttachController("Xvfb Pad", &firstRumble);
  ASSERT_GE(first, 0) << SDL_GetError();

  ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
  EXPECT_EQ(GetPadCount(), 1);
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kPadOneConnected}));

  ASSERT_GE(AttachController("Second Pad", &secondRumble), 0);
  ASSERT_EQ(Frame(), 0);
  EXPECT_EQ(GetPadCount(), 2);
  char name[64];
  EXPECT_EQ(GetPadName(1, name, sizeof name), 10);
  EXPECT_EQ(std::string(name), "Second Pad");

  PadState state{};
  ASSERT_EQ(GetPadState(1, &state), 0);
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(1));
  ASSERT_NE(joystick, nullptr);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  ASSERT_EQ(Frame(), 0);
  ASSERT_EQ(GetPadState(1, &state), 0);
  EXPECT_EQ(state.buttons, static_cast<unsigned>(PAD_BUTTON_B));
  EXPECT_EQ(state.leftX, 1000);

  ASSERT_EQ(StartPadRumble(1, 1000, 5000), 0);
  ASSERT_EQ(Frame(), 0);
  EXPECT_EQ(secondRumble.high, 65535);

  ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0);
  ASSERT_EQ(Frame(), 0);
  ASSERT_EQ(GetPadState(0, &state), 0);
  EXPECT_EQ(state.connected, 0);
  EXPECT_EQ(GetPadCount(), 1);
  EXPECT_EQ(GetPadButtons(1), static_cast<unsigned>(PAD_BUTTON_B)) << "the other pad keeps its number";

  TerminateEngine();
  EXPECT_EQ(secondRumble.high, 0) << "shut-down stops the rumble";
  EXPECT_EQ(secondRumble.low, 0);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
}  // namespace tesra::testing
