// Face choice and the shared faces and sizes of the font service. Faces are
// found through fontconfig the way the platform's font mapper finds them:
// by name first, by character set when the name is unknown or the named
// face lacks the set, with the Japanese gothic face standing for the names
// the engine asks for by default.
#include "engine/platform/freetype/faces.h"

#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/platform/font.h"
#include "engine/platform/freetype/code_page.h"

namespace tesra::platform::freetype {

namespace {

// How a face name and its wishes were resolved, kept so that the next font
// of the same request needs no fontconfig look-up.
struct Resolution {
  // Part of the key with charSet, bold and italic. A null name is stored as "", and a name too
  // long for the array is not kept at all.
  char faceName[256];
  int charSet;
  bool bold;
  bool italic;
  // Points at a shared FaceEntry. Faces are freed only in StopService, which drops the resolutions
  // first, so the pointer stays good as long as this entry.
  FaceChoice choice;
  Resolution* next;
};

// The state shared by all fonts. No function here takes the lock itself: callers hold
// ServiceLock() around their calls, since the lists and counters are changed without further
// protection.
struct FontService {
  std::mutex lock;
  FT_Library library = nullptr;
  bool fontconfigStarted = false;
  FaceEntry* faces = nullptr;
  SizeEntry* sizes = nullptr;
  Resolution* resolutions = nullptr;
  int resolutionCount = 0;
  // Rises by one with each released size and so serves as a clock: the lowest lastReleased marks
  // the size unused for longest.
  uint64_t releaseCounter = 0;
  int liveFonts = 0;
};

FontService service;

// Unused sizes kept for fonts to come; beyond this the oldest goes.
constexpr int kKeptUnusedSizes = 16;
// When the list is full nothing is evicted; further new requests are simply resolved afresh each
// time.
constexpr int kMaxResolutions = 64;

// The installed Japanese gothic faces, best first: the face that stands
// for the engine's default face name, and its proportional sibling.
const char* const kGothicFamilies[] = {"IPAGothic", "TakaoGothic", "Noto Sans Mono CJK JP",
                                       "VL Gothic", nullptr};
// The list ends with the fixed-width faces, so a proportional name still gets a Japanese gothic
// face when no proportional one is installed.
const char* const kProportionalGothicFamilies[] = {
    "IPAPGothic",  "TakaoPGothic",          "Noto Sans CJK JP", "VL PGothic", "IPAGothic",
    "TakaoGothic", "Noto Sans Mono CJK JP", "VL Gothic",        nullptr};

struct FaceAlias {
  const char* name;  // engine bytes
  // Best first and ended by null; the first installed family is taken.
  const char* const* families;
};
const FaceAlias kFaceAliases[] = {
    {"\202l\202r \203S\203V\203b\203N", kGothicFamilies},  // ＭＳ ゴシック
    {"MS Gothic", kGothicFamilies},
    {"\202l\202r \202o\203S\203V\203b\203N", kProportionalGothicFamilies},  // ＭＳ Ｐゴシック
    {"MS PGothic", kProportionalGothicFamilies},
    {"MS UI Gothic", kProportionalGothicFamilies},
};

bool IsShiftJisLead(unsigned char byte) {
  // Flipping bit 0x20 joins the two lead ranges: 0x81-0x9F becomes 0xA1-0xBF and 0xE0-0xFC becomes
  // 0xC0-0xDC. Adding 0x5F in eight bits moves that run to 0-59. A half-width 0xB1 gives 0x91,
  // then 0xF0, and is no lead byte.
  return static_cast<unsigned char>((byte ^ 0x20) + 0x5F) < 60;
}

// Face names compare like the platform's: ASCII letters of single-byte
// characters without case, double-byte characters exactly.
bool SameFaceName(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && *y) {
    // Both bytes are compared as they are, because a second byte may look like an ASCII letter:
    // the 'S' in "\203S" must not be folded to 's', which would make it another character.
    if (IsShiftJisLead(*x) || IsShiftJisLead(*y)) {
      if (x[0] != y[0] || x[1] != y[1]) return false;
      // Both names end in the same lone lead byte. Stepping on by two would pass the terminator.
      if (x[1] == 0) return true;
      x += 2;
      y += 2;
      continue;
    }
    unsigned char cx = *x >= 'A' && *x <= 'Z' ? *x + 32 : *x;
    unsigned char cy = *y >= 'A' && *y <= 'Z' ? *y + 32 : *y;
    if (cx != cy) return false;
    ++x;
    ++y;
  }
  // Equal only when both names ended together, so a name does not match a longer one that begins
  // with it.
  return *x == *y;
}

const char* const* AliasFamilies(const char* faceName) {
  for (const FaceAlias& alias : kFaceAliases) {
    if (SameFaceName(faceName, alias.name)) return alias.families;
  }
  return nullptr;
}

// The language whose faces serve a character set.
const char* LanguageOfCharSet(int charSet) {
  switch (charSet) {
    case kAnsiCharSet: return "en";
    case kHangeulCharSet: return "ko";
    case kGb2312CharSet: return "zh-cn";
    case kChineseBig5CharSet: return "zh-tw";
    // Shift-JIS, the default set and unknown values all come here.
    default: return "ja";
  }
}

// What fontconfig found for a pattern.
struct Found {
  char path[4096];
  int index;
  // Stays true when no language was asked for or the match lists none.
  bool hasLanguage;
  char family[128];
};

// The family name to report: an ASCII one when the face has one, else the
// first converted to engine bytes.
void PickFamily(FcPattern* match, char* out, size_t size) {
  out[0] = '\0';
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    bool ascii = true;
    for (const FcChar8* c = family; *c; ++c) ascii = ascii && *c < 0x80;
    if (ascii) {
      snprintf(out, size, "%s", reinterpret_cast<const char*>(family));
      return;
    }
  }
  // The loop left family at the last name, so the first one is fetched again.
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch) return;
  iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return;
  char* in = reinterpret_cast<char*>(family);
  size_t inLeft = strlen(in);
  char* outPointer = out;
  size_t outLeft = size - 1;
  if (iconv(converter, &in, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) {
    // A name that cannot be converted whole, or does not fit, is reported as empty rather than as
    // a fragment.
    out[0] = '\0';
  } else {
    *outPointer = '\0';
  }
  iconv_close(converter);
}

