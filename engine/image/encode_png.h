// Writing pictures as PNG (screenshots).
#pragma once

#include <cstdint>

namespace tesra::image {

// Writes width x height pixels of 8-bit R, G, B (rows top to bottom, pitch
// bytes apart) to a PNG file at path, replacing it, or only creating it when
// createNew (then an existing file fails). False when the file cannot be
// written or the arguments are bad.
bool WriteRgbPng(const char* path, int width, int height, const uint8_t* rgb, int pitch, bool createNew);

}  // namespace tesra::image
