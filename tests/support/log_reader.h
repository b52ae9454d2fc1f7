// Reading Log.txt back in tests: the raw bytes, and the lines with their
// time stamps taken off (the milliseconds vary from run to run).
#pragma once

#include <string>
#include <vector>

namespace tesra::testing {

// The bytes of Log.txt in the current working folder.
std::string ReadLog();
// Splits the log at CR LF; each line keeps its tabs and text but loses the
// leading "<digits>:" time stamp. A line without a stamp is kept whole.
std::vector<std::string> LogLinesWithoutStamps();
// Points the log at the current working folder and re-creates Log.txt.
void OpenTestLog();

}  // namespace tesra::testing
