// Lookups in an archive's tables: name hashing, directory changes, finding a
// member and listing a directory with wildcards. Every table read is checked
// against the table block, so a damaged table makes a lookup fail instead of
// reading outside it.
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/char_set.h"
#include "engine/file/archive.h"
#include "engine/platform/name_match.h"

namespace tesra::file {
namespace {

// Resolves paths and wildcard listings against an archive's table block. A path component becomes
// a NameKey, LookUp compares it with the file entries of one directory, and ReadDirectory and
// ReadMemberInfo check each entry's range before its contents are used. ChangeArchiveDirectory
// moves archive->currentDirectory, which FindMember and ArchiveFindFirst borrow for the folder
// part and then restore. Even a lookup therefore changes the archive for a while, so calls on one
// archive must not overlap. A listing keeps its own directory in ArchiveFind and no longer depends
// on currentDirectory.
constexpr size_t kMaxNameBytes = kFullPathSize;

using core::IsPathSeparator;
using core::Read16Le;
using core::Read32Le;
using core::Read64Le;

// A lead byte directly before the terminating zero counts as a single byte, so callers that
// advance by 2 cannot step over the end of the string.
bool LeadsDoubleByte(const QpkArchive* archive, const char* p) {
  return archive->charSet != 0 &&
         core::IsLeadByte(static_cast<unsigned char>(*p), archive->charSet) && p[1] != '\0';
}

uint32_t FileEntrySize(const QpkArchive* archive) {
  return static_cast<uint32_t>(file_entry::SizeOf(archive->header.version));
}

// Callers widen to 64 bits before adding. An offset of 0xFFFFFFF0 plus 16 gives 0x100000000 and is
// refused, where 32 bits would wrap to 0. A range ending exactly at tableSize is accepted.
bool InTable(const QpkArchive* archive, uint64_t offset, uint64_t length) {
  return offset + length <= archive->header.tableSize;
}

// The parent and firstEntry fields are byte offsets into the directory and file tables, not
// indexes.
struct DirectoryInfo {
  uint32_t parent;
  uint32_t count;
  uint32_t firstEntry;
};

// The directory entry at offset (from the start of the directory table), with
// its run of file entries checked to lie inside the table block.
bool ReadDirectory(const QpkArchive* archive, uint32_t offset, DirectoryInfo* info) {
  uint64_t at = static_cast<uint64_t>(archive->header.directoryTableOffset) + offset;
  if (!InTable(archive, at, directory_entry::kSize)) return false;
  const uint8_t* p = archive->tableBlock + at;
  info->parent = Read32Le(p + directory_entry::kParent);
  info->count = Read32Le(p + directory_entry::kCount);
  info->firstEntry = Read32Le(p + directory_entry::kFirstEntry);
  uint64_t runStart = static_cast<uint64_t>(archive->header.fileTableOffset) + info->firstEntry;
  // Three 44-byte entries starting at 88 need bytes 88 to 219 of the file table. The check also
  // limits count to what the table block can hold, which bounds the loops over it. The fields are
  // already filled when this fails, so they must not be used after false.
  return InTable(archive, runStart, static_cast<uint64_t>(info->count) * FileEntrySize(archive));
}

// A component as the name table holds it: upper-cased, zero-padded to whole
// words with at least one zero byte, and its 16-bit byte sum.
struct NameKey {
  // The longest accepted name is kMaxNameBytes - 1 bytes, and padding adds at most 4, so the extra
  // word is enough.
  uint8_t bytes[kMaxNameBytes + name_entry::kWordBytes];
  uint32_t words;
  uint16_t checkSum;
};

bool MakeNameKey(const QpkArchive* archive, const char* component, size_t length, NameKey* key) {
  // An empty component is refused, so a member path that ends in a separator finds nothing.
  if (length == 0 || length >= kMaxNameBytes) return false;
  uint16_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = component[i];
    // The component may be a slice of a longer path, so the pair must fit within length as well.
    // Both bytes are copied unchanged, because a trail byte can have the value of a lower-case
    // letter.
    if (LeadsDoubleByte(archive, component + i) && i + 1 < length) {
      key->bytes[i] = static_cast<uint8_t>(c);
      key->bytes[i + 1] = static_cast<uint8_t>(component[i + 1]);
      sum = static_cast<uint16_t>(sum + key->bytes[i] + key->bytes[i + 1]);
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    key->bytes[i] = static_cast<uint8_t>(c);
    sum = static_cast<uint16_t>(sum + key->bytes[i]);
  }
  // A name of 10 bytes takes 3 words with 2 zero bytes; one of 8 bytes also takes 3, because a
  // zero byte must always follow the text.
  key->words = name_entry::WordsFor(length);
  memset(key->bytes + length, 0, key->words * name_entry::kWordBytes - length);
  key->checkSum = sum;
  return true;
}

bool NameMatches(const QpkArchive* archive, uint32_t nameOffset, const NameKey& key) {
  const uint8_t* p = archive->tableBlock + nameOffset;  // range checked by ReadMemberInfo
  // The word counts are compared first, so memcmp covers just the bytes that ReadMemberInfo found
  // to be inside the table block.
  return Read16Le(p + name_entry::kWords) == key.words &&
         Read16Le(p + name_entry::kCheckSum) == key.checkSum &&
         memcmp(p + name_entry::kUpperCase, key.bytes, key.words * name_entry::kWordBytes) == 0;
}

// Looks the component up among the entries of a directory.
bool LookUp(const QpkArchive* archive, uint32_t directory, const NameKey& key, bool wantDirectory,
            MemberInfo* out) {
  DirectoryInfo dir;
  if (!ReadDirectory(archive, directory, &dir)) return false;
  for (uint32_t i = 0; i < dir.count; ++i) {
    MemberInfo info;
    if (!ReadMemberInfo(archive,
                        static_cast<uint64_t>(dir.firstEntry) +
                            static_cast<uint64_t>(i) * FileEntrySize(archive),
                        &info)) {
      // A damaged entry is passed over, and the other members of the directory can still be found.
      continue;
    }
    bool isDirectory = (info.attributes & kDirectoryAttribute) != 0;
    // A file and a folder may share a name; wantDirectory decides which one matches.
    if (isDirectory != wantDirectory || !NameMatches(archive, info.nameOffset, key)) continue;
    *out = info;
    return true;
  }
  return false;
}

// The end of the component starting at p (double-byte characters whole).
const char* ComponentEnd(const QpkArchive* archive, const char* p) {
  while (*p && !IsPathSeparator(*p)) p += LeadsDoubleByte(archive, p) ? 2 : 1;
  return p;
}

// The last separator of path outside double-byte characters, or null.
const char* LastSeparator(const QpkArchive* archive, const char* path, bool colonToo) {
  const char* last = nullptr;
  // Pairs are stepped over whole because in some double-byte sets, such as Shift-JIS, a trail byte
  // can equal the backslash.
  for (const char* p = path; *p; p += LeadsDoubleByte(archive, p) ? 2 : 1) {
    if (IsPathSeparator(*p) || (colonToo && *p == ':')) last = p;
  }
  return last;
}

void UpperCase(const QpkArchive* archive, char* text) {
  for (char* p = text; *p;) {
    if (LeadsDoubleByte(archive, p)) {
      p += 2;
      continue;
    }
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    ++p;
  }
}

void ToDateTime(uint64_t fileTime, DateTimeRecord* out) {
  platform::LocalTime local;
  platform::FileTimeToLocalTime(fileTime, &local);
  *out = DateTimeRecord{local.year, local.month, local.day, local.hour, local.minute, local.second};
}

void FillDotEntry(const char* name, FileFindInfo* info) {
  memset(info, 0, sizeof *info);
  strcpy(info->name, name);
  info->directory = 1;
}

}  // namespace

// The entry and its upper-case name are checked here, but dataOffset and dataSize are passed on
// unchecked, so whoever uses them must check their range.
bool ReadMemberInfo(const QpkArchive* archive, uint64_t entryOffset, MemberInfo* info) {
  uint64_t at = static_cast<uint64_t>(archive->header.fileTableOffset) + entryOffset;
  if (!InTable(archive, at, FileEntrySize(archive))) return false;
  const uint8_t* p = archive->tableBlock + at;
  info->nameOffset = Read32Le(p + file_entry::kNameOffset);
  info->attributes = Read32Le(p + file_entry::kAttributes);
  info->creationTime = Read64Le(p + file_entry::kCreationTime);
  info->lastWriteTime = Read64Le(p + file_entry::kLastWriteTime);
  info->dataOffset = Read32Le(p + file_entry::kDataOffset);
  info->dataSize = Read32Le(p + file_entry::kDataSize);
  // Entries before version 2 are 40 bytes long and have no packed size; reading one would take the
  // first field of whatever follows.
  info->packedSize = archive->header.version >= 2 ? Read32Le(p + file_entry::kPackedSize) : kStoredMember;
  // The name header has to be inside the table before its word count can be read, and that count
  // then gives the range checked next.
  if (!InTable(archive, info->nameOffset, name_entry::kHeaderSize)) return false;
  uint32_t words = Read16Le(archive->tableBlock + info->nameOffset + name_entry::kWords);
  return InTable(archive, static_cast<uint64_t>(info->nameOffset) + name_entry::kUpperCase,
                 static_cast<uint64_t>(words) * name_entry::kWordBytes);
}

void MemberName(const QpkArchive* archive, const MemberInfo& info, char* out, size_t size) {
  if (size == 0) return;
  // The written name follows the upper-case words: with the entry at 0 and 3 words it starts at 4
  // + 12 = 16. The word count is read without a check, so info must come from a successful
  // ReadMemberInfo.
  uint64_t at = static_cast<uint64_t>(info.nameOffset) + name_entry::kUpperCase +
                uint64_t{name_entry::kWordBytes} *
                    Read16Le(archive->tableBlock + info.nameOffset + name_entry::kWords);
  size_t used = 0;
  // ReadMemberInfo does not cover the written name, so the loop stops at the table end as well as
  // at the zero byte. A name too long for out is cut to size - 1 bytes.
  while (used + 1 < size && at < archive->header.tableSize && archive->tableBlock[at] != 0) {
    out[used++] = static_cast<char>(archive->tableBlock[at++]);
  }
  out[used] = '\0';
}

// On failure currentDirectory stays at the last folder reached, so callers that need the old one
// must save it. The special meanings of "." and ".." apply only when they are the whole path.
int ChangeArchiveDirectory(QpkArchive* archive, const char* path) {
  if (strcmp(path, ".") == 0) return 0;
  if (strcmp(path, "\\") == 0 || strcmp(path, "/") == 0) {
    archive->currentDirectory = 0;
    return 0;
  }
  if (strcmp(path, "..") == 0) {
    DirectoryInfo dir;
    if (!ReadDirectory(archive, archive->currentDirectory, &dir) || dir.parent == kNoParent)
      return -1;
    DirectoryInfo parent;
    // The parent's entry is checked before the move, so currentDirectory never takes an offset
    // that ReadDirectory refused here.
    if (!ReadDirectory(archive, dir.parent, &parent)) return -1;
    archive->currentDirectory = dir.parent;
    return 0;
  }
  const char* p = path;
  if (IsPathSeparator(*p)) {
    archive->currentDirectory = 0;
    ++p;
  }
  while (*p) {
    const char* end = ComponentEnd(archive, p);
    // Empty components are skipped, so doubled or trailing separators do no harm.
    if (end != p) {
      NameKey key;
      MemberInfo info;
      DirectoryInfo dir;
      if (!MakeNameKey(archive, p, static_cast<size_t>(end - p), &key) ||
          !LookUp(archive, archive->currentDirectory, key, true, &info) ||
          !ReadDirectory(archive, info.dataOffset, &dir)) {
        return -1;
      }
      // For a folder, dataOffset is the offset of its directory entry, which ReadDirectory has
      // just accepted.
      archive->currentDirectory = info.dataOffset;
    }
    p = *end ? end + 1 : end;
  }
  return 0;
}

// For "sub/inner.txt" the folder is "sub" and the name "inner.txt". A path without a separator is
// looked up in the current directory.
int FindMember(QpkArchive* archive, const char* path, MemberInfo* info) {
  uint32_t saved = archive->currentDirectory;
  const char* separator = LastSeparator(archive, path, false);
  const char* name = path;
  if (separator) {
    char folder[kFullPathSize];
    size_t length = static_cast<size_t>(separator - path);
    if (length >= sizeof folder) return -1;
    // The only separator is the first character, as in "/a.txt", so the folder is the root and not
    // an empty string.
    if (length == 0) {
      folder[0] = '\\';
      length = 1;
    } else {
      memcpy(folder, path, length);
    }
    folder[length] = '\0';
    if (ChangeArchiveDirectory(archive, folder) != 0) {
      archive->currentDirectory = saved;
      return -1;
    }
    name = separator + 1;
  }
  NameKey key;
  bool found = MakeNameKey(archive, name, strlen(name), &key) &&
               LookUp(archive, archive->currentDirectory, key, false, info);
  // Restored whether or not the member was found, so a lookup leaves the current directory as it
  // was.
  archive->currentDirectory = saved;
  return found ? 0 : -1;
}

int FindMemberData(QpkArchive* archive, const char* path, uint32_t* position, uint32_t* size) {
  MemberInfo info;
  if (!archive || !archive->inMemory || FindMember(archive, path, &info) != 0) return -1;
  // Added in 64 bits: a dataStart of 0x200 plus an offset of 0xFFFFFF00 is 0x100000100, which 32
  // bits would turn into 0x100.
  uint64_t at = static_cast<uint64_t>(archive->header.dataStart) + info.dataOffset;
  // The range check uses the bytes the member occupies in the archive, while size returns its
  // unpacked length. For a packed member the two differ, and position points at the packed header.
  uint64_t length = info.packedSize == kStoredMember || archive->header.version <= 1 ? info.dataSize
                                                                                     : info.packedSize;
  if (at + length > archive->archiveSize || at > UINT32_MAX) return -1;
  *position = static_cast<uint32_t>(at);
  *size = info.dataSize;
  return 0;
}

uint8_t* ArchiveImage(QpkArchive* archive) {
  return archive && archive->inMemory ? archive->image : nullptr;
}

int ArchiveFindFirst(QpkArchive* archive, const char* memberPattern, ArchiveFind* find, FileFindInfo* info) {
  // Clearing find first leaves its archive null on each failure path, so a later ArchiveFindNext
  // returns -1.
  memset(find, 0, sizeof *find);
  if (strlen(memberPattern) >= sizeof find->pattern) return -1;
  char folder[kFullPathSize];
  strcpy(folder, memberPattern);
  // The pattern is matched against the upper-case names in the table, so it has to be upper-cased
  // too.
  UpperCase(archive, folder);
  char* separator = const_cast<char*>(LastSeparator(archive, folder, true));
  uint32_t saved = archive->currentDirectory;
  if (separator) {
    // The pattern must be copied before the folder is cut off, because the root case below
    // overwrites the pattern's first character.
    strcpy(find->pattern, separator + 1);
    if (separator == folder) {
      separator[1] = '\0';  // the root
    } else {
      *separator = '\0';
    }
    if (ChangeArchiveDirectory(archive, folder) != 0) {
      archive->currentDirectory = saved;
      return -1;
    }
  } else {
    strcpy(find->pattern, folder);
  }
  find->archive = archive;
  find->directory = archive->currentDirectory;
  archive->currentDirectory = saved;
  FillDotEntry(".", info);
  find->step = 1;
  return 0;
}

int ArchiveFindNext(ArchiveFind* find, FileFindInfo* info) {
  QpkArchive* archive = find->archive;
  if (!archive) return -1;
  DirectoryInfo dir;
  if (!ReadDirectory(archive, find->directory, &dir)) return -1;
  // Step 1 means ".." is still due. It is delivered without testing the pattern; the root has no
  // parent, so there the same call goes straight on to the members.
  if (find->step == 1) {
    find->step = 2;
    if (dir.parent != kNoParent) {
      FillDotEntry("..", info);
      return 0;
    }
  }
  while (find->nextEntry < dir.count) {
    MemberInfo member;
    uint64_t offset = static_cast<uint64_t>(dir.firstEntry) +
                      static_cast<uint64_t>(find->nextEntry) * FileEntrySize(archive);
    // Advanced before any skip or return, so the next call resumes after this entry even if it was
    // damaged or did not match.
    find->nextEntry += 1;
    if (!ReadMemberInfo(archive, offset, &member)) continue;
    // the upper-case name ends inside its words (at least one zero byte)
    char upper[kMaxNameBytes];
    uint32_t words = Read16Le(archive->tableBlock + member.nameOffset + name_entry::kWords);
    size_t bytes = static_cast<size_t>(words) * name_entry::kWordBytes;
    // The 16-bit word count allows up to 262140 bytes, far more than an ordinary name needs, so
    // the copy is limited to the buffer and terminated separately.
    if (bytes > sizeof upper - 1) bytes = sizeof upper - 1;
    memcpy(upper, archive->tableBlock + member.nameOffset + name_entry::kUpperCase, bytes);
    upper[bytes] = '\0';
    if (!platform::WildcardMatch(find->pattern, upper, archive->charSet)) continue;
    memset(info, 0, sizeof *info);
    MemberName(archive, member, info->name, sizeof info->name);
    info->directory = (member.attributes & kDirectoryAttribute) ? 1 : 0;
    info->sizeLow = member.dataSize;
    info->sizeHigh = 0;
    ToDateTime(member.creationTime, &info->creationTime);
    ToDateTime(member.lastWriteTime, &info->lastWriteTime);
    return 0;
  }
  // The end of the listing and an unreadable directory both give -1, so callers cannot tell them
  // apart.
  return -1;
}

}  // namespace tesra::file
