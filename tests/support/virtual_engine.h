// A fixture that runs the engine in window mode on the virtual desktop, and
// helpers for reading its log.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/platform/virtual/virtual_desktop.h"
#include "engine/tesra.h"
#include "tests/support/engine_clock.h"
#include "tests/support/temp_dir.h"

namespace tesra::testing {

inline std::string EngineLog() { return ReadWholeFile(WorkingFolder() + "/Log.txt"); }

// The texts appear in the log in this order (each may be preceded by a time
// stamp; line feeds are written as CR LF, so give texts without them).
inline ::testing::AssertionResult LogHoldsInOrder(const std::string& log,
                                                  std::initializer_list<std::string> texts) {
  size_t at = 0;
  for (const std::string& text : texts) {
    size_t found = log.find(text, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure()
             << "missing (in order) text of " << text.size() << " bytes: " << text;
    }
    at = found + text.size();
  }
  return ::testing::AssertionSuccess();
}

inline size_t CountInLog(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
    ++count;
  return count;
}

class VirtualEngineTest : public ::testing::Test {
 protected:
  static constexpr int kDesktopWidth = 1920;
  static constexpr int kDesktopHeight = 1080;

  void SetUp() override {
    // The log folder is kept across start-ups; each test logs into its own.
    core::Settings().logFolder[0] = '\0';
    platform::UseVirtualBackends(kDesktopWidth, kDesktopHeight, 32);
    ChangeWindowMode(1);
    ASSERT_EQ(InitializeEngine(), 0) << EngineLog();
  }
  void TearDown() override { TerminateEngine(); }
};

}  // namespace tesra::testing
