// Threads, manual-reset events and recursive critical sections on POSIX.
#include "engine/platform/system.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

namespace tesra::platform {

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// Zero gives up the processor without sleeping. Otherwise 1500 ms becomes 1 s and 500000000 ns.
void SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into ts, so a sleep interrupted by a signal goes on with
  // the remainder instead of starting over.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

// Shared by the starter and the new thread; idLock guards id and idKnown during start-up. It stays
// allocated until JoinThread.
struct Thread {
  pthread_t handle;
  ThreadEntry entry;
  void* argument;
  uint32_t id;
  pthread_mutex_t idLock;
  pthread_cond_t idReady;
  bool idKnown;
};

namespace {
// Publishes the id before running entry, because StartThread is blocked until idKnown is set.
void* ThreadStart(void* raw) {
  auto* thread = static_cast<Thread*>(raw);
  pthread_mutex_lock(&thread->idLock);
  thread->id = CurrentThreadId();
  thread->idKnown = true;
  pthread_cond_signal(&thread->idReady);
  pthread_mutex_unlock(&thread->idLock);
  thread->entry(thread->argument);
  return nullptr;
}
}  // namespace

// Returns null when allocation or thread creation fails, leaving threadId unwritten. On success
// the id is known, and entry may already be running.
Thread* StartThread(ThreadEntry entry, void* argument, uint32_t* threadId) {
  auto* thread = new (std::nothrow) Thread{};
  if (!thread) return nullptr;
  thread->entry = entry;
  thread->argument = argument;
  pthread_mutex_init(&thread->idLock, nullptr);
  pthread_cond_init(&thread->idReady, nullptr);
  if (pthread_create(&thread->handle, nullptr, ThreadStart, thread) != 0) {
    pthread_cond_destroy(&thread->idReady);
    pthread_mutex_destroy(&thread->idLock);
    delete thread;
    return nullptr;
  }
  // The flag covers a new thread that signals before this wait begins, as well as spurious
  // wakeups.
  pthread_mutex_lock(&thread->idLock);
  while (!thread->idKnown) pthread_cond_wait(&thread->idReady, &thread->idLock);
  pthread_mutex_unlock(&thread->idLock);
  if (threadId) *threadId = thread->id;
  return thread;
}

// Blocks until entry returns, then frees the record, so the pointer must not be used or joined
// again.
void JoinThread(Thread* thread) {
  if (!thread) return;
  pthread_join(thread->handle, nullptr);
  pthread_cond_destroy(&thread->idReady);
  pthread_mutex_destroy(&thread->idLock);
  delete thread;
}

struct Event {
  pthread_mutex_t lock;
  pthread_cond_t changed;
  bool signalled;
};

Event* CreateEvent(bool signalled) {
  auto* event = new (std::nothrow) Event{};
  if (!event) return nullptr;
  pthread_mutex_init(&event->lock, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // WaitEvent computes its deadline on this same clock; the two must agree, and changes to the
  // wall clock then don't affect timeouts.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&event->changed, &attr);
  pthread_condattr_destroy(&attr);
  event->signalled = signalled;
  return event;
}

void DestroyEvent(Event* event) {
  if (!event) return;
  pthread_cond_destroy(&event->changed);
  pthread_mutex_destroy(&event->lock);
  delete event;
}

// Wakes all waiters, and the event stays signalled until ResetEvent, so later waits return at
// once.
void SetEvent(Event* event) {
  pthread_mutex_lock(&event->lock);
  event->signalled = true;
  pthread_cond_broadcast(&event->changed);
  pthread_mutex_unlock(&event->lock);
}

void ResetEvent(Event* event) {
  pthread_mutex_lock(&event->lock);
  event->signalled = false;
  pthread_mutex_unlock(&event->lock);
}

// UINT32_MAX waits without limit; 0 just reports the current state. Returns false only when the
// time ran out with the event unsignalled.
bool WaitEvent(Event* event, uint32_t timeoutMs) {
  pthread_mutex_lock(&event->lock);
  if (timeoutMs == UINT32_MAX) {
    while (!event->signalled) pthread_cond_wait(&event->changed, &event->lock);
  } else {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Carries into seconds: 700000000 ns plus 500 ms is 1200000000, which becomes one more second
    // and 200000000. An out-of-range tv_nsec makes the timed wait fail with an error other than
    // ETIMEDOUT, and the loop would spin.
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (!event->signalled) {
      if (pthread_cond_timedwait(&event->changed, &event->lock, &deadline) == ETIMEDOUT) break;
    }
  }
  bool signalled = event->signalled;
  pthread_mutex_unlock(&event->lock);
  return signalled;
}

struct CriticalSection {
  pthread_mutex_t mutex;
};

CriticalSection* CreateCriticalSection() {
  auto* section = new (std::nothrow) CriticalSection{};
  if (!section) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the owning thread enter again without deadlock; it must leave as many times as it
  // entered.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return section;
}

void DestroyCriticalSection(CriticalSection* section) {
  if (!section) return;
  pthread_mutex_destroy(&section->mutex);
  delete section;
}

void EnterCriticalSection(CriticalSection* section) { pthread_mutex_lock(&section->mutex); }
void LeaveCriticalSection(CriticalSection* section) { pthread_mutex_unlock(&section->mutex); }

}  // namespace tesra::platform
