// The fresh working folder each test runs in, and small file helpers.
#pragma once

#include <string>

namespace tesra::testing {

void SetWorkingFolder(const std::string& folder);
// Absolute path of the current test's working folder.
const std::string& WorkingFolder();
// Whole contents of a file as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tesra::testing
