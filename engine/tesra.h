/* Tesra: the engine's public call interface.
 *
 * Every call keeps C linkage so that C programs and foreign-function
 * interfaces can use the engine. Texts are zero-terminated byte strings in the
 * engine character set (Shift-JIS by default). Calls return 0 on success and
 * -1 on failure unless their contract says otherwise. Start-up and the
 * loading of picture files write the reason of a failure to Log.txt, as do
 * the calls whose description says so; other failures (an argument out of
 * range, an unknown handle, the engine not running, a stream that cannot be
 * opened) only return -1.
 */
#ifndef TESRA_H
#define TESRA_H

#include <stddef.h>
#include <stdint.h>

/* Everything declared from here to the matching pop is what a shared
 * libtesra exports; the engine's own code is built with hidden visibility,
 * so a call or variable declared here is public and nothing else is. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- engine start-up and shut-down ----------------------------------- */

/* Starts every engine service in its fixed order. Returns 0 when the engine
 * runs (also when it was running already), -1 when start-up failed. */
int InitializeEngine(void);
/* Shuts every service down and writes the memory dump. Returns 0; does
 * nothing when the engine is not running. */
int TerminateEngine(void);
/* Logs text and a line feed, shuts the engine down and ends the process with
 * exit code -1. */
void FatalExit(const char* text);
void FatalExitFormat(const char* format, ...);

/* ---- log file ---------------------------------------------------------- */

/* Appends text to Log.txt (line feeds become CR LF). Always returns -1, so a
 * failing call can report and return in one statement. */
int LogWrite(const char* text);
/* printf-style text plus a line feed; the result is cut to 1023 bytes with
 * its line feed kept. Returns -1. */
int LogWriteFormat(const char* format, ...);
int LogIndentIn(void);
int LogIndentOut(void);
/* 1 writes Log.txt (the default); 0 writes no log file at all, from the next
 * line on. Returns 0. */
int SetLogOutput(int output);
/* 1 starts every line with the milliseconds since start-up (the default);
 * 0 leaves them out. Returns 0. */
int SetLogTimeStamps(int stamps);
/* 1 names the log of the next InitializeEngine after the local time,
 * "Log<year>_<month>_<day>_<hour>_<minute>_<second>.txt", so that earlier
 * logs are kept; 0 uses "Log.txt" (the default). Returns 0. */
int SetLogDatedFileName(int dated);

/* ---- tracked memory ---------------------------------------------------- */

void* AllocMemory(size_t size, const char* sourceTag, int line);
void* AllocMemoryZeroed(size_t size, const char* sourceTag, int line);
void* ReallocMemory(void* address, size_t size, const char* sourceTag, int line);
void FreeMemory(void* address);
void DumpMemoryBlocks(void);
int CheckMemoryBlocks(void);
void LogMemoryTotals(void);

/* ---- clock and random numbers ------------------------------------------ */

typedef struct DateTimeRecord {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
} DateTimeRecord;

/* Milliseconds with bit 31 cleared. */
int GetNowMilliseconds(void);
/* Microseconds, origin arbitrary; useCpuCounter 1 prefers the time-stamp
 * counter once the engine runs. */
uint64_t GetNowMicroseconds(int useCpuCounter);
int GetDateTime(DateTimeRecord* record);
void SeedRandom(uint32_t seed);
uint32_t NextRandom32(void);
/* An integer from 0 to n inclusive, for 0 <= n < 2^31 - 1. */
int RandomUpTo(int n);

/* ---- main window and messages ------------------------------------------ */

/* 1 window mode, 0 full-screen mode. Before InitializeEngine it records the
 * choice; afterwards it switches the running window. Returns 0, or -1 when
 * full screen is asked for and the display has no mode of the screen size. */
int ChangeWindowMode(int windowMode);
/* The look of the window in window mode, 0 to 9: 0 (the default) a captioned
 * frame with minimise and close boxes, 2 no frame at all, the others framings
 * in between. Call before InitializeEngine. Returns 0,
 * or -1 for another value or once the engine runs (the reason is logged). */
int SetWindowStyleMode(int mode);
/* The client area in window mode is the screen size times these factors
 * (default 1.0 each; 0 or less also means 1.0); drawing is stretched to it
 * and GetMousePosition divides by them. Call before InitializeEngine.
 * Returns 0, or -1 for a factor above 16 or not a number, or once the engine
 * runs (the reason is logged). */
int SetWindowScale(double scaleX, double scaleY);
/* 1 lets the program run on while its window is inactive in window mode:
 * PumpMessages returns at once and the drawing and key calls do not wait.
 * 0 (the default) waits for the window to become active again. Returns 0. */
int SetRunWhileInactive(int run);
/* Processes pending window messages and the per-frame services. Returns 0
 * while the program may go on, -1 once it has to end. */
int PumpMessages(void);

/* ---- screen control ---------------------------------------------------- */

#define ScreenBack (-2)
#define ScreenFront (-4)

typedef struct ScreenRect {
  int left;
  int top;
  int right;
  int bottom;
} ScreenRect;

/* A screen value or an image made as a draw target; on the render
 * device the image has to lie in one texture. Returns 0 or -1. */
int SelectTargetScreen(int target);
/* Fills the draw target, or the rectangle when rect is not null, with the
 * background colour; the draw area does not limit it. */
int ClearTargetScreen(const ScreenRect* rect);
/* Shows the back screen and waits for the vertical blank. A render device
 * the driver lost is made again here (that frame is not shown; pictures
 * loaded from files come back). Returns -1 once the program has to end, or
 * when the lost device cannot be restored (restoring switched off). */
int PresentScreen(void);

/* ---- colour values and screen formats -------------------------------- */

/* A colour packed in the layout of the screen colour format: R5G6B5 at
 * colour depth 16, X8R8G8B8 with the top byte set at any other depth. */
typedef uint32_t ColorValue;

/* Packs the low 8 bits of r, g and b for the current colour depth (depth 32
 * while none is set yet). Never fails; callable before the engine starts. */
ColorValue PackColor(int r, int g, int b);
/* Writes the three channels of color, each 0 to 255, rescaled from the
 * screen layout's widths. Returns 0. */
int UnpackColor(ColorValue color, int* r, int* g, int* b);

/* ---- raster images and colour formats --------------------------------- */

/* One palette entry, in memory order. */
typedef struct PaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t alpha;
} PaletteEntry;

