// NEBULA FRAY: the process entry. There is no command line; the game runs in
// the folder that holds pics/. Started from any other folder, an installed
// game runs in its data folder, share/nebula-fray beside the bin/ folder that
// holds the program, so its pictures are found wherever the user starts it.
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "game/game_loop.h"

namespace {

// pics/ or the archive pics.qpk that stands in for it; the engine matches
// names without regard to a-z case, and so does this.
bool HoldsPictures(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "pics" || name == "pics.qpk") return true;
  }
  return false;
}

// Without pictures here, moves into the installed data folder when that holds
// them. Otherwise the game stays, and its start reports the missing pictures
// in Log.txt as ever. The log follows the working folder: in the data folder
// when the user may write there, else in the user's state folder (the engine
// says where on standard error).
void EnterDataFolder() {
  if (HoldsPictures(".")) return;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const std::filesystem::path data = program.parent_path().parent_path() / "share" / "nebula-fray";
  if (HoldsPictures(data)) std::filesystem::current_path(data, error);
}

}  // namespace

int main() {
  EnterDataFolder();
  return RunGame();
}
