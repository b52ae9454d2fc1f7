// The memory this test process has used, as the kernel counts it.
#pragma once

namespace tesra::testing {

// The highest resident set size of the process so far (VmHWM), in KiB;
// -1 when /proc cannot be read.
long PeakResidentKiB();

}  // namespace tesra::testing
