// The archive builder on a large folder tree: every member and folder is
// found again by the reader with its parent link, and the bytes written stay
// those of the archives already in use.
#include "engine/file/archive_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/file/archive.h"
#include "tests/support/file_test_support.h"

namespace tesra::file {
namespace {

using test::CompressibleBytes;
using test::Entry;
using test::RandomBytes;

ArchiveWriterEntry Folder(const std::string& path, uint64_t time) {
  ArchiveWriterEntry entry;
  entry.path = path;
  entry.directory = true;
  entry.creationTime = time;
  entry.lastWriteTime = time + 1;
  return entry;
}

// Twelve top folders of six subfolders of eight files each, files beside
// them at every level, empty folders, folders named before and after their
// contents, names that differ only in length or case, members that pack and
// members that do not, and every entry in a scrambled order.
std::vector<ArchiveWriterEntry> ManyEntries() {
  std::vector<ArchiveWriterEntry> entries;
  uint32_t seed = 100;
  auto addFile = [&](const std::string& path) {
    ++seed;
    std::string data = seed % 3 == 0 ? RandomBytes(seed % 200, seed) : CompressibleBytes(seed % 700, seed);
    ArchiveWriterEntry entry = Entry(path, data);
    entry.creationTime = 0x01D9000000000000ull + seed;
    entry.lastWriteTime = 0x01DA000000000000ull + seed * 7;
    entries.push_back(entry);
  };
  entries.push_back(Folder("Dir5", 11));  // named before its contents
  for (int a = 0; a < 12; ++a) {
    std::string top = "Dir" + std::to_string(a);
    for (int b = 0; b < 6; ++b) {
      std::string sub = top + "/sub_" + std::string(static_cast<size_t>(b) + 1, 'x');
      for (int f = 0; f < 8; ++f)
        addFile(sub + "/File" + std::to_string(f * 13 % 8) + (f % 2 ? ".PNG" : ".txt"));
    }
    addFile(top + "/top_" + std::to_string(a) + ".bin");
  }
  entries.push_back(Folder("Dir7/sub_xxx", 12));  // named after its contents
  entries.push_back(Folder("Empty", 13));
  entries.push_back(Folder("Dir2/sub_x/Nothing/Deeper", 14));
  addFile("root.txt");
  addFile("ROOT2.txt");
  addFile("a");
  addFile("abcdefgh.ijklmnop");  // an upper-case form of whole words
  std::mt19937 random(7);
  for (size_t i = entries.size() - 1; i > 0; --i)
    std::swap(entries[i], entries[random() % (i + 1)]);
  return entries;
}

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

uint32_t DirectoryOf(QpkArchive* archive, const std::string& path) {
  archive->currentDirectory = 0;
  EXPECT_EQ(ChangeArchiveDirectory(archive, path.empty() ? "\\" : Backslashed(path).c_str()), 0) << path;
  return archive->currentDirectory;
}

TEST(ArchiveWriter, AFolderTreeWithManyEntriesIsReadBack) {
  std::vector<ArchiveWriterEntry> entries = ManyEntries();
  std::vector<uint8_t> image;
  ASSERT_TRUE(BuildArchive(entries, ArchiveWriterOptions{}, &image));
  QpkArchive archive;
  ASSERT_EQ(OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr), 0);

  // Every folder with the names it holds, folders named by files included.
  std::map<std::string, std::set<std::string>> folders{{"", {}}};
  for (const ArchiveWriterEntry& entry : entries) {
    std::string path = entry.path;
    if (entry.directory) folders[path];
    for (std::string parent = Parent(path);; path = parent, parent = Parent(path)) {
      folders[parent].insert(path.substr(parent.empty() ? 0 : parent.size() + 1));
      if (parent.empty()) break;
    }
  }
  ASSERT_GT(folders.size(), 80u);

  for (const ArchiveWriterEntry& entry : entries) {
    if (entry.directory) continue;
    ArchiveMember member;
    archive.currentDirectory = 0;
    ASSERT_EQ(OpenMember(&member, &archive, Backslashed(entry.path).c_str(), 0), 0) << entry.path;
    std::string got(entry.data.size() + 1, '\0');
    int read = ReadMember(&member, got.data(), static_cast<int>(got.size()));
    EXPECT_EQ(got.substr(0, static_cast<size_t>(read)), entry.data) << entry.path;
    EXPECT_EQ(member.info.creationTime, entry.creationTime) << entry.path;
    EXPECT_EQ(member.info.lastWriteTime, entry.lastWriteTime) << entry.path;
    CloseMember(&member);
  }

  for (const auto& [path, names] : folders) {
    // ".." leads to the folder the path names as parent.
    uint32_t directory = DirectoryOf(&archive, path);
    if (!path.empty()) {
      EXPECT_EQ(ChangeArchiveDirectory(&archive, ".."), 0) << path;
      EXPECT_EQ(archive.currentDirectory, DirectoryOf(&archive, Parent(path))) << path;
    }
    // A listing gives exactly the names the folder holds, as written.
    archive.currentDirectory = 0;
    std::string pattern = path.empty() ? "*" : Backslashed(path) + "\\*";
    ArchiveFind find;
    FileFindInfo info;
    ASSERT_EQ(ArchiveFindFirst(&archive, pattern.c_str(), &find, &info), 0) << path;
    EXPECT_EQ(find.directory, directory);
    std::set<std::string> listed;
    do {
      std::string name = info.name;
      if (name != "." && name != "..") {
        EXPECT_TRUE(listed.insert(name).second) << path << " lists " << name << " twice";
      }
    } while (ArchiveFindNext(&find, &info) == 0);
    EXPECT_EQ(listed, names) << path;
  }
  CloseArchive(&archive);
}

// FNV-1a: a short fingerprint of a whole image.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

TEST(ArchiveWriter, TheBytesWrittenStayThoseOfEarlierArchives) {
  // Recorded from the builder that wrote the archives in use; a change here
  // means archives made before no longer match what the tool makes now.
  struct Case {
    const char* what;
    ArchiveWriterOptions options;
    size_t size;
    uint64_t fingerprint;
  } cases[] = {
      {"packed where it pays", {}, 137844, 0x41169539D4479204ull},
      {"stored with the second key", {true, true, "", 932}, 226244, 0xCE8F86C88A5E1FCBull},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildArchive(ManyEntries(), c.options, &image));
    EXPECT_EQ(image.size(), c.size) << c.what;
    EXPECT_EQ(Fingerprint(image), c.fingerprint) << c.what << std::hex << " 0x" << Fingerprint(image);
  }
}

}  // namespace
}  // namespace tesra::file
