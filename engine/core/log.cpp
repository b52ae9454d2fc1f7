// The log file: every subsystem reports progress and failures here. Each
// call opens the file, appends and closes it again, so the log survives a
// crash up to its last line.
#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/char_set.h"
#include "engine/core/engine_state.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {

struct LogState {
  int indentLevel;
  int midLine;
};
LogState logState;

constexpr size_t kStackBufferTextLimit = 256;
constexpr size_t kFormatBufferSize = 1024;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void AppendLine(platform::File* file, const char* text, size_t length) {
  platform::WriteFile(file, text, length);
}

}  // namespace

size_t ConvertLineEnds(const char* text, size_t length, char* out) {
  size_t in = 0;
  size_t used = 0;
  while (in < length) {
    unsigned char c = static_cast<unsigned char>(text[in]);
    if (IsLeadByte(c) && in + 1 < length) {
      out[used++] = text[in++];
      out[used++] = text[in++];
      continue;
    }
    if (c == '\n') {
      if (in > 0 && text[in - 1] == '\r') {
        memcpy(out + used, text + in, length - in);
        used += length - in;
        break;
      }
      out[used++] = '\r';
      out[used++] = '\n';
      ++in;
      continue;
    }
    out[used++] = text[in++];
  }
  out[used] = '\0';
  return used;
}

void ChooseLogFileName(char* out, size_t size) {
  const EngineSettings& settings = Settings();
  if (settings.logDatedName) {
    DateTimeRecord now{};
    GetDateTime(&now);
    snprintf(out, size, "Log%d_%d_%d_%d_%d_%d.txt", now.year, now.month, now.day, now.hour,
             now.minute, now.second);
  } else {
    snprintf(out, size, "Log.txt");
  }
}

int OpenLogFile() {
  EngineSettings& settings = Settings();
  if (settings.logOff) return 0;
  ChooseLogFileName(settings.logFileName, sizeof settings.logFileName);
  platform::DeleteFile(settings.logFileName);
  if (platform::File* file = platform::OpenFile(settings.logFileName, platform::FileAccess::Write,
                                                platform::FileDisposition::CreateNew)) {
    platform::CloseFile(file);
  }
  logState.indentLevel = 0;
  logState.midLine = 0;
  settings.logStartTime = platform::MillisecondClock();
  return 0;
}

int LogIndentLevel() { return logState.indentLevel; }

}  // namespace tesra::core

using namespace tesra;
using tesra::core::kStackBufferTextLimit;
using tesra::core::kFormatBufferSize;
using tesra::core::IsSeparator;

extern "C" int LogWrite(const char* text) {
  if (!text) return -1;
  core::EngineSettings& settings = core::Settings();
  size_t length = strlen(text);

  char stackBuffer[2 * kStackBufferTextLimit + 1];
  char* converted = stackBuffer;
  if (length >= kStackBufferTextLimit) {
    converted = static_cast<char*>(AllocMemory(2 * length + 1, nullptr, -1));
    if (!converted) return -1;
  }
  size_t convertedLength = core::ConvertLineEnds(text, length, converted);

  if (!settings.logOff && settings.logFolder[0] != '\0') {
    char path[sizeof settings.logFolder + sizeof settings.logFileName + 2];
    size_t folderLength = strlen(settings.logFolder);
    snprintf(path, sizeof path, "%s%s%s", settings.logFolder,
             (folderLength > 0 && IsSeparator(settings.logFolder[folderLength - 1])) ? "" : "\\",
             settings.logFileName[0] ? settings.logFileName : "Log.txt");
    if (platform::File* file = platform::OpenFile(path, platform::FileAccess::Write,
                                                  platform::FileDisposition::OpenAlways)) {
      platform::SeekFile(file, 0, 2);
      if (!core::logState.midLine) {
        if (!settings.logTimeStampsOff) {
          char stamp[16];
          int elapsed = static_cast<int>(platform::MillisecondClock() - settings.logStartTime);
          int stampLength = snprintf(stamp, sizeof stamp, "%d:", elapsed);
          core::AppendLine(file, stamp, static_cast<size_t>(stampLength));
          platform::DebuggerOutput(stamp);
        }
        if (core::logState.indentLevel > 0) {
          char tabs[64];
          int count = core::logState.indentLevel;
          while (count > 0) {
            int chunk = count < 63 ? count : 63;
            memset(tabs, '\t', static_cast<size_t>(chunk));
            tabs[chunk] = '\0';
            core::AppendLine(file, tabs, static_cast<size_t>(chunk));
            platform::DebuggerOutput(tabs);
            count -= chunk;
          }
        }
      }
      core::AppendLine(file, converted, convertedLength);
      platform::DebuggerOutput(converted);
      core::logState.midLine = (convertedLength == 0 || converted[convertedLength - 1] != '\n');
      platform::CloseFile(file);
    }
  }

  if (converted != stackBuffer) FreeMemory(converted);
  return -1;
}

namespace {

// Formats into the 1024-byte buffer with a line feed at the end. A result
// that does not fit is cut so that the line feed and terminator still fit,
// without leaving half of a double-byte character before the line feed.
void FormatLine(char (&buffer)[kFormatBufferSize], const char* format, va_list args) {
  int written = vsnprintf(buffer, kFormatBufferSize - 1, format, args);
  size_t length = written < 0 ? 0 : static_cast<size_t>(written);
  if (length > kFormatBufferSize - 2) {
    length = kFormatBufferSize - 2;
    size_t at = 0;
    while (at < length) {
      if (core::IsLeadByte(static_cast<unsigned char>(buffer[at]))) {
        if (at + 1 >= length) break;
        at += 2;
      } else {
        ++at;
      }
    }
    length = at;
  }
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
}

}  // namespace

extern "C" int LogWriteFormat(const char* format, ...) {
  if (!format) return -1;
  char buffer[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  FormatLine(buffer, format, args);
  va_end(args);
  return LogWrite(buffer);
}

extern "C" int LogIndentIn(void) {
  ++core::logState.indentLevel;
  return 0;
}

extern "C" int LogIndentOut(void) {
  if (core::logState.indentLevel > 0) --core::logState.indentLevel;
  return 0;
}

extern "C" int SetLogOutput(int output) {
  tesra::core::Settings().logOff = output ? 0 : 1;
  return 0;
}

extern "C" int SetLogTimeStamps(int stamps) {
  tesra::core::Settings().logTimeStampsOff = stamps ? 0 : 1;
  return 0;
}

extern "C" int SetLogDatedFileName(int dated) {
  tesra::core::Settings().logDatedName = dated ? 1 : 0;
  return 0;
}
