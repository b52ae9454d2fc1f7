// The packer and the archive builder behind qpkpack. The layout written here
// is the one archive.cpp and archive_lookup.cpp read: header, data area, then
// the table block (names, file table, directory table), all combined with
// the same key functions.
#include "engine/file/archive_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "engine/core/byte_order.h"
#include "engine/core/char_set.h"
#include "engine/core/engine_state.h"
#include "engine/file/archive.h"
#include "engine/platform/system.h"

namespace tesra::file {
namespace {

// ---- packing ----

constexpr size_t kMinMatch = 4;
// The length is stored less 4 in 13 bits, 5 in the token and 8 in the extension byte: 255 * 32 +
// 31 = 8191.
constexpr size_t kMaxMatch = 8191 + 4;
// Distances are stored less 1 in at most three bytes, so this is the farthest that fits.
constexpr size_t kMaxDistance = size_t{1} << 24;
constexpr int kHashBits = 16;
// Limits the candidates tried at one position, so that long chains in repetitive data do not make
// packing crawl; a higher value finds better matches more slowly.
constexpr int kChainDepth = 96;

// Reads four bytes, so callers must have at least kMinMatch bytes left.
uint32_t HashAt(const uint8_t* p) { return (core::Read32Le(p) * 2654435761u) >> (32 - kHashBits); }

// 255 takes one byte, 256 two and 65536 three. Larger fields never come up, as kMaxDistance keeps
// them below 2^24.
size_t FieldBytes(uint32_t field) { return field < 0x100 ? 1 : field < 0x10000 ? 2 : 3; }

// Replaces repeats of earlier data by tokens that start with an escape byte and copies all other
// bytes as they are. The input is only borrowed and must outlive the object; Run moves the output
// away, so one object packs one buffer.
class Packer {
 public:
  Packer(const uint8_t* data, size_t size) : data_(data), size_(size) {
    size_t counts[256] = {};
    for (size_t i = 0; i < size; ++i) counts[data[i]] += 1;
    escape_ = 0;
    for (int b = 1; b < 256; ++b) {
      // The rarest byte becomes the escape, since each literal use of it costs two bytes. A tie
      // keeps the lowest value, and empty input leaves 0.
      if (counts[b] < counts[escape_]) escape_ = static_cast<uint8_t>(b);
    }
  }

  // Greedy: at each position the longest match among the candidates is taken if it saves bytes,
  // without checking whether starting one byte later would be better.
  std::vector<uint8_t> Run() {
    out_.assign(packed_header::kSize, 0);
    out_[packed_header::kEscape] = escape_;
    // head holds the latest position for each hash and previous links every position to the one
    // before it with the same hash; -1 ends a chain. Equal hashes do not prove equal bytes, so
    // candidates are still compared.
    std::vector<int32_t> head(size_t{1} << kHashBits, -1);
    std::vector<int32_t> previous(size_, -1);
    size_t at = 0;
    while (at < size_) {
      size_t bestLength = 0;
      size_t bestDistance = 0;
      if (size_ - at >= kMinMatch) {
        uint32_t hash = HashAt(data_ + at);
        size_t limit = std::min(kMaxMatch, size_ - at);
        int depth = 0;
        for (int32_t candidate = head[hash]; candidate >= 0 && depth < kChainDepth;
             candidate = previous[static_cast<size_t>(candidate)], ++depth) {
          size_t distance = at - static_cast<size_t>(candidate);
          // Chains run from near to far, so every later candidate would be too far away as well.
          if (distance > kMaxDistance) break;
          size_t length = 0;
          // The candidate may run on into the bytes being matched: in a run of equal bytes,
          // distance 1 covers the whole rest.
          while (length < limit && data_[static_cast<size_t>(candidate) + length] == data_[at + length])
            ++length;
          // Strictly longer, so among equal lengths the nearest candidate wins, which never needs
          // more distance bytes.
          if (length > bestLength) {
            bestLength = length;
            bestDistance = distance;
            if (length == limit) break;
          }
        }
      }
      size_t advance = 1;
      // A match of 4 at distance 300 costs 2 + 2 = 4 bytes and saves nothing, so a literal is
      // written; a match of 5 there is taken.
      if (bestLength >= kMinMatch && Cost(bestLength, bestDistance) < bestLength) {
        EmitMatch(bestLength, bestDistance);
        advance = bestLength;
      } else {
        EmitLiteral(data_[at]);
      }
      // Positions inside a match are entered too, so later matches can start there. This must
      // follow the search, or a position would find itself at distance 0.
      for (size_t i = 0; i < advance; ++i, ++at) {
        if (size_ - at >= kMinMatch) {
          uint32_t hash = HashAt(data_ + at);
          previous[at] = head[hash];
          head[hash] = static_cast<int32_t>(at);
        }
      }
    }
    // Both sizes wait until the end, because the packed size covers the header and is known only
    // now.
    core::Write32Le(&out_[packed_header::kUnpackedSize], static_cast<uint32_t>(size_));
    core::Write32Le(&out_[packed_header::kPackedSize], static_cast<uint32_t>(out_.size()));
    return std::move(out_);
  }

