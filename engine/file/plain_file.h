// Plain files of the file-access subsystem: read directly through the system,
// or through a FileAccessThread of their own that performs one request at a
// time and may keep a 128 KiB read-ahead cache filled while it is idle.
// The lowest layer of engine/file: archives and the stream table build on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/platform/system.h"

namespace tesra::file {

constexpr int kReadAheadCacheSize = 131072;

// Request codes the caller hands to the FileAccessThread.
enum PlainRequest : int {
  kRequestOpen = 0,
  kRequestCloseFile = 1,
  kRequestRead = 2,
  kRequestSeek = 3,
  kRequestEnd = 4,
};

struct PlainFile {
  platform::File* systemFile;  // direct mode
  int threadMode;
  int useCache;
  int asynchronous;
  int atEnd;
  int position;
  int size;

  // thread mode: the caller stores a request only while idle is signalled
  uint32_t threadId;
  platform::Thread* thread;
  platform::File* threadFile;
  platform::Event* requestEvent;
  platform::Event* idleEvent;
  int requestCode;
  volatile int threadEnded;
  int openFailed;
  char path[platform::kMaxPath];
  uint8_t* readDestination;
  int readPosition;
  int readLength;  // asked for; the thread leaves the number it read
  int seekPosition;

  // owned by the thread while it runs
  uint8_t* readAheadCache;
  int cachePosition;
  int cacheFill;
};

// Opens path for reading. Neither flag: direct mode. Either flag: thread mode
// (asynchronous reads and seeks return at once; useCache keeps the read-ahead
// cache). Returns null when the file cannot be opened or memory, the cache or
// the thread cannot be had (the last three are logged).
PlainFile* OpenPlainFile(const char* path, int useCache, int asynchronous);
// Ends the thread if any and frees the record. Returns 0.
int ClosePlainFile(PlainFile* file);
// Reads whole items; item size 0 or a position at or past the size reads
// nothing. An asynchronous read returns the item count at once and fills
// buffer in the background. Returns the number of items.
size_t ReadPlainFile(PlainFile* file, void* buffer, size_t itemSize, size_t itemCount);
// origin 0 start, 1 current, 2 end. Positions past the end are accepted;
// a negative or beyond-2-GiB position, or an unknown origin, gives -1 and
// changes nothing. Clears the end flag. Returns 0.
int SeekPlainFile(PlainFile* file, int offset, int origin);
int TellPlainFile(PlainFile* file);
// -1 when a read has hit the end, else 0.
int EofPlainFile(PlainFile* file);
// 1 in direct mode or while the thread is idle, 0 while it works.
int IdleCheckPlainFile(PlainFile* file);
// Blocks until the thread has finished its request (nothing in direct mode).
void WaitPlainFileIdle(PlainFile* file);
// Bytes the thread read for the last finished read request (thread mode),
// after WaitPlainFileIdle.
int LastPlainReadLength(PlainFile* file);

// The FileAccessThread's body (file_access_thread.cpp).
uint32_t FileAccessThread(void* plainFile);
// The thread's two cache jobs on their own, so that the cache rules can be
// checked on a record without a thread: fill the cache behind its valid
// bytes, and serve the stored read request (cache first, then the file).
void ReadAheadIntoCache(PlainFile* file);
void ServeReadRequest(PlainFile* file);
// How long an idle thread with a cache sleeps before reading ahead (100 ms;
// tests shorten it to make read-ahead and requests interleave often).
void SetReadAheadWakeMs(uint32_t ms);

}  // namespace tesra::file
