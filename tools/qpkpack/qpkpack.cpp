// qpkpack: packs a folder into an archive file that the engine reads in the
// folder's place (pics/ becomes pics.qpk beside it). Members are packed where
// that saves space.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file/archive_writer.h"
#include "engine/platform/system.h"

namespace {

// Turns a folder into one archive file from the command line. The arguments fill the writer's
// options and up to two paths; the folder is then collected into entries, built into a complete
// image in memory, and written out in one call. Wrong usage exits with 2, a failure in any later
// stage with 1, and success with 0.
int Usage() {
  fprintf(stderr,
          "usage: qpkpack [--store] [--second-key] [--key TEXT] [--code-page N] FOLDER [ARCHIVE]\n"
          "  packs FOLDER into ARCHIVE (default: FOLDER.qpk beside it)\n"
          "  --store       keep every member unpacked\n"
          "  --second-key  combine with the built-in second key\n"
          "  --key TEXT    combine with the key made from TEXT\n"
          "  --code-page N code page of the names (default 932)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tesra::file::ArchiveWriterOptions options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--store") {
      options.storeOnly = true;
    } else if (arg == "--second-key") {
      // Independent of --key: both may be given, and each sets its own field of the options.
      options.secondKey = true;
    } else if (arg == "--key" && i + 1 < argc) {
      options.keyText = argv[++i];
    } else if (arg == "--code-page" && i + 1 < argc) {
      options.codePage = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Also reached by --key or --code-page as the last argument, since their branches require a
      // following value. A lone "-" has size 1 and counts as a path.
      return Usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.empty() || positional.size() > 2) return Usage();
  // Trailing separators go so that "pics/" gives "pics.qpk" beside the folder instead of
  // "pics/.qpk" inside it. The size test keeps a bare "/" from becoming empty.
  std::string folder = positional[0];
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  std::string archive = positional.size() == 2 ? positional[1] : folder + ".qpk";

  std::vector<tesra::file::ArchiveWriterEntry> entries;
  if (!tesra::file::CollectFolder(folder, &entries)) {
    fprintf(stderr, "qpkpack: cannot read the folder %s\n", folder.c_str());
    return 1;
  }
  std::vector<uint8_t> image;
  // Building comes before opening the output, so a folder that cannot be archived leaves an
  // existing archive untouched.
  if (!tesra::file::BuildArchive(entries, options, &image)) {
    fprintf(stderr, "qpkpack: %s cannot be put into an archive (a name over 255 bytes, or over 2 GiB)\n",
            folder.c_str());
    return 1;
  }
  tesra::platform::File* out = tesra::platform::OpenFile(archive.c_str(),
                                                         tesra::platform::FileAccess::Write,
                                                         tesra::platform::FileDisposition::CreateAlways);
  if (!out) {
    fprintf(stderr, "qpkpack: cannot write %s\n", archive.c_str());
    return 1;
  }
  int64_t written = tesra::platform::WriteFile(out, image.data(), image.size());
  tesra::platform::CloseFile(out);
  // Compared as signed values, so a negative result fails just as a short count does. The file is
  // already closed on both paths.
  if (written != static_cast<int64_t>(image.size())) {
    fprintf(stderr, "qpkpack: writing %s failed\n", archive.c_str());
    return 1;
  }
  size_t files = 0;
  // Directories have entries of their own but are left out of the reported count.
  for (const auto& entry : entries) files += entry.directory ? 0 : 1;
  printf("qpkpack: %zu files into %s (%zu bytes)\n", files, archive.c_str(), image.size());
  return 0;
}
