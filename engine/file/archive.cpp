// Opening and closing archives (from a file or an image in memory), the
// archive table with its reference counts, and the search for the archive
// that stands in for a leading folder of a path.
#include "engine/file/archive.h"

#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/char_set.h"
#include "engine/file/file_state.h"

namespace tesra::file {
namespace {

// Upper case because the paths it is added to are upper-cased and archive names are compared byte
// for byte.
constexpr char kArchiveExtension[] = ".QPK";

using core::Read16Le;
using core::Read32Le;

bool HasMagic(const uint8_t* bytes) {
  return bytes[0] == archive_header::kMagic[0] && bytes[1] == archive_header::kMagic[1];
}

// Reads the header fields from plain bytes (archive_header::SizeOf bytes) and
// checks that the table block lies inside the archive and holds the root
// directory.
bool ParseHeader(const uint8_t* bytes, uint64_t archiveSize, QpkHeader* header) {
  header->version = Read16Le(bytes + archive_header::kVersion);
  // The version decides how long the header is, so it is checked before SizeOf is asked, and the
  // length is checked before the later fields are read.
  if (header->version > archive_header::kLatestVersion) return false;
  if (archiveSize < archive_header::SizeOf(header->version)) return false;
  header->tableSize = Read32Le(bytes + archive_header::kTableSize);
  header->dataStart = Read32Le(bytes + archive_header::kDataStart);
  header->tableStart = Read32Le(bytes + archive_header::kTableStart);
  header->fileTableOffset = Read32Le(bytes + archive_header::kFileTableOffset);
  header->directoryTableOffset = Read32Le(bytes + archive_header::kDirectoryTableOffset);
  header->codePage = header->version == 4 ? Read32Le(bytes + archive_header::kCodePage) : 0;
  // Added in 64 bits because the 32-bit sum can wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and pass
  // the test below.
  uint64_t tableEnd = static_cast<uint64_t>(header->tableStart) + header->tableSize;
  if (tableEnd > archiveSize || header->dataStart > archiveSize) return false;
  if (header->fileTableOffset > header->tableSize) return false;
  // Room for one whole directory entry is required, so the root can be read without a further
  // check. This also turns away an empty table.
  if (static_cast<uint64_t>(header->directoryTableOffset) + directory_entry::kSize > header->tableSize)
    return false;
  return true;
}

// Expects a parsed header. Only version 4 carries a code page; older ones get 0, single-byte
// names. Directory offset 0 is the root entry.
void SetUpArchive(QpkArchive* archive) {
  archive->charSet = archive->header.version == 4 ? core::CharSetOfCodePage(archive->header.codePage) : 0;
  archive->currentDirectory = 0;
}

// Opens fileName as an archive file into archive. Returns 0 or -1.
int OpenArchiveFile(QpkArchive* archive, const char* fileName) {
  memset(archive, 0, sizeof *archive);
  // Archives found on the way to a file are read with the built-in key (and
  // the second key below); only archives in memory are given a key text.
  MakeArchiveKey(nullptr, &archive->key);
  PlainFile* file = OpenPlainFile(fileName, 0, 1);
  if (!file) return -1;
  // Set before the first read, since ReadWithKey takes the file from the archive record.
  archive->backingFile = file;
  archive->archiveSize = static_cast<uint64_t>(file->size);

  constexpr int kProbe = static_cast<int>(archive_header::kProbeSize);
  uint8_t header[archive_header::kMaxSize] = {};
  // Only the probe is read at first, because the full header length is not known until the version
  // has been decoded.
  if (ReadWithKey(archive, header, kProbe) != kProbe || !HasMagic(header)) {
    MakeSecondArchiveKey(&archive->key);
    // The failed try moved the file position and left bytes decoded with the wrong key in the
    // buffer. ReadWithKey derives the key offset from the position, so the second try must start
    // at 0 again.
    SeekPlainFile(file, 0, 0);
    memset(header, 0, sizeof header);
    if (ReadWithKey(archive, header, kProbe) != kProbe || !HasMagic(header)) {
      ClosePlainFile(file);
      return -1;
    }
  }
  uint16_t version = Read16Le(header + archive_header::kVersion);
  bool known = version <= archive_header::kLatestVersion;
  int rest = known ? static_cast<int>(archive_header::SizeOf(version)) - kProbe : 0;
  // Continues where the probe ended, in the file and therefore in the key too. A rest of 0 is
  // fine, as ReadWithKey then returns 0.
  if (!known || ReadWithKey(archive, header + kProbe, rest) != rest ||
      !ParseHeader(header, archive->archiveSize, &archive->header)) {
    ClosePlainFile(file);
    return -1;
  }
  SetUpArchive(archive);

  // at least one byte, so that an empty block still has an address
  archive->tableBlock = static_cast<uint8_t*>(AllocMemoryZeroed(
      archive->header.tableSize ? archive->header.tableSize : 1, "archive", __LINE__));
  if (!archive->tableBlock) {
    ClosePlainFile(file);
    return -1;
  }
  int tableSize = static_cast<int>(archive->header.tableSize);
  if (SeekPlainFile(file, static_cast<int>(archive->header.tableStart), 0) != 0 ||
      ReadWithKey(archive, archive->tableBlock, tableSize) != tableSize) {
    FreeMemory(archive->tableBlock);
    ClosePlainFile(file);
    memset(archive, 0, sizeof *archive);
    return -1;
  }
  return 0;
}

// Accepts any number, including the -1 that stands for no hint, so callers can pass an entry on
// without a range check.
bool EntryUsed(int entry) {
  return entry >= 0 && entry < kArchiveLimit && FileState().archives[entry] != nullptr;
}

}  // namespace

void MakeSecondArchiveKey(ArchiveKey* key) {
  memset(key->bytes, FileState().archiveSettings.secondKeyValue, sizeof key->bytes);
}

int ReadWithKey(QpkArchive* archive, void* buffer, int count) {
  if (count <= 0) return 0;
  PlainFile* file = archive->backingFile;
  // Taken before the read moves it: the key is applied according to where the bytes lie in the
  // file, not where they lie in the buffer.
  int position = TellPlainFile(file);
  int got = static_cast<int>(ReadPlainFile(file, buffer, 1, static_cast<size_t>(count)));
  // In thread mode the data may still be arriving when the read call returns. The key can be
  // applied only once the bytes are there, and only to as many as were really read.
  WaitPlainFileIdle(file);
  if (file->threadMode && got > LastPlainReadLength(file)) got = LastPlainReadLength(file);
  ApplyArchiveKey(static_cast<size_t>(got), buffer, static_cast<size_t>(position), &archive->key);
  return got;
}

// Names are compared with strcmp, so callers pass the full upper-case path; another spelling of
// the same file would get an entry of its own. Each success raises the count by one and is paired
// with ReleaseArchiveReference.
int OpenArchive(const char* fileName, int hint) {
  FileSubsystemState& state = FileState();
  if (!fileName || strlen(fileName) >= sizeof(ArchiveTableEntry::fileName)) return -1;
  if (EntryUsed(hint) && strcmp(state.archives[hint]->fileName, fileName) == 0) {
    state.archives[hint]->referenceCount += 1;
    return hint;
  }
  for (int i = 0; i < kArchiveLimit; ++i) {
    if (state.archives[i] && strcmp(state.archives[i]->fileName, fileName) == 0) {
      state.archives[i]->referenceCount += 1;
      return i;
    }
  }
  // Archives with no references stay open until the table is full. Dropping them makes room, so
  // this fails only when every entry is in use.
  if (state.archiveCount >= kArchiveLimit) {
    ReleaseIdleArchives();
    if (state.archiveCount >= kArchiveLimit) return -1;
  }
  QpkArchive archive;
  // Opened into a local record so the table stays untouched on failure. OpenArchiveFile has then
  // closed the file itself, so CloseArchive must not be called here.
  if (OpenArchiveFile(&archive, fileName) != 0) return -1;
  auto* entry = static_cast<ArchiveTableEntry*>(AllocMemoryZeroed(sizeof(ArchiveTableEntry),
                                                                  "archive", __LINE__));
  if (!entry) {
    CloseArchive(&archive);
    return -1;
  }
  entry->referenceCount = 1;
  // The copy takes over the file and the table block. From here on only the entry's record may be
  // closed, not the local one.
  entry->archive = archive;
  memcpy(entry->fileName, fileName, strlen(fileName) + 1);
  for (int i = 0; i < kArchiveLimit; ++i) {
    if (!state.archives[i]) {
      state.archives[i] = entry;
      state.archiveCount += 1;
      return i;
    }
  }
  // Reached only if archiveCount promised room but no slot was empty.
  CloseArchive(&entry->archive);
  FreeMemory(entry);
  return -1;
}

int OpenArchiveInMemory(QpkArchive* archive, void* image, size_t size, const char* keyText) {
  if (!archive || !image || size < archive_header::kProbeSize) return -1;
  memset(archive, 0, sizeof *archive);
  auto* bytes = static_cast<uint8_t*>(image);
  MakeArchiveKey(keyText && keyText[0] ? keyText : nullptr, &archive->key);
  // The magic is tested on a copy, so an image that is no archive is never altered.
  uint8_t probe[archive_header::kProbeSize];
  memcpy(probe, bytes, sizeof probe);
  ApplyArchiveKey(sizeof probe, probe, 0, &archive->key);
  if (!HasMagic(probe)) {
    MakeSecondArchiveKey(&archive->key);
    memcpy(probe, bytes, sizeof probe);
    ApplyArchiveKey(sizeof probe, probe, 0, &archive->key);
    if (!HasMagic(probe)) {
      memset(archive, 0, sizeof *archive);
      return -1;
    }
  }
  ApplyArchiveKey(size, bytes, 0, &archive->key);
  if (!ParseHeader(bytes, size, &archive->header)) {
    // Applying the same key from the same offset a second time undoes the first, which gives the
    // caller the original bytes back. CloseArchive relies on this as well.
    ApplyArchiveKey(size, bytes, 0, &archive->key);
    memset(archive, 0, sizeof *archive);
    return -1;
  }
  SetUpArchive(archive);
  archive->image = bytes;
  archive->archiveSize = size;
  // Points into the caller's image, which must therefore stay in place until CloseArchive; the
  // block is not freed separately.
  archive->tableBlock = bytes + archive->header.tableStart;
  archive->inMemory = 1;
  archive->restoreOnClose = 1;
  return 0;
}

void CloseArchive(QpkArchive* archive) {
  if (!archive) return;
  // An image is restored but stays the caller's, while an archive from a file owns its file and
  // table block. The key is needed for restoring, so the record is cleared last, and a second call
  // then finds nothing to do.
  if (archive->inMemory) {
    if (archive->restoreOnClose && archive->image) {
      ApplyArchiveKey(static_cast<size_t>(archive->archiveSize), archive->image, 0, &archive->key);
    }
  } else {
    if (archive->backingFile) ClosePlainFile(archive->backingFile);
    FreeMemory(archive->tableBlock);
  }
  memset(archive, 0, sizeof *archive);
}

QpkArchive* ArchiveAt(int entry) {
  return EntryUsed(entry) ? &FileState().archives[entry]->archive : nullptr;
}

// Does not close anything at 0. The entry keeps its number, and the next OpenArchive of the same
// name only raises the count again.
void ReleaseArchiveReference(int entry) {
  if (!EntryUsed(entry)) return;
  ArchiveTableEntry* e = FileState().archives[entry];
  if (e->referenceCount > 0) e->referenceCount -= 1;
}

int ArchiveReferenceCount(int entry) {
  return EntryUsed(entry) ? FileState().archives[entry]->referenceCount : -1;
}

int OpenArchiveCount() { return FileState().archiveCount; }

// Freed slots are left as gaps, so the numbers of the remaining entries stay valid. Pointers from
// ArchiveAt to a closed entry do not.
void ReleaseIdleArchives() {
  FileSubsystemState& state = FileState();
  for (int i = 0; i < kArchiveLimit; ++i) {
    ArchiveTableEntry* entry = state.archives[i];
    if (!entry || entry->referenceCount > 0) continue;
    CloseArchive(&entry->archive);
    FreeMemory(entry);
    state.archives[i] = nullptr;
    state.archiveCount -= 1;
  }
}

int FindArchiveForPath(const char* path, char* memberPath) {
  FileSubsystemState& state = FileState();
  char full[kFullPathSize];
  if (!path || MakeFullPath(path, full) != 0) return -1;
  size_t fullLength = strlen(full);

  if (state.lastArchiveEntry >= 0) {
    // The separator test keeps a longer folder name from matching: with C:\DATA remembered the
    // prefix is 7, and in C:\DATA2\X the character at 7 is '2'.
    size_t prefix = static_cast<size_t>(state.lastPrefixLength);
    if (fullLength > prefix && strncmp(full, state.lastArchiveName, prefix) == 0 &&
        core::IsPathSeparator(full[prefix])) {
      // The remembered entry may have been closed or its slot given to another archive since.
      // OpenArchive compares the name before it trusts the hint, and otherwise searches the table
      // or opens the file again.
      int entry = OpenArchive(state.lastArchiveName, state.lastArchiveEntry);
      if (entry >= 0) {
        state.lastArchiveEntry = entry;
        memcpy(memberPath, full + prefix + 1, fullLength - prefix);
        return entry;
      }
      // The remembered archive is gone; an archive further in may still
      // stand in for a folder, so the full walk decides.
      state.lastArchiveEntry = -1;
    }
  }

  // One candidate per leading folder; the root itself is no candidate.
  char candidate[kFullPathSize + sizeof kArchiveExtension];
  for (size_t i = 1; i < fullLength; ++i) {
    // The second byte of a two-byte character can equal '\', as it can in Shift-JIS, so both bytes
    // are skipped or the path would be cut inside a character.
    if (core::IsLeadByte(static_cast<unsigned char>(full[i])) && i + 1 < fullLength) {
      ++i;
      continue;
    }
    if (full[i] != '\\') continue;
    memcpy(candidate, full, i);
    memcpy(candidate + i, kArchiveExtension, sizeof kArchiveExtension);
    int entry = OpenArchive(candidate);
    // A missing file and a file that is no archive look the same here, and the walk goes one
    // folder deeper. The outermost archive therefore wins.
    if (entry < 0) continue;
    size_t nameLength = strlen(candidate);
    memcpy(state.lastArchiveName, candidate, nameLength + 1);
    state.lastPrefixLength = static_cast<int>(i);
    state.lastArchiveEntry = entry;
    // For C:\DATA\IMG\A.PNG, 17 characters long, the match C:\DATA.QPK comes at i = 7. Copying 17
    // - 7 = 10 bytes takes the 9 characters of IMG\A.PNG and the final zero.
    memcpy(memberPath, full + i + 1, fullLength - i);
    return entry;
  }
  // memberPath is written only together with a found entry, so it still holds whatever the caller
  // had in it.
  return -1;
}

}  // namespace tesra::file
