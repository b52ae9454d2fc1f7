// The input recording's reader on files made here byte by byte: a good file
// reads back as written, every cut of it is refused, and each kind of damage
// is told apart from a foreign file and from another version.
#include "engine/input/input_record_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tesra::input {
namespace {

// A frame as the test writes it.
struct TestFrame {
  // Pairs of key code and state, written in the order listed.
  std::vector<std::pair<uint8_t, uint8_t>> keys;
  int buttons = -1;  // -1: not written
  bool cursor = false;
  int32_t x = 0, y = 0;
  // pads: slot -> {flags, buttons, axes, name}
  struct Pad {
    // The slot is given outright, so a frame can name slots 0 and 2 and leave 1 out.
    int slot;
    uint8_t flags;
    uint32_t buttons;
    int16_t axes[6];
    std::string name;
  };
  std::vector<Pad> pads;
  // A flag of its own, because a text part may hold two empty strings and still report that text
  // input went on or off.
  bool text = false;
  uint8_t textActive = 0;
  std::string typed, composition;
};

// The test shifts its bytes out itself instead of calling PutU16, so the reader is held against
// bytes made independently of the recorder's writers.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The defaults make a valid header of 20 bytes; a damage case overrides one argument and leaves
// the others good, so that only that field can be the cause of the refusal.
std::vector<uint8_t> Header(uint16_t version = 1, uint8_t path = 0, uint8_t depth = 16, uint16_t interval = 60,
                            uint32_t seed = 0x12345678u) {
  std::vector<uint8_t> out(kRecordMagic, kRecordMagic + 8);
  Put16(out, version);
  out.push_back(path);
  out.push_back(depth);
  Put16(out, interval);
  Put16(out, 0);
  Put32(out, seed);
  return out;
}

// The frame's record; a checkpoint with checksums made from the frame number
// when the frame is a multiple of the interval.
void AppendFrame(std::vector<uint8_t>& out, uint32_t frame, const TestFrame& f, uint16_t interval = 60) {
  // The parts byte comes first in the record, so all its bits are gathered before anything is
  // appended.
  uint8_t parts = 0;
  if (!f.keys.empty()) parts |= kPartKeys;
  if (f.buttons >= 0) parts |= kPartButtons;
  if (f.cursor) parts |= kPartCursor;
  if (!f.pads.empty()) parts |= kPartPads;
  if (f.text) parts |= kPartText;
  // This interval is separate from the one in the header, which lets a caller place a checkpoint
  // where the header allows none.
  if (frame % interval == 0) parts |= kPartCheck;
  out.push_back(parts);
  if (!f.keys.empty()) {
    Put16(out, static_cast<uint16_t>(f.keys.size()));
    for (auto [code, state] : f.keys) {
      out.push_back(code);
      out.push_back(state);
    }
  }
  if (f.buttons >= 0) out.push_back(static_cast<uint8_t>(f.buttons));
  if (f.cursor) {
    Put32(out, static_cast<uint32_t>(f.x));
    Put32(out, static_cast<uint32_t>(f.y));
  }
  if (!f.pads.empty()) {
    uint8_t mask = 0;
    // The mask stands ahead of the pads, hence a first pass over them. A slot listed twice would
    // set one bit but write two pads, and the reader would take the second for whatever follows.
    for (const auto& pad : f.pads) mask |= static_cast<uint8_t>(1 << pad.slot);
    out.push_back(mask);
    for (const auto& pad : f.pads) {  // written in slot order
      out.push_back(pad.flags);
      Put32(out, pad.buttons);
      for (int16_t axis : pad.axes) Put16(out, static_cast<uint16_t>(axis));
      // The flag decides, not the string: an empty name with the flag set still writes a length
      // byte of 0.
      if (pad.flags & kPadNameFollows) {
        out.push_back(static_cast<uint8_t>(pad.name.size()));
        out.insert(out.end(), pad.name.begin(), pad.name.end());
      }
    }
  }
  if (f.text) {
    out.push_back(f.textActive);
    Put16(out, static_cast<uint16_t>(f.typed.size()));
    out.insert(out.end(), f.typed.begin(), f.typed.end());
    Put16(out, static_cast<uint16_t>(f.composition.size()));
    out.insert(out.end(), f.composition.begin(), f.composition.end());
  }
  if (parts & kPartCheck) {
    // The multipliers differ, so swapped checksums would show: frame 60 gives 475140 and 6283740.
    // The presented byte is 1 at frame 60 and 0 at frame 120, which covers both values.
    Put32(out, frame * 7919u);
    out.push_back(frame / interval % 2);
    Put32(out, frame * 104729u);
  }
}

void AppendEnd(std::vector<uint8_t>& out, uint32_t frames) {
  out.push_back(kPartEnd);
  Put32(out, frames);
}

// 130 frames: keys, buttons and the cursor change now and then, checkpoints
// at 60 and 120.
std::vector<TestFrame> SomeFrames() {
  // Indexes count from 0 and frames from 1: frames[59] is frame 60, where buttons, pads and a
  // checkpoint share one record.
  std::vector<TestFrame> frames(130);
  frames[0].buttons = kButtonsKnown;
  frames[0].cursor = true;
  frames[0].x = 320;
  frames[0].y = 240;
  frames[3].keys = {{0x11, 0x80}};
  frames[9].keys = {{0x11, 0x00}, {0x1E, 0x80}, {0x20, 0x80}};
  frames[59].buttons = kButtonsKnown | 1;
  frames[61].cursor = true;
  // A negative coordinate shows whether the sign survives the unsigned bytes.
  frames[61].x = -10;
  frames[61].y = 700;
  frames[119].keys = {{0x1E, 0x00}};
  // Slot 1 is skipped between two pads, and the second has the name flag with a name of no bytes.
  frames[20].pads = {{0, kPadConnected | kPadNameFollows, 0, {0, 0, 0, 0, 0, 0}, "Virtual Pad"},
                     {2, kPadConnected | kPadNameFollows, 0, {0, 0, 0, 0, 0, 0}, ""}};
  // The axes take both ends of the 16-bit range, and the name flag is off for a pad that was named
  // one frame earlier.
  frames[21].pads = {{0, kPadConnected, 0x1001, {-32768, 32767, 100, -100, 0, 32767}, ""}};
  // Slot 2 is written with no flags, as a pad no longer connected, beside slot 3, the highest the
  // mask allows.
  frames[59].pads = {{2, 0, 0, {0, 0, 0, 0, 0, 0}, ""}, {3, kPadConnected, 4, {1, 2, 3, 4, 5, 6}, ""}};
  frames[30].text = true;
  frames[30].textActive = 1;
  frames[31].text = true;
  frames[31].textActive = 1;
  frames[31].typed = "A\x82\xa0";  // A and a hiragana a, as typed
  // 256 bytes is the longest composition the reader takes; the next frame does the same for typed
  // text, with textActive left at 0.
  frames[31].composition = std::string(256, 'x');
  frames[32].text = true;
  frames[32].typed = std::string(256, 'y');
  frames[129].buttons = kButtonsKnown | 6;
  return frames;
}

std::vector<uint8_t> GoodFile(const std::vector<TestFrame>& frames) {
  std::vector<uint8_t> file = Header();
  for (size_t i = 0; i < frames.size(); ++i) AppendFrame(file, static_cast<uint32_t>(i + 1), frames[i]);
  AppendEnd(file, static_cast<uint32_t>(frames.size()));
  return file;
}

RecordError Check(const std::vector<uint8_t>& file) {
  RecordHeader header{};
  uint32_t frames = 0;
  size_t at = 0;
  // For an empty vector data() may be null, which the header reader answers with Foreign.
  return CheckRecording(file.data(), file.size(), &header, &frames, &at);
}

TEST(InputRecordFormat, AGoodFileReadsBackFrameByFrameAsWritten) {
  const std::vector<TestFrame> written = SomeFrames();
  const std::vector<uint8_t> file = GoodFile(written);
  RecordHeader header{};
  uint32_t frames = 0;
  size_t at = 0;
  // The assertion ends the test on failure, because the header filled here goes into each
  // ReadFrameRecord call below.
  ASSERT_EQ(CheckRecording(file.data(), file.size(), &header, &frames, &at), RecordError::None);
  EXPECT_EQ(frames, written.size());
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(header.seed, 0x12345678u);
  EXPECT_EQ(header.colorDepth, 16);
  EXPECT_EQ(header.checkpointInterval, 60);

  size_t offset = kRecordHeaderSize;
  for (uint32_t frame = 1; frame <= written.size(); ++frame) {
    const TestFrame& w = written[frame - 1];
    FrameRecord r{};
    // offset carries over from frame to frame. A failed read leaves it where it was, so going on
    // would only misread the later frames.
    ASSERT_EQ(ReadFrameRecord(file.data(), file.size(), &offset, frame, header, &r), RecordError::None)
        << "frame " << frame;
    // The count has to match before the loop below indexes keyPairs by the number of keys written.
    ASSERT_EQ(r.keyCount, static_cast<int>(w.keys.size())) << "frame " << frame;
    for (size_t k = 0; k < w.keys.size(); ++k) {
      EXPECT_EQ(r.keyPairs[2 * k], w.keys[k].first);
      EXPECT_EQ(r.keyPairs[2 * k + 1], w.keys[k].second);
    }
    EXPECT_EQ((r.parts & kPartButtons) != 0, w.buttons >= 0) << "frame " << frame;
    if (w.buttons >= 0) {
      EXPECT_EQ(r.buttons, w.buttons);
    }
    EXPECT_EQ((r.parts & kPartCursor) != 0, w.cursor) << "frame " << frame;
    if (w.cursor) {
      EXPECT_EQ(r.cursorX, w.x);
      EXPECT_EQ(r.cursorY, w.y);
    }
    EXPECT_EQ((r.parts & kPartPads) != 0, !w.pads.empty()) << "frame " << frame;
    // Only the slots written are compared; the mask test does not look for extra bits.
    for (const auto& pad : w.pads) {
      const PadRecord& p = r.pads[pad.slot];
      EXPECT_TRUE(r.padMask & (1 << pad.slot));
      EXPECT_EQ(p.flags, pad.flags);
      EXPECT_EQ(p.buttons, pad.buttons);
      for (int a = 0; a < 6; ++a) EXPECT_EQ(p.axes[a], pad.axes[a]) << "frame " << frame << " axis " << a;
      // The string is built with its length, since the bytes in the file end without a zero.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.name), static_cast<size_t>(p.nameLength)), pad.name);
    }
    EXPECT_EQ((r.parts & kPartText) != 0, w.text) << "frame " << frame;
    if (w.text) {
      EXPECT_EQ(r.textActive, w.textActive);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.typed), static_cast<size_t>(r.typedBytes)), w.typed);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.composition), static_cast<size_t>(r.compositionBytes)),
                w.composition);
    }
    EXPECT_EQ((r.parts & kPartCheck) != 0, frame % 60 == 0) << "frame " << frame;
    if (frame % 60 == 0) {
      EXPECT_EQ(r.randomChecksum, frame * 7919u);
      EXPECT_EQ(r.framePresented, frame / 60 % 2);
      EXPECT_EQ(r.frameChecksum, frame * 104729u);
    }
  }
  FrameRecord end{};
  // After 130 frames the end record is asked for as frame 131, the number the reader needs to
  // accept a count of 130.
  ASSERT_EQ(ReadFrameRecord(file.data(), file.size(), &offset, 131, header, &end), RecordError::None);
  EXPECT_EQ(end.parts, kPartEnd);
  EXPECT_EQ(end.frameCount, 130u);
}

