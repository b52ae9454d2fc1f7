// Sounds behind handles, their voices and the public sound calls apart from
// the music: loading checks the bytes itself before the device's decoder
// turns them into samples of the device's format; playing picks a voice
// under the two voice limits.
#include <climits>
#include <cstring>

#include "engine/platform/system.h"
#include "engine/sound/sound_check.h"
#include "engine/sound/sound_source.h"
#include "engine/sound/sound_state.h"
#include "engine/tesra.h"

namespace tesra::sound {

namespace {

SoundState soundState;

SoundRecord* Find(int handle) { return soundState.table.Find(handle); }

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Forgets voices that have ended on their own.
void SweepVoices() {
  // A voice that runs out leaves its slot marked busy here. The slot index is also the platform's
  // voice number, so each busy slot can be asked directly.
  for (int v = 0; v < kMaxVoices; ++v) {
    Voice& voice = soundState.voices[v];
    if (voice.sound != -1 && !platform::VoicePlaying(v)) voice.sound = -1;
  }
}

// The voice a new voice of the sound takes: past the sound's own limit its
// oldest voice, else a free one, else the oldest of all.
int ChooseVoice(int sound) {
  // Ended voices must go first, or they would count against the sound's limit and keep slots from
  // being found free.
  SweepVoices();
  int limit = soundState.voiceLimit;
  int own = 0, oldestOwn = -1, oldestAny = -1, freeVoice = -1;
  // Slots from the limit upwards are not considered; SetSoundVoiceLimit has already ended what
  // played there.
  for (int v = 0; v < limit; ++v) {
    const Voice& voice = soundState.voices[v];
    if (voice.sound == -1) {
      if (freeVoice < 0) freeVoice = v;
      continue;
    }
    if (oldestAny < 0 || voice.serial < soundState.voices[oldestAny].serial) oldestAny = v;
    if (voice.sound == sound) {
      own += 1;
      if (oldestOwn < 0 || voice.serial < soundState.voices[oldestOwn].serial) oldestOwn = v;
    }
  }
  // This comes before the free slot, so a sound at its limit replaces itself even when slots are
  // free. With a limit of 3 and own serials 4, 7 and 9, the voice with serial 4 is taken. The
  // limit is at least 1, so oldestOwn is set here.
  if (own >= soundState.voicesPerSound) return oldestOwn;
  return freeVoice >= 0 ? freeVoice : oldestAny;
}

// Reads what the source holds into a tracked block; null when it cannot
// be read or is larger than a sound may be.
constexpr int64_t kMaxSoundFileBytes = 256 << 20;

// The caller frees the returned block with FreeMemory. On null, failure holds the reason and size
// is not written.
unsigned char* ReadWhole(const char* path, size_t* size, const char** failure) {
  StreamHandle handle = StreamOpen(path, 0, 1, 0);
  if (handle == 0) {
    *failure = "no such file";
    return nullptr;
  }
  unsigned char* bytes = nullptr;
  int64_t length = -1;
  // The length is found by seeking to the end and asking for the position. If that seek fails,
  // length stays -1 and the next test reports it.
  if (StreamSeek(handle, 0, 2) == 0) length = StreamTell(handle);
  if (length < 0 || StreamSeek(handle, 0, 0) != 0) {
    *failure = "the file cannot be read";
  } else if (length == 0) {
    *failure = "the file is empty";
  } else if (length > kMaxSoundFileBytes) {
    *failure = "the file is too large";
  } else {
    bytes = static_cast<unsigned char*>(AllocMemory(static_cast<size_t>(length), "sound", __LINE__));
    if (!bytes) {
      *failure = "out of memory";
    } else if (StreamRead(bytes, 1, static_cast<size_t>(length), handle) != static_cast<size_t>(length)) {
      *failure = "the file cannot be read";
      // A partial read is dropped as a whole, so the decoder is not given a block with an unfilled
      // tail.
      FreeMemory(bytes);
      bytes = nullptr;
    } else {
      *size = static_cast<size_t>(length);
    }
  }
  // Every path after a successful open comes through here, whether or not the bytes were read.
  StreamClose(handle);
  return bytes;
}

// Checks and decodes; null with the reason.
platform::SoundData* Decode(const unsigned char* bytes, size_t size, const char** failure,
                            char* reason, size_t reasonSize) {
  SoundCheck check = CheckSoundBytes(bytes, size);
  if (check.failure) {
    *failure = check.failure;
    return nullptr;
  }
  platform::SoundSource source;
  if (!MemorySoundSource(bytes, size, &source)) {
    *failure = "out of memory";
    return nullptr;
  }
  // The source reads from bytes without copying them, and LoadSoundFile frees that block once
  // Decode returns, so the decoded data must not refer to it.
  platform::SoundData* data = platform::DecodeSoundData(source, reason, reasonSize);
  if (!data) {
    *failure = reason[0] ? reason : "the decoder refused the data";
    return nullptr;
  }
  if (check.declaredFrames && check.declaredRate > 0) {
    // The decoded length in the device's rate against the declared one;
    // a few frames of resampling slack.
    int rate = soundState.device.rate > 0 ? soundState.device.rate : check.declaredRate;
    // Frames are scaled from the declared rate to the device's. 44100 frames declared at 44100 Hz
    // make 48000 at 48000 Hz; with the slack of 64, 47936 decoded frames pass and 47935 are
    // refused.
    uint64_t expected = check.declaredFrames * static_cast<uint64_t>(rate) / static_cast<uint64_t>(check.declaredRate);
    uint64_t got = static_cast<uint64_t>(platform::SoundDataFrames(data));
    if (got + 64 < expected) {
      platform::FreeSoundData(data);
      *failure = "the sound is shorter than its header says (cut short)";
      return nullptr;
    }
  }
  return data;
}

// Takes over data: it ends up in the record or, when no record can be made, is freed here, so
// callers must not free it after a failure.
int AddRecord(platform::SoundData* data) {
  SoundTable& table = soundState.table;
  // The slot is asked for before the allocation, so a full table (a negative slot) allocates
  // nothing.
  int slot = table.SlotPastTheEnd();
  auto* record = slot < 0 ? nullptr
                          : static_cast<SoundRecord*>(AllocMemoryZeroed(sizeof(SoundRecord), "sound", __LINE__));
  if (!record) {
    platform::FreeSoundData(data);
    LogWrite("\203T\203E\203\223\203h\203n\203\223\203h\203\213\202\314\220\224\202\252\214\300\212E\202\360\222\264\202\246\202\334\202\265\202\275\n");  // サウンドハンドルの数が限界を超えました\n
    return -1;
  }
  record->data = data;
  record->volume = 255;
  record->pan = 0;
  return table.Place(slot, record, table.TakeCheckNumber());
}

void DeleteRecord(int handle) {
  SoundRecord* record = Find(handle);
  if (!record) return;
  // The voices have to stop before the samples are freed, since the mixer could still be playing
  // from them.
  StopVoicesOf(handle);
  platform::FreeSoundData(record->data);
  // The table lets go of the record before its memory is freed, so no lookup can return a freed
  // record.
  soundState.table.Remove(core::HandleSlot(handle));
  FreeMemory(record);
}

}  // namespace

SoundState& State() { return soundState; }

void VoiceGains(const SoundRecord& sound, int* left, int* right) {
  if (soundState.muted) {
    *left = *right = 0;
    return;
  }
  // Pan only lowers the side it moves away from: 128 leaves the left at 127 and the right at 255,
  // and 255 silences the left.
  int leftPan = sound.pan > 0 ? 255 - sound.pan : 255;
  int rightPan = sound.pan < 0 ? 255 + sound.pan : 255;
  // 64 bits are needed: at full volume the products below reach 255 to the fourth power, about 4.2
  // billion, past an int.
  int64_t scale = static_cast<int64_t>(sound.volume) * soundState.masterVolume;
  // Three factors of 0-255 are brought back to one 0-255 gain, and adding half the divisor rounds
  // to the nearest. Volume 128, master 255 and pan 128 give 63.7 on the left, stored as 64, and
  // 128 on the right.
  constexpr int64_t kFull = 255 * 255 * 255;
  *left = static_cast<int>((scale * leftPan * 255 + kFull / 2) / kFull);
  *right = static_cast<int>((scale * rightPan * 255 + kFull / 2) / kFull);
}

void ApplyGains() {
  // Before start-up the setters only store their values; VoiceGains reads them when a voice is
  // started later.
  if (!soundState.started) return;
  SweepVoices();
  for (int v = 0; v < kMaxVoices; ++v) {
    const Voice& voice = soundState.voices[v];
    SoundRecord* record = voice.sound == -1 ? nullptr : Find(voice.sound);
    if (!record) continue;
    int left, right;
    VoiceGains(*record, &left, &right);
    platform::SetVoiceGains(v, left, right);
  }
  // Music has no pan, so one division is enough, again rounded to the nearest: music 200 under
  // master 180 gives 141.
  int music = soundState.muted ? 0 : (soundState.musicVolume * soundState.masterVolume + 127) / 255;
  platform::SetMusicGain(music);
}

void StopVoicesOf(int sound) {
  for (int v = 0; v < kMaxVoices; ++v) {
    Voice& voice = soundState.voices[v];
    // Free slots are skipped even for -1, so the platform is only told to stop voices that are
    // recorded as busy.
    if (voice.sound == -1 || (sound != -1 && voice.sound != sound)) continue;
    platform::StopVoice(v);
    voice.sound = -1;
  }
}

int DeleteAllSoundRecords() {
  int deleted = 0;
  SoundTable& table = soundState.table;
  // The end mark is read once, before any removal, so deleting records cannot change how far the
  // walk goes.
  for (int slot = table.EndMark() - 1; slot >= 0; --slot) {
    SoundRecord* record = table[slot];
    if (!record) continue;
    // DeleteRecord looks its sound up by handle, so the handle is put together again from the tag,
    // the record's check number and the slot.
    DeleteRecord(core::MakeHandle(kSoundHandleTag, record->checkNumber, slot));
    deleted += 1;
  }
  return deleted;
}

}  // namespace tesra::sound

