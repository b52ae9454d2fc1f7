#include "game/game_sounds.h"

#include "engine/tesra.h"

namespace {

// Loaded in the order of GameSound.
const char* const kSoundFiles[] = {
    "sounds/fireball.ogg",     "sounds/large_cannon.ogg", "sounds/shell_barrage.ogg",
    "sounds/large_missiles.ogg", "sounds/small_missiles.ogg", "sounds/player_hit.ogg",
    "sounds/enemy_hit.ogg",    "sounds/explosion.ogg",    "sounds/win.ogg",
    "sounds/lose.ogg",         "sounds/click.ogg",
};
static_assert(sizeof kSoundFiles / sizeof kSoundFiles[0] == static_cast<int>(GameSound::Count));

constexpr char kTitleMusic[] = "sounds/title_music.ogg";
constexpr char kMatchMusic[] = "sounds/match_music.ogg";
constexpr int kMusicFadeInMs = 400;
constexpr int kMusicFadeOutMs = 800;
// The loops are mixed to sit under the effects, and both are turned down a
// little so that a loud effect over the music, or two at once, stays clear
// of the device's full scale.
constexpr int kMusicVolume = 160;
constexpr int kEffectVolume = 220;

bool present = false;
SoundHandle sounds[static_cast<int>(GameSound::Count)];
int starts[static_cast<int>(GameSound::Count)];
GameMusic playing = GameMusic::None;

}  // namespace

bool LoadGameSounds() {
  playing = GameMusic::None;
  for (SoundHandle& s : sounds) s = -1;
  for (int& n : starts) n = 0;
  // Looked up first so that a game without its sounds logs one line, not
  // one failed load per file.
  FileFindInfo info;
  const int find = StreamFindFirst(kSoundFiles[0], &info);
  present = find != -1;
  if (!present) {
    LogWrite("sounds \203t\203H\203\213\203_\202\252\214\251\202\302\202\251\202\347\202\310\202\242\202\275\202\337\201A\211\271\202\360\217o\202\263\202\270\202\311\223\256\215\354\202\265\202\334\202\267\n");  // sounds フォルダが見つからないため、音を出さずに動作します\n
    return false;
  }
  StreamFindClose(find);
  for (int i = 0; i < static_cast<int>(GameSound::Count); ++i) {
    sounds[i] = LoadSoundFile(kSoundFiles[i]);
    if (sounds[i] != -1) SetSoundVolume(sounds[i], kEffectVolume);
  }
  SetMusicVolume(kMusicVolume);
  return true;
}

void ReleaseGameSounds() {
  if (present) {
    StopMusic(0);
    for (SoundHandle& s : sounds)
      if (s != -1) DeleteSound(s);
  }
  for (SoundHandle& s : sounds) s = -1;
  present = false;
  playing = GameMusic::None;
}

void PlayGameSound(GameSound sound, double pan) {
  const int index = static_cast<int>(sound);
  if (!present || index < 0 || index >= static_cast<int>(GameSound::Count) || sounds[index] == -1) return;
  if (pan < -1) pan = -1;
  if (pan > 1) pan = 1;
  SetSoundPan(sounds[index], static_cast<int>(pan * 160));
  PlaySound(sounds[index], SoundPlayBackground);
  ++starts[index];
}

void SetGameMusic(GameMusic music) {
  if (!present || music == playing) return;
  playing = music;
  // Without a device the engine would log every refused track; the game
  // already runs on without sound there.
  if (!IsSoundDeviceOpen()) return;
  if (music == GameMusic::None) {
    StopMusic(kMusicFadeOutMs);
    return;
  }
  PlayMusicFile(music == GameMusic::Title ? kTitleMusic : kMatchMusic, 1, kMusicFadeInMs);
}

void ToggleGameMute() { SetSoundMute(GetSoundMute() ? 0 : 1); }

int GameSoundStarts(GameSound sound) {
  const int index = static_cast<int>(sound);
  return index >= 0 && index < static_cast<int>(GameSound::Count) ? starts[index] : 0;
}

GameMusic CurrentGameMusic() { return playing; }
