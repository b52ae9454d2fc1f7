// The sound device on SDL2_mixer: its channels are the voices, its music
// track the streamed music, its decoders read the bytes through SDL_RWops
// that forward to the engine's SoundSource. Without a usable output the
// device is opened on SDL's "dummy" driver, which mixes into nothing, so
// that decoding (which converts into the device's format) still works.
#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/platform/sound.h"

namespace tesra::platform {

struct SoundData {
  Mix_Chunk* chunk;
  int64_t frames;
};

namespace {

struct Device {
  bool ready = false;
  bool audioStarted = false;  // SDL's audio subsystem, by us
  SDL_AudioDeviceID id = 0;
  int bytesPerFrame = 4;
  int voices = 0;
  bool paused = false;
  Mix_Music* music = nullptr;
  int musicGain = 255;
  pid_t owner = 0;  // the process whose mixer thread plays
};

Device device;
bool virtualDesktop = false;
std::atomic<uint64_t> mixedFrames{0};

void CountMixed(void*, Uint8*, int len) {
  mixedFrames.fetch_add(static_cast<uint64_t>(len / device.bytesPerFrame), std::memory_order_relaxed);
}

// ---- SDL_RWops over a SoundSource ----

SoundSource* SourceOf(SDL_RWops* ops) { return static_cast<SoundSource*>(ops->hidden.unknown.data1); }

Sint64 RwSeek(SDL_RWops* ops, Sint64 offset, int whence) {
  SoundSource* source = SourceOf(ops);
  int origin = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? 1 : 2;
  int64_t at = source->seek(source->context, offset, origin);
  if (at < 0) return SDL_SetError("seek failed");
  return at;
}

Sint64 RwSize(SDL_RWops* ops) {
  Sint64 here = RwSeek(ops, 0, RW_SEEK_CUR);
  if (here < 0) return -1;
  Sint64 end = RwSeek(ops, 0, RW_SEEK_END);
  RwSeek(ops, here, RW_SEEK_SET);
  return end;
}

size_t RwRead(SDL_RWops* ops, void* buffer, size_t size, size_t count) {
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) return 0;
  SoundSource* source = SourceOf(ops);
  size_t got = source->read(source->context, buffer, size * count);
  return got / size;
}

size_t RwWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }

int RwClose(SDL_RWops* ops) {
  SoundSource* source = SourceOf(ops);
  if (source) {
    if (source->close) source->close(source->context);
    delete source;
  }
  SDL_FreeRW(ops);
  return 0;
}

// The source is closed when the ops are; on failure here, at once.
SDL_RWops* OpsOver(const SoundSource& source) {
  SDL_RWops* ops = SDL_AllocRW();
  SoundSource* copy = ops ? new (std::nothrow) SoundSource(source) : nullptr;
  if (!copy) {
    if (ops) SDL_FreeRW(ops);
    if (source.close) source.close(source.context);
    return nullptr;
  }
  ops->type = SDL_RWOPS_UNKNOWN;
  ops->size = RwSize;
  ops->seek = RwSeek;
  ops->read = RwRead;
  ops->write = RwWrite;
  ops->close = RwClose;
  ops->hidden.unknown.data1 = copy;
  return ops;
}

void CopyText(char* out, size_t size, const char* text) {
  if (out && size) snprintf(out, size, "%s", text ? text : "");
}

SDL_AudioFormat FormatOf(int bits) {
  return bits == 8 ? AUDIO_U8 : bits == 32 ? AUDIO_F32SYS : AUDIO_S16SYS;
}

// Mix_OpenAudioDevice does not say which SDL device it opened; it is the
// only one open, so it is the one SDL reports as not stopped.
SDL_AudioDeviceID FindOpenedDevice() {
  for (SDL_AudioDeviceID id = 1; id < 64; ++id) {
    if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return id;
  }
  return 0;
}

bool StartAudio(const char* driver) {
  if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  device.audioStarted = started;
  return started;
}

void StopAudio() {
  if (device.audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device.audioStarted = false;
}

bool OpenMixer(const SoundDeviceRequest& request) {
  // Exactly the requested format: SDL converts for the output if it has to,
  // so sound data and the mixed stream are in the format the engine asked.
  return Mix_OpenAudioDevice(request.rate, FormatOf(request.bits), request.channels,
                             request.bufferFrames, nullptr, 0) == 0;
}

struct Locked {
  Locked() {
    if (device.id) SDL_LockAudioDevice(device.id);
  }
  ~Locked() {
    if (device.id) SDL_UnlockAudioDevice(device.id);
  }
};

bool ValidVoice(int voice) { return device.ready && voice >= 0 && voice < device.voices; }

}  // namespace

