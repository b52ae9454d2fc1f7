// Keyboard and mouse state on the virtual desktop: the virtual-key table, the
// refresh rule (once per millisecond, only by the ApiLock holder, once per
// pump), the frame-consistent state, button bits and cursor positions.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/api_lock.h"
#include "engine/core/engine_state.h"
#include "engine/runtime/main_window.h"
#include "engine/input/input_state.h"
#include "engine/input/lifecycle.h"
#include "engine/platform/input.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {
namespace {

namespace vd = platform::virtual_desktop;

// The log texts are written as Shift_JIS bytes in octal escapes, so a comparison does not depend
// on the encoding this source is saved in. The comment after each literal must be changed together
// with its bytes.
const std::string kDirectInputUnused = "DirectInput \202\360\216g\227p\202\265\202\334\202\271\202\361\201B";  // DirectInput を使用しません。
const std::string kInputStarted = "\223\374\227\315\212\326\230A\202\314\217\211\212\372\211\273\202\360\202\265\202\334\202\265\202\275";  // 入力関連の初期化をしました
const std::string kInputEnded = "\223\374\227\315\212\326\230A\202\314\217I\227\271\217\210\227\235... \212\256\227\271";  // 入力関連の終了処理... 完了

// A pump that is sure to re-read the keyboard.
int FreshPump() {
  // A refresh that finds the clock value of the previous one returns without reading, and the old
  // table stays. Moving the clock on first rules that out.
  NextMillisecond();
  return PumpMessages();
}

// Codes are asked in ascending order, so a list to compare with must be ascending too. Each query
// also tries a refresh, but between pumps this thread does not hold the ApiLock, so the whole
// sweep sees one state.
std::vector<int> KeysDown() {
  std::vector<int> down;
  for (int code = 0; code < 256; ++code) {
    if (IsKeyPressed(code)) down.push_back(code);
  }
  return down;
}

// The two lists run in parallel: virtualKeys[i] is expected to feed keyCodes[i] and no other code.
struct KeyGroup {
  const char* name;
  std::vector<int> virtualKeys;
  std::vector<int> keyCodes;
};

// The virtual-key table, group by group, as the key codes are documented.
const std::vector<KeyGroup>& KeyGroups() {
  // Written out separately from VirtualKeyTable, so a wrong pair there shows as a difference. The
  // groups hold 97 of the 99 pairs; the other two belong to Enter, whose one virtual key sets two
  // codes and would fail the single-code comparison.
  static const std::vector<KeyGroup> groups = {
      {"letters",
       {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,
        0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A},
       {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C}},
      {"digits",
       {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39},
       {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}},
      {"arrows", {0x25, 0x26, 0x27, 0x28}, {0xCB, 0xC8, 0xCD, 0xD0}},
      {"punctuation",
       {0xBB, 0xBA, 0xDB, 0xDD, 0xC0, 0xE2, 0xBC, 0xBD, 0xDC, 0xBE, 0xBF},
       {0x27, 0x92, 0x1A, 0x1B, 0x91, 0x2B, 0x33, 0x0C, 0x7D, 0x34, 0x35}},
      {"editing", {0x2E, 0x1B, 0x20, 0x08, 0x09}, {0xD3, 0x01, 0x39, 0x0E, 0x0F}},
      {"pad digits",
       {0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69},
       {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49}},
      {"pad operators", {0x6A, 0x6B, 0x6D, 0x6E, 0x6F}, {0x37, 0x4E, 0x4A, 0x53, 0xB5}},
      {"shift and ctrl", {0xA0, 0xA1, 0xA2, 0xA3}, {0x2A, 0x36, 0x1D, 0x9D}},
      {"navigation", {0x21, 0x22, 0x23, 0x24, 0x2D}, {0xC9, 0xD1, 0xCF, 0xC7, 0xD2}},
      {"alt", {0xA4, 0xA5}, {0x38, 0xB8}},
      {"locks", {0x91, 0x14, 0x13}, {0x46, 0x3A, 0xC5}},
      {"function keys",
       {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B},
       {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58}},
  };
  return groups;
}

TEST(VirtualKeyTable, HoldsTheNinetyNinePairsAndItsEnd) {
  // Counts up to the end marker just as the refresh loop does, so a marker that is misplaced would
  // show here as a different count.
  size_t pairs = 0;
  while (input::VirtualKeyTable[pairs].virtualKey != 0xFFFF) ++pairs;
  EXPECT_EQ(pairs, 99u);
  EXPECT_EQ(input::VirtualKeyTable[99].keyCode, 0xFFFF);
}

using KeyboardTest = VirtualEngineTest;

TEST_F(KeyboardTest, EveryVirtualKeyFeedsItsKeyCode) {
  for (const KeyGroup& group : KeyGroups()) {
    // Stops the test before the loop below could index keyCodes past its end.
    ASSERT_EQ(group.virtualKeys.size(), group.keyCodes.size()) << group.name;
    for (size_t i = 0; i < group.virtualKeys.size(); ++i) {
      vd::PressKey(group.virtualKeys[i], true);
      ASSERT_EQ(FreshPump(), 0);
      // Comparing the whole list checks two things at once: the expected code is down, and nothing
      // else is. Virtual key 0x41, for example, must give exactly {0x1E}.
      EXPECT_EQ(KeysDown(), std::vector<int>{group.keyCodes[i]})
          << group.name << " virtual key 0x" << std::hex << group.virtualKeys[i];
      vd::PressKey(group.virtualKeys[i], false);
      ASSERT_EQ(FreshPump(), 0);
      EXPECT_TRUE(KeysDown().empty()) << group.name;
    }
  }
}

// A tap: the key goes down and up again before the next pump. It reads as
// down for exactly that one pump, and as up from the next one on.
TEST_F(KeyboardTest, ATapBetweenTwoPumpsReadsDownForExactlyOnePump) {
  for (const KeyGroup& group : KeyGroups()) {
    for (size_t i = 0; i < group.virtualKeys.size(); ++i) {
      vd::PressKey(group.virtualKeys[i], true);
      // At the pump the key is already up, so the keyboard snapshot alone would miss it. Only the
      // latched presses, which the refresh ORs into the snapshot, make it read as down.
      vd::PressKey(group.virtualKeys[i], false);
      ASSERT_EQ(FreshPump(), 0);
      EXPECT_EQ(KeysDown(), std::vector<int>{group.keyCodes[i]})
          << group.name << " virtual key 0x" << std::hex << group.virtualKeys[i];
      // No event comes before this pump, so an empty list shows that the first pump used up the
      // latched press.
      ASSERT_EQ(FreshPump(), 0);
      EXPECT_TRUE(KeysDown().empty()) << group.name;
    }
  }
  // A key held over a pump, then let go and tapped again before the next.
  vd::PressKey(0x57, true);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(IsKeyPressed(KEY_INPUT_W), 1);
  vd::PressKey(0x57, false);
  vd::PressKey(0x57, true);
  // The key ends up released, and the pump above already consumed the first press. The second
  // press is therefore what must carry W through one more pump.
  vd::PressKey(0x57, false);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(IsKeyPressed(KEY_INPUT_W), 1);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(IsKeyPressed(KEY_INPUT_W), 0);
}

TEST_F(KeyboardTest, AClickBetweenTwoPumpsReadsDownForExactlyOnePump) {
  // Each button is paired with its bit in the GetMouseButtons result: the left counts 1, the right
  // 2 and the middle 4.
  const std::pair<int, int> buttons[] = {{platform::VkLButton, MOUSE_INPUT_LEFT},
                                         {platform::VkRButton, MOUSE_INPUT_RIGHT},
                                         {platform::VkMButton, MOUSE_INPUT_MIDDLE}};
  for (const auto& [virtualKey, bit] : buttons) {
    vd::PressButton(virtualKey, true);
    vd::PressButton(virtualKey, false);
    ASSERT_EQ(FreshPump(), 0);
    EXPECT_EQ(GetMouseButtons(), bit) << virtualKey;
    // Asking does not use up the click. The latch is emptied by the refresh, and queries read the
    // stored button state until the next one.
    EXPECT_EQ(GetMouseButtons(), bit) << "the whole frame sees it";
    ASSERT_EQ(FreshPump(), 0);
    EXPECT_EQ(GetMouseButtons(), 0) << virtualKey;
  }
  // Left clicked while right is held: both for one pump, then right alone.
  vd::PressButton(platform::VkRButton, true);
  vd::PressButton(platform::VkLButton, true);
  vd::PressButton(platform::VkLButton, false);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetMouseButtons(), MOUSE_INPUT_LEFT | MOUSE_INPUT_RIGHT);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(GetMouseButtons(), MOUSE_INPUT_RIGHT);
}