/* How the pixels of an image are laid out. In a 1-byte format a pixel is an
 * index into palette and the masks describe a palette entry read as a
 * little-endian 32-bit value. A width of 0 means the channel is absent. */
typedef struct ColorFormat {
  uint16_t colorBits;     /* 8, 16, 24 or 32 */
  uint16_t bytesPerPixel; /* 1, 2, 3 or 4 */
  uint8_t redWidth, greenWidth, blueWidth, alphaWidth;
  uint8_t redShift, greenShift, blueShift, alphaShift;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  /* The bits of a pixel no channel covers; always set in packed pixels. */
  uint32_t SpareBitsMask;
  PaletteEntry palette[256];
  uint8_t spareShift, spareWidth;
  /* 0 plain pixels; 1 to 5 the pixel memory holds DXT1 to DXT5 blocks,
   * ((width + 3) / 4) x ((height + 3) / 4) of them, row after row. */
  uint32_t compression;
} ColorFormat;

/* A picture in main memory; rows run top to bottom, pitch bytes apart. The
 * pixel memory comes from AllocMemory and belongs to the image. */
typedef struct RasterImage {
  ColorFormat format;
  int width;
  int height;
  int pitch;
  void* pixels;
  int mipmapCount; /* smaller levels stored after the top one */
} RasterImage;

/* The standard formats; each fills the whole record (compression 0). */
void CreatePaletteFormat(ColorFormat* format);   /* 8-bit index, palette zeroed */
void CreateGrayFormat(ColorFormat* format);      /* 8-bit index, entry i = (i, i, i, 0) */
void CreateFullColorFormat(ColorFormat* format); /* 24-bit R8G8B8 */
void CreateXRGB8Format(ColorFormat* format);
void CreateARGB8Format(ColorFormat* format);
/* Fills format from a bit count (8, 16, 24 or 32) and four channel masks;
 * widths, shifts and the spare bits follow from the masks. Returns 0, or -1
 * for another bit count or a mask reaching beyond the pixel. */
int CreateColorFormat(ColorFormat* format, int bits, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask);
/* Recomputes SpareBitsMask (and its shift and width) from the widths and
 * masks: 0 when the widths add up to colorBits. */
void RecomputeSpareBitsMask(ColorFormat* format);
/* Packs 0-255 channel values (low 8 bits count) into a raw pixel; for a
 * 1-byte format the index of the nearest palette entry (lowest on ties). */
uint32_t PackPixel(const ColorFormat* format, int red, int green, int blue, int alpha);
/* Unpacks a raw pixel (for 1-byte formats: a palette entry value) into 0-255
 * channels; alpha is 0 when the format has none. Null outputs are skipped. */
void UnpackPixel(const ColorFormat* format, uint32_t value, int* red, int* green, int* blue, int* alpha);

/* Makes an image of the size in a copy of format, pitch rounded up to 4
 * bytes, pixels zeroed. Returns 0, or -1 (image left without pixels) for a
 * size below 1, a compressed or unusable format, or no memory. */
int CreateRasterImage(int width, int height, const ColorFormat* format, RasterImage* image);
int CreateARGB8RasterImage(int width, int height, RasterImage* image);
int CreateXRGB8RasterImage(int width, int height, RasterImage* image);
/* Frees the pixel memory and zeroes the record. */
void ReleaseRasterImage(RasterImage* image);
/* The pixel at (x, y) as A8R8G8B8, each channel at the top of its byte
 * without rescaling (a 1-byte image gives its palette entry). 0 when the
 * image has no pixels; 0xFFFFFFFF (-1) outside the image. */
uint32_t ReadPixelAsARGB(RasterImage* image, int x, int y);
/* One pixel through PackPixel / UnpackPixel; a compressed image is
 * decompressed first. -1 outside the image. */
int SetRasterPixel(RasterImage* image, int x, int y, int red, int green, int blue, int alpha);
int GetRasterPixel(RasterImage* image, int x, int y, int* red, int* green, int* blue, int* alpha);
/* Zeroes the pixels of the rectangle; -1 unless it lies inside the image. */
int ClearRasterRect(RasterImage* image, int x, int y, int w, int h);
/* Reverses every row in place; -1 for an empty image. */
int MirrorRasterImage(RasterImage* image);
/* Turns a DXT1-DXT5 image into A8R8G8B8 pixels (pitch width x 4, the stored
 * mip-map levels dropped); DXT2 and DXT4 colours are un-premultiplied. Does
 * nothing for a plain image. -1 for a bad size or no memory (image kept). */
int DecompressRasterImage(RasterImage* image);

/* Options of ConvertPixels; a null options pointer means all off. */
typedef struct ConvertPixelsFlags {
  int mirror;        /* each row is written right to left */
  int keyToAlpha;    /* pixels of keyColor get alpha 0, others full alpha */
  uint32_t keyColor; /* 0x00RRGGBB */
  int ditherMode;    /* 0 none, 1 ordered 4 x 4, 2 carried error along a row */
  int blackColor;    /* red, green and blue written as 0, alpha kept */
  int redAsAlpha;    /* a source without alpha gives its red as alpha */
  int skipKey;       /* source pixels of keyColor are not written */
  int paletteRemap;  /* palette to palette: nearest entries of the new palette */
} ConvertPixelsFlags;

/* Copies the source rectangle (right and bottom exclusive) to (destX, destY)
 * converting between the two formats. The optional alpha picture has the
 * source's coordinates; its red channel is the alpha when the destination
 * has alpha and the source has none. No clipping: callers keep both
 * rectangles inside their images (see BlitRasterImage). Returns 0, or -1 for
 * an empty rectangle, a null pointer or an unusable format. */
int ConvertPixels(void* destPixels, int destPitch, const ColorFormat* destFormat,
                  const void* sourcePixels, int sourcePitch, const ColorFormat* sourceFormat,
                  const void* alphaPixels, int alphaPitch, const ColorFormat* alphaFormat, int destX,
                  int destY, const ScreenRect* sourceRect, const ConvertPixelsFlags* flags);
/* Converts the w x h rectangle at (x, y) of source to (destX, destY) of
 * dest with palette remapping, after decompressing both and clipping both
 * rectangles. An empty result does nothing and returns 0. */
int BlitRasterImage(int x, int y, int w, int h, int destX, int destY, RasterImage* source,
                    RasterImage* dest);
