// NEBULA FRAY run on a started engine as its own loop runs it, for the game's
// end-to-end tests and the soak (no test framework needed): the game made,
// one pass of its loop, where the client area lies for scripted clicks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "game/control.h"
#include "tests/support/engine_clock.h"

namespace tesra::testing {

// Copies one of the game's folders ("pics", "sounds") from the sources into
// folder; false when the copy failed.
inline bool CopyGameFolder(const std::string& name, const std::string& folder) {
  std::string copy = "cp -r '" TESRA_SOURCE_DIR "/" + name + "' '" + folder + "/" + name + "'";
  return system(copy.c_str()) == 0;
}

// Makes the game's controller with the random seed given and no key or
// button held. The engine is started and its draw target chosen.
inline void MakeGame(uint32_t seed) {
  SeedRandom(seed);
  pControl = new CControl();
  for (int& k : keyHold) k = 0;
  leftHold = rightHold = 0;
}

inline void EndGame() {
  delete pControl;
  pControl = nullptr;
}

// One pass of the game's loop: present the last frame, read the input, clear
// and draw the next. False when the loop would end.
inline bool GameFrame() {
  NextMillisecond();  // the keyboard is read at most once per ms
  if (PresentScreen() != 0 || PumpMessages() != 0 || ClearTargetScreen(nullptr) != 0) return false;
  pControl->Frame();
  return true;
}

// Where the client area's origin lies on the virtual desktop: the cursor is
// put in the desktop's corner and read back in client coordinates. False when
// the message processing asked to end.
inline bool FindClientOrigin(int* x, int* y) {
  platform::virtual_desktop::MoveCursor(0, 0);
  NextMillisecond();
  int result = PumpMessages();
  int cursorX = 0, cursorY = 0;
  GetMousePosition(&cursorX, &cursorY);
  *x = -cursorX;
  *y = -cursorY;
  return result == 0;
}

}  // namespace tesra::testing
