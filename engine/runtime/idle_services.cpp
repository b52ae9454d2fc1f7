// Services that the engine starts and ends at fixed places in its order but
// that this program does not use: DirectSound (the engine's own sound
// subsystem starts and ends beside it), movies, networking, the 3D model
// service and software-image handles. Each does the least its place needs.
// The text-input buffer only writes its two log lines here: typed text is
// taken by the input subsystem (engine/input/text_input.cpp).
#include "engine/runtime/idle_services.h"

#include "engine/tesra.h"

namespace tesra::services {

void BuildMovieColourTables() {}
void EndDirectSound() {}
void EndNetworking() {}
void PrepareModelService() {}
void EndModelService() {}
void DeleteSoftImageHandles() {}

void InitialiseTextInputBuffer() {
  LogWrite("\225\266\216\232\203R\201[\203h\203o\203b\203t\203@\202\314\217\211\212\372\211\273\202\360\215s\202\242\202\334\202\267... ");  // 文字コードバッファの初期化を行います...
  LogWrite("\212\256\227\271\202\265\202\334\202\265\202\275\n");  // 完了しました\n
}

}  // namespace tesra::services
