// RestoreImagesFromFiles: every image that came from a file is decoded
// again and transferred into its textures, as the default restore after the
// device was made anew. Consecutive images of one file and load option share
// one decode.
#include <cstring>

#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_handles.h"
#include "engine/tesra.h"

// The public call stands outside the namespace: a C call defined inside one
// would take the library's hidden visibility and not be exported.
using namespace tesra;
using namespace tesra::graphics;

extern "C" int RestoreImagesFromFiles(void) {
  GraphicsState& g = State();
  LogWrite("\203O\203\211\203t\203B\203b\203N\202\360\225\234\213A\202\265\202\334\202\267\n");  // グラフィックを復帰します\n
  RasterImage picture{}, alpha{};
  bool decoded = false;
  const char* decodedPath = nullptr;
  int decodedOption = 0;
  SharedFileName* decodedName = nullptr;  // kept alive while its picture is reused
  for (int slot = 0; slot < g.images.EndMark(); ++slot) {
    ImageRecord* record = g.images[slot];
    if (!record || !record->fileName) continue;
    const char* path = record->fileName->path;
    bool same = decoded && decodedPath && strcmp(decodedPath, path) == 0 &&
                decodedOption == record->loadOption;
    if (!same) {
      if (decoded) {
        ReleaseRasterImage(&picture);
        ReleaseRasterImage(&alpha);
        decoded = false;
      }
      ReleaseSharedFileName(decodedName);
      decodedName = nullptr;
      decodedPath = nullptr;
      if (LoadImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, &picture, &alpha) < 0) {
        LogWriteFormat("\203t\203@\203C\203\213:%s \202\252\203\215\201[\203h\202\305\202\253\202\334\202\271\202\361\202\305\202\265\202\275",
                       path);  // ファイル:%s がロードできませんでした
        continue;
      }
      decoded = true;
      decodedName = record->fileName;
      decodedName->referenceCount += 1;
      decodedPath = decodedName->path;
      decodedOption = record->loadOption;
    }
    SharedFileName* name = record->fileName;
    name->referenceCount += 1;  // the transfer drops the image's name
    int sourceX = record->sourceX, sourceY = record->sourceY;
    TransferRasterToImage(&picture, alpha.pixels ? &alpha : nullptr, sourceX, sourceY, record->handle);
    record = FindImage(record->handle);
    if (record) {
      ReleaseFileName(record);
      record->fileName = name;
    } else {
      ReleaseSharedFileName(name);
    }
  }
  if (decoded) {
    ReleaseRasterImage(&picture);
    ReleaseRasterImage(&alpha);
  }
  ReleaseSharedFileName(decodedName);
  return 0;
}