/* Makes the next mip-map level of a 16- or 32-bit image: every destination
 * pixel is the truncated per-channel average of its 2 x 2 block (of 2 pixels
 * when a side is already 1). Returns 0, or -1 for odd sides other than 1 or
 * another pixel size. */
int HalfScaleBlit(const void* sourcePixels, int sourcePitch, int sourceWidth, int sourceHeight,
                  void* destPixels, int destPitch, const ColorFormat* format);

/* ---- memory images and the software renderer -------------------------- */

/* ---- screen control, drawing and image handles ------------------------ */

/* An image handle: 0x08000000 + (check number << 16) + slot. A handle whose
 * image has been deleted never passes again (its check number differs). */
typedef int ImageHandle;

/* Sets the clip rectangle of the draw target (corners in any order, clamped
 * to the target; right and bottom exclusive). A rectangle of zero width or
 * height makes every drawing call draw nothing and return 0. Returns 0. */
int SetDrawArea(int x1, int y1, int x2, int y2);
/* The background colour ClearTargetScreen fills with (0-255 each). */
int SetBackgroundColor(int red, int green, int blue);

/* Draw state. Mode 0 draws opaque (or keyed / alpha-blended with the
 * transparency flag); param is clamped to 0-255. */
int SetDrawBlendMode(int blendMode, int blendParam);
/* Multiplies drawn pixels by red, green, blue / 255 (each clamped 0-255). */
int SetDrawBright(int red, int green, int blue);
/* The same with one 0xRRGGBB value. */
int SetDrawBrightPacked(uint32_t rgb);
/* Sampling: 0 nearest, 1 bilinear, 2 anisotropic. Returns 0, -1 otherwise. */
int SetDrawMode(int drawMode);
/* The image whose pixels weight every drawn pixel (-1: none). */
int SetBlendImage(ImageHandle handle);

/* Every drawing call returns 0 (also when nothing had to be drawn) or -1
 * for an invalid handle. Rectangles are right- and bottom-exclusive. */
/* Filled (fill non-zero) or one-pixel outlined rectangle of x1..x2-1,
 * y1..y2-1 (corners in any order) in a colour from PackColor. */
int DrawRect(int x1, int y1, int x2, int y2, ColorValue color, int fill);
/* The image unscaled with its top-left pixel at (x, y). */
int DrawImage(int x, int y, ImageHandle handle, int transparent);
/* The same, mirrored left-right. */
int DrawImageMirrored(int x, int y, ImageHandle handle, int transparent);
/* Stretched onto left..right-1, top..bottom-1; right < left mirrors. */
int DrawImageStretched(float left, float top, float right, float bottom, ImageHandle handle, int transparent);
/* Scaled and turned (radians, clockwise on screen) about its centre, which
 * lands on (x, y). A scale of 0 draws nothing and returns -1. */
int DrawImageCentred(float x, float y, double scale, double angle, ImageHandle handle,
                     int transparent, int mirror);
/* Scaled and turned about (cx, cy) of the image, which lands on (x, y). */
int DrawImageRotated(int x, int y, int cx, int cy, double scale, double angle, ImageHandle handle,
                     int transparent, int mirror);
/* The width x height part at (sourceX, sourceY) of the image, unscaled at
 * (x, y). */
int DrawImagePart(int x, int y, int sourceX, int sourceY, int width, int height, ImageHandle handle,
                  int transparent, int mirror);
/* The image mapped onto the corners top-left, top-right, bottom-right,
 * bottom-left. */
int DrawImageQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  ImageHandle handle, int transparent);
/* The part of the image stretched onto left..right-1, top..bottom-1. */
int DrawImagePartStretched(float left, float top, float right, float bottom, int sourceX,
                           int sourceY, int width, int height, ImageHandle handle, int transparent);
/* Draws what is pending on the render device; nothing to do in software
 * mode. Returns 0. */
int FlushDrawBatch(void);

/* Image handles. Each returns a new handle or -1 (on the render device
 * also for a picture that 32 textures per side cannot hold). */
/* Decodes a picture file (through the file streams, archives included).
 * flag is accepted and has no effect. */
ImageHandle LoadImageFile(const char* fileName, int flag);
/* The picture (and the alpha picture of the same size, or null). */
ImageHandle CreateImageFromRaster(RasterImage* image, RasterImage* alphaImage);
/* A blank image made with the image-create settings below. */
ImageHandle CreateImage(int width, int height);
/* An image showing the rectangle of source's pixels (cut to its extent). */
ImageHandle CreateDerivedImage(int x, int y, int width, int height, ImageHandle source);
/* Writes the rectangle at (x, y) of image (and alphaImage) of the handle's
 * size into the image, cut to the pictures: image pixels the pictures do
 * not cover keep what they held. A compressed (DXT) picture going into a
 * compressed image on the render device has to cover the image whole from
 * a block corner. Returns 0 or -1. */
int TransferRasterToImage(RasterImage* image, RasterImage* alphaImage, int x, int y, ImageHandle handle);
/* Fills an image with a colour (each 0-255). Returns 0 or -1. */
int FillImage(ImageHandle handle, int red, int green, int blue, int alpha);
/* *flag becomes 0 now and 1 when the image is deleted, and only then: a
 * device restore keeps the image (and leaves the flag). null clears it. */
int SetImageLostFlag(ImageHandle handle, int* flag);
int GetImageSize(ImageHandle handle, int* width, int* height);
int DeleteImage(ImageHandle handle);
int DeleteAllImages(void);
/* Reloads every image that came from a file. Returns 0. */
int RestoreImagesFromFiles(void);

/* Settings for images created from now on (see CreateImage). */
int SetImageCreateDepth(int depth); /* 0 follows the screen */
int GetImageCreateDepth(void);
int SetImageCreateDrawTarget(int asDrawTarget); /* SelectTargetScreen takes them */
int GetImageCreateDrawTarget(void);
int SetImageCreateAlpha(int withAlpha);
int GetImageCreateAlpha(void);
int SetImageCreateUseTransparentColor(int use);
int GetImageCreateUseTransparentColor(void);
int SetImageCreateSystemCopy(int systemCopy);
int GetImageCreateSystemCopy(void);
int SetImageCreateKeyToAlpha(int keyToAlpha);
int GetImageCreateKeyToAlpha(void);
int SetTransparentColor(int red, int green, int blue);
/* 0x00RRGGBB */
uint32_t GetTransparentColor(void);

