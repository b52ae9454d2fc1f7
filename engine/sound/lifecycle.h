// The sound subsystem's calls for engine start-up, shut-down and the main
// window's activation.
#pragma once

namespace tesra::sound {

// Opens the sound device in the format set before start-up and logs what
// it opened. Without a device, sound runs silent (logged once); 0 either
// way, -1 only when not even that could start (logged too).
int StartSound();
// Deletes every sound, stops the music and closes the device, logging it.
void EndSound();
// The main window became active or inactive: sound pauses while inactive
// unless the program runs while inactive, and goes on where it was.
void OnWindowActivation(bool active, bool runWhileInactive);

}  // namespace tesra::sound
