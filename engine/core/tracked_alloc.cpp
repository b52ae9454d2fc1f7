// Tracked allocation: every engine block carries a header linking it into one
// list with its size, allocation number and source tag, so that the log can
// show what is alive and a guard copy of the header can reveal overwrites.
#include "engine/core/tracked_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {

// Wraps malloc, realloc and free so that each block lies behind a header in a doubly linked list,
// which runs from the newest block through the older links to a static anchor. Allocating,
// resizing and freeing hold one lock while they relink the neighbours, adjust the totals and copy
// every header they changed into its guard. CheckMemoryBlocks relies on those copies: a header
// that differs from its guard was written by something else. Headers are found by a fixed offset,
// so only addresses handed out here may be freed or resized.
constexpr size_t kHeaderSize = sizeof(MemoryBlockHeader);

// Static zero initialisation is a valid empty state: newest is null and the anchor equals its
// guard. The sizes count the callers' bytes without headers, and the anchor is not in blockCount.
// The 16-bit counter wraps, so allocation numbers repeat after 65536.
struct AllocatorState {
  MemoryBlockHeader anchor;
  MemoryBlockHeader* newest;
  uint16_t counter;
  uint32_t totalSize;
  uint32_t peakTotalSize;  // the highest totalSize since start or the last reset
  uint32_t blockCount;
  AllocatorSwitches switches;
  int heapFailureCountdown;
};
AllocatorState allocator;

// Created on first use and never destroyed, so that blocks may be freed at
// any time, even from static destructors.
platform::CriticalSection* Lock() {
  static platform::CriticalSection* lock = platform::CreateCriticalSection();
  return lock;
}

// Holds the lock for a scope. The public calls nest, as when a failing AllocMemory calls
// DumpMemoryBlocks, so the same thread must be able to enter the section again.
class LockHolder {
 public:
  LockHolder() : section_(Lock()) { platform::EnterCriticalSection(section_); }
  ~LockHolder() { platform::LeaveCriticalSection(section_); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  platform::CriticalSection* section_;
};

// With a countdown of 2 the first call leaves 1 and returns false, the second reaches 0 and
// returns true, and later calls return false. Call it once per heap request, with the lock held.
bool HeapRefuses() {
  if (allocator.heapFailureCountdown <= 0) return false;
  return --allocator.heapFailureCountdown == 0;
}

MemoryBlockHeader* HeaderOf(const void* data) {
  return reinterpret_cast<MemoryBlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) - kHeaderSize);
}

void* DataOf(MemoryBlockHeader* header) { return reinterpret_cast<char*>(header) + kHeaderSize; }

// Has to follow the last change to a header's fields, or the next check reports the block as
// damaged. Null is accepted because the newest block has no newer neighbour.
void RefreshGuard(MemoryBlockHeader* header) {
  if (header) memcpy(&header->guard, &header->fields, sizeof header->fields);
}

// Keeps the last 15 characters, so "engine/core/window.cpp" is stored as "core/window.cpp"; the
// cleared 16th byte terminates it. Line numbers are cut to 16 bits. The caller must refresh the
// guard afterwards.
void SetTag(MemoryBlockHeader* header, const char* tag, int line) {
  memset(header->fields.sourceTag, 0, sizeof header->fields.sourceTag);
  if (tag) {
    size_t length = strlen(tag);
    const char* from = length >= 15 ? tag + (length - 15) : tag;
    memcpy(header->fields.sourceTag, from, length >= 15 ? 15 : length);
  }
  header->fields.line = static_cast<uint16_t>(line);
  header->fields.allocationNumber = allocator.counter++;
}

// A traceSize of 0 does not mean off: it matches empty blocks.
bool Traced(uint32_t size) {
  const AllocatorSwitches& s = allocator.switches;
  return s.traceSize < 0 || static_cast<uint32_t>(s.traceSize) == size || s.traceAll;
}

void Trace(const char* what, MemoryBlockHeader* header) {
  char line[256];
  FormatBlockLine(DataOf(header), line, sizeof line);
  LogWrite(what);
  LogWrite(line);
}

// Runs only once links, totals and guards agree, since the check would otherwise report the
// operation's own changes. FreeMemory does these steps itself, because its check comes before the
// unlinking.
void AfterOperation() {
  if (allocator.switches.logTotals) LogMemoryTotals();
  if (allocator.switches.checkEachCall) CheckMemoryBlocks();
}

}  // namespace

AllocatorSwitches& AllocatorSettings() { return allocator.switches; }
uint32_t LiveBlockTotalSize() { return allocator.totalSize; }
uint32_t PeakBlockTotalSize() {
  LockHolder hold;
  return allocator.peakTotalSize;
}
void ResetPeakBlockTotalSize() {
  LockHolder hold;
  // Restarting at the live total instead of 0 keeps the peak from falling below what is in use.
  allocator.peakTotalSize = allocator.totalSize;
}
uint32_t LiveBlockCount() { return allocator.blockCount; }

