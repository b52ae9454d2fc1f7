// The shared state of the font service: the FreeType library, the faces
// chosen through fontconfig, their sizes, and one lock over all of it.
// Every call here except ServiceLock expects that lock to be held.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <mutex>

namespace tesra::platform::freetype {

// An opened face file; kept open until the service stops.
struct FaceEntry {
  char* path;
  int index;
  FT_Face face;
  // Vertical metrics in font units: the cell (what a positive height
  // scales to), the gap the face suggests between lines, widths.
  int unitsPerEm;
  int cellAscent;
  int cellDescent;
  int externalGap;
  int averageWidth;
  int maxAdvance;
  // The face's own style: its weight class and whether it is italic.
  int weight;
  bool italic;
  char family[128];  // engine bytes
  FaceEntry* next;
};

// One pixel size of a face, shared by every font of that face and size.
struct SizeEntry {
  FaceEntry* face;
  FT_Size size;
  int pixels;  // em height
  int users;
  uint64_t lastReleased;
  SizeEntry* next;
};

// The face for a request and what has to be synthesised on it.
struct FaceChoice {
  FaceEntry* face;
  bool embolden;  // bold asked, the face has no weight of its own for it
  bool slant;     // italic asked, the face is upright
};

std::mutex& ServiceLock();

// Starts FreeType and fontconfig on first use; false when they cannot start.
bool StartService();

// Chooses and opens the face for a face name (engine bytes, null or empty
// for none), a character set and the bold and italic wishes, as the font
// mapper does (see CreateFont). False when no usable face is found.
bool ChooseFace(const char* faceName, int charSet, bool bold, bool italic, FaceChoice* choice);

// True when an installed face answers to the name (engine bytes).
bool FaceNameInstalled(const char* faceName);

// The face at an em height of pixels, made or shared; null on failure.
SizeEntry* AcquireSize(FaceEntry* face, int pixels);
// Gives a size back; the last few unused sizes stay for the next fonts.
void ReleaseSize(SizeEntry* size);

// Counts the fonts that exist, so the service is not stopped under them.
void NoteFontMade();
void NoteFontDeleted();

// Releases everything; -1 while fonts exist.
int StopService();

}  // namespace tesra::platform::freetype
