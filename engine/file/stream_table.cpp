// The built-in StreamFunctionTable: opened files are numbered in the
// OpenFileTable, each a plain file or a member of an archive that stands in
// for a leading folder of its path. The public stream calls go through the
// table in use.
#include "engine/file/stream_table.h"

#include <cstdio>
#include <cstring>

#include "engine/file/file_state.h"
#include "engine/file/lifecycle.h"
#include "engine/platform/system.h"

namespace tesra::file {
namespace {

constexpr uint32_t kEntryMask = 0x0FFFFFFFu;

// Opens the path inside the archive that holds it. 1 opened, 0 no archive
// holds the path, -1 an archive holds it but the member cannot be opened.
int OpenInArchive(OpenFileEntry* entry, const char* path, int asynchronous) {
  char memberPath[kFullPathSize];
  int archive = FindArchiveForPath(path, memberPath);
  if (archive < 0) return 0;
  entry->kind = kInArchive;
  entry->archiveNumber = archive;
  if (OpenMember(&entry->member, ArchiveAt(archive), memberPath, asynchronous) != 0) {
    ReleaseArchiveReference(archive);
    return -1;
  }
  return 1;
}

bool OpenPlain(OpenFileEntry* entry, const char* path, int useCache, int asynchronous) {
  entry->kind = kOnDisk;
  entry->plainFile = OpenPlainFile(path, useCache, asynchronous);
  return entry->plainFile != nullptr;
}

StreamHandle BuiltInOpen(const char* path, int useCache, int /*reserved*/, int asynchronous) {
  FileSubsystemState& state = FileState();
  if (state.openCount >= kOpenFileLimit) {
    LogWrite("\223\257\216\236\202\311\212J\202\257\202\351\203t\203@\203C\203\213\202\314\220\224\202\252\214\300\212E\202\360\222\264\202\246\202\334\202\265\202\275\n");  // 同時に開けるファイルの数が限界を超えました\n
    return 0;
  }
  int slot = 0;
  while (slot < kOpenFileLimit && state.openFiles[slot]) ++slot;
  if (slot == kOpenFileLimit || !path) return 0;
  auto* entry = static_cast<OpenFileEntry*>(AllocMemoryZeroed(sizeof(OpenFileEntry), "stream_table",
                                                              __LINE__));
  if (!entry) {
    LogWrite("\203t\203@\203C\203\213\202\314\217\356\225\361\202\360\212i\224[\202\267\202\351\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ファイルの情報を格納するメモリの確保に失敗しました\n
    return 0;
  }
  bool opened;
  if (state.archiveSettings.plainFilesOnly) {
    opened = OpenPlain(entry, path, useCache, asynchronous);
  } else {
    int inArchive = OpenInArchive(entry, path, asynchronous);
    opened = inArchive == 1 || (inArchive == 0 && OpenPlain(entry, path, useCache, asynchronous));
  }
  if (!opened) {
    FreeMemory(entry);
    return 0;
  }
  state.openFiles[slot] = entry;
  state.openCount += 1;
  return static_cast<StreamHandle>(slot) + kHandleTag;
}

int BuiltInClose(StreamHandle handle) {
  OpenFileEntry* entry = EntryOfHandle(handle);
  if (!entry) return -1;
  if (entry->kind == kInArchive) {
    ReleaseArchiveReference(entry->archiveNumber);
    CloseMember(&entry->member);
  } else {
    ClosePlainFile(entry->plainFile);
  }
  FileSubsystemState& state = FileState();
  state.openFiles[handle & kEntryMask] = nullptr;
  state.openCount -= 1;
  FreeMemory(entry);
  return 0;
}

int BuiltInTell(StreamHandle handle) {
  OpenFileEntry* entry = EntryOfHandle(handle);
  if (!entry) return -1;
  return entry->kind == kInArchive ? TellMember(&entry->member) : TellPlainFile(entry->plainFile);
}

int BuiltInSeek(StreamHandle handle, int offset, int origin) {
  OpenFileEntry* entry = EntryOfHandle(handle);
  if (!entry) return -1;
  return entry->kind == kInArchive ? SeekMember(&entry->member, offset, origin)
                                   : SeekPlainFile(entry->plainFile, offset, origin);
}

size_t BuiltInRead(void* buffer, size_t itemSize, size_t itemCount, StreamHandle handle) {
  OpenFileEntry* entry = EntryOfHandle(handle);
  if (!entry || !buffer || itemSize == 0 || itemCount == 0) return 0;
  if (entry->kind == kOnDisk) return ReadPlainFile(entry->plainFile, buffer, itemSize, itemCount);
  // a member never holds more than INT_MAX bytes, so a larger request is cut
  // to that before the member cuts it to what remains
  size_t bytes = itemCount > static_cast<size_t>(INT32_MAX) / itemSize ? static_cast<size_t>(INT32_MAX)
                                                                       : itemSize * itemCount;
  int got = ReadMember(&entry->member, buffer, static_cast<int>(bytes));
  return static_cast<size_t>(got) / itemSize;
}

int BuiltInEof(StreamHandle handle) {
  OpenFileEntry* entry = EntryOfHandle(handle);
  if (!entry) return -1;
  return entry->kind == kInArchive ? EofMember(&entry->member) : EofPlainFile(entry->plainFile);
}

int BuiltInIdleCheck(StreamHandle handle) {
  OpenFileEntry* entry = EntryOfHandle(handle);
  if (!entry) return -1;
  return entry->kind == kInArchive ? IdleCheckMember(&entry->member)
                                   : IdleCheckPlainFile(entry->plainFile);
}

int BuiltInSetDirectory(const char* path) {
  if (!path) return -1;
  return platform::SetWorkingDirectory(path) ? 0 : -1;
}

int BuiltInGetDirectory(char* buffer) {
  if (!buffer) return -1;
  if (!platform::GetWorkingDirectory(buffer, 256)) {
    buffer[0] = '\0';
    return -1;
  }
  return 0;
}

const StreamFunctionTable& Table() {
  FileSubsystemState& state = FileState();
  if (!state.tableInstalled) {
    state.table = kBuiltInStreamFunctions;
    state.tableInstalled = 1;
  }
  return state.table;
}

}  // namespace

const StreamFunctionTable kBuiltInStreamFunctions = {
    BuiltInOpen,         BuiltInClose,     BuiltInTell,      BuiltInSeek,
    BuiltInRead,         BuiltInEof,       BuiltInIdleCheck, BuiltInSetDirectory,
    BuiltInGetDirectory, BuiltInFindFirst, BuiltInFindNext,  BuiltInFindClose,
};

OpenFileEntry* EntryOfHandle(StreamHandle handle) {
  if ((handle & kHandleTag) != kHandleTag) return nullptr;
  uint32_t index = handle & kEntryMask;
  if (index >= static_cast<uint32_t>(kOpenFileLimit)) return nullptr;
  return FileState().openFiles[index];
}

int OpenFileCount() { return FileState().openCount; }

void InstallBuiltInStreamFunctions() { SetStreamFunctions(nullptr); }

int GetDirectory(char* buffer, size_t size) {
  if (!buffer || size == 0) return -1;
  buffer[0] = '\0';
  const StreamFunctionTable& table = Table();
  if (table.StreamGetDirectory == BuiltInGetDirectory) {
    // The engine's own start folder may be as long as the system allows;
    // only the public call is held to its 256 bytes.
    return platform::GetWorkingDirectory(buffer, size) ? 0 : (buffer[0] = '\0', -1);
  }
  if (!table.StreamGetDirectory) return -1;
  char shortBuffer[256] = {};
  if (table.StreamGetDirectory(shortBuffer) != 0) return -1;
  shortBuffer[sizeof shortBuffer - 1] = '\0';
  snprintf(buffer, size, "%s", shortBuffer);
  return 0;
}

int SetDirectory(const char* path) {
  const StreamFunctionTable& table = Table();
  return table.StreamSetDirectory ? table.StreamSetDirectory(path) : -1;
}

}  // namespace tesra::file

using tesra::file::Table;

namespace {

// Every public stream call runs under one lock: the mixer thread reads the
// music's stream while the main thread opens and reads other files, and
// archive members share their archive's file. Recursive, because a caller's
// own table may call back into the public calls. Made on first use and never
// destroyed, so that no call before or after the engine's life goes
// unguarded.
tesra::platform::CriticalSection* StreamLockSection() {
  static tesra::platform::CriticalSection* section = tesra::platform::CreateCriticalSection();
  return section;
}

struct StreamLock {
  StreamLock() { tesra::platform::EnterCriticalSection(StreamLockSection()); }
  ~StreamLock() { tesra::platform::LeaveCriticalSection(StreamLockSection()); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;
};

}  // namespace

extern "C" int SetStreamFunctions(const StreamFunctionTable* table) {
  StreamLock lock;
  tesra::file::FileSubsystemState& state = tesra::file::FileState();
  state.table = table ? *table : tesra::file::kBuiltInStreamFunctions;
  state.tableInstalled = 1;
  return 0;
}

extern "C" StreamHandle StreamOpen(const char* path, int useCache, int reserved, int asynchronous) {
  StreamLock lock;
  auto op = Table().StreamOpen;
  return op ? op(path, useCache, reserved, asynchronous) : 0;
}
extern "C" int StreamClose(StreamHandle handle) {
  StreamLock lock;
  auto op = Table().StreamClose;
  return op ? op(handle) : -1;
}
extern "C" int StreamTell(StreamHandle handle) {
  StreamLock lock;
  auto op = Table().StreamTell;
  return op ? op(handle) : -1;
}
extern "C" int StreamSeek(StreamHandle handle, int offset, int origin) {
  StreamLock lock;
  auto op = Table().StreamSeek;
  return op ? op(handle, offset, origin) : -1;
}
extern "C" size_t StreamRead(void* buffer, size_t itemSize, size_t itemCount, StreamHandle handle) {
  StreamLock lock;
  auto op = Table().StreamRead;
  return op ? op(buffer, itemSize, itemCount, handle) : 0;
}
extern "C" int StreamEof(StreamHandle handle) {
  StreamLock lock;
  auto op = Table().StreamEof;
  return op ? op(handle) : -1;
}
extern "C" int StreamIdleCheck(StreamHandle handle) {
  StreamLock lock;
  auto op = Table().StreamIdleCheck;
  return op ? op(handle) : -1;
}
extern "C" int StreamSetDirectory(const char* path) {
  StreamLock lock;
  auto op = Table().StreamSetDirectory;
  return op ? op(path) : -1;
}
extern "C" int StreamGetDirectory(char* buffer) {
  StreamLock lock;
  auto op = Table().StreamGetDirectory;
  return op ? op(buffer) : -1;
}
extern "C" int StreamFindFirst(const char* pattern, FileFindInfo* info) {
  StreamLock lock;
  auto op = Table().StreamFindFirst;
  return op ? op(pattern, info) : -1;
}
extern "C" int StreamFindNext(int findHandle, FileFindInfo* info) {
  StreamLock lock;
  auto op = Table().StreamFindNext;
  return op ? op(findHandle, info) : -1;
}
extern "C" int StreamFindClose(int findHandle) {
  StreamLock lock;
  auto op = Table().StreamFindClose;
  return op ? op(findHandle) : -1;
}

extern "C" void ReleaseIdleArchives(void) {
  StreamLock lock;
  tesra::file::ReleaseIdleArchives();
}
