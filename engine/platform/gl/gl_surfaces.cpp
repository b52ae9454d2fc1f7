// Surfaces and textures of the OpenGL device and the copies between them:
// depth buffers and render targets as renderbuffers, system-memory surfaces
// as plain memory, textures whose lockable levels keep a copy of what was
// written (as a managed texture does), stretch copies through framebuffer
// blits, uploads, read-backs and colour fills.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/platform/gl/gl_device.h"

namespace tesra::platform::gl {

namespace {

// Rectangles here are half-open: right and bottom are one past the last pixel, so the full extent
// of a 4 by 4 surface is 0, 0, 4, 4.
WindowRect Whole(const GlSurface* surface) {
  return WindowRect{0, 0, surface->width, surface->height};
}

// An empty or inverted rectangle fails as well as one that sticks out. On a 4 by 4 surface 0, 0,
// 4, 4 passes, while 2, 2, 2, 4 fails because left equals right. Callers rely on this before they
// turn a rectangle into a memory offset.
bool Inside(const WindowRect& rect, int width, int height) {
  return rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height &&
         rect.left < rect.right && rect.top < rect.bottom;
}

// Alignment 1 stops GL from assuming padding at the end of rows. A row length wider than the
// uploaded rectangle lets GL step through a sub-rectangle of a larger image. The row length is
// sticky GL state, so callers put it back to 0 after their upload.
void SetUnpackRow(int rowPixels) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
}

// Uploads rect of the level from pixels laid out rowBytes apart (rect's
// top-left first).
void UploadToLevel(GlTexture* texture, int level, const WindowRect& rect, const uint8_t* pixels,
                   size_t rowBytes) {
  GlFormat format{};
  // The result can go unchecked: CreateTexture refuses a format that this lookup does not know.
  LookUpFormat(texture->device, texture->format, &format);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  // The bind above goes straight to GL, so what the device remembers about bound textures no
  // longer holds.
  ForgetTextureBinding(texture->device);
  const DeviceTextureLevel& info = texture->levels[static_cast<size_t>(level)];
  if (format.blockBytes) {
    // Compressed levels go up whole.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The rectangle is ignored on this path, so pixels must point at the start of the level's
    // data, not at the rectangle's corner. UnlockTexture passes it that way for block formats.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, info.width, info.height, format.internalFormat,
                              static_cast<GLsizei>(LevelBytes(format, info.width, info.height)), pixels);
    return;
  }
  // GL counts the row length in pixels, not bytes: rows 1024 bytes apart at 4 bytes a pixel give
  // 256.
  SetUnpackRow(static_cast<int>(rowBytes / static_cast<size_t>(format.bytesPerPixel)));
  glTexSubImage2D(GL_TEXTURE_2D, level, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, format.format, format.type, pixels);
  // Uploads that do not set a row length of their own expect tightly packed rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Fills in only the common fields; the caller adds the renderbuffer, framebuffer or memory that
// its kind needs. The result is owned by whoever receives it and ends in ReleaseSurface. Returns
// null when memory runs out.
GlSurface* NewSurface(GlDevice* device, SurfaceKind kind, int width, int height, int format) {
  auto* surface = new (std::nothrow) GlSurface{};
  if (!surface) return nullptr;
  surface->backend = &GlGpuBackend();
  surface->kind = kind;
  surface->device = device;
  surface->width = width;
  surface->height = height;
  surface->format = format;
  return surface;
}

// Copies, reads and fills bind framebuffers of their own and may change the scissor test. This
// binds the device's current target again and marks the clip state as stale, so it belongs after
// the last GL call that needs the temporary binding.
void RestoreTarget(GlDevice* device) {
  glBindFramebuffer(GL_FRAMEBUFFER, FramebufferOf(device->target));
  device->clipDirty = true;
}

}  // namespace

// Returns 0 for a surface that cannot be drawn to or read through a framebuffer: null, depth,
// system memory, or a level of a texture that is not a render target. For a render-target level
// the framebuffer is made on first use and kept in the surface until ReleaseTexture deletes it.
// Making one leaves it bound as both the read and the draw framebuffer.
GLuint FramebufferOf(GlSurface* surface) {
  if (!surface) return 0;
  if (surface->framebuffer) return surface->framebuffer;
  if (surface->kind != SurfaceKind::DeviceTextureLevel || !surface->texture->renderTarget) return 0;
  glGenFramebuffers(1, &surface->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         surface->texture->name, surface->level);
  return surface->framebuffer;
}

