// Image textures on the render device. A picture is divided into as few,
// large power-of-two textures as the device allows (SplitLength), each tile
// made in the format slot the image's kind asks for; pixels are converted
// into the tiles (transparent colour to alpha, edge padding so that
// filtering at a picture's edge reads picture pixels, mip levels by
// halving), and each image gets the pieces its drawing walks.
#include "engine/graphics/image_textures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/graphics/image_atlas.h"
#include "engine/image/transfer_clip.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

constexpr int kMaxLengths = 32;

platform::RenderDevice* Device() { return DeviceRecord().device; }

// The format slot of a set, from its descriptor (the 32-bit variant unless
// the depth is 16).
int FormatSlotOf(const TextureSet* set) {
  if (set->compressedKind >= 1 && set->compressedKind <= 5)
    return TextureDxt1 + set->compressedKind - 1;
  bool wide = set->colorDepth != 16;
  if (set->drawTarget) {
    if (set->hasAlpha || set->usesTransparentColor) return TextureRenderTargetAlpha32;
    return wide ? TextureRenderTarget32 : TextureRenderTarget16;
  }
  if (set->hasAlpha) return wide ? TextureAlpha32 : TextureAlpha16;
  if (set->usesTransparentColor) return wide ? TextureAlphaTest32 : TextureAlphaTest16;
  return wide ? TextureColor32 : TextureColor16;
}

int CompressedKindOf(int format) {
  switch (format) {
    case D3DFMT_DXT1: return 1;
    case D3DFMT_DXT2: return 2;
    case D3DFMT_DXT3: return 3;
    case D3DFMT_DXT4: return 4;
    case D3DFMT_DXT5: return 5;
    default: return 0;
  }
}

void ForgetTile(TextureTile& tile) {
  if (tile.page) {
    // The page owns the texture.
    tile.texture = nullptr;
    tile.surface = nullptr;
    return;
  }
  ForgetDeviceObjects(tile.texture, tile.surface);
  if (tile.texture) platform::ReleaseTexture(tile.texture);
  if (tile.companion) platform::ReleaseTexture(tile.companion);
  if (tile.extra) platform::ReleaseSurface(tile.extra);
  tile.texture = tile.companion = nullptr;
  tile.surface = tile.extra = nullptr;
}

