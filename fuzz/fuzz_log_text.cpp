// Log texts carry outside bytes (file names, decoder messages): the line-end
// conversion and the formatted cut must stay inside their buffers whatever
// the bytes are.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/tesra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string out(2 * size + 1, '\0');
  size_t length = tesra::core::ConvertLineEnds(reinterpret_cast<const char*>(data), size, out.data());
  if (length > 2 * size) abort();
  std::string text(reinterpret_cast<const char*>(data), size);
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  LogWriteFormat("%s", text.c_str());  // no log folder: formats and converts only
  return 0;
}
