// Device formats as OpenGL holds them: the internal format of a texture or
// renderbuffer, and the client layout that keeps the device's bytes as they
// are (little-endian 0xAARRGGBB words, 16-bit words with red on top).
#include "engine/platform/gl/gl_device.h"

namespace tesra::platform::gl {

bool LookUpFormat(const GlDevice* device, int deviceFormat, GlFormat* out) {
  switch (deviceFormat) {
    case DeviceFormatX8R8G8B8:
      *out = GlFormat{GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, false};
      return true;
    case DeviceFormatA8R8G8B8:
      *out = GlFormat{GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, false};
      return true;
    case DeviceFormatR5G6B5:
      // Without the 5-6-5 internal format the driver keeps 5-5-5 precision
      // at worst; the client layout stays the device's.
      *out = GlFormat{device->hasRgb565 ? static_cast<GLenum>(GL_RGB565) : static_cast<GLenum>(GL_RGB5),
                      GL_RGB,
                      GL_UNSIGNED_SHORT_5_6_5,
                      2,
                      0,
                      false};
      return true;
    case DeviceFormatX1R5G5B5:
      *out = GlFormat{GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, false};
      return true;
    case DeviceFormatA1R5G5B5:
      *out = GlFormat{GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, false};
      return true;
    case DeviceFormatA4R4G4B4:
      *out = GlFormat{GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0, false};
      return true;
    case DeviceFormatX4R4G4B4:
      *out = GlFormat{GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0, false};
      return true;
    case DeviceFormatDxt1:
      if (!device->hasS3tc) return false;
      *out = GlFormat{GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, false};
      return true;
    case DeviceFormatDxt3:
      if (!device->hasS3tc) return false;
      *out = GlFormat{GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, false};
      return true;
    case DeviceFormatDxt5:
      if (!device->hasS3tc) return false;
      *out = GlFormat{GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false};
      return true;
    case DeviceFormatD16:
      *out = GlFormat{GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 0, true};
      return true;
    case DeviceFormatD24X8:
      *out = GlFormat{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 0, true};
      return true;
    case DeviceFormatD32:
      *out = GlFormat{GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 0, true};
      return true;
    default:
      // DXT2 and DXT4 (premultiplied alpha) have no OpenGL form.
      return false;
  }
}

size_t RowBytes(const GlFormat& format, int width) {
  if (format.blockBytes) return static_cast<size_t>((width + 3) / 4) * format.blockBytes;
  return static_cast<size_t>(width) * format.bytesPerPixel;
}

size_t LevelBytes(const GlFormat& format, int width, int height) {
  size_t rows = format.blockBytes ? static_cast<size_t>((height + 3) / 4) : static_cast<size_t>(height);
  return RowBytes(format, width) * rows;
}

// A 16-bit target keeps the top bits of each channel of a 0xAARRGGBB
// colour, as the device's colour conversion does; OpenGL would round.
void ClearColourFor(int format, uint32_t color, GLfloat out[4]) {
  int shift = 0, greenShift = 0;
  if (format == DeviceFormatR5G6B5) {
    shift = 3, greenShift = 2;
  } else if (format == DeviceFormatX1R5G5B5 || format == DeviceFormatA1R5G5B5) {
    shift = greenShift = 3;
  } else if (format == DeviceFormatA4R4G4B4 || format == DeviceFormatX4R4G4B4) {
    shift = greenShift = 4;
  }
  const uint32_t channel[3] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF};
  const int shifts[3] = {shift, greenShift, shift};
  for (int i = 0; i < 3; ++i) {
    uint32_t most = (1u << (8 - shifts[i])) - 1;
    out[i] = static_cast<GLfloat>(channel[i] >> shifts[i]) / static_cast<GLfloat>(most);
  }
  out[3] = static_cast<GLfloat>((color >> 24) & 0xFF) / 255.0f;
}

}  // namespace tesra::platform::gl
