// Making images: from picture files, from pictures in memory, blank ones and
// views of others; the TextureSet that holds their pixels, writing pixels
// into an image and filling it.
#include <cstring>

#include "engine/core/window_link.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_handles.h"
#include "engine/graphics/image_textures.h"
#include "engine/image/memimg.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {
// Hardware mode: the pieces of its rectangle of the set's tiles. Software
// mode: a view of its rectangle of the set's image.
int BuildDrawPieces(ImageRecord* record) {
  // The record's textureSet and its rectangle must be filled in before this runs, since both
  // branches work from them. It returns 0 on success.
  if (record->textureSet->textureBacked) return BuildDevicePieces(record);
  // A record may already hold a view, so the old one is released and the struct zeroed before
  // DeriveMemImg fills it again.
  image::ReleaseMemImg(&record->view);
  memset(&record->view, 0, sizeof record->view);
  return image::DeriveMemImg(&record->view, &record->textureSet->memImg, record->x, record->y,
                             record->width, record->height);
}
}  // namespace

// Gives the handle a new set of pixels covering the whole width by height, which callers have
// already checked to be positive. They return at once on a nonzero result without deleting the
// handle, so a failing path added here must delete it first.
int MakeTextureSet(int handle, int width, int height, int mipLevels, int hasAlpha, int paletteImage,
                   int compressedKind) {
  ImageRecord* record = FindImage(handle);
  if (!record) return -1;
  const ImageCreateSettings& settings = CreateSettings();
  auto* set = static_cast<TextureSet*>(AllocMemoryZeroed(sizeof(TextureSet), "", __LINE__));
  if (!set) {
    DeleteImage(handle);
    return LogWrite("\203O\203\211\203t\203B\203b\203N\202\314\203I\203\212\203W\203i\203\213\211\346\221\234\203f\201[\203^\225\333\221\266\227p\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n
  }
  // This one reference belongs to the handle being made; CreateDerivedImage adds one for each
  // further image that shares the set.
  set->referenceCount = 1;
  set->asDrawTarget = settings.asDrawTarget;
  set->textureBacked = 0;
  set->softwareImage = 1;
  set->drawTarget = 1;
  set->systemCopy = static_cast<uint8_t>(settings.systemCopy);
  set->compressedKind = static_cast<uint8_t>(compressedKind);
  set->mipLevels = static_cast<uint8_t>(mipLevels > 0 ? mipLevels : 1);
  // A draw target gets no alpha channel, whatever the caller asked for.
  set->hasAlpha = static_cast<uint8_t>(settings.asDrawTarget ? 0 : (hasAlpha ? 1 : 0));
  // Alpha and the transparent colour exclude each other: the setting counts only for an image that
  // has no alpha and is not a draw target.
  set->usesTransparentColor = static_cast<uint8_t>(settings.asDrawTarget || set->hasAlpha
                                                       ? 0
                                                       : settings.useTransparentColor);
  // A depth setting of 0 means the screen's depth. Only 16 stays 16, and any other value becomes
  // 32, so 24 gives a 32 bit image.
  int depth = settings.depth != 0 ? settings.depth : ColorDepth();
  set->colorDepth = static_cast<uint8_t>(depth == 16 ? 16 : 32);
  set->paletteImage = static_cast<uint8_t>(paletteImage && !set->hasAlpha ? 1 : 0);
  set->transparentColor = settings.transparentColor;
  set->width = width;
  set->height = height;
  set->mipLevelCount = set->mipLevels;
  if (HardwareMode()) {
    // Texture tiles; the record holds the set from here, so that deleting
    // the handle on a failure frees it.
    record->textureSet = set;
    record->x = record->y = 0;
    record->width = width;
    record->height = height;
    return MakeTextureTiles(handle, set);
  }
  // Software mode: one memory image of the screen's colour type.
  set->formatSlot = set->colorDepth == 16 ? image::MemImgColor16 : image::MemImgColor32;
  // The record does not hold the set yet, so deleting the handle would not free it; the failure
  // path frees the set itself.
  if (image::CreateMemImg(&set->memImg, width, height, -1, set->formatSlot, set->paletteImage,
                          set->hasAlpha, 0, nullptr) != 0) {
    FreeMemory(set);
    DeleteImage(handle);
    return LogWrite("\203\201\203\202\203\212\203C\203\201\201[\203W\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // メモリイメージの作成に失敗しました\n
  }
  // The key is stored as 0xRRGGBB and repacked in the image's own pixel format, so 0xFF00FF is
  // packed from red 255, green 0, blue 255. A palette image gets 0xFFFF instead, which is more
  // than a one-byte index can hold.
  uint32_t key = set->transparentColor;
  set->memImg.base->transparentColor = set->paletteImage
                                           ? 0xFFFFu
                                           : PackPixel(set->memImg.base->format,
                                                       static_cast<int>(key >> 16 & 0xFF),
                                                       static_cast<int>(key >> 8 & 0xFF),
                                                       static_cast<int>(key & 0xFF), 0);
  // Fresh pixels are zero bytes until something is written.
  if (set->memImg.pixels) {
    // The length comes from the pitch, not the width, so padding at the row ends is cleared as
    // well.
    memset(set->memImg.pixels, 0, static_cast<size_t>(set->memImg.base->pitch) * height);
  }
  // From here the record holds the set, so the failure path below only deletes the handle and must
  // not free the set too.
  record->textureSet = set;
  record->x = record->y = 0;
  record->width = width;
  record->height = height;
  if (BuildDrawPieces(record) != 0) {
    DeleteImage(handle);
    return -1;
  }
  return 0;
}

// A picture (and alpha picture of its size) an image can be made from.
bool RasterUsable(RasterImage* picture, RasterImage* alphaPicture) {
  // The alpha picture is optional, but one that is given must have pixels and exactly the same
  // size; it is not scaled or cropped to fit.
  if (!picture || !picture->pixels || picture->width <= 0 || picture->height <= 0) return false;
  return !alphaPicture || (alphaPicture->pixels && alphaPicture->width == picture->width &&
                           alphaPicture->height == picture->height);
}

// Gives the new handle's image the picture's size and pixels. On failure the
// handle is deleted and -1 returned.
int FillImageFromRaster(int handle, RasterImage* picture, RasterImage* alphaPicture) {
  // LoadImageFile comes here without checking its pictures, so the test is needed even though
  // CreateImageFromRaster has already made it.
  if (!RasterUsable(picture, alphaPicture)) {
    DeleteImage(handle);
    return -1;
  }
  RecomputeSpareBitsMask(&picture->format);
  if (alphaPicture) RecomputeSpareBitsMask(&alphaPicture->format);
  // Alpha can come from the picture's own pixels or from the separate alpha picture. Either one
  // also rules out a palette image, so a one-byte picture with an alpha picture is not stored as
  // palette indices.
  bool hasAlpha = picture->format.alphaWidth != 0 || alphaPicture != nullptr;
  bool palette = picture->format.bytesPerPixel == 1 && picture->format.alphaWidth == 0 &&
                 !alphaPicture && picture->format.compression == 0;
  // The set has to exist before the transfer, which writes into it through the record.
  if (MakeTextureSet(handle, picture->width, picture->height, picture->mipmapCount, hasAlpha ? 1 : 0,
                     palette ? 1 : 0, static_cast<int>(picture->format.compression)) != 0) {
    return -1;
  }
  if (TransferRasterToImage(picture, alphaPicture, 0, 0, handle) != 0) {
    DeleteImage(handle);
    return -1;
  }
  return 0;
}

}  // namespace tesra::graphics

using namespace tesra;
using namespace tesra::graphics;

// Bad pictures are turned away before a handle is taken. The caller keeps ownership of both
// pictures, as nothing here releases them.
extern "C" ImageHandle CreateImageFromRaster(RasterImage* picture, RasterImage* alphaPicture) {
  if (!State().started || !RasterUsable(picture, alphaPicture)) return -1;
  int handle = AllocateImageHandle();
  if (handle < 0) return -1;
  return FillImageFromRaster(handle, picture, alphaPicture) == 0 ? handle : -1;
}

extern "C" ImageHandle LoadImageFile(const char* fileName, int) {
  if (!State().started || !fileName) return -1;
  core::WaitWhileInactive();
  // The record is taken before the picture is decoded: when there is no
  // memory for it the engine ends (FatalExit), and nothing else is alive
  // then that the final dump would have to list.
  int handle = AllocateImageHandle();
  if (handle < 0) return -1;
  RasterImage picture{}, alpha{};
  // A negative result is a failure, 0 means an alpha picture was found as well, and a positive
  // result means the picture stands alone.
  int loaded = LoadImageWithAlpha(fileName, nullptr, 0, 0, nullptr, 0, &picture, &alpha);
  if (loaded < 0) {
    DeleteImage(handle);
    // The file is opened only to choose the message: missing, or present but not loadable.
    StreamHandle stream = StreamOpen(fileName, 0, 1, 0);
    if (stream == 0) {
      return LogWriteFormat("\203O\203\211\203t\203B\203b\203N\203t\203@\203C\203\213 %s \202\252\202\240\202\350\202\334\202\271\202\361",
                            fileName);  // グラフィックファイル %s がありません
    }
    StreamClose(stream);
    // Only a movie could still take the file, and this engine plays none.
    return LogWriteFormat("\211E\213L\202\314\203O\203\211\203t\203B\203b\203N\203t\203@\203C\203\213\202\314\203\215\201[\203h\202\311\216\270\224s\202\265\202\334\202\265\202\275\201F%s ",
                          fileName);  // 右記のグラフィックファイルのロードに失敗しました：%s
  }
  if (FillImageFromRaster(handle, &picture, loaded == 0 ? &alpha : nullptr) != 0) {
    // The name is stored after the pixels because TransferRasterToImage stores an empty name for
    // the handle and would wipe it.
    handle = -1;
  } else if (StoreImageFileName(handle, fileName, -1) != 0) {
    DeleteImage(handle);
    handle = -1;
  }
  // The image has its own pixels by now, so both decoded pictures are released whether or not it
  // was made. An unused alpha is still all zero from its initialisation.
  ReleaseRasterImage(&picture);
  ReleaseRasterImage(&alpha);
  return handle;
}

extern "C" ImageHandle CreateImage(int width, int height) {
  if (!State().started || width <= 0 || height <= 0) return -1;
  int handle = AllocateImageHandle();
  if (handle < 0) return -1;
  // The 0 for mip levels becomes one level in MakeTextureSet.
  if (MakeTextureSet(handle, width, height, 0, CreateSettings().withAlpha, 0, 0) != 0) return -1;
  return handle;
}

// Makes an image that shares the source's pixels, so drawing into or filling one shows in the
// other. The corner must lie inside the source, while the size is cut to fit: x 80 and width 50 on
// a source 100 wide gives width 20.
extern "C" ImageHandle CreateDerivedImage(int x, int y, int width, int height, ImageHandle source) {
  ImageRecord* from = FindImage(source);
  if (!from || x < 0 || y < 0 || x >= from->width || y >= from->height) return -1;
  if (width > from->width - x) width = from->width - x;
  if (height > from->height - y) height = from->height - y;
  if (width <= 0 || height <= 0) return -1;
  int handle = AllocateImageHandle();
  if (handle < 0) return -1;
  ImageRecord* record = FindImage(handle);
  // The source is looked up again so that nothing depends on its record pointer staying valid
  // across AllocateImageHandle.
  from = FindImage(source);
  record->textureSet = from->textureSet;
  record->textureSet->referenceCount += 1;
  StoreImageFileName(handle, nullptr, source);
  record->sourceX = from->sourceX + x;
  record->sourceY = from->sourceY + y;
  record->loadOption = from->loadOption;
  // Offsets add up, so the rectangle is always relative to the whole set: a view at x 5 of a view
  // at x 10 starts at x 15.
  record->x = from->x + x;
  record->y = from->y + y;
  record->width = width;
  record->height = height;
  if (BuildDrawPieces(record) != 0) {
    DeleteImage(handle);
    return -1;
  }
  return handle;
}

// Here x and y are a position in the picture; the pixels land in the image's own rectangle of the
// set. For a derived image that changes only its part of the shared pixels.
extern "C" int TransferRasterToImage(RasterImage* picture, RasterImage* alphaPicture, int x, int y,
                                     ImageHandle handle) {
  ImageRecord* record = FindImage(handle);
  if (!record || !picture || !picture->pixels) return -1;
  if (alphaPicture && !alphaPicture->pixels) alphaPicture = nullptr;
  StoreImageFileName(handle, nullptr, -1);
  record->sourceX = x;
  record->sourceY = y;
  // Draws still waiting in the batch must go out with the old pixels, before these are
  // overwritten.
  FlushDrawBatch();
  if (record->width <= 0 || record->height <= 0) return 0;
  TextureSet* set = record->textureSet;
  if (set->textureBacked) return TransferRasterToTiles(record, picture, alphaPicture, x, y);
  return image::BlitRasterToMemImg(picture, alphaPicture, &set->memImg, x, y, record->width,
                                   record->height, record->x, record->y, CreateSettings().keyToAlpha);
}

extern "C" int FillImage(ImageHandle handle, int red, int green, int blue, int alpha) {
  ImageRecord* record = FindImage(handle);
  if (!record) return -1;
  // Out of range channels are limited rather than wrapped, so 300 becomes 255 and -5 becomes 0.
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  FlushDrawBatch();
  if (record->textureSet->textureBacked)
    return FillImageOnDevice(record, clamp(red), clamp(green), clamp(blue), clamp(alpha));
  // The view covers just this image's rectangle, so clearing all of it leaves the rest of a shared
  // set untouched.
  image::ClearMemImg(&record->view, nullptr,
                     PackPixel(record->view.base->format, clamp(red), clamp(green), clamp(blue),
                               clamp(alpha)));
  return 0;
}
