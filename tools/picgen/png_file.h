// Reading and writing the generator's pictures as 8-bit RGBA PNG files.
#pragma once

#include <string>

#include "tools/picgen/canvas.h"

namespace tesra::picgen {

// Writes the picture as an 8-bit RGBA PNG with no time stamp or other
// varying data, so the same picture always gives the same bytes. Returns
// false (with the reason in `error`) when the file cannot be written.
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

// Reads any PNG and expands it to 8-bit RGBA. Returns false when the file
// is missing or not a PNG.
bool ReadPng(const std::string& path, Picture* picture, std::string* error);

}  // namespace tesra::picgen
