// Archives standing in for folders: opening members through the stream
// table, the candidate archive names, keys, archives in memory, directory
// changes and finds inside archives.
#include "engine/file/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "engine/core/tracked_alloc.h"
#include "engine/file/stream_table.h"
#include "engine/tesra.h"
#include "tests/support/file_test_support.h"

namespace {

using tesra::core::LiveBlockCount;
using tesra::file::ArchiveWriterEntry;
using tesra::file::ArchiveWriterOptions;
using tesra::file::test::CompressibleBytes;
using tesra::file::test::Entry;
using tesra::file::test::MakeFile;
using tesra::file::test::RandomBytes;
using tesra::file::test::WriteArchive;

// The game's kind of folder: pictures, a packed and a stored member, a
// subfolder and an empty file.
std::vector<ArchiveWriterEntry> PicsEntries() {
  // Tests take entries 0, 1 and 4 by index and the find test lists the folders in full, so a
  // change to the order or the names here must be followed there.
  return {
      Entry("a.png", RandomBytes(5000, 20)),                    // stored: random bytes do not pack
      Entry("Player/Body.png", CompressibleBytes(100000, 21)),  // packed
      Entry("Player/Deeper/x.txt", "deep"),
      Entry("empty.bin", ""),
      Entry("readme.txt", CompressibleBytes(300, 22)),
  };
}

// Reads until a call returns 0, so it works for any size: the 5000 bytes of a.png take five full
// chunks and one empty read.
std::string ReadAll(StreamHandle h) {
  std::string out;
  char chunk[1000];
  size_t n;
  while ((n = StreamRead(chunk, 1, sizeof chunk, h)) > 0) {
    while (StreamIdleCheck(h) != 1) tesra::platform::SleepMs(0);
    // Appended only after the idle check reports 1, because an asynchronous read may return its
    // count before the chunk is filled.
    out.append(chunk, n);
  }
  return out;
}

std::string ReadPath(const char* path, int asynchronous = 0) {
  StreamHandle h = StreamOpen(path, 0, 1, asynchronous);
  // A marker of its own, so that a failed open cannot be taken for an empty member, which reads as
  // "".
  if (h == 0) return "<missing>";
  std::string out = ReadAll(h);
  StreamClose(h);
  return out;
}

// Every test here also checks for leaks: the live block count taken before the test must be
// reached again after it.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { before_ = LiveBlockCount(); }
  void TearDown() override {
    // Archives stay open after their last member closes, so they are released before counting. An
    // archive still open after this is held by a stream or find the test did not close.
    ReleaseIdleArchives();
    EXPECT_EQ(tesra::file::OpenArchiveCount(), 0);
    EXPECT_EQ(LiveBlockCount(), before_);
  }
  uint32_t before_ = 0;
};

TEST_F(ArchiveTest, AnArchiveStandsInForItsFolderWhateverTheCase) {
  auto entries = PicsEntries();
  for (const char* archiveName : {"pics.qpk", "PICS.QPK"}) {
    SCOPED_TRACE(archiveName);
    // Where file names are case-sensitive these are two different files, and the first round's
    // archive would otherwise still be there in the second.
    std::filesystem::remove_all("pics.qpk");
    std::filesystem::remove_all("PICS.QPK");
    WriteArchive(archiveName, entries);
    for (int asynchronous : {0, 1}) {
      EXPECT_EQ(ReadPath("pics/a.png", asynchronous), entries[0].data);
      EXPECT_EQ(ReadPath("PICS\\player\\BODY.PNG", asynchronous), entries[1].data);
      EXPECT_EQ(ReadPath("pics/Player/Deeper/X.TXT", asynchronous), "deep");
      EXPECT_EQ(ReadPath("./pics/../pics/empty.bin", asynchronous), "");
      // An absolute path has to lead to the same archive as the relative ones.
      EXPECT_EQ(ReadPath((tesra::testing::WorkingFolder() + "/pics/readme.txt").c_str(), asynchronous),
                entries[4].data);
    }
    EXPECT_EQ(ReadPath("pics/Player"), "<missing>");  // a folder is no member
    EXPECT_EQ(ReadPath("pics/nothing.png"), "<missing>");
    // The different spellings and the failed opens above all went through one shared archive, not
    // one each.
    EXPECT_EQ(tesra::file::OpenArchiveCount(), 1);
    // Closes the archive so that the next round has to find the other file name afresh.
    ReleaseIdleArchives();
  }
}