// Reads rect into out with rows pitch bytes apart. The read framebuffer stays bound afterwards, so
// LockSurface and GetRenderTargetData call RestoreTarget whether or not the read worked.
// Compressed formats are refused, since the row length below needs a size per pixel.
bool ReadPixels(GlSurface* surface, const WindowRect& rect, void* out, int pitch) {
  GLuint framebuffer = FramebufferOf(surface);
  GlFormat format{};
  if (!framebuffer || !LookUpFormat(surface->device, surface->format, &format) || format.blockBytes)
    return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The pack row length is in pixels, so pitch has to be a whole multiple of the pixel size. Both
  // callers pass a pixel width times bytesPerPixel.
  glPixelStorei(GL_PACK_ROW_LENGTH, pitch / format.bytesPerPixel);
  glReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, format.format,
               format.type, out);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  return glGetError() == GL_NO_ERROR;
}


// The back buffer is a member of the device, not a separate allocation, so the pointer is good
// only as long as the device is, and ReleaseSurface ignores it.
GlSurface* GetBackBuffer(GlDevice* device) { return &device->backBuffer; }

// Only a renderbuffer is made, without a framebuffer. FramebufferOf therefore gives 0 for a depth
// surface, and StretchRect and ColorFill refuse it.
GlSurface* CreateDepthSurface(GlDevice* device, int width, int height, int format) {
  Count(device);
  GlFormat gl{};
  if (width <= 0 || height <= 0 || !LookUpFormat(device, format, &gl) || !gl.depth) return nullptr;
  GlSurface* surface = NewSurface(device, SurfaceKind::Depth, width, height, format);
  if (!surface) return nullptr;
  glGenRenderbuffers(1, &surface->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, gl.internalFormat, width, height);
  if (glGetError() != GL_NO_ERROR) {
    // ReleaseSurface also handles a half-built surface, because it deletes only the GL names that
    // are set.
    ReleaseSurface(surface);
    return nullptr;
  }
  return surface;
}

// The renderbuffer gets a framebuffer of its own at once, which is what lets FramebufferOf serve
// it to blits, fills and read-backs. Depth and compressed formats are refused because neither can
// be a colour attachment here.
GlSurface* CreateRenderTargetSurface(GlDevice* device, int width, int height, int format) {
  Count(device);
  GlFormat gl{};
  if (width <= 0 || height <= 0 || !LookUpFormat(device, format, &gl) || gl.depth || gl.blockBytes)
    return nullptr;
  GlSurface* surface = NewSurface(device, SurfaceKind::RenderTarget, width, height, format);
  if (!surface) return nullptr;
  glGenRenderbuffers(1, &surface->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, gl.internalFormat, width, height);
  glGenFramebuffers(1, &surface->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->renderbuffer);
  bool complete = glGetError() == GL_NO_ERROR &&
                  glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // New renderbuffer storage has undefined contents, so it is cleared to opaque black. The scissor
  // test goes off first, since it would limit the clear to the current clip rectangle.
  if (complete) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // This runs on failure too, and before the release below, so that the new framebuffer is no
  // longer bound when it is deleted.
  RestoreTarget(device);
  if (!complete) {
    ReleaseSurface(surface);
    return nullptr;
  }
  return surface;
}

// The pixels live in ordinary memory, zeroed and tightly packed, with no GL object behind them.
// UpdateSurface uses such a surface as its source and GetRenderTargetData as its destination.
GlSurface* CreateSystemSurface(GlDevice* device, int width, int height, int format) {
  Count(device);
  GlFormat gl{};
  if (width <= 0 || height <= 0 || !LookUpFormat(device, format, &gl) || gl.depth || gl.blockBytes)
    return nullptr;
  GlSurface* surface = NewSurface(device, SurfaceKind::System, width, height, format);
  if (!surface) return nullptr;
  try {
    // The cast comes first so that the whole product is worked out in size_t. A 640 by 480 surface
    // at 4 bytes a pixel takes 1,228,800 bytes.
    surface->memory.assign(static_cast<size_t>(width) * height * gl.bytesPerPixel, 0);
  } catch (const std::bad_alloc&) {
    delete surface;
    return nullptr;
  }
  return surface;
}

