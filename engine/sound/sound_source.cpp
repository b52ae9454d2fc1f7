// Sound sources over memory and over engine streams. The stream calls take
// the file layer's lock themselves, so the mixer thread may read a music
// stream while the main thread uses other files.
#include "engine/sound/sound_source.h"

#include <climits>
#include <cstring>

namespace tesra::sound {

namespace {

// The cursor of a memory source. MemorySeek and MemoryRead keep position between 0 and size, so
// the subtraction for the remaining bytes cannot wrap.
struct MemoryContext {
  const unsigned char* bytes;
  size_t size;
  size_t position;
};

// Origin 0 counts from the start, 1 from the current position, anything else from the end. It
// returns the new position, or -1 with the position unchanged.
int64_t MemorySeek(void* context, int64_t offset, int origin) {
  auto* memory = static_cast<MemoryContext*>(context);
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(memory->position)
                                               : static_cast<int64_t>(memory->size);
  int64_t target = base + offset;
  // The end itself is a valid target, so a seek to it tells the length. With size 100 and position
  // 40, offset -50 from origin 1 gives -10 and is refused.
  if (target < 0 || target > static_cast<int64_t>(memory->size)) return -1;
  memory->position = static_cast<size_t>(target);
  return target;
}

size_t MemoryRead(void* context, void* buffer, size_t bytes) {
  auto* memory = static_cast<MemoryContext*>(context);
  size_t remaining = memory->size - memory->position;
  if (bytes > remaining) bytes = remaining;
  if (bytes == 0) return 0;
  memcpy(buffer, memory->bytes + memory->position, bytes);
  memory->position += bytes;
  return bytes;
}

// Frees the context alone; the bytes stay with whoever supplied them.
void MemoryClose(void* context) { FreeMemory(context); }

struct StreamContext {
  StreamHandle handle;
};

int64_t StreamSeekTo(void* context, int64_t offset, int origin) {
  StreamHandle handle = static_cast<StreamContext*>(context)->handle;
  // StreamSeek takes an int, so a wider offset would be cut by the cast and land somewhere else.
  if (offset > INT_MAX || offset < INT_MIN) return -1;
  if (origin == 0 && offset < 0) return -1;
  // StreamSeek only tells success or failure; the position to return has to come from StreamTell.
  if (StreamSeek(handle, static_cast<int>(offset), origin) != 0) return -1;
  return StreamTell(handle);
}

size_t StreamReadBytes(void* context, void* buffer, size_t bytes) {
  // With items of one byte, the item count is also the byte count.
  return StreamRead(buffer, 1, bytes, static_cast<StreamContext*>(context)->handle);
}

void StreamCloseContext(void* context) {
  // The handle is read from the context, so the stream is closed before the context is freed.
  StreamClose(static_cast<StreamContext*>(context)->handle);
  FreeMemory(context);
}

}  // namespace

bool MemorySoundSource(const unsigned char* bytes, size_t size, platform::SoundSource* source) {
  auto* memory = static_cast<MemoryContext*>(AllocMemory(sizeof(MemoryContext), "sound_source", __LINE__));
  if (!memory) return false;
  *memory = MemoryContext{bytes, size, 0};
  *source = platform::SoundSource{memory, MemorySeek, MemoryRead, MemoryClose};
  return true;
}

bool StreamSoundSource(StreamHandle handle, platform::SoundSource* source) {
  auto* stream = static_cast<StreamContext*>(AllocMemory(sizeof(StreamContext), "sound_source", __LINE__));
  if (!stream) return false;
  stream->handle = handle;
  *source = platform::SoundSource{stream, StreamSeekTo, StreamReadBytes, StreamCloseContext};
  return true;
}

}  // namespace tesra::sound