// Once an archive exists it answers for its whole folder: a plain file beside it is neither a
// fallback for a missing member nor a replacement for a present one.
TEST_F(ArchiveTest, AMemberMissingFromAnExistingArchiveIsNotReadFromAPlainFile) {
  WriteArchive("pics.qpk", PicsEntries());
  MakeFile("pics/missing.txt", "plain");
  MakeFile("pics/a.png", "plain a");
  EXPECT_EQ(ReadPath("pics/missing.txt"), "<missing>");
  EXPECT_NE(ReadPath("pics/a.png"), "plain a");
  // after a failed member open the archive is not held by anyone
  EXPECT_EQ(tesra::file::ArchiveReferenceCount(0), 0);
  // files outside the archive's folder are plain files
  MakeFile("other/b.txt", "bee");
  EXPECT_EQ(ReadPath("other/b.txt"), "bee");
}

TEST_F(ArchiveTest, TheArchiveOfTheOutermostFolderIsFoundFirst) {
  WriteArchive("a.qpk", {Entry("b/c.txt", "outer")});
  WriteArchive("a/b.qpk", {Entry("c.txt", "inner")});
  EXPECT_EQ(ReadPath("a/b/c.txt"), "outer");
  // The archive is still open after the read above, so removing its file is followed by a release,
  // which makes the next read look for it again.
  std::filesystem::remove("a.qpk");
  ReleaseIdleArchives();
  // the remembered a.qpk is gone: the walk goes on to a/b.qpk
  EXPECT_EQ(ReadPath("a/b/c.txt"), "inner");
  // With neither an archive nor a plain file on the way, the open fails.
  EXPECT_EQ(ReadPath("x/y.txt"), "<missing>");
  EXPECT_EQ(ReadPath("A\\B\\C.TXT"), "inner");
}

TEST_F(ArchiveTest, FullPathsAreAbsoluteUpperCaseAndResolved) {
  std::string cwd = tesra::testing::WorkingFolder();
  std::string upper = cwd;
  // Builds the expected prefix in the form MakeFullPath returns: a to z raised, slashes turned
  // into backslashes.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  struct Case {
    const char* path;
    std::string expected;
  } cases[] = {
      {"pics/Player/Body.png", upper + "\\PICS\\PLAYER\\BODY.PNG"},
      {"pics\\.\\x\\..\\y", upper + "\\PICS\\Y"},
      {"/abs/Path", "\\ABS\\PATH"},
      {"\\\\server\\share", "\\SERVER\\SHARE"},
      {"/..", "\\"},
      {"C:foo", upper + "\\C:FOO"},
      {"a//b/", upper + "\\A\\B"},
      {"\x82\x60\x5C"
       "a",
       upper + "\\\x82\x60\x5C"
               "A"},  // a trail byte equal to '\' stays in its character
  };
  char out[tesra::file::kFullPathSize];
  // The cases cover dropped "." parts, ".." taking back the part before it but stopping at the
  // root, doubled and trailing separators, and "C:" treated as an ordinary name rather than a
  // drive.
  for (const Case& c : cases) {
    ASSERT_EQ(tesra::file::MakeFullPath(c.path, out), 0) << c.path;
    EXPECT_EQ(std::string(out), c.expected) << c.path;
  }
  // No path at all gives the working folder, without a separator at the end.
  ASSERT_EQ(tesra::file::MakeFullPath(nullptr, out), 0);
  EXPECT_EQ(std::string(out), upper);
  // Past the longest path the system takes.
  std::string tooLong(tesra::file::kFullPathSize + 40, 'x');
  EXPECT_EQ(tesra::file::MakeFullPath(tooLong.c_str(), out), -1);
}

