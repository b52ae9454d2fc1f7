#include "game/game_loop.h"

#include "engine/tesra.h"
#include "game/control.h"

int RunGame() {
  ChangeWindowMode(1);
  // A failed start ends the loop at its first call; the exit code tells
  // whoever started the game (the reason is in the log).
  const bool started = InitializeEngine() == 0;
  SelectTargetScreen(ScreenBack);
  if (pControl == nullptr) pControl = new CControl();

  while (PresentScreen() == 0 && PumpMessages() == 0 && ClearTargetScreen(nullptr) == 0) {
    pControl->Frame();
  }

  if (pControl != nullptr) {
    delete pControl;
    pControl = nullptr;
  }
  TerminateEngine();
  return started ? 0 : 1;
}
