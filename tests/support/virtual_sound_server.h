// A sound server (PulseAudio) of a test's own, for tests that need a real
// sound device: one null sink whose monitor can be recorded, with its
// folders and socket under a folder of the test's, ended with the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tesra::testing {

class VirtualSoundServer {
 public:
  VirtualSoundServer() = default;
  VirtualSoundServer(const VirtualSoundServer&) = delete;
  VirtualSoundServer& operator=(const VirtualSoundServer&) = delete;
  ~VirtualSoundServer();

  // Starts pulseaudio with its home, runtime folder and socket under folder
  // and waits until it accepts clients; false when it did not start (the
  // reason is in ServerOutput()).
  bool Start(const std::string& folder);
  // The NAME=value settings that make a client use this server.
  std::vector<std::string> ClientEnvironment() const;
  // Records the sink's monitor (48 kHz, 16-bit stereo, raw) into path with
  // parec until StopRecording.
  bool StartRecording(const std::string& path);
  void StopRecording();
  // What the server wrote on standard error.
  std::string ServerOutput() const;

 private:
  pid_t server_ = 0;
  pid_t recorder_ = 0;
  std::string folder_;
};

// The samples of a raw recording, interleaved.
std::vector<short> ReadRecording(const std::string& path);

}  // namespace tesra::testing
