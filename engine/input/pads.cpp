// The four pad slots: which device holds which slot, the frame's state read
// once in the keyboard refresh, the dead zones, and the rumble the frame
// loop's joypad-effect step keeps up to date.
#include "engine/input/pads.h"

#include <cmath>
#include <cstring>

#include "engine/core/shift_jis.h"
#include "engine/input/input_state.h"
#include "engine/platform/pads.h"
#include "engine/tesra.h"

namespace tesra::input {

namespace {

// More devices than slots may be connected; those past the fourth wait.
constexpr int kDevicesRead = 16;

struct PadSlot {
  int used;
  int32_t deviceId;
  int stickZone;
  int triggerZone;
  // Rumble: asked for (strength 0..1000 until the clock reaches end), and
  // whether the device has been told.
  int rumbleStrength;
  uint32_t rumbleEnd;
  int rumbleActive;
  int rumbleSent;
};

struct PadsRecord {
  int open;
  PadSlot slots[kPadSlots];
  PadsFrame frame;
  PadFrameFilter filter;
  void* filterContext;
};

PadsRecord pads;

void ResetSlot(PadSlot& slot) {
  slot = PadSlot{};
  slot.stickZone = kDefaultStickDeadZone;
  slot.triggerZone = kDefaultTriggerDeadZone;
}

// Ends a slot's rumble on the device (if the device was told of one).
void StopSlotRumble(PadSlot& slot) {
  if (slot.used && slot.rumbleSent) platform::RumblePad(slot.deviceId, 0, 0, 0);
  slot.rumbleActive = 0;
  slot.rumbleSent = 0;
  slot.rumbleStrength = 0;
}

void LogConnection(int index, const char* name, bool connected) {
  if (connected) {
    LogWriteFormat("\203p\203b\203h %d \202\360\220\332\221\261\202\265\202\334\202\265\202\275: %s", index + 1, name);  // パッド %d を接続しました: %s
  } else {
    LogWriteFormat("\203p\203b\203h %d \202\252\220\330\202\352\202\334\202\265\202\275", index + 1);  // パッド %d が切れました
  }
}

}  // namespace

void SetPadFrameFilter(PadFrameFilter filter, void* context) {
  pads.filter = filter;
  pads.filterContext = context;
}

int InitializePads() {
  PadFrameFilter filter = pads.filter;
  void* context = pads.filterContext;
  pads = PadsRecord{};
  pads.filter = filter;
  pads.filterContext = context;
  for (PadSlot& slot : pads.slots) ResetSlot(slot);
  if (!platform::OpenPads()) {
    LogWrite("\203p\203b\203h\202\315\216g\202\246\202\334\202\271\202\361\n");  // パッドは使えません\n
    return -1;
  }
  pads.open = 1;
  // The pads already connected take their slots now, so the log of a
  // start-up names them.
  RefreshPads();
  return 0;
}

void TerminatePads() {
  if (!pads.open) return;
  for (PadSlot& slot : pads.slots) StopSlotRumble(slot);
  platform::ClosePads();
  for (PadSlot& slot : pads.slots) ResetSlot(slot);
  pads.frame = PadsFrame{};
  pads.open = 0;
}

void RefreshPads() {
  platform::PadDevice devices[kDevicesRead];
  int count = pads.open ? platform::ReadPads(devices, kDevicesRead) : 0;

  // A slot whose device is gone is free again; its dead zones go back to
  // the defaults for whichever pad takes it next.
  for (int i = 0; i < kPadSlots; ++i) {
    PadSlot& slot = pads.slots[i];
    if (!slot.used) continue;
    bool present = false;
    for (int d = 0; d < count; ++d) present |= devices[d].id == slot.deviceId;
    if (present) continue;
    ResetSlot(slot);
    LogConnection(i, "", false);
  }
  // Devices come in the order they were connected: a new one takes the
  // first free slot.
  for (int d = 0; d < count; ++d) {
    bool placed = false;
    for (const PadSlot& slot : pads.slots) placed |= slot.used && slot.deviceId == devices[d].id;
    if (placed) continue;
    for (int i = 0; i < kPadSlots; ++i) {
      PadSlot& slot = pads.slots[i];
      if (slot.used) continue;
      slot.used = 1;
      slot.deviceId = devices[d].id;
      char name[kPadNameBytes];
      size_t bytes = core::Utf8ToShiftJis(devices[d].name, strnlen(devices[d].name, sizeof devices[d].name),
                                          name, sizeof name - 1, nullptr);
      name[bytes] = '\0';
      LogConnection(i, name, true);
      break;
    }
  }

  PadsFrame frame{};
  for (int i = 0; i < kPadSlots; ++i) {
    const PadSlot& slot = pads.slots[i];
    if (!slot.used) continue;
    for (int d = 0; d < count; ++d) {
      const platform::PadDevice& device = devices[d];
      if (device.id != slot.deviceId) continue;
      PadFrameState& state = frame.slots[i];
      state.connected = 1;
      state.buttons = device.buttons | device.pressed;
      for (int axis = 0; axis < PadAxisCount; ++axis) state.axes[axis] = device.axes[axis];
      size_t bytes = core::Utf8ToShiftJis(device.name, strnlen(device.name, sizeof device.name),
                                          state.name, sizeof state.name - 1, nullptr);
      state.name[bytes] = '\0';
    }
  }
  if (pads.filter) pads.filter(&frame, pads.filterContext);
  pads.frame = frame;
}

void UpdatePadEffects() {
  if (!pads.open) return;
  uint32_t now = InputClock();
  for (PadSlot& slot : pads.slots) {
    if (!slot.used || !slot.rumbleActive) continue;
    int32_t left = static_cast<int32_t>(slot.rumbleEnd - now);
    if (left <= 0) {
      StopSlotRumble(slot);
      continue;
    }
    if (slot.rumbleSent) continue;
    auto motor = static_cast<uint16_t>(slot.rumbleStrength * 65535 / 1000);
    // The device is told the time left, so it stops by itself should the
    // program stop calling; the step here ends it on time either way.
    platform::RumblePad(slot.deviceId, motor, motor, static_cast<uint32_t>(left));
    slot.rumbleSent = 1;
  }
}

const PadsFrame& CurrentPadsFrame() { return pads.frame; }

void ApplyStickDeadZone(int rawX, int rawY, int zone, int* outX, int* outY) {
  *outX = 0;
  *outY = 0;
  double x = (rawX < -32767 ? -32767 : rawX) / 32767.0;
  double y = (rawY < -32767 ? -32767 : rawY) / 32767.0;
  double length = std::sqrt(x * x + y * y);
  double inner = zone / 1000.0;
  if (zone >= 1000 || length <= inner || length == 0.0) return;
  double reach = ((length > 1.0 ? 1.0 : length) - inner) / (1.0 - inner);
  *outX = static_cast<int>(std::lround(x / length * reach * 1000.0));
  *outY = static_cast<int>(std::lround(y / length * reach * 1000.0));
}

int ApplyTriggerDeadZone(int raw, int zone) {
  double value = (raw < 0 ? 0 : raw > 32767 ? 32767 : raw) / 32767.0;
  double inner = zone / 1000.0;
  if (zone >= 1000 || value <= inner) return 0;
  return static_cast<int>(std::lround((value - inner) / (1.0 - inner) * 1000.0));
}

// Slot access for the public calls below.
namespace {
bool ValidPad(int pad) { return pad >= 0 && pad < kPadSlots; }
}  // namespace

}  // namespace tesra::input

