// The pipeline state of the OpenGL device and drawing: render targets,
// viewport and scissor as one clip rectangle, clears, render, sampler and
// texture-stage states, and the draw call. Pre-transformed vertices are
// placed so that the device's pixel centre (x, y) is GL's (x + 0.5,
// y + 0.5); the texture stages become a fragment shader per combination
// that is used (alpha test as a discard, flat shading from the first
// vertex).
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "engine/platform/gl/gl_device.h"

namespace tesra::platform::gl {

namespace {

// These numbers repeat the layout(location = N) values in kVertexShader, and the vertex array
// setup and the constant attributes use them too, so a change must be made in both places.
constexpr GLuint kPosition = 0, kDiffuse = 1, kSpecular = 2, kTex0 = 3, kTex1 = 4;

// SHADE is a placeholder that ProgramFor replaces before compiling. targetScale is 2 / target
// size: on a target 640 wide, x = 0 gives 0.5 * 2 / 640 - 1, which is window position 0.5, the
// centre of the first pixel. Y is not flipped, so the device's top row is GL's row 0, and scissor
// rectangles can use top as their y directly. Multiplying by w is undone by GL's divide, which
// leaves the position alone but makes the interpolation perspective-correct; an rhw of 0 or less
// counts as w = 1.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inDiffuse;
layout(location = 2) in vec4 inSpecular;
layout(location = 3) in vec2 inTex0;
layout(location = 4) in vec2 inTex1;
uniform vec2 targetScale;
SHADE out vec4 diffuse;
out vec2 tex0;
out vec2 tex1;
void main() {
  // rhw is 1 / w: perspective-correct interpolation as the device does it.
  float w = inPosition.w > 0.0 ? 1.0 / inPosition.w : 1.0;
  vec2 ndc = (inPosition.xy + 0.5) * targetScale - 1.0;
  gl_Position = vec4(ndc, inPosition.z * 2.0 - 1.0, 1.0) * w;
  diffuse = inDiffuse;
  tex0 = inTex0;
  tex1 = inTex1;
}
)";

// Builds the GLSL expression for one stage argument. Replication is applied before the complement,
// so a stage 0 texture argument with both flags becomes "(vec4(1.0) - vec4(t0.a))". The brackets
// let the caller append .rgb or .a to the result.
std::string Argument(uint32_t arg, int stage) {
  std::string value;
  switch (arg & ArgSourceMask) {
    case ArgTexture: value = stage == 0 ? "t0" : "t1"; break;
    case ArgCurrent: value = "current"; break;
    // Sources other than texture and current read the interpolated diffuse colour.
    default: value = "diffuse"; break;
  }
  if (arg & ArgAlphaReplicate) value = "vec4(" + value + ".a)";
  if (arg & ArgComplement) value = "(vec4(1.0) - " + value + ")";
  return value;
}

// One stage: "current" becomes what its colour and alpha operations make.
std::string StageCode(const uint32_t* s, int stage) {
  uint32_t colorOp = s[StageColorOp], alphaOp = s[StageAlphaOp];
  // A disabled colour operation switches off the whole stage, its alpha operation included.
  if (colorOp == OpDisable) return "";
  // Both arguments are built as text first and the operation picks or joins them; part limits the
  // result to the colour or the alpha channels.
  auto op = [&](uint32_t code, uint32_t arg1, uint32_t arg2, const char* part) {
    std::string a = Argument(arg1, stage) + part, b = Argument(arg2, stage) + part;
    switch (code) {
      case OpSelectArg1: return a;
      case OpSelectArg2: return b;
      case OpModulate: return a + " * " + b;
      // An operation not listed, and OpDisable as the alpha operation, leaves that part of current
      // as it was.
      default: return std::string("current") + part;
    }
  };
  // Colour and alpha go into one assignment, so both read the value current had before the stage.
  // With the default states stage 0 gives "current = vec4(t0.rgb * current.rgb, t0.a);".
  return "  current = vec4(" + op(colorOp, s[StageColorArg1], s[StageColorArg2], ".rgb") + ", " +
         op(alphaOp, s[StageAlphaArg1], s[StageAlphaArg2], ".a") + ");\n";
}

// Gives null for CmpAlways and for unknown values, which means that no test is written. CmpNever
// has no operator either, so FragmentShader handles it before calling this.
const char* Comparison(uint32_t func) {
  switch (func) {
    case CmpLess: return "<";
    case CmpEqual: return "==";
    case CmpLessEqual: return "<=";
    case CmpGreater: return ">";
    case CmpNotEqual: return "!=";
    case CmpGreaterEqual: return ">=";
    default: return nullptr;
  }
}

// Writes the whole fragment shader for a key. Whatever changes this text must be part of
// ProgramKey, because ProgramFor reuses a program when the keys are equal; the alpha reference is
// a uniform and so needs no variant of its own.
std::string FragmentShader(const ProgramKey& key) {
  std::string code = "#version 330 core\n";
  code += key.flat ? "flat in vec4 diffuse;\n" : "in vec4 diffuse;\n";
  code += "in vec2 tex0;\nin vec2 tex1;\nuniform sampler2D texture0;\nuniform sampler2D texture1;\n";
  code += "uniform float alphaRef;\nout vec4 fragColour;\nvoid main() {\n";
  code += "  vec4 t0 = texture(texture0, tex0);\n";
  // Stage 0 has no stage before it, so its "current" is the diffuse colour. With stage 0 disabled
  // this is also the final colour.
  code += "  vec4 current = diffuse;\n";
  code += StageCode(key.stage[0], 0);
  // The first disabled stage ends the chain, so stage 1 counts only while stage 0 is enabled.
  if (key.stage[0][StageColorOp] != OpDisable && key.stage[1][StageColorOp] != OpDisable) {
    code += "  vec4 t1 = texture(texture1, tex1);\n";
    code += StageCode(key.stage[1], 1);
  }
  if (key.alphaFunc == CmpNever) {
    code += "  discard;\n";
  } else if (const char* compare = Comparison(key.alphaFunc)) {
    // The test compares the alpha as the device holds it, 0 to 255.
    code += std::string("  if (!(floor(current.a * 255.0 + 0.5) ") + compare + " alphaRef)) discard;\n";
  }
  code += "  fragColour = current;\n}\n";
  return code;
}

// Returns 0 when the source does not compile, with the shader object already deleted, so the
// caller has nothing to release in that case.
GLuint Compile(GLenum kind, const std::string& source) {
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Finds the program for the current stage, alpha test and shade states, or builds and keeps a new
// one. A null result is not stored, so a later call with the same states tries to compile again. A
// newly built program is left in use, and boundProgram records that.
Program* ProgramFor(GlDevice* device) {
  // Zeroing the key first gives the comparison below defined values in every field.
  ProgramKey key{};
  for (int stage = 0; stage < 2; ++stage) {
    for (int state = 0; state < TextureStageStateCount; ++state)
      key.stage[stage][state] = device->stageState[stage][state];
  }
  // With the test off the comparison function is folded to CmpAlways, so states that differ only
  // in an unused function share one program.
  key.alphaFunc = device->renderState[RenderStateAlphaTestEnable]
                      ? device->renderState[RenderStateAlphaFunc]
                      : CmpAlways;
  key.flat = device->renderState[RenderStateShadeMode] == ShadeFlat;
  for (Program& program : device->programs) {
    if (program.key == key) return &program;
  }
  std::string vertexSource = kVertexShader;
  // The 5 is the length of "SHADE". The qualifier must match the one FragmentShader writes for
  // diffuse, or the two shaders disagree on that variable and may not link.
  vertexSource.replace(vertexSource.find("SHADE"), 5, key.flat ? "flat" : "");
  GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource);
  GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentShader(key));
  GLuint name = 0;
  if (vertex && fragment) {
    name = glCreateProgram();
    glAttachShader(name, vertex);
    glAttachShader(name, fragment);
    glLinkProgram(name);
    GLint linked = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    if (!linked) {
      glDeleteProgram(name);
      name = 0;
    }
  }
  // The linked program keeps what it needs. GL only marks an attached shader for deletion here and
  // frees it together with the program.
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  if (!name) return nullptr;
  // glUniform1i writes to the program in use, so this must come before the sampler uniforms are
  // set. Their values, texture units 0 and 1, stay with the program from then on.
  glUseProgram(name);
  device->boundProgram = name;
  glUniform1i(glGetUniformLocation(name, "texture0"), 0);
  glUniform1i(glGetUniformLocation(name, "texture1"), 1);
  // NaN compares unequal to every number, itself included, so the first draw with this program
  // finds its cached scale and alpha reference different and uploads them.
  constexpr GLfloat unset = std::numeric_limits<GLfloat>::quiet_NaN();
  device->programs.push_back(Program{key, name, glGetUniformLocation(name, "targetScale"),
                                     glGetUniformLocation(name, "alphaRef"), unset, unset, unset});
  // The caller replaces device->program with this pointer after each call, so no older pointer
  // into the container is used once it has grown.
  return &device->programs.back();
}