/* The routine that refills images after the graphics were restored; null
 * puts RestoreImagesFromFiles back. */
int SetRestoreRoutine(void (*routine)(void));
int SetAfterRestoreCallback(void (*callback)(void));
/* Changes screen size, colour depth and refresh rate (-1 keeps one). Every
 * image is deleted. Returns 0. */
int SetScreenMode(int width, int height, int colorDepth, int refreshRate);
/* 1 makes the vertical-blank wait of PresentScreen happen (default), 0 not. */
int SetWaitVerticalBlank(int wait);
/* 1 makes graphics draw with the engine's own software renderer even where a
 * hardware render device could be made; 0 (the default) tries the device
 * first. Call before InitializeEngine; a later call takes effect at the next
 * graphics start (a screen-mode change). The environment variable
 * TESRA_RENDERER=hardware or =software overrides this setting. Returns 0. */
int SetUseSoftwareRenderer(int softwareOnly);
/* 1 shows the frame overlay in the top-left corner of every presented frame:
 * the frame rate, the render path, the drawing of the last frame (device
 * draw calls, or software drawing calls and pixels) and a graph of the last
 * 180 frame times against the refresh interval. 0 (the
 * default) hides it. The environment variable TESRA_OVERLAY=1 shows it
 * too. The overlay leaves the draw target, draw area and draw state as the
 * game set them, its own drawing is not counted, and in software mode the
 * pixels under it are put back after the present. Frame statistics are kept
 * either way and summed up in the log when the graphics end. Returns 0. */
int SetFrameOverlay(int on);


/* ---- image file decoders ---------------------------------------------- */

struct StreamReader; /* the file streams section below */

/* Decodes a picture from the start of stream, read through reader, into
 * image (rows top to bottom, pixels from AllocMemory; release it with
 * ReleaseRasterImage). The decoders are tried in a fixed order: BMP, JPEG,
 * PNG, raw BGRA, TGA, DDS; the first that accepts the data wins. Returns 0,
 * or -1 with image zeroed when none accepts it. Pictures over the pixel
 * budget (below), wider or higher than 32768 pixels, or needing more than
 * 256 MiB (8 bytes a pixel of the budget when that is more), are refused. */
int DecodeImageStream(const struct StreamReader* reader, void* stream, RasterImage* image);
/* The pixel budget: the most pixels (width x height) one decoded picture may
 * have. Every decoder refuses a larger picture with -1 and a log line as soon
 * as it has read the picture's size, before it takes any pixel memory, so a
 * file that merely claims a huge size costs nothing. The default is
 * 8192 x 8192 = 67,108,864 pixels (256 MiB as 32-bit colour). A game that
 * needs larger pictures, or wants to refuse smaller ones, sets it before
 * InitializeEngine; it applies to every picture decoded from then on and
 * stays until set again. pixels from 1 to 32768 x 32768; returns 0, or -1
 * (budget unchanged) for anything else. */
int SetImagePixelBudget(int64_t pixels);
int64_t GetImagePixelBudget(void);
/* Decodes the file at path, or when path is null the size bytes at data.
 * Returns 0, or -1 when the file is missing or no decoder accepts it. */
int LoadRasterImage(const char* path, const void* data, int size, RasterImage* image);
/* Decodes the main picture (path, or data and size when path is null) into
 * image and looks for an alpha picture whose red channel stands for the
 * main picture's alpha. alphaMode 0: the file MakeAlphaFileName(path);
 * 1: the alphaSize bytes at alphaData; anything else: none. Returns 0 when
 * an alpha picture was decoded into alphaImage, 1 when there is none
 * (alphaImage zeroed), -1 when the main picture fails (both zeroed). */
int LoadImageWithAlpha(const char* path, const void* data, int size, int alphaMode, const void* alphaData,
                       int alphaSize, RasterImage* image, RasterImage* alphaImage);
/* The alpha picture's name: path with "_a" inserted before its last '.'
 * (double-byte characters are stepped over whole), or appended when there is
 * none: "pics/ship.png" gives "pics/ship_a.png", "data.dir/pic" gives
 * "data_a.dir/pic". name holds nameSize bytes; the result is strlen(path) + 2
 * bytes plus the terminator. Returns 0, or -1 (name empty) when it does not
 * fit. */
int MakeAlphaFileName(const char* path, char* name, size_t nameSize);


/* ---- fonts and string drawing ---------------------------------------- */

/* A font handle names one typeface of one size, weight and style with its
 * own glyph cache. At most 40 fonts exist at a time; a handle of a deleted
 * font stays invalid. */
#define FontTypePlain 0
#define FontTypeEdge 1      /* a border of edgeSize pixels in a second colour */
#define FontTypeAntialias 2 /* 17-level coverage */
#define FontTypeAntialiasEdge 3

/* Makes a font. faceName null or "" takes the default Japanese gothic face.
 * -1 takes the default of size (16), thickness (6, weight thickness x 100),
 * fontType (0), charsetIndex (the engine's: 0 default, 1 Shift-JIS,
 * 2 Hangul, 3 Big5, 4 GB2312), edgeSize (1; above 1 makes the font edged),
 * reuseSlot (the lowest free slot) and reuseCheckNumber (the next one).
 * Returns the handle, or -1: 40 fonts exist already, the given slot is in
 * use, no face could be made, or memory ran out. */
int CreateFontToHandle(const char* faceName, int size, int thickness, int fontType, int charsetIndex,
                       int edgeSize, int italic, int reuseSlot, int reuseCheckNumber);
/* Deletes the font; -1 for an invalid handle. */
int DeleteFontHandle(int fontHandle);
/* The face name asked for (256 bytes, empty for the default face), size and
 * thickness; each output may be null. -1 for an invalid handle. */
int GetFontParameters(char* faceName, int* size, int* thickness, int fontHandle);
/* The size the font was made with, or -1. */
int GetFontSize(int fontHandle);
/* 1 when value names an existing font, else 0. */
int IsFontHandleValid(int value);
/* notify (may be null) is set to 0 now and to 1 when the font is deleted.
 * -1 for an invalid handle. */
int SetFontDeleteNotify(int fontHandle, int* notify);
/* The handle of the default font that DrawTextString uses. */
int GetDefaultFontHandle(void);
/* Size (-1: 16) and thickness (-1: 6) of the default font, made again at
 * once when graphics runs; faceName is ignored. Returns 0. */
