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

/* 1 window mode, 0 full-screen mode. Before InitializeEngine it records the
 * choice; afterwards it switches the running window. Returns 0, or -1 when
 * full screen is asked for and the display has no mode of the screen size. */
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


#ifdef __cplusplus
} /* extern "C" */

inline int ClearTargetScreen() { return ClearTargetScreen(nullptr); }
#endif

#endif /* TESRA_H */
