// The packed-data decoder: hand-made token streams, damaged data that must
// fail without touching anything outside its ranges, and round trips through
// the packer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/file/archive_writer.h"
#include "engine/tesra.h"
#include "tests/support/file_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packed data with the given tokens; the header states unpackedSize and the
// true packed size.
Bytes Packed(uint32_t unpackedSize, uint8_t escape, const Bytes& tokens) {
  Bytes out(9);
  uint32_t packedSize = static_cast<uint32_t>(9 + tokens.size());
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(unpackedSize >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(packedSize >> (8 * i));
  }
  out[8] = escape;
  out.insert(out.end(), tokens.begin(), tokens.end());
  return out;
}

constexpr uint8_t kEscape = 0xF0;
constexpr size_t kGuard = 16;

// Unpacks into a buffer of exactly outputBytes framed by guard bytes, and
// checks that the guards are untouched.
int UnpackGuarded(const Bytes& packed, size_t outputBytes, Bytes* output) {
  Bytes frame(kGuard + outputBytes + kGuard, 0xCD);
  int result = UnpackData(packed.data(), packed.size(), frame.data() + kGuard, outputBytes);
  for (size_t i = 0; i < kGuard; ++i) {
    EXPECT_EQ(frame[i], 0xCD);
    EXPECT_EQ(frame[kGuard + outputBytes + i], 0xCD);
  }
  output->assign(frame.begin() + kGuard, frame.end() - kGuard);
  return result;
}

