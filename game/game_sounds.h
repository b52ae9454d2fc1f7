// The game's sounds: the effects loaded once from sounds/ (or the archive
// sounds.qpk standing in for it) and played by name, and the music loop of
// the scene on screen. Without sounds/ the game runs silent: one log line
// says so and every call here does nothing.
#pragma once

enum class GameSound {
  Fireball,
  LargeCannon,
  ShellBarrage,
  LargeMissiles,
  SmallMissiles,
  PlayerHit,
  EnemyHit,
  Explosion,
  Win,
  Lose,
  Click,
  Count
};

enum class GameMusic { None, Title, Match };

// Loads every effect; true when sounds/ was found.
bool LoadGameSounds();
// Deletes the effects and stops the music.
void ReleaseGameSounds();
// Starts one voice of an effect, panned from -1 (left edge of the screen)
// to 1 (right edge).
void PlayGameSound(GameSound sound, double pan = 0);
// Changes the music loop: a new one fades in, None fades the playing one
// out; asking for the loop already playing changes nothing.
void SetGameMusic(GameMusic music);
// Mutes everything, or lets it be heard again.
void ToggleGameMute();

// What the game has asked for since LoadGameSounds, whether or not a device
// plays it: how often each effect was started, and the music loop chosen
// last (None while silent).
int GameSoundStarts(GameSound sound);
GameMusic CurrentGameMusic();