TEST_F(KeyboardTest, EnterFeedsBothEnterCodes) {
  // The table lists 0x0D twice, for codes 0x1C and 0x9C, so the refresh copies the same snapshot
  // byte into both entries.
  vd::PressKey(0x0D, true);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(KeysDown(), (std::vector<int>{KEY_INPUT_RETURN, KEY_INPUT_NUMPADENTER}));
}

TEST_F(KeyboardTest, KeysOutsideTheTableAndCodesOutsideTheRangeReadAsUp) {
  // No pair names these virtual keys, so their snapshot bytes are never copied. The table has 0xA0
  // to 0xA5 for Shift, Ctrl and Alt, not 0x10 to 0x12.
  for (int virtualKey : {0x5B, 0x5C, 0x90, 0x10, 0x11, 0x12}) vd::PressKey(virtualKey, true);
  vd::PressKey(0x57, true);  // W, so that the table itself is not empty
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(KeysDown(), std::vector<int>{KEY_INPUT_W});
  // IsKeyPressed checks the range before it indexes the table; -1 and 256 are the nearest codes on
  // either side of it.
  for (int code : {-1, 256, 0x10000, -0x7FFFFFFF}) EXPECT_EQ(IsKeyPressed(code), 0) << code;
}

TEST_F(KeyboardTest, QueriesBetweenPumpsSeeTheStateOfTheLastPump) {
  vd::PressKey(0x57, true);
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(IsKeyPressed(KEY_INPUT_W), 1);
  vd::PressKey(0x57, false);
  // With the clock moved on, the once-per-millisecond rule no longer holds the refresh back. What
  // keeps W down here is that this thread does not own the ApiLock.
  NextMillisecond();
  EXPECT_EQ(IsKeyPressed(KEY_INPUT_W), 1);  // released, but no pump yet
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(IsKeyPressed(KEY_INPUT_W), 0);
}

