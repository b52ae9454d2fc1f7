// The sounds of NEBULA FRAY: eleven effects and two music loops, each made
// by code from the building blocks in synth.h.
#pragma once

#include <string>
#include <vector>

#include "tools/soundgen/synth.h"

namespace tesra::soundgen {

struct SoundInfo {
  const char* path;  // as the game loads it, under the game's folder
  bool music;        // a stereo loop; effects are mono (the game pans them)
  float quality;     // Vorbis quality the file is encoded at
  double seconds;    // length; a loop is a whole number of bars
  double beatsPerMinute;  // music only
};

// Every sound, effects first, in the order the game loads them.
const std::vector<SoundInfo>& AllSounds();
// The samples of one sound; an empty sound for a path not in the list.
Sound MakeSound(const std::string& path);

}  // namespace tesra::soundgen
