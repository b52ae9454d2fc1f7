// A table of records behind integer handles that catch stale and foreign
// values. A handle is never negative and carries, from the top down, a type
// tag (bits 27-30), the check number of its record (bits 16-26) and the
// record's slot (bits 0-15). Every new record takes the next check number of
// its table (0 to 2047, then 0 again), so a handle kept past the deletion of
// its record no longer matches when the slot is used again.
#pragma once

#include <cstring>

namespace tesra::core {

constexpr int kHandleTypeMask = 0x78000000;
constexpr int kHandleCheckShift = 16;
constexpr int kHandleCheckMask = 0x7FF;
constexpr int kHandleCheckNumberLimit = kHandleCheckMask + 1;  // 11 bits
constexpr int kHandleSlotMask = 0xFFFF;

constexpr int MakeHandle(int typeTag, int checkNumber, int slot) {
  return typeTag + (checkNumber << kHandleCheckShift) + slot;
}
constexpr int HandleSlot(int handle) { return handle & kHandleSlotMask; }
constexpr int HandleCheckNumber(int handle) {
  return (handle >> kHandleCheckShift) & kHandleCheckMask;
}

// Record is any type with an int member checkNumber; the table keeps
// pointers to records, their owners allocate and free them. TypeTag is the
// handle type, a value of bits 27-30 only.
template <typename Record, int Capacity, int TypeTag>
class HandleTable {
  static_assert(Capacity > 0 && Capacity <= kHandleSlotMask + 1, "slots must fit in 16 bits");
  static_assert(TypeTag > 0 && (TypeTag & ~kHandleTypeMask) == 0, "the type tag is bits 27-30");

 public:
  static constexpr int kCapacity = Capacity;
  static constexpr int kTypeTag = TypeTag;

  // The record of a live handle, or null for a value of another type, a
  // slot outside the table, an empty slot or another check number. Never
  // reads a record before its slot and check number match.
  Record* Find(int handle) const {
    if (handle < 0 || (handle & kHandleTypeMask) != TypeTag) return nullptr;
    int slot = HandleSlot(handle);
    if (slot >= Capacity) return nullptr;
    Record* record = slots_[slot];
    if (record == nullptr || record->checkNumber != HandleCheckNumber(handle)) return nullptr;
    return record;
  }

  // The record in a slot (null when empty); slot must be inside the table.
  Record*& operator[](int slot) { return slots_[slot]; }
  Record* operator[](int slot) const { return slots_[slot]; }

  // The first empty slot, or -1 when the table is full.
  int FirstFreeSlot() const {
    for (int slot = 0; slot < Capacity; ++slot) {
      if (slots_[slot] == nullptr) return slot;
    }
    return -1;
  }
  // The slot past the highest one in use, so that a slot just emptied is
  // not used again at once; once the end reaches the capacity, the first
  // empty slot. -1 when the table is full.
  int SlotPastTheEnd() const {
    if (live_ >= Capacity) return -1;
    return endMark_ < Capacity ? endMark_ : FirstFreeSlot();
  }

  // The next check number, advancing the table's counter.
  int TakeCheckNumber() {
    int taken = nextCheckNumber_;
    nextCheckNumber_ = nextCheckNumber_ == kHandleCheckMask ? 0 : nextCheckNumber_ + 1;
    return taken;
  }

  // Puts record into an empty slot under checkNumber (taken from the
  // counter, or the number a handle had before, to make it valid again).
  // Returns the record's handle.
  int Place(int slot, Record* record, int checkNumber) {
    record->checkNumber = checkNumber;
    slots_[slot] = record;
    live_ += 1;
    if (slot >= endMark_) endMark_ = slot + 1;
    return MakeHandle(TypeTag, checkNumber, slot);
  }

  // Empties a slot in use; the record itself is its owner's to free.
  void Remove(int slot) {
    slots_[slot] = nullptr;
    live_ -= 1;
    if (slot == endMark_ - 1) {
      while (endMark_ > 0 && slots_[endMark_ - 1] == nullptr) endMark_ -= 1;
    }
  }

  // Empties every slot and starts the check numbers at 0 again; records
  // still in the table are forgotten, not freed.
  void Reset() {
    memset(slots_, 0, sizeof slots_);
    live_ = 0;
    endMark_ = 0;
    nextCheckNumber_ = 0;
  }

  // Number of records in the table.
  int LiveCount() const { return live_; }
  // One past the highest slot in use (0 when empty): the end of a walk
  // over every record.
  int EndMark() const { return endMark_; }

 private:
  Record* slots_[Capacity];
  int live_;
  int endMark_;
  int nextCheckNumber_;
};

}  // namespace tesra::core
