// The side-neutral Shift, Ctrl and Alt entries that every input backend
// folds from the two sided keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/platform/input.h"

namespace tesra::platform {
namespace {

TEST(SideKeys, NeutralEntriesFollowEitherSide) {
  struct Case {
    const char* what;
    std::vector<int> down;     // sided keys down before the fold
    std::vector<int> neutral;  // neutral entries down after it
  } cases[] = {
      {"nothing", {}, {}},
      {"left shift", {0xA0}, {0x10}},
      {"right shift", {0xA1}, {0x10}},
      {"both ctrl", {0xA2, 0xA3}, {0x11}},
      {"right alt", {0xA5}, {0x12}},
      {"left of each", {0xA0, 0xA2, 0xA4}, {0x10, 0x11, 0x12}},
      {"other keys only", {0x41, 0x5B, 0xA6}, {}},
  };
  for (const Case& c : cases) {
    uint8_t keys[256];
    memset(keys, 0, sizeof keys);
    // A stale neutral entry is cleared by the fold when neither side is down.
    keys[0x10] = keys[0x11] = keys[0x12] = 0x80;
    for (int key : c.down) keys[key] = 0x81;  // bits beside the down bit stay out of the fold
    FoldSideKeys(keys);
    for (int neutral : {0x10, 0x11, 0x12}) {
      bool expected = false;
      for (int n : c.neutral) expected |= n == neutral;
      EXPECT_EQ(keys[neutral], expected ? 0x80 : 0x00) << c.what << " " << neutral;
    }
    for (int key : c.down) EXPECT_EQ(keys[key], 0x81) << c.what;
  }
}

}  // namespace
}  // namespace tesra::platform
