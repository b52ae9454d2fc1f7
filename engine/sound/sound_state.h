// The sound subsystem's records: the sounds behind their handles, the voices
// that play them, the device format and the volumes.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/platform/sound.h"

namespace tesra::sound {

constexpr int kSoundHandleTag = 0x28000000;  // type 5 of the handle table
constexpr int kMaxSounds = 4096;
constexpr int kMaxVoices = 256;

struct SoundRecord {
  int checkNumber;
  platform::SoundData* data;
  int volume;  // 0-255
  int pan;     // -255 .. 255
};
using SoundTable = core::HandleTable<SoundRecord, kMaxSounds, kSoundHandleTag>;

struct Voice {
  int sound;        // handle of the sound it plays, -1 when free
  uint64_t serial;  // order of starting: the lowest is the oldest
};

struct SoundState {
  // The device format asked for before start-up.
  int rate = 48000;
  int bits = 16;
  int channels = 2;
  int bufferFrames = 480;
  int voiceLimit = 64;
  int voicesPerSound = 16;

  bool started = false;
  bool deviceOpen = false;
  platform::SoundDeviceInfo device{};
  SoundTable table{};
  Voice voices[kMaxVoices]{};
  uint64_t nextSerial = 1;

  int masterVolume = 255;
  int musicVolume = 255;
  bool muted = false;
  bool pausedInactive = false;
};

SoundState& State();

// Left and right gains 0-255 of a sound's voice: its volume and pan under the
// master volume and the mute.
void VoiceGains(const SoundRecord& sound, int* left, int* right);
// Applies the volumes to every voice playing and to the music.
void ApplyGains();
// Stops and forgets every voice of the sound (all voices for -1).
void StopVoicesOf(int sound);
// Deletes every sound record.
int DeleteAllSoundRecords();

}  // namespace tesra::sound
