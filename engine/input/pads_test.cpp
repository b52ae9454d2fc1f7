// Pads on the virtual desktop: slots in connection order, read once a frame,
// hot-plug, press latching, the dead zones, rumble kept up to date by the
// frame loop and stopped at shut-down, and the frame filter a recorder uses.
#include <string>

#include "engine/core/runtime_libraries.h"
#include "engine/input/pads.h"
#include "engine/platform/pads.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {
namespace {

namespace vd = platform::virtual_desktop;

// The text is spelled as Shift-JIS bytes in octal, so it matches what LogConnection writes
// whatever encoding the source is read in. The log counts pads from 1, so "1" here is slot 0 of
// the public calls.
const std::string kPadOneConnected = "\203p\203b\203h 1 \202\360\220\332\221\261\202\265\202\334\202\265\202\275: Arcade Stick";  // パッド 1 を接続しました: Arcade Stick
const std::string kPadOneGone = "\203p\203b\203h 1 \202\252\220\330\202\352\202\334\202\265\202\275";  // パッド 1 が切れました

// Pads are read inside the keyboard refresh, which runs at most once per millisecond. Without the
// step to a new millisecond, a second pump could leave the previous frame's pads in place.
int FreshPump() {
  NextMillisecond();
  return PumpMessages();
}

// GetPadName gives -1 both for an empty slot and for an index out of range, so "(none)" stands for
// either. The buffer is as large as kPadNameBytes, so no stored name is cut.
std::string PadName(int pad) {
  char name[64];
  if (GetPadName(pad, name, sizeof name) < 0) return "(none)";
  return name;
}

// Raw axes and zone in, expected position in thousandths out.
struct StickRow {
  int rawX, rawY, zone;
  int x, y;
};

// Row two traced: 4000/32767 is 0.122 on each axis, so the distance is 0.1726, past the zone of
// 0.15. Rescaled, (0.1726 - 0.15) / 0.85 = 0.0266, and its share on each axis is 0.0266 * 0.707,
// which rounds to 19 thousandths.
TEST(PadDeadZone, CircularWithTheRangeRescaledOutside) {
  const StickRow rows[] = {
      {3000, 0, 150, 0, 0},            // inside the zone
      {4000, 4000, 150, 19, 19},       // each axis inside, the distance outside: not a square zone
      {5243, 0, 150, 12, 0},           // just past the edge: small
      {32767, 0, 150, 1000, 0},        // full
      {-32768, 0, 150, -1000, 0},      // full the other way
      {0, 32767, 150, 0, 1000},        // full down
      {23170, 23170, 150, 707, 707},   // full on the diagonal: on the circle
      {32767, 32767, 150, 707, 707},   // a square pad's corner is not past full
      {16384, 0, 0, 500, 0},           // no zone: linear
      {-20000, 10000, 200, -539, 270}, // direction kept
      {32767, 0, 1000, 0, 0},          // a zone of everything
  };
  for (const StickRow& row : rows) {
    // Starting from -1 shows that the function writes both outputs even when it returns early
    // inside the zone.
    int x = -1, y = -1;
    input::ApplyStickDeadZone(row.rawX, row.rawY, row.zone, &x, &y);
    EXPECT_EQ(x, row.x) << row.rawX << "," << row.rawY << " zone " << row.zone;
    EXPECT_EQ(y, row.y) << row.rawX << "," << row.rawY << " zone " << row.zone;
  }
  // Columns are raw value, zone, expected result. For 16384 with zone 50: (0.500 - 0.05) / 0.95 =
  // 0.474, so 474.
  const int triggers[][3] = {{1000, 50, 0}, {1700, 50, 2}, {32767, 50, 1000}, {16384, 0, 500}, {16384, 50, 474}};
  for (const auto& row : triggers) EXPECT_EQ(input::ApplyTriggerDeadZone(row[0], row[1]), row[2]) << row[0];
}

class PadTest : public VirtualEngineTest {};

TEST_F(PadTest, APadAttachedWhileRunningIsReadFromTheNextFrame) {
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetPadCount(), 0);
  int32_t id = vd::AttachPad("Arcade Stick");
  vd::PressPadButton(id, platform::PadButtonB, true);
  // The count comes from the stored frame, not from the devices, so attaching changes nothing
  // until the next refresh.
  EXPECT_EQ(GetPadCount(), 0) << "read before the frame it was attached in";
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetPadCount(), 1);
  PadState state{};
  ASSERT_EQ(GetPadState(0, &state), 0);
  EXPECT_EQ(state.connected, 1);
  // RefreshPads and GetPadState pass the device's button bits on unchanged, so the platform layer
  // has to deliver them in the PAD_BUTTON_* layout already.
  EXPECT_EQ(state.buttons, static_cast<unsigned>(PAD_BUTTON_B));
  EXPECT_EQ(PadName(0), "Arcade Stick");
  EXPECT_EQ(PadName(1), "(none)");
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kPadOneConnected}));
}