using namespace tesra::sound;
using tesra::sound::State;

// A zero leaves that setting as it is, so (0, 0, 1, 0) changes the channels alone. All values are
// checked before the first is stored; a refused call changes nothing. The format is fixed once
// sound has started.
extern "C" int SetSoundDeviceFormat(int rate, int bits, int channels, int bufferFrames) {
  SoundState& state = State();
  if (state.started) return -1;
  if (rate && (rate < 8000 || rate > 192000)) return -1;
  if (bits && bits != 8 && bits != 16 && bits != 32) return -1;
  if (channels && channels != 1 && channels != 2) return -1;
  if (bufferFrames && (bufferFrames < 64 || bufferFrames > 16384)) return -1;
  if (rate) state.rate = rate;
  if (bits) state.bits = bits;
  if (channels) state.channels = channels;
  if (bufferFrames) state.bufferFrames = bufferFrames;
  return 0;
}

// Voices are ended by slot number, not by age: a limit of 5 stops slots 5 to 255. ChooseVoice no
// longer looks at those slots, so a voice left there would escape the limit.
extern "C" int SetSoundVoiceLimit(int voices) {
  SoundState& state = State();
  if (voices < 1 || voices > kMaxVoices) return -1;
  // Voices past the new limit end.
  for (int v = voices; v < kMaxVoices; ++v) {
    if (state.voices[v].sound != -1) {
      tesra::platform::StopVoice(v);
      state.voices[v].sound = -1;
    }
  }
  state.voiceLimit = voices;
  return 0;
}