int CreateTileTextures(TextureSet* set) {
  if (!Device()) return -1;
  int format = TextureFormats().slot[set->formatSlot];
  if (format == 0) {
    return LogWrite("\216w\222\350\202\314\203t\203H\201[\203}\203b\203g\202\305\215\354\220\254\202\305\202\253\202\351\203e\203N\203X\203`\203\203\203t\203H\201[\203}\203b\203g\202\252\202\240\202\350\202\334\202\271\202\361\202\305\202\265\202\275\n");  // 指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n
  }
  uint32_t usage = set->drawTarget ? platform::DeviceUsageRenderTarget : 0;
  for (int i = 0; i < set->tileCount; ++i) {
    TextureTile& tile = set->tiles[i];
    if (tile.page) {
      PointTileAtPage(&tile);
      continue;
    }
    tile.texture = platform::CreateTexture(Device(), tile.textureWidth, tile.textureHeight,
                                           set->mipLevels, usage, format);
    if (!tile.texture) {
      ReleaseTileTextures(set);
      return LogWrite("\217\221\202\253\215\236\202\335\220\352\227p\203e\203N\203X\203`\203\203\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 書き込み専用テクスチャの作成に失敗しました\n
    }
    tile.surface = platform::GetTextureSurface(tile.texture, 0);
    if (!tile.surface) {
      ReleaseTileTextures(set);
      return LogWrite("\203e\203N\203X\203`\203\203\202\314\203T\201[\203t\203F\203X\203A\203h\203\214\203X\202\314\216\346\223\276\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // テクスチャのサーフェスアドレスの取得に失敗しました\n
    }
    // Plain textures come zeroed from the device; draw targets are black.
    if (set->drawTarget) platform::ColorFill(Device(), tile.surface, nullptr, 0);
  }
  return 0;
}

// The part of a tile's used area inside the rectangle, in picture
// coordinates; false when they do not overlap.
bool Overlap(const TextureTile& tile, int x, int y, int width, int height, int* x0, int* y0,
             int* x1, int* y1) {
  *x0 = std::max(tile.x, x);
  *y0 = std::max(tile.y, y);
  *x1 = std::min(tile.x + tile.usedWidth, x + width);
  *y1 = std::min(tile.y + tile.usedHeight, y + height);
  return *x1 > *x0 && *y1 > *y0;
}

// The texels a write of the width x height part at (x, y) of a single-level
// tile's picture touches, in the tile's texture: the part and the padding
// PadEdges puts around it. Locked whole, so the device takes the padding
// with the picture. A texture of its own is padded after the picture's
// last column and row where it is larger than the picture (its first
// column and row meet clamp-to-edge addressing); a picture in a page is
// padded on all four sides, so that filtering at any of its edges reads
// what clamping on a texture of its own would.
platform::WindowRect PaddedArea(const TextureTile& tile, int x, int y, int width, int height) {
  platform::WindowRect area{tile.pageX + x, tile.pageY + y, tile.pageX + x + width,
                            tile.pageY + y + height};
  if (platform::TextureLevelCount(tile.texture) != 1) return area;
  const bool shared = tile.page != nullptr;
  if (shared && x == 0) area.left -= 1;
  if (shared && y == 0) area.top -= 1;
  if (x + width == tile.usedWidth && (shared || tile.usedWidth < tile.textureWidth)) area.right += 1;
  if (y + height == tile.usedHeight && (shared || tile.usedHeight < tile.textureHeight))
    area.bottom += 1;
  return area;
}

// Fills the padding PaddedArea added around the part at (left, top) of the
// texture (width x height texels) with the part's edge texels, corners
// included; locked holds the area.
void PadEdges(const platform::LockedRect& locked, const platform::WindowRect& area, int left, int top,
              int width, int height, int bytes) {
  auto at = [&](int x, int y) {
    return static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y - area.top) * locked.pitch +
           static_cast<ptrdiff_t>(x - area.left) * bytes;
  };
  const int right = left + width, bottom = top + height;
  const bool padLeft = area.left < left, padRight = area.right > right;
  for (int y = top; (padLeft || padRight) && y < bottom; ++y) {
    if (padLeft) memcpy(at(left - 1, y), at(left, y), static_cast<size_t>(bytes));
    if (padRight) memcpy(at(right, y), at(right - 1, y), static_cast<size_t>(bytes));
  }
  // Whole rows of the area, so the corners repeat the corner texels.
  const size_t row = static_cast<size_t>(area.right - area.left) * bytes;
  if (area.top < top) memcpy(at(area.left, top - 1), at(area.left, top), row);
  if (area.bottom > bottom) memcpy(at(area.left, bottom), at(area.left, bottom - 1), row);
}

// Levels 1 and on of a plain tile, each the previous one halved.
int BuildMipLevels(const TextureTile& tile, const ColorFormat* format) {
  int levels = platform::TextureLevelCount(tile.texture);
  for (int level = 1; level < levels; ++level) {
    platform::LockedRect from{}, to{};
    if (!platform::LockTexture(tile.texture, level - 1, nullptr, &from)) {
      return LogWrite("\203~\203b\203v\203}\203b\203v\203e\203N\203X\203`\203\203\202\314\203\215\203b\203N\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ミップマップテクスチャのロックに失敗しました\n
    }
    if (!platform::LockTexture(tile.texture, level, nullptr, &to)) {
      platform::UnlockTexture(tile.texture, level - 1);
      return LogWrite("\203~\203b\203v\203}\203b\203v\203e\203N\203X\203`\203\203\202\314\203\215\203b\203N\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ミップマップテクスチャのロックに失敗しました\n
    }
    int width = std::max(1, tile.textureWidth >> (level - 1)),
        height = std::max(1, tile.textureHeight >> (level - 1));
    int result = HalfScaleBlit(from.bits, from.pitch, width, height, to.bits, to.pitch, format);
    platform::UnlockTexture(tile.texture, level);
    platform::UnlockTexture(tile.texture, level - 1);
    if (result != 0) return -1;
  }
  return 0;
}

// The picture's compressed blocks copied as they are into a tile it covers
// whole, level by level as far as the picture has levels.
int CopyBlocks(const TextureTile& tile, const RasterImage* picture, int sourceX, int sourceY) {
  int blockBytes = picture->format.compression == 1 ? 8 : 16;
  int levels = std::min(platform::TextureLevelCount(tile.texture), picture->mipmapCount + 1);
  const uint8_t* level = static_cast<const uint8_t*>(picture->pixels);
  int width = picture->width, height = picture->height;
  for (int l = 0; l < levels; ++l) {
    int blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    size_t pitch = static_cast<size_t>(blocksWide) * blockBytes;
    platform::LockedRect locked{};
    if (!platform::LockTexture(tile.texture, l, nullptr, &locked)) {
      return LogWrite(l == 0 ? "\203e\203N\203X\203`\203\203\202\314\203\215\203b\203N\202\311\216\270\224s\202\265\202\334\202\265\202\275\n"
                             : "\203~\203b\203v\203}\203b\203v\203e\203N\203X\203`\203\203\202\314\203\215\203b\203N\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // テクスチャのロックに失敗しました\n / ミップマップテクスチャのロックに失敗しました\n
    }
    int tileBlocksWide = (std::max(1, tile.textureWidth >> l) + 3) / 4;
    int tileBlocksHigh = (std::max(1, tile.textureHeight >> l) + 3) / 4;
    int firstX = (sourceX >> l) / 4, firstY = (sourceY >> l) / 4;
    int copyWide = std::min(tileBlocksWide, blocksWide - firstX),
        copyHigh = std::min(tileBlocksHigh, blocksHigh - firstY);
    for (int row = 0; row < copyHigh; ++row) {
      memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch,
             level + static_cast<size_t>(firstY + row) * pitch + static_cast<size_t>(firstX) * blockBytes,
             static_cast<size_t>(std::max(0, copyWide)) * blockBytes);
    }
    platform::UnlockTexture(tile.texture, l);
    level += pitch * blocksHigh;
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  return 0;
}

int TransferToDrawTarget(ImageRecord* record, const RasterImage* picture, const RasterImage* alphaPicture,
                         int x, int y, const ColorFormat* format, const ConvertPixelsFlags& flags) {
  TextureSet* set = record->textureSet;
  // The picture is converted into a copy of the image in main memory and
  // only the part it covers goes up to the tiles.
  image::Transfer t{x, y, 0, 0, record->width, record->height};
  if (!image::ClipTransfer(&t, image::RasterSourceLimit(picture, alphaPicture),
                           image::MemImgRect{0, 0, record->width, record->height}))
    return 0;
  int textureFormat = TextureFormats().slot[set->formatSlot];
  platform::DeviceSurface* memory = platform::CreateSystemSurface(Device(), record->width,
                                                                  record->height, textureFormat);
  if (!memory)
    return LogWrite("\211\346\221\234\223]\221\227\227p\202\314\203V\203X\203e\203\200\203\201\203\202\203\212\203e\203N\203X\203`\203\203\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 画像転送用のシステムメモリテクスチャの作成に失敗しました\n
  platform::LockedRect locked{};
  int result = -1;
  if (platform::LockSurface(memory, nullptr, false, &locked)) {
    ScreenRect source{t.sourceX, t.sourceY, t.sourceX + t.width, t.sourceY + t.height};
    result = ConvertPixels(locked.bits, locked.pitch, format, picture->pixels, picture->pitch,
                           &picture->format, alphaPicture ? alphaPicture->pixels : nullptr,
                           alphaPicture ? alphaPicture->pitch : 0,
                           alphaPicture ? &alphaPicture->format : nullptr, t.destX, t.destY, &source,
                           &flags);
    platform::UnlockSurface(memory);
  }
  for (int i = 0; result == 0 && i < set->tileCount; ++i) {
    const TextureTile& tile = set->tiles[i];
    int x0, y0, x1, y1;
    if (!Overlap(tile, record->x + t.destX, record->y + t.destY, t.width, t.height, &x0, &y0, &x1, &y1))
      continue;
    platform::WindowRect part{x0 - record->x, y0 - record->y, x1 - record->x, y1 - record->y};
    if (!platform::UpdateSurface(Device(), memory, &part, tile.surface, x0 - tile.x, y0 - tile.y)) {
      result = LogWrite("\225`\211\346\211\302\224\\\203e\203N\203X\203`\203\203\202\326\202\314\211\346\221\234\202\314\223]\221\227\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 描画可能テクスチャへの画像の転送に失敗しました\n
    }
  }
  platform::ReleaseSurface(memory);
  return result;
}

}  // namespace

int SplitLength(int length, bool keepWhole, int* lengths) {
  if (length <= 8) {
    lengths[0] = 8;
    return 1;
  }
  const RenderDeviceRecord& d = DeviceRecord();
  int most = d.maxTextureSide > 0 ? d.maxTextureSide : 256;
  int e = most;
  while (e > 8 && e > length) e /= 2;
  bool divide = 2 * e > most || (!keepWhole && length >= ScreenWidth());
  if (!divide) {
    lengths[0] = e >= length ? e : 2 * e;
    return 1;
  }
  int count = 0;
  int rest = length;
  bool covered = false;
  while (count < kMaxLengths) {
    lengths[count++] = e;
    rest -= e;
    if (rest <= 0) {
      covered = true;
      break;
    }
    if (rest > 3 * e / 4 && e < most) {
      lengths[count - 1] = 2 * e;  // the rest is below e: the doubled length holds it
      covered = true;
      break;
    }
    while (e > rest && e > 8) e /= 2;
  }
  if (!covered) return 0;
  if (count >= 2 && lengths[count - 1] == lengths[count - 2] && 2 * lengths[count - 1] <= most) {
    lengths[count - 2] *= 2;
    count -= 1;
  }
  return count;
}

int MakeTextureTiles(int handle, TextureSet* set) {
  const ImageCreateSettings& settings = CreateSettings();
  set->textureBacked = 1;
  set->softwareImage = 0;
  if (settings.asDrawTarget) {
    set->drawTarget = 1;
    set->hasAlpha = 0;
    set->usesTransparentColor = 0;
    set->mipLevels = 0;
  } else {
    set->drawTarget = 0;
    set->usesTransparentColor = static_cast<uint8_t>(set->hasAlpha ? 0 : settings.useTransparentColor);
  }
  int depth = settings.depth != 0 ? settings.depth : set->hasAlpha ? 32 : ColorDepth();
  set->colorDepth = static_cast<uint8_t>(depth == 16 ? 16 : 32);
  set->paletteImage = 0;
  set->formatSlot = FormatSlotOf(set);

  int widths[kMaxLengths], heights[kMaxLengths];
  int across = SplitLength(set->width, set->drawTarget != 0, widths);
  int down = SplitLength(set->height, set->drawTarget != 0, heights);
  if (across == 0 || down == 0) {
    DeleteImage(handle);
    return LogWrite("\211\346\221\234\202\252\221\345\202\253\202\267\202\254\202\304\203e\203N\203X\203`\203\203\202\311\225\252\212\204\202\305\202\253\202\334\202\271\202\361\n");  // 画像が大きすぎてテクスチャに分割できません\n
  }
  set->tiles = static_cast<TextureTile*>(AllocMemoryZeroed(sizeof(TextureTile) * across * down, "", __LINE__));
  if (!set->tiles) {
    DeleteImage(handle);
    return LogWrite("\203O\203\211\203t\203B\203b\203N\202\314\203I\203\212\203W\203i\203\213\211\346\221\234\203f\201[\203^\225\333\221\266\227p\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n
  }
  set->tileCount = across * down;
  int y = 0;
  for (int row = 0; row < down; ++row) {
    int x = 0;
    for (int column = 0; column < across; ++column) {
      TextureTile& tile = set->tiles[row * across + column];
      tile.x = x;
      tile.y = y;
      tile.textureWidth = widths[column];
      tile.textureHeight = heights[row];
      tile.usedWidth = std::min(set->width - x, widths[column]);
      tile.usedHeight = std::min(set->height - y, heights[row]);
      x += widths[column];
    }
    y += heights[row];
  }
  // A picture that fits goes into a shared page; one that does not, or
  // when no page can be had, into textures of its own.
  bool placed = AtlasTakes(set, across, down) && PlaceInAtlas(set, &set->tiles[0]) == 0;
  if (!placed && CreateTileTextures(set) != 0) {
    DeleteImage(handle);
    return -1;
  }
  ImageRecord* record = FindImage(handle);
  if (!record || BuildDevicePieces(record) != 0) {
    DeleteImage(handle);
    return -1;
  }
  return 0;
}

int BuildDevicePieces(ImageRecord* record) {
  TextureSet* set = record->textureSet;
  FreePieces(record);
  int count = 0;
  for (int i = 0; set && i < set->tileCount; ++i) {
    int x0, y0, x1, y1;
    if (Overlap(set->tiles[i], record->x, record->y, record->width, record->height, &x0, &y0, &x1, &y1))
      count += 1;
  }
  if (count == 0)
    return LogWrite("\203e\203N\203X\203`\203\203\225`\211\346\217\356\225\361\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // テクスチャ描画情報の作成に失敗しました\n
  record->pieces = static_cast<DrawPiece*>(AllocMemoryZeroed(sizeof(DrawPiece) * count, "", __LINE__));
  if (!record->pieces)
    return LogWrite("\211\346\221\234\225`\211\346\217\356\225\361\212i\224[\227p\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 画像描画情報格納用メモリの確保に失敗しました\n
  int n = 0;
  for (int i = 0; i < set->tileCount; ++i) {
    TextureTile& tile = set->tiles[i];
    int x0, y0, x1, y1;
    if (!Overlap(tile, record->x, record->y, record->width, record->height, &x0, &y0, &x1, &y1))
      continue;
    DrawPiece& piece = record->pieces[n++];
    piece.tile = &tile;
    piece.destX = x0 - record->x;
    piece.destY = y0 - record->y;
    piece.sourceX = x0 - tile.x + tile.pageX;
    piece.sourceY = y0 - tile.y + tile.pageY;
    piece.width = x1 - x0;
    piece.height = y1 - y0;
    float tw = static_cast<float>(tile.textureWidth), th = static_cast<float>(tile.textureHeight);
    for (int corner = 0; corner < 4; ++corner) {
      int right = corner & 1, bottom = corner >> 1;
      DrawPiece::Corner& c = piece.corner[corner];
      c.x = static_cast<float>(piece.destX + right * piece.width);
      c.y = static_cast<float>(piece.destY + bottom * piece.height);
      c.u = static_cast<float>(piece.sourceX + right * piece.width) / tw;
      c.v = static_cast<float>(piece.sourceY + bottom * piece.height) / th;
      // On or above the line from the image's bottom-left to its top-right.
      piece.aboveDiagonal[corner] = c.y <= static_cast<float>(record->height) -
                                               c.x * static_cast<float>(record->height) /
                                                   static_cast<float>(record->width);
    }
  }
  record->pieceCount = count;
  return 0;
}

int TransferRasterToTiles(ImageRecord* record, RasterImage* picture, RasterImage* alphaPicture,
                          int x, int y) {
  TextureSet* set = record->textureSet;
  if (!Device() || !set->tiles) return -1;
  int textureFormat = TextureFormats().slot[set->formatSlot];
  int textureKind = CompressedKindOf(textureFormat);
  const ColorFormat* format = textureKind ? nullptr : ColorFormatForD3DFormat(textureFormat);
  int pictureKind = static_cast<int>(picture->format.compression);
  if (!image::AlphaPictureUsed(alphaPicture)) alphaPicture = nullptr;
  if (textureKind && !pictureKind) {
    return LogWrite("DXT\203t\203H\201[\203}\203b\203g\202\314\203e\203N\203X\203`\203\203\202\311\225W\217\200\214`\216\256\202\314\203C\203\201\201[\203W\202\360\223]\221\227\202\267\202\351\202\261\202\306\202\315\202\305\202\253\202\334\202\271\202\361\n");  // DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n
  }
  // A compressed picture for a plain texture is decompressed first, into a
  // copy: the caller keeps its picture.
  RasterImage plain{};
  RasterImage* source = picture;
  if (pictureKind && !textureKind) {
    if (CreateARGB8RasterImage(picture->width, picture->height, &plain) != 0 ||
        BlitRasterImage(0, 0, picture->width, picture->height, 0, 0, picture, &plain) != 0) {
      ReleaseRasterImage(&plain);
      return LogWrite("\225W\217\200\203C\203\201\201[\203W\227p\202\314\203\201\203\202\203\212\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 標準イメージ用のメモリ確保に失敗しました\n
    }
    source = &plain;
  }
  ConvertPixelsFlags flags{};
  bool pictureHasAlpha = source->format.alphaWidth != 0 || alphaPicture;
  if (format && format->alphaWidth != 0 && !pictureHasAlpha && CreateSettings().keyToAlpha) {
    flags.keyToAlpha = 1;
    flags.keyColor = set->transparentColor;
  }
  int result = 0;
  if (set->drawTarget) {
    result = format ? TransferToDrawTarget(record, source, alphaPicture, x, y, format, flags) : -1;
    ReleaseRasterImage(&plain);
    return result;
  }
  // Compressed blocks are copied as they are, so the picture has to cover
  // the image whole from a block corner; anything else is refused rather
  // than read from outside the picture.
  if (textureKind && (x < 0 || y < 0 || int64_t{x} + record->width > picture->width ||
                      int64_t{y} + record->height > picture->height)) {
    return LogWrite("\223]\221\227\214\263\202\314\211\346\221\234\202\252\223]\221\227\202\267\202\351\224\315\210\315\202\360\225\242\202\301\202\304\202\242\202\334\202\271\202\361\n");  // 転送元の画像が転送する範囲を覆っていません\n
  }
  const image::MemImgRect sourceLimit = image::RasterSourceLimit(source, alphaPicture);
  int bytes = format ? format->bytesPerPixel : 0;
  for (int i = 0; result == 0 && i < set->tileCount; ++i) {
    TextureTile& tile = set->tiles[i];
    int x0, y0, x1, y1;
    if (!Overlap(tile, record->x, record->y, record->width, record->height, &x0, &y0, &x1, &y1))
      continue;
    // Where the tile's part lies in the picture; past the largest int it
    // lies past every picture.
    const int64_t fromX = int64_t{x} + (x0 - record->x), fromY = int64_t{y} + (y0 - record->y);
    if (fromX > INT32_MAX || fromY > INT32_MAX) {
      if (textureKind) result = -1;
      continue;
    }
    int sourceX = static_cast<int>(fromX), sourceY = static_cast<int>(fromY);
    int tileX = x0 - tile.x, tileY = y0 - tile.y, width = x1 - x0, height = y1 - y0;
    bool wholeTile = tileX == 0 && tileY == 0 && width == tile.usedWidth && height == tile.usedHeight;
    if (textureKind) {
      if (!wholeTile || pictureKind != textureKind || (sourceX & 3) || (sourceY & 3)) {
        result = LogWrite("DXT\203t\203H\201[\203}\203b\203g\202\314\203e\203N\203X\203`\203\203\202\311\225W\217\200\214`\216\256\202\314\203C\203\201\201[\203W\202\360\223]\221\227\202\267\202\351\202\261\202\306\202\315\202\305\202\253\202\334\202\271\202\361\n");  // DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n
        break;
      }
      result = CopyBlocks(tile, picture, sourceX, sourceY);
      continue;
    }
    // The part of the tile's rectangle the picture covers.
    image::Transfer t{sourceX, sourceY, tileX, tileY, width, height};
    if (!image::ClipTransfer(&t, sourceLimit, image::MemImgRect{tileX, tileY, tileX + width, tileY + height}))
      continue;
    platform::WindowRect area = PaddedArea(tile, tileX, tileY, width, height);
    platform::LockedRect locked{};
    if (!platform::LockTexture(tile.texture, 0, &area, &locked)) {
      result = LogWrite("\203e\203N\203X\203`\203\203\202\314\203\215\203b\203N\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // テクスチャのロックに失敗しました\n
      break;
    }
    ScreenRect from{t.sourceX, t.sourceY, t.sourceX + t.width, t.sourceY + t.height};
    result = ConvertPixels(locked.bits, locked.pitch, format, source->pixels, source->pitch,
                           &source->format, alphaPicture ? alphaPicture->pixels : nullptr,
                           alphaPicture ? alphaPicture->pitch : 0,
                           alphaPicture ? &alphaPicture->format : nullptr,
                           tile.pageX + t.destX - area.left, tile.pageY + t.destY - area.top, &from,
                           &flags);
    if (result == 0 && platform::TextureLevelCount(tile.texture) == 1)
      PadEdges(locked, area, tile.pageX + tileX, tile.pageY + tileY, width, height, bytes);
    platform::UnlockTexture(tile.texture, 0);
    if (result == 0 && platform::TextureLevelCount(tile.texture) > 1)
      result = BuildMipLevels(tile, format);
  }
  ReleaseRasterImage(&plain);
  return result;
}

int TransferRasterToImagePart(RasterImage* picture, int x, int y, int width, int height, int handle) {
  ImageRecord* record = FindImage(handle);
  if (!record || !record->textureSet->textureBacked || !picture || !picture->pixels) return -1;
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > record->width ||
      y + height > record->height)
    return -1;
  FlushDrawBatch();
  // The rectangle as an image of its own over the same set.
  ImageRecord part = *record;
  part.x = record->x + x;
  part.y = record->y + y;
  part.width = width;
  part.height = height;
  return TransferRasterToTiles(&part, picture, nullptr, x, y);
}

int FillImageOnDevice(ImageRecord* record, int red, int green, int blue, int alpha) {
  if (!Device()) return 0;
  TextureSet* set = record->textureSet;
  if (set->drawTarget) {
    uint32_t color = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
                     static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
    for (int i = 0; i < record->pieceCount; ++i) {
      const DrawPiece& piece = record->pieces[i];
      platform::WindowRect rect{piece.sourceX, piece.sourceY, piece.sourceX + piece.width,
                                piece.sourceY + piece.height};
      platform::ColorFill(Device(), piece.tile->surface, &rect, color);
    }
    return 0;
  }
  // Plain textures are written texel by texel, as a transfer writes them:
  // the pixel is the one a transfer of a picture in that colour would give
  // (the transparent colour keyed to alpha 0 in images without alpha).
  const ColorFormat* format = ColorFormatForD3DFormat(TextureFormats().slot[set->formatSlot]);
  if (!format || (format->bytesPerPixel != 2 && format->bytesPerPixel != 4)) return -1;
  uint32_t rgb = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                 static_cast<uint32_t>(blue);
  if (!set->hasAlpha) {
    alpha = set->usesTransparentColor && CreateSettings().keyToAlpha && rgb == set->transparentColor ? 0
                                                                                                        : 255;
  }
  const uint32_t value = PackPixel(format, red, green, blue, alpha);
  const int bytes = format->bytesPerPixel;
  for (int i = 0; i < record->pieceCount; ++i) {
    const DrawPiece& piece = record->pieces[i];
    const TextureTile& tile = *piece.tile;
    platform::WindowRect area = PaddedArea(tile, piece.sourceX - tile.pageX, piece.sourceY - tile.pageY,
                                           piece.width, piece.height);
    platform::LockedRect locked{};
    if (!platform::LockTexture(tile.texture, 0, &area, &locked)) {
      return LogWrite("\203e\203N\203X\203`\203\203\202\314\203\215\203b\203N\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // テクスチャのロックに失敗しました\n
    }
    for (int y = 0; y < piece.height; ++y) {
      uint8_t* row = static_cast<uint8_t*>(locked.bits) +
                     static_cast<ptrdiff_t>(piece.sourceY - area.top + y) * locked.pitch +
                     static_cast<ptrdiff_t>(piece.sourceX - area.left) * bytes;
      if (bytes == 2) {
        std::fill_n(reinterpret_cast<uint16_t*>(row), piece.width, static_cast<uint16_t>(value));
      } else {
        std::fill_n(reinterpret_cast<uint32_t*>(row), piece.width, value);
      }
    }
    if (platform::TextureLevelCount(tile.texture) == 1)
      PadEdges(locked, area, piece.sourceX, piece.sourceY, piece.width, piece.height, bytes);
    platform::UnlockTexture(tile.texture, 0);
    if (platform::TextureLevelCount(tile.texture) > 1 && BuildMipLevels(tile, format) != 0) return -1;
  }
  return 0;
}

void ReleaseTileTextures(TextureSet* set) {
  for (int i = 0; set->tiles && i < set->tileCount; ++i) ForgetTile(set->tiles[i]);
}

void FreeTiles(TextureSet* set) {
  if (!set->tiles) return;
  ReleaseTileTextures(set);
  for (int i = 0; i < set->tileCount; ++i) RemoveFromAtlas(&set->tiles[i]);
  FreeMemory(set->tiles);
  set->tiles = nullptr;
  set->tileCount = 0;
}

void FreePieces(ImageRecord* record) {
  FreeMemory(record->pieces);
  record->pieces = nullptr;
  record->pieceCount = 0;
}

void ReleaseImageTextures() {
  GraphicsState& g = State();
  FlushDrawBatch();
  for (int slot = 0; slot < g.images.EndMark(); ++slot) {
    ImageRecord* record = g.images[slot];
    if (record && record->textureSet) ReleaseTileTextures(record->textureSet);
  }
  ReleaseAtlasTextures();
}

int RecreateImageTextures() {
  GraphicsState& g = State();
  int result = RecreateAtlasTextures();
  for (int slot = 0; slot < g.images.EndMark(); ++slot) {
    ImageRecord* record = g.images[slot];
    TextureSet* set = record ? record->textureSet : nullptr;
    // Sets shared by derived images are made once.
    if (!set || !set->tiles || set->tileCount == 0 || set->tiles[0].texture) continue;
    if (CreateTileTextures(set) != 0) result = -1;
  }
  return result;
}

}  // namespace tesra::graphics
