// Replaying a recording: the file is read and checked whole at start-up, so
// a truncated or damaged one is refused before the match begins; then every
// frame's input comes from it instead of the devices, and every checkpoint
// compares the random generator and the presented frame with what the
// recording saw. The first checkpoint that differs ends the program: from
// there on the recorded input no longer fits the game it is fed to.
#include "engine/input/input_replay.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/input/input_record.h"
#include "engine/input/input_state.h"
#include "engine/input/pads.h"
#include "engine/input/text_input.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"
#include "engine/time/random.h"

namespace tesra::input {

namespace {

// Larger files are not a recording of a match this engine made.
constexpr int64_t kLargestRecording = 512 << 20;

int RefuseFile(const char* path, RecordError error, size_t at, uint16_t version) {
  unsigned offset = static_cast<unsigned>(at);
  switch (error) {
    case RecordError::Foreign:
      return LogWriteFormat("%s \202\315\223\374\227\315\202\314\213L\230^\203t\203@\203C\203\213\202\305\202\315\202\240\202\350\202\334\202\271\202\361\n", path);  // %s は入力の記録ファイルではありません\n
    case RecordError::Version:
      return LogWriteFormat("%s \202\315\221\316\211\236\202\265\202\304\202\242\202\310\202\242\224\305\201i%u\201j\202\314\223\374\227\315\202\314\213L\230^\202\305\202\267\n", path, static_cast<unsigned>(version));  // %s は対応していない版（%u）の入力の記録です\n
    case RecordError::Truncated:
      return LogWriteFormat("\223\374\227\315\202\314\213L\230^\203t\203@\203C\203\213 %s \202\315\223r\222\206\202\305\220\330\202\352\202\304\202\242\202\334\202\267\201i%u \203o\203C\203g\226\332\201j\n", path, offset);  // 入力の記録ファイル %s は途中で切れています（%u バイト目）\n
    default:
      return LogWriteFormat("\223\374\227\315\202\314\213L\230^\203t\203@\203C\203\213 %s \202\315\211\363\202\352\202\304\202\242\202\334\202\267\201i%u \203o\203C\203g\226\332\201j\n", path, offset);  // 入力の記録ファイル %s は壊れています（%u バイト目）\n
  }
}

int CannotRead(const char* path) {
  return LogWriteFormat("\223\374\227\315\202\314\213L\230^\203t\203@\203C\203\213 %s \202\360\223\307\202\337\202\334\202\271\202\361\n", path);  // 入力の記録ファイル %s を読めません\n
}

// The whole file into a tracked block; false when it cannot be read.
bool ReadWholeFile(const char* path, uint8_t** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  StreamHandle handle = StreamOpen(path, 0, 1, 0);
  if (!handle) return false;
  int64_t length = -1;
  if (StreamSeek(handle, 0, 2) == 0) length = StreamTell(handle);
  bool read = false;
  if (length >= 0 && length <= kLargestRecording && StreamSeek(handle, 0, 0) == 0) {
    size_t bytes = static_cast<size_t>(length);
    auto* block = static_cast<uint8_t*>(AllocMemory(bytes ? bytes : 1, "input_replay", __LINE__));
    if (block && StreamRead(block, 1, bytes, handle) == bytes) {
      *data = block;
      *size = bytes;
      read = true;
    } else if (block) {
      FreeMemory(block);
    }
  }
  StreamClose(handle);
  return read;
}

void ReportDivergence(bool randomDiffers, bool frameDiffers) {
  RecordState& r = Recording();
  const char* what = randomDiffers && frameDiffers ? "\227\220\220\224\202\306\211\346\226\312"  // 乱数と画面
                     : randomDiffers               ? "\227\220\220\224"  // 乱数
                                                   : "\211\346\226\312";  // 画面
  LogWriteFormat("\223\374\227\315\202\314\215\304\220\266\202\252\203t\203\214\201[\203\200 %u \202\305\213L\230^\202\306\220H\202\242\210\341\202\242\202\334\202\265\202\275\201i%s\201j\n", static_cast<unsigned>(r.frame), what);  // 入力の再生がフレーム %u で記録と食い違いました（%s）\n
  std::string line = "Tesra: the replay of ";
  line += r.activePath;
  line += " differs from its recording at frame " + std::to_string(r.frame) + " (";
  line += randomDiffers && frameDiffers ? "random generator and presented frame"
          : randomDiffers               ? "random generator"
                                        : "presented frame";
  line += "; the last checkpoint that matched was frame " +
          std::to_string(r.frame - r.header.checkpointInterval) + "); the replay stops and the program ends";
  platform::WriteStandardError(line.c_str());
}

// Reads the next frame's record once and makes it the state the replay
// holds: keys, buttons, cursor and pads as the frame left them, and the
// text frame it typed. False once the recording has ended.
bool ReadAhead() {
  RecordState& r = Recording();
  if (r.readAhead) return true;
  if (r.ended || r.mode != RecordMode::Replay) return false;
  FrameRecord& record = r.next;
  // The file was checked whole at start-up; a record that still does not
  // read ends the replay as its end record would.
  if (ReadFrameRecord(r.data, r.size, &r.offset, r.frame + 1, r.header, &record) != RecordError::None ||
      (record.parts & kPartEnd)) {
    r.ended = 1;
    return false;
  }
  for (int i = 0; i < record.keyCount; ++i) r.keys[record.keyPairs[2 * i]] = record.keyPairs[2 * i + 1];
  if (record.parts & kPartButtons) r.buttons = record.buttons;
  if (record.parts & kPartCursor) {
    r.cursorX = record.cursorX;
    r.cursorY = record.cursorY;
  }
  for (int slot = 0; slot < kPadSlots; ++slot) {
    if (!(record.padMask & (1 << slot))) continue;
    const PadRecord& pad = record.pads[slot];
    PadFrameState& kept = r.pads.slots[slot];
    kept.connected = (pad.flags & kPadConnected) ? 1 : 0;
    kept.buttons = pad.buttons;
    memcpy(kept.axes, pad.axes, sizeof kept.axes);
    if (pad.flags & kPadNameFollows) {
      memset(kept.name, 0, sizeof kept.name);
      memcpy(kept.name, pad.name, static_cast<size_t>(pad.nameLength));
    }
  }
  // Typed text belongs to its one frame; the state and the composition
  // stay until a frame changes them.
  r.text.typedBytes = 0;
  if (record.parts & kPartText) {
    r.text.active = record.textActive;
    r.text.typedBytes = static_cast<uint32_t>(record.typedBytes);
    memcpy(r.text.typed, record.typed, static_cast<size_t>(record.typedBytes));
    r.text.compositionBytes = static_cast<uint32_t>(record.compositionBytes);
    memcpy(r.text.composition, record.composition, static_cast<size_t>(record.compositionBytes));
  }
  r.readAhead = 1;
  return true;
}

// The refresh reads pads and text from the devices and hands each frame to
// these before anything uses it.
void ReplayPads(PadsFrame* frame, void*) {
  if (ReadAhead()) *frame = Recording().pads;
}
void ReplayText(TextFrame* frame, void*) {
  if (ReadAhead()) *frame = Recording().text;
}

bool filtersInstalled;

void StopReplayFilters() {
  if (!filtersInstalled) return;
  SetPadFrameFilter(nullptr, nullptr);
  SetTextFrameFilter(nullptr, nullptr);
  filtersInstalled = false;
}

}  // namespace

int StartReplay(const char* path) {
  RecordState& r = Recording();
  snprintf(r.activePath, sizeof r.activePath, "%s", path);
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!ReadWholeFile(path, &data, &size)) return CannotRead(path);
  RecordHeader header{};
  uint32_t frames = 0;
  size_t at = 0;
  RecordError error = CheckRecording(data, size, &header, &frames, &at);
  if (error != RecordError::None) {
    FreeMemory(data);
    return RefuseFile(path, error, at, header.version);
  }
  r.mode = RecordMode::Replay;
  r.header = header;
  r.data = data;
  r.size = size;
  r.offset = kRecordHeaderSize;
  r.frames = frames;
  SetPadFrameFilter(&ReplayPads, nullptr);
  SetTextFrameFilter(&ReplayText, nullptr);
  filtersInstalled = true;
  LogWriteFormat("\223\374\227\315\202\360\215\304\220\266\202\265\202\334\202\267: %s\201i%u \203t\203\214\201[\203\200\201j\n", path, static_cast<unsigned>(frames));  // 入力を再生します: %s（%u フレーム）\n
  return 0;
}

