// Files and folders on POSIX. Engine paths accept '\' and '/' and were written
// for a file system that ignores case, so each component is matched exactly
// first and then by a scan of its folder ignoring a-z case.
#include "engine/platform/system.h"

#include "engine/platform/name_match.h"
#include "engine/platform/posix/local_time.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

namespace tesra::platform {

// Callers such as ClaimName pass a kMaxPath buffer to realpath, which may write up to PATH_MAX
// bytes, so a smaller kMaxPath would let it run past the end.
static_assert(kMaxPath == PATH_MAX, "paths are as long as the system takes them");

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// a is a piece of a longer path and need not end at length, while b is a zero-terminated folder
// entry. The zero test inside the loop stops before reading past a shorter b, and the last test
// refuses a longer one: "pic" does not match "picture".
bool EqualIgnoringAsciiCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (b[i] == '\0' || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return b[length] == '\0';
}

// lstat looks at the name itself, so a link whose target is missing still counts as an exact match
// and no scan follows.
bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// Appends component (length bytes) to the resolved prefix out[0..*used),
// taking the folder entry that matches ignoring a-z case when the exact name
// is missing. A component found neither way is kept as given.
bool AppendComponent(char* out, size_t size, size_t* used, const char* component, size_t length) {
  size_t start = *used;
  bool needSeparator = start > 0 && out[start - 1] != '/';
  size_t at = start + (needSeparator ? 1 : 0);
  // Room is needed for the separator, the component and the final zero. With the prefix "data" and
  // the component "a.txt", at is 5 and 5 + 5 + 1 = 11 bytes are needed.
  if (at + length + 1 > size) return false;
  if (needSeparator) out[start] = '/';
  memcpy(out + at, component, length);
  out[at + length] = '\0';
  if (!Exists(out)) {
    char folder[4096];
    // An empty prefix means the first component of a relative path, so the folder to scan is the
    // working directory.
    if (start == 0) {
      folder[0] = '.';
      folder[1] = '\0';
    } else {
      // The prefix is copied out because out already has the component appended, and opendir needs
      // the folder alone.
      if (start >= sizeof folder) return false;
      memcpy(folder, out, start);
      folder[start] = '\0';
    }
    if (DIR* dir = opendir(folder)) {
      while (dirent* entry = readdir(dir)) {
        if (EqualIgnoringAsciiCase(component, entry->d_name, length)) {
          // A match has the same byte length as the component, so it is written over it in place
          // and the terminating zero stays valid. The first match in readdir's order wins.
          memcpy(out + at, entry->d_name, length);
          break;
        }
      }
      closedir(dir);
    }
  }
  *used = at + length;
  return true;
}

}  // namespace

// Builds the path from left to right, so each component is looked up in a folder whose real
// spelling is already settled. Runs of separators become one '/', trailing ones vanish, and ".."
// is appended like a name. "Data\\.\Pic.png" becomes "data/pic.png" if those are the names on
// disk. On false, out may hold part of the path.
bool ResolvePath(const char* path, char* out, size_t size) {
  if (!path || !out || size == 0) return false;
  size_t used = 0;
  out[0] = '\0';
  const char* p = path;
  if (*p == '/' || *p == '\\') {
    if (size < 2) return false;
    out[0] = '/';
    out[1] = '\0';
    used = 1;
    while (*p == '/' || *p == '\\') ++p;
  }
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    size_t length = static_cast<size_t>(end - p);
    if (length > 0) {
      if (length == 1 && p[0] == '.') {
        // "." keeps the folder as it is
        if (used == 0) {
          // A leading "." is kept once as the prefix; after that, or below any other prefix, "."
          // adds nothing.
          if (size < 2) return false;
          out[0] = '.';
          out[1] = '\0';
          used = 1;
        }
      } else if (!AppendComponent(out, size, &used, p, length)) {
        return false;
      }
    }
    p = end;
    while (*p == '/' || *p == '\\') ++p;
  }
  // Only an empty path gets here with nothing written, and it means the working directory.
  if (used == 0) {
    if (size < 2) return false;
    out[0] = '.';
    out[1] = '\0';
  }
  return true;
}

// Owns the descriptor from a successful OpenFile until CloseFile.
struct File {
  int fd;
};

