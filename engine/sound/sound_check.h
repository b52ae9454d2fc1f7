// The engine's own look at sound bytes before a decoder sees them: which
// kind of file they are, and whether the file is whole. Decoders read what
// they can and call a file cut short a shorter sound; the engine refuses
// such files instead, as it refuses a damaged picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesra::sound {

enum class SoundKind { Unknown, Wave, OggVorbis, OggOpus, Flac, Mp3 };

struct SoundCheck {
  SoundKind kind;
  // Why the bytes are refused (ASCII), or null when they may be decoded.
  const char* failure;
  // Frames and rate the file declares (FLAC, WAV PCM), 0 when it does not
  // say: a decoded sound far shorter than declared was cut short.
  uint64_t declaredFrames;
  int declaredRate;
};

// Looks at size bytes. Never reads outside them.
SoundCheck CheckSoundBytes(const unsigned char* bytes, size_t size);

const char* SoundKindName(SoundKind kind);

// For music, which is streamed and never read whole: looks at the first got
// bytes of the file and says why they are refused (ASCII), or null.
const char* CheckMusicHead(const unsigned char* head, size_t got);

}  // namespace tesra::sound