int NoteReplayRenderPath(bool hardware, int colorDepth) {
  RecordState& r = Recording();
  r.compareFrames = r.header.renderPath == (hardware ? 1 : 0) && r.header.colorDepth == colorDepth;
  if (!r.compareFrames) {
    LogWrite("\213L\230^\202\306\225`\211\346\225\373\216\256\202\252\210\331\202\310\202\351\202\275\202\337\201A\211\346\226\312\202\315\217\306\215\207\202\265\202\334\202\271\202\361\n");  // 記録と描画方式が異なるため、画面は照合しません\n
  }
  return 0;
}

int ReplayFrame() {
  RecordState& r = Recording();
  if (!ReadAhead()) {
    LogWriteFormat("\223\374\227\315\202\314\215\304\220\266\202\360\217I\202\246\202\334\202\265\202\275\201i%u \203t\203\214\201[\203\200\201A\220H\202\242\210\341\202\242\202\310\202\265\201j\n", static_cast<unsigned>(r.frame));  // 入力の再生を終えました（%u フレーム、食い違いなし）\n
    // From here on the devices are read again.
    StopReplayFilters();
    r.mode = RecordMode::Off;
    return 0;
  }
  r.frame += 1;
  r.readAhead = 0;
  const FrameRecord& record = r.next;
  r.frameCursorX = r.cursorX;
  r.frameCursorY = r.cursorY;

  InputState& input = Input();
  memcpy(input.KeyStateTable, r.keys, sizeof input.KeyStateTable);
  input.snapshotButtons[0] = r.buttons & 1;
  input.snapshotButtons[1] = (r.buttons >> 1) & 1;
  input.snapshotButtons[2] = (r.buttons >> 2) & 1;
  input.snapshotButtonsValid = 1;

  int presented = r.framePresented;
  r.framePresented = 0;
  if (!(record.parts & kPartCheck)) return 0;
  bool randomDiffers = time::RandomStateChecksum() != record.randomChecksum;
  bool frameDiffers = r.compareFrames && (presented != record.framePresented ||
                                          (presented && r.frameChecksum != record.frameChecksum));
  if (!randomDiffers && !frameDiffers) return 0;
  ReportDivergence(randomDiffers, frameDiffers);
  StopReplayFilters();
  r.mode = RecordMode::Off;
  core::State().quitRequested = 1;
  return -1;
}

void EndReplay() {
  RecordState& r = Recording();
  StopReplayFilters();
  if (r.data) FreeMemory(r.data);
  r.data = nullptr;
  r.size = r.offset = 0;
}

}  // namespace tesra::input
