// archive_gallery: shows every picture of an archive. The build packs a
// folder of pictures with qpkpack into pics.qpk (see CMakeLists.txt); the
// program runs in a folder that holds that archive and no pics/ folder, and
// the engine reads "pics/..." from the archive in the folder's place.
//
//   archive_gallery [--frames N]
//
// Uses only the installed <tesra.h>. It prints how many pictures it loaded
// and ends with exit code 1 when there were none.
#include <tesra.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
  std::string path;
  ImageHandle handle;
};

// Walks a folder of the archive (or of the disk: the same calls serve both)
// and loads every picture below it.
void LoadFolder(const std::string& folder, std::vector<Picture>* pictures) {
  FileFindInfo info;
  const std::string pattern = folder + "/*";
  int find = StreamFindFirst(pattern.c_str(), &info);
  if (find == -1) return;
  do {
    const std::string name = info.name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    if (info.directory) {
      LoadFolder(path, pictures);
    } else if (ImageHandle handle = LoadImageFile(path.c_str()); handle != -1) {
      pictures->push_back({path, handle});
    }
  } while (StreamFindNext(find, &info) == 0);
  StreamFindClose(find);
}

}  // namespace

int main(int argc, char** argv) {
  long frameLimit = 0;  // 0: until the window is closed
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frameLimit = std::strtol(argv[++i], nullptr, 10);
  }

  ChangeWindowMode(1);
  if (InitializeEngine() != 0) return 1;  // the reason is in Log.txt

  std::vector<Picture> pictures;
  LoadFolder("pics", &pictures);
  std::printf("archive_gallery: %zu pictures\n", pictures.size());
  for (const Picture& picture : pictures) {
    int width = 0;
    int height = 0;
    GetImageSize(picture.handle, &width, &height);
    std::printf("  %s %d x %d\n", picture.path.c_str(), width, height);
  }

  const ColorValue white = PackColor(255, 255, 255);
  const ColorValue black = PackColor(0, 0, 0);
  SelectTargetScreen(ScreenBack);
  long frames = 0;
  while (PumpMessages() == 0) {
    ClearTargetScreen();
    // Each picture in a cell of 120 x 120 pixels, five cells a row, shrunk
    // to fit its cell.
    for (size_t i = 0; i < pictures.size(); ++i) {
      int width = 0;
      int height = 0;
      GetImageSize(pictures[i].handle, &width, &height);
      const int longest = width > height ? width : height;
      const double scale = longest > 110 ? 110.0 / longest : 1.0;
      const float x = 70.0f + 120.0f * static_cast<float>(i % 5);
      const float y = 100.0f + 120.0f * static_cast<float>(i / 5);
      DrawImageCentred(x, y, scale, 0.0, pictures[i].handle, 1, 0);
    }
    DrawTextString(8, 8, "\203A\201[\203J\203C\203u\202\251\202\347\223\307\202\335\202\334\202\265\202\275",
                   white, black);  // アーカイブから読みました
    if (PresentScreen() != 0) break;
    if (++frames == frameLimit) break;
  }

  DeleteAllImages();
  TerminateEngine();
  return pictures.empty() ? 1 : 0;
}
