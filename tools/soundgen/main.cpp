// soundgen: makes the thirteen sounds of NEBULA FRAY and writes them as Ogg
// Vorbis files under the folder given on the command line (as sounds/...);
// with --wav it also writes what each file decodes to as WAV, to listen to.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/soundgen/ogg_file.h"
#include "tools/soundgen/sounds.h"

namespace {

// Returns 2 so that main can return the call directly; a failed encode, decode or write exits with
// 1 instead.
int Usage() {
  std::fprintf(stderr,
               "usage: soundgen OUTPUT_FOLDER [--wav WAV_FOLDER]\n"
               "  writes OUTPUT_FOLDER/sounds/*.ogg;\n"
               "  --wav also writes each file decoded again as WAV_FOLDER/<name>.wav\n");
  return 2;
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  // The error code is not looked at here because a folder that could not be made shows up as a
  // failed stream below.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test flushes the buffer, so a disk that fills up at the last moment also
  // counts as a failure.
  out.close();
  if (!out) std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tesra::soundgen;
  std::string output, wavFolder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A --wav with no folder after it fails this test and, starting with a dash, the next one too,
    // so it ends in the usage text. So does a second output folder.
    if (arg == "--wav" && i + 1 < argc) {
      wavFolder = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  if (output.empty()) return Usage();

  size_t total = 0;
  // The first failure ends the run; files written before it stay on disk.
  for (const SoundInfo& info : AllSounds()) {
    const Sound sound = MakeSound(info.path);
    std::string bytes, error;
    if (!EncodeOgg(sound, info.quality, &bytes, &error)) {
      std::fprintf(stderr, "soundgen: %s: %s\n", info.path, error.c_str());
      return 1;
    }
    if (!WriteFile(std::filesystem::path(output) / info.path, bytes)) return 1;
    total += bytes.size();
    std::printf("%-28s %5.2f s  %s  %7zu bytes\n", info.path, sound.Frames() / double(sound.rate),
                sound.channels == 2 ? "stereo" : "mono  ", bytes.size());
    if (!wavFolder.empty()) {
      // Decoding the encoded bytes, not reusing the synthesised sound, lets the WAV carry the
      // losses of the compression.
      Sound decoded;
      if (!DecodeOgg(bytes, &decoded, &error)) {
        std::fprintf(stderr, "soundgen: %s: %s\n", info.path, error.c_str());
        return 1;
      }
      // Only the stem is kept, so a path like sounds/a.ogg becomes a.wav directly in the WAV
      // folder; stems must therefore differ between sounds.
      const std::string name = std::filesystem::path(info.path).stem().string() + ".wav";
      if (!WriteFile(std::filesystem::path(wavFolder) / name, WavBytes(decoded))) return 1;
    }
  }
  std::printf("total %zu bytes\n", total);
  return 0;
}
