// Text input through SDL's text-input and editing events: the characters the
// input method commits, kept until the engine takes them, and the
// composition it shows meanwhile.
#include <string>

#include "engine/platform/sdl/sdl_pads.h"

namespace tesra::platform::sdl {

namespace {

struct TextService {
  bool active = false;
  std::string typed;
  std::string composition;
};

TextService& Service() {
  static TextService service;
  return service;
}

}  // namespace

void StartTextInput() {
  Service().active = true;
  SDL_StartTextInput();
}

void StopTextInput() {
  TextService& service = Service();
  service.active = false;
  service.composition.clear();
  SDL_StopTextInput();
}

void NoteTextEvent(const SDL_Event& event) {
  TextService& service = Service();
  if (!service.active) return;
  if (event.type == SDL_TEXTINPUT) {
    service.typed += event.text.text;
    // A committed text ends the composition it came from.
    service.composition.clear();
  } else if (event.type == SDL_TEXTEDITING) {
    service.composition = event.edit.text;
  }
}

int TakeTypedText(char* buffer, int capacity) {
  TextService& service = Service();
  int count = Utf8PrefixFitting(service.typed, capacity);
  service.typed.copy(buffer, static_cast<size_t>(count));
  service.typed.erase(0, static_cast<size_t>(count));
  return count;
}

std::string CompositionText() { return Service().composition; }

}  // namespace tesra::platform::sdl
