// The one music track: streamed from an engine stream as the mixer needs
// it, so a long track inside an archive is never read whole.
#include <cstring>

#include "engine/sound/sound_check.h"
#include "engine/sound/sound_source.h"
#include "engine/sound/sound_state.h"
#include "engine/tesra.h"

namespace tesra::sound {

namespace {

// Looks at the first bytes only: the rest is read while playing.
const char* RefuseByHead(StreamHandle handle) {
  unsigned char head[512] = {};
  size_t got = StreamRead(head, 1, sizeof head, handle);
  if (StreamSeek(handle, 0, 0) != 0) return "the file cannot be read";
  return CheckMusicHead(head, got);
}

}  // namespace

}  // namespace tesra::sound

using namespace tesra::sound;

extern "C" int PlayMusicFile(const char* path, int loop, int fadeInMs) {
  SoundState& state = State();
  const char* failure = nullptr;
  char reason[160] = {};
  if (!path || !path[0]) {
    failure = "no path";
  } else if (!state.started || !state.deviceOpen) {
    failure = "no sound device";
  } else {
    StreamHandle handle = StreamOpen(path, 0, 1, 0);
    tesra::platform::SoundSource source;
    if (handle == 0) {
      failure = "no such file";
    } else if ((failure = RefuseByHead(handle)) != nullptr) {
      StreamClose(handle);
    } else if (!StreamSoundSource(handle, &source)) {
      StreamClose(handle);
      failure = "out of memory";
    } else if (!tesra::platform::StartMusic(source, loop ? 0 : 1, fadeInMs > 0 ? fadeInMs : 0, reason,
                                            sizeof reason)) {
      failure = reason[0] ? reason : "the decoder refused the data";
    } else {
      ApplyGains();
    }
  }
  if (failure) {
    LogWriteFormat("\211\271\212y\203t\203@\203C\203\213 %s \202\360\215\304\220\266\202\305\202\253\202\334\202\271\202\361: %s\n",  // 音楽ファイル %s を再生できません: %s\n
                   path ? path : "", failure);
    return -1;
  }
  return 0;
}

extern "C" int StopMusic(int fadeOutMs) {
  if (State().started) tesra::platform::StopMusic(fadeOutMs > 0 ? fadeOutMs : 0);
  return 0;
}

extern "C" int IsMusicPlaying(void) { return State().started && tesra::platform::MusicPlaying() ? 1 : 0; }

extern "C" int SetMusicVolume(int volume) {
  State().musicVolume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
  ApplyGains();
  return 0;
}
