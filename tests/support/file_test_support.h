// Shared helpers of the file-access tests: files with their folders, byte
// patterns, archive images made with the packer's own builder, and the log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/file/archive_writer.h"
#include "tests/support/temp_dir.h"

namespace tesra::file::test {

inline void MakeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  testing::WriteWholeFile(path, bytes);
}

inline std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Text-like bytes that pack well: words from a small vocabulary.
inline std::string CompressibleBytes(size_t size, uint32_t seed) {
  static const char* words[] = {"nebula ",  "fray ", "engine ", "tesra ",
                                "archive ", "\n",    "pixel ",  "\xFF\x00 "};
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) bytes += words[random() % 8];
  bytes.resize(size);
  return bytes;
}

inline ArchiveWriterEntry Entry(const std::string& path, const std::string& data) {
  ArchiveWriterEntry entry;
  entry.path = path;
  entry.data = data;
  return entry;
}

inline std::vector<uint8_t> ArchiveImage(const std::vector<ArchiveWriterEntry>& entries,
                                         const ArchiveWriterOptions& options = {}) {
  std::vector<uint8_t> image;
  BuildArchive(entries, options, &image);
  return image;
}

inline void WriteArchive(const std::string& path, const std::vector<ArchiveWriterEntry>& entries,
                         const ArchiveWriterOptions& options = {}) {
  std::vector<uint8_t> image = ArchiveImage(entries, options);
  MakeFile(path, std::string(image.begin(), image.end()));
}

// Starts Log.txt in the working folder so that a test can read what the code
// under test logged.
inline void StartLog() {
  snprintf(core::Settings().logFolder, sizeof core::Settings().logFolder, "%s",
           testing::WorkingFolder().c_str());
  core::OpenLogFile();
}
inline std::string LogText() { return testing::ReadWholeFile("Log.txt"); }

}  // namespace tesra::file::test
