// Replaces the global operator new and delete of the soak program with ones
// that count the bytes in use; every form (sized, aligned, nothrow, array)
// ends in the two pairs below so that none escapes the count.
#include "tools/soak/own_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Sum of malloc_usable_size over the blocks given out, shared by all threads. Relaxed order is
// enough because only the number itself matters and no other data is published through it.
std::atomic<long> inUse{0};

// Returns null only when allocation fails and no new-handler is installed; otherwise it keeps
// trying for as long as the handler returns.
void* Take(std::size_t size, std::size_t alignment) {
  // operator new must give a real pointer even for zero bytes, while malloc(0) may return null,
  // which would be taken here for lack of memory.
  if (size == 0) size = 1;
  for (;;) {
    void* block = nullptr;
    // malloc already aligns to the default, so only stricter requests need posix_memalign; free
    // takes the blocks of both.
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      block = std::malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
      // A failed posix_memalign need not leave the pointer null, and the test below relies on
      // null.
      block = nullptr;
    }
    if (block) {
      inUse.fetch_add(static_cast<long>(malloc_usable_size(block)), std::memory_order_relaxed);
      return block;
    }
    // The handler may free memory, install another handler or throw, so it is fetched anew on each
    // round.
    std::new_handler handler = std::get_new_handler();
    if (!handler) return nullptr;
    handler();
  }
}

void Give(void* block) {
  if (!block) return;
  // The size has to be read before free, since the block may not be touched afterwards.
  inUse.fetch_sub(static_cast<long>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

void* TakeOrThrow(std::size_t size, std::size_t alignment) {
  void* block = Take(size, alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

constexpr std::size_t kPlain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

namespace soak {
long CxxHeapBytesInUse() { return inUse.load(std::memory_order_relaxed); }
}  // namespace soak

void* operator new(std::size_t size) { return TakeOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return TakeOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return TakeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return TakeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Take(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Take(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
// The size and alignment passed to delete can be ignored: Give asks the C library for the size.
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete(void* block, std::align_val_t) noexcept { Give(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Give(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Give(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Give(block); }
