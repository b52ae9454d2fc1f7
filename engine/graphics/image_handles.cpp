// The image handle table: handles with check numbers so that a stale value
// is caught, allocation and deletion of records, the shared file names that
// let pictures be reloaded, and the image-create settings.
#include "engine/graphics/image_handles.h"

#include <cstring>

#include "engine/file/archive.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_textures.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {
// Governs how long an image record lives and who can reach it. AllocateImageHandle puts a zeroed
// record into the table held by State(), and the other calls get from a handle to its record
// through FindImage, so stale values and hidden engine images fail alike. Texture sets and file
// names are reference counted, and DeleteImage drops one reference to each before freeing the
// record. The create settings at the end are only stored here; the texture code reads them when it
// makes or fills images.
int engineScopeDepth = 0;
}  // namespace

// A count rather than a flag, so scopes nest: when an inner scope ends, the depth goes from 2 to 1
// and engine images stay reachable until the outer one ends.
EngineImageScope::EngineImageScope() { engineScopeDepth += 1; }
EngineImageScope::~EngineImageScope() { engineScopeDepth -= 1; }

ImageRecord* FindImage(int handle) {
  ImageRecord* record = State().images.Find(handle);
  if (record && record->engineOwned && engineScopeDepth == 0) return nullptr;
  return record;
}

// The result points into the record itself, so it dangles once the image is deleted.
image::MEMIMG* ImageMemImg(int handle) {
  ImageRecord* record = FindImage(handle);
  return record && image::IsMemImgValid(&record->view) ? &record->view : nullptr;
}

int LiveImageCount() { return State().images.LiveCount(); }

void ResetImageTable() { State().images.Reset(); }

int AllocateImageHandle() {
  GraphicsState& g = State();
  int slot = g.images.SlotPastTheEnd();
  if (slot < 0) {
    FatalExit("\203O\203\211\203t\203B\203b\203N\202\314\220\224\202\252\213\226\227e\227\312\202\360\211z\202\246\202\334\202\265\202\275\217I\227\271\202\265\202\334\202\267");  // グラフィックの数が許容量を越えました終了します
    return -1;
  }
  // Nothing enters the table until the record exists, so a failure up to here leaves the table as
  // it was.
  auto* record = static_cast<ImageRecord*>(AllocMemoryZeroed(sizeof(ImageRecord), "", __LINE__));
  if (!record) {
    FatalExit("\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275");  // メモリの確保に失敗しました
    return -1;
  }
  // Zeroing is not enough here, because "no link" is -1.
  record->movieLink = -1;
  record->engineOwned = engineScopeDepth > 0 ? 1 : 0;
  // The handle combines type, check number and slot: slot 1 with check number 1 gives 0x08010001.
  record->handle = g.images.Place(slot, record, g.images.TakeCheckNumber());
  return record->handle;
}

void ReleaseSharedFileName(SharedFileName* name) {
  if (name && --name->referenceCount <= 0) FreeMemory(name);
}

void ReleaseFileName(ImageRecord* record) {
  SharedFileName* name = record->fileName;
  record->fileName = nullptr;
  ReleaseSharedFileName(name);
}

namespace {

void ReleaseTextureSet(TextureSet* set) {
  // The set is null when an image is deleted before its textures were made. With a source and one
  // derived image the count is 2, so the first deletion leaves the pixels to the other.
  if (!set || --set->referenceCount > 0) return;
  FreeTiles(set);
  image::ReleaseMemImg(&set->memImg);
  FreeMemory(set);
}

}  // namespace

int StoreImageFileName(int handle, const char* path, int shareFrom) {
  ImageRecord* record = FindImage(handle);
  if (!record) return -1;
  // The old name goes first, so a later failure leaves the image unnamed, and an image passed as
  // its own shareFrom finds no name to share.
  ReleaseFileName(record);
  if (path) {
    char full[file::kFullPathSize];
    if (file::MakeFullPath(path, full) != 0) return -1;
    size_t length = strlen(full);
    // The struct already holds one char of path, which is the room for the terminating zero.
    auto* name = static_cast<SharedFileName*>(AllocMemory(sizeof(SharedFileName) + length, "", __LINE__));
    if (!name) {
      return LogWrite("\223]\221\227\202\267\202\351\211\346\221\234\203t\203@\203C\203\213\202\314\203t\203@\203C\203\213\226\274\202\360\225\333\221\266\202\267\202\351\203\201\203\202\203\212\227\314\210\346\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // 転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n
    }
    name->referenceCount = 1;
    memcpy(name->path, full, length + 1);
    record->fileName = name;
    return 0;
  }
  ImageRecord* other = FindImage(shareFrom);
  if (other && other->fileName) {
    record->fileName = other->fileName;
    record->fileName->referenceCount += 1;
  }
  return 0;
}

void ResetImageCreateSettings() {
  State().createSettings = ImageCreateSettings{0, 0, 0, 1, 0, 1, 0x000000};
}

}  // namespace tesra::graphics

