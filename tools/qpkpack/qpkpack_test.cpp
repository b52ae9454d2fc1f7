// The qpkpack tool end to end: a folder packed by the program is read in the
// folder's place through the engine's streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/tesra.h"
#include "tests/support/file_test_support.h"

namespace {

using tesra::file::test::CompressibleBytes;
using tesra::file::test::MakeFile;
using tesra::file::test::RandomBytes;

// Runs the built qpkpack program through the shell and checks its archives by reading them back
// through the engine's streams. The packing test creates a folder, packs it, deletes it and then
// reads the same paths, so the contents can come only from the archive. The tool's output goes to
// qpkpack.out, which is shown when packing fails; its exit status is compared only with zero.
int RunQpkpack(const std::string& arguments) {
  std::string command = std::string(TESRA_BINARY_DIR) + "/tools/qpkpack/qpkpack " + arguments +
                        " > qpkpack.out 2>&1";
  return std::system(command.c_str());
}

// Reads to the end in chunks. The "<missing>" result keeps a failed open apart from an empty file,
// which gives "".
std::string ReadPath(const char* path) {
  StreamHandle h = StreamOpen(path, 0, 1, 0);
  if (h == 0) return "<missing>";
  std::string out;
  char chunk[4096];
  size_t n;
  while ((n = StreamRead(chunk, 1, sizeof chunk, h)) > 0) out.append(chunk, n);
  StreamClose(h);
  return out;
}

TEST(Qpkpack, APackedFolderIsReadInTheFoldersPlace) {
  const std::string png = RandomBytes(40000, 40);
  const std::string text = CompressibleBytes(50000, 41);
  struct Case {
    const char* options;
    const char* archive;
  } cases[] = {{"", "pics.qpk"}, {"--store", "pics.qpk"}, {"--second-key", "pics.qpk"}, {"", "PICS.QPK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.archive);
    // Both spellings go, or an archive left by the previous case could answer for the one under
    // test.
    std::filesystem::remove_all("pics");
    std::filesystem::remove_all("pics.qpk");
    std::filesystem::remove_all("PICS.QPK");
    MakeFile("pics/Player/Body.png", png);
    MakeFile("pics/notes.txt", text);
    MakeFile("pics/empty", "");
    std::filesystem::create_directories("pics/nothing-inside");
    ASSERT_EQ(RunQpkpack(std::string(c.options) + " pics " + c.archive), 0)
        << tesra::testing::ReadWholeFile("qpkpack.out");
    uintmax_t size = std::filesystem::file_size(c.archive);
    if (std::string(c.options) == "--store") {
      // Unpacked members take at least 40000 + 50000 bytes, and the archive's own records come on
      // top. The packed cases must stay below 40000 + 25000 = 65000, which leaves the random bytes
      // no need to shrink.
      EXPECT_GT(size, png.size() + text.size());
    } else {
      EXPECT_LT(size, png.size() + text.size() / 2);  // the text was packed
    }
    std::filesystem::remove_all("pics");
    // Letter case and slash direction differ from the packed names on purpose: lookup must ignore
    // both.
    EXPECT_EQ(ReadPath("pics/player/body.PNG"), png);
    EXPECT_EQ(ReadPath("PICS\\NOTES.TXT"), text);
    EXPECT_EQ(ReadPath("pics/empty"), "");
    FileFindInfo info;
    // A folder without files must survive packing as an entry, or the search would find nothing to
    // open.
    int find = StreamFindFirst("pics/nothing-inside/*", &info);
    EXPECT_NE(find, -1);
    StreamFindClose(find);
    ReleaseIdleArchives();
  }
}

TEST(Qpkpack, BadArgumentsAndMissingFoldersFail) {
  EXPECT_NE(RunQpkpack(""), 0);
  EXPECT_NE(RunQpkpack("--unknown pics"), 0);
  EXPECT_NE(RunQpkpack("no-such-folder"), 0);
  // The tool collects the folder before it opens the output, so this failure leaves no archive
  // behind.
  EXPECT_FALSE(std::filesystem::exists("no-such-folder.qpk"));
}

}  // namespace