TEST_F(ArchiveTest, ArchivesWithTheSecondKeyOpenAndOtherKeysDoNot) {
  ArchiveWriterOptions second;
  second.secondKey = true;
  WriteArchive("pics.qpk", PicsEntries(), second);
  EXPECT_EQ(ReadPath("pics/Player/Deeper/x.txt"), "deep");
  // The same file name is written again below, so the open archive has to go first or its old
  // contents could answer.
  ReleaseIdleArchives();
  ArchiveWriterOptions other;
  other.keyText = "another key";
  WriteArchive("pics.qpk", PicsEntries(), other);
  EXPECT_EQ(ReadPath("pics/Player/Deeper/x.txt"), "<missing>");
  // An archive that opens with neither key must not stay behind in the list of open archives.
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 0);
}

TEST_F(ArchiveTest, KeysDifferPerPositionAndUndoThemselves) {
  ArchiveKey standard, text, longText;
  MakeArchiveKey(nullptr, &standard);
  MakeArchiveKey("ab", &text);
  MakeArchiveKey("abcdefghijklmnop", &longText);
  ArchiveKey cut;
  MakeArchiveKey("abcdefghijkl", &cut);
  EXPECT_EQ(memcmp(longText.bytes, cut.bytes, 12), 0);  // only 12 text bytes count
  std::set<unsigned char> distinct(standard.bytes, standard.bytes + 12);
  EXPECT_EQ(distinct.size(), 12u);  // one fill byte, twelve different key bytes
  ArchiveKey empty;
  // Empty text counts as no text and gives the standard key.
  MakeArchiveKey("", &empty);
  EXPECT_EQ(memcmp(empty.bytes, standard.bytes, 12), 0);
  std::string data = RandomBytes(100, 23);
  std::string keyed = data;
  ApplyArchiveKey(keyed.size(), keyed.data(), 5, &text);
  EXPECT_NE(keyed, data);
  // a piece combined on its own matches the same piece of the whole
  std::string piece = data.substr(40, 30);
  // The piece starts 40 bytes into data that was keyed from position 5, hence 45. Member reads
  // depend on this, since they start anywhere in the archive file.
  ApplyArchiveKey(piece.size(), piece.data(), 45, &text);
  EXPECT_EQ(piece, keyed.substr(40, 30));
  // Applying the key again at the same position removes it, so one function serves both the writer
  // and the readers.
  ApplyArchiveKey(keyed.size(), keyed.data(), 5, &text);
  EXPECT_EQ(keyed, data);
}

// Runs the same steps on a stored and a packed member, each with and without asynchronous reads,
// because ReadMember takes a different path for each kind.
TEST_F(ArchiveTest, MemberReadsAndSeeksClampToTheMember) {
  auto entries = PicsEntries();
  WriteArchive("pics.qpk", entries);
  struct Case {
    const char* path;
    size_t index;
    int asynchronous;
  } cases[] = {{"pics/a.png", 0, 0},
               {"pics/a.png", 0, 1},
               {"pics/player/body.png", 1, 0},
               {"pics/player/body.png", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.asynchronous ? " async" : ""));
    const std::string& data = entries[c.index].data;
    int size = static_cast<int>(data.size());
    StreamHandle h = StreamOpen(c.path, 0, 1, c.asynchronous);
    ASSERT_NE(h, 0u);
    // Four bytes before the end, so the read of 10 below is cut to 4.
    ASSERT_EQ(StreamSeek(h, -4, 2), 0);
    char buffer[10];
    EXPECT_EQ(StreamRead(buffer, 1, 10, h), 4u);
    EXPECT_EQ(StreamTell(h), size);  // waits for a pending read
    EXPECT_EQ(std::string(buffer, 4), data.substr(data.size() - 4));
    // Reaching the end is not yet the end state; only the next read, which finds nothing left,
    // sets it.
    EXPECT_EQ(StreamEof(h), 0);
    EXPECT_EQ(StreamRead(buffer, 1, 10, h), 0u);
    EXPECT_EQ(StreamEof(h), -1);
    // Seeking before the start lands on 0 and still succeeds; it also clears the end state.
    EXPECT_EQ(StreamSeek(h, -5, 0), 0);
    EXPECT_EQ(StreamTell(h), 0);
    EXPECT_EQ(StreamEof(h), 0);
    EXPECT_EQ(StreamSeek(h, size + 5, 0), 0);
    EXPECT_EQ(StreamTell(h), size);
    EXPECT_EQ(StreamSeek(h, 100, 1), 0);
    EXPECT_EQ(StreamTell(h), size);
    // 9 is not a known origin, so the seek fails and leaves the position alone.
    EXPECT_EQ(StreamSeek(h, 0, 9), -1);
    // item reads return whole items of the bytes read
    ASSERT_EQ(StreamSeek(h, -6, 2), 0);
    // Six bytes are left, which make one whole item of 4. The two spare bytes are consumed as
    // well, so the position ends up at the member's size.
    EXPECT_EQ(StreamRead(buffer, 4, 2, h), 1u);
    EXPECT_EQ(StreamTell(h), size);
    // reads at every place, alternating with a second member of the archive
    StreamHandle other = StreamOpen("pics/readme.txt", 0, 1, c.asynchronous);
    ASSERT_NE(other, 0u);
    // Both members share one archive file, so each read must find its own place whatever the other
    // did. The last start, size - 11, still leaves enough for a full read of 10.
    for (int at : {0, 1, size / 3, size - 11}) {
      ASSERT_EQ(StreamSeek(h, at, 0), 0);
      char o[3];
      // Takes 3 bytes a round, 12 in all, so the 300-byte member never runs out.
      ASSERT_EQ(StreamRead(o, 1, 3, other), 3u);
      ASSERT_EQ(StreamRead(buffer, 1, 10, h), 10u);
      EXPECT_EQ(StreamIdleCheck(other), 1);
      while (StreamIdleCheck(h) != 1) tesra::platform::SleepMs(0);
      EXPECT_EQ(std::string(buffer, 10), data.substr(static_cast<size_t>(at), 10)) << at;
    }
    StreamClose(other);
    StreamClose(h);
  }
}

