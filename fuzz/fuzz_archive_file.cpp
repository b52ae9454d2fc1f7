// Fuzz target: an archive as a file on disk standing in for the folder
// "data", reached through the stream table the way the engine opens every
// file: FindArchiveForPath and the full-path walk, finds with '*'
// and '?', members opened directly, through a read-ahead cache or
// asynchronously (reads and seeks then finish on the file's own thread),
// read and sought from the start, the current position and the end by a
// fuzzed list of operations.
//
// Input: byte 0 flags (bit 0 asynchronous, 1 read-ahead cache, 2 unused,
// 3-4 the path spelling), byte 1 a length k (0-63) of k bytes passed over
// (once a key text), byte 2+k the number n of operations (0-24), n x 4
// operation bytes, then the archive file.
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/core/tracked_alloc.h"
#include "engine/tesra.h"
#include "fuzz/scratch_folder.h"

namespace {

constexpr size_t kMaxOperations = 24;
constexpr int kMaxMembers = 24;

struct Input {
  int asynchronous, useCache;
  const char* prefix;
  std::vector<uint8_t> operations;
};

// Waits for an asynchronous request of the file to finish.
void WaitIdle(StreamHandle handle) {
  for (int spins = 0; StreamIdleCheck(handle) == 0; ++spins) {
    if (spins > 2000000) abort();  // a request that never ends
    sched_yield();
  }
}

void RunOperations(const Input& input, const std::string& path) {
  StreamHandle handle = StreamOpen(path.c_str(), input.useCache, 1, input.asynchronous);
  if (handle == 0) return;
  static uint8_t buffer[4096 + 16];
  const std::vector<uint8_t>& ops = input.operations;
  for (size_t i = 0; i + 3 < ops.size(); i += 4) {
    int amount = static_cast<int16_t>(ops[i + 1] | ops[i + 2] << 8);
    switch (ops[i] % 6) {
      case 0:
      case 1: {
        size_t itemSize = 1 + ops[i + 3] % 8;
        size_t count = static_cast<size_t>(amount < 0 ? -amount : amount) % (4096 / itemSize + 1);
        size_t got = StreamRead(buffer, itemSize, count, handle);
        WaitIdle(handle);
        if (got > count) abort();
        break;
      }
      case 2:
        StreamSeek(handle, amount, 1);  // from the current position
        WaitIdle(handle);
        break;
      case 3:
        StreamSeek(handle, amount, ops[i + 3] % 4);  // 3 is no origin
        WaitIdle(handle);
        break;
      case 4:
        if (StreamTell(handle) < -1) abort();
        StreamEof(handle);
        break;
      default:
        // read to the end in the engine's usual steps
        while (StreamRead(buffer, 1, 4096, handle) > 0) WaitIdle(handle);
        WaitIdle(handle);
        break;
    }
  }
  WaitIdle(handle);
  if (StreamClose(handle) != 0) abort();
}

// A pattern matching name with every second character a '?'.
std::string Questioned(const char* name, int seed) {
  std::string pattern = name;
  for (size_t i = static_cast<size_t>(seed & 1); i < pattern.size(); i += 2) {
    if (static_cast<unsigned char>(pattern[i]) < 0x80) pattern[i] = '?';
  }
  return pattern;
}

// Lists folder (a path under the archive) and works on what it finds: files
// are opened, folders listed in turn, each name found again by a '?' pattern.
void Walk(const Input& input, const std::string& folder, int depth, int* members) {
  if (depth > 4 || folder.size() > 200) return;
  FileFindInfo info;
  int find = StreamFindFirst((folder + "\\*").c_str(), &info);
  if (find == -1) return;
  std::vector<std::pair<std::string, int>> entries;
  do {
    if (strcmp(info.name, ".") == 0 || strcmp(info.name, "..") == 0 || info.name[0] == '\0')
      continue;
    if (memchr(info.name, '\0', sizeof info.name) == nullptr) abort();
    entries.emplace_back(info.name, info.directory);
  } while (entries.size() < 16 && StreamFindNext(find, &info) == 0);
  StreamFindClose(find);
  for (const auto& [name, directory] : entries) {
    if (*members >= kMaxMembers) return;
    ++*members;
    std::string path = folder + "\\" + name;
    FileFindInfo again;
    int questioned = StreamFindFirst((folder + "\\" + Questioned(name.c_str(), *members)).c_str(), &again);
    if (questioned != -1) {
      while (StreamFindNext(questioned, &again) == 0) {
      }
      StreamFindClose(questioned);
    }
    if (directory) {
      Walk(input, path, depth + 1, members);
    } else {
      RunOperations(input, path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("fuzz-archive-file");
  tesra::core::Settings().logOff = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Input input;
  const uint8_t flags = data[0];
  input.asynchronous = flags & 1;
  input.useCache = flags >> 1 & 1;
  static const char* const kPrefixes[] = {"data", "DATA", "./Data", "data/"};
  input.prefix = kPrefixes[flags >> 3 & 3];
  size_t keyLength = data[1] % 64;
  size_t at = 2;
  if (at + keyLength + 1 > size) return 0;
  // The key text bytes of earlier inputs: archives on the way to a file are
  // read with the built-in keys only, so they are passed over (the corpus
  // keeps its layout).
  at += keyLength;
  size_t operationCount = data[at++] % (kMaxOperations + 1);
  if (at + operationCount * 4 > size) return 0;
  input.operations.assign(data + at, data + at + operationCount * 4);
  at += operationCount * 4;

  FILE* file = fopen("data.qpk", "wb");
  if (!file) abort();
  if (size > at && fwrite(data + at, 1, size - at, file) != size - at) abort();
  fclose(file);

  const uint32_t blocksBefore = tesra::core::LiveBlockCount();

  int members = 0;
  std::string root = input.prefix;
  if (root.back() == '/') root.pop_back();
  Walk(input, root, 0, &members);
  // A member named outright, and a path that only looks like one.
  RunOperations(input, std::string(input.prefix) + "\\A.TXT");
  RunOperations(input, "data.qpk\\A.TXT");
  // The archive's bytes as a plain file on disk (through the read-ahead
  // cache when the flag asks for it), and a find in the folder on disk.
  RunOperations(input, "data.qpk");
  int entriesOnDisk = 0;
  Walk(input, ".", 4, &entriesOnDisk);

  ReleaseIdleArchives();
  if (tesra::core::LiveBlockCount() != blocksBefore) abort();
  unlink("data.qpk");
  return 0;
}
