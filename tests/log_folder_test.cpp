// Where the log goes when the working folder is unusual: a folder path longer
// than 256 bytes still gets its log (and its files and archives open), and a
// folder nobody can write to sends the log to the user's state folder, with
// one line on standard error saying where.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/file/archive_writer.h"
#include "tests/support/virtual_engine.h"

namespace tesra::testing {
namespace {

const std::string kSystemInformation = "\203V\203X\203e\203\200\202\314\217\356\225\361\202\360\217o\227\315\202\265\202\334\202\267";  // システムの情報を出力します
const std::string kCreated = "\203E\203C\203\223\203h\203E\202\314\215\354\220\254\202\311\220\254\214\367\202\265\202\334\202\265\202\275";  // ウインドウの作成に成功しました

std::string CurrentFolder() {
  char buffer[8192];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

void StartEngine() {
  core::Settings().logFolder[0] = '\0';
  platform::UseVirtualBackends(1920, 1080, 32);
  ChangeWindowMode(1);
}

std::string ReadStream(const char* path) {
  StreamHandle handle = StreamOpen(path, 0, 0, 0);
  if (handle == 0) return "(not opened)";
  std::string bytes(64, '\0');
  size_t got = StreamRead(bytes.data(), 1, bytes.size(), handle);
  StreamClose(handle);
  bytes.resize(got);
  return bytes;
}

// A working folder of 300 bytes and more (no single name may pass 255).
TEST(LongWorkingFolder, StartFolderLogAndStreamsWork) {
  std::string folder = WorkingFolder();
  for (char letter = 'a'; folder.size() < 300; ++letter) {
    folder += "/" + std::string(60, letter);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
  }
  ASSERT_GE(folder.size(), 300u);
  WriteWholeFile(folder + "/plain.txt", "plain bytes");
  std::vector<uint8_t> image;
  ASSERT_TRUE(file::BuildArchive({{"inner.txt", false, "archived bytes", 0, 0}}, {}, &image));
  WriteWholeFile(folder + "/pics.qpk", std::string(image.begin(), image.end()));
  ASSERT_EQ(chdir(folder.c_str()), 0);

  StartEngine();
  ASSERT_EQ(InitializeEngine(), 0);
  // The log folder is taken from the start folder read at start-up.
  EXPECT_EQ(std::string(core::Settings().logFolder), folder);
  EXPECT_TRUE(LogHoldsInOrder(ReadWholeFile(folder + "/Log.txt"), {kSystemInformation, kCreated}));
  EXPECT_EQ(ReadStream("plain.txt"), "plain bytes");
  EXPECT_EQ(ReadStream((folder + "/plain.txt").c_str()), "plain bytes");
  EXPECT_EQ(ReadStream("pics/inner.txt"), "archived bytes");
  EXPECT_EQ(ReadStream((folder + "/pics/inner.txt").c_str()), "archived bytes");

  // Shut-down returns to the start folder from wherever the program went.
  ASSERT_EQ(chdir(WorkingFolder().c_str()), 0);
  EXPECT_EQ(TerminateEngine(), 0);
  EXPECT_EQ(CurrentFolder(), folder);
  EXPECT_TRUE(LogHoldsInOrder(ReadWholeFile(folder + "/Log.txt"),
                              {kSystemInformation, "Alloc memory dump"}));
}

// Folders no log can be created in, for any user (root included) or by
// their permission bits.
enum class Unwritable { ProcessFolder, SystemFolder, ReadOnlyFolder };
// How the user's state folder is known.
enum class StateFolder { FromXdgStateHome, FromHome };

class UnwritableFolderTest : public ::testing::TestWithParam<std::tuple<Unwritable, StateFolder>> {};

TEST_P(UnwritableFolderTest, LogGoesToTheStateFolderAndStandardErrorSaysWhere) {
  auto [kind, stateFolder] = GetParam();
  std::string folder;
  switch (kind) {
    case Unwritable::ProcessFolder: folder = "/proc/self"; break;
    case Unwritable::SystemFolder: folder = "/sys"; break;
    case Unwritable::ReadOnlyFolder: {
      folder = WorkingFolder() + "/read-only";
      ASSERT_EQ(mkdir(folder.c_str(), 0500), 0);
      std::string probe = folder + "/probe";
      if (FILE* file = fopen(probe.c_str(), "w")) {
        fclose(file);
        unlink(probe.c_str());
        GTEST_SKIP() << "permission bits do not stop this user (root); the other folders test the same path";
      }
      break;
    }
  }
  ASSERT_EQ(chdir(folder.c_str()), 0) << folder;
  folder = CurrentFolder();
  std::string state = WorkingFolder() + "/state";
  std::string expectedLog;
  if (stateFolder == StateFolder::FromXdgStateHome) {
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    expectedLog = state + "/tesra/Log.txt";
  } else {
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", state.c_str(), 1);
    expectedLog = state + "/.local/state/tesra/Log.txt";
  }

  StartEngine();
  ::testing::internal::CaptureStderr();
  int result = InitializeEngine();
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(LogHoldsInOrder(ReadWholeFile(expectedLog), {kSystemInformation, kCreated}));
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find(folder), std::string::npos) << errors;
  EXPECT_NE(errors.find(expectedLog), std::string::npos) << errors;
  EXPECT_EQ(access((folder + "/Log.txt").c_str(), F_OK), -1);
  EXPECT_EQ(TerminateEngine(), 0);
  EXPECT_TRUE(LogHoldsInOrder(ReadWholeFile(expectedLog), {kSystemInformation, "Alloc memory dump"}));
  if (kind == Unwritable::ReadOnlyFolder) chmod(folder.c_str(), 0700);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Unwritable, StateFolder>>& info) {
  static const char* const kKinds[] = {"ProcessFolder", "SystemFolder", "ReadOnlyFolder"};
  static const char* const kStates[] = {"XdgStateHome", "Home"};
  return std::string(kKinds[static_cast<int>(std::get<0>(info.param))]) +
         kStates[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableFolderTest,
                         ::testing::Combine(::testing::Values(Unwritable::ProcessFolder, Unwritable::SystemFolder,
                                                              Unwritable::ReadOnlyFolder),
                                            ::testing::Values(StateFolder::FromXdgStateHome,
                                                              StateFolder::FromHome)),
                         CaseName);

// An ordinary folder keeps its log and nothing is said on standard error.
TEST(WritableFolder, KeepsItsLogAndSaysNothing) {
  std::string state = WorkingFolder() + "/state";
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  StartEngine();
  ::testing::internal::CaptureStderr();
  int result = InitializeEngine();
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(LogHoldsInOrder(EngineLog(), {kSystemInformation, kCreated}));
  EXPECT_EQ(access(state.c_str(), F_OK), -1) << "the state folder was made without need";
  TerminateEngine();
}

}  // namespace
}  // namespace tesra::testing
