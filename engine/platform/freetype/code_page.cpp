// Code-page tables for the glyph call: every single byte and every two-byte
// sequence of a code page, run once through the C library's converter into
// a 65536-entry table, so that looking a code up costs one array access.
#include "engine/platform/freetype/code_page.h"

#include "engine/platform/char_sets.h"

#include <iconv.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

namespace tesra::platform::freetype {

namespace {

struct CodePageTable {
  int codePage;
  const char* converterName;
  std::once_flag built;
  std::atomic<const char16_t*> table{nullptr};
};

CodePageTable codePageTables[] = {
    {932, "CP932", {}, {}},
    {949, "CP949", {}, {}},
    {936, "CP936", {}, {}},
    {950, "CP950", {}, {}},
};

// The one Unicode character the bytes convert to, or 0 when they are not
// exactly one character of the BMP (every code page here stays inside it).
char16_t ConvertOne(iconv_t converter, const unsigned char* bytes, size_t count) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(bytes[0]), count > 1 ? static_cast<char>(bytes[1]) : '\0'};
  unsigned char out[8] = {};
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(out);
  size_t inLeft = count;
  size_t outLeft = sizeof out;
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1))
    return 0;
  if (inLeft != 0 || sizeof out - outLeft != 4) return 0;
  uint32_t value = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
  return value <= 0xFFFF ? static_cast<char16_t>(value) : 0;
}

void BuildTable(CodePageTable& entry) {
  iconv_t converter = iconv_open("UTF-32LE", entry.converterName);
  if (converter == reinterpret_cast<iconv_t>(-1)) return;
  auto* table = new (std::nothrow) char16_t[65536]();
  if (!table) {
    iconv_close(converter);
    return;
  }
  unsigned char bytes[2];
  for (unsigned single = 1; single < 0x100; ++single) {
    bytes[0] = static_cast<unsigned char>(single);
    table[single] = ConvertOne(converter, bytes, 1);
  }
  // Lead bytes of all four code pages lie in 0x81-0xFE and their second
  // bytes in 0x40-0xFE; a two-byte code outside that is never a character.
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      bytes[0] = static_cast<unsigned char>(lead);
      bytes[1] = static_cast<unsigned char>(trail);
      table[lead << 8 | trail] = ConvertOne(converter, bytes, 2);
    }
  }
  iconv_close(converter);
  entry.table.store(table, std::memory_order_release);
}

}  // namespace

char32_t CodeToUnicode(uint32_t code, int codePage) {
  if (code > 0xFFFF) return 0;
  for (CodePageTable& entry : codePageTables) {
    if (entry.codePage != codePage) continue;
    std::call_once(entry.built, BuildTable, std::ref(entry));
    const char16_t* table = entry.table.load(std::memory_order_acquire);
    return table ? table[code] : 0;
  }
  return 0;
}

bool EngineTextToUtf8(const char* text, char* out, int size) {
  if (!out || size < 1) return false;
  int length = 0;
  out[0] = '\0';
  if (!text) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; bytes[i] != 0;) {
    uint32_t code = bytes[i];
    if (IsLeadByte(bytes[i], 1) && bytes[i + 1] != 0) {
      code = code << 8 | bytes[i + 1];
      i += 2;
    } else {
      i += 1;
    }
    char32_t c = CodeToUnicode(code, 932);
    if (c == 0) c = 0xFFFD;
    char encoded[3];
    int count;
    if (c < 0x80) {
      encoded[0] = static_cast<char>(c);
      count = 1;
    } else if (c < 0x800) {
      encoded[0] = static_cast<char>(0xC0 | c >> 6);
      encoded[1] = static_cast<char>(0x80 | (c & 0x3F));
      count = 2;
    } else {
      encoded[0] = static_cast<char>(0xE0 | c >> 12);
      encoded[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      encoded[2] = static_cast<char>(0x80 | (c & 0x3F));
      count = 3;
    }
    if (length + count >= size) return false;
    memcpy(out + length, encoded, count);
    length += count;
    out[length] = '\0';
  }
  return true;
}

}  // namespace tesra::platform::freetype
