// The text subsystem's font calls used inside the engine: the default font,
// the start, end and restore of all fonts, and the string byte rules.
#pragma once

#include "engine/text/font_record.h"

namespace tesra::text {

// Makes sure the default font exists and matches DefaultFontSettings,
// making it again when not. Returns 0.
int EnsureDefaultFont();
// The font table's start, end and re-creation, which graphics start-up,
// shut-down and restore run through the routines text registers with it;
// each returns 0. InitializeFonts deletes any font left, resets the check
// numbers and the default settings and makes the default font;
// TerminateFonts leaves no font and releases the platform font service;
// RestoreAllFonts makes every font again in its slot with its check number,
// so every handle stays valid and every glyph cache starts empty.
int InitializeFonts();
int TerminateFonts();
int RestoreAllFonts();

// Walking text from its start: 0 when index is a one-byte character, 1 a
// lead byte, 2 a trail byte, -1 at or past the end (or a negative index).
int ClassifyStringByte(const char* text, int index, int charsetIndex);

// Cell geometry of a font: line height (text height, plus both edges for
// edged types, made even) and the side of a square cache cell.
int CellHeightFor(int textHeight, int fontType, int edgeSize);
int CellSizeFor(int maxCharWidth, int cellHeight, int fontType, int edgeSize);

}  // namespace tesra::text
