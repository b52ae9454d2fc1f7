// Streams over a block of the caller's memory, and the two StreamReader
// instances decoders read through: one over the stream table, one over
// memory streams.
#include <climits>
#include <cstring>

#include "engine/file/lifecycle.h"
#include "engine/tesra.h"

namespace {

// Puts two kinds of stream behind the same StreamReader calls. The file functions turn the opaque
// pointer back into a handle and forward to the stream table's calls, while the memory functions
// work directly on a MemoryStream record. That record only points at the caller's bytes, so the
// block must outlive the stream, and closing frees the record alone.
StreamHandle HandleOf(void* stream) {
  return static_cast<StreamHandle>(reinterpret_cast<uintptr_t>(stream));
}

int FileTell(void* stream) { return StreamTell(HandleOf(stream)); }
int FileSeek(void* stream, int offset, int origin) {
  return StreamSeek(HandleOf(stream), offset, origin);
}
size_t FileRead(void* buffer, size_t itemSize, size_t itemCount, void* stream) {
  return StreamRead(buffer, itemSize, itemCount, HandleOf(stream));
}
int FileEof(void* stream) { return StreamEof(HandleOf(stream)); }
int FileIdleCheck(void* stream) { return StreamIdleCheck(HandleOf(stream)); }
int FileClose(void* stream) { return StreamClose(HandleOf(stream)); }

int MemoryTell(void* stream) { return static_cast<MemoryStream*>(stream)->position; }

int MemorySeek(void* stream, int offset, int origin) {
  auto* memory = static_cast<MemoryStream*>(stream);
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = memory->position; break;
    case 2: base = memory->size; break;
    default: return -1;
  }
  // The sum is made in 64 bits, so position 10 plus INT32_MAX does not overflow and is clamped to
  // the size.
  int64_t target = base + offset;
  if (target < 0) target = 0;
  if (target > memory->size) target = memory->size;
  memory->position = static_cast<int>(target);
  // Every accepted seek clears the flag, even one to the very end; an unknown origin has returned
  // earlier with nothing changed.
  memory->atEnd = 0;
  return 0;
}

size_t MemoryRead(void* buffer, size_t itemSize, size_t itemCount, void* stream) {
  auto* memory = static_cast<MemoryStream*>(stream);
  if (itemSize == 0 || itemCount == 0) return 0;
  // The end flag is set only by a read that starts at the end, not by the one that takes the last
  // bytes.
  if (memory->position >= memory->size) {
    memory->atEnd = 1;
    return 0;
  }
  size_t remaining = static_cast<size_t>(memory->size - memory->position);
  // Dividing instead of multiplying the two sizes keeps a huge request from overflowing.
  if (itemCount > remaining / itemSize) itemCount = remaining / itemSize;
  // When less than one item is left, the tail is copied and counted as one item: with 2 bytes left
  // and items of 4, 2 bytes are copied and 1 is returned.
  size_t bytes = itemCount > 0 ? itemCount * itemSize : remaining;
  memcpy(buffer, memory->data + memory->position, bytes);
  memory->position += static_cast<int>(bytes);
  memory->atEnd = 0;
  return itemCount > 0 ? itemCount : 1;
}

int MemoryEof(void* stream) { return static_cast<MemoryStream*>(stream)->atEnd ? 1 : 0; }
int MemoryIdleCheck(void*) { return 1; }
int MemoryClose(void* stream) {
  FreeMemory(stream);
  return 0;
}

constexpr StreamReader kFileStreamReader = {FileTell, FileSeek,      FileRead,
                                            FileEof,  FileIdleCheck, FileClose};
constexpr StreamReader kMemoryStreamReader = {MemoryTell, MemorySeek,      MemoryRead,
                                              MemoryEof,  MemoryIdleCheck, MemoryClose};

}  // namespace

extern "C" {
StreamReader FileStreamReader = kFileStreamReader;
StreamReader MemoryStreamReader = kMemoryStreamReader;

MemoryStream* CreateMemoryStream(const void* data, int size) {
  // Null data is accepted only for an empty stream.
  if (size < 0 || (!data && size > 0)) return nullptr;
  auto* stream = static_cast<MemoryStream*>(AllocMemory(sizeof(MemoryStream), "memory_stream", __LINE__));
  if (!stream) return nullptr;
  stream->data = static_cast<const unsigned char*>(data);
  stream->size = size;
  stream->position = 0;
  stream->atEnd = 0;
  return stream;
}
}

namespace tesra::file {

void InstallStreamReaders() {
  FileStreamReader = kFileStreamReader;
  MemoryStreamReader = kMemoryStreamReader;
}

}  // namespace tesra::file
