// The real window backend end to end: the engine opens an SDL window in a
// virtual X server (Xvfb), a second start is refused while it runs, and the
// window manager's close request ends the engine cleanly with its texts. A
// start without any display fails with the creation text.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tesra.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_engine.h"
#include "tests/support/virtual_x_server.h"

extern char** environ;

namespace tesra::testing {
namespace {

const std::string kClosing = "\203E\203C\203\223\203h\203E\202\360\225\302\202\266\202\346\202\244\202\306\202\265\202\304\202\242\202\334\202\267";  // ウインドウを閉じようとしています
const std::string kDestroying = "\203E\203C\203\223\203h\203E\202\252\224j\212\374\202\263\202\352\202\346\202\244\202\306\202\265\202\304\202\242\202\334\202\267";  // ウインドウが破棄されようとしています
const std::string kReadyToEnd = "\203\\\203t\203g\202\360\217I\227\271\202\267\202\351\217\200\224\365\202\252\220\256\202\242\202\334\202\265\202\275";  // ソフトを終了する準備が整いました
const std::string kSecondStart = "\223\361\217d\213N\223\256\202\263\202\352\202\304\202\242\202\334\202\267\201A\203\\\203t\203g\202\360\217I\227\271\202\265\202\334\202\267";  // 二重起動されています、ソフトを終了します
const std::string kCreationFailed = "\203E\203C\203\223\203h\203E\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275";  // ウインドウの作成に失敗しました

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

int NumberAfter(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  return at == std::string::npos ? -1 : atoi(text.c_str() + at + label.size());
}

// Runs the engine as the game does, in a process of its own working in
// folder; the exit code says how far it got.
pid_t StartEngineProcess(const std::string& folder, bool runUntilClosed) {
  mkdir(folder.c_str(), 0700);
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(folder.c_str()) != 0) _exit(10);
  platform::UseRealBackends();
  core::Settings().logFolder[0] = '\0';
  ChangeWindowMode(1);
  if (InitializeEngine() != 0) _exit(3);
  if (!runUntilClosed) _exit(4);
  while (PumpMessages() == 0) usleep(1000);
  TerminateEngine();
  _exit(0);
}

// Ends the engine process if the test stops before the window is closed.
struct ProcessGuard {
  pid_t pid;
  ~ProcessGuard() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(SdlWindow, RealWindowOpensRefusesASecondStartAndClosesCleanly) {
  VirtualXServer server;
  if (!server.Start(1024, 768)) GTEST_SKIP() << "Xvfb cannot be started";
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  std::string display = "DISPLAY=" + server.Display() + " ";

  std::string first = WorkingFolder() + "/first";
  pid_t engine = StartEngineProcess(first, true);
  ASSERT_GT(engine, 0);
  ProcessGuard guard{engine};

  std::string id = Output(display + "timeout 30 xdotool search --sync --onlyvisible --name '^Tesra$' | head -1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  ASSERT_FALSE(id.empty()) << "no window named Tesra appeared";

  std::string info = Output(display + "xwininfo -id " + id);
  EXPECT_EQ(NumberAfter(info, "Width: "), 640) << info;
  EXPECT_EQ(NumberAfter(info, "Height: "), 480) << info;
  EXPECT_EQ(NumberAfter(info, "Absolute upper-left X: "), (1024 - 640) / 2) << info;
  EXPECT_EQ(NumberAfter(info, "Absolute upper-left Y: "), (768 - 480) / 2) << info;
  EXPECT_EQ(Output(display + "xdotool getwindowname " + id), "Tesra\n");

  std::string second = WorkingFolder() + "/second";
  EXPECT_EQ(ExitCode(StartEngineProcess(second, false)), 3);
  EXPECT_TRUE(LogHoldsInOrder(ReadWholeFile(second + "/Log.txt"), {kSecondStart}));

  std::string closer = std::string(TESRA_BINARY_DIR) + "/tools/close-window/close-window";
  ASSERT_EQ(system((display + closer + " " + id).c_str()), 0);
  EXPECT_EQ(ExitCode(engine), 0);
  guard.pid = 0;
  std::string log = ReadWholeFile(first + "/Log.txt");
  EXPECT_TRUE(LogHoldsInOrder(log, {kClosing, kDestroying, kReadyToEnd, "Alloc memory dump"}));
  EXPECT_EQ(log.find(kSecondStart), std::string::npos);
}

TEST(SdlWindow, WithoutADisplayCreationFailsWithItsText) {
  EXPECT_EXIT(
      {
        platform::UseRealBackends();
        core::Settings().logFolder[0] = '\0';
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ChangeWindowMode(1);
        int result = InitializeEngine();
        bool logged = ReadWholeFile(WorkingFolder() + "/Log.txt").find(kCreationFailed) !=
                      std::string::npos;
        exit(result == -1 && logged && PumpMessages() == -1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A display number no server answers on: DISPLAY=:77 as a user might have it
// left over from an ended session.
std::string UnusedDisplay() {
  for (int number = 77; number < 177; ++number) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (access(socket.c_str(), F_OK) != 0) return ":" + std::to_string(number);
  }
  return "";
}

// The shipped game started where no display can be reached: it ends within
// seconds with a non-zero exit code, its log holds the creation failure, and
// one line on standard error tells the user why.
TEST(SdlWindow, GameWithoutADisplayEndsAtOnceAndSaysWhy) {
  std::string game = std::string(TESRA_BINARY_DIR) + "/nebula-fray";
  ASSERT_EQ(access(game.c_str(), X_OK), 0) << game;
  std::string display = UnusedDisplay();
  ASSERT_FALSE(display.empty());

  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) {
    std::string variable = *e;
    if (variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        variable.rfind("SDL_VIDEODRIVER=", 0) == 0) {
      continue;
    }
    variables.push_back(variable);
  }
  variables.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, errors[0]);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {game.data(), nullptr};
  pid_t child = 0;
  int spawned = posix_spawn(&child, game.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(errors[1]);
  ASSERT_EQ(spawned, 0);
  ProcessGuard guard{child};

  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 10000 && !ended; waited += 20) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(20000);
  }
  ASSERT_TRUE(ended) << "the game still runs 10 s after its start without a display";
  guard.pid = 0;
  std::string errorText;
  char buffer[256];
  ssize_t got;
  while ((got = read(errors[0], buffer, sizeof buffer)) > 0)
    errorText.append(buffer, static_cast<size_t>(got));
  close(errors[0]);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::count(errorText.begin(), errorText.end(), '\n'), 1) << errorText;
  EXPECT_NE(errorText.find("no display"), std::string::npos) << errorText;
  EXPECT_TRUE(LogHoldsInOrder(ReadWholeFile(WorkingFolder() + "/Log.txt"), {kCreationFailed}));
}

}  // namespace
}  // namespace tesra::testing