TEST_F(PadTest, ADetachedPadReadsNeutralAndItsSlotIsFreeAgain) {
  int32_t first = vd::AttachPad("First");
  int32_t second = vd::AttachPad("Second");
  vd::PressPadButton(first, platform::PadButtonA, true);
  vd::MovePadAxis(first, input::PadAxisLeftX, 32767);
  vd::MovePadAxis(first, input::PadAxisRightTrigger, 32767);
  ASSERT_EQ(FreshPump(), 0);
  PadState state{};
  ASSERT_EQ(GetPadState(0, &state), 0);
  EXPECT_EQ(state.leftX, 1000);
  EXPECT_EQ(state.rightTrigger, 1000);

  vd::DetachPad(first);
  ASSERT_EQ(FreshPump(), 0);
  // An empty slot is not an error: the call returns 0 and clears the struct first, which wipes the
  // 1000s left in `state` from the read above.
  ASSERT_EQ(GetPadState(0, &state), 0);
  EXPECT_EQ(state.connected, 0);
  EXPECT_EQ(state.buttons, 0u);
  EXPECT_EQ(state.leftX, 0);
  EXPECT_EQ(state.rightTrigger, 0);
  EXPECT_EQ(GetPadButtons(0), 0u);
  EXPECT_EQ(GetPadCount(), 1);
  EXPECT_EQ(PadName(1), "Second") << "the other pad keeps its number";
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kPadOneGone}));

  // The next pad takes the lowest free number; a fifth waits for a free one.
  vd::AttachPad("Third");
  vd::AttachPad("Fourth");
  vd::AttachPad("Fifth");
  // With "Second" still in slot 1, the three pads before this one fill slots 0, 2 and 3, so this
  // one is connected but has no slot.
  int32_t sixth = vd::AttachPad("Sixth");
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(PadName(0), "Third");
  EXPECT_EQ(PadName(1), "Second");
  EXPECT_EQ(PadName(2), "Fourth");
  EXPECT_EQ(PadName(3), "Fifth");
  EXPECT_EQ(GetPadCount(), 4);
  // One frame is enough for the handover, because RefreshPads frees the slots of lost devices
  // before it places waiting ones.
  vd::DetachPad(second);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(PadName(1), "Sixth");
  (void)sixth;
}

TEST_F(PadTest, AButtonTappedBetweenTwoFramesReadsDownForOneFrame) {
  int32_t id = vd::AttachPad("Pad");
  ASSERT_EQ(FreshPump(), 0);
  vd::PressPadButton(id, platform::PadButtonA, true);
  // Both changes fall between two reads, so the button is already up at the next one; the tap
  // survives through the device's `pressed` bits, which are OR-ed into the held ones.
  vd::PressPadButton(id, platform::PadButtonA, false);
  EXPECT_EQ(GetPadButtons(0), 0u);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetPadButtons(0), static_cast<unsigned>(PAD_BUTTON_A));
  EXPECT_EQ(GetPadButtons(0), static_cast<unsigned>(PAD_BUTTON_A)) << "the same for the whole frame";
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetPadButtons(0), 0u);
  // Held across frames it stays down.
  vd::PressPadButton(id, platform::PadButtonStart, true);
  ASSERT_EQ(FreshPump(), 0);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetPadButtons(0), static_cast<unsigned>(PAD_BUTTON_START));
}