// Values not listed, along with BlendOne, become GL_ONE.
GLenum BlendFactor(uint32_t factor) {
  switch (factor) {
    case BlendZero: return GL_ZERO;
    case BlendSrcColor: return GL_SRC_COLOR;
    case BlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendSrcAlpha: return GL_SRC_ALPHA;
    case BlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendDestAlpha: return GL_DST_ALPHA;
    case BlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendDestColor: return GL_DST_COLOR;
    case BlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendEquation(uint32_t op) {
  switch (op) {
    case BlendOpSubtract: return GL_FUNC_SUBTRACT;
    case BlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOpMin: return GL_MIN;
    case BlendOpMax: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum DepthFunction(uint32_t func) {
  switch (func) {
    case CmpNever: return GL_NEVER;
    case CmpLess: return GL_LESS;
    case CmpEqual: return GL_EQUAL;
    case CmpLessEqual: return GL_LEQUAL;
    case CmpGreater: return GL_GREATER;
    case CmpNotEqual: return GL_NOTEQUAL;
    case CmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLint AddressMode(uint32_t mode) {
  switch (mode) {
    case AddressMirror: return GL_MIRRORED_REPEAT;
    case AddressClamp: return GL_CLAMP_TO_EDGE;
    case AddressBorder: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// Sends all settings of one stage to its sampler object, which takes precedence over the filter
// and wrap parameters stored in the texture bound to the same unit.
void ApplySampler(GlDevice* device, int stage) {
  const uint32_t* s = device->sampler[stage].value;
  GLuint sampler = device->samplerObject[stage];
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(s[SamplerAddressU]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(s[SamplerAddressV]));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                      s[SamplerMagFilter] >= FilterLinear ? GL_LINEAR : GL_NEAREST);
  // GL joins the minification and mip filters in one value. A linear minification filter with a
  // point mip filter gives GL_LINEAR_MIPMAP_NEAREST; with FilterNone neither condition below holds
  // and mip levels are not read.
  bool minLinear = s[SamplerMinFilter] >= FilterLinear;
  GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
  if (s[SamplerMipFilter] == FilterPoint)
    min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (s[SamplerMipFilter] >= FilterLinear)
    min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
  if (device->hasAnisotropy) {
    // The value goes back to 1 whenever the filter is not anisotropic, since the sampler object
    // would otherwise keep an earlier one.
    float anisotropy = 1.0f;
    if (s[SamplerMinFilter] == FilterAnisotropic) {
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // requires. With a limit of 8, a request for 16 gives 8 and a request for 0 gives 1.
      anisotropy = static_cast<float>(std::clamp<uint32_t>(s[SamplerMaxAnisotropy], 1,
                                                           std::max(1, device->caps.maxAnisotropy)));
    }
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
  }
  device->samplerDirty[stage] = false;
}

// Sends the blend states together, so changing factors, operation and enable flag between two
// draws costs one update. While blending is off the factors are left alone; turning it on marks
// the state dirty again and sends them then.
void ApplyBlend(GlDevice* device) {
  const uint32_t* r = device->renderState;
  if (r[RenderStateAlphaBlendEnable]) {
    glEnable(GL_BLEND);
    glBlendFunc(BlendFactor(r[RenderStateSrcBlend]), BlendFactor(r[RenderStateDestBlend]));
    glBlendEquation(BlendEquation(r[RenderStateBlendOp]));
  } else {
    glDisable(GL_BLEND);
  }
  device->blendDirty = false;
}

void ApplyCull(uint32_t mode) {
  // Device coordinates run downward and GL's upward, so the device's
  // clockwise is GL's counter-clockwise (GL's front faces).
  if (mode == CullClockwise || mode == CullCounterClockwise) {
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(mode == CullClockwise ? GL_FRONT : GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
}

// Rectangles that do not overlap give an empty result instead of a negative size, which glScissor
// rejects. Spans 0 to 100 and 200 to 300 give left 200 and right 100, and right is then raised to
// 200.
WindowRect Intersect(const WindowRect& a, const WindowRect& b) {
  WindowRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

WindowRect ViewportRect(const GlDevice* device) {
  const DeviceViewport& v = device->viewport;
  return WindowRect{v.x, v.y, v.x + v.width, v.y + v.height};
}

// Five triangles need 15 vertices as a list but 7 as a strip or fan. An unknown type gives 0,
// which DrawPrimitive turns into an error when primitives were asked for.
int VertexCount(PrimitiveType type, int primitives) {
  switch (type) {
    case PrimitivePointList: return primitives;
    case PrimitiveLineList: return primitives * 2;
    case PrimitiveLineStrip: return primitives + 1;
    case PrimitiveTriangleList: return primitives * 3;
    case PrimitiveTriangleStrip:
    case PrimitiveTriangleFan: return primitives + 2;
    default: return 0;
  }
}

// The default covers triangle lists; unknown types do not get here, as DrawPrimitive has already
// returned for their vertex count of 0.
GLenum Mode(PrimitiveType type) {
  switch (type) {
    case PrimitivePointList: return GL_POINTS;
    case PrimitiveLineList: return GL_LINES;
    case PrimitiveLineStrip: return GL_LINE_STRIP;
    case PrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// The smallest stride that holds the layout: 16 bytes of position, 4 for each colour and 8 for
// each texture coordinate set, whose count is in bits 8 to 11. Diffuse and one set make 16 + 4 + 8
// = 28. The order of the parts must agree with the offsets in BindVertexArray.
int VertexSize(uint32_t layout) {
  int size = 16;
  if (layout & VertexDiffuse) size += 4;
  if (layout & VertexSpecular) size += 4;
  size += 8 * static_cast<int>((layout >> 8) & 0xF);
  return size;
}

// The device's defaults for every state it knows.
void DefaultStates(GlDevice* device) {
  // These writes go straight to the stored states and do not reach GL. SetUpPipeline has to bring
  // GL in line afterwards, because SetRenderState skips a value that equals the stored one.
  uint32_t* r = device->renderState;
  r[RenderStateZEnable] = 0;
  r[RenderStateFillMode] = FillSolid;
  r[RenderStateShadeMode] = ShadeGouraud;
  r[RenderStateZWriteEnable] = 1;
  r[RenderStateAlphaTestEnable] = 0;
  r[RenderStateSrcBlend] = BlendOne;
  r[RenderStateDestBlend] = BlendZero;
  r[RenderStateCullMode] = CullCounterClockwise;
  r[RenderStateZFunc] = CmpLessEqual;
  r[RenderStateAlphaRef] = 0;
  r[RenderStateAlphaFunc] = CmpAlways;
  r[RenderStateDitherEnable] = 0;
  r[RenderStateAlphaBlendEnable] = 0;
  r[RenderStateFogEnable] = 0;
  r[RenderStateLighting] = 1;
  r[RenderStateBlendOp] = BlendOpAdd;
  r[RenderStateScissorTestEnable] = 0;
  for (int stage = 0; stage < 2; ++stage) {
    uint32_t* s = device->stageState[stage];
    s[StageColorOp] = stage == 0 ? OpModulate : OpDisable;
    s[StageColorArg1] = ArgTexture;
    s[StageColorArg2] = ArgCurrent;
    // By default the colour is texture times diffuse, while alpha comes from the texture alone.
    s[StageAlphaOp] = stage == 0 ? OpSelectArg1 : OpDisable;
    s[StageAlphaArg1] = ArgTexture;
    s[StageAlphaArg2] = ArgCurrent;
  }
  for (SamplerSettings& sampler : device->sampler) {
    sampler.value[SamplerAddressU] = sampler.value[SamplerAddressV] = AddressWrap;
    sampler.value[SamplerMagFilter] = sampler.value[SamplerMinFilter] = FilterPoint;
    sampler.value[SamplerMipFilter] = FilterNone;
    sampler.value[SamplerMaxAnisotropy] = 1;
  }
}

// Room for this many bytes of vertices before the ring wraps; a draw larger
// than the ring makes it larger.
constexpr size_t kRingBytes = size_t{4} << 20;

// The vertex array for the layout and stride, made (or, when every slot is
// taken, the last one pointed anew) on first use, bound.
void BindVertexArray(GlDevice* device, uint32_t layout, int stride) {
  VertexArray* found = nullptr;
  for (int i = 0; i < device->vertexArrayCount; ++i) {
    VertexArray& va = device->vertexArrays[i];
    if (va.layout == layout && va.stride == stride) found = &va;
  }
  bool fresh = !found;
  if (fresh) {
    if (device->vertexArrayCount < kVertexArrays) {
      found = &device->vertexArrays[device->vertexArrayCount++];
      glGenVertexArrays(1, &found->name);
    } else {
      // The last slot keeps its vertex array name and gets a new layout and stride, so its
      // attributes are all set again below.
      found = &device->vertexArrays[kVertexArrays - 1];
    }
    found->layout = layout;
    found->stride = stride;
  }
  if (device->boundVertexArray != found->name) {
    glBindVertexArray(found->name);
    device->boundVertexArray = found->name;
  }
  // The vertex array remembers its attribute setup, so one found in the table needs no more than
  // the bind.
  if (!fresh) return;
  // Attributes the layout lacks read the constants set up with the
  // pipeline: white diffuse, no specular, texture coordinates 0.
  uintptr_t offset = 0;
  glEnableVertexAttribArray(kPosition);
  // The pointer records the buffer bound to GL_ARRAY_BUFFER at this moment, which must be the
  // ring. Offsets count from the ring's start; the draw selects its place in the ring by vertex
  // index.
  glVertexAttribPointer(kPosition, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  offset += 16;
  // Colours are 0xAARRGGBB words: bytes B, G, R, A in memory.
  if (layout & VertexDiffuse) {
    glEnableVertexAttribArray(kDiffuse);
    glVertexAttribPointer(kDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offset));
    offset += 4;
  } else {
    // A reused slot may still have this attribute enabled from its former layout, so lacking
    // attributes are switched off explicitly.
    glDisableVertexAttribArray(kDiffuse);
  }
  if (layout & VertexSpecular) {
    glEnableVertexAttribArray(kSpecular);
    glVertexAttribPointer(kSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offset));
    offset += 4;
  } else {
    glDisableVertexAttribArray(kSpecular);
  }
  int sets = static_cast<int>((layout >> 8) & 0xF);
  // The shader takes two sets. Further ones count towards the stride but are not read.
  for (int set = 0; set < 2; ++set) {
    GLuint location = set == 0 ? kTex0 : kTex1;
    if (set < sets) {
      glEnableVertexAttribArray(location);
      glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
      offset += 8;
    } else {
      glDisableVertexAttribArray(location);
    }
  }
}

// Copies the vertices into the ring at a multiple of the stride and gives
// the index of the first of them; -1 when the driver refuses the buffer.
GLint PutVertices(GlDevice* device, const void* vertices, size_t bytes, int stride) {
  size_t size = static_cast<size_t>(stride);
  // Rounds the used bytes up to a whole vertex. With 100 bytes used and a stride of 28, first is
  // 127 / 28 = 4 and the data starts at byte 112, so glDrawArrays can address it by index without
  // new attribute pointers.
  size_t first = (device->ringUsed + size - 1) / size;
  if (first * size + bytes > device->ringSize) {
    // Full: new storage for the ring; draws still reading the old one keep it.
    device->ringSize = std::max(device->ringSize, bytes);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(device->ringSize), nullptr, GL_STREAM_DRAW);
    first = 0;
  }
  size_t offset = first * size;
  // The unsynchronised mapping does not wait for the GPU. That relies on this range lying beyond
  // ringUsed, where no draw has read since the storage was last renewed; reusing earlier bytes
  // without new storage would break draws in flight.
  void* into = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
  if (!into) return -1;
  memcpy(into, vertices, bytes);
  // GL returns false when the contents were lost while mapped, so the vertices cannot be drawn.
  // ringUsed has not moved yet, and the next call starts from the same place.
  if (!glUnmapBuffer(GL_ARRAY_BUFFER)) return -1;
  device->ringUsed = offset + bytes;
  return static_cast<GLint>(first);
}

// A new target starts with viewport and scissor covering all of it. device->target must be set
// before this is called.
void SetTargetViewport(GlDevice* device) {
  device->viewport = DeviceViewport{0,    0,   device->target->width, device->target->height,
                                    0.0f, 1.0f};
  device->scissor = WindowRect{0, 0, device->target->width, device->target->height};
  device->clipDirty = true;
}

}  // namespace

// For code that binds a texture behind this cache's back: the next draw then binds stage 0 again.
// Clearing stage 0 is enough for binds made on unit 0, which DrawPrimitive leaves active.
void ForgetTextureBinding(GlDevice* device) { device->boundTexture[0] = kUnknownBinding; }

void ApplyClip(GlDevice* device) {
  WindowRect clip = ViewportRect(device);
  if (device->renderState[RenderStateScissorTestEnable]) clip = Intersect(clip, device->scissor);
  // The shader maps vertices against the whole target, so GL's viewport must cover the whole
  // target as well. The device's viewport limits drawing through the scissor and does not move or
  // scale vertices.
  glViewport(0, 0, device->target->width, device->target->height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  device->clipDirty = false;
}

// Needs a current GL context and a back buffer whose size is known, since the viewport is taken
// from it at the end. The default states come first because the sampler, cull and blend calls
// below read them.
bool SetUpPipeline(GlDevice* device) {
  DefaultStates(device);
  // The array buffer stays bound for the device's life.
  glGenBuffers(1, &device->vertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, device->vertexBuffer);
  device->ringSize = kRingBytes;
  device->ringUsed = 0;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(device->ringSize), nullptr, GL_STREAM_DRAW);
  // Constant attribute values belong to the context and not to a vertex array, so setting them
  // once serves all layouts.
  glVertexAttrib4f(kDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
  glVertexAttrib4f(kSpecular, 0.0f, 0.0f, 0.0f, 0.0f);
  glVertexAttrib2f(kTex0, 0.0f, 0.0f);
  glVertexAttrib2f(kTex1, 0.0f, 0.0f);
  device->boundTexture[0] = device->boundTexture[1] = 0;
  glActiveTexture(GL_TEXTURE0);
  glGenSamplers(kTextureStages, device->samplerObject);
  for (int stage = 0; stage < kTextureStages; ++stage) {
    ApplySampler(device, stage);
    glBindSampler(static_cast<GLuint>(stage), device->samplerObject[stage]);
  }
  // The device's first vertex gives a flat triangle its colour; colours
  // are written as they are, without dithering.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // From here to ApplyBlend, GL is given the values DefaultStates stored. A changed default must
  // be changed here too, or the stored state and GL drift apart.
  glDisable(GL_DITHER);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  ApplyCull(device->renderState[RenderStateCullMode]);
  ApplyBlend(device);
  // Rows are packed without padding. A 16-bit row 3 pixels wide is 6 bytes, while GL's default
  // alignment of 4 would step 8.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  device->vertexFormat = VertexXyzRhw;
  device->programDirty = true;
  device->target = &device->backBuffer;
  SetTargetViewport(device);
  return glGetError() == GL_NO_ERROR;
}

void ReleasePipeline(GlDevice* device) {
  for (Program& program : device->programs) glDeleteProgram(program.name);
  device->programs.clear();
  glDeleteSamplers(kTextureStages, device->samplerObject);
  glDeleteBuffers(1, &device->vertexBuffer);
  for (int i = 0; i < device->vertexArrayCount; ++i) glDeleteVertexArrays(1, &device->vertexArrays[i].name);
  // Slots from the count upward are taken as empty, so BindVertexArray no longer finds the deleted
  // names.
  device->vertexArrayCount = 0;
}


int32_t SetRenderTarget(GlDevice* device, GlSurface* colour, GlSurface* depth) {
  Count(device);
  GLuint framebuffer = FramebufferOf(colour);
  // A surface without a framebuffer, or a depth surface of another kind, is refused before any
  // binding or state changes.
  if (!framebuffer || (depth && depth->kind != SurfaceKind::Depth)) return DeviceErrorInvalidCall;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  GLuint depthBuffer = depth ? depth->renderbuffer : 0;
  // The depth attachment belongs to the colour surface's framebuffer, so it is remembered there
  // and changed only when it differs. Without a depth surface, renderbuffer 0 detaches the old
  // one.
  if (colour->attachedDepth != depthBuffer) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    colour->attachedDepth = depthBuffer;
  }
  device->target = colour;
  device->depth = depth;
  SetTargetViewport(device);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? DeviceOk
                                                                             : DeviceErrorInvalidCall;
}

// The rectangle must lie within the current target, though it may be empty. The depth range is
// tested in negated form so that NaN, which fails every comparison, is refused as well.
int32_t SetViewport(GlDevice* device, const DeviceViewport& viewport) {
  Count(device);
  if (viewport.x < 0 || viewport.y < 0 || viewport.width < 0 || viewport.height < 0 ||
      viewport.x + viewport.width > device->target->width ||
      viewport.y + viewport.height > device->target->height ||
      !(viewport.minZ >= 0.0f && viewport.minZ <= viewport.maxZ && viewport.maxZ <= 1.0f)) {
    return DeviceErrorInvalidCall;
  }
  device->viewport = viewport;
  device->clipDirty = true;
  return DeviceOk;
}

void SetScissorRect(GlDevice* device, const WindowRect& rect) {
  Count(device);
  // Kept as given, even outside the target. ApplyClip intersects it with the viewport, and only
  // while the scissor test state is on.
  device->scissor = rect;
  device->clipDirty = true;
}

// Clears the given rectangles, or the whole viewport when there are none, each cut to the
// viewport. The device's scissor rectangle plays no part here.
int32_t Clear(GlDevice* device, int rectCount, const WindowRect* rects, uint32_t flags,
              uint32_t color, float z, uint32_t) {
  Count(device);
  GLbitfield mask = 0;
  if (flags & ClearTarget) {
    GLfloat colour[4];
    ClearColourFor(device->target->format, color, colour);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & ClearZBuffer) && device->depth) {
    glClearDepth(z);
    // glClear obeys the depth mask, so depth writes are turned on for the clear; the mask is set
    // back from the stored state afterwards.
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  // Nothing is left to clear when only stencil was asked for, or depth without a depth surface.
  // That counts as success, while flags beyond the three known ones are an error.
  if (!mask)
    return flags & ~(ClearTarget | ClearZBuffer | ClearStencil) ? DeviceErrorInvalidCall : DeviceOk;
  WindowRect viewport = ViewportRect(device);
  glEnable(GL_SCISSOR_TEST);
  int count = rectCount > 0 && rects ? rectCount : 1;
  for (int i = 0; i < count; ++i) {
    // A rectangle from (-10, 0) to (50, 50) in a 640 by 480 viewport becomes (0, 0) to (50, 50).
    WindowRect area = rectCount > 0 && rects ? Intersect(rects[i], viewport) : viewport;
    if (area.right <= area.left || area.bottom <= area.top) continue;
    glScissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
    glClear(mask);
  }
  glDepthMask(device->renderState[RenderStateZWriteEnable] ? GL_TRUE : GL_FALSE);
  // The loop has overwritten GL's scissor rectangle, so the next draw must set its own again.
  device->clipDirty = true;
  return glGetError() == GL_NO_ERROR ? DeviceOk : DeviceErrorInvalidCall;
}

// Some states go to GL at once; others mark a group dirty for DrawPrimitive to apply. Equal values
// are dropped, so GL state changed elsewhere must be put back to match renderState, as Clear does
// with the depth mask.
void SetRenderState(GlDevice* device, RenderState state, uint32_t value) {
  Count(device);
  if (state < 0 || state >= RenderStateCount || device->renderState[state] == value) return;
  device->renderState[state] = value;
  switch (state) {
    case RenderStateZEnable:
      if (value) glEnable(GL_DEPTH_TEST);
      else glDisable(GL_DEPTH_TEST);
      break;
    case RenderStateFillMode:
      glPolygonMode(GL_FRONT_AND_BACK, value == FillPoint       ? GL_POINT
                                       : value == FillWireframe ? GL_LINE
                                                                : GL_FILL);
      break;
    case RenderStateZWriteEnable: glDepthMask(value ? GL_TRUE : GL_FALSE); break;
    case RenderStateZFunc: glDepthFunc(DepthFunction(value)); break;
    case RenderStateCullMode: ApplyCull(value); break;
    case RenderStateDitherEnable:
      if (value) glEnable(GL_DITHER);
      else glDisable(GL_DITHER);
      break;
    case RenderStateShadeMode:
    case RenderStateAlphaTestEnable:
    case RenderStateAlphaFunc: device->programDirty = true; break;
    case RenderStateSrcBlend:
    case RenderStateDestBlend:
    case RenderStateBlendOp:
    case RenderStateAlphaBlendEnable: device->blendDirty = true; break;
    case RenderStateScissorTestEnable: device->clipDirty = true; break;
    // The alpha reference also ends up here: DrawPrimitive reads it from the stored states on each
    // draw.
    default: break;  // fog and lighting do not touch pre-transformed 2D vertices
  }
}

void SetSamplerState(GlDevice* device, int stage, SamplerState state, uint32_t value) {
  Count(device);
  if (stage < 0 || stage >= kTextureStages || state < 0 || state >= SamplerStateCount ||
      device->sampler[stage].value[state] == value)
    return;
  device->sampler[stage].value[state] = value;
  device->samplerDirty[stage] = true;
}

void SetTextureStageState(GlDevice* device, int stage, TextureStageState state, uint32_t value) {
  Count(device);
  if (stage < 0 || stage >= kTextureStages || state < 0 || state >= TextureStageStateCount) return;
  // Stages from 2 upward are accepted without effect, as the shader has two.
  if (stage < 2 && device->stageState[stage][state] != value) {
    device->stageState[stage][state] = value;
    device->programDirty = true;
  }
}

void SetTexture(GlDevice* device, int stage, GlTexture* texture) {
  Count(device);
  if (stage < 0 || stage >= kTextureStages) return;
  // The bind waits for the next draw, which reads the name through this pointer, so the texture
  // must stay alive until another one or null is set.
  device->texture[stage] = texture;
}

void SetVertexFormat(GlDevice* device, uint32_t layout) {
  Count(device);
  device->vertexFormat = layout;
}

int32_t DrawPrimitive(GlDevice* device, PrimitiveType type, int primitiveCount,
                      const void* vertices, int stride) {
  Count(device);
  device->counts.draws += 1;
  uint32_t layout = device->vertexFormat;
  int vertexCount = VertexCount(type, primitiveCount);
  // The stride may exceed the layout's size but not fall below it, or attributes would run into
  // the next vertex.
  if (!(layout & VertexXyzRhw) || !vertices || stride < VertexSize(layout) || primitiveCount < 0 ||
      (primitiveCount > 0 && vertexCount <= 0)) {
    return DeviceErrorInvalidCall;
  }
  if (vertexCount == 0) return DeviceOk;
  // The dirty flag does not mean a new program: ProgramFor may find that the states lead back to
  // one it already has.
  if (device->programDirty || !device->program) {
    device->program = ProgramFor(device);
    device->programDirty = false;
  }
  Program* program = device->program;
  if (!program) return DeviceErrorInvalidCall;
  // Only what changed since the last draw goes to the driver.
  if (device->boundProgram != program->name) {
    glUseProgram(program->name);
    device->boundProgram = program->name;
  }
  GLfloat scaleX = 2.0f / static_cast<float>(device->target->width);
  GLfloat scaleY = 2.0f / static_cast<float>(device->target->height);
  // Uniform values are stored in the program, so the cached copies are too. The program must
  // already be in use here, as glUniform2f writes to that one.
  if (program->scaleX != scaleX || program->scaleY != scaleY) {
    glUniform2f(program->targetScale, scaleX, scaleY);
    program->scaleX = scaleX;
    program->scaleY = scaleY;
  }
  GLfloat alphaRef = static_cast<float>(device->renderState[RenderStateAlphaRef] & 0xFF);
  if (program->alphaRefValue != alphaRef) {
    glUniform1f(program->alphaRef, alphaRef);
    program->alphaRefValue = alphaRef;
  }
  if (device->blendDirty) ApplyBlend(device);
  if (device->clipDirty) ApplyClip(device);
  for (int stage = 0; stage < 2; ++stage) {
    if (device->samplerDirty[stage]) ApplySampler(device, stage);
    GLuint name = device->texture[stage] ? device->texture[stage]->name : 0;
    // Skips just the bind; a dirty sampler has been applied already.
    if (device->boundTexture[stage] == name) continue;
    if (stage != 0) glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    glBindTexture(GL_TEXTURE_2D, name);
    // Unit 0 is made active again so that texture binds elsewhere land on the unit
    // ForgetTextureBinding covers.
    if (stage != 0) glActiveTexture(GL_TEXTURE0);
    device->boundTexture[stage] = name;
  }

  BindVertexArray(device, layout, stride);
  // The vertices are copied before the call returns, so the caller may reuse its memory at once.
  // Both factors are widened first so that the product is not computed in int.
  GLint first = PutVertices(device, vertices, static_cast<size_t>(vertexCount) * static_cast<size_t>(stride),
                            stride);
  if (first < 0) return DeviceErrorInvalidCall;
  glDrawArrays(Mode(type), first, vertexCount);
  return DeviceOk;
}

}  // namespace tesra::platform::gl
