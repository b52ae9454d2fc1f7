// Fuzz target: pictures with alpha side files, as LoadImageWithAlpha finds
// them: a main picture under a file name made of outside bytes (double-byte
// characters, dots and all), its alpha picture under the name
// MakeAlphaFileName gives, both read through the stream table from files;
// and the same pictures from memory. Every result must keep the contract:
// 0 with both pictures, 1 with the alpha picture zeroed, -1 with both zeroed,
// and nothing left behind once they are released.
//
// Input: byte 0 flags (bit 0 write the alpha file, 1 alpha from memory,
// 2 main picture from memory), byte 1 the name's length (1-40), the name,
// bytes 2-3 after it the main picture's length m, m bytes, then the alpha
// picture.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"
#include "fuzz/picture_limit.h"
#include "fuzz/scratch_folder.h"

namespace {

bool Zeroed(const RasterImage& image) {
  static const RasterImage zero{};
  return memcmp(&image, &zero, sizeof image) == 0;
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  FILE* file = fopen(name.c_str(), "wb");
  if (!file) return;  // a name the file system refuses
  if (size) fwrite(data, 1, size, file);
  fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("fuzz-raster-image");
  tesra::core::Settings().logOff = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  size_t nameLength = 1 + data[1] % 40;
  if (2 + nameLength + 2 > size) return 0;
  // A file name of the bytes: no folder separators and no terminator inside.
  std::string name(reinterpret_cast<const char*>(data + 2), nameLength);
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  if (name == "." || name == "..") name = "_";
  size_t at = 2 + nameLength;
  size_t mainSize = data[at] | data[at + 1] << 8;
  at += 2;
  if (mainSize > size - at) mainSize = size - at;
  const uint8_t* main = data + at;
  const uint8_t* alpha = main + mainSize;
  size_t alphaSize = size - at - mainSize;
  if (fuzz::DeclaresTooManyPixels(main, mainSize) || fuzz::DeclaresTooManyPixels(alpha, alphaSize))
    return 0;

  // The side file's name, in a buffer of exactly the promised size.
  size_t alphaNameSize = name.size() + 3;
  std::vector<char> alphaName(alphaNameSize);
  if (MakeAlphaFileName(name.c_str(), alphaName.data(), alphaNameSize) != 0) abort();
  if (strlen(alphaName.data()) != name.size() + 2) abort();
  std::vector<char> tooSmall(alphaNameSize - 1);
  if (MakeAlphaFileName(name.c_str(), tooSmall.data(), tooSmall.size()) != -1 || tooSmall[0] != '\0')
    abort();

  const bool fromMemory = flags >> 2 & 1;
  if (!fromMemory) WriteFile(name, main, mainSize);
  if (flags & 1) WriteFile(alphaName.data(), alpha, alphaSize);

  const uint32_t blocksBefore = tesra::core::LiveBlockCount();
  RasterImage image, alphaImage;
  memset(&image, 0x5A, sizeof image);
  memset(&alphaImage, 0x5A, sizeof alphaImage);
  int alphaMode = flags >> 1 & 1;
  int result = LoadImageWithAlpha(fromMemory ? nullptr : name.c_str(), main, static_cast<int>(mainSize),
                                  alphaMode, alpha, static_cast<int>(alphaSize), &image, &alphaImage);
  if (result == -1) {
    if (!Zeroed(image) || !Zeroed(alphaImage)) abort();
  } else if (result == 0) {
    if (!image.pixels || !alphaImage.pixels) abort();
  } else if (result == 1) {
    if (!image.pixels || !Zeroed(alphaImage)) abort();
  } else {
    abort();
  }
  ReleaseRasterImage(&image);
  ReleaseRasterImage(&alphaImage);

  // The plain load of the same file, and with no alpha record asked for.
  if (!fromMemory) {
    RasterImage again;
    if (LoadRasterImage(name.c_str(), nullptr, 0, &again) == 0) {
      if (!again.pixels) abort();
      ReleaseRasterImage(&again);
    } else if (!Zeroed(again)) {
      abort();
    }
    RasterImage only;
    int single = LoadImageWithAlpha(name.c_str(), nullptr, 0, 0, nullptr, 0, &only, nullptr);
    if (single == 0) abort();  // no alpha record, so no alpha picture
    if (single == 1) ReleaseRasterImage(&only);
  }
  if (tesra::core::LiveBlockCount() != blocksBefore) abort();
  unlink(name.c_str());
  unlink(alphaName.data());
  return 0;
}
