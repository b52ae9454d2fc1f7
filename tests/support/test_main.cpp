// Test entry: every test runs in a fresh, empty working folder of its own, so
// that Log.txt and other files never meet those of another test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class FreshWorkingFolder : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    char pattern[] = "/tmp/tesra-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made || chdir(made) != 0) {
      fprintf(stderr, "cannot make a working folder\n");
      abort();
    }
    tesra::testing::SetWorkingFolder(made);
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    std::string folder = tesra::testing::WorkingFolder();
    if (chdir("/tmp") != 0) return;
    if (info.result()->Passed() && !folder.empty()) {
      std::string command = "rm -rf '" + folder + "'";
      if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
    } else if (!folder.empty()) {
      fprintf(stderr, "test files kept in %s\n", folder.c_str());
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshWorkingFolder);
  return RUN_ALL_TESTS();
}
