// Game pads, text input and the clipboard in place of DirectInput's joypads,
// the IME and the Windows clipboard. Backends: sdl/ (SDL's game-controller
// interface, text-input events, clipboard) and virtual/ (scripted).
#pragma once

#include <cstdint>
#include <string>

namespace tesra::platform {

// Button bits, the same as PAD_BUTTON_* of engine/tesra.h.
constexpr uint32_t PadButtonA = 1u << 0;
constexpr uint32_t PadButtonB = 1u << 1;
constexpr uint32_t PadButtonX = 1u << 2;
constexpr uint32_t PadButtonY = 1u << 3;
constexpr uint32_t PadButtonBack = 1u << 4;
constexpr uint32_t PadButtonGuide = 1u << 5;
constexpr uint32_t PadButtonStart = 1u << 6;
constexpr uint32_t PadButtonLeftStick = 1u << 7;
constexpr uint32_t PadButtonRightStick = 1u << 8;
constexpr uint32_t PadButtonLeftShoulder = 1u << 9;
constexpr uint32_t PadButtonRightShoulder = 1u << 10;
constexpr uint32_t PadButtonUp = 1u << 11;
constexpr uint32_t PadButtonDown = 1u << 12;
constexpr uint32_t PadButtonLeft = 1u << 13;
constexpr uint32_t PadButtonRight = 1u << 14;

constexpr int PadDeviceAxes = 6;  // left x, left y, right x, right y, left trigger, right trigger
constexpr int PadDeviceNameBytes = 64;

// A connected pad as the backend reads it.
struct PadDevice {
  int32_t id;          // the backend's number for it, never reused while the program runs
  uint32_t buttons;    // down now
  uint32_t pressed;    // gone down since the previous ReadPads, whether or not still down
  int16_t axes[PadDeviceAxes];  // sticks -32768..32767 (y down), triggers 0..32767
  char name[PadDeviceNameBytes];  // UTF-8, zero-terminated, cut at a whole character
};

// Starts the pad service; false when the system has none.
bool OpenPads();
// Stops every rumble and lets go of every pad.
void ClosePads();
// The pads connected now, in the order they were connected (at most
// capacity); the record of presses starts again empty. Connections and
// disconnections are seen as the window system's events are pumped.
int ReadPads(PadDevice* pads, int capacity);
// Rumble of the pad at these motor strengths (0..65535) for durationMs; 0, 0
// stops it. False when the pad has no rumble or is gone.
bool RumblePad(int32_t id, uint16_t lowFrequency, uint16_t highFrequency, uint32_t durationMs);
// Adds the pad mappings of a mapping file (one SDL game-controller mapping
// a line); the number added, or -1 when the file cannot be read.
int AddPadMappingFile(const char* path);

// Text input: the window system sends typed characters and the input
// method's composition while it is on.
void StartTextInput();
void StopTextInput();
// Moves up to capacity bytes of the UTF-8 text typed since the last call
// into buffer, whole characters only; the rest waits. Returns the bytes moved.
int TakeTypedText(char* buffer, int capacity);
// The input method's composition string now (UTF-8), empty when none is open.
std::string CompositionText();

// The clipboard's text as UTF-8; false when there is none or no clipboard.
bool GetClipboardText(std::string* utf8);
bool SetClipboardText(const std::string& utf8);

// Moves the cursor to a desktop position.
bool SetCursorPos(int x, int y);

}  // namespace tesra::platform

namespace tesra::platform {
// For backends: how many leading bytes of the UTF-8 text are whole
// characters within capacity bytes.
int Utf8PrefixFitting(const std::string& text, int capacity);
}  // namespace tesra::platform
