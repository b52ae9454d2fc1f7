// The vertex batch: two fixed 64 KiB arrays, one per 2D vertex layout,
// into which drawing calls write their quads. What is gathered goes to the
// device in one draw call when the layout or primitive changes, the array
// would fill, a device state changes (every setter flushes first), or the
// frame is presented.
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/graphics/frame_stats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

DrawBatch& Batch() { return State().device.batch; }

constexpr uint32_t kLayoutFormat[kVertexLayoutCount] = {
    platform::VertexXyzRhw | platform::VertexDiffuse,
    platform::VertexXyzRhw | platform::VertexDiffuse | platform::VertexTex1};
constexpr int kLayoutStride[kVertexLayoutCount] = {sizeof(ColouredVertex), sizeof(TexturedVertex)};

int PrimitiveCount(platform::PrimitiveType type, int vertices) {
  switch (type) {
    case platform::PrimitiveTriangleList: return vertices / 3;
    case platform::PrimitiveLineList: return vertices / 2;
    case platform::PrimitiveLineStrip: return vertices - 1;
    case platform::PrimitiveTriangleStrip:
    case platform::PrimitiveTriangleFan: return vertices - 2;
    default: return vertices;
  }
}

void* Reserve(VertexLayout layout) {
  DrawBatch& b = Batch();
  int index = static_cast<int>(layout);
  if (b.count > 0 && (b.primitive != platform::PrimitiveTriangleList ||
                      b.layout != layout || b.count + 6 >= kBatchCapacity[index])) {
    FlushDrawBatch();
  }
  b.primitive = platform::PrimitiveTriangleList;
  b.layout = layout;
  void* at = b.arrays[index] + static_cast<size_t>(b.count) * kLayoutStride[index];
  b.count += 6;
  return at;
}

}  // namespace

ColouredVertex* ReserveColouredQuad() {
  return static_cast<ColouredVertex*>(Reserve(VertexLayout::Coloured));
}
TexturedVertex* ReserveTexturedQuad() {
  return static_cast<TexturedVertex*>(Reserve(VertexLayout::Textured));
}

void ResetDrawBatch() {
  DrawBatch& b = Batch();
  b.layout = VertexLayout::Coloured;
  b.primitive = platform::PrimitiveTriangleList;
  b.count = 0;
  memset(b.arrays, 0, sizeof b.arrays);
  auto* coloured = reinterpret_cast<ColouredVertex*>(b.arrays[0]);
  for (int i = 0; i < kBatchCapacity[0]; ++i) coloured[i].rhw = 1.0f;
  auto* textured = reinterpret_cast<TexturedVertex*>(b.arrays[1]);
  for (int i = 0; i < kBatchCapacity[1]; ++i) textured[i].rhw = 1.0f;
}

int PendingVertexCount() { return Batch().count; }

}  // namespace tesra::graphics

using namespace tesra;
using namespace tesra::graphics;

extern "C" int FlushDrawBatch(void) {
  DrawBatch& b = Batch();
  RenderDeviceRecord& d = DeviceRecord();
  if (!d.device || b.count == 0) {
    b.count = 0;
    return 0;
  }
  // Emptied first: the vertex-format setter below would flush again.
  int count = b.count;
  b.count = 0;
  if (core::State().quitRequested) return 0;
  int index = static_cast<int>(b.layout);
  // Every layout starts with x and y. The batch holds vertices of one
  // target only (changing it draws what is pending first).
  const TargetOrigin origin = State().device.origin;
  if (origin.x != 0 || origin.y != 0) {
    for (int i = 0; i < count; ++i) {
      auto* position = reinterpret_cast<float*>(b.arrays[index] +
                                                static_cast<size_t>(i) * kLayoutStride[index]);
      position[0] += static_cast<float>(origin.x);
      position[1] += static_cast<float>(origin.y);
    }
  }
  DeviceSetVertexFormat(kLayoutFormat[index]);
  CountDeviceDrawCall();
  platform::DrawPrimitive(d.device, b.primitive, PrimitiveCount(b.primitive, count),
                          b.arrays[index], kLayoutStride[index]);
  return 0;
}
