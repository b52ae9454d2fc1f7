// The layout of an archive, shared by the reader (archive.cpp,
// archive_lookup.cpp, archive_member.cpp) and the writer (archive_writer.cpp).
// Every number is little-endian; every byte of the archive is combined with
// the archive key.
//
//   header      magic "QP", version, then the fields below
//   data area   member data, stored or packed, at dataStart
//   table block at tableStart, tableSize bytes:
//     name table       one name entry per member, 4-byte aligned
//     file table       at fileTableOffset: one file entry per member, the
//                      members of each directory in one run
//     directory table  at directoryTableOffset: one directory entry per
//                      directory, the root first
// Offsets inside the tables count from the start of their table (names from
// the start of the table block).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesra::file {

constexpr uint32_t kNoParent = 0xFFFFFFFFu;      // the root's parent and file entry
constexpr uint32_t kStoredMember = 0xFFFFFFFFu;  // packed size of a member stored as it is
constexpr uint32_t kDirectoryAttribute = 0x10u;
constexpr uint32_t kFileAttribute = 0x20u;  // what the writer gives every file member

namespace archive_header {
constexpr uint8_t kMagic[2] = {'Q', 'P'};
constexpr size_t kVersion = 2;  // 16 bits; versions 0 to 4 are read, 4 is written
constexpr uint16_t kLatestVersion = 4;
constexpr size_t kTableSize = 4;
constexpr size_t kDataStart = 8;
constexpr size_t kTableStart = 12;
constexpr size_t kFileTableOffset = 16;
constexpr size_t kDirectoryTableOffset = 20;
constexpr size_t kCodePage = 24;  // version 4 only
// Magic, version and table size: enough to tell whether a key fits.
constexpr size_t kProbeSize = 8;
constexpr size_t kMaxSize = 28;
constexpr size_t SizeOf(uint16_t version) { return version == 4 ? 28 : 24; }
}  // namespace archive_header

// A name: its upper-case form as whole 4-byte words (at least one zero
// byte), then the name as written, zero-terminated and padded to 4 bytes.
namespace name_entry {
constexpr size_t kWords = 0;     // 16 bits: words of the upper-case form
constexpr size_t kCheckSum = 2;  // 16 bits: byte sum of the upper-case form
constexpr size_t kUpperCase = 4;
constexpr size_t kHeaderSize = 4;
constexpr size_t kWordBytes = 4;
// Words an upper-case form of length bytes takes, its zero byte included.
constexpr uint32_t WordsFor(size_t length) {
  return static_cast<uint32_t>(length / kWordBytes + 1);
}
}  // namespace name_entry

namespace file_entry {
constexpr size_t kNameOffset = 0;
constexpr size_t kAttributes = 4;
constexpr size_t kCreationTime = 8;     // 64 bits, file time
constexpr size_t kLastAccessTime = 16;  // 64 bits, file time
constexpr size_t kLastWriteTime = 24;   // 64 bits, file time
constexpr size_t kDataOffset = 32;      // from dataStart; directories: their directory entry
constexpr size_t kDataSize = 36;
constexpr size_t kPackedSize = 40;  // versions 2 and later
constexpr size_t kSize = 44;
constexpr size_t kSizeBeforeVersion2 = 40;
constexpr size_t SizeOf(uint16_t version) { return version <= 1 ? kSizeBeforeVersion2 : kSize; }
}  // namespace file_entry

namespace directory_entry {
constexpr size_t kFileEntry = 0;  // the directory's own file entry; kNoParent for the root
constexpr size_t kParent = 4;     // the parent's directory entry; kNoParent for the root
constexpr size_t kCount = 8;
constexpr size_t kFirstEntry = 12;  // file entry of the first member
constexpr size_t kSize = 16;
}  // namespace directory_entry

// Packed data (packed members, UnpackData): this header, then tokens.
namespace packed_header {
constexpr size_t kUnpackedSize = 0;
constexpr size_t kPackedSize = 4;  // header included
constexpr size_t kEscape = 8;
constexpr size_t kSize = 9;
}  // namespace packed_header

}  // namespace tesra::file
