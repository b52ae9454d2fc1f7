// The operating-system services the engine needs in place of kernel32 and
// winmm: clocks, threads and their primitives, files and folders, local time,
// the machine probe and the debugger channel. Implemented in posix/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesra::platform {

// ---- clocks -------------------------------------------------------------

// Milliseconds on a monotonic clock, wrapping at 2^32 (timeGetTime).
uint32_t MillisecondClock();
// A monotonic counter and its ticks per second (the performance counter).
// The frequency is 0 when no such counter exists.
uint64_t CounterFrequency();
uint64_t CounterValue();
// The processor's time-stamp counter; HasTimeStampCounter is false where the
// processor has none (then ReadTimeStampCounter returns 0).
bool HasTimeStampCounter();
uint64_t ReadTimeStampCounter();
// CPUID: HasCpuId is false off x86-64; CpuId fills eax, ebx, ecx, edx
// (sub-leaf 0).
bool HasCpuId();
void CpuId(uint32_t leaf, uint32_t regs[4]);
// Extended control register 0 (XGETBV): the register states the system
// saves on a thread switch (bit 1 SSE, bit 2 AVX). 0 where the system does
// not report it (CPUID shows no OSXSAVE) and off x86-64.
uint64_t SavedRegisterStates();

// Multimedia-timer capabilities: the finest period the system can give.
struct TimerCaps {
  uint32_t minPeriod;
  uint32_t maxPeriod;
};
int GetTimerCaps(TimerCaps* caps);
int BeginTimerPeriod(uint32_t period);
int EndTimerPeriod(uint32_t period);

// ---- threads ------------------------------------------------------------

uint32_t CurrentThreadId();
// Sleeps at least ms milliseconds; 0 yields the processor.
void SleepMs(uint32_t ms);

using ThreadEntry = uint32_t (*)(void* argument);
struct Thread;
// Starts a thread running entry(argument); null on failure.
Thread* StartThread(ThreadEntry entry, void* argument, uint32_t* threadId);
// Waits for the thread to end and releases it.
void JoinThread(Thread* thread);

// A manual-reset event: stays signalled until reset.
struct Event;
Event* CreateEvent(bool signalled);
void DestroyEvent(Event* event);
void SetEvent(Event* event);
void ResetEvent(Event* event);
// Waits until signalled; timeoutMs of UINT32_MAX waits for ever.
// Returns true when the event was signalled.
bool WaitEvent(Event* event, uint32_t timeoutMs);

// A recursive mutex (critical section).
struct CriticalSection;
CriticalSection* CreateCriticalSection();
void DestroyCriticalSection(CriticalSection* section);
void EnterCriticalSection(CriticalSection* section);
void LeaveCriticalSection(CriticalSection* section);

// ---- files and folders --------------------------------------------------

// Paths are engine byte strings; both '\' and '/' separate components, and a
// component that does not exist exactly is matched ignoring a-z case.

// The longest path the system takes, the terminating zero included.
constexpr size_t kMaxPath = 4096;

struct File;
enum class FileAccess { Read, Write, ReadWrite };
enum class FileDisposition {
  OpenExisting,  // fail when missing
  OpenAlways,    // create when missing
  CreateNew,     // fail when present
  CreateAlways,  // create or truncate
};
// Null when the file cannot be opened so. A folder is never opened, and for
// FileAccess::Read only a regular file is: a FIFO, a device or a socket is
// refused at once instead of waiting for a writer or a device.
File* OpenFile(const char* path, FileAccess access, FileDisposition disposition);
void CloseFile(File* file);
// Returns the number of bytes moved, or -1 on failure.
int64_t ReadFile(File* file, void* buffer, size_t size);
int64_t WriteFile(File* file, const void* buffer, size_t size);
// origin: 0 start, 1 current, 2 end. Returns the new position or -1.
int64_t SeekFile(File* file, int64_t offset, int origin);
int64_t FileSize(File* file);
bool DeleteFile(const char* path);
// Writes the resolved native path of an engine path into out (size bytes).
// Components that do not exist are kept as given. Returns false when out is
// too small.
bool ResolvePath(const char* path, char* out, size_t size);
// The working directory as an engine path (no trailing separator unless it
// is the root). Returns false when it does not fit.
bool GetWorkingDirectory(char* out, size_t size);
bool SetWorkingDirectory(const char* path);
// Creates the folder and every missing folder above it; true when the folder
// exists afterwards.
bool MakeFolders(const char* path);

