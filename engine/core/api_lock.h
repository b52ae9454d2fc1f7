// The ApiLock: a recursive, first-come-first-served lock around the engine's
// public entry points InitializeEngine, TerminateEngine and PumpMessages.
#pragma once

#include <cstdint>

namespace tesra::core {

constexpr int kApiLockQueueSize = 4096;

// Returns once the calling thread owns the lock; the owner may enter again.
void EnterApi();
// Undoes one EnterApi of the owner; the last one hands the lock to the
// thread at the head of the queue.
void LeaveApi();
// Closes the events and the guard; the next EnterApi creates them again.
void TearDownApiLock();

// The owner's thread id, or UINT32_MAX (-1) when free. Readable without the
// guard.
uint32_t ApiLockOwner();
int ApiLockDepth();
int ApiLockQueueLength();
bool ApiLockCreated();

}  // namespace tesra::core