// The name is resolved before the disposition applies, so an existing file that differs only in
// a-z case counts as the file: CreateNew fails on it and CreateAlways empties it instead of making
// a second one.
File* OpenFile(const char* path, FileAccess access, FileDisposition disposition) {
  char resolved[4096];
  if (!ResolvePath(path, resolved, sizeof resolved)) return nullptr;
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
  }
  switch (disposition) {
    case FileDisposition::OpenExisting: break;
    case FileDisposition::OpenAlways: flags |= O_CREAT; break;
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileDisposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
  }
  // Files opened for reading come from outside (pictures, archives, data):
  // only regular files are taken. Opening a FIFO for reading waits for a
  // writer, and a device may never answer, so such names are refused before
  // the open; the open itself does not wait (in case the name was swapped in
  // between), and the descriptor is checked again before it is used.
  const bool outsideFile = access == FileAccess::Read;
  struct stat st;
  if (outsideFile && stat(resolved, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  int fd = open(resolved, flags | (outsideFile ? O_NONBLOCK : 0), 0644);
  if (fd < 0) return nullptr;
  // A folder can be opened read-only without error, so the type is checked on the descriptor
  // itself, which a later change of the name cannot affect.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (outsideFile && !S_ISREG(st.st_mode))) {
    close(fd);
    return nullptr;
  }
  // O_NONBLOCK was only meant for the open, so the descriptor goes back to ordinary blocking
  // reads.
  if (outsideFile) {
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
      close(fd);
      return nullptr;
    }
  }
  auto* file = new (std::nothrow) File{fd};
  if (!file) close(fd);
  return file;
}

void CloseFile(File* file) {
  if (!file) return;
  close(file->fd);
  delete file;
}

