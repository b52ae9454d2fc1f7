// The byte sources the sound device reads: a block of memory, or an open
// engine stream (a plain file or an archive member, read as the device asks,
// on the mixer's thread for music).
#pragma once

#include <cstddef>

#include "engine/platform/sound.h"
#include "engine/tesra.h"

namespace tesra::sound {

// A source over size bytes at bytes (not copied: they must outlive the
// source). false when memory runs out.
bool MemorySoundSource(const unsigned char* bytes, size_t size, platform::SoundSource* source);
// A source over an open stream, which the source's close closes. false
// when memory runs out (the stream stays open then).
bool StreamSoundSource(StreamHandle handle, platform::SoundSource* source);

}  // namespace tesra::sound
