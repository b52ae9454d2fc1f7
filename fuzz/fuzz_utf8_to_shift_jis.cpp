// Typed text, the clipboard and pad names are outside UTF-8: the conversion to
// Shift-JIS must stay inside both buffers whatever the bytes are, write only
// well-formed Shift-JIS, account for every input byte, and come back through
// the reverse conversion to the characters it kept.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/shift_jis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  // The first byte picks the output room: short room cuts at a character.
  size_t room = data[0] % 2 ? size * 2 : data[0] / 2;
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t bytes = size - 1;
  std::string out(room, '\0');
  int skipped = 0;
  size_t consumed = 0;
  size_t written = tesra::core::Utf8ToShiftJis(text, bytes, out.data(), room, &skipped, &consumed);
  if (written > room || consumed > bytes || skipped < 0 || static_cast<size_t>(skipped) > consumed) abort();
  if (room >= bytes && consumed != bytes) abort();  // Shift-JIS never needs more room than UTF-8
  out.resize(written);
  if (out.find('\0') != std::string::npos) abort();
  if (tesra::core::ShiftJisPrefixFitting(out.data(), out.size(), out.size()) != out.size()) abort();
  std::string back;
  if (!tesra::core::ShiftJisToUtf8(out.c_str(), &back)) abort();
  // Every kept character converts back to one that converts to the same code.
  std::string again(back.size(), '\0');
  size_t rewritten = tesra::core::Utf8ToShiftJis(back.data(), back.size(), again.data(), again.size(), nullptr);
  if (again.substr(0, rewritten) != out) abort();
  return 0;
}
