// The file subsystem's calls for engine start-up and shut-down.
#pragma once

#include <cstddef>

namespace tesra::file {

// Installs the built-in stream table.
void InstallBuiltInStreamFunctions();
// Installs the file and memory StreamReader instances.
void InstallStreamReaders();
// The working directory into size bytes (the built-in table gives paths up
// to the system's limit, another table its 256 bytes). 0, or -1 with an
// empty buffer; and setting it: 0 or -1.
int GetDirectory(char* buffer, size_t size);
int SetDirectory(const char* path);
// Closes the archives no stream uses any more.
void ReleaseIdleArchives();

}  // namespace tesra::file
