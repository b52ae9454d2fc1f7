// Pads, text input and the clipboard go to the desktop in use, as the
// keyboard does.
#include "engine/platform/pads.h"

#include "engine/platform/window_backend.h"

namespace tesra::platform {

bool OpenPads() { return ActiveBackend().OpenPads(); }
void ClosePads() { ActiveBackend().ClosePads(); }
int ReadPads(PadDevice* pads, int capacity) {
  if (!pads || capacity <= 0) return 0;
  return ActiveBackend().ReadPads(pads, capacity);
}
bool RumblePad(int32_t id, uint16_t lowFrequency, uint16_t highFrequency, uint32_t durationMs) {
  return ActiveBackend().RumblePad(id, lowFrequency, highFrequency, durationMs);
}
int AddPadMappingFile(const char* path) {
  if (!path || !path[0]) return -1;
  return ActiveBackend().AddPadMappingFile(path);
}

void StartTextInput() { ActiveBackend().StartTextInput(); }
void StopTextInput() { ActiveBackend().StopTextInput(); }
int TakeTypedText(char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  return ActiveBackend().TakeTypedText(buffer, capacity);
}
std::string CompositionText() { return ActiveBackend().CompositionText(); }

bool GetClipboardText(std::string* utf8) { return utf8 && ActiveBackend().GetClipboardText(utf8); }
bool SetClipboardText(const std::string& utf8) { return ActiveBackend().SetClipboardText(utf8); }

bool SetCursorPos(int x, int y) { return ActiveBackend().SetCursorPos(x, y); }

// Whole UTF-8 characters of text that fit in capacity bytes.
int Utf8PrefixFitting(const std::string& text, int capacity) {
  int size = static_cast<int>(text.size());
  if (size <= capacity) return size;
  int end = capacity;
  // Back up over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace tesra::platform