int SetDefaultFontSize(const char* faceName, int size, int thickness);
/* Walks text from its start in the character set: 0 when byte index is a
 * one-byte character, 1 a lead byte, 2 a trail byte, -1 at or past the end. */
int ClassifyStringByte(const char* text, int index, int charsetIndex);

/* Draws one line of text with its top-left corner at (x, y) of the draw
 * target, in color, with edges in edgeColor for edged fonts; vertical 1 runs
 * it top to bottom with the glyphs turned clockwise. The draw area clips it;
 * the draw brightness and blend mode apply. Returns 0 (also for null or ""),
 * -1 for an invalid font handle. */
int DrawTextStringByFont(int x, int y, const char* text, ColorValue color, int fontHandle,
                         ColorValue edgeColor, int vertical);
/* The same with the default font, horizontally. */
int DrawTextString(int x, int y, const char* text, ColorValue color, ColorValue edgeColor);

/* ---- file streams ------------------------------------------------------ */

/* What the find calls report about one folder entry or archive member. Times
 * are local. */
typedef struct FileFindInfo {
  char name[260];
  int directory;
  uint32_t sizeLow;
  uint32_t sizeHigh;
  DateTimeRecord creationTime;
  DateTimeRecord lastWriteTime;
} FileFindInfo;

/* Handles of the built-in table are the open-file entry number with
 * 0xF0000000 added; 0 is never a handle. */
typedef uint32_t StreamHandle;

/* The twelve operations every engine file access goes through, in this
 * order. Seek origins: 0 from the start, 1 from the current position, 2 from
 * the end. */
typedef struct StreamFunctionTable {
  /* -> handle, 0 on failure. useCache keeps a 128 KiB read-ahead buffer filled
   * in the background; asynchronous makes reads and seeks return before the
   * data has arrived (poll StreamIdleCheck). reserved: pass 1. */
  StreamHandle (*StreamOpen)(const char* path, int useCache, int reserved, int asynchronous);
  int (*StreamClose)(StreamHandle handle);
  int (*StreamTell)(StreamHandle handle);
  int (*StreamSeek)(StreamHandle handle, int offset, int origin);
  /* -> number of items read (whole items for plain files). */
  size_t (*StreamRead)(void* buffer, size_t itemSize, size_t itemCount, StreamHandle handle);
  /* -> -1 once a read has hit the end, else 0. */
  int (*StreamEof)(StreamHandle handle);
  /* -> 1 when no asynchronous request of the file is running, else 0. */
  int (*StreamIdleCheck)(StreamHandle handle);
  int (*StreamSetDirectory)(const char* path);
  /* buffer of 256 bytes. */
  int (*StreamGetDirectory)(char* buffer);
  /* -> find handle, or -1 when nothing matches. */
  int (*StreamFindFirst)(const char* pattern, FileFindInfo* info);
  /* -> 0, or -1 when there is no further entry. */
  int (*StreamFindNext)(int findHandle, FileFindInfo* info);
  int (*StreamFindClose)(int findHandle);
} StreamFunctionTable;

/* Copies the caller's twelve operations into the engine's table; null puts
 * the built-in table back (archives first, then plain files). Returns 0. */
int SetStreamFunctions(const StreamFunctionTable* table);

/* The operations of the table in use. A handle that names no open file gives
 * -1 (0 from StreamRead). */
StreamHandle StreamOpen(const char* path, int useCache, int reserved, int asynchronous);
int StreamClose(StreamHandle handle);
int StreamTell(StreamHandle handle);
int StreamSeek(StreamHandle handle, int offset, int origin);
size_t StreamRead(void* buffer, size_t itemSize, size_t itemCount, StreamHandle handle);
int StreamEof(StreamHandle handle);
int StreamIdleCheck(StreamHandle handle);
int StreamSetDirectory(const char* path);
int StreamGetDirectory(char* buffer);
int StreamFindFirst(const char* pattern, FileFindInfo* info);
int StreamFindNext(int findHandle, FileFindInfo* info);
int StreamFindClose(int findHandle);

/* A block of the caller's memory read as a stream. */
typedef struct MemoryStream {
  const unsigned char* data; /* not owned */
  int size;
  int position;
  int atEnd;
} MemoryStream;

/* A new stream over size bytes at data, at position 0; null when memory runs
 * out or size is negative. The data must outlive the stream; the reader's
 * close frees the stream (never the data). */
MemoryStream* CreateMemoryStream(const void* data, int size);

/* How decoders read: six operations over an opaque stream, so that the same
 * decoder reads a file or a block of memory.
 *
 * FileStreamReader: the stream is a StreamHandle from StreamOpen, passed as
 *   (void*)(uintptr_t)handle; each operation forwards to the table in use.
 * MemoryStreamReader: the stream is a MemoryStream* from CreateMemoryStream.
 *
 * Contract of each operation (both readers):
 *   Tell(stream)       -> the position of the next byte read.
 *   Seek(stream, offset, origin) -> 0 and clears the end flag; origin 0 start,
 *                         1 current, 2 end. A memory stream clamps the result
 *                         to 0..size; a plain file accepts positions past the
 *                         end (the next read then gives 0) and refuses a
 *                         negative one with -1; an archive member clamps.
 *                         Other origins give -1.
 *   Read(buffer, itemSize, itemCount, stream) -> items read. A read never
 *                         writes more than itemSize * itemCount bytes. At the
 *                         end it returns 0 and sets the end flag. When fewer
 *                         bytes remain than asked for, a plain file reads the
 *                         whole items that remain; a memory stream reads the
 *                         whole items that remain, and when not one whole
 *                         item remains it copies the remaining bytes and
 *                         returns 1; an archive member copies the remaining
 *                         bytes and returns bytes / itemSize. Decoders that
 *                         need exact byte counts should read with itemSize 1.
 *                         itemSize or itemCount 0 reads nothing and gives 0.
 *   Eof(stream)        -> non-zero once a read has hit the end (-1 for files,
 *                         1 for memory), 0 otherwise.
 *   IdleCheck(stream)  -> 1 when no asynchronous read is under way (always 1
 *                         for memory and for files opened without the
 *                         asynchronous flag).
 *   Close(stream)      -> 0; closes the file or frees the MemoryStream.
 * Readers are not thread-safe; one stream is used by one thread at a time. */