using namespace tesra::input;

extern "C" int GetPadCount(void) {
  int count = 0;
  for (const PadFrameState& state : pads.frame.slots) count += state.connected ? 1 : 0;
  return count;
}

extern "C" int GetPadState(int pad, PadState* out) {
  if (!out || !ValidPad(pad)) {
    LogWriteFormat("GetPadState: %d is not a pad (0 to %d) or the state pointer is null", pad, kPadSlots - 1);
    return -1;
  }
  *out = PadState{};
  const PadFrameState& state = pads.frame.slots[pad];
  if (!state.connected) return 0;
  const PadSlot& slot = pads.slots[pad];
  out->connected = 1;
  out->buttons = state.buttons;
  ApplyStickDeadZone(state.axes[PadAxisLeftX], state.axes[PadAxisLeftY], slot.stickZone, &out->leftX,
                     &out->leftY);
  ApplyStickDeadZone(state.axes[PadAxisRightX], state.axes[PadAxisRightY], slot.stickZone,
                     &out->rightX, &out->rightY);
  out->leftTrigger = ApplyTriggerDeadZone(state.axes[PadAxisLeftTrigger], slot.triggerZone);
  out->rightTrigger = ApplyTriggerDeadZone(state.axes[PadAxisRightTrigger], slot.triggerZone);
  return 0;
}

