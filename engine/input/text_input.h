// Text input: the characters typed since the last frame and the input
// method's composition string, taken once a frame in the keyboard refresh;
// the clipboard. The engine hands them out in Shift-JIS; characters with no
// Shift-JIS form are skipped and counted.
#pragma once

#include <cstdint>

namespace tesra::input {

// How many bytes of typed text (UTF-8, as the platform delivers it) one frame
// holds; text typed faster waits for the next frame, none of it is lost.
constexpr int kTypedBytesPerFrame = 256;
constexpr int kCompositionBytes = 256;

// One frame's text input as the platform gave it. Plain bytes, no pointers:
// a frame can be written out and read back.
struct TextFrame {
  uint8_t active;  // 1 between StartTextInput and StopTextInput
  uint8_t reserved[3];
  uint32_t typedBytes;
  char typed[kTypedBytesPerFrame];  // UTF-8, whole characters
  uint32_t compositionBytes;        // 0 when no composition is open
  char composition[kCompositionBytes];  // UTF-8, whole characters
};

// Called by the refresh with each frame's text after it is taken from the
// platform and before it is converted: it may look at the frame or put
// another one in its place. Null removes the filter.
using TextFrameFilter = void (*)(TextFrame* frame, void* context);
void SetTextFrameFilter(TextFrameFilter filter, void* context);

// Takes this frame's text (called by the keyboard refresh).
void RefreshTextInput();
// Stops text input and empties the buffers (at input end).
void TerminateTextInput();

// The frame read by the last refresh (after the filter).
const TextFrame& CurrentTextFrame();

}  // namespace tesra::input
