// The local calendar time of a moment given in whole seconds since 1970 and
// its milliseconds.
#pragma once

#include <ctime>

#include "engine/platform/system.h"

namespace tesra::platform {

inline bool LocalTimeOf(time_t seconds, int milliseconds, LocalTime* out) {
  tm local{};
  if (!localtime_r(&seconds, &local)) return false;
  *out = LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                   local.tm_hour,        local.tm_min,     local.tm_sec,  milliseconds};
  return true;
}

}  // namespace tesra::platform