using namespace tesra;
using namespace tesra::graphics;

extern "C" int DeleteImage(ImageHandle handle) {
  GraphicsState& g = State();
  ImageRecord* record = FindImage(handle);
  if (!record) return -1;
  // A movie link would be closed here; no image carries one.
  image::ReleaseMemImg(&record->view);
  // Pieces point at tiles of the texture set, so they go before the set does.
  FreePieces(record);
  ReleaseTextureSet(record->textureSet);
  record->textureSet = nullptr;
  ReleaseFileName(record);
  g.images.Remove(core::HandleSlot(handle));
  // The caller's int is written at deletion, so it must outlive the image or be unhooked with a
  // null flag first.
  if (record->lostFlag) *record->lostFlag = 1;
  FreeMemory(record);
  return 0;
}

extern "C" int DeleteAllImages(void) {
  GraphicsState& g = State();
  for (int slot = 0; slot < g.images.EndMark(); ++slot) {
    // Deleting by handle applies FindImage's rule: outside a scope, engine-owned images survive
    // this loop.
    if (g.images[slot]) DeleteImage(g.images[slot]->handle);
  }
  return 0;
}

extern "C" int SetImageLostFlag(ImageHandle handle, int* flag) {
  ImageRecord* record = FindImage(handle);
  if (!record) return -1;
  record->lostFlag = flag;
  if (flag) *flag = 0;
  return 0;
}

extern "C" int GetImageSize(ImageHandle handle, int* width, int* height) {
  ImageRecord* record = FindImage(handle);
  if (!record) return -1;
  // For a derived image this is the size of its own rectangle, not of the shared set.
  if (width) *width = record->width;
  if (height) *height = record->height;
  return 0;
}

// ---- image-create settings ------------------------------------------------

extern "C" int SetImageCreateDepth(int depth) {
  // With 0, MakeTextureTiles picks 32 for images with alpha and the screen's depth for others.
  if (depth != 0 && depth != 16 && depth != 32) return -1;
  CreateSettings().depth = depth;
  return 0;
}
extern "C" int GetImageCreateDepth(void) { return CreateSettings().depth; }
extern "C" int SetImageCreateDrawTarget(int asDrawTarget) {
  CreateSettings().asDrawTarget = asDrawTarget ? 1 : 0;
  return 0;
}
extern "C" int GetImageCreateDrawTarget(void) { return CreateSettings().asDrawTarget; }
extern "C" int SetImageCreateAlpha(int withAlpha) {
  CreateSettings().withAlpha = withAlpha ? 1 : 0;
  return 0;
}
extern "C" int GetImageCreateAlpha(void) { return CreateSettings().withAlpha; }
extern "C" int SetImageCreateUseTransparentColor(int use) {
  // MakeTextureTiles narrows this to a uint8_t, where a raw 256 would turn into 0.
  CreateSettings().useTransparentColor = use ? 1 : 0;
  return 0;
}
extern "C" int GetImageCreateUseTransparentColor(void) {
  return CreateSettings().useTransparentColor;
}
extern "C" int SetImageCreateSystemCopy(int systemCopy) {
  CreateSettings().systemCopy = systemCopy ? 1 : 0;
  return 0;
}
extern "C" int GetImageCreateSystemCopy(void) { return CreateSettings().systemCopy; }
extern "C" int SetImageCreateKeyToAlpha(int keyToAlpha) {
  // Read at each transfer and fill, so a change also affects images that already exist, while the
  // key colour stays the one kept in their set.
  CreateSettings().keyToAlpha = keyToAlpha ? 1 : 0;
  return 0;
}
extern "C" int GetImageCreateKeyToAlpha(void) { return CreateSettings().keyToAlpha; }
extern "C" int SetTransparentColor(int red, int green, int blue) {
  if (ColorDepth() == 8) return 0;
  // Components wrap instead of clamping: 300 becomes 44. Red 255, green 128, blue 0 gives
  // 0xFF8000.
  CreateSettings().transparentColor = static_cast<uint32_t>((red & 0xFF) << 16 |
                                                            (green & 0xFF) << 8 | (blue & 0xFF));
  return 0;
}
extern "C" uint32_t GetTransparentColor(void) { return CreateSettings().transparentColor; }
