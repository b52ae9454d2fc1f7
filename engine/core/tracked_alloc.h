// Internal side of the tracked allocator: the block header, the switches and
// a way for tests to make the system heap refuse requests. The allocation
// calls themselves are declared in engine/tesra.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesra::core {

struct MemoryBlockHeader;

// The fields of a block header; the guard copy repeats all of them.
struct MemoryBlockFields {
  char sourceTag[16];
  uint16_t allocationNumber;
  uint16_t line;
  uint32_t size;
  MemoryBlockHeader* older;
  MemoryBlockHeader* newer;
};

// Placed directly in front of the caller's bytes. Sized for 8-byte pointers:
// 40 bytes of fields and their 40-byte guard copy keep the caller's address
// 16-byte aligned.
struct MemoryBlockHeader {
  MemoryBlockFields fields;
  MemoryBlockFields guard;
};
static_assert(sizeof(MemoryBlockHeader) == 80, "header layout");
static_assert(sizeof(MemoryBlockHeader) % 16 == 0, "caller's bytes stay 16-byte aligned");

struct AllocatorSwitches {
  int traceSize;  // blocks of this size are traced; negative traces all
  int traceAll;
  int logTotals;      // totals line after every operation
  int checkEachCall;  // CheckMemoryBlocks on every operation
};
AllocatorSwitches& AllocatorSettings();

uint32_t LiveBlockTotalSize();
uint32_t LiveBlockCount();
// The highest LiveBlockTotalSize seen since start-up or the last reset: what
// an operation took at its worst, even when it freed everything again.
uint32_t PeakBlockTotalSize();
void ResetPeakBlockTotalSize();

// Formats the block line of the block whose caller address is data.
void FormatBlockLine(const void* data, char* out, size_t size);

// Test support: the countdown-th system heap request from now on fails
// (1 = the next one); 0 switches the injection off.
void SetHeapFailureCountdown(int countdown);
// What is left of the countdown: 0 once the injected failure has happened.
int HeapFailureCountdown();

}  // namespace tesra::core
