// Finds in a folder on disk and in an archive directory holding the same
// names list the same names: both use the one wildcard rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/tracked_alloc.h"
#include "engine/file/archive.h"
#include "engine/tesra.h"
#include "tests/support/file_test_support.h"

namespace {

using tesra::file::test::Entry;
using tesra::file::test::MakeFile;
using tesra::file::test::WriteArchive;
using Names = std::vector<std::string>;

// The names a find lists, "." and ".." left out (an archive lists them
// whatever the pattern), in byte order.
Names Found(const std::string& pattern) {
  Names names;
  FileFindInfo info;
  int find = StreamFindFirst(pattern.c_str(), &info);
  if (find == -1) return names;
  do {
    std::string name = info.name;
    if (name != "." && name != "..") names.push_back(name);
  } while (StreamFindNext(find, &info) == 0);
  EXPECT_EQ(StreamFindClose(find), 0);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StreamFindAgreement, FoldersAndArchivesMatchNamesByOneRule) {
  uint32_t before = tesra::core::LiveBlockCount();
  // 0x83 0x41 and 0x83 0x61 are katakana whose second bytes are 'A' and 'a'.
  const char* names[] = {"two.png", "Three.TXT", "readme", "\x83\x41.png", "x\x83\x61.bin"};
  std::vector<tesra::file::ArchiveWriterEntry> entries;
  for (const char* name : names) {
    MakeFile(std::string("plain/") + name, name);
    entries.push_back(Entry(name, name));
  }
  WriteArchive("packed.qpk", entries);

  struct Case {
    const char* pattern;
    Names expected;
  } cases[] = {
      {"*", {"Three.TXT", "readme", "two.png", "x\x83\x61.bin", "\x83\x41.png"}},
      {"*.PNG", {"two.png", "\x83\x41.png"}},
      {"T*", {"Three.TXT", "two.png"}},
      {"*E", {"readme"}},
      {"t?o.png", {"two.png"}},
      // No pattern byte meets the second byte of a double-byte character.
      {"*A*", {"readme"}},
      // '?' takes a double-byte character whole.
      {"?.png", {"\x83\x41.png"}},
      {"x?.bin", {"x\x83\x61.bin"}},
      {"\x83\x41*", {"\x83\x41.png"}},
      {"*.bmp", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(std::string("plain/") + c.pattern), c.expected) << "folder: " << c.pattern;
    EXPECT_EQ(Found(std::string("packed/") + c.pattern), c.expected) << "archive: " << c.pattern;
  }
  ReleaseIdleArchives();
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 0);
  EXPECT_EQ(tesra::core::LiveBlockCount(), before);
}

}  // namespace
