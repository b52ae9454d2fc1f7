/*
 * Points the engine's log at the current test's folder and reads it back, whole or cut into lines,
 * so WorkingFolder() must already be set.
 */
#include "tests/support/log_reader.h"

#include <cctype>
#include <cstdio>

#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"

namespace tesra::testing {

std::string ReadLog() { return ReadWholeFile(WorkingFolder() + "/Log.txt"); }

std::vector<std::string> LogLinesWithoutStamps() {
  std::string log = ReadLog();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t digits = 0;
    while (digits < line.size() && isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    // Digits count as a stamp only with a colon right behind them: "12:ok" becomes "ok", while
    // "12" stays whole.
    if (digits > 0 && digits < line.size() && line[digits] == ':') line.erase(0, digits + 1);
    lines.push_back(line);
    // Text after the last CR LF still makes a line.
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

void OpenTestLog() {
  core::EngineSettings& settings = core::Settings();
  snprintf(settings.logFolder, sizeof settings.logFolder, "%s", WorkingFolder().c_str());
  core::OpenLogFile();
}

}  // namespace tesra::testing
