#include "game/game_loop.h"

#include "engine/tesra.h"
#include "game/control.h"

int RunGame() {
  ChangeWindowMode(1);
  InitializeEngine();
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
  return 0;
}
