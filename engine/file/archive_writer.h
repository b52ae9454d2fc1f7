// Writing archives: the packer of the engine's LZ-style packed data and the
// builder of a whole archive image. Used by the qpkpack tool and by tests;
// the engine itself never writes archives, so these work in ordinary C++
// containers rather than the engine's tracked memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesra::file {

// Packs size bytes into the packed-data form UnpackData reads (header
// included). Always succeeds; whether it saves space is the caller's call.
std::vector<uint8_t> PackData(const uint8_t* data, size_t size);

struct ArchiveWriterEntry {
  std::string path;  // relative, components separated by '/'
  bool directory = false;
  std::string data;
  uint64_t creationTime = 0;  // file times (100 ns since 1601 UTC)
  uint64_t lastWriteTime = 0;
};

struct ArchiveWriterOptions {
  bool storeOnly = false;   // never pack members
  bool secondKey = false;   // combine with the built-in second key
  std::string keyText;      // empty: the built-in key
  uint32_t codePage = 932;  // the names' code page in the header
};

// The archive image (version 4) of the entries; folders named by the paths
// of files are made as needed. Members are packed where that saves space.
// Returns false (and leaves image empty) when a path is empty, a name is
// longer than 255 bytes or the image would pass 2 GiB.
bool BuildArchive(const std::vector<ArchiveWriterEntry>& entries,
                  const ArchiveWriterOptions& options, std::vector<uint8_t>* image);

// Reads every file and folder below folder into entries (names as stored on
// disk, times from the system). Returns false when the folder or a file in it
// cannot be read.
bool CollectFolder(const std::string& folder, std::vector<ArchiveWriterEntry>* entries);

}  // namespace tesra::file