bool OpenSoundDevice(const SoundDeviceRequest& request, SoundDeviceInfo* info) {
  SoundDeviceInfo result{};
  if (device.ready) CloseSoundDevice();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  bool real = false;
  bool noDevice = request.noDevice || (virtualDesktop && !SDL_getenv("SDL_AUDIODRIVER"));
  if (!noDevice) {
    if (!StartAudio(nullptr)) {
      CopyText(result.failure, sizeof result.failure, SDL_GetError());
    } else if (!OpenMixer(request)) {
      CopyText(result.failure, sizeof result.failure, SDL_GetError());
      StopAudio();
    } else {
      const char* driver = SDL_GetCurrentAudioDriver();
      // SDL's own do-nothing output plays nothing either.
      real = !(driver && strcmp(driver, "dummy") == 0);
      if (!real) CopyText(result.failure, sizeof result.failure, "the dummy driver plays nothing");
    }
  } else {
    CopyText(result.failure, sizeof result.failure, "no sound device on this desktop");
  }
  if (!device.audioStarted) {
    if (!StartAudio("dummy") || !OpenMixer(request)) {
      CopyText(result.failure, sizeof result.failure, SDL_GetError());
      StopAudio();
      if (info) *info = result;
      return false;
    }
  }
  device.ready = true;
  device.owner = getpid();
  device.id = FindOpenedDevice();
  device.paused = false;
  device.music = nullptr;
  device.musicGain = 255;
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  device.bytesPerFrame = SDL_AUDIO_BITSIZE(format) / 8 * channels;
  if (device.bytesPerFrame <= 0) device.bytesPerFrame = 1;
  mixedFrames.store(0);
  Mix_SetPostMix(CountMixed, nullptr);
  Mix_Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_OPUS);
  device.voices = Mix_AllocateChannels(request.voices);
  Mix_Volume(-1, MIX_MAX_VOLUME);
  Mix_VolumeMusic(MIX_MAX_VOLUME);

  result.deviceOpen = real;
  CopyText(result.driver, sizeof result.driver, SDL_GetCurrentAudioDriver());
  // SDL names no default device; the driver's default is what plays.
  CopyText(result.deviceName, sizeof result.deviceName, "");
  result.rate = rate;
  result.bits = SDL_AUDIO_BITSIZE(format);
  result.floatSamples = SDL_AUDIO_ISFLOAT(format);
  result.channels = channels;
  result.bufferFrames = request.bufferFrames;
  if (real) result.failure[0] = '\0';
  if (info) *info = result;
  return true;
}

void CloseSoundDevice() {
  if (!device.ready) return;
  if (getpid() != device.owner) {
    // A child forked while the device was open: the mixer thread stayed in
    // the parent, so there is nothing here to stop or join. Closing through
    // SDL would join a thread this process never had.
    device = Device{};
    return;
  }
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  if (device.music) Mix_FreeMusic(device.music);
  device.music = nullptr;
  Mix_SetPostMix(nullptr, nullptr);
  Mix_CloseAudio();
  Mix_Quit();
  StopAudio();
  device.ready = false;
  device.id = 0;
  device.voices = 0;
  device.paused = false;
}

bool SoundDeviceReady() { return device.ready; }

SoundData* DecodeSoundData(const SoundSource& source, char* failure, size_t failureSize) {
  if (!device.ready) {
    if (source.close) source.close(source.context);
    CopyText(failure, failureSize, "sound has not started");
    return nullptr;
  }
  SDL_RWops* ops = OpsOver(source);
  if (!ops) {
    CopyText(failure, failureSize, "out of memory");
    return nullptr;
  }
  Mix_Chunk* chunk = Mix_LoadWAV_RW(ops, 1);
  if (!chunk) {
    CopyText(failure, failureSize, Mix_GetError());
    return nullptr;
  }
  auto* data = new (std::nothrow) SoundData{chunk, chunk->alen / device.bytesPerFrame};
  if (!data) {
    Mix_FreeChunk(chunk);
    CopyText(failure, failureSize, "out of memory");
  }
  return data;
}