TEST_F(KeyboardTest, EachPumpReadsTheKeyboardOnceAndNotTwiceInOneMillisecond) {
  NextMillisecond();
  uint64_t before = vd::KeyboardReadCount();
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(vd::KeyboardReadCount(), before + 1);

  // Two refreshes in one millisecond: the second does nothing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Without the lock both refreshes would return 0 and the test could not tell the millisecond
    // rule from the owner rule.
    core::EnterApi();
    NextMillisecond();
    int start = GetNowMilliseconds();
    int first = input::RefreshKeyboard();
    int second = input::RefreshKeyboard();
    // If the clock ticked during the two calls, the second was entitled to read again, so the
    // attempt proves nothing and is repeated. The lock is released before that decision, on either
    // path.
    bool sameMillisecond = GetNowMilliseconds() == start;
    core::LeaveApi();
    if (!sameMillisecond) continue;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    return;
  }
  FAIL() << "never two refreshes within one millisecond";
}

TEST_F(KeyboardTest, OnlyTheApiLockHolderRefreshes) {
  vd::PressKey(0x41, true);
  uint64_t before = vd::KeyboardReadCount();
  // The results start at -1, a value neither call returns here, so a 0 below can only have been
  // written by the thread.
  int otherResult = -1;
  int otherSees = -1;
  std::thread other([&] {
    NextMillisecond();
    otherResult = input::RefreshKeyboard();
    otherSees = IsKeyPressed(KEY_INPUT_A);
  });
  // The join comes before the plain ints are read, so the two threads never touch them at the same
  // time.
  other.join();
  EXPECT_EQ(otherResult, 0);
  EXPECT_EQ(otherSees, 0);
  EXPECT_EQ(vd::KeyboardReadCount(), before);

  // The game's own thread between frames does not hold the lock either.
  NextMillisecond();
  EXPECT_EQ(input::RefreshKeyboard(), 0);
  EXPECT_EQ(IsKeyPressed(KEY_INPUT_A), 0);
  // The refused refreshes returned before storing the clock or taking the latched presses, so they
  // cost nothing: the A pressed at the start still arrives with this pump.
  ASSERT_EQ(FreshPump(), 0);
  EXPECT_EQ(IsKeyPressed(KEY_INPUT_A), 1);
}

