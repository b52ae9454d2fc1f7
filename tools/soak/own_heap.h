// The C++ heap of this program: bytes in use through operator new and
// delete, counted by replacing them. The engine's and the game's objects and
// containers live there; the GL driver and the C libraries allocate through
// malloc and do not show (a C++ library loaded into the process does).
#pragma once

namespace soak {

// Bytes handed out by operator new and not yet deleted (as the C library
// sizes the blocks, so that delete takes off exactly what new added).
long CxxHeapBytesInUse();

}  // namespace soak