TEST_F(PadTest, DeadZonesAreSetPerPadAndBadArgumentsAreRefused) {
  int32_t first = vd::AttachPad("First");
  int32_t second = vd::AttachPad("Second");
  // 3277/32767 is 100 thousandths, under the default stick zone of 150.
  for (int32_t id : {first, second}) vd::MovePadAxis(id, input::PadAxisRightX, 3277);  // a tenth
  ASSERT_EQ(FreshPump(), 0);
  PadState state{};
  ASSERT_EQ(GetPadState(0, &state), 0);
  EXPECT_EQ(state.rightX, 0) << "inside the default zone";
  // Zones are applied when GetPadState is called, not at the refresh, so the new zone works on the
  // frame already read, with no pump between.
  ASSERT_EQ(SetPadDeadZone(1, 0, 0), 0);
  ASSERT_EQ(GetPadState(1, &state), 0);
  EXPECT_EQ(state.rightX, 100);
  ASSERT_EQ(GetPadState(0, &state), 0);
  EXPECT_EQ(state.rightX, 0) << "the other pad keeps its zone";

  EXPECT_EQ(SetPadDeadZone(0, 1001, 0), -1);
  EXPECT_EQ(SetPadDeadZone(4, 100, 0), -1);
  EXPECT_EQ(SetPadDeadZone(-1, 100, 0), -1);
  EXPECT_EQ(GetPadState(4, &state), -1);
  EXPECT_EQ(GetPadState(0, nullptr), -1);
  EXPECT_EQ(StartPadRumble(0, 1001, 10), -1);
  // Index 2 is valid but the slot is unused, which is refused without a log line.
  EXPECT_EQ(StartPadRumble(2, 500, 10), -1) << "no pad there";
  // Three refused calls, one line each; the accepted call logs nothing.
  EXPECT_EQ(CountInLog(EngineLog(), "SetPadDeadZone:"), 3u);
}

// The engine's millisecond clock, moved by the test.
uint32_t fakeNow = 1000;
// Time stands still between calls to Frame, which makes the remaining durations below exact.
uint32_t FakeClock() { return fakeNow; }

class PadRumbleTest : public VirtualEngineTest {
 protected:
  void SetUp() override {
    VirtualEngineTest::SetUp();
    savedClock_ = core::Libraries().timeGetTime;
    core::Libraries().timeGetTime = FakeClock;
  }
  void TearDown() override {
    // The table entry outlives the test, so the saved function has to go back or later tests would
    // run on the fake clock.
    core::Libraries().timeGetTime = savedClock_;
    VirtualEngineTest::TearDown();
  }
  // A frame, the clock moved on by ms first.
  static int Frame(uint32_t ms) {
    fakeNow += ms;
    return PumpMessages();
  }

 private:
  uint32_t (*savedClock_)() = nullptr;
};

TEST_F(PadRumbleTest, StartRenewAndEndAreSeenByTheDevice) {
  int32_t id = vd::AttachPad("Pad");
  ASSERT_EQ(Frame(1), 0);
  vd::PadRumble rumble{};
  ASSERT_EQ(StartPadRumble(0, 500, 100), 0);
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  EXPECT_EQ(rumble.changes, 0u) << "sent by the frame's joypad-effect step";
  ASSERT_EQ(Frame(1), 0);
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  EXPECT_EQ(rumble.changes, 1u);
  // 500 * 65535 / 1000 is 32767.5, cut to 32767 by integer division.
  EXPECT_EQ(rumble.lowFrequency, 32767);
  EXPECT_EQ(rumble.highFrequency, 32767);
  // The device is told the time left when the step runs: 100 ms less the 1 ms this frame moved the
  // clock.
  EXPECT_EQ(rumble.durationMs, 99u);
  ASSERT_EQ(Frame(40), 0);
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  EXPECT_EQ(rumble.changes, 1u) << "nothing to tell while it runs";

  ASSERT_EQ(StartPadRumble(0, 1000, 200), 0);  // renewed before its end
  ASSERT_EQ(Frame(1), 0);
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  EXPECT_EQ(rumble.changes, 2u);
  EXPECT_EQ(rumble.highFrequency, 65535);
  EXPECT_EQ(rumble.durationMs, 199u);

  // Counted from the first start, the first rumble ends at 100 and the renewal, made at 41, at
  // 241. This frame is at 192, with 49 ms left; the next is at 252 and sends the stop.
  ASSERT_EQ(Frame(150), 0);  // the first one's end has passed, not the renewal's
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  EXPECT_EQ(rumble.changes, 2u);
  ASSERT_EQ(Frame(60), 0);
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  EXPECT_EQ(rumble.changes, 3u);
  EXPECT_EQ(rumble.lowFrequency, 0);
  EXPECT_EQ(rumble.highFrequency, 0);

  ASSERT_EQ(StartPadRumble(0, 300, 500), 0);
  // This frame sends the start as change 4. Without it the device would not have been told of a
  // rumble, and StopPadRumble would send nothing.
  ASSERT_EQ(Frame(1), 0);
  ASSERT_EQ(StopPadRumble(0), 0);
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  // The stop goes out within StopPadRumble itself, without waiting for a frame.
  EXPECT_EQ(rumble.changes, 5u);
  EXPECT_EQ(rumble.highFrequency, 0);
}