 private:
  bool CanRepeat(size_t length, uint32_t field) const {
    // selector 3 with the extension bit and low length bits all ones would
    // need token byte 256
    return haveMatch_ && field == lastField_ && !((length - 4) > 31 && ((length - 4) & 31) == 31);
  }

  // Must follow the layout in EmitMatch: escape and token, one byte for an extended length, then
  // the distance unless it repeats the last one.
  size_t Cost(size_t length, size_t distance) const {
    uint32_t field = static_cast<uint32_t>(distance - 1);
    size_t cost = 2 + ((length - 4) > 31 ? 1 : 0);
    return cost + (CanRepeat(length, field) ? 0 : FieldBytes(field));
  }

  void EmitLiteral(uint8_t b) {
    out_.push_back(b);
    // A doubled escape stands for the byte itself, which is why EmitMatch must never write a token
    // equal to the escape.
    if (b == escape_) out_.push_back(b);
  }

  // Length 40 at a new distance of 300: the length field 36 is extended with low bits 4, and field
  // 299 takes two bytes, selector 1. That gives v = 32 + 4 + 1 = 37, extension byte 1, then 0x2B
  // and 0x01, five bytes with the escape.
  void EmitMatch(size_t length, size_t distance) {
    uint32_t field = static_cast<uint32_t>(distance - 1);
    uint32_t lengthField = static_cast<uint32_t>(length - 4);
    uint32_t selector = CanRepeat(length, field) ? 3 : static_cast<uint32_t>(FieldBytes(field) - 1);
    bool extended = lengthField > 31;
    uint32_t v = ((lengthField & 31) << 3) | (extended ? 4u : 0u) | selector;
    out_.push_back(escape_);
    // Values from the escape upwards move up by one, leaving a gap at the escape. With escape 10,
    // 9 stays 9 and 10 becomes 11; the highest v, 254, still fits as 255.
    out_.push_back(static_cast<uint8_t>(v < escape_ ? v : v + 1));
    if (extended) out_.push_back(static_cast<uint8_t>(lengthField >> 5));
    if (selector != 3) {
      for (size_t i = 0; i < FieldBytes(field); ++i)
        out_.push_back(static_cast<uint8_t>(field >> (8 * i)));
    }
    lastField_ = field;
    haveMatch_ = true;
  }