// Runs a fontconfig match. With requireFamily (UTF-8) the match counts only
// when one of its family names is that name.
bool Match(const char* family, const char* requireFamily, const char* language, bool bold,
           bool italic, Found* found) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (language) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Fontconfig expects both substitutions before a match: the first applies the configured rules,
  // the second fills in whatever the pattern still leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;

  bool ok = true;
  FcBool scalable = FcFalse;
  if (FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) ok = false;
  // FcFontMatch answers with the nearest font even when the family is not installed. Without this
  // check a request for a missing TakaoGothic would succeed with some unrelated face. All names
  // are tried, as a face may carry one for each of several languages.
  if (ok && requireFamily) {
    bool named = false;
    FcChar8* name = nullptr;
    for (int i = 0; !named && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      named = FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(requireFamily)) == 0;
    }
    ok = named;
  }
  FcChar8* file = nullptr;
  // A path that does not fit is refused, since a cut one would name another file or none.
  if (ok && (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
             strlen(reinterpret_cast<const char*>(file)) >= sizeof found->path)) {
    ok = false;
  }
  if (ok) {
    // The string belongs to the match, so it is copied before the match is destroyed below.
    snprintf(found->path, sizeof found->path, "%s", reinterpret_cast<const char*>(file));
    if (FcPatternGetInteger(match, FC_INDEX, 0, &found->index) != FcResultMatch) found->index = 0;
    found->hasLanguage = true;
    FcLangSet* languages = nullptr;
    if (language && FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch) {
      // Only a different language counts as lacking it; a face listed for another territory of the
      // same language passes.
      found->hasLanguage = FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) !=
                           FcLangDifferentLang;
    }
    PickFamily(match, found->family, sizeof found->family);
  }
  FcPatternDestroy(match);
  return ok;
}

