// UTF-8 to Shift-JIS through a reverse of the platform's code-page 932
// table, built once on first use.
#include "engine/core/shift_jis.h"

#include <atomic>
#include <mutex>
#include <new>

#include "engine/core/char_set.h"
#include "engine/platform/freetype/code_page.h"

namespace tesra::core {

namespace {

// Unicode (BMP) to Shift-JIS code; 0 means none (U+0000 is never text).
std::once_flag reverseBuilt;
std::atomic<const uint16_t*> reverseTable{nullptr};

void Claim(uint16_t* table, uint32_t code) {
  char32_t c = platform::freetype::CodeToUnicode(code, 932);
  if (c != 0 && c <= 0xFFFF && table[c] == 0) table[c] = static_cast<uint16_t>(code);
}

void ClaimLead(uint16_t* table, unsigned lead) {
  for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
    if (trail != 0x7F) Claim(table, lead << 8 | trail);
  }
}

void BuildReverse() {
  auto* table = new (std::nothrow) uint16_t[65536]();
  if (!table) return;
  // Single bytes: ASCII and the half-width katakana. 0x80, 0xA0 and
  // 0xFD-0xFF are no characters of 932, whatever a converter makes of them.
  for (unsigned code = 1; code < 0x80; ++code) Claim(table, code);
  for (unsigned code = 0xA1; code <= 0xDF; ++code) Claim(table, code);
  // Double bytes in the order that decides between duplicates: JIS X 0208
  // with NEC row 13 (0x81-0x9F, 0xE0-0xEC), the user area (0xF0-0xF9, the
  // private-use characters), the IBM extensions 0xFA-0xFC, and only then the
  // NEC-selected copies of those, 0xED-0xEE.
  for (unsigned lead = 0x81; lead <= 0x9F; ++lead) ClaimLead(table, lead);
  for (unsigned lead = 0xE0; lead <= 0xEC; ++lead) ClaimLead(table, lead);
  for (unsigned lead = 0xF0; lead <= 0xFC; ++lead) ClaimLead(table, lead);
  for (unsigned lead = 0xED; lead <= 0xEE; ++lead) ClaimLead(table, lead);
  reverseTable.store(table, std::memory_order_release);
}

const uint16_t* Reverse() {
  std::call_once(reverseBuilt, BuildReverse);
  return reverseTable.load(std::memory_order_acquire);
}

// The next character of UTF-8 at text (left bytes); its length in *length.
// -1 with *length 1 for a byte that starts no well-formed character.
int32_t DecodeUtf8(const unsigned char* text, size_t left, size_t* length) {
  *length = 1;
  unsigned char first = text[0];
  if (first < 0x80) return first;
  int extra;
  int32_t value;
  int32_t least;
  if ((first & 0xE0) == 0xC0) {
    extra = 1, value = first & 0x1F, least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    extra = 2, value = first & 0x0F, least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    extra = 3, value = first & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (left < static_cast<size_t>(extra) + 1) return -1;
  for (int i = 1; i <= extra; ++i) {
    if ((text[i] & 0xC0) != 0x80) return -1;
    value = value << 6 | (text[i] & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  *length = static_cast<size_t>(extra) + 1;
  return value;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

int ShiftJisCodeOf(char32_t character) {
  if (character == 0 || character > 0xFFFF) return -1;
  const uint16_t* table = Reverse();
  if (!table || table[character] == 0) return -1;
  return table[character];
}

size_t Utf8ToShiftJis(const char* utf8, size_t utf8Bytes, char* out, size_t outSize, int* skipped,
                      size_t* consumed) {
  size_t written = 0;
  size_t at = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
  while (utf8 && at < utf8Bytes) {
    size_t length = 1;
    int32_t character = DecodeUtf8(bytes + at, utf8Bytes - at, &length);
    int code = character < 0 ? -1 : ShiftJisCodeOf(static_cast<char32_t>(character));
    if (code < 0) {
      if (skipped) *skipped += 1;
      at += length;
      continue;
    }
    size_t need = code > 0xFF ? 2 : 1;
    if (!out || written + need > outSize) break;
    if (need == 2) out[written++] = static_cast<char>(code >> 8);
    out[written++] = static_cast<char>(code & 0xFF);
    at += length;
  }
  if (consumed) *consumed = at;
  return written;
}

bool ShiftJisToUtf8(const char* text, std::string* out) {
  out->clear();
  if (!text) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; bytes[i] != 0;) {
    uint32_t code = bytes[i];
    size_t length = 1;
    if (IsLeadByte(bytes[i], 1)) {
      if (bytes[i + 1] == 0) {
        out->clear();
        return false;
      }
      code = code << 8 | bytes[i + 1];
      length = 2;
    }
    char32_t c = platform::freetype::CodeToUnicode(code, 932);
    if (c == 0) {
      out->clear();
      return false;
    }
    AppendUtf8(c, out);
    i += length;
  }
  return true;
}

size_t ShiftJisPrefixFitting(const char* text, size_t bytes, size_t maxBytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(text);
  size_t at = 0;
  while (at < bytes) {
    size_t length = IsLeadByte(data[at], 1) && at + 1 < bytes ? 2 : 1;
    if (at + length > maxBytes) break;
    at += length;
  }
  return at;
}

}  // namespace tesra::core