// Opening removes the key inside the caller's buffer and closing puts it back, so the image must
// match its copy once the archive is closed.
TEST_F(ArchiveTest, AnArchiveInMemoryIsUnchangedAfterOpenAndClose) {
  auto entries = PicsEntries();
  for (bool secondKey : {false, true}) {
    ArchiveWriterOptions options;
    options.secondKey = secondKey;
    std::vector<uint8_t> image = tesra::file::test::ArchiveImage(entries, options);
    std::vector<uint8_t> copy = image;
    tesra::file::QpkArchive archive;
    ASSERT_EQ(tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr), 0);
    EXPECT_NE(image, copy);  // plain while open
    for (size_t i = 0; i < entries.size(); ++i) {
      tesra::file::ArchiveMember member;
      ASSERT_EQ(tesra::file::OpenMember(&member, &archive, entries[i].path.c_str(), 0), 0)
          << entries[i].path;
      // Ten bytes longer than the member, so the read also has to stop at the member's end.
      std::string got(entries[i].data.size() + 10, '\0');
      int n = tesra::file::ReadMember(&member, got.data(), static_cast<int>(got.size()));
      EXPECT_EQ(got.substr(0, static_cast<size_t>(n)), entries[i].data);
      tesra::file::CloseMember(&member);
    }
    uint32_t position, size;
    ASSERT_EQ(tesra::file::FindMemberData(&archive, "player\\deeper\\X.TXT", &position, &size), 0);
    EXPECT_EQ(size, 4u);
    // Read straight from the image, which works because this member is stored: a packed form would
    // carry two 32-bit sizes and could not be shorter than 4 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tesra::file::ArchiveImage(&archive)) + position, 4),
              "deep");
    tesra::file::CloseArchive(&archive);
    EXPECT_EQ(image, copy);
  }
  // A buffer that is refused must come back as it was, even if keys were tried on it.
  std::vector<uint8_t> notArchive(100, 7);
  std::vector<uint8_t> copy = notArchive;
  tesra::file::QpkArchive archive;
  EXPECT_EQ(tesra::file::OpenArchiveInMemory(&archive, notArchive.data(), notArchive.size(), nullptr), -1);
  EXPECT_EQ(notArchive, copy);
}