// The back buffer belongs to the device and a texture level to its texture, so for those two
// kinds, as for null, the call does nothing.
void ReleaseSurface(GlSurface* surface) {
  if (!surface || surface->kind == SurfaceKind::BackBuffer || surface->kind == SurfaceKind::DeviceTextureLevel)
    return;
  GlDevice* device = surface->device;
  // The device must not keep a pointer to freed memory: a released target falls back to the back
  // buffer, a released depth buffer to none.
  if (device->target == surface) device->target = &device->backBuffer;
  if (device->depth == surface) device->depth = nullptr;
  if (surface->framebuffer) glDeleteFramebuffers(1, &surface->framebuffer);
  if (surface->renderbuffer) glDeleteRenderbuffers(1, &surface->renderbuffer);
  delete surface;
}

SurfaceDesc GetSurfaceDesc(GlSurface* surface) {
  return SurfaceDesc{surface->width, surface->height, surface->format};
}

// A system surface hands out a pointer into its own memory, so writes take effect directly. Other
// kinds hand out a temporary copy read back from GL, and only for a read-only lock. A surface
// holds one lock at a time, and a null rect means the whole surface.
bool LockSurface(GlSurface* surface, const WindowRect* rect, bool readOnly, LockedRect* locked) {
  if (!surface || !locked || surface->locked) return false;
  WindowRect area = rect ? *rect : Whole(surface);
  if (!Inside(area, surface->width, surface->height)) return false;
  GlFormat format{};
  if (!LookUpFormat(surface->device, surface->format, &format) || format.blockBytes) return false;
  int bytes = format.bytesPerPixel;
  if (surface->kind == SurfaceKind::System) {
    int pitch = surface->width * bytes;
    locked->pitch = pitch;
    // With a width of 100 at 4 bytes a pixel the pitch is 400, so a rectangle starting at left 10,
    // top 2 begins at byte 2 * 400 + 10 * 4 = 840.
    locked->bits = surface->memory.data() + static_cast<size_t>(area.top) * pitch +
                   static_cast<size_t>(area.left) * bytes;
  } else {
    // Drawn surfaces are read back into memory; they can only be read.
    if (!readOnly || format.depth) return false;
    Count(surface->device);
    int width = area.right - area.left, height = area.bottom - area.top;
    // The copy holds just the locked rectangle, so its pitch follows the rectangle's width, not
    // the surface's. Callers must step by the returned pitch.
    int pitch = width * bytes;
    surface->memory.resize(static_cast<size_t>(pitch) * height);
    bool read = ReadPixels(surface, area, surface->memory.data(), pitch);
    RestoreTarget(surface->device);
    if (!read) return false;
    locked->pitch = pitch;
    locked->bits = surface->memory.data();
  }
  surface->lockedRect = area;
  surface->locked = true;
  return true;
}

// Nothing is written back. For a surface that was read back the copy is dropped, which makes the
// pointer from LockSurface invalid; a system surface keeps its memory, as that is where its pixels
// live.
void UnlockSurface(GlSurface* surface) {
  if (!surface || !surface->locked) return;
  surface->locked = false;
  if (surface->kind != SurfaceKind::System) {
    surface->memory.clear();
    surface->memory.shrink_to_fit();
  }
}

// Copies colour only, scaling when the two rectangles differ in size. Both surfaces need a
// framebuffer, so system and depth surfaces and levels of ordinary textures make it return false.
bool StretchRect(GlDevice* device, GlSurface* source, const WindowRect* sourceRect,
                 GlSurface* dest, const WindowRect* destRect, bool linear) {
  Count(device);
  // Both framebuffers are looked up before either is bound, because making one on first use
  // replaces the read and draw bindings.
  GLuint from = FramebufferOf(source), to = FramebufferOf(dest);
  if (!from || !to) return false;
  WindowRect s = sourceRect ? *sourceRect : Whole(source);
  WindowRect d = destRect ? *destRect : Whole(dest);
  if (!Inside(s, source->width, source->height) || !Inside(d, dest->width, dest->height))
    return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  // A blit obeys the scissor test on its destination, so a clip rectangle left on would cut the
  // copy.
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom,
                    GL_COLOR_BUFFER_BIT, linear ? GL_LINEAR : GL_NEAREST);
  bool done = glGetError() == GL_NO_ERROR;
  RestoreTarget(device);
  return done;
}

