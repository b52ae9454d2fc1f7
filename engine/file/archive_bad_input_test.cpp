// Damaged archives: headers and tables whose offsets, counts or lengths are
// out of range, damaged packed members, cut and randomly changed images.
// Each must be refused or fail its lookup without reading outside the image
// (the sanitizer build watches that) and without leaking.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "engine/core/tracked_alloc.h"
#include "engine/file/archive.h"
#include "engine/tesra.h"
#include "tests/support/file_test_support.h"

namespace {

using tesra::core::LiveBlockCount;
using tesra::file::ArchiveMember;
using tesra::file::MemberInfo;
using tesra::file::QpkArchive;
using tesra::file::test::CompressibleBytes;
using tesra::file::test::Entry;
using tesra::file::test::RandomBytes;
using Bytes = std::vector<uint8_t>;

// Checks that damaged archives are refused or fail cleanly, through both the in-memory and the
// file-based openers. The damage tests build a valid image, remove its key with Toggle, change or
// cut the plain bytes, and apply the key again before opening. LayoutOf and FileEntryOf turn
// header and table numbers into image offsets for the patches. Where an archive still opens,
// WalkArchive lists and reads whatever it can reach. LiveBlockCount is sampled before the opens
// and compared at the end, so archives, members and streams have to be closed before that
// comparison.
uint32_t Get32(const Bytes& b, size_t at) {
  // The top byte is widened before its shift; as a promoted int, a byte of 128 or more would reach
  // the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The image as plain bytes (the default key undone), and back.
Bytes Toggle(Bytes image) {
  // The key is applied by XOR, so the same call removes and restores it. Position 0 ties the key
  // to the start of the image, which is why a shortened prefix can be toggled on its own.
  ArchiveKey key;
  MakeArchiveKey(nullptr, &key);
  ApplyArchiveKey(image.size(), image.data(), 0, &key);
  return image;
}

// The cases depend on this mix: random bytes for a member kept as stored, compressible bytes for a
// packed one, and a folder whose entry points into the directory table.
Bytes PlainImage() {
  return Toggle(tesra::file::test::ArchiveImage({
      Entry("stored.bin", RandomBytes(3000, 30)),
      Entry("packed.txt", CompressibleBytes(20000, 31)),
      Entry("sub/inner.txt", CompressibleBytes(500, 32)),
  }));
}

// Offsets inside a plain image, read from its header.
struct Layout {
  size_t table, fileTable, directoryTable;
};
Layout LayoutOf(const Bytes& plain) {
  size_t table = Get32(plain, 12);
  // The header counts both offsets from the start of the table block. With the block at 1000 and a
  // file table offset of 200, fileTable becomes 1200.
  return {table, table + Get32(plain, 16), table + Get32(plain, 20)};
}

// The image offset of the file entry whose upper-case name is name.
size_t FileEntryOf(const Bytes& plain, const char* name) {
  Layout layout = LayoutOf(plain);
  // 44 is the entry size from version 2 on, and the directory table marks the end of the scan. A
  // missing name records a failure and returns 0, which is not a file entry.
  for (size_t at = layout.fileTable; at + 44 <= layout.directoryTable; at += 44) {
    // Names count from the table block; the 4 bytes added below skip the word count and byte sum.
    size_t nameAt = layout.table + Get32(plain, at);
    if (strcmp(reinterpret_cast<const char*>(plain.data() + nameAt + 4), name) == 0) return at;
  }
  ADD_FAILURE() << "no entry " << name;
  return 0;
}

// Opens every member the archive lists (directories walked through finds,
// each directory entry once, since damage may make one its own descendant)
// and reads it whole. Returns the number of members read.
int WalkArchive(QpkArchive* archive, const std::string& folder, std::set<uint32_t>* listed = nullptr) {
  // The outermost call owns the set, and recursive calls share it through listed.
  std::set<uint32_t> first;
  if (!listed) listed = &first;
  if (folder.size() > 200) return 0;
  tesra::file::ArchiveFind find;
  FileFindInfo info;
  std::string pattern = folder.empty() ? "*" : folder + "\\*";
  if (tesra::file::ArchiveFindFirst(archive, pattern.c_str(), &find, &info) != 0) return 0;
  // The set holds directory entry offsets, not paths, so a folder damaged to point at its own
  // ancestor is recognised under its new path and the recursion ends.
  if (!listed->insert(find.directory).second) return 0;
  int members = 0;
  while (tesra::file::ArchiveFindNext(&find, &info) == 0) {
    // ArchiveFindFirst has already delivered the "." entry, so ".." is the one left to skip;
    // following it would climb back to the parent.
    if (strcmp(info.name, "..") == 0) continue;
    std::string path = folder.empty() ? info.name : folder + "\\" + info.name;
    if (info.directory) {
      members += WalkArchive(archive, path, listed);
      continue;
    }
    ArchiveMember member;
    // In a damaged archive a listed member may fail to open. It is skipped and not counted.
    if (tesra::file::OpenMember(&member, archive, path.c_str(), 0) != 0) continue;
    char buffer[4096];
    while (tesra::file::ReadMember(&member, buffer, sizeof buffer) > 0) {
    }
    // Repositions after the full read and reads again, so damaged members go through seeking too.
    // The results are ignored, since here only the memory accesses matter.
    tesra::file::SeekMember(&member, -3, 2);
    tesra::file::ReadMember(&member, buffer, 10);
    tesra::file::CloseMember(&member);
    ++members;
  }
  return members;
}

// The header cases sit at or just beyond a limit. A table start of 2^32 - tableSize + 1 plus
// tableSize gives 2^32 + 1, which 32-bit arithmetic would see as 1. A directory table at tableSize
// - 8 leaves 8 bytes for a root entry that takes 16.
TEST(ArchiveBadInput, HeadersOutOfRangeAreRefusedAndTheImageKept) {
  const Bytes plain = PlainImage();
  Layout layout = LayoutOf(plain);
  uint32_t tableSize = Get32(plain, 4);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
  } cases[] = {
      {"magic", [](Bytes& b) { b[1] = 'Q'; }},
      {"version 5", [](Bytes& b) { b[2] = 5; }},
      {"table size huge", [](Bytes& b) { Put32(b, 4, 0xFFFFFFF0u); }},
      {"table one byte past the end",
       [&](Bytes& b) { Put32(b, 4, static_cast<uint32_t>(b.size() - layout.table + 1)); }},
      {"table start huge", [](Bytes& b) { Put32(b, 12, 0xFFFFFFFFu); }},
      {"table start plus size wraps", [&](Bytes& b) { Put32(b, 12, 0x100000000ull - tableSize + 1); }},
      {"data start past the end", [](Bytes& b) { Put32(b, 8, static_cast<uint32_t>(b.size() + 1)); }},
      {"file table past the table", [&](Bytes& b) { Put32(b, 16, tableSize + 1); }},
      {"directory table without a root", [&](Bytes& b) { Put32(b, 20, tableSize - 8); }},
      {"directory table huge", [](Bytes& b) { Put32(b, 20, 0xFFFFFFF8u); }},
  };
  uint32_t before = LiveBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes changed = plain;
    c.change(changed);
    Bytes image = Toggle(changed);
    // A refused open must hand the caller's buffer back unchanged, with the key still applied, so
    // the image is compared with this copy.
    Bytes copy = image;
    QpkArchive archive;
    EXPECT_EQ(tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr), -1);
    EXPECT_EQ(image, copy);
    tesra::file::test::MakeFile("bad.qpk", std::string(image.begin(), image.end()));
    EXPECT_EQ(tesra::file::OpenArchive("bad.qpk"), -1);
    EXPECT_EQ(StreamOpen("bad/stored.bin", 0, 1, 0), 0u);
  }
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 0);
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(ArchiveBadInput, TableEntriesOutOfRangeFailTheirLookups) {
  const Bytes plain = PlainImage();
  Layout layout = LayoutOf(plain);
  size_t stored = FileEntryOf(plain, "STORED.BIN");
  size_t packed = FileEntryOf(plain, "PACKED.TXT");
  size_t sub = FileEntryOf(plain, "SUB");
  size_t root = layout.directoryTable;
  size_t table = layout.table;
  size_t tableSize = Get32(plain, 4);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    const char* path;  // must now fail to open
  } cases[] = {
      {"root entry count huge", [&](Bytes& b) { Put32(b, root + 8, 0x7FFFFFFFu); }, "stored.bin"},
      {"root first entry past the table", [&](Bytes& b) { Put32(b, root + 12, 0xFFFFFF00u); }, "stored.bin"},
      {"name offset past the table",
       [&](Bytes& b) { Put32(b, stored, static_cast<uint32_t>(tableSize - 2)); }, "stored.bin"},
      {"name length past the table",
       [&](Bytes& b) {
         // Sets the 16-bit word count to 65535, which claims 262140 bytes of upper-case name and
         // runs past the table block.
         size_t name = table + Get32(b, stored);
         b[name] = 0xFF;
         b[name + 1] = 0xFF;
       },
       "stored.bin"},
      {"stored data past the end", [&](Bytes& b) { Put32(b, stored + 32, 0xFFFFFF00u); }, "stored.bin"},
      {"stored size past the end", [&](Bytes& b) { Put32(b, stored + 36, 0x7FFFFFF0u); }, "stored.bin"},
      {"stored size beyond 2 GiB", [&](Bytes& b) { Put32(b, stored + 36, 0x80000001u); }, "stored.bin"},
      {"packed size past the end", [&](Bytes& b) { Put32(b, packed + 40, 0xFFFFFFFEu); }, "packed.txt"},
      {"packed size below its header", [&](Bytes& b) { Put32(b, packed + 40, 8); }, "packed.txt"},
      {"unpacked size the data cannot reach", [&](Bytes& b) { Put32(b, packed + 36, 0x7FFFFFF0u); },
       "packed.txt"},
      {"unpacked size larger than stated inside",
       [&](Bytes& b) {
         // Packed data begins with its unpacked size. Raising that and the entry's size together
         // keeps the two in agreement, so only unpacking can reveal that the tokens give one byte
         // less.
         size_t data = Get32(b, 8) + Get32(b, packed + 32);
         Put32(b, data, Get32(b, data) + 1);
         Put32(b, packed + 36, Get32(b, packed + 36) + 1);
       },
       "packed.txt"},
      {"packed data damaged",
       [&](Bytes& b) {
         size_t data = Get32(b, 8) + Get32(b, packed + 32);
         Put32(b, data, Get32(b, data) - 1);  // stated size below what the tokens give
       },
       "packed.txt"},
      {"subfolder entry past the table", [&](Bytes& b) { Put32(b, sub + 32, 0xFFFFFFF0u); }, "sub\\inner.txt"},
      {"subfolder first entry past the table",
       [&](Bytes& b) { Put32(b, layout.directoryTable + Get32(b, sub + 32) + 12, 0xFFFFFFF0u); },
       "sub\\inner.txt"},
  };
  uint32_t before = LiveBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes changed = plain;
    c.change(changed);
    Bytes image = Toggle(changed);
    QpkArchive archive;
    ASSERT_EQ(tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr), 0);
    ArchiveMember member;
    EXPECT_EQ(tesra::file::OpenMember(&member, &archive, c.path, 0), -1);
    // The other members must still be walkable without reading outside the image; the count is
    // ignored because it differs by case.
    WalkArchive(&archive, "");
    tesra::file::CloseArchive(&archive);
    // the same through the stream table from a file
    tesra::file::test::MakeFile("bad.qpk", std::string(image.begin(), image.end()));
    std::string path = std::string("bad/") + c.path;
    EXPECT_EQ(StreamOpen(path.c_str(), 0, 1, 0), 0u);
    // The stream open went through bad.qpk, which the next round writes anew, so an archive left
    // idle must not be carried over or counted as a live block.
    ReleaseIdleArchives();
  }
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(ArchiveBadInput, DamagedPackedDataReadAsynchronouslyReadsNothing) {
  Bytes plain = PlainImage();
  size_t packed = FileEntryOf(plain, "PACKED.TXT");
  size_t data = Get32(plain, 8) + Get32(plain, packed + 32);
  Put32(plain, data, Get32(plain, data) - 1);
  // Lowered together with the size in the packed header, so the two still agree and the mismatch
  // appears only during unpacking.
  Put32(plain, packed + 36, Get32(plain, packed + 36) - 1);
  Bytes image = Toggle(plain);
  tesra::file::test::MakeFile("bad.qpk", std::string(image.begin(), image.end()));
  uint32_t before = LiveBlockCount();
  StreamHandle h = StreamOpen("bad/packed.txt", 0, 1, 1);
  ASSERT_NE(h, 0u);  // the damage shows when the read has finished
  char buffer[16];
  EXPECT_EQ(StreamRead(buffer, 1, sizeof buffer, h), 0u);
  // The failure is reported as -1, and the handle must still close normally afterwards.
  EXPECT_EQ(StreamEof(h), -1);
  EXPECT_EQ(StreamClose(h), 0);
  EXPECT_EQ(StreamOpen("bad/packed.txt", 0, 1, 0), 0u);
  ReleaseIdleArchives();
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(ArchiveBadInput, CutImagesAreRefusedOrFailTheirLookups) {
  const Bytes plain = Toggle(tesra::file::test::ArchiveImage({
      Entry("a.txt", CompressibleBytes(900, 33)),
      Entry("d/b.bin", RandomBytes(200, 34)),
  }));
  uint32_t before = LiveBlockCount();
  // Tries each prefix from the empty image up to one byte short of the whole. Whether a prefix
  // opens is left open; it must only be handled without a bad read or a leak.
  for (size_t length = 0; length < plain.size(); ++length) {
    Bytes image = Toggle(Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(length)));
    QpkArchive archive;
    if (tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr) == 0) {
      WalkArchive(&archive, "");
      tesra::file::CloseArchive(&archive);
    }
  }
  EXPECT_EQ(LiveBlockCount(), before);
}

