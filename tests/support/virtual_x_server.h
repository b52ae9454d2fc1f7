// A virtual X server (Xvfb) of a test's own, for tests that need a real
// display: started on a free display number, ended with the test.
#pragma once

#include <sys/types.h>

#include <string>

namespace tesra::testing {

class VirtualXServer {
 public:
  VirtualXServer() = default;
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;
  ~VirtualXServer();

  // Starts Xvfb with one screen of this size and waits until it accepts
  // clients; false when it cannot be started.
  bool Start(int width, int height);
  // ":<number>", for DISPLAY.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace tesra::testing