// Copies pixels from system memory to a surface of the same format, without scaling; x and y place
// the top-left corner. A texture level takes an upload directly, while a render target or the back
// buffer is reached through a temporary texture and a blit. Other destinations are refused.
bool UpdateSurface(GlDevice* device, GlSurface* source, const WindowRect* sourceRect,
                   GlSurface* dest, int x, int y) {
  Count(device);
  if (!source || !dest || source->kind != SurfaceKind::System || source->format != dest->format)
    return false;
  WindowRect s = sourceRect ? *sourceRect : Whole(source);
  int width = s.right - s.left, height = s.bottom - s.top;
  if (!Inside(s, source->width, source->height) ||
      !Inside(WindowRect{x, y, x + width, y + height}, dest->width, dest->height)) {
    return false;
  }
  GlFormat format{};
  LookUpFormat(device, source->format, &format);
  // The pitch spans the full source row even when only part of it is copied, since first points
  // inside the larger image.
  size_t pitch = static_cast<size_t>(source->width) * format.bytesPerPixel;
  const uint8_t* first = source->memory.data() + static_cast<size_t>(s.top) * pitch +
                         static_cast<size_t>(s.left) * format.bytesPerPixel;
  WindowRect placed{x, y, x + width, y + height};
  if (dest->kind == SurfaceKind::DeviceTextureLevel) {
    UploadToLevel(dest->texture, dest->level, placed, first, pitch);
    DeviceTextureLevel& level = dest->texture->levels[static_cast<size_t>(dest->level)];
    // The shadow has to follow the upload. Otherwise the next LockTexture would show the old
    // pixels, and its unlock would send them back over the new ones.
    if (!level.shadow.empty()) {
      size_t levelPitch = static_cast<size_t>(level.width) * format.bytesPerPixel;
      for (int row = 0; row < height; ++row) {
        memcpy(level.shadow.data() + (static_cast<size_t>(y) + row) * levelPitch +
                   static_cast<size_t>(x) * format.bytesPerPixel,
               first + row * pitch, static_cast<size_t>(width) * format.bytesPerPixel);
      }
    }
    return glGetError() == GL_NO_ERROR;
  }
  if (dest->kind != SurfaceKind::RenderTarget && dest->kind != SurfaceKind::BackBuffer)
    return false;
  // A renderbuffer takes pixels only through a framebuffer copy.
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The temporary texture is only as wide as the copied rectangle, but its rows are taken from an
  // image source->width pixels wide.
  SetUnpackRow(source->width);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internalFormat), width, height, 0,
               format.format, format.type, first);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // The destination is a render target or the back buffer here, so FramebufferOf creates nothing
  // and the read binding set above stays in place.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FramebufferOf(dest));
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, width, height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  bool done = glGetError() == GL_NO_ERROR;
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  // The temporary texture was bound directly and is now deleted, so the device's record of bound
  // textures has to be dropped.
  ForgetTextureBinding(device);
  RestoreTarget(device);
  return done;
}

// Reads the whole target straight into the destination's memory. Size and format must match
// exactly, as nothing is scaled or converted, and the match also guarantees that the memory is
// large enough.
bool GetRenderTargetData(GlDevice* device, GlSurface* renderTarget, GlSurface* dest) {
  Count(device);
  if (!renderTarget || !dest || dest->kind != SurfaceKind::System ||
      renderTarget->kind == SurfaceKind::System || dest->width != renderTarget->width ||
      dest->height != renderTarget->height || dest->format != renderTarget->format) {
    return false;
  }
  GlFormat format{};
  LookUpFormat(device, dest->format, &format);
  bool read = ReadPixels(renderTarget, Whole(renderTarget), dest->memory.data(),
                         dest->width * format.bytesPerPixel);
  RestoreTarget(device);
  return read;
}

