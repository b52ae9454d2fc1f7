// The FileAccessThread of a plain file in thread mode: it performs the
// caller's requests one at a time and, with a cache, reads ahead while idle.
#include <atomic>
#include <cstring>

#include "engine/file/plain_file.h"

namespace tesra::file {

namespace {

// Carries out a plain file's requests on a thread that owns threadFile. The loop waits on
// requestEvent, acts on requestCode, leaves the results in the PlainFile and sets idleEvent. When
// the wait times out and there is a cache, the thread reads ahead instead. The cache holds
// cacheFill bytes of the file starting at cachePosition, and reads and seeks move that window
// along.
std::atomic<uint32_t> readAheadWakeMs{100};

}  // namespace

void SetReadAheadWakeMs(uint32_t ms) { readAheadWakeMs = ms; }

void ReadAheadIntoCache(PlainFile* file) {
  if (!file->threadFile || !file->readAheadCache || file->cacheFill >= kReadAheadCacheSize) return;
  // The cache is extended at its tail, so the read starts just past the bytes already held; a
  // short read leaves room that a later wake tries to fill.
  if (platform::SeekFile(file->threadFile,
                         static_cast<int64_t>(file->cachePosition) + file->cacheFill, 0) < 0) {
    return;
  }
  int64_t got = platform::ReadFile(file->threadFile, file->readAheadCache + file->cacheFill,
                                   static_cast<size_t>(kReadAheadCacheSize - file->cacheFill));
  if (got > 0) file->cacheFill += static_cast<int>(got);
}

void ServeReadRequest(PlainFile* file) {
  // The cache helps only when the read starts exactly at cachePosition. With position 1000, 100
  // bytes wanted and 30 cached, 30 are copied, 70 are read from 1030, readLength becomes 100 and
  // cachePosition 1100.
  if (file->readAheadCache && file->readPosition == file->cachePosition && file->cacheFill > 0) {
    int take = file->readLength < file->cacheFill ? file->readLength : file->cacheFill;
    memcpy(file->readDestination, file->readAheadCache, static_cast<size_t>(take));
    file->readDestination += take;
    file->readPosition += take;
    file->cachePosition += take;
    file->readLength -= take;
    file->cacheFill -= take;
    // The remaining bytes move to the front because index 0 must stay the byte at cachePosition;
    // the ranges may overlap, hence memmove.
    memmove(file->readAheadCache, file->readAheadCache + take, static_cast<size_t>(file->cacheFill));
    if (file->readLength <= 0) {
      // the whole request came from the cache: report what was delivered
      file->readLength = take;
      return;
    }
    int fromCache = take;
    int64_t got = -1;
    if (platform::SeekFile(file->threadFile, file->readPosition, 0) >= 0) {
      got = platform::ReadFile(file->threadFile, file->readDestination,
                               static_cast<size_t>(file->readLength));
    }
    if (got < 0) got = 0;
    file->readLength = fromCache + static_cast<int>(got);
    file->cachePosition = file->readPosition + static_cast<int>(got);
    file->cacheFill = 0;
    return;
  }
  int64_t got = -1;
  if (file->threadFile && platform::SeekFile(file->threadFile, file->readPosition, 0) >= 0) {
    got = platform::ReadFile(file->threadFile, file->readDestination,
                             static_cast<size_t>(file->readLength));
  }
  if (got < 0) got = 0;
  file->readLength = static_cast<int>(got);
  // The emptied window is placed where this read ended, so read-ahead prepares for a caller that
  // reads on in sequence.
  if (file->readAheadCache) {
    file->cachePosition = file->readPosition + static_cast<int>(got);
    file->cacheFill = 0;
  }
}

uint32_t FileAccessThread(void* argument) {
  auto* file = static_cast<PlainFile*>(argument);
  while (true) {
    uint32_t wait = file->readAheadCache ? readAheadWakeMs.load() : UINT32_MAX;
    if (!platform::WaitEvent(file->requestEvent, wait)) {
      ReadAheadIntoCache(file);
      continue;
    }
    // Reset before the work, so that a signal raised while the request runs is kept for the next
    // wait.
    platform::ResetEvent(file->requestEvent);
    platform::ResetEvent(file->idleEvent);
    switch (file->requestCode) {
      case kRequestOpen:
        file->threadFile = platform::OpenFile(file->path, platform::FileAccess::Read,
                                              platform::FileDisposition::OpenExisting);
        if (!file->threadFile) {
          // Both flags are set before idleEvent, so a caller woken by it sees them. This return
          // skips the common SetEvent below, hence the one here.
          file->openFailed = 1;
          file->threadEnded = 1;
          platform::SetEvent(file->idleEvent);
          return 0;
        }
        break;
      case kRequestCloseFile:
        platform::CloseFile(file->threadFile);
        file->threadFile = nullptr;
        break;
      case kRequestRead: ServeReadRequest(file); break;
      case kRequestSeek:
        if (file->threadFile) platform::SeekFile(file->threadFile, file->seekPosition, 0);
        // A seek discards the cached bytes even if the target lies among them.
        if (file->readAheadCache) {
          file->cachePosition = file->seekPosition;
          file->cacheFill = 0;
        }
        break;
      case kRequestEnd:
        platform::CloseFile(file->threadFile);
        file->threadFile = nullptr;
        file->threadEnded = 1;
        platform::SetEvent(file->idleEvent);
        return 0;
      default: break;
    }
    platform::SetEvent(file->idleEvent);
  }
}

}  // namespace tesra::file
