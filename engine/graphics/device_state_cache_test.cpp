// The device-state cache: a setter that changes nothing sends nothing to
// the device, consecutive rectangles of the same state go out as one draw
// call, and a real change draws what is pending before it is sent.
#include "tests/support/hardware_test_support.h"

namespace tesra::testing {
namespace {

platform::DeviceCallCounts Counts() {
  return platform::GetDeviceCallCounts(graphics::DeviceRecord().device);
}

using DeviceStateCacheTest = HardwareTest;

TEST_F(DeviceStateCacheTest, RepeatedSettersSendNothing) {
  graphics::DeviceSetRenderState(platform::RenderStateShadeMode, platform::ShadeGouraud);
  platform::DeviceCallCounts before = Counts();
  graphics::DeviceSetRenderState(platform::RenderStateShadeMode, platform::ShadeGouraud);
  graphics::DeviceSetSamplerState(0, platform::SamplerAddressU, platform::AddressClamp);
  graphics::DeviceSetTexture(3, nullptr);
  SetDrawArea(0, 0, 640, 480);
  SetDrawArea(0, 0, 640, 480);
  EXPECT_EQ(Counts().calls, before.calls);
  // A change is sent once.
  graphics::DeviceSetRenderState(platform::RenderStateShadeMode, platform::ShadeFlat);
  graphics::DeviceSetRenderState(platform::RenderStateShadeMode, platform::ShadeFlat);
  EXPECT_EQ(Counts().calls, before.calls + 1);
  SetDrawArea(10, 10, 100, 100);  // viewport and scissor
  SetDrawArea(10, 10, 100, 100);
  EXPECT_EQ(Counts().calls, before.calls + 3);
}

TEST_F(DeviceStateCacheTest, ConsecutiveRectanglesAreOneDrawCall) {
  DrawRect(0, 0, 10, 10, PackColor(1, 2, 3), 1);
  FlushDrawBatch();
  platform::DeviceCallCounts before = Counts();
  for (int i = 0; i < 50; ++i) DrawRect(i, i, i + 20, i + 20, PackColor(i, 255 - i, 7), i & 1);
  EXPECT_EQ(Counts().calls, before.calls);  // all waiting in the batch
  EXPECT_EQ(graphics::PendingVertexCount(), 25 * 6 + 25 * 24);
  FlushDrawBatch();
  EXPECT_EQ(Counts().draws, before.draws + 1);
  EXPECT_EQ(Counts().calls, before.calls + 1);
  FlushDrawBatch();  // nothing pending: nothing sent
  EXPECT_EQ(Counts().calls, before.calls + 1);
}

TEST_F(DeviceStateCacheTest, AStateChangeDrawsWhatIsPendingFirst) {
  DrawRect(0, 0, 10, 10, PackColor(255, 0, 0), 1);
  FlushDrawBatch();
  platform::DeviceCallCounts before = Counts();
  DrawRect(0, 0, 10, 10, PackColor(255, 0, 0), 1);
  SetDrawArea(0, 0, 5, 5);
  EXPECT_EQ(graphics::PendingVertexCount(), 0);
  EXPECT_EQ(Counts().draws, before.draws + 1);
  // A full batch goes out by itself: 3225 coloured vertices hold 537 quads.
  SetDrawArea(0, 0, 640, 480);
  before = Counts();
  for (int i = 0; i < 600; ++i) DrawRect(0, 0, 2, 2, PackColor(0, 0, 255), 1);
  EXPECT_EQ(Counts().draws, before.draws + 1);
  EXPECT_EQ(graphics::PendingVertexCount(), (600 - 537) * 6);
}

TEST_F(DeviceStateCacheTest, ReapplyingSendsEveryKnownValueAgain) {
  platform::DeviceCallCounts before = Counts();
  graphics::ReapplyDeviceState();
  EXPECT_GT(Counts().calls, before.calls + 20);
  // And afterwards the cache compares again.
  graphics::ApplyUntexturedState();
  platform::DeviceCallCounts again = Counts();
  graphics::ApplyUntexturedState();
  EXPECT_EQ(Counts().calls, again.calls);
}

}  // namespace
}  // namespace tesra::testing
