// The file subsystem's calls for engine start-up and shut-down.
#pragma once

namespace tesra::file {

// Installs the built-in stream table.
void InstallBuiltInStreamFunctions();
// Installs the file and memory StreamReader instances.
void InstallStreamReaders();
// The current folder into a buffer of 256 bytes, and setting it: 0 or -1.
int GetDirectory(char* buffer256);
int SetDirectory(const char* path);
// Closes the archives no stream uses any more.
void ReleaseIdleArchives();

}  // namespace tesra::file