  const uint8_t* data_;
  size_t size_;
  uint8_t escape_;
  uint32_t lastField_ = 0;
  bool haveMatch_ = false;
  std::vector<uint8_t> out_;
};

// ---- the archive tree ----

struct Node {
  std::string name;
  std::string upper;
  bool directory = false;
  // Points into the caller's entry list, which must outlive the tree. Null for the root and for
  // folders known only from the paths of their contents.
  const ArchiveWriterEntry* entry = nullptr;
  // Nodes refer to each other by index, because the vector moves them as it grows.
  size_t parent = 0;
  std::vector<size_t> children;          // in name-table order until ordered
  std::map<std::string, size_t> byName;  // children by name as written
  uint32_t nameOffset = 0;
  uint32_t directoryEntry = 0;  // directories: offset in the directory table
  uint32_t fileEntry = 0;       // offset in the file table
};

// Node 0 is the root; nodes are numbered in the order their names are met.
using Tree = std::vector<Node>;

std::string UpperName(const std::string& name, int charSet) {
  std::string upper = name;
  for (size_t i = 0; i < upper.size(); ++i) {
    auto b = static_cast<unsigned char>(upper[i]);
    // The second byte of a double-byte character can have the value of a small letter, so the pair
    // is skipped unchanged. A lead byte with nothing after it is handled as a single byte.
    if (charSet != 0 && core::IsLeadByte(b, charSet) && i + 1 < upper.size()) {
      ++i;
      continue;
    }
    if (b >= 'a' && b <= 'z') upper[i] = static_cast<char>(b - 'a' + 'A');
  }
  return upper;
}

// Empty parts vanish, so "a//b/" gives a and b, and a path of separators alone gives nothing,
// which AddEntry refuses.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (core::IsPathSeparator(c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

void Append16(std::vector<uint8_t>& out, uint16_t v) {
  out.resize(out.size() + 2);
  core::Write16Le(&out[out.size() - 2], v);
}

// Adds the folders and the member an entry names. A folder named again takes
// the later entry's times. False for an empty path, a name over 255 bytes, a
// file named twice or a name used both as file and as folder.
bool AddEntry(const ArchiveWriterEntry& entry, int charSet, Tree* tree) {
  std::vector<std::string> parts = SplitPath(entry.path);
  if (parts.empty()) return false;
  Tree& nodes = *tree;
  size_t at = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].size() > 255) return false;
    bool last = i + 1 == parts.size();
    // Compared as written, so names that differ only in case become separate nodes.
    auto known = nodes[at].byName.find(parts[i]);
    if (known != nodes[at].byName.end()) {
      size_t child = known->second;
      // A known name can only be passed through or named again as a folder; a file on either side
      // is a clash.
      if (!nodes[child].directory || (last && !entry.directory)) return false;
      if (last) nodes[child].entry = &entry;
      at = child;
      continue;
    }
    Node node;
    node.name = parts[i];
    node.upper = UpperName(parts[i], charSet);
    node.directory = !last || entry.directory;
    node.parent = at;
    if (last) node.entry = &entry;
    // push_back may move the nodes, so the parent is reached through its index afterwards and not
    // through a kept reference.
    size_t added = nodes.size();
    nodes.push_back(std::move(node));
    nodes[at].children.push_back(added);
    nodes[at].byName.emplace(parts[i], added);
    at = added;
  }
  return true;
}

// Sorts every directory's entries by their upper-case names and returns the
// directories breadth first, root first: the order of the directory table,
// and with it of the file table, where each directory's entries form one run.
std::vector<size_t> OrderDirectories(Tree* tree) {
  Tree& nodes = *tree;
  std::vector<size_t> directories{0};
  // The list is its own queue: folders found on the way are appended and visited later. It is
  // walked by index because appending may move its storage.
  for (size_t i = 0; i < directories.size(); ++i) {
    Node& dir = nodes[directories[i]];
    std::sort(dir.children.begin(), dir.children.end(),
              [&nodes](size_t a, size_t b) { return nodes[a].upper < nodes[b].upper; });
    for (size_t child : dir.children) {
      if (nodes[child].directory) directories.push_back(child);
    }
  }
  return directories;
}

// The name table, in node order; notes each node's name offset.
std::vector<uint8_t> WriteNameTable(Tree* tree) {
  std::vector<uint8_t> names;
  // Starts at 1 because the root has no name; its name offset stays 0.
  for (size_t i = 1; i < tree->size(); ++i) {
    Node& node = (*tree)[i];
    node.nameOffset = static_cast<uint32_t>(names.size());
    uint32_t words = name_entry::WordsFor(node.upper.size());
    uint16_t sum = 0;
    // The sum is taken over the upper-case bytes, so "ab" and "AB" both give 65 + 66 = 131. Names
    // of at most 255 bytes keep it within 16 bits.
    for (unsigned char b : node.upper) sum = static_cast<uint16_t>(sum + b);
    Append16(names, static_cast<uint16_t>(words));
    Append16(names, sum);
    size_t start = names.size();
    names.insert(names.end(), node.upper.begin(), node.upper.end());
    // Pads the upper-case name with zeros to its full word count, so the name as written starts at
    // a place that follows from the count alone.
    names.resize(start + words * name_entry::kWordBytes, 0);
    names.insert(names.end(), node.name.begin(), node.name.end());
    names.push_back(0);
    while (names.size() % name_entry::kWordBytes) names.push_back(0);
  }
  return names;
}