// Stops nothing by itself. The limit is applied when a sound is next played, and a sound already
// above it then replaces its oldest voice.
extern "C" int SetSoundVoicesPerSound(int voices) {
  if (voices < 1 || voices > kMaxVoices) return -1;
  State().voicesPerSound = voices;
  return 0;
}

extern "C" int IsSoundDeviceOpen(void) { return State().started && State().deviceOpen ? 1 : 0; }

extern "C" SoundHandle LoadSoundFile(const char* path) {
  SoundState& state = State();
  const char* failure = nullptr;
  // Decode may point failure into this buffer, so it has to live until the log line below is
  // written.
  char reason[160] = {};
  tesra::platform::SoundData* data = nullptr;
  if (!path || !path[0]) {
    failure = "no path";
  } else if (!state.started) {
    // Loading needs sound to be started but not the device to be open, which PlaySound does
    // require.
    failure = "sound has not started";
  } else {
    size_t size = 0;
    unsigned char* bytes = ReadWhole(path, &size, &failure);
    if (bytes) {
      data = Decode(bytes, size, &failure, reason, sizeof reason);
      FreeMemory(bytes);
    }
  }
  // Every path that leaves data null has set failure, so the log line has a reason to print.
  if (!data) {
    LogWriteFormat("\203T\203E\203\223\203h\203t\203@\203C\203\213 %s \202\360\223\307\202\335\215\236\202\337\202\334\202\271\202\361: %s\n",  // サウンドファイル %s を読み込めません: %s\n
                   path ? path : "", failure);
    return -1;
  }
  return AddRecord(data);
}