TEST(UnpackData, TokensDecodeAsLiteralsEscapesAndMatches) {
  struct Case {
    const char* name;
    uint32_t size;
    Bytes tokens;
    std::string expected;
  } cases[] = {
      {"literals", 3, {'a', 'b', 'c'}, "abc"},
      {"escaped escape", 2, {'a', kEscape, kEscape}, std::string("a") + static_cast<char>(kEscape)},
      // distance 1, length 10: the last byte ten times
      {"distance 1 length 10", 11, {'A', kEscape, (10 - 4) << 3, 0}, "AAAAAAAAAAA"},
      {"two-byte distance", 6, {'x', 'y', kEscape, (0 << 3) | 1, 1, 0}, "xyxyxy"},
      {"three-byte distance", 6, {'x', 'y', kEscape, (0 << 3) | 2, 1, 0, 0}, "xyxyxy"},
      {"repeated distance", 12, {'x', 'y', kEscape, 0, 1, 'z', 'z', kEscape, 3}, "xyxyxyzzzzzz"},
      {"extended length", 41, {'q', kEscape, ((36 & 31) << 3) | 4, 36 >> 5, 0}, std::string(41, 'q')},
      {"empty", 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = Packed(c.size, kEscape, c.tokens);
    Bytes output;
    ASSERT_EQ(UnpackGuarded(packed, c.size, &output), static_cast<int>(c.size));
    EXPECT_EQ(std::string(output.begin(), output.end()), c.expected);
    EXPECT_EQ(UnpackData(packed.data(), packed.size(), nullptr, 0), static_cast<int>(c.size));
  }
  // a token byte above the escape byte stands for one less: with escape 0,
  // byte 1 is v = 0 (length 4, one-byte distance)
  Bytes packed = Packed(8, 0x00, {'a', 'b', 'c', 'd', 0x00, 0x01, 3});
  Bytes output;
  ASSERT_EQ(UnpackGuarded(packed, 8, &output), 8);
  EXPECT_EQ(std::string(output.begin(), output.end()), "abcdabcd");
}

TEST(UnpackData, DamagedDataFailsWithoutLeavingItsRanges) {
  struct Case {
    const char* name;
    uint32_t size;
    Bytes tokens;
    size_t outputBytes;
  } cases[] = {
      {"escape as the last byte", 2, {'a', kEscape}, 2},
      {"length byte past the input", 40, {'a', kEscape, 4 | 0}, 40},
      {"one-byte distance past the input", 5, {'a', kEscape, 0}, 5},
      {"two-byte distance past the input", 5, {'a', kEscape, 1, 0}, 5},
      {"three-byte distance past the input", 5, {'a', kEscape, 2, 0, 0}, 5},
      {"match before the start", 6, {'a', 'b', kEscape, 0, 2}, 6},
      {"match with nothing before it", 4, {kEscape, 0, 0}, 4},
      {"repeated distance before any match", 5, {'a', kEscape, 3}, 5},
      {"match past the end of the output", 8, {'a', kEscape, (10 - 4) << 3, 0}, 8},
      {"literal past the end of the output", 2, {'a', 'b', 'c'}, 2},
      {"output shorter than stated", 5, {'a', 'b'}, 5},
      {"stated size larger than the buffer", 10, {'a'}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = Packed(c.size, kEscape, c.tokens);
    Bytes output;
    EXPECT_EQ(UnpackGuarded(packed, c.outputBytes, &output), -1);
  }
}

TEST(UnpackData, HeadersThatDoNotFitTheRangesFail) {
  Bytes good = Packed(3, kEscape, {'a', 'b', 'c'});
  uint8_t out[8];
  EXPECT_EQ(UnpackData(good.data(), 8, out, sizeof out), -1);   // header cut
  EXPECT_EQ(UnpackData(good.data(), 11, out, sizeof out), -1);  // tokens cut
  Bytes small = good;
  small[4] = 8;  // packed size below the header
  EXPECT_EQ(UnpackData(small.data(), small.size(), out, sizeof out), -1);
  Bytes huge = good;
  huge[7] = 0x7F;  // packed size far past the input
  EXPECT_EQ(UnpackData(huge.data(), huge.size(), out, sizeof out), -1);
  EXPECT_EQ(UnpackData(nullptr, 100, out, sizeof out), -1);
  EXPECT_EQ(UnpackData(good.data(), good.size(), out, sizeof out), 3);
}

TEST(UnpackData, PackedDataRoundTrips) {
  std::mt19937 random(11);
  std::vector<std::string> inputs = {
      "",
      "a",
      std::string(100000, '\0'),
      std::string(20000, 'z') + "tail",
      tesra::file::test::CompressibleBytes(300000, 12),
      tesra::file::test::RandomBytes(5000, 13),
  };
  std::string everyByte;
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  }
  inputs.push_back(everyByte);  // the escape byte occurs in the data
  std::string periodic;
  for (int i = 0; i < 70000; ++i)
    periodic += static_cast<char>("0123456789abcdef"[i % 16] ^ (i / 9000));
  inputs.push_back(periodic);
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.size());
    Bytes packed = tesra::file::PackData(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    Bytes output;
    ASSERT_EQ(UnpackGuarded(packed, input.size(), &output), static_cast<int>(input.size()));
    EXPECT_TRUE(std::string(output.begin(), output.end()) == input);
  }
  std::string compressible = tesra::file::test::CompressibleBytes(300000, 12);
  EXPECT_LT(tesra::file::PackData(reinterpret_cast<const uint8_t*>(compressible.data()),
                                  compressible.size())
                .size(),
            compressible.size() / 3);
}

// Arbitrary bytes after a plausible header: every outcome is allowed except
// leaving the ranges (the guards and the sanitizers watch that).
TEST(UnpackData, RandomTokensNeverLeaveTheirRanges) {
  std::mt19937 random(14);
  for (int round = 0; round < 3000; ++round) {
    size_t tokens = random() % 64;
    Bytes body(tokens);
    for (auto& b : body) b = static_cast<uint8_t>(random() % 6 == 0 ? kEscape : random());
    uint32_t size = static_cast<uint32_t>(random() % 200);
    Bytes packed = Packed(size, kEscape, body);
    Bytes output;
    int result = UnpackGuarded(packed, size, &output);
    EXPECT_TRUE(result == -1 || result == static_cast<int>(size));
  }
}

}  // namespace
