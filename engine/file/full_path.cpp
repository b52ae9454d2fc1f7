// Absolute upper-case paths for the archive lookup. There are no drive
// letters on this system: a path that starts with a separator (one or more)
// is absolute, anything else starts from the working directory, and a leading
// "X:" is an ordinary name. Components are joined by '\'.
#include <cstring>

#include "engine/core/char_set.h"
#include "engine/file/archive.h"

namespace tesra::file {
namespace {

using core::IsPathSeparator;

class PathBuilder {
 public:
  explicit PathBuilder(char* out) : out_(out) { out_[0] = '\0'; }

  // Processes every component of text: "." dropped, ".." removes the last
  // component (never past the root), empty ones ignored, others appended
  // upper-cased. False when the result does not fit.
  bool AddComponents(const char* text) {
    const char* p = text;
    while (*p) {
      while (IsPathSeparator(*p)) ++p;
      if (!*p) break;
      const char* start = p;
      while (*p && !IsPathSeparator(*p)) {
        if (core::IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') ++p;
        ++p;
      }
      size_t length = static_cast<size_t>(p - start);
      if (length == 1 && start[0] == '.') continue;
      if (length == 2 && start[0] == '.' && start[1] == '.') {
        RemoveLast();
        continue;
      }
      if (used_ + 1 + length >= static_cast<size_t>(kFullPathSize)) return false;
      out_[used_++] = '\\';
      for (size_t i = 0; i < length; ++i) {
        char c = start[i];
        if (core::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < length) {
          out_[used_++] = c;
          out_[used_++] = start[++i];
          continue;
        }
        out_[used_++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      }
      out_[used_] = '\0';
    }
    return true;
  }

  void Finish() {
    if (used_ == 0) {
      out_[0] = '\\';
      out_[1] = '\0';
    }
  }

 private:
  void RemoveLast() {
    // the last '\' that starts a component; trail bytes of double-byte
    // characters may equal '\', so the result is scanned from the front
    size_t lastStart = 0;
    bool found = false;
    for (size_t i = 0; i < used_; ++i) {
      if (out_[i] == '\\') {
        lastStart = i;
        found = true;
      } else if (core::IsLeadByte(static_cast<unsigned char>(out_[i])) && i + 1 < used_) {
        ++i;
      }
    }
    if (!found) return;
    used_ = lastStart;
    out_[used_] = '\0';
  }

  char* out_;
  size_t used_ = 0;
};

}  // namespace

int MakeFullPath(const char* path, char* out) {
  PathBuilder builder(out);
  if (!path || !IsPathSeparator(path[0])) {
    char working[kFullPathSize];
    if (!platform::GetWorkingDirectory(working, sizeof working)) return -1;
    if (!builder.AddComponents(working)) return -1;
  }
  if (path && !builder.AddComponents(path)) return -1;
  builder.Finish();
  return 0;
}

}  // namespace tesra::file
