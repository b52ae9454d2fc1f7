// The stream table layer: the built-in StreamFunctionTable over plain files
// and archive members, the OpenFileTable behind its handles, and the finds.
#pragma once

#include "engine/file/archive.h"
#include "engine/file/plain_file.h"
#include "engine/tesra.h"

namespace tesra::file {

// What an open stream reads, and what a running find lists: a plain file
// or folder on disk, or a member or directory inside an archive.
constexpr int kOnDisk = 0;
constexpr int kInArchive = 1;

struct OpenFileEntry {
  int kind;  // kOnDisk (a plain file) or kInArchive (an archive member)
  PlainFile* plainFile;
  int archiveNumber;
  ArchiveMember member;
};

// The built-in operations.
extern const StreamFunctionTable kBuiltInStreamFunctions;

// The entry behind a handle of the built-in table, or null for a handle
// without the tag bits, out of range or naming an empty entry.
OpenFileEntry* EntryOfHandle(StreamHandle handle);
int OpenFileCount();

// Built-in find operations (stream_find.cpp).
int BuiltInFindFirst(const char* pattern, FileFindInfo* info);
int BuiltInFindNext(int findHandle, FileFindInfo* info);
int BuiltInFindClose(int findHandle);

}  // namespace tesra::file