// Looks up the installed face of a family list or a single family (UTF-8).
bool FindFamily(const char* const* families, const char* family, const char* language, bool bold,
                bool italic, Found* found) {
  // With a list given, family is not read and may be null. The first installed family ends the
  // search even if it lacks the language; Resolve decides about that.
  if (families) {
    for (int i = 0; families[i]; ++i) {
      if (Match(families[i], families[i], language, bold, italic, found)) return true;
    }
    return false;
  }
  return Match(family, family, language, bold, italic, found);
}

// The face the set's language falls to: for Japanese the gothic face, for
// the others (and when no gothic face is installed) whatever fontconfig
// offers for the language.
bool DefaultFace(const char* language, bool bold, bool italic, Found* found) {
  if (strcmp(language, "ja") == 0) {
    if (FindFamily(kGothicFamilies, nullptr, language, bold, italic, found)) return true;
    // No family is required here, so whatever scalable face fontconfig finds nearest is accepted.
    return Match("monospace", nullptr, language, bold, italic, found);
  }
  return Match("sans-serif", nullptr, language, bold, italic, found);
}

// Fills the entry in font units, not pixels. The cell comes from the Windows ascent and descent of
// the OS/2 table where present; each later step is tried only when the one before gave no usable
// cell.
void ReadFaceMetrics(FaceEntry* entry) {
  FT_Face face = entry->face;
  int em = face->units_per_EM;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  int ascent = os2 ? os2->usWinAscent : 0;
  int descent = os2 ? os2->usWinDescent : 0;
  if (ascent + descent <= 0) {
    ascent = face->ascender;
    // FreeType gives the descender as negative below the baseline, while the cell descent is kept
    // positive.
    descent = -face->descender;
  }
  if (ascent + descent <= 0 || ascent < 0 || descent < 0) {
    ascent = static_cast<int>(face->bbox.yMax);
    descent = static_cast<int>(-face->bbox.yMin);
  }
  if (ascent + descent <= 0 || ascent < 0 || descent < 0) {
    // The last resort splits the em itself: 1000 units give 800 above the baseline and 200 below.
    ascent = em * 4 / 5;
    descent = em - ascent;
  }
  entry->unitsPerEm = em;
  entry->cellAscent = ascent;
  entry->cellDescent = descent;
  int lineAscent = face->ascender;
  int lineDescent = -face->descender;
  int lineGap = face->height - (lineAscent + lineDescent);
  // Whatever the Windows cell adds to the face's own line is taken off the gap. With ascender 880,
  // descender -120 and height 1090 the line gap is 90; a cell of 1040 leaves 50. A cell of 1100
  // would give -10, which becomes 0.
  int gap = lineGap - ((ascent + descent) - (lineAscent + lineDescent));
  entry->externalGap = gap > 0 ? gap : 0;
  entry->maxAdvance = face->max_advance_width > 0 ? face->max_advance_width : em;
  entry->averageWidth = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : entry->maxAdvance / 2;
  // The face's own style, not fontconfig's answer: its configuration
  // reports a synthesised style as if the face had it.
  bool boldFlag = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  entry->weight = os2 && os2->usWeightClass > 0 ? os2->usWeightClass : boldFlag ? 700 : 400;
  entry->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

FaceEntry* OpenFace(const Found& found) {
  for (FaceEntry* entry = service.faces; entry; entry = entry->next) {
    // File and index identify a face, so different names or styles leading to the same one share
    // an entry. It keeps the family name found when it was first opened.
    if (entry->index == found.index && strcmp(entry->path, found.path) == 0) return entry;
  }
  auto* entry = new (std::nothrow) FaceEntry{};
  if (!entry) return nullptr;
  entry->path = strdup(found.path);
  entry->index = found.index;
  if (!entry->path || FT_New_Face(service.library, found.path, found.index, &entry->face) != 0) {
    free(entry->path);
    delete entry;
    return nullptr;
  }
  if (!FT_IS_SCALABLE(entry->face) || entry->face->units_per_EM == 0) {
    FT_Done_Face(entry->face);
    free(entry->path);
    delete entry;
    return nullptr;
  }
  ReadFaceMetrics(entry);
  snprintf(entry->family, sizeof entry->family, "%s", found.family);
  // Linked in only after everything has succeeded, so a failed open leaves no half-made entry in
  // the list.
  entry->next = service.faces;
  service.faces = entry;
  return entry;
}

bool Resolve(const char* faceName, int charSet, bool bold, bool italic, FaceChoice* choice) {
  const char* language = LanguageOfCharSet(charSet);
  Found found{};
  bool have = false;
  if (faceName && faceName[0]) {
    const char* const* families = AliasFamilies(faceName);
    char family[1024] = "";
    // An alias needs no conversion, as its families are listed already. A name whose UTF-8 form
    // does not fit is treated like an unknown one.
    if (families || EngineTextToUtf8(faceName, family, sizeof family)) {
      // With kDefaultCharSet the caller has no wish about the set, so a named face is taken even
      // without Japanese.
      have = FindFamily(families, family, language, bold, italic, &found) &&
             (charSet == kDefaultCharSet || found.hasLanguage);
    }
  }
  FaceEntry* face = have ? OpenFace(found) : nullptr;
  // A named face whose file cannot be opened gives way like an unknown one.
  if (!face && DefaultFace(language, bold, italic, &found)) face = OpenFace(found);
  if (!face) return false;
  choice->face = face;
  // Asking for bold from a face of weight 400 emboldens it; one of 600 or more is bold enough and
  // stays as drawn.
  choice->embolden = bold && face->weight < 600;
  choice->slant = italic && !face->italic;
  return true;
}

}  // namespace