// read may return fewer bytes than asked, so it repeats until size or the end of the file. A
// result below size means the end, or an error after some bytes had arrived; -1 comes only when
// nothing was read.
int64_t ReadFile(File* file, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(file->fd, static_cast<char*>(buffer) + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// Unlike ReadFile, an error gives -1 even when part of the data has already been written.
int64_t WriteFile(File* file, const void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(file->fd, static_cast<const char*>(buffer) + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// origin is 0 for the start, 1 for the current position and 2 for the end; other values give -1.
// The result is the new position from the start.
int64_t SeekFile(File* file, int64_t offset, int origin) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return -1;
  off_t at = lseek(file->fd, static_cast<off_t>(offset), whence);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

int64_t FileSize(File* file) {
  struct stat st;
  if (fstat(file->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool DeleteFile(const char* path) {
  char resolved[4096];
  if (!ResolvePath(path, resolved, sizeof resolved)) return false;
  // unlink removes a link itself, not the file it points to.
  return unlink(resolved) == 0;
}

bool GetWorkingDirectory(char* out, size_t size) {
  if (!out || size == 0) return false;
  return getcwd(out, size) != nullptr;
}

bool SetWorkingDirectory(const char* path) {
  char resolved[4096];
  if (!ResolvePath(path, resolved, sizeof resolved)) return false;
  // This changes the folder for the whole process, and relative paths resolved afterwards start
  // from it.
  return chdir(resolved) == 0;
}

// Cuts the path at each '/' in turn, makes that folder and puts the character back: "a/b/c" makes
// "a", "a/b" and "a/b/c". The scan starts at the second character so that a leading '/' is not cut
// to an empty name.
bool MakeFolders(const char* path) {
  char resolved[kMaxPath];
  if (!path || !ResolvePath(path, resolved, sizeof resolved)) return false;
  // Each folder on the way down, the last one included.
  for (char* at = resolved + 1;; ++at) {
    if (*at != '/' && *at != '\0') continue;
    char kept = *at;
    *at = '\0';
    if (mkdir(resolved, 0700) != 0 && errno != EEXIST) return false;
    *at = kept;
    if (kept == '\0') break;
  }
  // EEXIST is also reported when a plain file has the name, so the last component is checked to be
  // a folder.
  struct stat st;
  return stat(resolved, &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- folder search ------------------------------------------------------

namespace {

// Ticks between 1 January 1601 and 1 January 1970.
constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ull;

// File times count units of 100 nanoseconds, 10000000 to a second: 1 s and 500 ns after the epoch
// gives the epoch plus 10000005. Moments before 1970 become 0.
uint64_t ToFileTime(int64_t seconds, int64_t nanoseconds) {
  if (seconds < 0) return 0;
  return kUnixEpochInFileTime + static_cast<uint64_t>(seconds) * 10000000ull +
         static_cast<uint64_t>(nanoseconds) / 100u;
}

// The wildcard rule, and a trailing ".*" that also matches at the end of
// the name, as the system's finds have it.
bool MatchesPattern(const char* pattern, const char* name, int charSet) {
  if (WildcardMatch(pattern, name, charSet)) return true;
  size_t length = strlen(pattern);
  if (length < 2 || pattern[length - 2] != '.' || pattern[length - 1] != '*') return false;
  // "save.*" is tried again as "save", which finds a file with no extension.
  std::string stem(pattern, length - 2);
  return WildcardMatch(stem.c_str(), name, charSet);
}

bool FillEntry(const char* folder, const char* name, FolderEntry* entry) {
  size_t nameLength = strlen(name);
  // An entry whose name or full path does not fit is refused whole, not cut, and FindFirstEntry
  // leaves it out.
  if (nameLength >= sizeof entry->name) return false;
  char full[4096];
  if (snprintf(full, sizeof full, "%s/%s", folder, name) >= static_cast<int>(sizeof full))
    return false;
  struct stat st;
  // stat describes a link's target; lstat steps in for a link whose target is missing, so it is
  // still listed.
  if (stat(full, &st) != 0 && lstat(full, &st) != 0) return false;
  memset(entry, 0, sizeof *entry);
  memcpy(entry->name, name, nameLength + 1);
  entry->directory = S_ISDIR(st.st_mode);
  entry->size = entry->directory ? 0 : static_cast<uint64_t>(st.st_size);
  entry->lastWriteTime = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  entry->creationTime = entry->lastWriteTime;
#ifdef STATX_BTIME
  struct statx sx;
  // The file system may not record a creation time even when the call succeeds, so the mask is
  // checked; otherwise the last write time stands in.
  if (statx(AT_FDCWD, full, 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    entry->creationTime = ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  }
#endif
  return true;
}

}  // namespace

// A snapshot taken by FindFirstEntry; next is the index FindNextEntry hands out, and later changes
// in the folder do not show.
struct FolderSearch {
  std::vector<FolderEntry> entries;
  size_t next;
};

FolderSearch* FindFirstEntry(const char* pattern, int engineCharSet, FolderEntry* entry) {
  if (!pattern || !entry) return nullptr;
  const char* lastSeparator = nullptr;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '/' || *p == '\\') lastSeparator = p;
  }
  // Only the folder part goes through ResolvePath; the wildcards are matched here. "data\*.dat"
  // splits into "data" and "*.dat".
  const char* namePattern = lastSeparator ? lastSeparator + 1 : pattern;
  if (*namePattern == '\0') return nullptr;

  char folderPath[4096];
  if (!lastSeparator) {
    folderPath[0] = '.';
    folderPath[1] = '\0';
  } else {
    size_t length = static_cast<size_t>(lastSeparator - pattern);
    if (length == 0) length = 1;  // the root itself
    if (length >= sizeof folderPath) return nullptr;
    memcpy(folderPath, pattern, length);
    folderPath[length] = '\0';
  }
  char folder[4096];
  if (!ResolvePath(folderPath, folder, sizeof folder)) return nullptr;

  auto* search = new (std::nothrow) FolderSearch{};
  if (!search) return nullptr;
  if (DIR* dir = opendir(folder)) {
    while (dirent* found = readdir(dir)) {
      if (!MatchesPattern(namePattern, found->d_name, engineCharSet)) continue;
      FolderEntry item;
      if (FillEntry(folder, found->d_name, &item)) search->entries.push_back(item);
    }
    closedir(dir);
  }
  // readdir gives no fixed order, so sorting by bytes makes the results repeatable.
  std::sort(search->entries.begin(), search->entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return strcmp(a.name, b.name) < 0; });
  // An unreadable folder and one with no match both end here as nullptr. Otherwise the caller owns
  // the search and frees it with FindCloseEntry.
  if (search->entries.empty()) {
    delete search;
    return nullptr;
  }
  *entry = search->entries[0];
  search->next = 1;
  return search;
}

bool FindNextEntry(FolderSearch* search, FolderEntry* entry) {
  if (!search || !entry || search->next >= search->entries.size()) return false;
  *entry = search->entries[search->next++];
  return true;
}

void FindCloseEntry(FolderSearch* search) { delete search; }

void FileTimeToLocalTime(uint64_t fileTime, LocalTime* out) {
  // LocalTimeOf leaves out untouched when it fails, so clearing it first gives zeros in that case.
  memset(out, 0, sizeof *out);
  // Earlier times, including the 0 from ToFileTime, are raised to the epoch so that the unsigned
  // subtraction cannot wrap.
  if (fileTime < kUnixEpochInFileTime) fileTime = kUnixEpochInFileTime;
  uint64_t sinceEpoch = fileTime - kUnixEpochInFileTime;
  // 15000000 ticks after the epoch split into 1 second and 500 milliseconds.
  LocalTimeOf(static_cast<time_t>(sinceEpoch / 10000000ull),
              static_cast<int>((sinceEpoch / 10000ull) % 1000ull), out);
}

}  // namespace tesra::platform
