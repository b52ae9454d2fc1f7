/* Tesra: the engine's public call interface.
 *
 * Every call keeps C linkage so that C programs and foreign-function
 * interfaces can use the engine. Texts are zero-terminated byte strings in the
 * engine character set (Shift-JIS by default). Calls return 0 on success and
 * -1 on failure unless their contract says otherwise; the reason for a failure
 * is written to Log.txt.
 */
#ifndef TESRA_H
#define TESRA_H

#include <stddef.h>
#include <stdint.h>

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

/* 1 window mode, 0 full-screen mode. */
int ChangeWindowMode(int windowMode);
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

int SelectTargetScreen(int target);
/* Fills the draw target, or the rectangle when rect is not null, with the
 * background colour; the draw area does not limit it. */
int ClearTargetScreen(const ScreenRect* rect);
/* Shows the back screen and waits for the vertical blank. Returns -1 once
 * the program has to end. */
int PresentScreen(void);

/* ---- colour values and screen formats -------------------------------- */


/* ---- raster images and colour formats --------------------------------- */


/* ---- memory images and the software renderer -------------------------- */


/* ---- image file decoders ---------------------------------------------- */


/* ---- file streams ------------------------------------------------------ */


/* ---- archives ---------------------------------------------------------- */


/* ---- keyboard and mouse ------------------------------------------------ */


#ifdef __cplusplus
} /* extern "C" */

inline int ClearTargetScreen() { return ClearTargetScreen(nullptr); }
#endif

#endif /* TESRA_H */
