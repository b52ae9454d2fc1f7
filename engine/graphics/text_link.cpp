// The text routines graphics calls, with those of an engine without text
// until text registers its own.
#include "engine/graphics/text_link.h"

namespace tesra::graphics {

namespace {

int NoFonts() { return 0; }
void NoDefaultFont(int*, int*) {}
void NoDefaultFontToMake(int, int) {}
bool NoScreenLog() { return false; }
void NothingToDraw() {}

constinit TextRoutines routines = {
    &NoFonts,     &NoFonts,      &NoFonts, &NoDefaultFont, &NoDefaultFontToMake,
    &NoScreenLog, &NothingToDraw};

}  // namespace

void RegisterTextRoutines(const TextRoutines& registered) { routines = registered; }
const TextRoutines& Text() { return routines; }

}  // namespace tesra::graphics
