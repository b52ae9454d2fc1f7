// A fixture that plays NEBULA FRAY on the virtual desktop: the real engine
// in window mode, the game's pictures in the working folder, the game's
// controller made as main() makes it.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/engine_state.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "tests/support/game_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {

class GameOnVirtualDesktop : public ::testing::Test {
 protected:
  // Copies the pictures (other folders a test wants it copies first), starts
  // the engine and makes the game with the random seed given.
  void StartGame(unsigned seed) {
    ASSERT_TRUE(CopyGameFolder("pics", WorkingFolder()));
    core::Settings().logFolder[0] = '\0';
    platform::UseVirtualBackends(1920, 1080, 32);
    ChangeWindowMode(1);
    ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
    SelectTargetScreen(ScreenBack);
    MakeGame(seed);
  }
  void TearDown() override {
    EndGame();
    TerminateEngine();
  }
  // One pass of the game's loop; false when the loop would end.
  bool Frame() { return GameFrame(); }
};

}  // namespace tesra::testing