TEST_F(KeyboardTest, MouseButtonsAreBitsOfTheLastPump) {
  // One button event and the whole mask expected after it. The steps build on each other, so the
  // masks run 1, 3, 7, 6, 4, 0.
  struct Step {
    int virtualKey;
    bool down;
    int expected;
  };
  const Step steps[] = {
      {platform::VkLButton, true, MOUSE_INPUT_LEFT},
      {platform::VkRButton, true, MOUSE_INPUT_LEFT | MOUSE_INPUT_RIGHT},
      {platform::VkMButton, true, MOUSE_INPUT_LEFT | MOUSE_INPUT_RIGHT | MOUSE_INPUT_MIDDLE},
      {platform::VkLButton, false, MOUSE_INPUT_RIGHT | MOUSE_INPUT_MIDDLE},
      {platform::VkRButton, false, MOUSE_INPUT_MIDDLE},
      {platform::VkMButton, false, 0},
  };
  for (const Step& step : steps) {
    vd::PressButton(step.virtualKey, step.down);
    ASSERT_EQ(FreshPump(), 0);
    EXPECT_EQ(GetMouseButtons(), step.expected);
  }
  // The earlier pumps marked the stored buttons as valid, so the query answers from them.
  // Otherwise it would fall back to reading the keyboard state directly and see this press.
  vd::PressButton(platform::VkLButton, true);
  NextMillisecond();
  EXPECT_EQ(GetMouseButtons(), 0);  // not pumped yet
}

TEST(InputStart, TakesTheWindowSystemSourceWithItsTexts) {
  // A first start in this process tries DirectInput; later ones know better.
  input::Input().inputUnavailable = 0;
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  ASSERT_EQ(InitializeEngine(), 0);
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kDirectInputUnused, kInputStarted}));
  // The marker is not null, and that matters: IsKeyPressed takes a null directInput as input not
  // yet started and calls InitializeInput instead of answering from the table.
  EXPECT_EQ(input::Input().directInput, input::NoDirectInput());
  EXPECT_EQ(input::Input().inputUnavailable, 1);
  TerminateEngine();
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kInputStarted, kInputEnded}));
  EXPECT_EQ(input::Input().directInput, nullptr);
}

// Cursor positions in draw-target pixels: relative to the client area,
// divided by the window scale with truncation toward zero, never clamped.
struct CursorCase {
  double scale;
  int offsetX, offsetY;  // cursor position relative to the client origin
  int expectedX, expectedY;
};

// Each case starts and ends the engine itself, so that its scale is already set when
// InitializeEngine runs.
class MousePositionTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(MousePositionTest, IsRelativeToTheClientAndScaled) {
  const CursorCase& c = GetParam();
  core::Settings().logFolder[0] = '\0';
  ASSERT_EQ(SetWindowScale(c.scale, c.scale), 0);
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
  ASSERT_EQ(InitializeEngine(), 0);
  const core::WindowState& state = core::MainWindowState();
  // The cursor is placed in desktop pixels, so the offset is not scaled here. The query subtracts
  // the client origin again and then divides by the scale.
  vd::MoveCursor(state.clientRect.left + c.offsetX, state.clientRect.top + c.offsetY);
  // No case expects 12345, so an output that was left unwritten cannot pass.
  int x = 12345, y = 12345;
  EXPECT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(x, c.expectedX);
  EXPECT_EQ(y, c.expectedY);
  int onlyY = 12345;
  EXPECT_EQ(GetMousePosition(nullptr, &onlyY), 0);
  EXPECT_EQ(onlyY, c.expectedY);
  EXPECT_EQ(GetMousePosition(nullptr, nullptr), 0);
  TerminateEngine();
  // Puts the scale back so that a later test in the same process does not inherit this case's
  // value.
  SetWindowScale(1.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    ScalesAndPlaces, MousePositionTest,
    ::testing::Values(CursorCase{1.0, -10, 5, -10, 5}, CursorCase{1.0, 639, 479, 639, 479},
                      CursorCase{1.0, 700, -30, 700, -30}, CursorCase{2.0, 100, 51, 50, 25},
                      CursorCase{2.0, -11, -3, -5, -1}, CursorCase{0.5, 30, 31, 60, 62}),
    [](const ::testing::TestParamInfo<CursorCase>& info) {
      // A test name may hold only letters, digits and underscores, so a minus sign is spelled out
      // and the scale becomes a whole percentage. Scale 2.0 at -11, -3 is named
      // Scale200AtMinus11xMinus3.
      auto number = [](int n) { return (n < 0 ? "Minus" : "") + std::to_string(n < 0 ? -n : n); };
      return "Scale" + std::to_string(static_cast<int>(info.param.scale * 100)) + "At" +
             number(info.param.offsetX) + "x" + number(info.param.offsetY);
    });

}  // namespace
}  // namespace tesra::testing