std::mutex& ServiceLock() { return service.lock; }

// Each part is started only if it is not running, so repeated calls cost little. After StopService
// only the FreeType library has to be made again, as fontconfig stays started.
bool StartService() {
  if (!service.fontconfigStarted) {
    if (!FcInit()) return false;
    service.fontconfigStarted = true;
  }
  if (!service.library && FT_Init_FreeType(&service.library) != 0) {
    service.library = nullptr;
    return false;
  }
  return true;
}

bool ChooseFace(const char* faceName, int charSet, bool bold, bool italic, FaceChoice* choice) {
  // A cut key could match a different long name with the same beginning, so names of 256 bytes or
  // more go through Resolve every time.
  bool cacheable = !faceName || strlen(faceName) < sizeof Resolution::faceName;
  const char* key = faceName ? faceName : "";
  if (cacheable) {
    for (Resolution* r = service.resolutions; r; r = r->next) {
      if (r->charSet == charSet && r->bold == bold && r->italic == italic && strcmp(r->faceName, key) == 0) {
        *choice = r->choice;
        return true;
      }
    }
  }
  // A failure is not remembered; the same request runs the whole look-up again.
  if (!Resolve(faceName, charSet, bold, italic, choice)) return false;
  if (cacheable && service.resolutionCount < kMaxResolutions) {
    auto* r = new (std::nothrow) Resolution{};
    // Running out of memory here costs only the shortcut, as the choice itself is already made.
    if (r) {
      snprintf(r->faceName, sizeof r->faceName, "%s", key);
      r->charSet = charSet;
      r->bold = bold;
      r->italic = italic;
      r->choice = *choice;
      r->next = service.resolutions;
      service.resolutions = r;
      ++service.resolutionCount;
    }
  }
  return true;
}

