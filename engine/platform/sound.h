// The sound device in place of DirectSound: one output device of a given
// rate, sample format and buffer; sound data decoded from bytes into the
// device's format; numbered voices that play sound data with a left and right
// gain, stop, pause and resume; one streamed music track. Implemented in
// sdl/ (SDL2_mixer and its decoders).
//
// Every byte comes through a SoundSource: the engine hands its own file
// streams in, so the backend never opens a file by name. Sound data is read
// whole while loading; the music's source is read on the mixer's own thread
// while it plays, so its operations must be safe to call from there.
//
// The calls are for the engine's main thread (the mixer thread runs inside
// the backend); none logs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesra::platform {

struct SoundDeviceRequest {
  int rate;          // frames per second
  int bits;          // 8 (unsigned), 16 (signed) or 32 (float)
  int channels;      // 1 or 2
  int bufferFrames;  // frames mixed per pass
  int voices;        // voices to make room for
  // True: never try a real device, run without one (the virtual desktop
  // has no sound card).
  bool noDevice;
};

struct SoundDeviceInfo {
  bool deviceOpen;      // false: running without a device (nothing is heard)
  char driver[32];      // the output the device goes through ("pulseaudio", "alsa", ...)
  char deviceName[128]; // the device as the driver names it, or "" for its default
  int rate;
  int bits;
  bool floatSamples;
  int channels;
  int bufferFrames;
  // Why no device opened (when deviceOpen is false), ASCII.
  char failure[160];
};

// Opens the device as requested. When no real device can be opened (or
// noDevice is set), sound data can still be decoded: the backend runs a
// device that plays nothing, and info->deviceOpen is false. Returns false
// only when not even that is possible; info->failure says why.
bool OpenSoundDevice(const SoundDeviceRequest& request, SoundDeviceInfo* info);
// Stops every voice and the music and closes the device. Sound data must be
// freed before.
void CloseSoundDevice();
// True between a successful OpenSoundDevice and CloseSoundDevice.
bool SoundDeviceReady();

// How the backend reads bytes. seek: origin 0 start, 1 current, 2 end;
// returns the new position or -1. read: bytes read (0 at the end or on
// failure). close: once, when the backend is done with the source.
struct SoundSource {
  void* context;
  int64_t (*seek)(void* context, int64_t offset, int origin);
  size_t (*read)(void* context, void* buffer, size_t bytes);
  void (*close)(void* context);
};

struct SoundData;
// Decodes the whole source into the device's format. The source is closed
// either way. Null when the bytes are no sound of a known kind or damaged;
// failure (may be null) receives the decoder's reason, ASCII.
SoundData* DecodeSoundData(const SoundSource& source, char* failure, size_t failureSize);
// Frees the data; voices playing it stop first. Null is ignored.
void FreeSoundData(SoundData* data);
// The length in frames of the device format.
int64_t SoundDataFrames(const SoundData* data);

// Voices are numbered 0 .. voices - 1.
int SetVoiceCount(int voices);
// Starts data on a voice (what it played stops), repeating forever when
// loop is set, with gains 0-255 for the left and right channel (a mono
// device takes the left). A paused voice stays paused. false on a bad voice
// number or null data.
bool StartVoice(int voice, SoundData* data, bool loop, int leftGain, int rightGain);
void StopVoice(int voice);
// True while the voice plays data (also while paused).
bool VoicePlaying(int voice);
void SetVoiceGains(int voice, int leftGain, int rightGain);
// Pauses or resumes every voice and the music where they are.
void PauseAllSound(bool paused);

// Streams music from the source (closed when the music ends or is
// replaced), replacing the track playing. loops: 1 once, 0 forever.
// fadeInMs 0 starts at full volume. false when the source is no music of a
// known kind; the source is closed then too.
bool StartMusic(const SoundSource& source, int loops, int fadeInMs, char* failure,
                size_t failureSize);
// Fades the music out over fadeOutMs (0: stops at once).
void StopMusic(int fadeOutMs);
bool MusicPlaying();
// 0-255.
void SetMusicGain(int gain);

// Test-only: with the virtual desktop (true) no real device is opened
// unless SDL_AUDIODRIVER names one; false goes back to the real ones.
void UseVirtualSound(bool virtualDesktop);

// Frames mixed since the device opened: the position in the output of the
// next frame the mixer writes. Readable from any thread.
uint64_t MixedFrames();

}  // namespace tesra::platform