// A running program claims a file it keeps writing to (its log), so that
// another copy of it leaves the file alone; the claim ends with the program,
// however it ends. False when another claim holds the file (another
// program's, or an earlier one of this program); otherwise true with the
// claim's handle, -1 where claims cannot be made (the file is then used
// unclaimed).
bool ClaimFile(const char* path, int* claim);
void ReleaseFileClaim(int claim);

// ---- local time ---------------------------------------------------------

struct LocalTime {
  int year, month, day, weekday, hour, minute, second, milliseconds;
};
void GetLocalTime(LocalTime* time);

// ---- folder search ------------------------------------------------------

// File times are 100-nanosecond ticks since 1 January 1601 UTC, as the
// engine's archives store them.
struct FolderEntry {
  char name[260];
  bool directory;
  uint64_t size;
  uint64_t creationTime;  // the birth time where the file system keeps one, else the last write
  uint64_t lastWriteTime;
};
struct FolderSearch;
// Lists the entries of the pattern's folder whose names match its last
// component by the wildcard rule of file finds (WildcardMatch of
// engine/platform/name_match.h, names read in the engine character set
// given), with one addition of the system's own finds: a trailing ".*" also
// matches a name that ends before it (so "*.*" lists everything). The folder
// part resolves like every other path. Entries come in byte order of their
// names, "." and ".." included when they match. Returns null when nothing
// matches or the folder cannot be read; otherwise entry holds the first match.
FolderSearch* FindFirstEntry(const char* pattern, int engineCharSet, FolderEntry* entry);
// The next match; false when there is none.
bool FindNextEntry(FolderSearch* search, FolderEntry* entry);
void FindCloseEntry(FolderSearch* search);
// Converts a file time to the local date and time (milliseconds included).
void FileTimeToLocalTime(uint64_t fileTime, LocalTime* out);

// ---- machine probe ------------------------------------------------------

struct OsVersion {
  char name[64];          // the system's name, e.g. "Linux 6.1.0-18-amd64"
  int build;              // the kernel's build number
  char servicePack[128];  // further version text
};
void GetOsVersion(OsVersion* version);
int LogicalProcessorCount();
// This process's number: a forked child sees a different one from the
// parent whose threads it did not inherit.
int64_t CurrentProcessId();
struct MemoryStatus {
  uint64_t totalPhysical;
  uint64_t availablePhysical;
};
bool GetMemoryStatus(MemoryStatus* status);
// The OEM code page the engine's character set is chosen from.
int OemCodePage();

// ---- termination requests ---------------------------------------------

// Makes SIGINT, SIGTERM and SIGHUP requests to end the program instead of
// killing it, so the engine can close its window and shut down in order. The
// second such request ends the process at once (the signal's default
// action), so a program that no longer pumps messages can still be ended.
void InstallTerminationHandler();
// True once such a request has arrived.
bool TerminationRequested();

// ---- the user's session ------------------------------------------------

// The folder for the user's state data that outlives a run (logs):
// $XDG_STATE_HOME when it is an absolute path, else $HOME/.local/state.
// False when neither is known or the path does not fit in size bytes.
bool GetUserStateFolder(char* out, size_t size);
// Writes text and a line feed to the program's standard error, where a user
// who started it from a terminal reads it.
void WriteStandardError(const char* text);
// The input recording the user asked for when starting the program: the
// paths in TESRA_RECORD and TESRA_REPLAY, each cut to size bytes and empty
// when unset.
void UserInputRecordingRequest(char* recordPath, char* replayPath, size_t size);

// ---- debugger channel ---------------------------------------------------

// Sends text to an attached debugger; does nothing when none is attached.
void DebuggerOutput(const char* text);

}  // namespace tesra::platform
