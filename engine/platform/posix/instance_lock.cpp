// Instance locks as abstract local sockets. Long names are shortened to a
// hash so that any class name fits the socket address.
#include "engine/platform/posix/instance_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tesra::platform {

namespace {

// Builds the abstract address (leading zero byte) for the name; returns its
// length for bind.
socklen_t MakeAddress(const char* name, sockaddr_un* address) {
  memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  char text[sizeof address->sun_path];
  size_t length = strlen(name);
  if (length + 1 < sizeof address->sun_path) {
    memcpy(text, name, length);
  } else {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i) {
      hash ^= static_cast<unsigned char>(name[i]);
      hash *= 1099511628211ull;
    }
    length = static_cast<size_t>(snprintf(text, sizeof text, "%.60s#%016llx", name,
                                          static_cast<unsigned long long>(hash)));
  }
  memcpy(address->sun_path + 1, text, length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

}  // namespace

int AcquireInstanceLock(const char* name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -2;
  sockaddr_un address;
  socklen_t length = MakeAddress(name, &address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void ReleaseInstanceLock(int handle) {
  if (handle >= 0) close(handle);
}

bool InstanceLockHeld(const char* name) {
  int fd = AcquireInstanceLock(name);
  if (fd == -2) return false;  // no sockets: nothing can hold it either
  if (fd < 0) return true;
  ReleaseInstanceLock(fd);
  return false;
}

}  // namespace tesra::platform
