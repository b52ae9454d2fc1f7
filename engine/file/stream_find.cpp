// The built-in find operations: a pattern inside an archive lists the
// archive's directory, any other pattern the system folder. Running finds are
// numbered in a small table; the number is the find handle.
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/file/file_state.h"
#include "engine/file/stream_table.h"

namespace tesra::file {

// The kind decides which fields count: search for a system folder, archiveNumber and find for an
// archive. The record holds an open folder search or a reference to the archive until
// BuiltInFindClose gives it back.
struct FindRecord {
  int kind;  // kOnDisk (a system folder) or kInArchive
  platform::FolderSearch* search;
  int archiveNumber;
  ArchiveFind find;
};

namespace {

void ToDateTime(uint64_t fileTime, DateTimeRecord* out) {
  platform::LocalTime local;
  platform::FileTimeToLocalTime(fileTime, &local);
  *out = DateTimeRecord{local.year, local.month, local.day, local.hour, local.minute, local.second};
}

void CopyFolderEntry(const platform::FolderEntry& entry, FileFindInfo* info) {
  memset(info, 0, sizeof *info);
  memcpy(info->name, entry.name, sizeof info->name);
  // The copy above takes the whole array, so the last byte is forced to zero to keep the name
  // terminated.
  info->name[sizeof info->name - 1] = '\0';
  info->directory = entry.directory ? 1 : 0;
  info->sizeLow = static_cast<uint32_t>(entry.size);
  // The upper half of the 64-bit size: 5 GiB is 0x140000000, which gives sizeHigh 1 and sizeLow
  // 0x40000000.
  info->sizeHigh = static_cast<uint32_t>(entry.size >> 32);
  ToDateTime(entry.creationTime, &info->creationTime);
  ToDateTime(entry.lastWriteTime, &info->lastWriteTime);
}

// Gives null for a number outside the table and for a free slot alike, so callers need a single
// check.
FindRecord* RecordOf(int findHandle) {
  if (findHandle < 0 || findHandle >= kFindLimit) return nullptr;
  return FileState().finds[findHandle];
}

// Starts an archive find when an archive holds the pattern's folder.
// 1 started, 0 no archive, -1 the archive lacks the folder.
int StartArchiveFind(FindRecord* record, const char* pattern, FileFindInfo* info) {
  char memberPattern[kFullPathSize];
  int archive = FindArchiveForPath(pattern, memberPattern);
  if (archive < 0) return 0;
  record->kind = kInArchive;
  record->archiveNumber = archive;
  if (ArchiveFindFirst(ArchiveAt(archive), memberPattern, &record->find, info) != 0) {
    // A started find keeps its archive reference until it is closed. A find that fails here has to
    // give it back at once, since its record is about to be freed.
    ReleaseArchiveReference(archive);
    return -1;
  }
  return 1;
}

bool StartFolderFind(FindRecord* record, const char* pattern, FileFindInfo* info) {
  platform::FolderEntry entry;
  record->kind = kOnDisk;
  record->search = platform::FindFirstEntry(pattern, core::Settings().engineCharSet, &entry);
  if (!record->search) return false;
  CopyFolderEntry(entry, info);
  return true;
}

}  // namespace

int BuiltInFindFirst(const char* pattern, FileFindInfo* info) {
  if (!pattern || !info) return -1;
  FileSubsystemState& state = FileState();
  int slot = 0;
  while (slot < kFindLimit && state.finds[slot]) ++slot;
  if (slot == kFindLimit) return -1;
  // The record enters the table only after the find has started, so a failure just frees it and
  // the slot stays free.
  auto* record = static_cast<FindRecord*>(AllocMemoryZeroed(sizeof(FindRecord), "stream_find", __LINE__));
  if (!record) return -1;
  bool started;
  if (state.archiveSettings.plainFilesOnly) {
    started = StartFolderFind(record, pattern, info);
  } else {
    int inArchive = StartArchiveFind(record, pattern, info);
    // The folder on disk is tried only when no archive was found. With -1 the archive stands in
    // for the folder, and the find fails even if the disk has matching files.
    started = inArchive == 1 || (inArchive == 0 && StartFolderFind(record, pattern, info));
  }
  if (!started) {
    FreeMemory(record);
    return -1;
  }
  state.finds[slot] = record;
  return slot;
}

int BuiltInFindNext(int findHandle, FileFindInfo* info) {
  FindRecord* record = RecordOf(findHandle);
  if (!record || !info) return -1;
  if (record->kind == kInArchive) return ArchiveFindNext(&record->find, info);
  platform::FolderEntry entry;
  // Running out of entries does not end the find: the record and its slot stay in use until
  // BuiltInFindClose.
  if (!platform::FindNextEntry(record->search, &entry)) return -1;
  CopyFolderEntry(entry, info);
  return 0;
}

int BuiltInFindClose(int findHandle) {
  FindRecord* record = RecordOf(findHandle);
  if (!record) return -1;
  if (record->kind == kInArchive) {
    ReleaseArchiveReference(record->archiveNumber);
  } else {
    platform::FindCloseEntry(record->search);
  }
  // Clearing the slot frees the number for the next find and makes a second close of it return -1.
  FileState().finds[findHandle] = nullptr;
  FreeMemory(record);
  return 0;
}

}  // namespace tesra::file