typedef struct StreamReader {
  int (*Tell)(void* stream);
  int (*Seek)(void* stream, int offset, int origin);
  size_t (*Read)(void* buffer, size_t itemSize, size_t itemCount, void* stream);
  int (*Eof)(void* stream);
  int (*IdleCheck)(void* stream);
  int (*Close)(void* stream);
} StreamReader;

/* Filled before main and again at every start-up. */
extern StreamReader FileStreamReader;
extern StreamReader MemoryStreamReader;

/* ---- archives ---------------------------------------------------------- */

/* The 12 bytes every archive byte is combined with. */
typedef struct ArchiveKey {
  unsigned char bytes[12];
} ArchiveKey;

/* keyText null or empty gives the built-in default key. */
void MakeArchiveKey(const char* keyText, ArchiveKey* key);
/* Combines count bytes (exclusive or) with the key; position is the offset of
 * buffer[0] in the archive. Applying it twice restores the bytes. */
void ApplyArchiveKey(size_t count, void* buffer, size_t position, const ArchiveKey* key);

/* Unpacks the engine's packed data. packedBytes is how many bytes may be read
 * at packed; output holds outputBytes. With a null output only the unpacked
 * size in the header is returned (needs 9 readable bytes). Returns the
 * unpacked size, or -1 when the data is damaged or does not fit: a header
 * shorter than 9 bytes or claiming more input than given, a token running past
 * the input, a match reaching before the start of the output or past its end,
 * a repeated-distance match before any match, or output that does not come to
 * exactly the stated size. Nothing outside the two ranges is touched. */
int UnpackData(const void* packed, size_t packedBytes, void* output, size_t outputBytes);

/* Closes every archive that no open file uses any more. */
void ReleaseIdleArchives(void);

/* ---- sound ------------------------------------------------------------- */

/* A sound handle: 0x28000000 + (check number << 16) + slot. A sound holds its
 * samples decoded in the device's format; a handle of a deleted sound never
 * passes again. Files may be WAV (PCM or ADPCM), Ogg Vorbis, Ogg Opus, FLAC
 * or MP3. Without a sound device (no sound server, no card) every call still
 * works: files are loaded and checked, and the play calls return -1. */
typedef int SoundHandle;
#define SoundPlayWait 0       /* PlaySound returns when the sound has ended */
#define SoundPlayBackground 1 /* returns at once */
#define SoundPlayLoop 3       /* returns at once, repeats until StopSound */

/* The device format, before InitializeEngine; 0 keeps a value's default:
 * rate 48000 (8000-192000), bits 16 (8, 16 or 32 for float samples),
 * channels 2 (1 or 2), buffer 480 frames (64-16384). Returns 0, or -1 for a
 * value out of range or once the engine has started. */
int SetSoundDeviceFormat(int rate, int bits, int channels, int bufferFrames);
/* The voices that may sound at once, all sounds together: 1-256, default 64,
 * any time. Past it a new voice takes over the oldest one. 0 or -1. */
int SetSoundVoiceLimit(int voices);
/* The voices one sound may hold at once: 1-256, default 16. Past it the
 * sound's oldest voice is taken over. 0 or -1. */
int SetSoundVoicesPerSound(int voices);
/* 1 when a sound device plays, 0 when sound runs without one (also before
 * start-up). */
int IsSoundDeviceOpen(void);

/* Loads a sound file (an engine path, read through the stream table, so a
 * file inside an archive loads as one in a folder). Returns the handle, or
 * -1 with a log line when the file is missing, damaged, cut short or of an
 * unknown kind, or sound has not started. */
SoundHandle LoadSoundFile(const char* path);
/* The same from size bytes at data (copied as needed; the caller keeps
 * data). */
SoundHandle LoadSoundFromMemory(const void* data, int size);
/* Stops the sound's voices and deletes it; -1 for an invalid handle. */
int DeleteSound(SoundHandle sound);
/* Deletes every sound. Returns 0. */
int DeleteAllSounds(void);

/* Starts a voice of the sound: SoundPlayWait, SoundPlayBackground or
 * SoundPlayLoop. Returns 0 when a voice started (for SoundPlayWait once it
 * has ended), -1 without a device, for an invalid handle or type. */
int PlaySound(SoundHandle sound, int playType);
/* Stops every voice of the sound. 0 or -1 (invalid handle). */
int StopSound(SoundHandle sound);
/* 1 while a voice of the sound plays, 0 when none does, -1 for an invalid
 * handle. */
int IsSoundPlaying(SoundHandle sound);
/* 0-255 (clamped), default 255; applies to the voices the sound starts and
 * to those playing. 0 or -1 (invalid handle). */
int SetSoundVolume(SoundHandle sound, int volume);
/* -255 (left only) .. 0 (both at full) .. 255 (right only), clamped; the
 * other side is lowered linearly. 0 or -1 (invalid handle). */
int SetSoundPan(SoundHandle sound, int pan);

/* Streams a music file (an engine path, read through the stream table as it
 * plays, never whole) in place of the track playing. loop 1 repeats it;
 * fadeInMs > 0 raises it from silence over that time. 0, or -1 with a log
 * line (missing or bad file, no device). */
int PlayMusicFile(const char* path, int loop, int fadeInMs);
/* Stops the music, at once or lowering it to silence over fadeOutMs.
 * Returns 0 (also when none plays). */
int StopMusic(int fadeOutMs);
/* 1 while music plays (a fade-out included), else 0. */
int IsMusicPlaying(void);
/* 0-255 (clamped), default 255. Returns 0. */
int SetMusicVolume(int volume);

/* 0-255 (clamped) over every voice and the music, default 255. Returns 0. */
int SetMasterVolume(int volume);
/* 1 silences everything, 0 makes it heard again; voices and music keep
 * running meanwhile. Returns 0. */
int SetSoundMute(int mute);
/* 1 when muted, else 0. */
int GetSoundMute(void);

/* ---- keyboard and mouse ------------------------------------------------ */

