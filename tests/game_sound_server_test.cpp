// NEBULA FRAY heard through a real sound server: the shipped game, started
// in a virtual X server with a PulseAudio server of the test's own, plays its
// title music into the server's null sink, whose monitor the test records.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/virtual_sound_server.h"
#include "tests/support/virtual_x_server.h"

extern char** environ;

namespace tesra::testing {
namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Ends the game if the test stops before its window is closed.
struct GameGuard {
  pid_t pid = 0;
  ~GameGuard() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Frames of the recording where either channel is louder than -40 dBFS.
int AudibleFrames(const std::vector<short>& samples) {
  int frames = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2)
    frames += std::abs(samples[i]) > 328 || std::abs(samples[i + 1]) > 328;
  return frames;
}

double ChannelRms(const std::vector<short>& samples, size_t channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = channel; i < samples.size(); i += 2, ++n) sum += double(samples[i]) * samples[i];
  return n ? std::sqrt(sum / n) / 32768.0 : 0;
}

TEST(GameSoundServer, TitleMusicOfTheRealGameReachesTheSink) {
  const std::string game = std::string(TESRA_BINARY_DIR) + "/nebula-fray";
  ASSERT_EQ(access(game.c_str(), X_OK), 0) << game;
  VirtualXServer display;
  if (!display.Start(1024, 768)) GTEST_SKIP() << "Xvfb cannot be started";
  const std::string work = WorkingFolder();
  VirtualSoundServer server;
  ASSERT_TRUE(server.Start(work + "/pulse")) << "pulseaudio did not start:\n" << server.ServerOutput();

  const std::string folder = work + "/game";
  ASSERT_EQ(system(("mkdir -p '" + folder + "' && cp -r '" TESRA_SOURCE_DIR "/pics' '" TESRA_SOURCE_DIR
                    "/sounds' '" + folder + "/'").c_str()),
            0);
  const std::string recording = work + "/monitor.raw";
  ASSERT_TRUE(server.StartRecording(recording));

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "HOME="})
      replaced = replaced || entry.rfind(name, 0) == 0;
    if (!replaced && entry.rfind("PULSE_", 0) != 0) env.push_back(entry);
  }
  for (const std::string& entry : server.ClientEnvironment()) env.push_back(entry);
  env.push_back("DISPLAY=" + display.Display());
  env.push_back("SDL_VIDEODRIVER=x11");
  env.push_back("SDL_AUDIODRIVER=pulseaudio");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The game runs in its folder (pics/ and sounds/ beside it); what it says
  // on standard error is kept there too.
  const std::string errors = folder + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char* argv[] = {const_cast<char*>(game.c_str()), nullptr};
  GameGuard guard;
  const int spawned = posix_spawn(&guard.pid, game.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  auto explain = [&] {
    return "game's standard error:\n" + ReadWholeFile(errors) + "\nLog.txt:\n" + ReadWholeFile(folder + "/Log.txt") +
           "\nsound server:\n" + server.ServerOutput();
  };

  const std::string onDisplay = "DISPLAY=" + display.Display() + " ";
  const std::string window = Output(onDisplay + "timeout 30 xdotool search --sync --onlyvisible --name '^Tesra$' | head -1");
  ASSERT_FALSE(window.empty()) << "the game opened no window\n" << explain();
  // No window manager runs: give the window the input focus, as a click on
  // it would. An inactive game keeps its sound paused.
  ASSERT_EQ(system((onDisplay + "xdotool windowfocus --sync " + window).c_str()), 0);

  // The title plays its music at once; wait until a second of it has been
  // heard (or give up after 30 s of recording).
  int audible = 0;
  for (int waited = 0; waited < 3000 && audible < 48000; ++waited) {
    usleep(10000);
    if (waited % 50 == 0) audible = AudibleFrames(ReadRecording(recording));
  }

  const std::string closer = std::string(TESRA_BINARY_DIR) + "/tools/close-window/close-window";
  ASSERT_EQ(system((onDisplay + closer + " " + window).c_str()), 0);
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 1000 && !ended; ++waited) {
    ended = waitpid(guard.pid, &status, WNOHANG) == guard.pid;
    if (!ended) usleep(10000);
  }
  ASSERT_TRUE(ended) << "the game still runs 10 s after its close box\n" << explain();
  guard.pid = 0;
  server.StopRecording();

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << explain();
  const std::vector<short> samples = ReadRecording(recording);
  EXPECT_GE(AudibleFrames(samples), 48000) << "the sink heard " << samples.size() / 2 << " frames\n" << explain();
  // Music, in both channels, at the level it was made at: not a faint
  // leak, not one channel only.
  EXPECT_GT(ChannelRms(samples, 0), 0.01) << explain();
  EXPECT_GT(ChannelRms(samples, 1), 0.01) << explain();
  const std::string log = ReadWholeFile(folder + "/Log.txt");
  EXPECT_EQ(log.find("sounds "), std::string::npos) << explain();
  EXPECT_EQ(log.find("sounds/"), std::string::npos) << explain();
  EXPECT_NE(log.find("Total size:0("), std::string::npos) << explain();
}

}  // namespace
}  // namespace tesra::testing
