// The engine-wide record of the file-access subsystem: the stream table in
// use, the open files, the open archives with the archive search state, the
// running finds and the archive settings. One instance, in file_state.cpp;
// each layer touches only its own members.
#pragma once

#include <cstdint>

#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::file {

constexpr int kOpenFileLimit = 512;
constexpr int kArchiveLimit = 512;
constexpr int kFindLimit = 256;
constexpr uint32_t kHandleTag = 0xF0000000u;

struct OpenFileEntry;      // stream_table.cpp
struct ArchiveTableEntry;  // archive.h
struct FindRecord;         // stream_find.cpp

// Settings of the archive lookup. The program sets none of them; the defaults
// are what every archive written with the default key needs.
struct ArchiveSettings {
  int plainFilesOnly;      // never look into archives (tests fix the order of requests)
  uint8_t keyFillValue;    // the built-in key's fill byte
  uint8_t secondKeyValue;  // the byte of the built-in second key
};

struct FileSubsystemState {
  StreamFunctionTable table;
  int tableInstalled;  // 0 until the first use or SetStreamFunctions
  OpenFileEntry* openFiles[kOpenFileLimit];
  int openCount;

  ArchiveTableEntry* archives[kArchiveLimit];
  int archiveCount;
  // the last archive FindArchiveForPath found, for its quick test
  char lastArchiveName[platform::kMaxPath];
  int lastPrefixLength;
  int lastArchiveEntry;  // -1 when none

  FindRecord* finds[kFindLimit];

  ArchiveSettings archiveSettings;
};

FileSubsystemState& FileState();

}  // namespace tesra::file
