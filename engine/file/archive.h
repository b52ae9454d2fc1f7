// Archives: one file (or one image in memory) standing in for a folder, with
// its name and directory tables held in memory, members stored or packed,
// and every byte combined with a 12-byte key. Built over plain files; the
// stream table builds on this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/file/archive_format.h"
#include "engine/file/plain_file.h"
#include "engine/tesra.h"

namespace tesra::file {

// Full paths are as long as the system takes them.
constexpr int kFullPathSize = static_cast<int>(platform::kMaxPath);

struct QpkHeader {
  uint16_t version;
  uint32_t tableSize;
  uint32_t dataStart;
  uint32_t tableStart;
  uint32_t fileTableOffset;
  uint32_t directoryTableOffset;
  uint32_t codePage;  // version 4 only
};

struct QpkArchive {
  QpkHeader header;
  int charSet;             // 1 Shift-JIS, 2 Hangul, 3 Big5, 4 GB2312, 0 single-byte names
  PlainFile* backingFile;  // null for an archive in memory
  uint8_t* image;          // in memory: the caller's image, plain while open
  uint64_t archiveSize;    // bytes of the file or image; every offset is checked against it
  uint8_t* tableBlock;
  uint32_t currentDirectory;  // offset of a directory entry in the directory table
  ArchiveKey key;
  int inMemory;
  int restoreOnClose;
};

struct ArchiveTableEntry {
  int referenceCount;
  QpkArchive archive;
  char fileName[kFullPathSize];  // full upper-case path of the archive file
};

// What a file entry of the table says, read with its ranges checked.
struct MemberInfo {
  uint32_t attributes;
  uint64_t creationTime;
  uint64_t lastWriteTime;
  uint32_t dataOffset;  // directories: their directory entry
  uint32_t dataSize;
  uint32_t packedSize;  // kStoredMember when stored
  uint32_t nameOffset;
};

struct ArchiveMember {
  QpkArchive* archive;
  MemberInfo info;
  int atEnd;
  int position;
  uint8_t* unpackedData;
  uint8_t* packedData;
  int asynchronous;
  int pending;  // 0 none, 1 packed data being read, 2 stored data being read
  int damaged;  // an asynchronous unpack found the data damaged: reads give 0
  uint32_t pendingFilePosition;
  uint8_t* pendingDestination;
  int pendingLength;
};

// ---- opening and closing (archive.cpp) ----

// The archive file's entry in the archive table with its count raised, or -1
// when the file is missing, is no archive or its tables are out of range.
// hint: an entry to try first (-1 none).
int OpenArchive(const char* fileName, int hint = -1);
// Opens an archive image in memory. The image is combined with the key in
// place (so it is plain while open) and restored by CloseArchive. keyText
// null or empty: the built-in key. Returns 0, or -1 (image unchanged) when it
// is no archive or its tables are out of range.
int OpenArchiveInMemory(QpkArchive* archive, void* image, size_t size, const char* keyText);
// The built-in second key: twelve equal bytes, tried when the first key does
// not give the magic.
void MakeSecondArchiveKey(ArchiveKey* key);
// Closes the backing file or restores the image; the record is cleared.
void CloseArchive(QpkArchive* archive);
// The archive of a used table entry, or null.
QpkArchive* ArchiveAt(int entry);
// Lowers the entry's reference count by one, not below 0.
void ReleaseArchiveReference(int entry);
void ReleaseIdleArchives();
int ArchiveReferenceCount(int entry);
int OpenArchiveCount();

// Writes the absolute upper-case path of path (null: the working directory)
// into out (kFullPathSize bytes), components joined by '\'. Returns 0, or -1
// when it does not fit.
int MakeFullPath(const char* path, char* out);
// The archive holding path (count raised) with the member path inside it
// (kFullPathSize bytes), or -1 when no leading folder of the path is an
// archive.
int FindArchiveForPath(const char* path, char* memberPath);

// ---- table lookups (archive_lookup.cpp) ----

// Reads the file entry at offset (from the start of the file table). False
// when the entry or its name lies outside the table block.
bool ReadMemberInfo(const QpkArchive* archive, uint64_t entryOffset, MemberInfo* info);
// Changes the current directory: "." stays, "\" or "/" goes to the root,
// ".." to the parent (fails at the root), otherwise component by component
// (an empty one goes to the root), stopping at the first that is not a
// directory. Returns 0, or -1 where the walk stopped.
int ChangeArchiveDirectory(QpkArchive* archive, const char* path);
// Finds the file member at path (relative to the current directory, which is
// kept). Returns 0 and its info, or -1.
int FindMember(QpkArchive* archive, const char* path, MemberInfo* info);
// Copies the member's name as written (zero-terminated, cut to size - 1).
void MemberName(const QpkArchive* archive, const MemberInfo& info, char* out, size_t size);

// For graphics start-up: the data of a member of an archive in memory.
// position is data start + data offset in the image. Returns 0 or -1.
int FindMemberData(QpkArchive* archive, const char* path, uint32_t* position, uint32_t* size);
uint8_t* ArchiveImage(QpkArchive* archive);

// An archive find in progress.
struct ArchiveFind {
  QpkArchive* archive;
  uint32_t directory;  // the directory entry being listed
  char pattern[kFullPathSize];
  int step;  // 0 ".", 1 "..", then entries from 2
  uint32_t nextEntry;
};
// Starts listing the entries of the directory part of memberPattern matching
// its last component ('*', '?', upper-cased). Returns 0 with the first entry
// ("."), or -1 when the directory does not exist.
int ArchiveFindFirst(QpkArchive* archive, const char* memberPattern, ArchiveFind* find, FileFindInfo* info);
int ArchiveFindNext(ArchiveFind* find, FileFindInfo* info);

// ---- members (archive_member.cpp) ----

// Opens the member at path. Packed members are unpacked whole (from a file
// asynchronously when asked: then damage shows only as reads of 0). Returns
// 0, or -1 when it is missing, out of range, damaged or memory runs out.
int OpenMember(ArchiveMember* member, QpkArchive* archive, const char* path, int asynchronous);
int ReadMember(ArchiveMember* member, void* buffer, int count);
int SeekMember(ArchiveMember* member, int offset, int origin);
int TellMember(ArchiveMember* member);
int EofMember(ArchiveMember* member);
int IdleCheckMember(ArchiveMember* member);
int CloseMember(ArchiveMember* member);

// Reads count bytes from the backing file at its position and undoes the key.
// Returns the bytes read.
int ReadWithKey(QpkArchive* archive, void* buffer, int count);

}  // namespace tesra::file
