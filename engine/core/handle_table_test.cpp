// The handle table: the handle layout, the validity test against stale and
// foreign values, the wrap of the check numbers, and the two slot policies.
#include "engine/core/handle_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tesra::core {
namespace {

struct Item {
  int checkNumber;
  int value;
};

constexpr int kTag = 0x18000000;
using SmallTable = HandleTable<Item, 5, kTag>;

TEST(HandleTable, HandlesCarryTypeCheckNumberAndSlot) {
  SmallTable table{};
  Item a{}, b{};
  int first = table.Place(0, &a, table.TakeCheckNumber());
  int second = table.Place(3, &b, table.TakeCheckNumber());
  EXPECT_EQ(first, 0x18000000);
  EXPECT_EQ(second, 0x18010003);
  EXPECT_EQ(b.checkNumber, 1);
  EXPECT_EQ(HandleSlot(second), 3);
  EXPECT_EQ(HandleCheckNumber(second), 1);
  EXPECT_EQ(table.Find(first), &a);
  EXPECT_EQ(table.Find(second), &b);
  EXPECT_EQ(table[3], &b);
  EXPECT_EQ(table.LiveCount(), 2);
  EXPECT_EQ(table.EndMark(), 4);
  // A number a handle had before makes that handle valid again.
  table.Remove(3);
  EXPECT_EQ(table.Place(3, &b, 1), second);
  EXPECT_EQ(table.Find(second), &b);
}

TEST(HandleTable, OnlyTheExactHandleOfALiveRecordFindsIt) {
  SmallTable table{};
  Item a{}, b{};
  table.TakeCheckNumber();
  int handle = table.Place(2, &a, table.TakeCheckNumber());  // check number 1, slot 2
  ASSERT_EQ(handle, 0x18010002);
  struct Case {
    int value;
    const char* why;
  } cases[] = {
      {handle | INT_MIN, "negative"},
      {(handle & ~kHandleTypeMask) | 0x20000000, "another type"},
      {handle & ~kHandleTypeMask, "no type"},
      {handle + (1 << 16), "another check number"},
      {handle - (1 << 16), "an earlier check number"},
      {handle + 1, "an empty slot"},
      {handle + 3, "the first slot past the table"},
      {handle | 0x8000, "a slot far outside the table"},
      {handle | 0x7FFF, "the highest slot"},
      {-1, "minus one"},
      {0, "zero"},
      {INT_MAX, "all bits"},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Find(c.value), nullptr) << c.why;
  EXPECT_EQ(table.Find(handle), &a);
  // A stale handle stays invalid when its slot is used again.
  table.Remove(2);
  EXPECT_EQ(table.Find(handle), nullptr);
  int again = table.Place(2, &b, table.TakeCheckNumber());
  EXPECT_EQ(again, 0x18020002);
  EXPECT_EQ(table.Find(handle), nullptr);
  EXPECT_EQ(table.Find(again), &b);
}

TEST(HandleTable, CheckNumbersCountUpAndWrapAfter2047) {
  SmallTable table{};
  for (int expected = 0; expected < kHandleCheckNumberLimit; ++expected) {
    ASSERT_EQ(table.TakeCheckNumber(), expected);
  }
  EXPECT_EQ(table.TakeCheckNumber(), 0);
  EXPECT_EQ(table.TakeCheckNumber(), 1);
  Item a{};
  int handle = table.Place(4, &a, kHandleCheckMask);
  EXPECT_EQ(handle, 0x18000000 | (2047 << 16) | 4);
  EXPECT_EQ(table.Find(handle), &a);
  // Reset forgets the records and starts the numbers again.
  table.Reset();
  EXPECT_EQ(table.Find(handle), nullptr);
  EXPECT_EQ(table[4], nullptr);
  EXPECT_EQ(table.LiveCount(), 0);
  EXPECT_EQ(table.EndMark(), 0);
  EXPECT_EQ(table.TakeCheckNumber(), 0);
}

TEST(HandleTable, SlotPolicies) {
  SmallTable table{};
  std::vector<Item> items(SmallTable::kCapacity);
  EXPECT_EQ(table.FirstFreeSlot(), 0);
  EXPECT_EQ(table.SlotPastTheEnd(), 0);
  for (int i = 0; i < 3; ++i)
    table.Place(table.SlotPastTheEnd(), &items[i], table.TakeCheckNumber());
  // Slot 1 emptied: the first free slot is 1, the slot past the end is 3.
  table.Remove(1);
  EXPECT_EQ(table.FirstFreeSlot(), 1);
  EXPECT_EQ(table.SlotPastTheEnd(), 3);
  EXPECT_EQ(table.EndMark(), 3);
  // Emptying the last slot lowers the end past every empty slot below it.
  table.Remove(2);
  EXPECT_EQ(table.EndMark(), 1);
  EXPECT_EQ(table.SlotPastTheEnd(), 1);
  // Once the end reaches the capacity, the first empty slot comes next.
  table.Place(4, &items[4], table.TakeCheckNumber());
  EXPECT_EQ(table.EndMark(), 5);
  EXPECT_EQ(table.SlotPastTheEnd(), 1);
  table.Place(1, &items[1], table.TakeCheckNumber());
  table.Place(2, &items[2], table.TakeCheckNumber());
  EXPECT_EQ(table.SlotPastTheEnd(), 3);
  table.Place(3, &items[3], table.TakeCheckNumber());
  EXPECT_EQ(table.LiveCount(), SmallTable::kCapacity);
  EXPECT_EQ(table.SlotPastTheEnd(), -1);
  EXPECT_EQ(table.FirstFreeSlot(), -1);
  for (int slot = 0; slot < SmallTable::kCapacity; ++slot) EXPECT_EQ(table[slot], &items[slot]);
}

}  // namespace
}  // namespace tesra::core
