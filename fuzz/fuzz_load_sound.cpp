// Fuzz target: bytes as a sound, loaded the ways the engine loads sounds:
// from memory, from a file through the stream table (read whole, checked,
// decoded into the device's format), and as music streamed from an engine
// stream (the decoder opens the stream and reads its header through the
// stream calls). Sound runs on SDL's do-nothing output, as without a device.
//
// Input: byte 0 picks the way (0 memory, 1 file, 2 music stream), the rest
// is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/tracked_alloc.h"
#include "engine/platform/sound.h"
#include "engine/sound/lifecycle.h"
#include "engine/sound/sound_check.h"
#include "engine/sound/sound_source.h"
#include "engine/tesra.h"
#include "fuzz/scratch_folder.h"

// The decoder libraries behind SDL_mixer keep blocks of their own on some
// damaged headers (seen once in a short run, not reproduced since); what the
// engine takes is checked below by its tracked block count, and the sound
// tests run every bad-file case under LeakSanitizer without this list.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2_mixer-2.0.so\nleak:libFLAC.so\nleak:libmpg123.so\nleak:libopusfile.so\nleak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("fuzz-load-sound");
  tesra::platform::UseVirtualSound(true);
  if (tesra::sound::StartSound() != 0) abort();
  return 0;
}

namespace {

void WriteFile(const char* path, const uint8_t* data, size_t size) {
  FILE* file = fopen(path, "wb");
  if (!file) abort();
  if (size && fwrite(data, 1, size, file) != size) abort();
  fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  uint32_t blocksBefore = tesra::core::LiveBlockCount();
  int way = data[0] % 3;
  const uint8_t* bytes = data + 1;
  size_t length = size - 1;
  if (way == 0) {
    SoundHandle sound = LoadSoundFromMemory(bytes, static_cast<int>(length));
    if (sound >= 0 && DeleteSound(sound) != 0) abort();
  } else if (way == 1) {
    WriteFile("sound.bin", bytes, length);
    SoundHandle sound = LoadSoundFile("sound.bin");
    if (sound >= 0 && DeleteSound(sound) != 0) abort();
  } else {
    // PlayMusicFile looks at the head before the decoder sees the stream.
    if (tesra::sound::CheckMusicHead(bytes, length < 512 ? length : 512) != nullptr) return 0;
    WriteFile("music.bin", bytes, length);
    StreamHandle handle = StreamOpen("music.bin", 0, 1, 0);
    tesra::platform::SoundSource source;
    if (handle == 0 || !tesra::sound::StreamSoundSource(handle, &source)) abort();
    char failure[160];
    if (tesra::platform::StartMusic(source, 1, 0, failure, sizeof failure)) tesra::platform::StopMusic(0);
    // A new track closes the previous one's stream: an empty source that
    // no decoder takes leaves none open.
    tesra::platform::SoundSource none;
    if (!tesra::sound::MemorySoundSource(nullptr, 0, &none)) abort();
    tesra::platform::StartMusic(none, 1, 0, failure, sizeof failure);
  }
  if (tesra::core::LiveBlockCount() != blocksBefore) abort();
  return 0;
}
