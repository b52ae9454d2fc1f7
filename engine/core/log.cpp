// The log file: every subsystem reports progress and failures here. Each
// call opens the file, appends and closes it again, so the log survives a
// crash up to its last line.
#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/char_set.h"
#include "engine/core/engine_state.h"
#include "engine/platform/system.h"
#include "engine/tesra.h"

namespace tesra::core {

namespace {

struct LogState {
  int indentLevel;
  int midLine;
  // Where the log goes when LogFolder cannot take it: the user's state
  // folder, or nowhere (lost). Empty and 0 while LogFolder works.
  char movedFolder[platform::kMaxPath];
  int lost;
  // This program's claim on its log file, so that another copy started in
  // the same folder does not re-create it (-1: none).
  int claim = -1;
};
LogState logState;

constexpr size_t kStackBufferTextLimit = 256;
constexpr size_t kFormatBufferSize = 1024;

void AppendLine(platform::File* file, const char* text, size_t length) {
  platform::WriteFile(file, text, length);
}

// The log file's path in folder; false when it does not fit.
bool LogFilePath(const char* folder, char* out, size_t size) {
  const EngineSettings& settings = Settings();
  size_t folderLength = strlen(folder);
  int written = snprintf(out, size, "%s%s%s", folder,
                         (folderLength > 0 && IsPathSeparator(folder[folderLength - 1])) ? "" : "\\",
                         settings.logFileName[0] ? settings.logFileName : "Log.txt");
  return written >= 0 && static_cast<size_t>(written) < size;
}

enum class LogStart { Started, Unwritable, Owned };

// Claims the log file in folder, deletes it and creates it new and empty. A
// log another running copy claims is left as it is.
LogStart RecreateLogFile(const char* folder) {
  char path[platform::kMaxPath];
  if (folder[0] == '\0' || !LogFilePath(folder, path, sizeof path)) return LogStart::Unwritable;
  int claim = -1;
  if (!platform::ClaimFile(path, &claim)) return LogStart::Owned;
  platform::DeleteFile(path);
  platform::File* file = platform::OpenFile(path, platform::FileAccess::Write,
                                            platform::FileDisposition::CreateNew);
  // A folder that keeps its entries may still hold a log that can be emptied.
  if (!file) {
    file = platform::OpenFile(path, platform::FileAccess::Write, platform::FileDisposition::CreateAlways);
  }
  if (!file) {
    platform::ReleaseFileClaim(claim);
    return LogStart::Unwritable;
  }
  platform::CloseFile(file);
  logState.claim = claim;
  return LogStart::Started;
}

// LogFolder cannot take the log: it goes to the user's state folder, and the
// user is told where, since nobody would look for it there otherwise.
void MoveLogToStateFolder(const char* logFolder, LogStart reason) {
  std::string message = "Tesra: ";
  if (reason == LogStart::Owned) {
    message += "the log in ";
    message += logFolder;
    message += " belongs to a running copy of this program";
  } else {
    message += "the log cannot be written in ";
    message += logFolder[0] ? logFolder : "the working folder (it cannot be read)";
  }
  char folder[platform::kMaxPath];
  const char kOwnFolder[] = "/tesra";
  bool moved = platform::GetUserStateFolder(folder, sizeof folder - (sizeof kOwnFolder - 1));
  if (moved) strcat(folder, kOwnFolder);
  moved = moved && platform::MakeFolders(folder) && RecreateLogFile(folder) == LogStart::Started;
  if (moved) {
    snprintf(logState.movedFolder, sizeof logState.movedFolder, "%s", folder);
    message += "; it is written to ";
    message += folder;
    message += "/";
    message += Settings().logFileName[0] ? Settings().logFileName : "Log.txt";
  } else {
    logState.lost = 1;
    message += "; no log is written";
  }
  platform::WriteStandardError(message.c_str());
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
  logState.movedFolder[0] = '\0';
  logState.lost = 0;
  ReleaseLogFileClaim();
  LogStart start = RecreateLogFile(settings.logFolder);
  if (start != LogStart::Started) MoveLogToStateFolder(settings.logFolder, start);
  logState.indentLevel = 0;
  logState.midLine = 0;
  settings.logStartTime = platform::MillisecondClock();
  return 0;
}

void ReleaseLogFileClaim() {
  platform::ReleaseFileClaim(logState.claim);
  logState.claim = -1;
}

const char* LogFolderInUse() {
  return logState.movedFolder[0] ? logState.movedFolder : Settings().logFolder;
}

int LogIndentLevel() { return logState.indentLevel; }

}  // namespace tesra::core

using namespace tesra;
using tesra::core::kStackBufferTextLimit;
using tesra::core::kFormatBufferSize;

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

  const char* folder = core::logState.movedFolder[0] ? core::logState.movedFolder : settings.logFolder;
  if (!settings.logOff && !core::logState.lost && folder[0] != '\0') {
    char path[sizeof settings.logFolder + sizeof settings.logFileName + 2];
    platform::File* file = nullptr;
    if (core::LogFilePath(folder, path, sizeof path)) {
      file = platform::OpenFile(path, platform::FileAccess::Write, platform::FileDisposition::OpenAlways);
    }
    if (file) {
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
