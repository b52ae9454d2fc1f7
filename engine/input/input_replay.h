// The replay side of input recording (input_replay.cpp), called by the
// shared start, frame step and end in input_record.cpp.
#pragma once

#include <cstdint>

namespace tesra::input {

// Reads the whole file through the engine's streams and checks it: -1 with
// a log line when it cannot be read or is no recording this engine replays.
int StartReplay(const char* path);
int NoteReplayRenderPath(bool hardware, int colorDepth);
// Replaces the frame's input by the recorded one and compares checkpoints.
int ReplayFrame();
void EndReplay();

}  // namespace tesra::input