extern "C" SoundHandle LoadSoundFromMemory(const void* data, int size) {
  SoundState& state = State();
  const char* failure = nullptr;
  char reason[160] = {};
  tesra::platform::SoundData* sound = nullptr;
  // Zero and negative sizes stop here; a negative one would turn into a huge size_t in the cast
  // below.
  if (!data || size <= 0) {
    failure = "no bytes";
  } else if (!state.started) {
    failure = "sound has not started";
  } else {
    sound = Decode(static_cast<const unsigned char*>(data), static_cast<size_t>(size), &failure, reason,
                   sizeof reason);
  }
  if (!sound) {
    LogWriteFormat("\203\201\203\202\203\212\217\343\202\314\203T\203E\203\223\203h\203f\201[\203^\202\360\223\307\202\335\215\236\202\337\202\334\202\271\202\361: %s\n",  // メモリ上のサウンドデータを読み込めません: %s\n
                   failure);
    return -1;
  }
  return AddRecord(sound);
}

extern "C" int DeleteSound(SoundHandle sound) {
  // DeleteRecord ignores an unknown handle without a word, so the refusal has to be made here.
  if (!Find(sound)) return -1;
  DeleteRecord(sound);
  return 0;
}

extern "C" int DeleteAllSounds(void) {
  DeleteAllSoundRecords();
  return 0;
}

extern "C" int PlaySound(SoundHandle sound, int playType) {
  SoundState& state = State();
  SoundRecord* record = Find(sound);
  if (!record || !state.deviceOpen) return -1;
  if (playType != SoundPlayWait && playType != SoundPlayBackground && playType != SoundPlayLoop) return -1;
  // Chosen only after the handle, the device and the play type have been accepted, so a refused
  // call does not take over a voice that is playing.
  int voice = ChooseVoice(sound);
  if (voice < 0) return -1;
  int left, right;
  VoiceGains(*record, &left, &right);
  if (!tesra::platform::StartVoice(voice, record->data, playType == SoundPlayLoop, left, right)) return -1;
  Voice& started = state.voices[voice];
  started.sound = sound;
  // Each start gets a new, higher serial, which gives ChooseVoice its order of age and the wait
  // below its way to recognise this start.
  started.serial = state.nextSerial++;
  if (playType == SoundPlayWait) {
    uint64_t serial = started.serial;
    // The wait also ends when the voice is stopped or its slot is taken over. The same sound may
    // start again in the same slot, so comparing the handle alone would wait for the wrong
    // playing.
    while (state.voices[voice].sound == sound && state.voices[voice].serial == serial &&
           tesra::platform::VoicePlaying(voice)) {
      tesra::platform::SleepMs(1);
    }
  }
  return 0;
}

extern "C" int StopSound(SoundHandle sound) {
  // The handle must name a live sound, so -1, which means every voice to StopVoicesOf, is refused
  // here.
  if (!Find(sound)) return -1;
  StopVoicesOf(sound);
  return 0;
}

extern "C" int IsSoundPlaying(SoundHandle sound) {
  if (!Find(sound)) return -1;
  // Without the sweep, a sound that has played to its end would still be reported as playing.
  SweepVoices();
  for (const Voice& voice : State().voices) {
    if (voice.sound == sound) return 1;
  }
  return 0;
}

extern "C" int SetSoundVolume(SoundHandle sound, int volume) {
  SoundRecord* record = Find(sound);
  if (!record) return -1;
  // Out-of-range values are clamped, not refused: 300 is stored as 255. ApplyGains carries the
  // change to voices already playing.
  record->volume = Clamp(volume, 0, 255);
  ApplyGains();
  return 0;
}

extern "C" int SetSoundPan(SoundHandle sound, int pan) {
  SoundRecord* record = Find(sound);
  if (!record) return -1;
  // VoiceGains relies on this range; a pan of 300 would make the left factor -45.
  record->pan = Clamp(pan, -255, 255);
  ApplyGains();
  return 0;
}

extern "C" int SetMasterVolume(int volume) {
  State().masterVolume = Clamp(volume, 0, 255);
  ApplyGains();
  return 0;
}

extern "C" int SetSoundMute(int mute) {
  // Only the gains drop to 0: voices run on and the stored volumes stay, so unmuting brings the
  // levels back with each sound further along.
  State().muted = mute != 0;
  ApplyGains();
  return 0;
}

extern "C" int GetSoundMute(void) { return State().muted ? 1 : 0; }
