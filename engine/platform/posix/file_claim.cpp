// Claims on files: a running program marks a file it keeps writing to as its
// own, so that another copy of it leaves the file alone. A claim is an
// instance lock named after the file's place, its folder with links
// resolved, so that every spelling of one path meets the same claim.
#include <stdlib.h>

#include <cstring>
#include <string>

#include "engine/platform/posix/instance_lock.h"
#include "engine/platform/system.h"

namespace tesra::platform {

namespace {

std::string ClaimName(const char* path) {
  char resolved[kMaxPath];
  if (!ResolvePath(path, resolved, sizeof resolved)) return std::string("tesra-file:") + path;
  const char* slash = strrchr(resolved, '/');
  std::string folder = !slash ? std::string(".")
                       : slash == resolved
                           ? std::string("/")
                           : std::string(resolved, static_cast<size_t>(slash - resolved));
  std::string name = slash ? slash + 1 : resolved;
  char real[kMaxPath];
  if (realpath(folder.c_str(), real)) folder = real;
  return "tesra-file:" + folder + "/" + name;
}

}  // namespace

bool ClaimFile(const char* path, int* claim) {
  *claim = -1;
  if (!path) return true;
  int handle = AcquireInstanceLock(ClaimName(path).c_str());
  if (handle == -1) return false;
  // -2: claims cannot be made here at all; the file is used unclaimed.
  if (handle >= 0) *claim = handle;
  return true;
}

void ReleaseFileClaim(int claim) { ReleaseInstanceLock(claim); }

}  // namespace tesra::platform