extern "C" unsigned int GetPadButtons(int pad) {
  if (!ValidPad(pad)) return 0;
  return pads.frame.slots[pad].buttons;
}

extern "C" int GetPadName(int pad, char* buffer, int bufferSize) {
  if (!ValidPad(pad) || !buffer || bufferSize < 1) {
    LogWriteFormat("GetPadName: %d is not a pad (0 to %d) or the buffer is missing", pad, kPadSlots - 1);
    return -1;
  }
  const PadFrameState& state = pads.frame.slots[pad];
  size_t length = strnlen(state.name, sizeof state.name);
  size_t fit = tesra::core::ShiftJisPrefixFitting(state.name, length, static_cast<size_t>(bufferSize) - 1);
  memcpy(buffer, state.name, fit);
  buffer[fit] = '\0';
  return state.connected ? static_cast<int>(length) : -1;
}

extern "C" int SetPadDeadZone(int pad, int stickZone, int triggerZone) {
  if (!ValidPad(pad) || stickZone < 0 || stickZone > 1000 || triggerZone < 0 || triggerZone > 1000) {
    LogWriteFormat("SetPadDeadZone: pad %d, zones %d and %d (pads 0 to %d, zones 0 to 1000)", pad, stickZone, triggerZone, kPadSlots - 1);
    return -1;
  }
  pads.slots[pad].stickZone = stickZone;
  pads.slots[pad].triggerZone = triggerZone;
  return 0;
}

extern "C" int StartPadRumble(int pad, int strength, int durationMs) {
  if (!ValidPad(pad) || strength < 0 || strength > 1000 || durationMs <= 0) {
    LogWriteFormat("StartPadRumble: pad %d, strength %d, %d ms (pads 0 to %d, strength 0 to 1000, time above 0)", pad, strength, durationMs, kPadSlots - 1);
    return -1;
  }
  PadSlot& slot = pads.slots[pad];
  if (!slot.used) return -1;
  slot.rumbleStrength = strength;
  slot.rumbleEnd = InputClock() + static_cast<uint32_t>(durationMs);
  slot.rumbleActive = 1;
  // A renewal is sent again, with the new strength and time.
  slot.rumbleSent = 0;
  return 0;
}

extern "C" int StopPadRumble(int pad) {
  if (!ValidPad(pad)) {
    LogWriteFormat("StopPadRumble: %d is not a pad (0 to %d)", pad, kPadSlots - 1);
    return -1;
  }
  StopSlotRumble(pads.slots[pad]);
  return 0;
}

extern "C" int AddPadMappingFile(const char* fileName) {
  int added = tesra::platform::AddPadMappingFile(fileName);
  if (added < 0) {
    LogWriteFormat("AddPadMappingFile: cannot read the mapping file %s", fileName ? fileName : "(null)");
    return -1;
  }
  return added;
}