bool FaceNameInstalled(const char* faceName) {
  if (!faceName || !faceName[0]) return false;
  Found found{};
  const char* const* families = AliasFamilies(faceName);
  // No language and no style are asked for, since only the name matters here. One installed family
  // of the list is enough for an alias to exist.
  if (families) return FindFamily(families, nullptr, nullptr, false, false, &found);
  char family[1024];
  if (!EngineTextToUtf8(faceName, family, sizeof family)) return false;
  return FindFamily(nullptr, family, nullptr, false, false, &found);
}

SizeEntry* AcquireSize(FaceEntry* face, int pixels) {
  for (SizeEntry* entry = service.sizes; entry; entry = entry->next) {
    if (entry->face == face && entry->pixels == pixels) {
      // The entry may have been unused until now; a user count above 0 keeps ReleaseSize from
      // dropping it.
      ++entry->users;
      return entry;
    }
  }
  auto* entry = new (std::nothrow) SizeEntry{};
  if (!entry) return nullptr;
  if (FT_New_Size(face->face, &entry->size) != 0) {
    delete entry;
    return nullptr;
  }
  // FT_Set_Pixel_Sizes changes the face's active size, so the new one must be activated first or
  // another font's size would be altered. It stays active afterwards, and the width of 0 means the
  // same as the height.
  if (FT_Activate_Size(entry->size) != 0 ||
      FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(pixels)) != 0) {
    FT_Done_Size(entry->size);
    delete entry;
    return nullptr;
  }
  entry->face = face;
  entry->pixels = pixels;
  entry->users = 1;
  entry->next = service.sizes;
  service.sizes = entry;
  return entry;
}

// Gives back one use. A size without users stays in the list for the next font of that face and
// height, until more than kKeptUnusedSizes are waiting.
void ReleaseSize(SizeEntry* size) {
  if (!size) return;
  --size->users;
  size->lastReleased = ++service.releaseCounter;
  int unused = 0;
  SizeEntry* oldest = nullptr;
  for (SizeEntry* entry = service.sizes; entry; entry = entry->next) {
    if (entry->users > 0) continue;
    ++unused;
    // The size released just now has the highest count, so among several unused ones it is never
    // the one dropped.
    if (!oldest || entry->lastReleased < oldest->lastReleased) oldest = entry;
  }
  // A release adds at most one unused size, so removing one is enough: the 17th pushes out the
  // oldest.
  if (unused <= kKeptUnusedSizes) return;
  // Walking the links rather than the entries lets the head of the list be removed like any other
  // entry.
  for (SizeEntry** link = &service.sizes; *link; link = &(*link)->next) {
    if (*link == oldest) {
      *link = oldest->next;
      FT_Done_Size(oldest->size);
      delete oldest;
      return;
    }
  }
}

// Each font must be counted once here and once on deletion. A missed deletion would block
// StopService for good; one too many would let it free faces still in use.
void NoteFontMade() { ++service.liveFonts; }
void NoteFontDeleted() { --service.liveFonts; }

int StopService() {
  if (service.liveFonts > 0) return -1;
  while (service.resolutions) {
    Resolution* next = service.resolutions->next;
    delete service.resolutions;
    service.resolutions = next;
  }
  service.resolutionCount = 0;
  // Sizes go before faces because FT_Done_Face also frees the sizes of its face, and the library
  // goes last because the faces belong to it.
  while (service.sizes) {
    SizeEntry* next = service.sizes->next;
    FT_Done_Size(service.sizes->size);
    delete service.sizes;
    service.sizes = next;
  }
  while (service.faces) {
    FaceEntry* next = service.faces->next;
    FT_Done_Face(service.faces->face);
    free(service.faces->path);
    delete service.faces;
    service.faces = next;
  }
  if (service.library) FT_Done_FreeType(service.library);
  // Null tells StartService to make a new library.
  service.library = nullptr;
  return 0;
}

}  // namespace tesra::platform::freetype
