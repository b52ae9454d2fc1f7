// Fuzz target: the input recording's reader on any bytes. The whole-file
// check must agree with reading the records one by one the way a replay
// does: a file it accepts reads frame by frame up to its end record with
// the frame count it reported, and a file it refuses stops the same reader
// somewhere. Key pairs are applied to a 256-entry table as a replay does.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/input/input_record_format.h"

using namespace tesra::input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // copied so that a read past the input is a read past a heap block
  std::vector<uint8_t> bytes(data, data + size);
  RecordHeader header{};
  uint32_t frames = 0;
  size_t errorOffset = 0;
  RecordError checked = CheckRecording(bytes.data(), bytes.size(), &header, &frames, &errorOffset);
  if (errorOffset > bytes.size()) abort();

  RecordHeader again{};
  if (ReadRecordHeader(bytes.data(), bytes.size(), &again) != RecordError::None) {
    if (checked == RecordError::None) abort();
    return 0;
  }
  uint8_t keys[256] = {};
  size_t offset = kRecordHeaderSize;
  uint32_t frame = 1;
  bool ended = false;
  for (;; ++frame) {
    FrameRecord record{};
    size_t before = offset;
    if (ReadFrameRecord(bytes.data(), bytes.size(), &offset, frame, again, &record) != RecordError::None) break;
    if (offset <= before || offset > bytes.size()) abort();
    if (record.parts & kPartEnd) {
      ended = true;
      break;
    }
    for (int i = 0; i < record.keyCount; ++i) keys[record.keyPairs[2 * i]] = record.keyPairs[2 * i + 1];
  }
  bool whole = ended && offset == bytes.size();
  if ((checked == RecordError::None) != whole) abort();
  if (checked == RecordError::None && frames != frame - 1) abort();
  return 0;
}