bool ColorFill(GlDevice* device, GlSurface* surface, const WindowRect* rect, uint32_t color) {
  Count(device);
  GLuint framebuffer = FramebufferOf(surface);
  if (!framebuffer) return false;
  WindowRect area = rect ? *rect : Whole(surface);
  if (!Inside(area, surface->width, surface->height)) return false;
  GLfloat colour[4];
  ClearColourFor(surface->format, color, colour);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // glClear ignores the viewport but obeys the scissor rectangle, which is what confines the fill
  // to area.
  glEnable(GL_SCISSOR_TEST);
  glScissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
  // The clear also obeys the colour mask: a channel masked off would keep its old value.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  bool done = glGetError() == GL_NO_ERROR;
  RestoreTarget(device);
  return done;
}

// Makes the texture with its levels zeroed and one GlSurface per level. A levels value of 0, or
// one beyond the full chain, gives the full chain. Returns null for bad sizes, depth formats,
// compressed render targets, or when memory or GL fails.
GlTexture* CreateTexture(GlDevice* device, int width, int height, int levels,
                             uint32_t usage, int format) {
  Count(device);
  GlFormat gl{};
  if (width <= 0 || height <= 0 || levels < 0 || !LookUpFormat(device, format, &gl) || gl.depth)
    return nullptr;
  bool renderTarget = (usage & DeviceUsageRenderTarget) != 0;
  if (renderTarget && gl.blockBytes) return nullptr;
  int longest = std::max(width, height);
  // Counts the levels down to a longest side of 1. For 256 by 64, 256 >> 8 is 1 and 256 >> 9 is 0,
  // so the chain is 9 levels and a request for 20 is cut to 9.
  int chain = 1;
  while ((longest >> chain) > 0) chain += 1;
  if (levels == 0 || levels > chain) levels = chain;
  auto* texture = new (std::nothrow) GlTexture{};
  if (!texture) return nullptr;
  texture->backend = &GlGpuBackend();
  texture->device = device;
  texture->width = width;
  texture->height = height;
  texture->format = format;
  texture->renderTarget = renderTarget;
  glGenTextures(1, &texture->name);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  ForgetTextureBinding(device);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // Without this limit GL expects mipmaps down to 1 by 1, and a shorter chain would count as
  // incomplete when sampled with a mipmap filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  try {
    texture->levels.resize(static_cast<size_t>(levels));
    // Every level starts zeroed (render targets: black). The zeros are
    // fresh pages the driver only reads, never a buffer written here.
    ZeroedBytes zeros;
    // One buffer the size of level 0 serves all the levels, since the later ones are no larger.
    // The throw sends a failed allocation to the same handler as a failed resize.
    if (!zeros.Allocate(LevelBytes(gl, width, height))) throw std::bad_alloc();
    for (int level = 0; level < levels; ++level) {
      // The shorter side reaches 0 first and is held at 1: level 7 of a 256 by 64 texture is 2 by
      // 1.
      int w = std::max(1, width >> level), h = std::max(1, height >> level);
      DeviceTextureLevel& info = texture->levels[static_cast<size_t>(level)];
      info.width = w;
      info.height = h;
      // The level owns this surface. The texture and level fields set below are how FramebufferOf
      // and UpdateSurface find their way back to the GL texture.
      info.surface.reset(new GlSurface{});
      GlSurface& surface = *info.surface;
      surface.backend = &GlGpuBackend();
      surface.kind = SurfaceKind::DeviceTextureLevel;
      surface.device = device;
      surface.width = w;
      surface.height = h;
      surface.format = format;
      surface.texture = texture;
      surface.level = level;
      if (gl.blockBytes) {
        glCompressedTexImage2D(GL_TEXTURE_2D, level, gl.internalFormat, w, h, 0,
                               static_cast<GLsizei>(LevelBytes(gl, w, h)), zeros.data());
      } else {
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(gl.internalFormat), w, h, 0,
                     gl.format, gl.type, zeros.data());
      }
    }
  } catch (const std::bad_alloc&) {
    // Levels not reached yet have no surface, and ReleaseTexture skips them.
    ReleaseTexture(texture);
    return nullptr;
  }
  if (glGetError() != GL_NO_ERROR) {
    ReleaseTexture(texture);
    return nullptr;
  }
  return texture;
}