void SetHeapFailureCountdown(int countdown) {
  LockHolder hold;
  allocator.heapFailureCountdown = countdown;
}

int HeapFailureCountdown() {
  LockHolder hold;
  return allocator.heapFailureCountdown;
}

// Needs a buffer of at least one byte and a block that is not yet freed, as it reads both the
// header and the data.
void FormatBlockLine(const void* data, char* out, size_t size) {
  const MemoryBlockFields& f = HeaderOf(data)->fields;
  char tag[sizeof f.sourceTag];
  memcpy(tag, f.sourceTag, sizeof tag);
  // Forces an end to the text, because a damaged header may have lost its terminator.
  tag[sizeof tag - 1] = '\0';
  // A 64-bit address takes 16 hex digits; always printing all of them keeps
  // the columns of every line aligned.
  int used = snprintf(out, size,
                      "\tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:%-5d  addr:%016llx  data:<",
                      static_cast<int>(f.size), static_cast<double>(f.size) / 1024.0, tag,
                      static_cast<int>(f.line), static_cast<int>(f.allocationNumber),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(data)));
  if (used < 0) used = 0;
  // snprintf returns the length it wanted, which can exceed the buffer, so the position is held to
  // the last byte.
  size_t at = static_cast<size_t>(used) < size ? static_cast<size_t>(used) : size - 1;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  size_t shown = f.size < 16 ? f.size : 16;
  // 16 characters, "> [", 16 x "xx ", "]\n" and the terminator
  if (at + shown + 3 + shown * 3 + 3 > size) {
    out[at] = '\0';
    return;
  }
  for (size_t i = 0; i < shown; ++i) {
    out[at++] = (bytes[i] >= 0x20 && bytes[i] <= 0x7F) ? static_cast<char>(bytes[i]) : '.';
  }
  memcpy(out + at, "> [", 3);
  at += 3;
  for (size_t i = 0; i < shown; ++i) {
    snprintf(out + at, 4, "%02x ", bytes[i]);
    at += 3;
  }
  // the last space, or the bracket when no byte was shown, becomes "]\n"
  --at;
  out[at++] = ']';
  out[at++] = '\n';
  out[at] = '\0';
}

}  // namespace tesra::core

using namespace tesra::core;

// Returns null on failure, after logging the live blocks and checking them, with list and totals
// unchanged. A size of 0 still yields a linked block with its own address. The caller's bytes are
// not cleared.
extern "C" void* AllocMemory(size_t size, const char* sourceTag, int line) {
  LockHolder hold;
  MemoryBlockHeader* header = nullptr;
  // The bound keeps the sum with the header from overflowing and lets the size fit its 32-bit
  // field. An oversized request does not use up the failure countdown.
  if (size <= UINT32_MAX - kHeaderSize && !HeapRefuses()) {
    header = static_cast<MemoryBlockHeader*>(malloc(size + kHeaderSize));
  }
  if (!header) {
    DumpMemoryBlocks();
    CheckMemoryBlocks();
    return nullptr;
  }
  memset(header, 0, kHeaderSize);
  header->fields.size = static_cast<uint32_t>(size);
  SetTag(header, sourceTag, line);

  // The first block takes the anchor as its older neighbour. The neighbour's newer link changes
  // too, which is why both guards are refreshed.
  MemoryBlockHeader* older = allocator.newest ? allocator.newest : &allocator.anchor;
  older->fields.newer = header;
  header->fields.older = older;
  header->fields.newer = nullptr;
  allocator.newest = header;
  RefreshGuard(header);
  RefreshGuard(older);

  allocator.totalSize += static_cast<uint32_t>(size);
  if (allocator.totalSize > allocator.peakTotalSize) allocator.peakTotalSize = allocator.totalSize;
  allocator.blockCount += 1;
  if (Traced(static_cast<uint32_t>(size))) Trace("mem alloc  ", header);
  AfterOperation();
  return DataOf(header);
}

extern "C" void* AllocMemoryZeroed(size_t size, const char* sourceTag, int line) {
  void* data = AllocMemory(size, sourceTag, line);
  if (data && size != 0) memset(data, 0, size);
  return data;
}

