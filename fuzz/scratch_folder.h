// A fresh folder under /tmp that a fuzz target works in (the engine opens
// files relative to the working folder), removed with what is in it when
// the fuzzer exits. Corpus folders given to such a target must therefore
// be absolute paths: the working folder changes before libFuzzer reads them.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline std::string& ScratchFolder() {
  static std::string folder;
  return folder;
}

inline void EnterScratchFolder(const char* name) {
  std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) abort();
  ScratchFolder() = pattern;
  atexit([] {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(ScratchFolder(), ignored);
  });
}

}  // namespace fuzz
