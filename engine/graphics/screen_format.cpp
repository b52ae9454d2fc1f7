// The ColorFormat of ColorValues at the current depth and the catalogue of
// device pixel formats the engine converts pixels to and from.
#include "engine/graphics/screen_format.h"

namespace tesra::graphics {

namespace {

// Supplies the engine's pixel-format records by device format code. A constant table of bit counts
// and channel masks is turned into ColorFormat records once, on the first lookup, and a linear
// search over the table's codes returns the record at the same index. The screen's own format is
// that same lookup, with the code picked from the colour depth.
struct CatalogueEntry {
  int code;
  int bits;
  uint32_t red, green, blue, alpha;
};

// An alpha mask of 0 leaves the spare bits to no channel: X1R5G5B5 and A1R5G5B5 differ only in
// 0x8000.
constexpr CatalogueEntry kCatalogue[] = {
    {D3DFMT_R8G8B8, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {D3DFMT_A8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {D3DFMT_X8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {D3DFMT_R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0},
    {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {D3DFMT_A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {D3DFMT_R3G3B2, 8, 0xE0, 0x1C, 0x03, 0},
    {D3DFMT_A8R3G3B2, 16, 0x00E0, 0x001C, 0x0003, 0xFF00},
    {D3DFMT_X4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {D3DFMT_A2B10G10R10, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
    {D3DFMT_A8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {D3DFMT_X8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {D3DFMT_A2R10G10B10, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
};
constexpr int kCatalogueSize = sizeof(kCatalogue) / sizeof(kCatalogue[0]);

struct Catalogue {
  // Runs parallel to kCatalogue: formats[i] is built from row i, which the lookup relies on.
  ColorFormat formats[kCatalogueSize];
  Catalogue() {
    for (int i = 0; i < kCatalogueSize; ++i) {
      const CatalogueEntry& e = kCatalogue[i];
      CreateColorFormat(&formats[i], e.bits, e.red, e.green, e.blue, e.alpha);
    }
  }
};

}  // namespace

const ColorFormat* ColorFormatForD3DFormat(int formatCode) {
  static const Catalogue catalogue;
  for (int i = 0; i < kCatalogueSize; ++i) {
    if (kCatalogue[i].code == formatCode) return &catalogue.formats[i];
  }
  // Codes without a row, such as D3DFMT_A8 or the DXT codes, end here, so callers must expect
  // null.
  return nullptr;
}

const ColorFormat* ScreenColorFormat() {
  // Both codes have a row in the catalogue, so this result is not null.
  return ColorFormatForD3DFormat(ColorDepth() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
}

int ColorDepthForD3DFormat(int formatCode, int currentDepth) {
  switch (formatCode) {
    case D3DFMT_X8R8G8B8: return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 16;
    default: return currentDepth;
  }
}

}  // namespace tesra::graphics
