// Recording every frame's input to a file, and the start, frame step and end
// that recording and replay share. A frame's record holds only what changed
// since the frame before, so a match of several minutes stays a few hundred
// kilobytes; each record is written as its frame ends, so a recording is on
// disk up to the last frame however the program ends.
#include "engine/input/input_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/input/input_replay.h"
#include "engine/input/input_state.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"
#include "engine/time/random.h"

namespace tesra::input {

namespace {

// Shared by recording and replay. While recording, its keys, buttons, cursorX, cursorY, pads and
// text fields hold what the file last said, so each frame is compared with them and they must
// change only together with what is put in a record.
RecordState recordState;

// The largest frame record: every part, every key changed, every pad with
// its name, the most text.
constexpr size_t kMaxFrameRecord = 1 + (2 + 256 * 2) + 1 + 8 +
                                   (1 + kRecordPadSlots * (1 + 4 + 2 * kRecordPadAxes + 1 + kRecordPadNameBytes)) +
                                   (1 + 2 + kRecordTextBytes + 2 + kRecordTextBytes) + 9;

// The file keeps what the engine's frames hold.
static_assert(kRecordPadSlots == kPadSlots && kRecordPadAxes == PadAxisCount);
// The engine's name buffer has one byte more, for the terminator; the file stores a length byte
// instead.
static_assert(kRecordPadNameBytes == kPadNameBytes - 1);
static_assert(kRecordTextBytes == kTypedBytesPerFrame && kRecordTextBytes == kCompositionBytes);

// Names are compared as strings, so leftover bytes behind a terminator do not count as a change.
bool SamePad(const PadFrameState& a, const PadFrameState& b) {
  return a.connected == b.connected && a.buttons == b.buttons && memcmp(a.axes, b.axes, sizeof a.axes) == 0 &&
         strncmp(a.name, b.name, sizeof a.name) == 0;
}

// Appends a mask byte with a bit for each changed slot, then those slots in rising order, and
// returns the new end. Changes in slots 0 and 2 give mask 5. With no change it adds nothing and
// leaves the parts bit clear.
uint8_t* PutPads(uint8_t* out, uint8_t* parts) {
  RecordState& r = recordState;
  const PadsFrame& pads = CurrentPadsFrame();
  uint8_t mask = 0;
  for (int i = 0; i < kPadSlots; ++i) {
    if (!SamePad(pads.slots[i], r.pads.slots[i])) mask |= static_cast<uint8_t>(1 << i);
  }
  if (!mask) return out;
  *parts |= kPartPads;
  *out++ = mask;
  for (int i = 0; i < kPadSlots; ++i) {
    if (!(mask & (1 << i))) continue;
    const PadFrameState& pad = pads.slots[i];
    PadFrameState& kept = r.pads.slots[i];
    bool nameChanged = strncmp(pad.name, kept.name, sizeof pad.name) != 0;
    *out++ = static_cast<uint8_t>((pad.connected ? kPadConnected : 0) | (nameChanged ? kPadNameFollows : 0));
    out = PutU32(out, pad.buttons);
    for (int16_t axis : pad.axes) out = PutU16(out, static_cast<uint16_t>(axis));
    if (nameChanged) {
      size_t length = strnlen(pad.name, kRecordPadNameBytes);
      *out++ = static_cast<uint8_t>(length);
      memcpy(out, pad.name, length);
      out += length;
    }
    // Clearing first leaves zeros behind the copied name. At most kRecordPadNameBytes are copied,
    // one less than the buffer, so the kept name is always terminated.
    kept = PadFrameState{};
    kept.connected = pad.connected;
    kept.buttons = pad.buttons;
    memcpy(kept.axes, pad.axes, sizeof kept.axes);
    memcpy(kept.name, pad.name, strnlen(pad.name, kRecordPadNameBytes));
  }
  return out;
}

// Text goes in on frames that typed some, or changed the state or the
// composition.
uint8_t* PutText(uint8_t* out, uint8_t* parts) {
  RecordState& r = recordState;
  const TextFrame& text = CurrentTextFrame();
  uint32_t typed = std::min<uint32_t>(text.typedBytes, kRecordTextBytes);
  uint32_t composition = std::min<uint32_t>(text.compositionBytes, kRecordTextBytes);
  uint8_t active = text.active ? 1 : 0;
  // Typed text is not compared with the last frame: the same letter typed on two frames running is
  // two inputs and must be written twice. The state and the composition last from frame to frame,
  // so for them only a change counts.
  if (typed == 0 && active == r.textActive && composition == r.compositionBytes &&
      memcmp(text.composition, r.composition, composition) == 0) {
    return out;
  }
  *parts |= kPartText;
  *out++ = active;
  out = PutU16(out, static_cast<uint16_t>(typed));
  memcpy(out, text.typed, typed);
  out += typed;
  out = PutU16(out, static_cast<uint16_t>(composition));
  memcpy(out, text.composition, composition);
  out += composition;
  r.textActive = active;
  r.compositionBytes = composition;
  memcpy(r.composition, text.composition, composition);
  return out;
}

// Packs the three buttons into bits 0 to 2. kButtonsKnown tells a valid snapshot with nothing
// pressed from no snapshot at all, which gives 0.
uint8_t ButtonsOfFrame() {
  const InputState& input = Input();
  if (!input.snapshotButtonsValid) return 0;
  return static_cast<uint8_t>(input.snapshotButtons[0] | input.snapshotButtons[1] << 1 |
                              input.snapshotButtons[2] << 2 | kButtonsKnown);
}

// A recording that cannot be written any more ends; the game goes on.
void StopRecordingAfterWriteFailure() {
  // Clearing both the file and the mode makes TakeFrameInput skip later frames and keeps
  // EndInputRecording from closing the file a second time.
  RecordState& r = recordState;
  LogWriteFormat("\223\374\227\315\202\314\213L\230^\203t\203@\203C\203\213 %s \202\311\217\221\202\253\215\236\202\337\202\334\202\271\202\361\201B\213L\230^\202\360\222\206\216~\202\265\202\334\202\267\n", r.activePath);  // 入力の記録ファイル %s に書き込めません。記録を中止します\n
  platform::CloseFile(r.file);
  r.file = nullptr;
  r.mode = RecordMode::Off;
}

// A short write counts as a failure too, since a record cut in the middle would leave nothing
// readable after it. On false the file is already closed and r.file is null.
bool WriteBytes(const uint8_t* bytes, size_t size) {
  RecordState& r = recordState;
  if (platform::WriteFile(r.file, bytes, size) == static_cast<int64_t>(size)) return true;
  StopRecordingAfterWriteFailure();
  return false;
}

// Builds one record: a byte of part bits, then the parts present, in the order keys, buttons,
// cursor, pads, text, check. That order is part of the file format, so a part moved here must move
// in the reader as well.
int RecordFrame() {
  RecordState& r = recordState;
  const InputState& input = Input();
  r.frame += 1;
  uint8_t record[kMaxFrameRecord];
  uint8_t* out = record + 1;
  uint8_t parts = 0;

  int changed = 0;
  // Counted ahead of the entries because the count is written before them. It takes 16 bits, as
  // all 256 keys may change at once.
  for (int i = 0; i < 256; ++i) changed += input.KeyStateTable[i] != r.keys[i];
  if (changed) {
    parts |= kPartKeys;
    out = PutU16(out, static_cast<uint16_t>(changed));
    for (int i = 0; i < 256; ++i) {
      if (input.KeyStateTable[i] == r.keys[i]) continue;
      *out++ = static_cast<uint8_t>(i);
      *out++ = input.KeyStateTable[i];
      r.keys[i] = input.KeyStateTable[i];
    }
  }
  uint8_t buttons = ButtonsOfFrame();
  if (buttons != r.buttons) {
    parts |= kPartButtons;
    *out++ = buttons;
    r.buttons = buttons;
  }
  int x = 0, y = 0;
  LiveMousePosition(&x, &y);
  if (x != r.cursorX || y != r.cursorY) {
    parts |= kPartCursor;
    out = PutU32(out, static_cast<uint32_t>(x));
    out = PutU32(out, static_cast<uint32_t>(y));
    r.cursorX = x;
    r.cursorY = y;
  }
  // Set on every frame, changed or not, because NoteProgramCursor may have overwritten it. The
  // comparison above uses cursorX and cursorY instead, so a move made by the program is not taken
  // for one by the player.
  r.frameCursorX = x;
  r.frameCursorY = y;
  out = PutPads(out, &parts);
  out = PutText(out, &parts);
  if (r.frame % r.header.checkpointInterval == 0) {
    parts |= kPartCheck;
    out = PutU32(out, time::RandomStateChecksum());
    *out++ = r.framePresented ? 1 : 0;
    out = PutU32(out, r.framePresented ? r.frameChecksum : 0);
  }
  // Cleared after every record, so a check only carries a checksum noted since the record before
  // it.
  r.framePresented = 0;
  record[0] = parts;
  // A frame without changes is still written, as a single zero byte; otherwise the number of
  // records would fall behind the number of frames.
  WriteBytes(record, static_cast<size_t>(out - record));
  return 0;
}

int OpenRecording(const char* path) {
  RecordState& r = recordState;
  // Kept for the message about a failed write and for deleting a file that never got its header.
  snprintf(r.activePath, sizeof r.activePath, "%s", path);
  r.file = platform::OpenFile(path, platform::FileAccess::Write, platform::FileDisposition::CreateAlways);
  if (!r.file) {
    return LogWriteFormat("\223\374\227\315\202\314\213L\230^\203t\203@\203C\203\213 %s \202\360\215\354\220\254\202\305\202\253\202\334\202\271\202\361\n", path);  // 入力の記録ファイル %s を作成できません\n
  }
  r.mode = RecordMode::Record;
  LogWriteFormat("\223\374\227\315\202\360\213L\230^\202\265\202\334\202\267: %s\n", path);  // 入力を記録します: %s\n
  return 0;
}

}  // namespace

RecordState& Recording() { return recordState; }

// Resets all state but the two paths, then starts a replay, a recording or neither. A path set by
// either call makes the environment's request be ignored entirely; when both paths are present,
// neither starts.
int StartInputRecording() {
  RecordState& r = recordState;
  // The paths given through the calls are kept across start-up; the rest
  // starts afresh.
  RecordState fresh{};
  memcpy(fresh.recordPath, r.recordPath, sizeof fresh.recordPath);
  memcpy(fresh.replayPath, r.replayPath, sizeof fresh.replayPath);
  r = fresh;

  // The calls made before start-up decide alone; without them, the
  // environment the program was started in.
  char recordPath[platform::kMaxPath], replayPath[platform::kMaxPath];
  if (r.recordPath[0] || r.replayPath[0]) {
    memcpy(recordPath, r.recordPath, sizeof recordPath);
    memcpy(replayPath, r.replayPath, sizeof replayPath);
  } else {
    platform::UserInputRecordingRequest(recordPath, replayPath, sizeof recordPath);
  }
  if (recordPath[0] && replayPath[0]) {
    return LogWrite("\223\374\227\315\202\314\213L\230^\202\306\215\304\220\266\202\315\223\257\216\236\202\311\215s\202\246\202\334\202\271\202\361\n");  // 入力の記録と再生は同時に行えません\n
  }
  if (replayPath[0]) return StartReplay(replayPath);
  if (recordPath[0]) return OpenRecording(recordPath);
  return 0;
}

// Must run before NoteRenderPath, which writes the stored seed into the header. In a replay the
// clock's seed is dropped for the recorded one, so that the random numbers repeat.
uint32_t StartSeed(uint32_t clockSeed) {
  RecordState& r = recordState;
  if (r.mode == RecordMode::Replay) return r.header.seed;
  r.header.seed = clockSeed;
  return clockSeed;
}

// Writes the header once, when the render path is known; headerWritten turns later calls into
// no-ops. A failed write still returns 0, as it ends only the recording.
int NoteRenderPath(bool hardware, int colorDepth) {
  RecordState& r = recordState;
  if (r.mode == RecordMode::Replay) return NoteReplayRenderPath(hardware, colorDepth);
  if (r.mode != RecordMode::Record || r.headerWritten) return 0;
  r.header.version = kRecordVersion;
  r.header.renderPath = hardware ? 1 : 0;
  r.header.colorDepth = static_cast<uint8_t>(colorDepth == 16 ? 16 : 32);
  r.header.checkpointInterval = kCheckpointInterval;
  uint8_t header[kRecordHeaderSize];
  memcpy(header, kRecordMagic, sizeof kRecordMagic);
  uint8_t* out = PutU16(header + 8, r.header.version);
  *out++ = r.header.renderPath;
  *out++ = r.header.colorDepth;
  out = PutU16(out, r.header.checkpointInterval);
  // Two zero bytes fill offsets 14 and 15, which puts the seed at 16.
  out = PutU16(out, 0);
  PutU32(out, r.header.seed);
  if (!WriteBytes(header, sizeof header)) return 0;
  r.headerWritten = 1;
  return 0;
}

// Frames taken before the header is written are neither recorded nor counted, so the header always
// comes first in the file.
int TakeFrameInput() {
  RecordState& r = recordState;
  if (r.mode == RecordMode::Record && r.headerWritten) return RecordFrame();
  if (r.mode == RecordMode::Replay) return ReplayFrame();
  return 0;
}

// Closes a complete recording with an end record holding the frame count. WriteBytes may close the
// file itself on failure, hence the second test of r.file below.
void EndInputRecording() {
  RecordState& r = recordState;
  if (r.file) {
    if (r.mode == RecordMode::Record && r.headerWritten) {
      uint8_t end[5] = {kPartEnd};
      PutU32(end + 1, r.frame);
      if (WriteBytes(end, sizeof end)) {
        LogWriteFormat("\223\374\227\315\202\314\213L\230^\202\360\217I\202\246\202\334\202\265\202\275\201i%u \203t\203\214\201[\203\200\201j\n", static_cast<unsigned>(r.frame));  // 入力の記録を終えました（%u フレーム）\n
      }
    }
    if (r.file) platform::CloseFile(r.file);
    // A start that failed before the first frame leaves no empty file.
    if (r.file && !r.headerWritten) platform::DeleteFile(r.activePath);
    r.file = nullptr;
  }
  EndReplay();
  r.mode = RecordMode::Off;
}

// Gives the cursor as of the last frame taken. False, with x and y untouched, when nothing is
// recorded or replayed or no frame has been taken yet.
bool FrameCursor(int* x, int* y) {
  const RecordState& r = recordState;
  if (r.mode == RecordMode::Off || r.frame == 0) return false;
  *x = r.frameCursorX;
  *y = r.frameCursorY;
  return true;
}

// Holds until the next recorded frame puts the live position back.
void NoteProgramCursor(int x, int y) {
  RecordState& r = recordState;
  r.frameCursorX = x;
  r.frameCursorY = y;
}

// Looks one frame ahead, because RecordFrame raises the count before testing it. With an interval
// of 60, it is true while the count is 59, and the record that follows is number 60, which carries
// the check.
bool PresentedFrameWanted() {
  const RecordState& r = recordState;
  if (r.mode == RecordMode::Off || r.header.checkpointInterval == 0) return false;
  return (r.frame + 1) % r.header.checkpointInterval == 0;
}

// A second call before the next record replaces the first, so the last presented frame is the one
// checked.
void NotePresentedFrame(uint32_t checksum) {
  recordState.framePresented = 1;
  recordState.frameChecksum = checksum;
}

}  // namespace tesra::input

using namespace tesra::input;

// Works only before the engine starts, since StartInputRecording reads the path then. A path that
// would not fit with its terminator is refused rather than cut short; null or an empty string
// clears the setting.
extern "C" int SetInputRecordFile(const char* path) {
  if (tesra::core::State().engineInitialised) return -1;
  RecordState& r = Recording();
  if (path && strlen(path) >= sizeof r.recordPath) return -1;
  snprintf(r.recordPath, sizeof r.recordPath, "%s", path ? path : "");
  return 0;
}

// Same rules as SetInputRecordFile. Setting one path does not clear the other.
extern "C" int SetInputReplayFile(const char* path) {
  if (tesra::core::State().engineInitialised) return -1;
  RecordState& r = Recording();
  if (path && strlen(path) >= sizeof r.replayPath) return -1;
  snprintf(r.replayPath, sizeof r.replayPath, "%s", path ? path : "");
  return 0;
}