TEST(InputRecordFormat, EveryCutOfAGoodFileIsRefused) {
  const std::vector<uint8_t> file = GoodFile(SomeFrames());
  // The length stops one short of the whole file. Cuts that fall exactly between two records are
  // among them: the next parts byte is then missing, which is Truncated as well.
  for (size_t length = 0; length < file.size(); ++length) {
    // Each cut is a vector of its own, so the removed bytes do not lie behind it where an overrun
    // would find them.
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    RecordError error = Check(cut);
    // Too short to show the name, it is no recording at all.
    RecordError expected = length < sizeof kRecordMagic ? RecordError::Foreign : RecordError::Truncated;
    EXPECT_EQ(error, expected) << "cut to " << length << " of " << file.size() << " bytes";
  }
}

TEST(InputRecordFormat, DamageIsToldApartFromForeignFilesAndOtherVersions) {
  // An empty TestFrame becomes a single zero byte as long as count stays below 60. AppendFrame
  // keeps its own interval of 60 here, so even the header with interval 0 can be built without
  // dividing by zero.
  auto withFrames = [](std::vector<uint8_t> file, int count) {
    for (int frame = 1; frame <= count; ++frame) AppendFrame(file, static_cast<uint32_t>(frame), TestFrame{});
    AppendEnd(file, static_cast<uint32_t>(count));
    return file;
  };
  // The given bytes stand as frame 1, followed by an end record that counts one frame, so the file
  // is complete apart from what the case spoils.
  auto frameWith = [&](std::vector<uint8_t> record) {
    std::vector<uint8_t> file = Header();
    file.insert(file.end(), record.begin(), record.end());
    AppendEnd(file, 1);
    return file;
  };
  // At 29 bytes this is longer than a recording's header, so the name decides the result and not
  // the size.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0};
  std::vector<uint8_t> wrongEnd = withFrames(Header(), 3);
  // The low byte of the end record's count is the fourth from the end; it changes from 3 to 4
  // while the reader has passed three frames.
  wrongEnd[wrongEnd.size() - 4] = 4;
  std::vector<uint8_t> trailing = withFrames(Header(), 3);
  trailing.push_back(0);
  std::vector<uint8_t> noCheckpoint = Header();
  // Sixty parts bytes of 0 are sixty empty frames, and the last lacks the check bit it must have.
  for (uint32_t frame = 1; frame <= 60; ++frame) noCheckpoint.push_back(0);
  AppendEnd(noCheckpoint, 60);
  std::vector<uint8_t> early = Header(1, 0, 16, 60);
  // Interval 1 makes AppendFrame add the checksums to frame 1, where the header's 60 allows none.
  AppendFrame(early, 1, TestFrame{}, 1);  // a checkpoint on frame 1
  AppendEnd(early, 1);

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    RecordError expected;
  };
  const std::vector<Case> cases = {
      {"a picture", png, RecordError::Foreign},
      {"an empty file", {}, RecordError::Foreign},
      {"the name in lower case", [] { auto f = Header(); f[0] = 't'; return f; }(), RecordError::Foreign},
      {"version 2", withFrames(Header(2), 1), RecordError::Version},
      {"version 0", withFrames(Header(0), 1), RecordError::Version},
      {"render path 2", withFrames(Header(1, 2), 1), RecordError::Damaged},
      {"depth 24", withFrames(Header(1, 0, 24), 1), RecordError::Damaged},
      {"checkpoint interval 0", withFrames(Header(1, 0, 16, 0), 1), RecordError::Damaged},
      {"reserved field set", [&] { auto f = withFrames(Header(), 1); f[14] = 1; return f; }(),
       RecordError::Damaged},
      {"unknown part", frameWith({0x40}), RecordError::Damaged},
      {"no pad in a pad part", frameWith({kPartPads, 0}), RecordError::Damaged},
      {"a fifth pad", frameWith({kPartPads, 0x10}), RecordError::Damaged},
      {"unknown pad flags", frameWith({kPartPads, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       RecordError::Damaged},
      {"a pad name of 64 bytes", [&] {
         std::vector<uint8_t> r = {kPartPads, 1, kPadConnected | kPadNameFollows};
         // Sixteen zero bytes fill the buttons and the six axes, so the length byte of 64 falls
         // where the reader expects it.
         r.resize(r.size() + 16, 0);
         r.push_back(64);
         // All 64 name bytes are really there; the result must be Damaged for the length itself,
         // not Truncated for missing bytes.
         r.resize(r.size() + 64, 'n');
         return frameWith(r);
       }(),
       RecordError::Damaged},
      {"text input state 2", frameWith({kPartText, 2, 0, 0, 0, 0}), RecordError::Damaged},
      {"257 typed bytes", [&] {
         // After the state byte, 1, 1 is the little-endian count 0x0101, which is 257, one over
         // the limit.
         std::vector<uint8_t> r = {kPartText, 1, 1, 1};
         r.resize(r.size() + 257, 'a');
         r.push_back(0);
         r.push_back(0);
         return frameWith(r);
       }(),
       RecordError::Damaged},
      {"end mixed with a frame", frameWith({kPartEnd | kPartKeys, 0, 0, 0, 0}), RecordError::Damaged},
      {"no keys in a key part", frameWith({kPartKeys, 0, 0}), RecordError::Damaged},
      {"257 keys", [&] {
         // The count is again 257 as 1, 1, and the resize supplies all 514 bytes of pairs so that
         // the file is not short.
         std::vector<uint8_t> r = {kPartKeys, 1, 1};
         r.resize(3 + 257 * 2, 0);
         return frameWith(r);
       }(),
       RecordError::Damaged},
      {"unknown button bits", frameWith({kPartButtons, 0x10}), RecordError::Damaged},
      {"checkpoint missing at frame 60", noCheckpoint, RecordError::Damaged},
      {"checkpoint on a frame between", early, RecordError::Damaged},
      {"end counts other frames", wrongEnd, RecordError::Damaged},
      {"bytes after the end", trailing, RecordError::Damaged},
      {"no end", [&] { auto f = withFrames(Header(), 2); f.resize(f.size() - 5); return f; }(),
       RecordError::Truncated},
  };
  // EXPECT_EQ lets the remaining cases run after a failure, and the name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(Check(c.file), c.expected) << c.name;
}

}  // namespace
}  // namespace tesra::input
