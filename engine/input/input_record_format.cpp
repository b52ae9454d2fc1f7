// Reading input recordings: the header, one frame record at a time, and the
// check of a whole file before a replay starts, so that a replay never meets
// a bad record half-way through a match.
#include "engine/input/input_record_format.h"

#include <cstring>

namespace tesra::input {

namespace {

// Bytes are combined by shifts, so the result depends neither on the machine's byte order nor on p
// being aligned. The caller has checked that both bytes are there.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more would otherwise be
// shifted into the sign bit of an int.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// True when `count` more bytes are there at *offset.
bool Have(size_t size, size_t offset, size_t count) { return offset <= size && size - offset >= count; }

}  // namespace

RecordError ReadRecordHeader(const uint8_t* data, size_t size, RecordHeader* header) {
  *header = RecordHeader{};
  // The size is tested before memcmp, so fewer than eight bytes are never compared. Null data
  // counts as Foreign too.
  if (!data || size < sizeof kRecordMagic || memcmp(data, kRecordMagic, sizeof kRecordMagic) != 0)
    return RecordError::Foreign;
  // The version is judged before the full header length: ten bytes naming version 2 give Version,
  // while ten naming version 1 give Truncated.
  if (size < sizeof kRecordMagic + 2) return RecordError::Truncated;
  header->version = GetU16(data + 8);
  if (header->version != kRecordVersion) return RecordError::Version;
  if (size < kRecordHeaderSize) return RecordError::Truncated;
  header->renderPath = data[10];
  header->colorDepth = data[11];
  header->checkpointInterval = GetU16(data + 12);
  header->seed = GetU32(data + 16);
  // A zero interval has to stop here, because ReadFrameRecord divides by it to find the
  // checkpoints.
  if (header->renderPath > 1 || (header->colorDepth != 16 && header->colorDepth != 32) ||
      header->checkpointInterval == 0 || GetU16(data + 14) != 0) {
    return RecordError::Damaged;
  }
  return RecordError::None;
}

// Reading goes on in a local position and *offset moves only on success, so after an error it
// still marks the start of the bad record. The record may then be partly filled. Its pointers lead
// into data, which has to outlive it.
RecordError ReadFrameRecord(const uint8_t* data, size_t size, size_t* offset, uint32_t frame,
                            const RecordHeader& header, FrameRecord* record) {
  *record = FrameRecord{};
  size_t at = *offset;
  if (!Have(size, at, 1)) return RecordError::Truncated;
  uint8_t parts = data[at++];
  record->parts = parts;
  if (parts & ~kKnownParts) return RecordError::Damaged;

  if (parts & kPartEnd) {
    if (parts != kPartEnd) return RecordError::Damaged;
    if (!Have(size, at, 4)) return RecordError::Truncated;
    record->frameCount = GetU32(data + at);
    at += 4;
    // The end record stands where frame number `frame` would, so the frames before it number one
    // less: after 130 frames it is read as frame 131. An end record read as frame 1 with count 0
    // passes.
    if (record->frameCount != frame - 1) return RecordError::Damaged;
    *offset = at;
    return RecordError::None;
  }

  if (parts & kPartKeys) {
    if (!Have(size, at, 2)) return RecordError::Truncated;
    int count = GetU16(data + at);
    at += 2;
    // A key code is one byte, so 256 pairs are enough for all of them. Codes listed twice are not
    // refused.
    if (count < 1 || count > 256) return RecordError::Damaged;
    if (!Have(size, at, static_cast<size_t>(count) * 2)) return RecordError::Truncated;
    record->keyCount = count;
    record->keyPairs = data + at;
    at += static_cast<size_t>(count) * 2;
  }
  if (parts & kPartButtons) {
    if (!Have(size, at, 1)) return RecordError::Truncated;
    record->buttons = data[at++];
    if (record->buttons & ~0x0F) return RecordError::Damaged;
  }
  if (parts & kPartCursor) {
    if (!Have(size, at, 8)) return RecordError::Truncated;
    // The cast brings back negative positions: 0xFFFFFFF6 reads as -10.
    record->cursorX = static_cast<int32_t>(GetU32(data + at));
    record->cursorY = static_cast<int32_t>(GetU32(data + at + 4));
    at += 8;
  }
  if (parts & kPartPads) {
    if (!Have(size, at, 1)) return RecordError::Truncated;
    record->padMask = data[at++];
    if (record->padMask == 0 || record->padMask >= 1 << kRecordPadSlots) return RecordError::Damaged;
    for (int slot = 0; slot < kRecordPadSlots; ++slot) {
      if (!(record->padMask & (1 << slot))) continue;
      PadRecord& pad = record->pads[slot];
      // One check covers the 17 fixed bytes of a pad: flags, buttons and six axes of two bytes.
      if (!Have(size, at, 1 + 4 + 2 * kRecordPadAxes)) return RecordError::Truncated;
      pad.flags = data[at++];
      if (pad.flags & ~(kPadConnected | kPadNameFollows)) return RecordError::Damaged;
      pad.buttons = GetU32(data + at);
      at += 4;
      for (int16_t& axis : pad.axes) {
        axis = static_cast<int16_t>(GetU16(data + at));
        at += 2;
      }
      if (pad.flags & kPadNameFollows) {
        if (!Have(size, at, 1)) return RecordError::Truncated;
        pad.nameLength = data[at++];
        if (pad.nameLength > kRecordPadNameBytes) return RecordError::Damaged;
        if (!Have(size, at, static_cast<size_t>(pad.nameLength))) return RecordError::Truncated;
        // The name has no terminating zero, so nameLength must go with it. Without the name flag
        // the pointer stays null and the length 0.
        pad.name = data + at;
        at += static_cast<size_t>(pad.nameLength);
      }
    }
  }
  if (parts & kPartText) {
    if (!Have(size, at, 3)) return RecordError::Truncated;
    record->textActive = data[at++];
    if (record->textActive > 1) return RecordError::Damaged;
    for (int piece = 0; piece < 2; ++piece) {
      if (!Have(size, at, 2)) return RecordError::Truncated;
      int count = GetU16(data + at);
      at += 2;
      if (count > kRecordTextBytes) return RecordError::Damaged;
      if (!Have(size, at, static_cast<size_t>(count))) return RecordError::Truncated;
      (piece == 0 ? record->typedBytes : record->compositionBytes) = count;
      (piece == 0 ? record->typed : record->composition) = data + at;
      at += static_cast<size_t>(count);
    }
  }
  bool checkpoint = frame % header.checkpointInterval == 0;
  // Both mismatches are refused: a checkpoint left out where one is due and one on a frame
  // between.
  if (((parts & kPartCheck) != 0) != checkpoint) return RecordError::Damaged;
  if (parts & kPartCheck) {
    if (!Have(size, at, 9)) return RecordError::Truncated;
    record->randomChecksum = GetU32(data + at);
    record->framePresented = data[at + 4];
    record->frameChecksum = GetU32(data + at + 5);
    at += 9;
    if (record->framePresented > 1) return RecordError::Damaged;
  }
  *offset = at;
  return RecordError::None;
}

RecordError CheckRecording(const uint8_t* data, size_t size, RecordHeader* header, uint32_t* frames,
                           size_t* errorOffset) {
  *frames = 0;
  *errorOffset = 0;
  RecordError error = ReadRecordHeader(data, size, header);
  if (error != RecordError::None) return error;
  size_t offset = kRecordHeaderSize;
  // The loop needs no other bound, since each good record moves offset on by at least one byte
  // until the data runs out or the end record comes.
  for (uint32_t frame = 1;; ++frame) {
    *errorOffset = offset;
    FrameRecord record;
    error = ReadFrameRecord(data, size, &offset, frame, *header, &record);
    if (error != RecordError::None) return error;
    if (record.parts & kPartEnd) {
      *frames = record.frameCount;
      *errorOffset = offset;
      // With bytes left over, *frames is already set and *errorOffset points at the first of them.
      return offset == size ? RecordError::None : RecordError::Damaged;
    }
    // Every frame takes at least its parts byte, so a file cannot name more
    // frames than it has bytes; this also keeps the count from wrapping.
    if (frame == UINT32_MAX) return RecordError::Damaged;
  }
}

}  // namespace tesra::input
