// The one instance of the file-access subsystem's record. Nothing in it is
// reset at start-up: open files and archives live for the process.
#include "engine/file/file_state.h"

namespace tesra::file {

namespace {
FileSubsystemState MakeInitialState() {
  FileSubsystemState state{};
  state.lastArchiveEntry = -1;
  state.archiveSettings.keyFillValue = 0x6B;
  state.archiveSettings.secondKeyValue = 0xA5;
  return state;
}
}  // namespace

FileSubsystemState& FileState() {
  static FileSubsystemState state = MakeInitialState();
  return state;
}

}  // namespace tesra::file
