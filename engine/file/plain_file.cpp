// The caller's side of plain files: direct reads through the system, or
// requests handed to the file's FileAccessThread one at a time.
#include "engine/file/plain_file.h"

#include <climits>
#include <cstring>

#include "engine/tesra.h"

namespace tesra::file {

namespace {

// Hands the thread a request whose fields the caller has just stored. The
// caller has waited for idle before storing them.
void SendRequest(PlainFile* file, int code) {
  // The code is stored before the request event is set, so the woken thread finds a complete
  // request. Idle is reset before that event too: if it came after, the thread could finish and
  // signal idle first, the reset would wipe that signal out, and the next WaitIdle would block
  // forever.
  file->requestCode = code;
  platform::ResetEvent(file->idleEvent);
  platform::SetEvent(file->requestEvent);
}

// Waiting must leave the event signalled. A synchronous read waits after its request, and the next
// call waits again before its own, with no request in between.
void WaitIdle(PlainFile* file) { platform::WaitEvent(file->idleEvent, UINT32_MAX); }

// Releases what thread mode set up once the thread has ended (or never ran).
void ReleaseThreadMode(PlainFile* file) {
  // The join comes first because the running thread uses the events, the cache and the record
  // freed below. This also runs on a half-built record, where the thread, the cache or an event
  // may be null.
  if (file->thread) platform::JoinThread(file->thread);
  FreeMemory(file->readAheadCache);
  platform::DestroyEvent(file->requestEvent);
  platform::DestroyEvent(file->idleEvent);
  FreeMemory(file);
}

// Takes over the record: every failure path frees it and returns null, so OpenPlainFile can pass
// the result straight on.
PlainFile* OpenThreadMode(PlainFile* file, const char* path) {
  // A path exactly as long as the array is refused too, because the terminating zero needs a byte.
  if (strlen(path) >= sizeof file->path) {
    FreeMemory(file);
    return nullptr;
  }
  if (file->useCache) {
    file->readAheadCache = static_cast<uint8_t*>(AllocMemory(kReadAheadCacheSize, "plain_file", __LINE__));
    if (!file->readAheadCache) {
      FreeMemory(file);
      LogWrite("\203t\203@\203C\203\213\223\307\202\335\215\236\202\335\203L\203\203\203b\203V\203\205\227p\203\201\203\202\203\212\202\314\212m\225\333\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ファイル読み込みキャッシュ用メモリの確保に失敗しました\n
      return nullptr;
    }
  }
  file->requestEvent = platform::CreateEvent(false);
  file->idleEvent = platform::CreateEvent(true);
  if (file->requestEvent && file->idleEvent) {
    file->thread = platform::StartThread(FileAccessThread, file, &file->threadId);
  }
  // The record was zeroed, so a null thread covers a failed event as well as a failed thread
  // start.
  if (!file->thread) {
    ReleaseThreadMode(file);
    LogWrite("\203t\203@\203C\203\213\203A\203N\203Z\203X\220\352\227p\203X\203\214\203b\203h\202\314\215\354\220\254\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ファイルアクセス専用スレッドの作成に失敗しました\n
    return nullptr;
  }
  // The path has to be in the record before the open request is sent, since the thread opens the
  // file by it.
  memcpy(file->path, path, strlen(path) + 1);
  WaitIdle(file);
  SendRequest(file, kRequestOpen);
  WaitIdle(file);
  // No kRequestEnd is sent on this path, so the join in ReleaseThreadMode relies on the thread
  // ending by itself after a failed open.
  if (file->openFailed) {
    ReleaseThreadMode(file);
    LogWrite("\203t\203@\203C\203\213\202\314\203I\201[\203v\203\223\202\311\216\270\224s\202\265\202\334\202\265\202\275\n");  // ファイルのオープンに失敗しました\n
    return nullptr;
  }
  return file;
}

}  // namespace

PlainFile* OpenPlainFile(const char* path, int useCache, int asynchronous) {
  if (!path) return nullptr;
  auto* file = static_cast<PlainFile*>(AllocMemoryZeroed(sizeof(PlainFile), "plain_file", __LINE__));
  if (!file) return nullptr;
  file->useCache = useCache ? 1 : 0;
  file->asynchronous = asynchronous ? 1 : 0;
  file->threadMode = (useCache || asynchronous) ? 1 : 0;

  // Both modes open the file here first, which catches a missing file and gives the size before
  // any thread or cache is set up. Direct mode then keeps this handle.
  platform::File* probe = platform::OpenFile(path, platform::FileAccess::Read,
                                             platform::FileDisposition::OpenExisting);
  if (!probe) {
    FreeMemory(file);
    return nullptr;
  }
  int64_t size = platform::FileSize(probe);
  // Positions are ints throughout the stream interface.
  if (size < 0 || size > INT_MAX) {
    platform::CloseFile(probe);
    FreeMemory(file);
    return nullptr;
  }
  file->size = static_cast<int>(size);
  if (!file->threadMode) {
    file->systemFile = probe;
    return file;
  }
  platform::CloseFile(probe);
  return OpenThreadMode(file, path);
}

int ClosePlainFile(PlainFile* file) {
  if (!file) return -1;
  if (!file->threadMode) {
    platform::CloseFile(file->systemFile);
    FreeMemory(file);
    return 0;
  }
  // An asynchronous read still running is finished before the end request goes out, so its buffer
  // must stay valid until then.
  WaitIdle(file);
  SendRequest(file, kRequestEnd);
  WaitIdle(file);
  ReleaseThreadMode(file);
  return 0;
}

size_t ReadPlainFile(PlainFile* file, void* buffer, size_t itemSize, size_t itemCount) {
  if (itemSize == 0 || itemCount == 0) return 0;
  if (file->position >= file->size) {
    file->atEnd = 1;
    return 0;
  }
  size_t remaining = static_cast<size_t>(file->size - file->position);
  // Dividing avoids the overflow that itemSize * itemCount could have. With 100 bytes, position 90
  // and 3 items of 4, remaining is 10, so 2 items are read and the position becomes 98. The next
  // such read has 2 bytes left, gets 0 items and sets the end flag.
  if (itemCount > remaining / itemSize) {
    itemCount = remaining / itemSize;
    if (itemCount == 0) {
      file->atEnd = 1;
      return 0;
    }
  }
  size_t bytes = itemSize * itemCount;  // at most remaining, so it fits an int
  size_t result = itemCount;
  if (file->threadMode) {
    // The read fields belong to the thread until it is idle, so an earlier request has to finish
    // before they are overwritten.
    WaitIdle(file);
    file->readDestination = static_cast<uint8_t*>(buffer);
    file->readPosition = file->position;
    file->readLength = static_cast<int>(bytes);
    SendRequest(file, kRequestRead);
    if (!file->asynchronous) WaitIdle(file);
    // The position moves by the bytes asked for, even while an asynchronous read is still running.
    // What the thread really read is left in readLength.
    file->position += static_cast<int>(bytes);
    return result;
  }
  int64_t got = platform::ReadFile(file->systemFile, buffer, bytes);
  if (got <= 0) return 0;
  // The system's file pointer moved by what it read; the position follows it
  // so that tell and the next read agree even if the file shrank.
  file->position += static_cast<int>(got);
  // Only whole items count, though the position moved by all bytes: 10 bytes with item size 4 give
  // 2 items and move it by 10.
  return static_cast<size_t>(got) / itemSize;
}

int SeekPlainFile(PlainFile* file, int offset, int origin) {
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = file->position; break;
    case 2: base = file->size; break;
    default: return -1;
  }
  // Computed in 64 bits, so adding two ints cannot overflow before the range check.
  int64_t target = base + offset;
  if (target < 0 || target > INT_MAX) return -1;
  if (file->threadMode) {
    WaitIdle(file);
    file->seekPosition = static_cast<int>(target);
    // Not waited for, even in synchronous mode. The position is updated at once on this side, and
    // the next request waits for idle first.
    SendRequest(file, kRequestSeek);
  } else if (platform::SeekFile(file->systemFile, target, 0) < 0) {
    return -1;
  }
  file->position = static_cast<int>(target);
  file->atEnd = 0;
  return 0;
}

int TellPlainFile(PlainFile* file) { return file->position; }

int EofPlainFile(PlainFile* file) { return file->atEnd ? -1 : 0; }

int IdleCheckPlainFile(PlainFile* file) {
  if (!file->threadMode) return 1;
  // A timeout of 0 only polls the event and does not block.
  return platform::WaitEvent(file->idleEvent, 0) ? 1 : 0;
}

void WaitPlainFileIdle(PlainFile* file) {
  if (file->threadMode) WaitIdle(file);
}

int LastPlainReadLength(PlainFile* file) { return file->readLength; }

}  // namespace tesra::file