// The steps run on one archive and build on each other: each path is taken from the directory the
// previous step reached. Finding a member known to be there shows which directory that is.
TEST_F(ArchiveTest, DirectoriesChangeInsideAnArchive) {
  std::vector<uint8_t> image = tesra::file::test::ArchiveImage(PicsEntries());
  tesra::file::QpkArchive archive;
  ASSERT_EQ(tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr), 0);
  tesra::file::MemberInfo info;
  struct Step {
    const char* path;
    int result;
    const char* member;  // found from the directory reached
  } steps[] = {
      {".", 0, "a.png"},
      {"..", -1, "a.png"},
      {"player", 0, "body.png"},
      {".", 0, "body.png"},
      {"deeper", 0, "x.txt"},
      {"..", 0, "Body.png"},
      {"\\", 0, "a.png"},
      {"PLAYER/DEEPER", 0, "x.txt"},
      {"/", 0, "readme.txt"},
      {"player\\missing\\deeper", -1, "body.png"},  // stops where the walk failed
      {"/player/deeper", 0, "x.txt"},
      {"a.png", -1, "x.txt"},  // a file is no directory
  };
  for (const Step& step : steps) {
    EXPECT_EQ(tesra::file::ChangeArchiveDirectory(&archive, step.path), step.result) << step.path;
    EXPECT_EQ(tesra::file::FindMember(&archive, step.member, &info), 0) << step.path;
  }
  // member paths are relative to the current directory, which they keep
  archive.currentDirectory = 0;
  EXPECT_EQ(tesra::file::FindMember(&archive, "player/deeper/x.txt", &info), 0);
  EXPECT_EQ(archive.currentDirectory, 0u);
  // The lookup above went through player without moving into it, so a path that starts at deeper
  // is not found from the root.
  EXPECT_EQ(tesra::file::FindMember(&archive, "deeper/x.txt", &info), -1);
  // A path that ends in a folder, with or without a separator, is not a member.
  EXPECT_EQ(tesra::file::FindMember(&archive, "player/", &info), -1);
  EXPECT_EQ(tesra::file::FindMember(&archive, "PLAYER", &info), -1);
  tesra::file::CloseArchive(&archive);
}

TEST_F(ArchiveTest, NamesCompareIgnoringOnlyAToZCase) {
  std::vector<uint8_t> image = tesra::file::test::ArchiveImage({Entry("\xC4rger.txt", "umlaut"),
                                                                Entry("\x82\x60x.txt", "wide"),
                                                                Entry("mIxEd.TXT", "m")});
  tesra::file::QpkArchive archive;
  ASSERT_EQ(tesra::file::OpenArchiveInMemory(&archive, image.data(), image.size(), nullptr), 0);
  tesra::file::MemberInfo info;
  EXPECT_EQ(tesra::file::FindMember(&archive, "\xC4RGER.TXT", &info), 0);
  EXPECT_EQ(tesra::file::FindMember(&archive, "\xE4rger.txt", &info), -1);  // not a-z: exact only
  // The two leading bytes must match exactly, while the letter after them still ignores case.
  EXPECT_EQ(tesra::file::FindMember(&archive, "\x82\x60X.TXT", &info), 0);
  EXPECT_EQ(tesra::file::FindMember(&archive, "\x82\x80x.txt", &info), -1);
  EXPECT_EQ(tesra::file::FindMember(&archive, "mixed.txt", &info), 0);
  tesra::file::CloseArchive(&archive);
}

// Lists a find in its own order and marks folders with "/", so one string comparison checks both
// name and kind. A find that does not start gives an empty list.
std::vector<std::string> FindAll(const char* pattern) {
  std::vector<std::string> names;
  FileFindInfo info;
  int find = StreamFindFirst(pattern, &info);
  if (find == -1) return names;
  // StreamFindFirst has already filled in the first entry, so it is taken before asking for the
  // next.
  do {
    names.push_back(std::string(info.name) + (info.directory ? "/" : ""));
  } while (StreamFindNext(find, &info) == 0);
  EXPECT_EQ(StreamFindClose(find), 0);
  return names;
}