// Frees the level surfaces along with the texture, so pointers from GetTextureSurface must not be
// used afterwards. Device references to the texture or its levels are cleared first.
void ReleaseTexture(GlTexture* texture) {
  if (!texture) return;
  GlDevice* device = texture->device;
  for (int stage = 0; stage < kTextureStages; ++stage) {
    if (device->texture[stage] == texture) device->texture[stage] = nullptr;
  }
  for (DeviceTextureLevel& level : texture->levels) {
    if (!level.surface) continue;
    // The device moves to the back buffer before the level's framebuffer is deleted, so the
    // current target does not point into the dying texture.
    if (device->target == level.surface.get()) {
      device->target = &device->backBuffer;
      RestoreTarget(device);
    }
    if (level.surface->framebuffer) glDeleteFramebuffers(1, &level.surface->framebuffer);
  }
  if (texture->name) {
    // A deleted texture leaves its units, and its name can come back.
    for (GLuint& bound : device->boundTexture) {
      if (bound == texture->name) bound = kUnknownBinding;
    }
    glDeleteTextures(1, &texture->name);
  }
  delete texture;
}

int TextureLevelCount(GlTexture* texture) { return static_cast<int>(texture->levels.size()); }

// The surface stays owned by the texture; passing it to ReleaseSurface has no effect. A null
// texture or a level out of range gives null.
GlSurface* GetTextureSurface(GlTexture* texture, int level) {
  if (!texture || level < 0 || level >= TextureLevelCount(texture)) return nullptr;
  return texture->levels[static_cast<size_t>(level)].surface.get();
}

// Hands out a pointer into the level's shadow, not into GL memory; the writes reach GL in
// UnlockTexture. The shadow is allocated at the first lock and kept, so a later lock sees what
// earlier ones wrote. Render targets are refused, as drawing does not update a shadow. Each level
// can be locked separately, but only once at a time.
bool LockTexture(GlTexture* texture, int level, const WindowRect* rect, LockedRect* locked) {
  if (!texture || texture->renderTarget || level < 0 || level >= TextureLevelCount(texture) || !locked)
    return false;
  DeviceTextureLevel& info = texture->levels[static_cast<size_t>(level)];
  if (info.locked) return false;
  GlFormat format{};
  LookUpFormat(texture->device, texture->format, &format);
  WindowRect area = rect ? *rect : WindowRect{0, 0, info.width, info.height};
  if (!Inside(area, info.width, info.height)) return false;
  // Compressed data is addressed in blocks of 4 by 4 pixels, so a lock has to start on a block
  // corner. The OR tests both edges at once: left 8 and top 6 give 14, whose low two bits are not
  // zero, so the lock fails.
  if (format.blockBytes && ((area.left | area.top) & 3)) return false;
  if (info.shadow.empty() && !info.shadow.Allocate(LevelBytes(format, info.width, info.height)))
    return false;
  size_t pitch = RowBytes(format, info.width);
  // For block formats rows and columns count blocks. With 8-byte blocks, left 8 and top 4 give row
  // 1 and column 2 * 8 = 16, so the pointer lies one pitch plus 16 bytes into the shadow.
  size_t row = format.blockBytes ? static_cast<size_t>(area.top / 4) : static_cast<size_t>(area.top);
  size_t column = format.blockBytes ? static_cast<size_t>(area.left / 4) * format.blockBytes
                                    : static_cast<size_t>(area.left) * format.bytesPerPixel;
  locked->pitch = static_cast<int>(pitch);
  locked->bits = info.shadow.data() + row * pitch + column;
  info.lockedRect = area;
  info.locked = true;
  return true;
}

// Sends the locked rectangle from the shadow to GL, or the whole level when the format is
// compressed. A level that is not locked is left alone, so a second unlock uploads nothing.
void UnlockTexture(GlTexture* texture, int level) {
  if (!texture || level < 0 || level >= TextureLevelCount(texture)) return;
  DeviceTextureLevel& info = texture->levels[static_cast<size_t>(level)];
  if (!info.locked) return;
  info.locked = false;
  Count(texture->device);
  GlFormat format{};
  LookUpFormat(texture->device, texture->format, &format);
  const WindowRect& area = info.lockedRect;
  size_t pitch = RowBytes(format, info.width);
  const uint8_t* first = info.shadow.data();
  // This is the same offset LockTexture gave out. Block formats stay at the start of the shadow
  // because UploadToLevel sends their level whole.
  if (!format.blockBytes)
    first += static_cast<size_t>(area.top) * pitch + static_cast<size_t>(area.left) * format.bytesPerPixel;
  UploadToLevel(texture, level, area, first, pitch);
}

}  // namespace tesra::platform::gl