extern "C" void FreeMemory(void* address) {
  if (!address) return;
  LockHolder hold;
  MemoryBlockHeader* header = HeaderOf(address);
  uint32_t size = header->fields.size;
  allocator.totalSize -= size;
  allocator.blockCount -= 1;
  // Checks while the block is still linked, so damage to its own header is logged before its links
  // are followed.
  if (allocator.switches.checkEachCall) CheckMemoryBlocks();

  MemoryBlockHeader* older = header->fields.older;
  MemoryBlockHeader* newer = header->fields.newer;
  if (older) older->fields.newer = newer;
  if (newer) newer->fields.older = older;
  // When only the anchor remains, newest returns to null, the empty state AllocMemory expects.
  if (allocator.newest == header) allocator.newest = older == &allocator.anchor ? nullptr : older;
  RefreshGuard(older);
  RefreshGuard(newer);

  if (Traced(size)) Trace("mem free  ", header);
  if (allocator.switches.logTotals) LogMemoryTotals();
  free(header);
}

// Null acts as a plain allocation. On failure the old block stays valid and linked. Size 0 still
// requests the header's bytes, so the block is kept, not freed.
extern "C" void* ReallocMemory(void* address, size_t size, const char* sourceTag, int line) {
  if (!address) return AllocMemory(size, sourceTag, line);
  LockHolder hold;
  MemoryBlockHeader* header = HeaderOf(address);
  uint32_t oldSize = header->fields.size;
  // Recorded before realloc, since the old header address may not be used after a successful move.
  bool wasNewest = allocator.newest == header;
  MemoryBlockHeader* moved = nullptr;
  if (size <= UINT32_MAX - kHeaderSize && !HeapRefuses()) {
    moved = static_cast<MemoryBlockHeader*>(realloc(header, size + kHeaderSize));
  }
  if (!moved) {
    DumpMemoryBlocks();
    return nullptr;
  }
  // Only growth is cleared: from 100 to 150 bytes, bytes 100 to 149 become zero.
  if (size > oldSize)
    memset(reinterpret_cast<char*>(moved) + kHeaderSize + oldSize, 0, size - oldSize);

  // The block gets a new tag and number but keeps its place in the list, so numbers in a dump need
  // not descend.
  SetTag(moved, sourceTag, line);
  MemoryBlockHeader* older = moved->fields.older;
  MemoryBlockHeader* newer = moved->fields.newer;
  // The links moved along with the header, but the neighbours still hold the old address.
  if (older) older->fields.newer = moved;
  if (newer) newer->fields.older = moved;
  if (wasNewest) allocator.newest = moved;
  allocator.totalSize = allocator.totalSize - oldSize + static_cast<uint32_t>(size);
  if (allocator.totalSize > allocator.peakTotalSize) allocator.peakTotalSize = allocator.totalSize;
  moved->fields.size = static_cast<uint32_t>(size);
  RefreshGuard(moved);
  RefreshGuard(older);
  RefreshGuard(newer);

  if (Traced(static_cast<uint32_t>(size))) Trace("mem realloc  ", moved);
  AfterOperation();
  return DataOf(moved);
}

extern "C" void LogMemoryTotals(void) {
  LockHolder hold;
  LogWriteFormat("\tTotal size:%d(%.3fkb)  Alloc num:%d", static_cast<int>(allocator.totalSize),
                 static_cast<double>(allocator.totalSize) / 1024.0,
                 static_cast<int>(allocator.blockCount));
}

extern "C" void DumpMemoryBlocks(void) {
  LockHolder hold;
  LogWrite("\n");
  LogWrite("Alloc memory dump\n");
  char line[256];
  for (MemoryBlockHeader* at = allocator.newest; at && at != &allocator.anchor; at = at->fields.older) {
    FormatBlockLine(DataOf(at), line, sizeof line);
    LogWrite(line);
  }
  LogMemoryTotals();
  LogWrite("\n");
}

// Returns 0 if every header matches its guard, or -1 at the first mismatch. Only headers are
// compared, so an overrun shows up only once it reaches one.
extern "C" int CheckMemoryBlocks(void) {
  LockHolder hold;
  MemoryBlockHeader* at = allocator.newest ? allocator.newest : &allocator.anchor;
  while (at) {
    // The comparison comes before the older link is used, so a header found damaged is not
    // followed.
    if (memcmp(&at->fields, &at->guard, sizeof at->fields) != 0) {
      // "以下のメモリ確保情報が破損しました"
      LogWrite(
          "\210\310\211\272\202\314\203\201\203\202\203\212\212m\225\333\217\356\225\361\202\252"
          "\224j\221\271\202\265\202\334\202\265\202\275");
      if (at != &allocator.anchor) {
        char line[256];
        FormatBlockLine(DataOf(at), line, sizeof line);
        LogWrite(line);
      } else {
        LogWrite("\n");
      }
      return -1;
    }
    if (at == &allocator.anchor) break;
    at = at->fields.older;
    // a damaged link may point anywhere; stop at a null link
  }
  return 0;
}