TEST_F(ArchiveTest, FindsListArchiveDirectoriesWithWildcards) {
  auto entries = PicsEntries();
  // 2024-02-03 09:05:07 UTC as a file time
  uint64_t fileTime = (1706951107ull * 10000000ull) + 116444736000000000ull;
  // Only a.png gets times; the single find further down reads them back.
  entries[0].lastWriteTime = fileTime;
  entries[0].creationTime = fileTime;
  WriteArchive("pics.qpk", entries);
  using Names = std::vector<std::string>;
  // The "./" entry comes first whatever the pattern, and "../" follows only below the archive's
  // root. A missing folder gives nothing at all, not even "./".
  struct Case {
    const char* pattern;
    Names expected;
  } cases[] = {
      // in the archive's order: by upper-case name
      {"pics/*", {"./", "a.png", "empty.bin", "Player/", "readme.txt"}},
      {"pics/*.PNG", {"./", "a.png"}},
      {"pics/player/*", {"./", "../", "Body.png", "Deeper/"}},
      {"PICS\\PLAYER\\b?DY.*", {"./", "../", "Body.png"}},
      {"pics/*E*", {"./", "empty.bin", "Player/", "readme.txt"}},
      {"pics/missing/*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAll(c.pattern), c.expected) << c.pattern;

  FileFindInfo info;
  int find = StreamFindFirst("pics/A.PNG", &info);
  ASSERT_NE(find, -1);
  // The first result is the "./" entry, so the file itself comes with the second call.
  ASSERT_EQ(StreamFindNext(find, &info), 0);
  EXPECT_STREQ(info.name, "a.png");
  EXPECT_EQ(info.sizeLow, 5000u);
  time_t seconds = 1706951107;
  tm local{};
  // Find results carry local time, so the expected fields are worked out in the zone of the
  // machine running the test.
  localtime_r(&seconds, &local);
  EXPECT_EQ(info.lastWriteTime.year, local.tm_year + 1900);
  EXPECT_EQ(info.lastWriteTime.month, local.tm_mon + 1);
  EXPECT_EQ(info.lastWriteTime.day, local.tm_mday);
  EXPECT_EQ(info.lastWriteTime.hour, local.tm_hour);
  EXPECT_EQ(info.lastWriteTime.minute, 5);
  EXPECT_EQ(info.lastWriteTime.second, 7);
  EXPECT_EQ(info.creationTime.second, 7);
  // a running find holds the archive until it is closed
  ReleaseIdleArchives();
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 1);
  // Closing drops the find's hold on the archive; without it the release in TearDown would leave
  // one open.
  StreamFindClose(find);
}

TEST_F(ArchiveTest, ArchivesStayOpenUntilReleasedAndAreSharedByTheirMembers) {
  WriteArchive("pics.qpk", PicsEntries());
  StreamHandle a = StreamOpen("pics/a.png", 0, 1, 0);
  StreamHandle b = StreamOpen("pics/readme.txt", 0, 1, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 1);
  EXPECT_EQ(tesra::file::ArchiveReferenceCount(0), 2);
  // Has no effect here, because both members still hold the archive.
  ReleaseIdleArchives();
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 1);
  StreamClose(a);
  StreamClose(b);
  EXPECT_EQ(tesra::file::ArchiveReferenceCount(0), 0);
  // Dropping the last reference does not close the archive; only the release below does.
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 1);
  ReleaseIdleArchives();
  EXPECT_EQ(tesra::file::OpenArchiveCount(), 0);
}

// Makes allocations fail at later and later points of the open until one gets through, so each
// step's clean-up is exercised. Every round must end with the block count it began with.
TEST_F(ArchiveTest, FailedAllocationsFailTheOpenAndLeakNothing) {
  WriteArchive("pics.qpk", PicsEntries());
  for (const char* path : {"pics/a.png", "pics/player/body.png"}) {
    for (int asynchronous : {0, 1}) {
      bool succeeded = false;
      for (int countdown = 1; countdown < 40 && !succeeded; ++countdown) {
        tesra::core::SetHeapFailureCountdown(countdown);
        StreamHandle h = StreamOpen(path, 0, 1, asynchronous);
        // Switched off right after the open, so that the reads, the close and the test's own
        // strings are not hit.
        tesra::core::SetHeapFailureCountdown(0);
        if (h != 0) {
          succeeded = true;
          EXPECT_GT(ReadAll(h).size(), 100u);
          StreamClose(h);
        }
        // The archive may have opened even though the member did not, and its blocks would
        // otherwise count as a leak.
        ReleaseIdleArchives();
        ASSERT_EQ(LiveBlockCount(), before_) << path << " countdown " << countdown;
      }
      // Fails if 39 rounds were not enough, in which case the later allocations would have gone
      // untested.
      EXPECT_TRUE(succeeded) << path;
    }
  }
}

}  // namespace
