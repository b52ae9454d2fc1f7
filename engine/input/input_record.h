// Input recording and replay: every frame's input state written to a file
// with the random generator's seed and checkpoints, and fed back from it in
// place of the devices. The calls of engine start-up and shut-down, of the
// frame loop and of presenting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/input/input_record_format.h"
#include "engine/input/pads.h"
#include "engine/input/text_input.h"
#include "engine/platform/system.h"

namespace tesra::input {

enum class RecordMode { Off, Record, Replay };

// The recording's engine-wide record. The two paths are settings kept across
// start-up; everything else is reset at every start.
struct RecordState {
  char recordPath[platform::kMaxPath];
  char replayPath[platform::kMaxPath];

  RecordMode mode;
  uint32_t frame;  // frames taken so far
  // The state the last frame left, to which the next one is compared
  // (recording) or applied (replay).
  uint8_t keys[256];
  uint8_t buttons;
  int32_t cursorX, cursorY;
  // What GetMousePosition answers: the frame's cursor, or where the program
  // moved it since.
  int frameCursorX, frameCursorY;
  PadsFrame pads;
  uint8_t textActive;
  uint32_t compositionBytes;
  char composition[kRecordTextBytes];
  // The latest presented frame's checksum, asked for only before a checkpoint.
  int framePresented;
  uint32_t frameChecksum;

  // recording
  platform::File* file;
  char activePath[platform::kMaxPath];
  RecordHeader header;
  int headerWritten;

  // replay: the whole file, checked at start-up
  uint8_t* data;
  size_t size;
  size_t offset;
  uint32_t frames;
  int compareFrames;  // recorded on the same render path and depth
  // The next frame's record, read ahead by whichever comes first in a
  // PumpMessages: the refresh's pad and text filters or the frame step.
  int readAhead;
  int ended;
  FrameRecord next;
  TextFrame text;  // the text frame the filter hands to the refresh
};

RecordState& Recording();

// Engine start-up, before the random generator is seeded: takes the paths
// (the calls made before start-up, else TESRA_RECORD and TESRA_REPLAY) and
// opens the recording or reads and checks the replay. -1 with a log line
// when the file cannot be made, or is foreign, of another version, damaged
// or truncated, or when both are asked for.
int StartInputRecording();
// The start's seed: the one a replay recorded, otherwise clockSeed, which
// a recording writes down.
uint32_t StartSeed(uint32_t clockSeed);
// Once the render path is chosen: the recording's header is written; a
// replay compares presented frames only on the path and depth it was made on.
int NoteRenderPath(bool hardware, int colorDepth);
// Once a frame, after the input refresh of PumpMessages: the frame's state
// is written, or replaced by the replay's and compared at checkpoints. -1
// when the replay diverged: the program has to end.
int TakeFrameInput();
// Shut-down (also of a failed start): the end record is written and the file
// closed, or the replay's bytes freed.
void EndInputRecording();

// True while a recording or replay runs: the cursor is then the one taken
// with the frame's input.
bool FrameCursor(int* x, int* y);
// SetMousePosition moved the cursor to (x, y): the frame's cursor follows.
void NoteProgramCursor(int x, int y);
// PresentScreen asks before drawing whether the frame's checksum is wanted
// (only before a checkpoint) and hands it over.
bool PresentedFrameWanted();
void NotePresentedFrame(uint32_t checksum);

}  // namespace tesra::input
