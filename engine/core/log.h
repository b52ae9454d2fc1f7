// Internal side of the log file: opening it at start-up and the state tests
// look at. The public calls (LogWrite, LogWriteFormat, LogIndentIn,
// LogIndentOut) are declared in engine/tesra.h.
#pragma once

#include <cstddef>

namespace tesra::core {

// Deletes and re-creates the log file in LogFolder, resets the indentation,
// the mid-line flag and the start time. Returns 0.
// A log file another running copy of the program claims is left alone, and
// a folder that cannot take the log is replaced by the user's state folder
// ("tesra" in it); either is said on standard error.
int OpenLogFile();
// Gives up the claim OpenLogFile took on the log file (end of shut-down).
void ReleaseLogFileClaim();

int LogIndentLevel();

// The folder the log is written to now: LogFolder, or the user's state
// folder when LogFolder could not take it. Empty before start-up.
const char* LogFolderInUse();

// Writes the file name OpenLogFile chooses into out: "Log.txt", or with the
// dated switch "Log<year>_<month>_<day>_<hour>_<minute>_<second>.txt".
void ChooseLogFileName(char* out, size_t size);

// Converts bare line feeds to CR LF as LogWrite does (stepping over
// double-byte characters, stopping at the first existing CR LF). out must
// hold 2 * length + 1 bytes; returns the converted length.
size_t ConvertLineEnds(const char* text, size_t length, char* out);

}  // namespace tesra::core