// Gives every directory its directory-table offset and every entry its
// file-table offset.
void PlaceTableEntries(const std::vector<size_t>& directories, Tree* tree) {
  Tree& nodes = *tree;
  uint32_t fileOffset = 0;
  for (size_t d = 0; d < directories.size(); ++d) {
    nodes[directories[d]].directoryEntry = static_cast<uint32_t>(d * directory_entry::kSize);
    for (size_t child : nodes[directories[d]].children) {
      nodes[child].fileEntry = fileOffset;
      fileOffset += file_entry::kSize;
    }
  }
}

// Appends a member's data to the data area, packed when that saves space
// (never with storeOnly). Returns its packed size or kStoredMember.
uint32_t AppendMemberData(const std::string& data, bool storeOnly, std::vector<uint8_t>* out) {
  std::vector<uint8_t> packed;
  if (!storeOnly && !data.empty())
    packed = PackData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  // Equal size is not enough: such a member is stored and needs no unpacking when opened.
  if (!packed.empty() && packed.size() < data.size()) {
    out->insert(out->end(), packed.begin(), packed.end());
    return static_cast<uint32_t>(packed.size());
  }
  out->insert(out->end(), data.begin(), data.end());
  return kStoredMember;
}

void AppendFileEntry(const Node& node, uint32_t dataOffset, uint32_t dataSize, uint32_t packedSize,
                     std::vector<uint8_t>* files) {
  // Starts uninitialised, so a field added to the record layout needs a write below.
  uint8_t record[file_entry::kSize];
  uint64_t created = node.entry ? node.entry->creationTime : 0;
  uint64_t written = node.entry ? node.entry->lastWriteTime : 0;
  core::Write32Le(record + file_entry::kNameOffset, node.nameOffset);
  core::Write32Le(record + file_entry::kAttributes, node.directory ? kDirectoryAttribute : kFileAttribute);
  core::Write64Le(record + file_entry::kCreationTime, created);
  // Entries carry no access time, so the last write time stands in for it.
  core::Write64Le(record + file_entry::kLastAccessTime, written);
  core::Write64Le(record + file_entry::kLastWriteTime, written);
  core::Write32Le(record + file_entry::kDataOffset, dataOffset);
  core::Write32Le(record + file_entry::kDataSize, dataSize);
  core::Write32Le(record + file_entry::kPackedSize, packedSize);
  files->insert(files->end(), record, record + sizeof record);
}

// Appends member data to out (which holds the header so far) in file-table
// order and returns the file table. False when the image would pass 2 GiB.
bool WriteDataAndFileTable(const Tree& nodes, const std::vector<size_t>& directories,
                           bool storeOnly, std::vector<uint8_t>* out, std::vector<uint8_t>* files) {
  // Data offsets count from here and not from the start of the file; DataPosition adds the
  // header's dataStart back.
  const size_t dataStart = out->size();
  for (size_t directory : directories) {
    for (size_t child : nodes[directory].children) {
      const Node& node = nodes[child];
      if (node.directory) {
        // For a folder the data offset field holds its place in the directory table instead, with
        // size 0.
        AppendFileEntry(node, node.directoryEntry, 0, kStoredMember, files);
        continue;
      }
      const std::string& data = node.entry->data;
      if (data.size() > INT_MAX) return false;
      uint32_t dataOffset = static_cast<uint32_t>(out->size() - dataStart);
      uint32_t packedSize = AppendMemberData(data, storeOnly, out);
      // Checked after each member, so the 32-bit data offset of the next one cannot be cut short.
      if (out->size() > INT_MAX) return false;
      AppendFileEntry(node, dataOffset, static_cast<uint32_t>(data.size()), packedSize, files);
    }
  }
  return true;
}