TEST_F(PadRumbleTest, ShutDownStopsRumbleAndLetsGoOfThePads) {
  int32_t id = vd::AttachPad("Pad");
  ASSERT_EQ(Frame(1), 0);
  // Ten seconds is far longer than the clock moves here, so the zero strength after shut-down
  // comes from the stop and not from the rumble running out.
  ASSERT_EQ(StartPadRumble(0, 800, 10000), 0);
  ASSERT_EQ(Frame(1), 0);
  vd::PadRumble rumble{};
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  ASSERT_NE(rumble.highFrequency, 0);
  EXPECT_TRUE(vd::PadsOpen());
  TerminateEngine();
  ASSERT_TRUE(vd::GetPadRumble(id, &rumble));
  EXPECT_EQ(rumble.highFrequency, 0);
  EXPECT_EQ(rumble.lowFrequency, 0);
  EXPECT_FALSE(vd::PadsOpen());
  EXPECT_EQ(GetPadCount(), 0);
}

// This does without the fixture because the pad must be attached before InitializeEngine runs.
TEST(PadStartUp, PadsConnectedBeforeStartAreNamedInTheLog) {
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1280, 720, 32);
  vd::AttachPad("Arcade Stick");
  ChangeWindowMode(1);
  ASSERT_EQ(InitializeEngine(), 0);
  // No message has been pumped: InitializePads does a first refresh itself, and that fills the
  // slot.
  EXPECT_EQ(GetPadCount(), 1);
  TerminateEngine();
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kPadOneConnected}));
}

// A recorder sees every frame; a replay puts its own in place of the devices'.
TEST_F(PadTest, TheFrameFilterSeesAndMayReplaceEachFrame) {
  int32_t id = vd::AttachPad("Real");
  vd::PressPadButton(id, platform::PadButtonX, true);
  struct Seen {
    int frames = 0;
    uint32_t buttons = 0;
  } seen;
  input::SetPadFrameFilter(
      [](input::PadsFrame* frame, void* context) {
        auto* s = static_cast<Seen*>(context);
        s->frames += 1;
        s->buttons = frame->slots[0].buttons;
        // The recorded frame: pad 1 pressing Y with the left stick down.
        *frame = input::PadsFrame{};
        frame->slots[1].connected = 1;
        frame->slots[1].buttons = PAD_BUTTON_Y;
        frame->slots[1].axes[input::PadAxisLeftY] = 32767;
      },
      &seen);
  ASSERT_EQ(FreshPump(), 0);
  // The filter holds a pointer to the local `seen` and is kept even across an input restart, so it
  // must be removed before this test returns.
  input::SetPadFrameFilter(nullptr, nullptr);
  EXPECT_GE(seen.frames, 1);
  EXPECT_EQ(seen.buttons, static_cast<uint32_t>(PAD_BUTTON_X));
  PadState state{};
  ASSERT_EQ(GetPadState(0, &state), 0);
  // Whether a pad is connected is read from the frame, so the replacement hides the real pad in
  // slot 0 and shows one in slot 1 that no device holds.
  EXPECT_EQ(state.connected, 0);
  ASSERT_EQ(GetPadState(1, &state), 0);
  EXPECT_EQ(state.buttons, static_cast<unsigned>(PAD_BUTTON_Y));
  EXPECT_EQ(state.leftY, 1000);
  // The filter changed the frame and not the slot table, so the real pad still holds slot 0 and is
  // back at the next refresh.
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetPadButtons(0), static_cast<unsigned>(PAD_BUTTON_X));
}

}  // namespace
}  // namespace tesra::testing
