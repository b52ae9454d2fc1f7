// The SDL pad backend without a pad plugged in: SDL's virtual joystick stands
// in for one (no display is needed for pads). Hot-plug, buttons with the
// presses between two reads, axes, rumble as the device receives it, and
// mapping files. The clipboard goes through a
// virtual X server of the test's own.
#include "engine/platform/sdl/sdl_pads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "tests/support/sdl_virtual_pad.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_x_server.h"

namespace tesra::platform {
namespace {

using tesra::testing::AttachController;
using tesra::testing::RumbleSeen;

class SdlPadsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sdl::OpenPads()) << SDL_GetError(); }
  void TearDown() override { sdl::ClosePads(); }

  static int Read(PadDevice* pads) { return sdl::ReadPads(pads, 4); }
};

TEST_F(SdlPadsTest, APadPluggedInAndOutIsSeenAtTheNextRead) {
  PadDevice pads[4];
  EXPECT_EQ(Read(pads), 0);
  RumbleSeen rumble;
  int first = AttachController("First Virtual Pad", &rumble);
  ASSERT_GE(first, 0) << SDL_GetError();
  ASSERT_EQ(Read(pads), 1);
  EXPECT_STREQ(pads[0].name, "First Virtual Pad");
  int32_t firstId = pads[0].id;
  ASSERT_GE(AttachController("Second Virtual Pad", &rumble), 0);
  ASSERT_EQ(Read(pads), 2);
  EXPECT_EQ(pads[0].id, firstId) << "in the order they came";
  EXPECT_STREQ(pads[1].name, "Second Virtual Pad");
  ASSERT_EQ(SDL_JoystickDetachVirtual(first), 0);
  ASSERT_EQ(Read(pads), 1);
  EXPECT_STREQ(pads[0].name, "Second Virtual Pad");
}

TEST_F(SdlPadsTest, ButtonsAxesAndATapBetweenTwoReads) {
  RumbleSeen rumble;
  ASSERT_GE(AttachController("Pad", &rumble), 0) << SDL_GetError();
  PadDevice pads[4];
  ASSERT_EQ(Read(pads), 1);
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(pads[0].id);
  ASSERT_NE(joystick, nullptr);

  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 12345);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // A down and an up, each seen by SDL, both before the next read.
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickUpdate();
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickUpdate();
  ASSERT_EQ(Read(pads), 1);
  EXPECT_EQ(pads[0].buttons, PadButtonStart);
  EXPECT_EQ(pads[0].pressed, PadButtonA | PadButtonStart);
  EXPECT_EQ(pads[0].axes[0], -32768);
  EXPECT_EQ(pads[0].axes[3], 12345);
  EXPECT_EQ(pads[0].axes[5], 32767);
  ASSERT_EQ(Read(pads), 1);
  EXPECT_EQ(pads[0].pressed, 0u) << "presses are told once";
  EXPECT_EQ(pads[0].buttons, PadButtonStart);
}

TEST_F(SdlPadsTest, RumbleReachesTheDevice) {
  RumbleSeen rumble;
  ASSERT_GE(AttachController("Pad", &rumble), 0) << SDL_GetError();
  PadDevice pads[4];
  ASSERT_EQ(Read(pads), 1);
  ASSERT_TRUE(sdl::RumblePad(pads[0].id, 1000, 40000, 500));
  EXPECT_EQ(rumble.low, 1000);
  EXPECT_EQ(rumble.high, 40000);
  ASSERT_TRUE(sdl::RumblePad(pads[0].id, 65535, 65535, 500));  // renewed
  EXPECT_EQ(rumble.high, 65535);
  EXPECT_FALSE(sdl::RumblePad(pads[0].id + 100, 1, 1, 1)) << "no such pad";
  int before = rumble.calls;
  sdl::ClosePads();
  EXPECT_GT(rumble.calls, before) << "closing stops the motors";
  EXPECT_EQ(rumble.low, 0);
  EXPECT_EQ(rumble.high, 0);
  ASSERT_TRUE(sdl::OpenPads());
}

// The mappings of a file reach SDL's database, where every pad opened later
// is looked up. (A virtual joystick takes its mapping from its own
// description, never from the database, so a plugged-in one cannot show it.)
TEST_F(SdlPadsTest, AMappingFileReachesSdlsDatabase) {
  const char* guidText = "03000000aa1200003412000001000000";
  std::string file = testing::WorkingFolder() + "/mappings.txt";
  {
    std::ofstream out(file);
    out << "# a stick with its face buttons the other way round\n"
        << guidText << ",Mapped Stick,a:b1,b:b0,x:b3,y:b2,leftx:a0,lefty:a1,platform:Linux,\n";
  }
  EXPECT_EQ(sdl::AddPadMappingFile(file.c_str()), 1);
  EXPECT_EQ(sdl::AddPadMappingFile((file + ".missing").c_str()), -1);
  char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString(guidText));
  ASSERT_NE(mapping, nullptr);
  std::string text = mapping;
  SDL_free(mapping);
  EXPECT_NE(text.find("Mapped Stick,a:b1,b:b0"), std::string::npos) << text;
}

// The clipboard of a real X server: the engine's public calls through the SDL
// backend, Shift-JIS in and out.
TEST(SdlClipboard, RoundTripsShiftJisTextUnderAVirtualXServer) {
  testing::VirtualXServer server;
  if (!server.Start(640, 480)) GTEST_SKIP() << "Xvfb cannot be started";
  setenv("DISPLAY", server.Display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  UseRealBackends();
  const std::string text = "\x93\xfa\x96\x7b\x8c\xea and ASCII \xb1";  // 日本語 and ASCII ｱ
  ASSERT_EQ(::SetClipboardText(text.c_str()), 0);
  char buffer[64];
  EXPECT_EQ(::GetClipboardText(buffer, sizeof buffer), static_cast<int>(text.size()));
  EXPECT_EQ(std::string(buffer), text);
  std::string utf8;
  ASSERT_TRUE(platform::GetClipboardText(&utf8));
  EXPECT_EQ(utf8, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e and ASCII \xef\xbd\xb1");
  SDL_Quit();
}

}  // namespace
}  // namespace tesra::platform