std::vector<uint8_t> WriteDirectoryTable(const Tree& nodes, const std::vector<size_t>& directories) {
  std::vector<uint8_t> table(directories.size() * directory_entry::kSize);
  for (size_t d = 0; d < directories.size(); ++d) {
    const Node& dir = nodes[directories[d]];
    bool root = d == 0;
    // Each record's place must be the directoryEntry that PlaceTableEntries gave the folder, since
    // folder records and child directories refer to it.
    uint8_t* record = &table[d * directory_entry::kSize];
    core::Write32Le(record + directory_entry::kFileEntry, root ? kNoParent : dir.fileEntry);
    core::Write32Le(record + directory_entry::kParent, root ? kNoParent : nodes[dir.parent].directoryEntry);
    core::Write32Le(record + directory_entry::kCount, static_cast<uint32_t>(dir.children.size()));
    // An empty folder has no first child to point at; its count of 0 goes with an offset of 0.
    core::Write32Le(record + directory_entry::kFirstEntry,
                    dir.children.empty() ? 0 : nodes[dir.children[0]].fileEntry);
  }
  return table;
}

// tableStart counts from the start of the file, the other two from tableStart.
struct TableOffsets {
  uint32_t tableStart, fileTable, directoryTable;
};

void WriteHeader(const TableOffsets& at, uint32_t dataStart, uint32_t codePage, std::vector<uint8_t>* out) {
  uint8_t* header = out->data();
  header[0] = archive_header::kMagic[0];
  header[1] = archive_header::kMagic[1];
  core::Write16Le(header + archive_header::kVersion, archive_header::kLatestVersion);
  // The table size is whatever follows tableStart, so all three tables must already be appended.
  core::Write32Le(header + archive_header::kTableSize, static_cast<uint32_t>(out->size() - at.tableStart));
  core::Write32Le(header + archive_header::kDataStart, dataStart);
  core::Write32Le(header + archive_header::kTableStart, at.tableStart);
  core::Write32Le(header + archive_header::kFileTableOffset, at.fileTable);
  core::Write32Le(header + archive_header::kDirectoryTableOffset, at.directoryTable);
  core::Write32Le(header + archive_header::kCodePage, codePage);
}

// Takes the key from the options: secondKey wins over keyText, and empty text means the standard
// key.
void ApplyKey(const ArchiveWriterOptions& options, std::vector<uint8_t>* image) {
  ArchiveKey key;
  if (options.secondKey) {
    MakeSecondArchiveKey(&key);
  } else {
    MakeArchiveKey(options.keyText.empty() ? nullptr : options.keyText.c_str(), &key);
  }
  // The whole image is keyed from position 0, header included, so each byte's key follows from its
  // place in the file. Nothing may be written to the image after this.
  ApplyArchiveKey(image->size(), image->data(), 0, &key);
}

}  // namespace

std::vector<uint8_t> PackData(const uint8_t* data, size_t size) { return Packer(data, size).Run(); }