TEST(ArchiveBadInput, RandomlyChangedImagesNeverLeaveTheImage) {
  const Bytes plain = Toggle(tesra::file::test::ArchiveImage({
      Entry("a.txt", CompressibleBytes(2000, 35)),
      Entry("d/b.bin", RandomBytes(300, 36)),
      Entry("d/e/c.txt", CompressibleBytes(700, 37)),
  }));
  // The fixed seed makes each run produce the same 3000 images, so a failing round can be
  // repeated.
  std::mt19937 random(38);
  uint32_t before = LiveBlockCount();
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes changed = plain;
    int changes = static_cast<int>(random() % 4) + 1;
    for (int i = 0; i < changes; ++i) {
      size_t at = random() % changed.size();
      // Half the changes replace a whole byte and half flip a single bit, which keeps a number
      // close to its valid value more often.
      changed[at] = random() % 2 ? static_cast<uint8_t>(random())
                                 : static_cast<uint8_t>(changed[at] ^ (1u << (random() % 8)));
    }
    Bytes image = Toggle(changed);
    Bytes copy = image;
    QpkArchive archive;
    if (tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr) == 0) {
      ++opened;
      WalkArchive(&archive, "");
      tesra::file::CloseArchive(&archive);
    }
    // Holds for refused and opened archives alike: whatever opening does to the caller's buffer
    // must be undone once CloseArchive returns.
    ASSERT_EQ(image, copy);
  }
  // Guards the test itself: if nearly all images were refused at the header, the table and data
  // code would hardly run.
  EXPECT_GT(opened, 100);
  EXPECT_EQ(LiveBlockCount(), before);
}

// Confirms that WalkArchive really reaches members, since the damage tests ignore its count. The
// result is 3 because the folder is walked but not counted.
TEST(ArchiveBadInput, AnIntactImageWalksEveryMember) {
  Bytes image = Toggle(PlainImage());
  QpkArchive archive;
  ASSERT_EQ(tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr), 0);
  EXPECT_EQ(WalkArchive(&archive, ""), 3);
  tesra::file::CloseArchive(&archive);
}

}  // namespace
