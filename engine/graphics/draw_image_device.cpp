// The image drawing calls on the render device: each piece of an image
// becomes a textured quad in the batch, with the state of textured drawing
// (sampling per draw mode, alpha test or blending by the transparency flag,
// brightness and blend parameter through the vertex colour). Unscaled and
// stretched draws sit half a pixel up-left so that texel centres land on
// pixel centres; turned draws choose their centre handling from the
// position, scale and parities of the image's sides, and snap axis-aligned
// edges that fall on whole coordinates.
#include <cmath>

#include "engine/graphics/draw_coordinates.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/hardware_device.h"
#include "engine/image/draw_rules.h"
#include "engine/tesra.h"

namespace tesra::graphics {

namespace {

struct Vertex {
  float x, y, u, v;
};

// The state of textured drawing for a texture of the set: blend mode 0
// below, the other modes by their own equations.
void ApplyTexturedState(const TextureSet* set, platform::DeviceTexture* texture, int transparent,
                        bool exactPixel) {
  const DrawState& draw = CurrentDrawState();
  if (draw.blendMode != image::kBlendModeNone) {
    ApplyBlendModeState(texture, transparent != 0);
    return;
  }
  ApplyTextureColorStage(texture);
  DeviceSetStageState(0, platform::StageAlphaOp, platform::OpSelectArg1);
  DeviceSetStageState(0, platform::StageAlphaArg1, platform::ArgTexture);
  DeviceSetStageState(0, platform::StageAlphaArg2, platform::ArgDiffuse);
  DeviceSetStageState(1, platform::StageColorOp, platform::OpDisable);
  DeviceSetRenderState(platform::RenderStateShadeMode, platform::ShadeFlat);
  bool alphaTest = false, blend = false;
  if (transparent) {
    if (set->hasAlpha) {
      blend = true;
    } else if (set->usesTransparentColor) {
      // Bilinear sampling blends a keyed edge instead of cutting it, unless
      // the draw places texels exactly on pixels.
      if (draw.drawMode == 1 && !exactPixel) blend = true;
      else alphaTest = true;
    }
  }
  DeviceSetRenderState(platform::RenderStateAlphaTestEnable, alphaTest ? 1 : 0);
  if (alphaTest) {
    DeviceSetRenderState(platform::RenderStateAlphaRef, 16);
    DeviceSetRenderState(platform::RenderStateAlphaFunc, platform::CmpGreater);
  }
  DeviceSetRenderState(platform::RenderStateAlphaBlendEnable, blend ? 1 : 0);
  if (blend) {
    DeviceSetRenderState(platform::RenderStateSrcBlend, platform::BlendSrcAlpha);
    DeviceSetRenderState(platform::RenderStateDestBlend, platform::BlendInvSrcAlpha);
    DeviceSetRenderState(platform::RenderStateBlendOp, platform::BlendOpAdd);
  }
}

// One quad from the corners top-left, top-right, bottom-left, bottom-right.
void WriteQuad(const Vertex (&c)[4]) {
  const DrawState& draw = CurrentDrawState();
  TexturedVertex* v = ReserveTexturedQuad();
  const int order[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) {
    const Vertex& corner = c[order[i]];
    v[i].x = corner.x;
    v[i].y = corner.y;
    v[i].z = kDepth2D;
    v[i].diffuse = draw.vertexColor;
    v[i].u = corner.u;
    v[i].v = corner.v;
  }
}

// Moves the corners of an axis-aligned quad that lie outside the draw area
// onto it, moving the texture coordinates by as much.
void ClipToDrawArea(Vertex (&c)[4]) {
  const DrawArea& area = CurrentDrawArea();
  float dx = c[1].x - c[0].x, dy = c[2].y - c[0].y;
  float uPerX = dx != 0.0f ? (c[1].u - c[0].u) / dx : 0.0f;
  float vPerY = dy != 0.0f ? (c[2].v - c[0].v) / dy : 0.0f;
  for (Vertex& v : c) {
    if (v.x < area.leftF) {
      v.u += (area.leftF - v.x) * uPerX;
      v.x = area.leftF;
    } else if (v.x > area.rightF) {
      v.u -= (v.x - area.rightF) * uPerX;
      v.x = area.rightF;
    }
    if (v.y < area.topF) {
      v.v += (area.topF - v.y) * vPerY;
      v.y = area.topF;
    } else if (v.y > area.bottomF) {
      v.v -= (v.y - area.bottomF) * vPerY;
      v.y = area.bottomF;
    }
  }
}

// Pieces placed at origin + corner x factor, cut to the draw area unless
// the whole rectangle lies inside it.
void DrawPlaced(ImageRecord* record, float originX, float originY, float factorX, float factorY,
                bool inside, int transparent, bool exactPixel) {
  for (int i = 0; i < record->pieceCount; ++i) {
    const DrawPiece& piece = record->pieces[i];
    ApplyTexturedState(record->textureSet, piece.tile->texture, transparent, exactPixel);
    Vertex c[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = Vertex{originX + piece.corner[k].x * factorX, originY + piece.corner[k].y * factorY,
                    piece.corner[k].u, piece.corner[k].v};
    }
    if (!inside) ClipToDrawArea(c);
    WriteQuad(c);
  }
}

bool Inside(float left, float top, float right, float bottom) {
  const DrawArea& area = CurrentDrawArea();
  return left >= area.leftF && top >= area.topF && right <= area.rightF && bottom <= area.bottomF;
}

float Fraction(float value) { return std::fabs(value - std::trunc(value)); }

bool NearWhole(float value) { return Fraction(value) < 0.00001f; }

// Within four degrees of a right angle (or outside -4 to 364 degrees).
bool NearRightAngle(double angle) {
  if (angle < -0.06981317007977318 || angle > 6.3529984772593595) return true;
  const double windows[5][2] = {{-0.06981317007977318, 0.06981317007977318},
                                {1.5009831567151235, 1.6406094968746698},
                                {3.07177948351002, 3.2114058236695664},
                                {4.642575810304916, 4.782202150464463},
                                {6.213372137099813, 6.3529984772593595}};
  for (const auto& window : windows) {
    if (angle > window[0] && angle < window[1]) return true;
  }
  return false;
}

// An axis-aligned edge that falls on a whole coordinate goes onto the
// device's pixel boundary: all x (or y) of the quad lowered by half.
void Snap(Vertex (&c)[4], bool testX, bool testY, bool quick) {
  auto onWhole = [&](float value) {
    float fraction = Fraction(value);
    return quick ? fraction < 0.0001f : (fraction < 0.001f || fraction > 0.999f);
  };
  // c[0] top-left, c[1] top-right, c[2] bottom-left.
  if (testX && (std::fabs(c[0].x - c[2].x) < 0.01f || std::fabs(c[0].x - c[1].x) < 0.01f) &&
      onWhole(c[0].x)) {
    for (Vertex& v : c) v.x -= 0.5f;
  }
  if (testY && (std::fabs(c[0].y - c[2].y) < 0.01f || std::fabs(c[0].y - c[1].y) < 0.01f) &&
      onWhole(c[0].y)) {
    for (Vertex& v : c) v.y -= 0.5f;
  }
}

}  // namespace

int DrawImageOnDevice(ImageRecord* record, int x, int y, int transparent) {
  if (!BlendModeDraws()) return 0;
  bool inside = Inside(static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(x) + record->width, static_cast<float>(y) + record->height);
  DrawPlaced(record, static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, 1.0f, 1.0f, inside,
             transparent, true);
  return 0;
}

int DrawImageStretchedOnDevice(ImageRecord* record, float left, float top, float right,
                               float bottom, int transparent, bool exactPixel) {
  if (ClampedDrawInt(right - left) == 0 || ClampedDrawInt(bottom - top) == 0) return -1;
  if (!BlendModeDraws()) return 0;
  float factorX = (right - left) / static_cast<float>(record->width);
  float factorY = (bottom - top) / static_cast<float>(record->height);
  bool inside = Inside(std::fmin(left, right), std::fmin(top, bottom), std::fmax(left, right),
                       std::fmax(top, bottom));
  DrawPlaced(record, left - 0.5f, top - 0.5f, factorX, factorY, inside, transparent, exactPixel);
  return 0;
}

int DrawImageCentredOnDevice(ImageRecord* record, float px, float py, double scale, double angle,
                             int transparent, int mirror) {
  if (scale == 0.0) return -1;
  if (!BlendModeDraws()) return 0;
  const float sf = static_cast<float>(scale);
  const int w = record->width, h = record->height;
  const bool wEven = w % 2 == 0, hEven = h % 2 == 0;
  const bool whole = NearWhole(px) && NearWhole(py);
  float hx = w * 0.5f, hy = h * 0.5f, x = px, y = py;
  bool quick = false;
  if (whole && scale == 1.0) {
    if (wEven && hEven) {
      hx = static_cast<float>(w / 2);
      hy = static_cast<float>(h / 2);
      x = px - 0.5f;
      y = py - 0.5f;
    } else if (!wEven && !hEven) {
      quick = true;
    } else {
      if (wEven) hx -= 0.5f;
      if (hEven) hy -= 0.5f;
    }
  } else if (whole) {
    x = px - 0.5f;
    y = py - 0.5f;
    quick = true;
  }
  quick = quick && record->pieceCount == 1;
  const bool nearRight = whole && angle != 0.0 && (!wEven || !hEven) && NearRightAngle(angle);
  const bool testX = !whole || (nearRight && !wEven);
  const bool testY = !whole || (nearRight && !hEven);
  const float sine = std::sin(static_cast<float>(angle)), cosine = std::cos(static_cast<float>(angle));
  const float m = mirror ? -1.0f : 1.0f;
  for (int i = 0; i < record->pieceCount; ++i) {
    const DrawPiece& piece = record->pieces[i];
    ApplyTexturedState(record->textureSet, piece.tile->texture, transparent, false);
    Vertex c[4];
    for (int k = 0; k < 4; ++k) {
      float dx = m * sf * (piece.corner[k].x - hx), dy = sf * (piece.corner[k].y - hy);
      c[k] = Vertex{x + cosine * dx - sine * dy, y + sine * dx + cosine * dy, piece.corner[k].u,
                    piece.corner[k].v};
    }
    Snap(c, testX, testY, quick);
    WriteQuad(c);
  }
  return 0;
}

int DrawImageQuadOnDevice(ImageRecord* record, const float (&corners)[4][2], int transparent) {
  if (!BlendModeDraws()) return 0;
  // corners: top-left, top-right, bottom-right, bottom-left, as given.
  const float w = static_cast<float>(record->width), h = static_cast<float>(record->height);
  auto place = [&](float s, float t) {
    float topX = corners[0][0] + (corners[1][0] - corners[0][0]) * s;
    float topY = corners[0][1] + (corners[1][1] - corners[0][1]) * s;
    float bottomX = corners[3][0] + (corners[2][0] - corners[3][0]) * s;
    float bottomY = corners[3][1] + (corners[2][1] - corners[3][1]) * s;
    return Vertex{topX + (bottomX - topX) * t, topY + (bottomY - topY) * t, 0.0f, 0.0f};
  };
  for (int i = 0; i < record->pieceCount; ++i) {
    const DrawPiece& piece = record->pieces[i];
    ApplyTexturedState(record->textureSet, piece.tile->texture, transparent, false);
    Vertex c[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = place(piece.corner[k].x / w, piece.corner[k].y / h);
      c[k].u = piece.corner[k].u;
      c[k].v = piece.corner[k].v;
    }
    WriteQuad(c);
  }
  return 0;
}

}  // namespace tesra::graphics
