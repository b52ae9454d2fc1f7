// Locks held by a running program for a name, seen by every program of the
// user on this machine: an abstract local socket bound to the name. The
// system frees it when the program ends, however it ends.
#pragma once

namespace tesra::platform {

// Takes the lock; returns its handle, -1 when another holder has it, -2
// when no lock can be made at all.
int AcquireInstanceLock(const char* name);
void ReleaseInstanceLock(int handle);
// True while some program (this one included) holds the lock.
bool InstanceLockHeld(const char* name);

}  // namespace tesra::platform