// The image is cleared first and filled only on success, so a false return leaves it empty. Names,
// table places and data come before the directory table and header because those record the
// resulting offsets and sizes.
bool BuildArchive(const std::vector<ArchiveWriterEntry>& entries,
                  const ArchiveWriterOptions& options, std::vector<uint8_t>* image) {
  image->clear();
  int charSet = core::CharSetOfCodePage(options.codePage);
  Tree nodes(1);
  nodes[0].directory = true;
  for (const ArchiveWriterEntry& entry : entries) {
    // The tree keeps pointers into the entries, which stay valid because the list is not changed
    // during the call.
    if (!AddEntry(entry, charSet, &nodes)) return false;
  }
  std::vector<size_t> directories = OrderDirectories(&nodes);
  std::vector<uint8_t> names = WriteNameTable(&nodes);
  PlaceTableEntries(directories, &nodes);

  // The data area follows the header; the table block follows the data.
  constexpr uint32_t kHeaderSize = archive_header::SizeOf(archive_header::kLatestVersion);
  std::vector<uint8_t> out(kHeaderSize, 0);
  std::vector<uint8_t> files;
  if (!WriteDataAndFileTable(nodes, directories, options.storeOnly, &out, &files)) return false;
  std::vector<uint8_t> directoryTable = WriteDirectoryTable(nodes, directories);

  TableOffsets at;
  at.tableStart = static_cast<uint32_t>(out.size());
  at.fileTable = static_cast<uint32_t>(names.size());
  at.directoryTable = at.fileTable + static_cast<uint32_t>(files.size());
  // The order of these three must match the offsets worked out above.
  out.insert(out.end(), names.begin(), names.end());
  out.insert(out.end(), files.begin(), files.end());
  out.insert(out.end(), directoryTable.begin(), directoryTable.end());
  if (out.size() > INT_MAX) return false;

  WriteHeader(at, kHeaderSize, options.codePage, &out);
  ApplyKey(options, &out);
  *image = std::move(out);
  return true;
}

namespace {

// Adds each folder before its contents and calls itself for subfolders. The prefix is the path
// inside the archive, so "Player" and "Body.png" become "Player/Body.png". After a failure the
// entries gathered so far stay in the list.
bool CollectInto(const std::string& folder, const std::string& prefix,
                 std::vector<ArchiveWriterEntry>* entries) {
  platform::FolderEntry found;
  std::string pattern = folder + "/*";
  platform::FolderSearch* search = platform::FindFirstEntry(pattern.c_str(),
                                                            core::Settings().engineCharSet, &found);
  if (!search) return true;  // an empty folder
  bool ok = true;
  do {
    // Following these two would send the recursion round in circles or out of the folder.
    if (strcmp(found.name, ".") == 0 || strcmp(found.name, "..") == 0) continue;
    ArchiveWriterEntry entry;
    entry.path = prefix.empty() ? found.name : prefix + "/" + found.name;
    entry.directory = found.directory;
    entry.creationTime = found.creationTime;
    entry.lastWriteTime = found.lastWriteTime;
    std::string full = folder + "/" + found.name;
    if (!found.directory) {
      platform::File* file = platform::OpenFile(full.c_str(), platform::FileAccess::Read,
                                                platform::FileDisposition::OpenExisting);
      if (!file) {
        ok = false;
        // Leaves the loop instead of returning, so that the search is still closed below.
        break;
      }
      int64_t size = platform::FileSize(file);
      if (size < 0 || size > INT_MAX) {
        platform::CloseFile(file);
        ok = false;
        break;
      }
      entry.data.resize(static_cast<size_t>(size));
      int64_t got = size > 0 ? platform::ReadFile(file, entry.data.data(), entry.data.size()) : 0;
      platform::CloseFile(file);
      // A file that yields fewer bytes than its reported size fails the whole collection instead
      // of being packed cut short.
      if (got != size) {
        ok = false;
        break;
      }
    }
    // Copied before the entry is moved away, because the recursion needs it as its prefix.
    std::string path = entry.path;
    entries->push_back(std::move(entry));
    if (found.directory && !CollectInto(full, path, entries)) {
      ok = false;
      break;
    }
  } while (platform::FindNextEntry(search, &found));
  platform::FindCloseEntry(search);
  return ok;
}

}  // namespace

// Checks that the folder exists and is one before collecting, since CollectInto takes a search
// that finds nothing for an empty folder. Trailing separators are cut first, but a lone "/" is
// kept as the root.
bool CollectFolder(const std::string& given, std::vector<ArchiveWriterEntry>* entries) {
  std::string folder = given;
  while (folder.size() > 1 && core::IsPathSeparator(folder.back())) folder.pop_back();
  platform::FolderEntry probe;
  platform::FolderSearch* search = platform::FindFirstEntry(folder.c_str(),
                                                            core::Settings().engineCharSet, &probe);
  if (!search) return false;
  platform::FindCloseEntry(search);
  if (!probe.directory) return false;
  return CollectInto(folder, "", entries);
}

}  // namespace tesra::file
