// Start and end of sound, and its pause while the window is inactive.
#include "engine/sound/lifecycle.h"
#include "engine/sound/sound_state.h"
#include "engine/tesra.h"

namespace tesra::sound {

namespace {

// Both words begin with a space because the log formats put them directly after the bit count.
const char* SampleKind(const platform::SoundDeviceInfo& info) {
  return info.floatSamples ? " \225\202\223\256\217\254\220\224\223_"  //  浮動小数点
                           : " \220\256\220\224";                      //  整数
}

}  // namespace

// A second call while sound is started changes nothing and returns 0. Success does not promise a
// device: deviceOpen tells whether anything can be heard.
int StartSound() {
  SoundState& state = State();
  if (state.started) return 0;
  platform::SoundDeviceRequest request{state.rate, state.bits, state.channels, state.bufferFrames,
                                       kMaxVoices, false};
  platform::SoundDeviceInfo info{};
  // On this path started stays false, so EndSound and OnWindowActivation return at once later.
  if (!platform::OpenSoundDevice(request, &info)) {
    LogWriteFormat("\203T\203E\203\223\203h\202\360\216n\202\337\202\347\202\352\202\334\202\271\202\361(%s)\n",  // サウンドを始められません(%s)\n
                   info.failure);
    return -1;
  }
  // Keeps what was really opened, which may differ from the request. EndSound takes the driver's
  // name for its log line from here.
  state.device = info;
  state.deviceOpen = info.deviceOpen;
  state.table.Reset();
  for (Voice& voice : state.voices) voice = Voice{-1, 0};
  state.nextSerial = 1;
  state.pausedInactive = false;
  state.started = true;
  if (info.deviceOpen) {
    LogWriteFormat("\203T\203E\203\223\203h\203f\203o\203C\203X\202\360\212J\202\253\202\334\202\265\202\275: \203h\203\211\203C\203o %s \203f\203o\203C\203X %s %dHz %d\203r\203b\203g%s %d\203`\203\203\203\223\203l\203\213 \203o\203b\203t\203@ %d\203t\203\214\201[\203\200 \223\257\216\236\224\255\211\271\220\224 %d\n",  // サウンドデバイスを開きました: ドライバ %s デバイス %s %dHz %dビット%s %dチャンネル バッファ %dフレーム 同時発音数 %d\n
                   info.driver, info.deviceName[0] ? info.deviceName : "\212\371\222\350",  // 既定
                   info.rate, info.bits, SampleKind(info), info.channels, info.bufferFrames, state.voiceLimit);
  } else {
    LogWriteFormat("\203T\203E\203\223\203h\203f\203o\203C\203X\202\252\216g\202\246\202\334\202\271\202\361(%s)\201B\211\271\202\360\217o\202\263\202\270\202\311\221\261\202\257\202\334\202\267: %dHz %d\203r\203b\203g%s %d\203`\203\203\203\223\203l\203\213 \203o\203b\203t\203@ %d\203t\203\214\201[\203\200 \223\257\216\236\224\255\211\271\220\224 %d\n",  // サウンドデバイスが使えません(%s)。音を出さずに続けます: %dHz %dビット%s %dチャンネル バッファ %dフレーム 同時発音数 %d\n
                   info.failure, info.rate, info.bits, SampleKind(info), info.channels, info.bufferFrames,
                   state.voiceLimit);
  }
  // A volume may have been set before start-up, as SetMusicVolume stores its value at any time, so
  // the gains are applied once the state is ready.
  ApplyGains();
  return 0;
}

// Playback is stopped before the sound records are deleted, so no voice is left reading freed
// samples, and the device closes last. Clearing started makes a second call do nothing and lets
// StartSound run again.
void EndSound() {
  SoundState& state = State();
  if (!state.started) return;
  platform::StopMusic(0);
  StopVoicesOf(-1);
  int freed = DeleteAllSoundRecords();
  platform::CloseSoundDevice();
  state.table.Reset();
  state.started = false;
  state.deviceOpen = false;
  LogWriteFormat("\203T\203E\203\223\203h\203f\203o\203C\203X(\203h\203\211\203C\203o %s)\202\360\225\302\202\266\202\334\202\265\202\275: \203T\203E\203\223\203h %d \214\302\202\360\211\360\225\372 \223\257\216\236\224\255\211\271\220\224 %d\n",  // サウンドデバイス(ドライバ %s)を閉じました: サウンド %d 個を解放 同時発音数 %d\n
                 state.device.driver, freed, state.voiceLimit);
}

// Sound pauses only when the window is inactive and runWhileInactive is false; becoming active
// always resumes it. The setting is weighed at this call, so changing it while the window is
// inactive has no effect here until the next activation change.
void OnWindowActivation(bool active, bool runWhileInactive) {
  SoundState& state = State();
  if (!state.started) return;
  bool pause = !active && !runWhileInactive;
  platform::PauseAllSound(pause);
  state.pausedInactive = pause;
}

}  // namespace tesra::sound
