/*
 * Holds one folder path for the whole process and copies whole files to and from strings in binary
 * mode.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>

namespace tesra::testing {

namespace {
// Empty until first set; WorkingFolder returns a reference to it, so a later set shows through
// references already held.
std::string workingFolder;
}

void SetWorkingFolder(const std::string& folder) { workingFolder = folder; }
const std::string& WorkingFolder() { return workingFolder; }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  // Replaces any old contents; the parent folder must exist, since ofstream creates none.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tesra::testing
