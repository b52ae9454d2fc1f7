// Open members of an archive: packed members are unpacked whole at open,
// stored members are read straight from the archive file or image. Reads of
// an archive file may run asynchronously; the key is applied when they end.
#include <climits>
#include <cstring>

#include "engine/file/archive.h"

namespace tesra::file {
namespace {

// The most output one packed byte can stand for: a 3-byte token repeats up
// to 8195 bytes.
constexpr uint64_t kMaxTokenOutput = 8195;

// Up to header version 1 the packedSize field is ignored and every member counts as stored.
bool IsStored(const ArchiveMember* member) {
  return member->archive->header.version <= 1 || member->info.packedSize == kStoredMember;
}

// Widened to 64 bits before adding, so two large 32-bit fields cannot wrap before OpenMember
// compares the sum with the archive size.
uint64_t DataPosition(const ArchiveMember* member) {
  return static_cast<uint64_t>(member->archive->header.dataStart) + member->info.dataOffset;
}

// Output shorter than dataSize fails too, so readers can rely on the whole buffer being filled.
bool Unpack(ArchiveMember* member, const uint8_t* packed) {
  int size = UnpackData(packed, member->info.packedSize, member->unpackedData, member->info.dataSize);
  return size >= 0 && static_cast<uint32_t>(size) == member->info.dataSize;
}

// The archive file must be idle before this runs, since it works on bytes the read has delivered.
// A pending value of 1 is the whole packed block requested by OpenMember, 2 a stored read into the
// caller's buffer.
void CompletePending(ArchiveMember* member) {
  QpkArchive* archive = member->archive;
  if (member->pending == 1) {
    ApplyArchiveKey(member->info.packedSize, member->packedData, member->pendingFilePosition,
                    &archive->key);
    // OpenMember has already returned success by now, so a failed unpack can only be noted here;
    // ReadMember then reports the end with no bytes.
    if (!Unpack(member, member->packedData)) member->damaged = 1;
    FreeMemory(member->packedData);
    member->packedData = nullptr;
  } else if (member->pending == 2) {
    ApplyArchiveKey(static_cast<size_t>(member->pendingLength), member->pendingDestination,
                    member->pendingFilePosition, &archive->key);
  }
  member->pending = 0;
}

void FinishPending(ArchiveMember* member) {
  if (member->pending == 0) return;
  WaitPlainFileIdle(member->archive->backingFile);
  CompletePending(member);
}

void FreeBuffers(ArchiveMember* member) {
  FreeMemory(member->unpackedData);
  FreeMemory(member->packedData);
  // Cleared so that CloseMember after a failed open does not free the same blocks twice.
  member->unpackedData = nullptr;
  member->packedData = nullptr;
}

}  // namespace

int OpenMember(ArchiveMember* member, QpkArchive* archive, const char* path, int asynchronous) {
  memset(member, 0, sizeof *member);
  if (!archive || !path) return -1;
  member->archive = archive;
  member->asynchronous = asynchronous ? 1 : 0;
  // Positions and read counts are ints, so larger members are refused.
  if (FindMember(archive, path, &member->info) != 0 || member->info.dataSize > INT_MAX) return -1;
  uint64_t at = DataPosition(member);
  if (IsStored(member)) {
    if (at + member->info.dataSize > archive->archiveSize) return -1;
    return 0;
  }
  uint32_t packedSize = member->info.packedSize;
  if (packedSize < packed_header::kSize || at + packedSize > archive->archiveSize || at > INT_MAX)
    return -1;
  // Refuses a size the packed bytes cannot produce before allocating it: 30 bytes after the header
  // allow at most (30 / 3 + 1) * 8195 = 90145.
  if (member->info.dataSize >
      (static_cast<uint64_t>(packedSize - packed_header::kSize) / 3 + 1) * kMaxTokenOutput) {
    return -1;
  }

  // An empty member still gets one byte, so a null pointer can only mean a failed allocation.
  member->unpackedData = static_cast<uint8_t*>(AllocMemory(member->info.dataSize ? member->info.dataSize : 1,
                                                           "archive_member", __LINE__));
  if (!member->unpackedData) return -1;
  if (archive->inMemory) {
    if (!Unpack(member, archive->image + at)) {
      FreeBuffers(member);
      return -1;
    }
    return 0;
  }
  member->packedData = static_cast<uint8_t*>(AllocMemoryZeroed(packedSize, "archive_member", __LINE__));
  if (!member->packedData) {
    FreeBuffers(member);
    return -1;
  }
  PlainFile* file = archive->backingFile;
  if (SeekPlainFile(file, static_cast<int>(at), 0) != 0) {
    FreeBuffers(member);
    return -1;
  }
  if (member->asynchronous) {
    // The key depends on the file position, so the start is kept until CompletePending applies it.
    member->pendingFilePosition = static_cast<uint32_t>(at);
    ReadPlainFile(file, member->packedData, 1, packedSize);
    member->pending = 1;
    return 0;
  }
  bool ok = ReadWithKey(archive, member->packedData, static_cast<int>(packedSize)) ==
                static_cast<int>(packedSize) &&
            Unpack(member, member->packedData);
  FreeMemory(member->packedData);
  member->packedData = nullptr;
  if (!ok) {
    FreeBuffers(member);
    return -1;
  }
  return 0;
}

// An asynchronous stored read returns its count at once. The buffer must stay alive, and its
// content is not ready, until a later call on this member completes the read.
int ReadMember(ArchiveMember* member, void* buffer, int count) {
  FinishPending(member);
  if (member->damaged) {
    member->atEnd = 1;
    return 0;
  }
  if (member->atEnd) return 0;
  int size = static_cast<int>(member->info.dataSize);
  if (member->position >= size) {
    // Only a read that starts at the end sets atEnd. With 10 bytes and position 8, a read of 5
    // returns 2 and leaves it clear; the next returns 0 and sets it.
    member->atEnd = 1;
    return 0;
  }
  if (count <= 0) return 0;
  if (count > size - member->position) count = size - member->position;
  QpkArchive* archive = member->archive;
  if (!IsStored(member)) {
    memcpy(buffer, member->unpackedData + member->position, static_cast<size_t>(count));
  } else if (archive->inMemory) {
    memcpy(buffer, archive->image + DataPosition(member) + member->position, static_cast<size_t>(count));
  } else {
    PlainFile* file = archive->backingFile;
    int target = static_cast<int>(DataPosition(member) + member->position);
    // All members of an archive share its file, so another member may have moved the position
    // since the last read.
    if (TellPlainFile(file) != target && SeekPlainFile(file, target, 0) != 0) return 0;
    if (member->asynchronous) {
      member->pendingFilePosition = static_cast<uint32_t>(target);
      member->pendingDestination = static_cast<uint8_t*>(buffer);
      member->pendingLength = count;
      ReadPlainFile(file, buffer, 1, static_cast<size_t>(count));
      member->pending = 2;
    } else {
      count = ReadWithKey(archive, buffer, count);
    }
  }
  member->position += count;
  member->atEnd = 0;
  return count;
}

int SeekMember(ArchiveMember* member, int offset, int origin) {
  FinishPending(member);
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = member->position; break;
    case 2: base = member->info.dataSize; break;
    default: return -1;
  }
  // Summed in 64 bits, so a large offset cannot overflow before the clamp to 0..dataSize.
  int64_t target = base + offset;
  if (target < 0) target = 0;
  if (target > static_cast<int64_t>(member->info.dataSize)) target = member->info.dataSize;
  member->position = static_cast<int>(target);
  member->atEnd = 0;
  return 0;
}

int TellMember(ArchiveMember* member) {
  FinishPending(member);
  return member->position;
}

int EofMember(ArchiveMember* member) {
  FinishPending(member);
  return member->atEnd ? -1 : 0;
}

// Never waits: returns 0 while the file is busy, otherwise finishes the key and unpack work and
// returns 1.
int IdleCheckMember(ArchiveMember* member) {
  if (member->pending == 0) return 1;
  if (!IdleCheckPlainFile(member->archive->backingFile)) return 0;
  CompletePending(member);
  return 1;
}

int CloseMember(ArchiveMember* member) {
  // A read in progress still writes into packedData, so it must end before the buffers go.
  FinishPending(member);
  FreeBuffers(member);
  memset(member, 0, sizeof *member);
  return 0;
}

}  // namespace tesra::file
