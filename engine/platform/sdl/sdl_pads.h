// Pads and text input through SDL, for the SDL window backend: it forwards
// the events it pumps and its interface calls here.
#pragma once

#include <SDL.h>

#include <string>

#include "engine/platform/pads.h"

namespace tesra::platform::sdl {

bool OpenPads();
void ClosePads();
int ReadPads(PadDevice* pads, int capacity);
bool RumblePad(int32_t id, uint16_t lowFrequency, uint16_t highFrequency, uint32_t durationMs);
int AddPadMappingFile(const char* path);
// A game-controller event taken from SDL's queue.
void NotePadEvent(const SDL_Event& event);

// Text input (video must be started).
void StartTextInput();
void StopTextInput();
int TakeTypedText(char* buffer, int capacity);
std::string CompositionText();
// A text-input or editing event taken from SDL's queue.
void NoteTextEvent(const SDL_Event& event);

}  // namespace tesra::platform::sdl