/* Key codes for IsKeyPressed. */
#define KEY_INPUT_ESCAPE 0x01
#define KEY_INPUT_1 0x02
#define KEY_INPUT_2 0x03
#define KEY_INPUT_3 0x04
#define KEY_INPUT_4 0x05
#define KEY_INPUT_5 0x06
#define KEY_INPUT_6 0x07
#define KEY_INPUT_7 0x08
#define KEY_INPUT_8 0x09
#define KEY_INPUT_9 0x0A
#define KEY_INPUT_0 0x0B
#define KEY_INPUT_MINUS 0x0C
#define KEY_INPUT_BACK 0x0E
#define KEY_INPUT_TAB 0x0F
#define KEY_INPUT_Q 0x10
#define KEY_INPUT_W 0x11
#define KEY_INPUT_E 0x12
#define KEY_INPUT_R 0x13
#define KEY_INPUT_T 0x14
#define KEY_INPUT_Y 0x15
#define KEY_INPUT_U 0x16
#define KEY_INPUT_I 0x17
#define KEY_INPUT_O 0x18
#define KEY_INPUT_P 0x19
#define KEY_INPUT_LBRACKET 0x1A
#define KEY_INPUT_RBRACKET 0x1B
#define KEY_INPUT_RETURN 0x1C
#define KEY_INPUT_LCONTROL 0x1D
#define KEY_INPUT_A 0x1E
#define KEY_INPUT_S 0x1F
#define KEY_INPUT_D 0x20
#define KEY_INPUT_F 0x21
#define KEY_INPUT_G 0x22
#define KEY_INPUT_H 0x23
#define KEY_INPUT_J 0x24
#define KEY_INPUT_K 0x25
#define KEY_INPUT_L 0x26
#define KEY_INPUT_SEMICOLON 0x27
#define KEY_INPUT_LSHIFT 0x2A
#define KEY_INPUT_BACKSLASH 0x2B
#define KEY_INPUT_Z 0x2C
#define KEY_INPUT_X 0x2D
#define KEY_INPUT_C 0x2E
#define KEY_INPUT_V 0x2F
#define KEY_INPUT_B 0x30
#define KEY_INPUT_N 0x31
#define KEY_INPUT_M 0x32
#define KEY_INPUT_COMMA 0x33
#define KEY_INPUT_PERIOD 0x34
#define KEY_INPUT_SLASH 0x35
#define KEY_INPUT_RSHIFT 0x36
#define KEY_INPUT_MULTIPLY 0x37
#define KEY_INPUT_LALT 0x38
#define KEY_INPUT_SPACE 0x39
#define KEY_INPUT_CAPSLOCK 0x3A
#define KEY_INPUT_F1 0x3B
#define KEY_INPUT_F2 0x3C
#define KEY_INPUT_F3 0x3D
#define KEY_INPUT_F4 0x3E
#define KEY_INPUT_F5 0x3F
#define KEY_INPUT_F6 0x40
#define KEY_INPUT_F7 0x41
#define KEY_INPUT_F8 0x42
#define KEY_INPUT_F9 0x43
#define KEY_INPUT_F10 0x44
#define KEY_INPUT_SCROLL 0x46
#define KEY_INPUT_NUMPAD7 0x47
#define KEY_INPUT_NUMPAD8 0x48
#define KEY_INPUT_NUMPAD9 0x49
#define KEY_INPUT_SUBTRACT 0x4A
#define KEY_INPUT_NUMPAD4 0x4B
#define KEY_INPUT_NUMPAD5 0x4C
#define KEY_INPUT_NUMPAD6 0x4D
#define KEY_INPUT_ADD 0x4E
#define KEY_INPUT_NUMPAD1 0x4F
#define KEY_INPUT_NUMPAD2 0x50
#define KEY_INPUT_NUMPAD3 0x51
#define KEY_INPUT_NUMPAD0 0x52
#define KEY_INPUT_DECIMAL 0x53
#define KEY_INPUT_F11 0x57
#define KEY_INPUT_F12 0x58
#define KEY_INPUT_YEN 0x7D
#define KEY_INPUT_AT 0x91
#define KEY_INPUT_COLON 0x92
#define KEY_INPUT_NUMPADENTER 0x9C
#define KEY_INPUT_RCONTROL 0x9D
#define KEY_INPUT_DIVIDE 0xB5
#define KEY_INPUT_RALT 0xB8
#define KEY_INPUT_PAUSE 0xC5
#define KEY_INPUT_HOME 0xC7
#define KEY_INPUT_UP 0xC8
#define KEY_INPUT_PGUP 0xC9
#define KEY_INPUT_LEFT 0xCB
#define KEY_INPUT_RIGHT 0xCD
#define KEY_INPUT_END 0xCF
#define KEY_INPUT_DOWN 0xD0
#define KEY_INPUT_PGDN 0xD1
#define KEY_INPUT_INSERT 0xD2
#define KEY_INPUT_DELETE 0xD3

/* Mouse button bits of GetMouseButtons. */
#define MOUSE_INPUT_LEFT 0x01
#define MOUSE_INPUT_RIGHT 0x02
#define MOUSE_INPUT_MIDDLE 0x04

/* 1 while the key of this code is down, else 0 (also for codes outside
 * 0-255). Waits first while the main window is inactive. The state is the one
 * read by the last PumpMessages. */
int IsKeyPressed(int code);
/* The buttons down at the last PumpMessages: MOUSE_INPUT_* bits. */
int GetMouseButtons(void);
/* The cursor position in draw-target pixels (relative to the client area and
 * divided by the window's scale in window mode; not clamped, so it may be
 * negative or past the screen size). Either pointer may be null. Returns 0. */
int GetMousePosition(int* x, int* y);
/* Moves the cursor to a draw-target position (the inverse of
 * GetMousePosition). Returns 0, or -1 when there is no desktop. */
int SetMousePosition(int x, int y);

/* ---- pads -------------------------------------------------------------- */

/* Up to PAD_MAX pads, numbered 0 to 3 in the order they were connected. A pad
 * keeps its number while connected; one connected later takes the lowest free
 * number. Pads are read once a frame, with the keyboard, by PumpMessages: a
 * pad plugged in or out is seen from the next frame. */
#define PAD_MAX 4

/* Button bits of PadState.buttons and GetPadButtons. A button that went down
 * and up again between two frames reads down for one frame. */
#define PAD_BUTTON_A 0x0001
#define PAD_BUTTON_B 0x0002
#define PAD_BUTTON_X 0x0004
#define PAD_BUTTON_Y 0x0008
#define PAD_BUTTON_BACK 0x0010
#define PAD_BUTTON_GUIDE 0x0020
#define PAD_BUTTON_START 0x0040
#define PAD_BUTTON_LEFT_STICK 0x0080
#define PAD_BUTTON_RIGHT_STICK 0x0100
#define PAD_BUTTON_LEFT_SHOULDER 0x0200
#define PAD_BUTTON_RIGHT_SHOULDER 0x0400
#define PAD_BUTTON_UP 0x0800
#define PAD_BUTTON_DOWN 0x1000
#define PAD_BUTTON_LEFT 0x2000
#define PAD_BUTTON_RIGHT 0x4000

