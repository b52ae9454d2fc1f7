/*
 * Runs a private pulseaudio and, on request, a parec recorder as child processes, and turns the
 * recorded bytes into samples. Start must come first, since it sets the folder from which the
 * client settings, the socket path and the output files are derived. Both children get an
 * environment cleared of outside sound settings. Their process ids stay in the object until they
 * are reaped, with 0 meaning no child.
 */
#include "tests/support/virtual_sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace tesra::testing {

namespace {

constexpr char kSink[] = "tesra_test_sink";

// This process's environment with the client settings in place of any the
// caller had (a desktop's own sound server must not be reached).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& added) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = entry.rfind("PULSE_", 0) == 0;
    // The name is compared together with its equals sign, so an added "HOME=/x" replaces
    // "HOME=/root" but not "HOMEPAGE=y".
    for (const std::string& a : added) replaced = replaced || entry.rfind(a.substr(0, a.find('=') + 1), 0) == 0;
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), added.begin(), added.end());
  return out;
}

pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& environment, const std::string& out,
            const std::string& err) {
  std::vector<char*> args;
  // These pointers lead into the by-value copy argv, whose strings are writable and outlive the
  // spawn call.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number rather than -1; the 0 given for failure is a pid that End
  // ignores.
  return failed ? 0 : pid;
}

void End(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
  // If the loop has already reaped the child, this call returns -1, not 0, so SIGKILL goes only to
  // a child still running after about two seconds.
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = 0;
}

bool Accepts(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool VirtualSoundServer::Start(const std::string& folder) {
  folder_ = folder;
  // The empty first entry makes the folder itself, which must exist before its subfolders.
  for (const char* sub : {"", "/home", "/run"}) mkdir((folder + sub).c_str(), 0700);
  const std::string socketPath = folder + "/run/native";
  // As root the server runs for this user only (not --system), kept alive
  // while no client is connected, with only the modules loaded here.
  server_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                   "--disallow-exit", "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                   std::string("--load=module-null-sink sink_name=") + kSink + " rate=48000 channels=2",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath},
                  EnvironmentWith({"HOME=" + folder + "/home", "PULSE_RUNTIME_PATH=" + folder + "/run",
                                   "XDG_RUNTIME_DIR=" + folder + "/run"}),
                  "/dev/null", folder + "/server.txt");
  if (server_ == 0) return false;
  // Waits about ten seconds (500 times 20 ms). A server that exits early is reaped and server_
  // cleared, so the destructor does not signal a stale pid; after a timeout the pid is kept for
  // the destructor to end.
  for (int i = 0; i < 500; ++i) {
    if (Accepts(socketPath)) return true;
    if (waitpid(server_, nullptr, WNOHANG) == server_) {
      server_ = 0;
      return false;
    }
    usleep(20000);
  }
  return false;
}

std::vector<std::string> VirtualSoundServer::ClientEnvironment() const {
  return {"PULSE_SERVER=unix:" + folder_ + "/run/native", "PULSE_SINK=" + std::string(kSink),
          "HOME=" + folder_ + "/home", "PULSE_RUNTIME_PATH=" + folder_ + "/run",
          "XDG_RUNTIME_DIR=" + folder_ + "/run"};
}

bool VirtualSoundServer::StartRecording(const std::string& path) {
  recorder_ = Spawn({"parec", std::string("--device=") + kSink + ".monitor", "--format=s16le", "--rate=48000",
                     "--channels=2", "--raw", "--latency-msec=20"},
                    EnvironmentWith(ClientEnvironment()), path, folder_ + "/recorder.txt");
  // True means that parec was started, not that samples have arrived.
  return recorder_ != 0;
}

// End returns once parec is gone, so the recording no longer grows.
void VirtualSoundServer::StopRecording() { End(recorder_); }

std::string VirtualSoundServer::ServerOutput() const { return ReadWholeFile(folder_ + "/server.txt"); }

VirtualSoundServer::~VirtualSoundServer() {
  // The recorder is the server's client, so it goes first.
  End(recorder_);
  End(server_);
}

std::vector<short> ReadRecording(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  // Halving rounds down, so an odd last byte is dropped: 7 bytes give 3 samples.
  std::vector<short> samples(bytes.size() / 2);
  if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

}  // namespace tesra::testing
