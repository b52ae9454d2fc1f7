// The set-up the text tests share: a log in the test's folder, a colour
// depth, the software renderer's tables, and the font table started with
// its default font; the end checks that no font and no block is left.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/tracked_alloc.h"
#include "engine/graphics/screen_format.h"
#include "engine/image/memimg.h"
#include "engine/text/font_handle.h"
#include "tests/support/log_reader.h"

namespace tesra::text {

class TextTest : public ::testing::Test {
 protected:
  void StartFonts(int depth) {
    testing::OpenTestLog();
    graphics::SetColorDepth(depth);
    image::InitializeMemImgTables();
    core::Settings().engineCharSet = 1;
    blocksBefore = core::LiveBlockCount();
    ASSERT_EQ(InitializeFonts(), 0);
    ASSERT_EQ(IsFontHandleValid(GetDefaultFontHandle()), 1);
  }
  void SetUp() override { StartFonts(16); }
  void TearDown() override {
    TerminateFonts();
    for (int slot = 0; slot < kMaxFonts; ++slot) EXPECT_EQ(State().fonts[slot], nullptr);
    EXPECT_EQ(core::LiveBlockCount(), blocksBefore);
    graphics::SetColorDepth(0);
  }
  uint32_t blocksBefore = 0;
};

inline std::string Log() { return testing::ReadLog(); }

}  // namespace tesra::text
