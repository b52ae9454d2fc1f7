// Ogg Vorbis in and out for soundgen. The encoder takes a fixed stream serial
// number and no tags of ours, so a sound encodes to the same bytes on every
// run (with the same libvorbis); the decoder reads them back for the tests
// and for listening.
#pragma once

#include <cstdint>
#include <string>

#include "tools/soundgen/synth.h"

namespace tesra::soundgen {

// The serial number every file's one logical stream carries.
inline constexpr int kOggSerial = 0x4E465359;

// Vorbis at a variable bit rate of this quality (-0.1 .. 1.0). False with a
// reason when the sound is empty or the encoder refuses it.
bool EncodeOgg(const Sound& sound, float quality, std::string* bytes, std::string* error);
// Decodes a whole Ogg Vorbis file held in memory.
bool DecodeOgg(const std::string& bytes, Sound* sound, std::string* error);
// 16-bit PCM WAV of a sound, for listening to what the game plays.
std::string WavBytes(const Sound& sound);

}  // namespace tesra::soundgen
