// picgen: draws the fifteen pictures of NEBULA FRAY and writes them as PNG
// files under the folder given on the command line (as pics/Player/... and
// pics/Enemy/...); with --sheet it also writes a contact sheet to look at.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tools/picgen/contact_sheet.h"
#include "tools/picgen/pictures.h"
#include "tools/picgen/png_file.h"

namespace {

// Hands back the exit status for a bad command line, 2, so main can return it directly; a failed
// write gives 1.
int Usage() {
  std::fprintf(stderr,
               "usage: picgen OUTPUT_FOLDER [--sheet SHEET.png]\n"
               "  writes OUTPUT_FOLDER/pics/Player/*.png and OUTPUT_FOLDER/pics/Enemy/*.png;\n"
               "  --sheet also writes every picture and four game screens into one PNG\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tesra::picgen;
  std::string output, sheet;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A trailing --sheet has no value to take, so it fails this test, then the next one for its
    // leading dash, and ends in Usage. So does a second folder, as output is already set.
    if (arg == "--sheet" && i + 1 < argc) {
      sheet = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  if (output.empty()) return Usage();

  std::map<std::string, Picture> pictures;
  for (const PictureInfo& info : AllPictures()) {
    const std::filesystem::path path = std::filesystem::path(output) / info.path;
    std::error_code ec;
    // A folder that already exists leaves ec clear, so repeated runs and pictures sharing a folder
    // pass.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      std::fprintf(stderr, "picgen: cannot create %s: %s\n", path.parent_path().c_str(),
                   ec.message().c_str());
      return 1;
    }
    Picture pic = DrawPicture(info.path);
    std::string error;
    // The first failure ends the run; pictures written before it stay on disk.
    if (!WritePng(path.string(), pic, &error)) {
      std::fprintf(stderr, "picgen: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s  %d x %d, centre (%d, %d)\n", info.path, pic.width, pic.height, info.centreX,
                info.centreY);
    // The move empties pic, so it has to follow the write and the size printout.
    pictures.emplace(info.path, std::move(pic));
  }
  // Comes after the loop because the sheet needs the full map. No folder is created for it, so its
  // folder must already exist.
  if (!sheet.empty()) {
    std::string error;
    if (!WritePng(sheet, MakeContactSheet(pictures), &error)) {
      std::fprintf(stderr, "picgen: %s\n", error.c_str());
      return 1;
    }
    std::printf("contact sheet: %s\n", sheet.c_str());
  }
  return 0;
}
