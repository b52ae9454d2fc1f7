// Loading a picture from a file or a memory block into a RasterImage, with
// the optional alpha picture beside it ("_a" before the extension).
#include <cstdint>
#include <cstring>

#include "engine/core/char_set.h"
#include "engine/image/image_decoders.h"

// Loads pictures in two layers: one call decodes a single stream, the other loads a main picture
// and then looks for its alpha picture. A non-null path takes precedence over the memory block,
// and the stream is closed whether or not decoding succeeds. The record is zeroed first, so pixels
// it still holds must be released beforehand. With alpha, 1 means the main picture alone and 0
// means both.
extern "C" int LoadRasterImage(const char* path, const void* data, int size, RasterImage* image) {
  if (!image) return -1;
  std::memset(image, 0, sizeof *image);
  if (path) {
    StreamHandle handle = StreamOpen(path, 0, 1, 0);
    if (handle == 0) return -1;
    void* stream = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
    int result = DecodeImageStream(&FileStreamReader, stream, image);
    FileStreamReader.Close(stream);
    return result;
  }
  if (!data || size < 0) return -1;
  MemoryStream* stream = CreateMemoryStream(data, size);
  if (!stream) return -1;
  int result = DecodeImageStream(&MemoryStreamReader, stream, image);
  MemoryStreamReader.Close(stream);
  return result;
}

extern "C" int LoadImageWithAlpha(const char* path, const void* data, int size, int alphaMode,
                                  const void* alphaData, int alphaSize, RasterImage* image,
                                  RasterImage* alphaImage) {
  if (alphaImage) std::memset(alphaImage, 0, sizeof *alphaImage);
  if (LoadRasterImage(path, data, size, image) != 0) return -1;
  if (!alphaImage) return 1;
  if (alphaMode == 0 && path) {
    // Three more bytes hold "_a" and the terminator, the bound MakeAlphaFileName checks: an
    // 8-character path needs 11.
    size_t nameSize = std::strlen(path) + 3;
    auto* alphaPath = static_cast<char*>(AllocMemory(nameSize, "load_raster_image", __LINE__));
    if (!alphaPath) return 1;
    MakeAlphaFileName(path, alphaPath, nameSize);
    // Failing to load the alpha picture leaves the main one loaded, so the caller still has to
    // release it.
    int found = LoadRasterImage(alphaPath, nullptr, 0, alphaImage) == 0 ? 0 : 1;
    FreeMemory(alphaPath);
    return found;
  }
  if (alphaMode == 1 && alphaData) {
    return LoadRasterImage(nullptr, alphaData, alphaSize, alphaImage) == 0 ? 0 : 1;
  }
  return 1;
}

extern "C" int MakeAlphaFileName(const char* path, char* name, size_t nameSize) {
  if (!name || nameSize == 0) return -1;
  name[0] = '\0';
  if (!path) return -1;
  size_t length = std::strlen(path);
  if (length + 3 > nameSize) return -1;
  // The last '.' that is a character of its own, not the trail byte of a
  // double-byte character.
  size_t dot = length;
  for (size_t i = 0; i < length; ++i) {
    if (tesra::core::IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < length) {
      ++i;
    } else if (path[i] == '.') {
      dot = i;
    }
  }
  std::memcpy(name, path, dot);
  name[dot] = '_';
  name[dot + 1] = 'a';
  // The count includes the terminator: for "pic.png" dot is 3 and length 7, so 5 bytes are copied.
  // Without a dot only the terminator is.
  std::memcpy(name + dot + 2, path + dot, length - dot + 1);
  return 0;
}
