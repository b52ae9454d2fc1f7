// Text input and the clipboard. The platform delivers UTF-8; once a frame
// the keyboard refresh takes what was typed, and the public calls hand it out
// in Shift-JIS, the same text for every call of the frame.
#include "engine/input/text_input.h"

#include <cstring>
#include <string>

#include "engine/core/shift_jis.h"
#include "engine/platform/pads.h"
#include "engine/tesra.h"

namespace tesra::input {

namespace {

struct TextRecord {
  int active;
  TextFrame frame;
  // The frame in Shift-JIS: never longer than its UTF-8 form.
  char typed[kTypedBytesPerFrame];
  size_t typedBytes;
  char composition[kCompositionBytes];
  size_t compositionBytes;
  int skipped;  // since text input was last started
  TextFrameFilter filter;
  void* filterContext;
};

TextRecord text;

size_t Bounded(uint32_t bytes, size_t capacity) { return bytes < capacity ? bytes : capacity; }

// Copies Shift-JIS text into a caller's buffer, cut at a whole character,
// zero-terminated; returns the whole text's length.
int CopyOut(const char* source, size_t bytes, char* buffer, int bufferSize) {
  if (buffer && bufferSize > 0) {
    size_t fit = core::ShiftJisPrefixFitting(source, bytes, static_cast<size_t>(bufferSize) - 1);
    memcpy(buffer, source, fit);
    buffer[fit] = '\0';
  }
  return static_cast<int>(bytes);
}

}  // namespace

void SetTextFrameFilter(TextFrameFilter filter, void* context) {
  text.filter = filter;
  text.filterContext = context;
}

void RefreshTextInput() {
  TextFrame frame{};
  frame.active = text.active ? 1 : 0;
  if (text.active) {
    frame.typedBytes = static_cast<uint32_t>(platform::TakeTypedText(frame.typed, sizeof frame.typed));
    std::string composition = platform::CompositionText();
    size_t fit = static_cast<size_t>(platform::Utf8PrefixFitting(composition, sizeof frame.composition));
    memcpy(frame.composition, composition.data(), fit);
    frame.compositionBytes = static_cast<uint32_t>(fit);
  }
  if (text.filter) text.filter(&frame, text.filterContext);
  text.frame = frame;

  int skipped = 0;
  text.typedBytes = core::Utf8ToShiftJis(frame.typed, Bounded(frame.typedBytes, sizeof frame.typed),
                                         text.typed, sizeof text.typed, &skipped);
  text.skipped += skipped;
  // The composition is shown, not typed: what it cannot show is not counted.
  text.compositionBytes = core::Utf8ToShiftJis(
      frame.composition, Bounded(frame.compositionBytes, sizeof frame.composition), text.composition,
      sizeof text.composition, nullptr);
}

void TerminateTextInput() {
  if (text.active) platform::StopTextInput();
  TextFrameFilter filter = text.filter;
  void* context = text.filterContext;
  text = TextRecord{};
  text.filter = filter;
  text.filterContext = context;
}

const TextFrame& CurrentTextFrame() { return text.frame; }

}  // namespace tesra::input

using namespace tesra::input;

extern "C" int StartTextInput(void) {
  if (!text.active) {
    tesra::platform::StartTextInput();
    text.active = 1;
  }
  text.skipped = 0;
  return 0;
}

extern "C" int StopTextInput(void) {
  if (text.active) tesra::platform::StopTextInput();
  text.active = 0;
  return 0;
}

extern "C" int GetTypedText(char* buffer, int bufferSize) {
  return CopyOut(text.typed, text.typedBytes, buffer, bufferSize);
}

extern "C" int GetCompositionText(char* buffer, int bufferSize) {
  return CopyOut(text.composition, text.compositionBytes, buffer, bufferSize);
}

extern "C" int GetSkippedCharacterCount(void) { return text.skipped; }

extern "C" int GetClipboardText(char* buffer, int bufferSize) {
  std::string utf8;
  if (!tesra::platform::GetClipboardText(&utf8)) return -1;
  // Shift-JIS is never longer than the UTF-8 it comes from.
  std::string shiftJis(utf8.size(), '\0');
  // Characters with no Shift-JIS form (U+0000 among them) are left out.
  size_t bytes = tesra::core::Utf8ToShiftJis(utf8.data(), utf8.size(), shiftJis.data(), shiftJis.size(),
                                             nullptr);
  return CopyOut(shiftJis.data(), bytes, buffer, bufferSize);
}

extern "C" int SetClipboardText(const char* textToSet) {
  std::string utf8;
  if (!textToSet || !tesra::core::ShiftJisToUtf8(textToSet, &utf8)) {
    LogWrite("SetClipboardText: the text is missing or is not Shift-JIS\n");
    return -1;
  }
  if (!tesra::platform::SetClipboardText(utf8)) {
    LogWrite("SetClipboardText: there is no clipboard to write to\n");
    return -1;
  }
  return 0;
}