/* A pad in the last frame. Sticks run -1000..1000 (x right, y down), after
 * the pad's dead zone; triggers 0..1000. All zero when not connected. */
typedef struct PadState {
  int connected;
  unsigned int buttons;
  int leftX, leftY;
  int rightX, rightY;
  int leftTrigger, rightTrigger;
} PadState;

/* How many pads are connected. */
int GetPadCount(void);
/* Fills *state for pad (0 to 3). Returns 0, or -1 for a bad number or null. */
int GetPadState(int pad, PadState* state);
/* The pad's PAD_BUTTON_* bits; 0 when not connected or a bad number. */
unsigned int GetPadButtons(int pad);
/* The pad's name (Shift-JIS) into buffer, cut at a whole character to fit
 * bufferSize bytes with its terminator. Returns the name's length, or -1 when
 * the pad is not connected (buffer then holds "") or the arguments are bad. */
int GetPadName(int pad, char* buffer, int bufferSize);
/* Dead zones in thousandths of the full range (0 to 1000; a connected pad
 * starts with 150 and 50, and a pad taking the number anew gets those again).
 * The stick zone is a circle: inside it the stick reads 0, outside it the
 * distance is rescaled to run from 0 at the zone's edge to 1000 at full
 * deflection, in the stick's direction. Triggers likewise. */
int SetPadDeadZone(int pad, int stickZone, int triggerZone);
/* Rumbles the pad at strength (1 to 1000) for durationMs; a call while one
 * runs replaces it. Kept up to date by PumpMessages and ended there when its
 * time is up. Returns 0, or -1 for bad arguments or no pad of that number. */
int StartPadRumble(int pad, int strength, int durationMs);
int StopPadRumble(int pad);
/* Adds game-controller mappings (SDL's text format, one a line) from a file,
 * for pads the built-in database and SDL_GAMECONTROLLERCONFIG do not know.
 * Returns how many were added, or -1 when the file cannot be read. */
int AddPadMappingFile(const char* fileName);

/* ---- text input and clipboard ------------------------------------------ */

/* Text input on and off (off at start-up). While on, the system's input
 * method may open a composition, and the characters the player types are
 * kept for the program. Starting resets the count of skipped characters. */
int StartTextInput(void);
int StopTextInput(void);
/* The characters typed since the previous frame, in Shift-JIS, taken by
 * PumpMessages: every call of one frame gives the same text. Characters with
 * no Shift-JIS form are left out and counted (GetSkippedCharacterCount).
 * The text goes into buffer cut at a whole character to fit bufferSize bytes
 * with its terminator (buffer may be null); returns the whole text's length. */
int GetTypedText(char* buffer, int bufferSize);
/* The input method's composition string at the last frame (Shift-JIS; empty
 * when none is open), as GetTypedText. */
int GetCompositionText(char* buffer, int bufferSize);
/* Typed characters left out since StartTextInput for having no Shift-JIS form. */
int GetSkippedCharacterCount(void);
/* The clipboard's text in Shift-JIS (characters with no Shift-JIS form left
 * out), as GetTypedText; -1 when the clipboard holds no text or there is
 * none. */
int GetClipboardText(char* buffer, int bufferSize);
/* Puts Shift-JIS text on the clipboard. Returns 0, or -1 when text is null or
 * not Shift-JIS, or there is no clipboard. */
int SetClipboardText(const char* text);

/* ---- input recording ----------------------------------------------------- */

/* Records every frame's input to the file at path (created or emptied at
 * start-up): the random generator's seed, then for each PumpMessages the
 * keys, the mouse buttons, the cursor, the pads and the text typed and
 * composed, and every 60 frames a checkpoint
 * with checksums of the random generator and of the frame presented last.
 * While recording, GetMousePosition answers the cursor taken by the frame's
 * PumpMessages, like the keys, or where SetMousePosition has put it since. The file is complete once TerminateEngine has
 * run. Call before InitializeEngine; null or "" records nothing. Without
 * either call, the environment variable TESRA_RECORD names the file. Returns
 * 0, or -1 when the engine runs or the path is too long. A file that cannot
 * be created makes InitializeEngine fail with a log line. */
int SetInputRecordFile(const char* path);
/* Replays a recording: the engine starts with the recorded seed, and each
 * PumpMessages takes the recorded input of its frame instead of the keyboard,
 * the mouse, the pads and text input, so the same program plays the same
 * match frame for frame (pads plugged in during a replay are not seen, and
 * rumble goes to whichever pads are there).
 * At each checkpoint the random generator, and on the render path and depth
 * the recording was made on also the presented frame, are compared: at the
 * first difference the replay stops with a log line and a line on standard
 * error naming the frame, and PumpMessages returns -1 so the program ends.
 * After the last recorded frame the devices are read again. Call before
 * InitializeEngine; null or "" replays nothing; without either call, the
 * environment variable TESRA_REPLAY names the file. Returns 0, or -1 when
 * the engine runs or the path is too long. InitializeEngine fails with a
 * log line when the file cannot be read, is no recording, is of another
 * version, is truncated or damaged, or when a recording is asked for too. */
int SetInputReplayFile(const char* path);

/* ---- screenshots ------------------------------------------------------- */

/* Writes the back screen as it is now (after PresentScreen: the frame just
 * shown) to a PNG file of 8-bit RGB, on either render path and at either
 * depth. A null fileName picks ScreenShot000.png, ScreenShot001.png, ...,
 * the first that does not exist, in the folder Log.txt is written to.
 * Returns 0, or -1 with a log line when graphics are not started or the file
 * cannot be written. */
int SaveScreenshot(const char* fileName);


#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
inline int ClearTargetScreen() { return ClearTargetScreen(nullptr); }
inline int SetDrawBright(uint32_t rgb) { return SetDrawBrightPacked(rgb); }
inline ImageHandle LoadImageFile(const char* fileName) { return LoadImageFile(fileName, 0); }
inline ImageHandle CreateImageFromRaster(RasterImage* image) {
  return CreateImageFromRaster(image, nullptr);
}
#endif

#endif /* TESRA_H */
