// The font service in place of GDI fonts: faces of a requested cell height,
// weight, italic flag and character set, their text metrics, and per
// character code the glyph bitmap in the one-bit and 17-level forms of the
// glyph-outline call. Implemented in freetype/ (FreeType and fontconfig).
#pragma once

#include <cstdint>

namespace tesra::platform {

// Character-set values as the engine's tables hold them (the Win32 numbers).
// A font's character set picks the code page its character codes are read
// in: Hangul 949, GB2312 936, Big5 950, every other value 932 (Shift-JIS,
// the engine's own).
constexpr int kAnsiCharSet = 0;
constexpr int kDefaultCharSet = 1;
constexpr int kShiftJisCharSet = 128;
constexpr int kHangeulCharSet = 129;
constexpr int kGb2312CharSet = 134;
constexpr int kChineseBig5CharSet = 136;

// Heights (cell or em) above this are refused: one glyph bitmap of such a
// font would already take tens of megabytes.
constexpr int kMaxFontHeight = 4096;

struct FontRequest {
  // Face name in engine bytes (Shift-JIS). Null or "" asks for the default
  // face of the character set. "ＭＳ ゴシック" / "MS Gothic" stand for the
  // installed Japanese gothic face (IPAGothic), "ＭＳ Ｐゴシック",
  // "MS PGothic" and "MS UI Gothic" for its proportional sibling.
  const char* faceName;
  // > 0: the cell height (ascent + descent) in pixels, the platform's
  // "positive height"; < 0: minus the em height; 0 is refused.
  int height;
  // 0 to 1000 as usual (400 regular, 700 bold). 600 and more asks for bold:
  // a face without a bold of its own is emboldened.
  int weight;
  // A face without an italic of its own is slanted.
  bool italic;
  int charSet;
};

struct Font;

// Makes a font. Like the platform's font mapper, it always finds a face
// when any is installed: a face name that no installed face answers to, or
// a named face that lacks the requested character set (any set but
// kDefaultCharSet), gives the default face of the character set instead
// (Japanese for kDefaultCharSet, kShiftJisCharSet and unknown values) -
// FontFaceExists tells beforehand whether a name is installed.
// Returns null when the height is 0 or beyond kMaxFontHeight, when no
// usable (scalable) face is installed at all, or when memory runs out.
// Thread-safe, as are all calls here. Faces and their sizes are shared
// between fonts, so making many fonts of one face and height is cheap.
Font* CreateFont(const FontRequest& request);
// Releases a font; null is ignored.
void DeleteFont(Font* font);

// True when an installed face answers to the name (engine bytes), one of
// the stand-in names above included. Null or "" is false.
bool FontFaceExists(const char* faceName);

// Text metrics in pixels, integers as the platform reports them.
struct TextMetrics {
  int height;            // ascent + descent: the requested cell height
  int ascent;            // baseline to the top of the cell
  int descent;           // baseline to the bottom of the cell
  int internalLeading;   // height minus the em height
  int externalLeading;   // the face's suggested gap between lines
  int averageCharWidth;  // the face's average advance (emboldening included)
  int maxCharWidth;      // the widest advance (emboldening included)
  int weight;            // as requested
  bool italic;           // as requested
  int charSet;           // as requested
};
// Fills metrics. Returns 0, or -1 for a null font or metrics.
int GetTextMetrics(const Font* font, TextMetrics* metrics);

// The family name of the face the font uses (its ASCII name when it has
// one), zero-terminated and cut to fit size bytes. Returns the length
// written, or -1 for a null font or out, or size below 1.
int GetFontFaceName(const Font* font, char* out, int size);

// The two bitmap forms of the glyph-outline call.
enum class GlyphFormat {
  Bitmap,  // one bit per pixel, most significant bit leftmost, 1 = covered
  Gray16,  // one byte per pixel, coverage levels 0 to 16
};

// Glyph metrics in pixels. The black box is the smallest rectangle holding
// every covered pixel of the bitmap form asked for; a glyph without one
// (a space) has a 0 x 0 box, origin (0, 0) and no bitmap.
struct GlyphMetrics {
  int blackBoxX;  // box width
  int blackBoxY;  // box height
  int originX;    // from the pen position right to the box's left edge
  int originY;    // from the baseline up to the box's top edge
  int cellIncX;   // pen advance (emboldening included, slant not)
  int cellIncY;   // 0 for horizontal text
};

// Rasterises one character of the font with the identity transform.
// code: the engine's character code as the platform takes it: a single
// byte as itself, a double-byte character as first byte << 8 | second
// byte (0x82A0 is "あ", 0xB1 a half-width katakana). It is read in the
// font's code page; a code that is no character there (a lone lead byte, a
// bad second byte, 0xFFFF) or that the face has no glyph for gets the
// face's missing-character glyph. Codes above 0xFFFF fail.
// The bitmap runs top row first and each row is padded to a multiple of 4
// bytes: Bitmap rows take (blackBoxX + 31) / 32 * 4 bytes, Gray16 rows
// (blackBoxX + 3) / 4 * 4; padding bits and bytes are 0. Its size is that
// row size times blackBoxY.
// With buffer null (a size-only query) fills metrics and returns the
// bitmap's size. With a buffer of at least that size also copies the
// bitmap there; a smaller bufferSize fails without writing. Returns the
// size (0 for a glyph without a box), or -1 on failure (null font or
// metrics, bad format, code above 0xFFFF, a rasteriser error, no memory).
// Asking for the same code and format twice in a row, as a size query and
// then the fetch, rasterises once.
int GetGlyphOutline(Font* font, uint32_t code, GlyphFormat format, GlyphMetrics* metrics,
                    void* buffer, uint32_t bufferSize);

// Releases the shared faces, sizes and the rasteriser library; the next
// CreateFont starts them again. Fails (-1) while any font still exists,
// else returns 0.
int ShutDownFontService();

}  // namespace tesra::platform
