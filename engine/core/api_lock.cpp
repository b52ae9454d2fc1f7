// The ApiLock. Waiting threads queue in arrival order, each on the event of
// its queue slot, and only the head of the queue may take a freed lock, so a
// thread that arrives at the moment of release still queues behind the others.
#include "engine/core/api_lock.h"

#include <atomic>
#include <cstring>

#include "engine/platform/system.h"

namespace tesra::core {

namespace {

struct QueueEntry {
  uint32_t threadId;
  platform::Event* event;
};

struct ApiLockState {
  int depth;
  int locked;
  std::atomic<uint32_t> owner{UINT32_MAX};
  QueueEntry queue[kApiLockQueueSize];
  int queueLength;
  platform::Event* events[kApiLockQueueSize];
  platform::CriticalSection* guard;
  // Set (release) once the events and the guard exist, so that a thread that
  // sees it set without taking the creation guard also sees them.
  std::atomic<int> created{0};
};
ApiLockState lock;

// First use may race between threads; creation itself is guarded once.
platform::CriticalSection* CreationGuard() {
  static platform::CriticalSection* section = platform::CreateCriticalSection();
  return section;
}

void CreateObjects() {
  platform::EnterCriticalSection(CreationGuard());
  if (!lock.created) {
    for (int i = 0; i < kApiLockQueueSize; ++i) lock.events[i] = platform::CreateEvent(false);
    lock.guard = platform::CreateCriticalSection();
    lock.depth = 0;
    lock.locked = 0;
    lock.owner.store(UINT32_MAX);
    lock.queueLength = 0;
    lock.created.store(1, std::memory_order_release);
  }
  platform::LeaveCriticalSection(CreationGuard());
}

void Acquire(uint32_t self) {
  lock.depth += 1;
  lock.locked = 1;
  lock.owner.store(self);
  platform::LeaveCriticalSection(lock.guard);
}

}  // namespace

void EnterApi() {
  if (!lock.created.load(std::memory_order_acquire)) CreateObjects();
  uint32_t self = platform::CurrentThreadId();
  for (;;) {
    platform::EnterCriticalSection(lock.guard);
    if (lock.locked) {
      if (lock.owner.load() == self) return Acquire(self);
    } else if (lock.queueLength == 0) {
      return Acquire(self);
    } else if (lock.queue[0].threadId == self) {
      platform::Event* headEvent = lock.queue[0].event;
      memmove(&lock.queue[0], &lock.queue[1], sizeof(QueueEntry) * (lock.queueLength - 1));
      lock.queueLength -= 1;
      // The head's event is parked in the slot that became free at the end.
      lock.events[lock.queueLength] = headEvent;
      for (int i = 0; i < lock.queueLength; ++i) lock.events[i] = lock.queue[i].event;
      return Acquire(self);
    }

    // Wait for our turn.
    if (lock.queueLength >= kApiLockQueueSize) {
      platform::LeaveCriticalSection(lock.guard);
      platform::SleepMs(1);
      continue;
    }
    int slot = lock.queueLength;
    platform::Event* event = lock.events[slot];
    lock.queue[slot] = QueueEntry{self, event};
    lock.queueLength += 1;
    platform::LeaveCriticalSection(lock.guard);
    platform::WaitEvent(event, UINT32_MAX);
    platform::ResetEvent(event);
  }
}

void LeaveApi() {
  if (!lock.created.load(std::memory_order_acquire)) return;
  platform::EnterCriticalSection(lock.guard);
  bool handOver = false;
  platform::Event* headEvent = nullptr;
  if (lock.depth == 1) {
    lock.locked = 0;
    lock.owner.store(UINT32_MAX);
    handOver = lock.queueLength > 0;
    if (handOver) headEvent = lock.queue[0].event;
  }
  if (lock.depth > 0) lock.depth -= 1;
  platform::LeaveCriticalSection(lock.guard);
  if (handOver) {
    platform::SetEvent(headEvent);
    platform::SleepMs(0);
  }
}

void TearDownApiLock() {
  platform::EnterCriticalSection(CreationGuard());
  if (lock.created) {
    for (int i = 0; i < kApiLockQueueSize; ++i) {
      platform::DestroyEvent(lock.events[i]);
      lock.events[i] = nullptr;
    }
    platform::DestroyCriticalSection(lock.guard);
    lock.guard = nullptr;
    lock.depth = 0;
    lock.locked = 0;
    lock.owner.store(UINT32_MAX);
    lock.queueLength = 0;
    lock.created.store(0, std::memory_order_release);
  }
  platform::LeaveCriticalSection(CreationGuard());
}

uint32_t ApiLockOwner() { return lock.owner.load(std::memory_order_relaxed); }
namespace {

// A field that other threads change under the guard, read under it too.
int ReadGuarded(const int& field) {
  if (!lock.created.load(std::memory_order_acquire)) return 0;
  platform::EnterCriticalSection(lock.guard);
  int value = field;
  platform::LeaveCriticalSection(lock.guard);
  return value;
}

}  // namespace

int ApiLockDepth() { return ReadGuarded(lock.depth); }
int ApiLockQueueLength() { return ReadGuarded(lock.queueLength); }
bool ApiLockCreated() { return lock.created.load(std::memory_order_acquire) != 0; }

}  // namespace tesra::core
