// Fuzz target: pictures from outside bytes drawn through the software
// renderer onto a 16-bit screen (the calls are in draw_image_harness.h).
#define TESRA_FUZZ_SCREEN_DEPTH 16
#include "fuzz/draw_image_harness.h"
