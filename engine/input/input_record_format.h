// The file an input recording is kept in, and its reader. Pure byte work with
// no engine state, so that the reader can be checked on any bytes.
//
// All numbers are little-endian. The file is a header, one record per frame
// (one PumpMessages), and an end record:
//
//   header   "TESRAINP", u16 version, u8 render path (0 software, 1 device),
//            u8 colour depth, u16 checkpoint interval, u16 zero, u32 seed
//   frame    u8 parts, then the parts in this order, each only when its bit
//            is set:
//     keys      u16 count (1-256), then count pairs {u8 key code, u8 state}:
//               the key-state entries that changed since the previous frame
//     buttons   u8: bits 0-2 left, right, middle; bit 3 the buttons are known
//     cursor    i32 x, i32 y in draw-target pixels
//     pads      u8 mask of the slots that changed (1-15), then for each of
//               them: u8 flags (bit 0 connected, bit 1 a name follows),
//               u32 buttons, 6 x i16 axes, and with bit 1 u8 name length
//               (0-63) and the name's bytes
//     text      u8 1 while text input is on, u16 count (0-256) and the bytes
//               typed in the frame, u16 count (0-256) and the bytes of the
//               composition string; on frames where text was typed or the
//               state or the composition changed
//     check     u32 random-generator checksum, u8 1 when a frame was
//               presented since the previous frame, u32 its checksum; on
//               every frame whose number is a multiple of the interval and
//               on no other
//   end      u8 0x80, u32 number of frames; nothing may follow
//
// Frames count from 1. What a frame does not mention is as it was in the
// frame before (all keys up, no buttons known, the cursor at 0, 0, no pads,
// text input off before the first), except typed text, which belongs to the
// one frame that holds it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesra::input {

constexpr char kRecordMagic[8] = {'T', 'E', 'S', 'R', 'A', 'I', 'N', 'P'};
constexpr uint16_t kRecordVersion = 1;
constexpr size_t kRecordHeaderSize = 20;
constexpr int kCheckpointInterval = 60;

enum RecordPart : uint8_t {
  kPartKeys = 0x01,
  kPartButtons = 0x02,
  kPartCursor = 0x04,
  kPartCheck = 0x08,
  kPartPads = 0x10,
  kPartText = 0x20,
  kPartEnd = 0x80,
};
constexpr uint8_t kKnownParts =
    kPartKeys | kPartButtons | kPartCursor | kPartCheck | kPartPads | kPartText | kPartEnd;
constexpr uint8_t kButtonsKnown = 0x08;

constexpr int kRecordPadSlots = 4;
constexpr int kRecordPadAxes = 6;
constexpr int kRecordPadNameBytes = 63;
constexpr int kRecordTextBytes = 256;
constexpr uint8_t kPadConnected = 0x01;
constexpr uint8_t kPadNameFollows = 0x02;

struct PadRecord {
  uint8_t flags;
  uint32_t buttons;
  int16_t axes[kRecordPadAxes];
  int nameLength;
  const uint8_t* name;
};

struct RecordHeader {
  uint16_t version;
  uint8_t renderPath;  // 0 software renderer, 1 render device
  uint8_t colorDepth;  // 16 or 32
  uint16_t checkpointInterval;
  uint32_t seed;
};

// One frame's record as it stands in the file; keyPairs points into the
// file's bytes.
struct FrameRecord {
  uint8_t parts;
  int keyCount;
  const uint8_t* keyPairs;
  uint8_t buttons;
  int32_t cursorX, cursorY;
  uint8_t padMask;
  PadRecord pads[kRecordPadSlots];
  uint8_t textActive;
  int typedBytes;
  const uint8_t* typed;
  int compositionBytes;
  const uint8_t* composition;
  uint32_t randomChecksum;
  uint8_t framePresented;
  uint32_t frameChecksum;
  uint32_t frameCount;  // of the end record
};

enum class RecordError {
  None,
  Foreign,     // not an input recording at all
  Version,     // a recording of a version this engine does not read
  Truncated,   // ends inside a record or before its end record
  Damaged,     // a record that no writer makes
};

// Reads the header; Foreign, Version or Damaged when it is not one this
// engine can replay.
RecordError ReadRecordHeader(const uint8_t* data, size_t size, RecordHeader* header);

// Reads the record of frame `frame` (counted from 1) at *offset and moves
// *offset past it. Truncated when the bytes end inside it, Damaged when it
// cannot be a record of that frame.
RecordError ReadFrameRecord(const uint8_t* data, size_t size, size_t* offset, uint32_t frame,
                            const RecordHeader& header, FrameRecord* record);

// Checks a whole file: its header, every frame record, the end record and
// that nothing follows it. *frames gets the number of frames and *errorOffset
// where reading stopped.
RecordError CheckRecording(const uint8_t* data, size_t size, RecordHeader* header, uint32_t* frames,
                           size_t* errorOffset);

// Little-endian writers for the recorder.
inline uint8_t* PutU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  return out + 2;
}
inline uint8_t* PutU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return out + 4;
}

// FNV-1a over bytes, continued from hash (start with kChecksumStart).
constexpr uint32_t kChecksumStart = 2166136261u;
inline uint32_t ChecksumBytes(uint32_t hash, const void* bytes, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 16777619u;
  return hash;
}

}  // namespace tesra::input