void FreeSoundData(SoundData* data) {
  if (!data) return;
  // Halts the voices that play it.
  Mix_FreeChunk(data->chunk);
  delete data;
}

int64_t SoundDataFrames(const SoundData* data) { return data ? data->frames : 0; }

int SetVoiceCount(int voices) {
  if (!device.ready) return 0;
  device.voices = Mix_AllocateChannels(voices);
  if (device.paused) Mix_Pause(-1);
  return device.voices;
}

bool StartVoice(int voice, SoundData* data, bool loop, int leftGain, int rightGain) {
  if (!ValidVoice(voice) || !data) return false;
  // Under the device's lock, so that no pass mixes the voice before its
  // gains are set.
  Locked lock;
  if (Mix_PlayChannel(voice, data->chunk, loop ? -1 : 0) < 0) return false;
  SetVoiceGains(voice, leftGain, rightGain);
  if (device.paused) Mix_Pause(voice);
  return true;
}

void StopVoice(int voice) {
  if (ValidVoice(voice)) Mix_HaltChannel(voice);
}

bool VoicePlaying(int voice) { return ValidVoice(voice) && Mix_Playing(voice) != 0; }

void SetVoiceGains(int voice, int leftGain, int rightGain) {
  if (!ValidVoice(voice)) return;
  leftGain = leftGain < 0 ? 0 : leftGain > 255 ? 255 : leftGain;
  rightGain = rightGain < 0 ? 0 : rightGain > 255 ? 255 : rightGain;
  Locked lock;
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  if (channels == 1) {
    Mix_SetPanning(voice, 255, 255);
    Mix_Volume(voice, (leftGain * MIX_MAX_VOLUME + 127) / 255);
  } else {
    Mix_Volume(voice, MIX_MAX_VOLUME);
    Mix_SetPanning(voice, static_cast<Uint8>(leftGain), static_cast<Uint8>(rightGain));
  }
}

void PauseAllSound(bool paused) {
  if (!device.ready || device.paused == paused) return;
  device.paused = paused;
  if (paused) {
    Mix_Pause(-1);
    Mix_PauseMusic();
  } else {
    Mix_Resume(-1);
    Mix_ResumeMusic();
  }
}

bool StartMusic(const SoundSource& source, int loops, int fadeInMs, char* failure, size_t failureSize) {
  if (!device.ready) {
    if (source.close) source.close(source.context);
    CopyText(failure, failureSize, "sound has not started");
    return false;
  }
  // A track fading out would keep Mix_FreeMusic waiting for the fade.
  Mix_HaltMusic();
  if (device.music) Mix_FreeMusic(device.music);
  device.music = nullptr;
  SDL_RWops* ops = OpsOver(source);
  if (!ops) {
    CopyText(failure, failureSize, "out of memory");
    return false;
  }
  Mix_Music* music = Mix_LoadMUS_RW(ops, 1);
  if (!music) {
    CopyText(failure, failureSize, Mix_GetError());
    return false;
  }
  device.music = music;
  Mix_VolumeMusic((device.musicGain * MIX_MAX_VOLUME + 127) / 255);
  int mixLoops = loops == 0 ? -1 : loops;
  int started = fadeInMs > 0 ? Mix_FadeInMusic(music, mixLoops, fadeInMs) : Mix_PlayMusic(music, mixLoops);
  if (started != 0) {
    CopyText(failure, failureSize, Mix_GetError());
    Mix_FreeMusic(music);
    device.music = nullptr;
    return false;
  }
  if (device.paused) Mix_PauseMusic();
  return true;
}

void StopMusic(int fadeOutMs) {
  if (!device.ready || !device.music) return;
  if (fadeOutMs > 0 && Mix_PlayingMusic()) {
    Mix_FadeOutMusic(fadeOutMs);
  } else {
    Mix_HaltMusic();
  }
}

bool MusicPlaying() { return device.ready && Mix_PlayingMusic() != 0; }

void SetMusicGain(int gain) {
  device.musicGain = gain < 0 ? 0 : gain > 255 ? 255 : gain;
  if (device.ready) Mix_VolumeMusic((device.musicGain * MIX_MAX_VOLUME + 127) / 255);
}

void UseVirtualSound(bool on) { virtualDesktop = on; }

uint64_t MixedFrames() { return mixedFrames.load(std::memory_order_relaxed); }

}  // namespace tesra::platform
