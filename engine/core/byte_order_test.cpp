// Little-endian reads and writes: byte order, the full range of every width,
// and that a write is read back unchanged at any alignment.
#include "engine/core/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tesra::core {
namespace {

TEST(ByteOrder, ReadsTakeTheLowestByteFirst) {
  // Several bytes have their top bit set, so a sign-extended byte would spoil the result. Nine
  // bytes let the 64-bit read at offset 1 end exactly on the last one.
  const uint8_t bytes[9] = {0xF1, 0x02, 0x83, 0x04, 0x95, 0x06, 0xA7, 0xFF, 0x00};
  EXPECT_EQ(Read16Le(bytes), 0x02F1u);
  EXPECT_EQ(Read16Le(bytes + 6), 0xFFA7u);
  EXPECT_EQ(Read32Le(bytes), 0x048302F1u);
  EXPECT_EQ(Read32Le(bytes + 3), 0xA7069504u);
  EXPECT_EQ(Read32Le(bytes + 5), 0x00FFA706u);
  // The low half 0x048302F1 comes from bytes 0 to 3, the high half 0xFFA70695 from bytes 4 to 7.
  EXPECT_EQ(Read64Le(bytes), 0xFFA70695048302F1ull);
  EXPECT_EQ(Read64Le(bytes + 1), 0x00FFA70695048302ull);
}

TEST(ByteOrder, WritesAreReadBackAtEveryAlignment) {
  const uint64_t values[] = {
      0, 1, 0x80, 0xFFFF, 0x12345678, 0x80000000u, 0xFFFFFFFFu, 0x0123456789ABCDEFull, ~0ull};
  for (uint64_t value : values) {
    for (size_t offset = 0; offset < 8; ++offset) {
      // At offset 7 the 64-bit write fills indexes 7 to 14, leaving index 15 for the guard check.
      uint8_t buffer[16];
      memset(buffer, 0xCC, sizeof buffer);
      Write16Le(buffer + offset, static_cast<uint16_t>(value));
      EXPECT_EQ(Read16Le(buffer + offset), static_cast<uint16_t>(value));
      EXPECT_EQ(buffer[offset + 2], 0xCC) << "a 16-bit write stays in its two bytes";
      // Widths must grow from write to write: a wider one first would overwrite the 0xCC bytes
      // that the narrower checks rely on.
      Write32Le(buffer + offset, static_cast<uint32_t>(value));
      EXPECT_EQ(Read32Le(buffer + offset), static_cast<uint32_t>(value));
      EXPECT_EQ(buffer[offset], static_cast<uint8_t>(value));
      EXPECT_EQ(buffer[offset + 4], 0xCC);
      Write64Le(buffer + offset, value);
      EXPECT_EQ(Read64Le(buffer + offset), value);
      EXPECT_EQ(buffer[offset + 7], static_cast<uint8_t>(value >> 56));
      if (offset > 0) {
        EXPECT_EQ(buffer[offset - 1], 0xCC);
      }
      EXPECT_EQ(buffer[offset + 8], 0xCC);
    }
  }
}

}  // namespace
}  // namespace tesra::core
