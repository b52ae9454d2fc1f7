// Which way of reading the screen back is faster on this device: locking
// the back buffer directly, or copying it into a temporary render target and
// reading that. Measured once when the device is made (three rounds, the
// last one counts) instead of being assumed.
#include <cstring>

#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

// The product needs 128 bits: at 10 MHz, ticks times 1000000000 would pass 64 bits after about
// half an hour. A frequency of 0 makes every time 0.
int64_t Nanoseconds() {
  uint64_t frequency = platform::CounterFrequency();
  if (frequency == 0) return 0;
  unsigned __int128 ticks = platform::CounterValue();
  return static_cast<int64_t>(ticks * 1000000000u / frequency);
}

// Goes row by row because each surface has its own pitch, which may be larger than the bytes used
// in a row.
void CopyRows(const platform::LockedRect& from, const platform::LockedRect& to, int rowBytes, int rows) {
  for (int y = 0; y < rows; ++y) {
    memcpy(static_cast<uint8_t*>(to.bits) + static_cast<size_t>(y) * to.pitch,
           static_cast<const uint8_t*>(from.bits) + static_cast<size_t>(y) * from.pitch,
           static_cast<size_t>(rowBytes));
  }
}

// Every format other than the two 32-bit ones is taken as 16-bit.
int BytesPerPixel(int format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ? 4 : 2;
}

// One round; each time is -1 when that way failed.
void MeasureRound(int side, int64_t* lockTime, int64_t* indirectTime) {
  RenderDeviceRecord& d = DeviceRecord();
  int format = TextureFormats().backBufferFormat;
  int rowBytes = side * BytesPerPixel(format);
  platform::WindowRect corner{0, 0, side, side};
  *lockTime = *indirectTime = -1;
  // Both ways copy into this surface, so they share the same destination. Without it both times
  // stay -1.
  platform::DeviceSurface* memory = platform::CreateSystemSurface(d.device, side, side, format);
  if (!memory) return;
  platform::LockedRect into{};
  if (platform::LockSurface(memory, nullptr, false, &into)) {
    // The clock starts after the destination is locked, so it covers locking, copying and
    // unlocking the back buffer only.
    int64_t start = Nanoseconds();
    platform::LockedRect from{};
    if (platform::LockSurface(d.backBuffer, &corner, true, &from)) {
      CopyRows(from, into, rowBytes, side);
      platform::UnlockSurface(d.backBuffer);
      *lockTime = Nanoseconds() - start;
    }
    platform::UnlockSurface(memory);
  }

  // Here the clock also covers making and releasing the two temporary surfaces, as they are part
  // of the cost of this way.
  int64_t start = Nanoseconds();
  platform::DeviceSurface* target = platform::CreateRenderTargetSurface(d.device, side, side, format);
  platform::DeviceSurface* readable = platform::CreateSystemSurface(d.device, side, side, format);
  platform::LockedRect from{};
  if (target && readable && platform::StretchRect(d.device, d.backBuffer, &corner, target, nullptr, false) &&
      platform::GetRenderTargetData(d.device, target, readable) &&
      platform::LockSurface(readable, nullptr, true, &from)) {
    if (platform::LockSurface(memory, nullptr, false, &into)) {
      CopyRows(from, into, rowBytes, side);
      platform::UnlockSurface(memory);
    }
    platform::UnlockSurface(readable);
    platform::ReleaseSurface(target);
    platform::ReleaseSurface(readable);
    // Cleared so that the releases below, which also serve the failed case, do not release these
    // surfaces twice.
    target = readable = nullptr;
    *indirectTime = Nanoseconds() - start;
  }
  platform::ReleaseSurface(target);
  platform::ReleaseSurface(readable);
  platform::ReleaseSurface(memory);
}

}  // namespace

// Leaves useBackBufferLock at 0 unless both ways worked and the direct lock was faster. The test
// square is halved from 256 until it fits the screen: 200 by 150 gives 128. A screen side of 0
// brings it to 0, and nothing is measured.
void CheckBackBufferLock() {
  GraphicsState& g = State();
  RenderDeviceRecord& d = DeviceRecord();
  d.useBackBufferLock = 0;
  int side = 256;
  while (side > g.screenWidth || side > g.screenHeight) side /= 2;
  int64_t lockTime = -1, indirectTime = -1;
  if (side > 0) {
    // Each round resets both times to -1 first, so a failure in the third round counts even if the
    // earlier ones worked.
    for (int round = 0; round < 3; ++round) MeasureRound(side, &lockTime, &indirectTime);
  }
  if (lockTime < 0 || indirectTime < 0) {
    LogWrite("\203o\203b\203N\203o\203b\203t\203@\203\215\203b\203N\202\315\203\215\203b\203N\202\305\202\253\202\334\202\271\202\361\n");  // バックバッファロックはロックできません\n
    return;
  }
  LogWriteFormat("\203o\203b\203N\203o\203b\203t\203@\203\215\203b\203N\223]\221\227\202\314\216\236\212\324:%dnsec  \210\352\216\236\223I\202\310\225`\211\346\211\302\224\\\203o\203b\203t\203@\202\360\216g\227p\202\265\202\275\223]\221\227\202\314\216\236\212\324:%dnsec",  // バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec
                 static_cast<int>(lockTime), static_cast<int>(indirectTime));
  // A tie goes to the temporary render target, as it does when the counter frequency is 0 and both
  // times are 0.
  d.useBackBufferLock = lockTime < indirectTime ? 1 : 0;
  LogWrite(d.useBackBufferLock
               ? "\203o\203b\203N\203o\203b\203t\203@\203\215\203b\203N\202\360\216g\227p\202\265\202\334\202\267\n"
               : "\203o\203b\203N\203o\203b\203t\203@\203\215\203b\203N\202\360\216g\227p\202\265\202\334\202\271\202\361\n");  // バックバッファロックを使用します\n / バックバッファロックを使用しません\n
}

}  // namespace tesra::graphics
