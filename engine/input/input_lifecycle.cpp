// Start and end of keyboard, mouse, pad and text input. This system has no
// DirectInput: creating it fails, the failure is logged as such, the key
// states come from the window system's keyboard snapshot, and pads and typed
// text from the platform's own services (pads.cpp, text_input.cpp).
#include <cstring>

#include "engine/core/runtime_libraries.h"
#include "engine/input/input_state.h"
#include "engine/input/lifecycle.h"
#include "engine/input/pads.h"
#include "engine/input/text_input.h"
#include "engine/platform/input.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::input {

namespace {

InputState inputState;
char noDirectInputMarker;

// No DirectInput: keys and buttons come from the window system's snapshot,
// and pads through the platform's game-controller service.
void UseWindowSystemSource() {
  InputState& input = inputState;
  input.inputUnavailable = 1;
  LogWrite("\223\374\227\315\212\326\230A\202\314\217\211\212\372\211\273\202\360\202\265\202\334\202\265\202\275\n");  // 入力関連の初期化をしました\n
  input.directInput = NoDirectInput();
  InitializePads();
}

}  // namespace

InputState& Input() { return inputState; }
void* NoDirectInput() { return &noDirectInputMarker; }

uint32_t InputClock() {
  auto timeGetTime = core::Libraries().timeGetTime;
  return timeGetTime ? timeGetTime() : platform::MillisecondClock();
}

int InitializeInput() {
  InputState& input = inputState;
  if (input.directInput || input.startGuard) return 0;
  int unavailable = input.inputUnavailable;
  input = InputState{};
  input.inputUnavailable = unavailable;
  input.startGuard = 1;

  if (input.inputUnavailable) {
    UseWindowSystemSource();
    input.startGuard = 0;
    return 0;
  }

  LogWrite("DirectInput\212\326\214W\217\211\212\372\211\273\217\210\227\235\n");  // DirectInput関係初期化処理\n
  LogWrite("DirectInput7 \202\314\216\346\223\276\222\206... ");  // DirectInput7 の取得中...
  // The platform has no DirectInput: both creations fail by its contract.
  void* object = nullptr;
  int32_t result = platform::CreateDirectInput(0x0700, &object);
  LogWrite("\216\346\223\276\202\311\216\270\224s\201B\n");  // 取得に失敗。\n
  LogWriteFormat("\203G\203\211\201[\203R\201[\203h 0x%x", static_cast<unsigned>(result));  // エラーコード 0x%x

  LogWrite("DirectInput8 \202\314\216\346\223\276\202\360\216\216\202\335\202\334\202\267...");  // DirectInput8 の取得を試みます...
  platform::CreateDirectInput(0x0800, &object);
  LogWrite("\216\346\223\276\202\311\216\270\224s\201B");  // 取得に失敗。
  LogWrite("DirectInput \202\360\216g\227p\202\265\202\334\202\271\202\361\201B\n");  // DirectInput を使用しません。\n
  UseWindowSystemSource();
  input.startGuard = 0;
  return 0;
}

int TerminateInput() {
  InputState& input = inputState;
  // Every pad let go, its rumble stopped, and text input ended with the
  // keyboard.
  TerminatePads();
  TerminateTextInput();
  if (input.directInput == NoDirectInput()) {
    LogWrite("\223\374\227\315\212\326\230A\202\314\217I\227\271\217\210\227\235... \212\256\227\271\n");  // 入力関連の終了処理... 完了\n
  }
  input.directInput = nullptr;
  return 0;
}

// Only DirectInput devices need acquiring again; the window system's
// snapshot is always current.
void ReacquireInput() {}

}  // namespace tesra::input
