// Fuzz target: an archive image in memory (keyed as written), opened and
// walked: every directory listed, every member opened and read whole, with
// seeks at both ends. Closing must give the image back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/file/archive.h"
#include "engine/tesra.h"

namespace {

using tesra::file::ArchiveMember;
using tesra::file::QpkArchive;

void ReadMemberWhole(QpkArchive* archive, const std::string& path) {
  ArchiveMember member;
  if (tesra::file::OpenMember(&member, archive, path.c_str(), 0) != 0) return;
  char buffer[1024];
  while (tesra::file::ReadMember(&member, buffer, sizeof buffer) > 0) {
  }
  tesra::file::SeekMember(&member, -5, 2);
  tesra::file::ReadMember(&member, buffer, 10);
  tesra::file::SeekMember(&member, -5, 0);
  tesra::file::ReadMember(&member, buffer, 3);
  tesra::file::CloseMember(&member);
}

// Damaged tables may make a directory its own descendant: each directory
// entry is listed once.
void Walk(QpkArchive* archive, const std::string& folder, std::set<uint32_t>* listed) {
  if (folder.size() > 200) return;
  tesra::file::ArchiveFind find;
  FileFindInfo info;
  std::string pattern = folder.empty() ? "*" : folder + "\\*";
  if (tesra::file::ArchiveFindFirst(archive, pattern.c_str(), &find, &info) != 0) return;
  if (!listed->insert(find.directory).second) return;
  while (tesra::file::ArchiveFindNext(&find, &info) == 0) {
    if (strcmp(info.name, "..") == 0 || strcmp(info.name, ".") == 0 || info.name[0] == '\0')
      continue;
    std::string path = folder.empty() ? info.name : folder + "\\" + info.name;
    if (info.directory) {
      Walk(archive, path, listed);
    } else {
      ReadMemberWhole(archive, path);
    }
  }
  // directory changes from wherever the walk left off
  tesra::file::ChangeArchiveDirectory(archive, "..");
  tesra::file::ChangeArchiveDirectory(archive, "\\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> image(data, data + size);
  QpkArchive archive;
  if (tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr) != 0) {
    if (memcmp(image.data(), data, size) != 0) abort();
    return 0;
  }
  std::set<uint32_t> listed;
  Walk(&archive, "", &listed);
  uint32_t position, length;
  tesra::file::FindMemberData(&archive, "A.TXT", &position, &length);
  tesra::file::CloseArchive(&archive);
  if (memcmp(image.data(), data, size) != 0) abort();  // the image must come back as it was
  return 0;
}
