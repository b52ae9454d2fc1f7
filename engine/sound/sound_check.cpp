// Container walks of the sound kinds the engine takes: every chunk, page,
// metadata block or frame must lie wholly inside the bytes, so a file cut
// short or one declaring more than it holds is refused before decoding.
#include "engine/sound/sound_check.h"

#include <cstring>

namespace tesra::sound {

namespace {

// Reads byte by byte, so neither alignment nor the machine's byte order matters. The top byte is
// cast before its shift because a plain int would push a set bit 31 into the sign. The bytes 24 08
// 00 00 give 0x0824, which is 2084.
uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be24(const unsigned char* p) { return (p[0] << 16) | (p[1] << 8) | p[2]; }

// Only the pointer is kept, so why must be a string literal or otherwise outlive the result.
SoundCheck Refuse(SoundKind kind, const char* why) { return SoundCheck{kind, why, 0, 0}; }

// The format chunk's values, which the decoders divide by.
const char* CheckWaveFormat(const unsigned char* f, uint32_t chunkSize) {
  // Tests the declared size only. The caller must make sure that the 16 bytes at f are really
  // there: CheckWave does so by its chunk end, CheckMusicHead by comparing with got.
  if (chunkSize < 16) return "WAV format chunk too short";
  uint16_t tag = Le16(f), channels = Le16(f + 2), blockAlign = Le16(f + 12);
  uint32_t rate = Le32(f + 4);
  // Tags of the WAVE standard: 1 PCM, 2 Microsoft ADPCM, 3 float, 6 A-law, 7 mu-law, 0x11 IMA
  // ADPCM, 0xFFFE extensible.
  bool known = tag == 1 || tag == 2 || tag == 3 || tag == 6 || tag == 7 || tag == 0x11 || tag == 0xFFFE;
  if (!known) return "WAV sample format not supported";
  if (channels == 0 || channels > 8 || rate == 0 || rate > 384000 || blockAlign == 0)
    return "WAV format values out of range";
  return nullptr;
}

SoundCheck CheckWave(const unsigned char* b, size_t size) {
  const SoundKind kind = SoundKind::Wave;
  if (size < 12) return Refuse(kind, "WAV header cut short");
  // The RIFF size leaves out the first 8 bytes. The sum is 64 bits wide, so a declared 0xFFFFFFFF
  // cannot wrap to a small end. Bytes after riffEnd are ignored.
  uint64_t riffEnd = 8ull + Le32(b + 4);
  if (riffEnd > size) return Refuse(kind, "WAV declares more bytes than the file holds");
  bool haveFormat = false, haveData = false;
  uint64_t at = 12;
  while (at + 8 <= riffEnd) {
    uint32_t chunkSize = Le32(b + at + 4);
    // Also 64 bits wide, so a huge chunk size lands past riffEnd instead of wrapping back into the
    // file.
    uint64_t end = at + 8 + chunkSize;
    if (end > riffEnd) return Refuse(kind, "WAV chunk runs past the end of the file");
    if (memcmp(b + at, "fmt ", 4) == 0) {
      if (const char* why = CheckWaveFormat(b + at + 8, chunkSize)) return Refuse(kind, why);
      haveFormat = true;
    } else if (memcmp(b + at, "data", 4) == 0) {
      // Order matters: a decoder needs the format before it can make sense of the samples.
      if (!haveFormat) return Refuse(kind, "WAV data before its format");
      haveData = true;
    }
    // Chunks start at even offsets, and the pad byte is not part of the declared size. A 5-byte
    // chunk at 12 ends at 25, so the next one starts at 26. A missing pad byte at the very end
    // merely ends the loop.
    at = end + (chunkSize & 1);
  }
  if (!haveFormat || !haveData) return Refuse(kind, "WAV without format or data chunk");
  return SoundCheck{kind, nullptr, 0, 0};
}

// Ogg's checksum runs from the top bit down, starts at 0 and has no final inversion, so a common
// zlib-style CRC-32 would not match it.
uint32_t OggCrc(const unsigned char* b, size_t size, size_t crcAt) {
  static uint32_t table[256];
  // Initialising a function's static runs once even when several threads arrive together, so the
  // table is complete before its first use.
  static bool built = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      table[i] = r;
    }
    return true;
  }();
  (void)built;
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    // The writer computed the sum while the checksum field still held zeros, so its four bytes
    // count as 0 here.
    unsigned char byte = (i >= crcAt && i < crcAt + 4) ? 0 : b[i];
    crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

// Walks page by page up to the exact end of the bytes. Each length is tested before the bytes it
// covers are read, and the first page alone decides between Vorbis and Opus.
SoundCheck CheckOgg(const unsigned char* b, size_t size) {
  SoundKind kind = SoundKind::OggVorbis;
  size_t at = 0;
  bool first = true;
  unsigned char lastFlags = 0;
  while (at < size) {
    if (size - at < 27) return Refuse(kind, "Ogg page header cut short");
    const unsigned char* page = b + at;
    if (memcmp(page, "OggS", 4) != 0 || page[4] != 0) return Refuse(kind, "Ogg page expected");
    size_t segments = page[26];
    if (size - at < 27 + segments) return Refuse(kind, "Ogg page header cut short");
    size_t body = 0;
    // The body length is the sum of the segment table. With two segments of 255 and 10, body is
    // 265 and the page takes 27 + 2 + 265 = 294 bytes. 255 segments of 255 are the most, so the
    // sum cannot overflow.
    for (size_t i = 0; i < segments; ++i) body += page[27 + i];
    size_t pageSize = 27 + segments + body;
    if (size - at < pageSize) return Refuse(kind, "Ogg page cut short");
    if (OggCrc(page, pageSize, 22) != Le32(page + 22)) return Refuse(kind, "Ogg page checksum wrong");
    if (first) {
      const unsigned char* packet = page + 27 + segments;
      // Flag 0x02 marks the beginning of a stream. Without it the identification packet that is
      // compared next would not be here.
      if (!(page[5] & 0x02)) return Refuse(kind, "Ogg stream without its first page");
      if (body >= 7 && memcmp(packet, "\001vorbis", 7) == 0) {
        kind = SoundKind::OggVorbis;
      } else if (body >= 8 && memcmp(packet, "OpusHead", 8) == 0) {
        kind = SoundKind::OggOpus;
      } else {
        return Refuse(SoundKind::Unknown, "Ogg stream of neither Vorbis nor Opus");
      }
      first = false;
    }
    lastFlags = page[5];
    at += pageSize;
  }
  if (first) return Refuse(kind, "Ogg stream without pages");
  // Flag 0x04 marks the end of a stream. A file cut exactly between two pages passes every page
  // check above, and only this flag gives it away.
  if (!(lastFlags & 0x04)) return Refuse(kind, "Ogg stream cut short (no last page)");
  return SoundCheck{kind, nullptr, 0, 0};
}

SoundCheck CheckFlac(const unsigned char* b, size_t size) {
  const SoundKind kind = SoundKind::Flac;
  // Steps over the "fLaC" mark, which CheckSoundBytes has already matched. From here on at never
  // exceeds size, so size - at cannot wrap below zero.
  size_t at = 4;
  bool last = false, haveInfo = false;
  SoundCheck result{kind, nullptr, 0, 0};
  while (!last) {
    if (size - at < 4) return Refuse(kind, "FLAC metadata cut short");
    last = (b[at] & 0x80) != 0;
    int type = b[at] & 0x7F;
    uint32_t length = Be24(b + at + 1);
    if (size - at - 4 < length) return Refuse(kind, "FLAC metadata block runs past the end");
    const unsigned char* d = b + at + 4;
    if (!haveInfo) {
      // The first block must be the stream information, of exactly 34 bytes. This also keeps the
      // reads up to d[17] inside the block.
      if (type != 0 || length != 34) return Refuse(kind, "FLAC stream information missing");
      unsigned minBlock = (d[0] << 8) | d[1], maxBlock = (d[2] << 8) | d[3];
      // The rate fills 20 bits: 0B B8 0x gives 45056 + 2944 + 0 = 48000. The sample width is
      // stored less one in the 5 bits after the channel count, so 15 means 16 bits.
      unsigned rate = (d[10] << 12) | (d[11] << 4) | (d[12] >> 4);
      unsigned bits = (((d[12] & 1) << 4) | (d[13] >> 4)) + 1;
      uint64_t total = (static_cast<uint64_t>(d[13] & 0xF) << 32) | (static_cast<uint64_t>(d[14]) << 24) |
                       (d[15] << 16) | (d[16] << 8) | d[17];
      if (minBlock < 16 || maxBlock < minBlock || rate == 0 || rate > 655350 || bits < 4)
        return Refuse(kind, "FLAC stream information out of range");
      result.declaredFrames = total;
      result.declaredRate = static_cast<int>(rate);
      haveInfo = true;
    } else if (type == 0) {
      return Refuse(kind, "FLAC stream information given twice");
    }
    at += 4 + length;
  }
  // An audio frame starts with 0xFF and then 0xF8 or 0xF9; the mask drops the bit for fixed or
  // variable block size. The frames themselves are not walked, so a cut among them can show only
  // against declaredFrames after decoding.
  if (size - at < 2 || b[at] != 0xFF || (b[at + 1] & 0xFE) != 0xF8) return Refuse(kind, "FLAC without audio frames");
  return result;
}

// Bytes of the MPEG audio frame whose header is at h, or 0 when it is none.
size_t MpegFrameBytes(const unsigned char* h) {
  static const short kBitrates[5][16] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // 1 I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // 1 II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // 1 III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // 2 I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // 2 II, III
  };
  static const int kRates[3] = {44100, 48000, 32000};
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  int version = (h[1] >> 3) & 3;  // 0 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  int layer = (h[1] >> 1) & 3;    // 1 III, 2 II, 3 I
  int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
  // Bitrate index 0 means a free bitrate, from which no length follows. Index 15 and the other
  // values refused here are reserved or invalid.
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  int row = version == 3 ? 3 - layer : (layer == 3 ? 3 : 4);
  long bitrate = kBitrates[row][bitrateIndex] * 1000L;
  // MPEG-2 halves the rate and 2.5 quarters it: 44100, 22050, 11025.
  long rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  if (layer == 3) return static_cast<size_t>((12 * bitrate / rate + padding) * 4);
  if (layer == 1 && version != 3) return static_cast<size_t>(72 * bitrate / rate + padding);
  return static_cast<size_t>(144 * bitrate / rate + padding);
}

SoundCheck CheckMp3(const unsigned char* b, size_t size) {
  const SoundKind kind = SoundKind::Mp3;
  size_t at = 0;
  if (size >= 3 && memcmp(b, "ID3", 3) == 0) {
    if (size < 10) return Refuse(kind, "ID3 tag cut short");
    // ID3 stores its size in 7 bits per byte with the top bit clear, so 00 00 02 01 means 257. The
    // size leaves out the 10-byte header and the optional 10-byte footer.
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return Refuse(kind, "ID3 tag size damaged");
    size_t tag = (static_cast<size_t>(b[6]) << 21) | (b[7] << 14) | (b[8] << 7) | b[9];
    at = 10 + tag + ((b[5] & 0x10) ? 10 : 0);
    if (at > size) return Refuse(kind, "ID3 tag runs past the end");
  }
  int frames = 0;
  while (at < size) {
    // An ID3v1 tag is exactly the last 128 bytes. Anything else after a frame must be another
    // whole frame.
    if (size - at == 128 && memcmp(b + at, "TAG", 3) == 0) break;
    if (size - at < 4) return Refuse(kind, "MP3 frame header cut short");
    size_t bytes = MpegFrameBytes(b + at);
    // MpegFrameBytes gives 0 for a bad header, and stopping here also keeps the loop from standing
    // still.
    if (bytes < 4) return Refuse(kind, frames ? "MP3 frame expected" : "no MP3 frame");
    if (size - at < bytes) return Refuse(kind, "MP3 frame cut short");
    at += bytes;
    frames += 1;
  }
  if (frames == 0) return Refuse(kind, "no MP3 frame");
  return SoundCheck{kind, nullptr, 0, 0};
}

}  // namespace

SoundCheck CheckSoundBytes(const unsigned char* bytes, size_t size) {
  if (!bytes || size == 0) return Refuse(SoundKind::Unknown, "no bytes");
  if (size >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0) return CheckWave(bytes, size);
  if (size >= 4 && memcmp(bytes, "OggS", 4) == 0) return CheckOgg(bytes, size);
  if (size >= 4 && memcmp(bytes, "fLaC", 4) == 0) return CheckFlac(bytes, size);
  if (size >= 3 && memcmp(bytes, "ID3", 3) == 0) return CheckMp3(bytes, size);
  // Tried last because MPEG audio has no file mark, just a short sync pattern. Here the whole
  // header must make sense, not the sync bits alone.
  if (size >= 4 && MpegFrameBytes(bytes) >= 4) return CheckMp3(bytes, size);
  return Refuse(SoundKind::Unknown, "not a sound file of a known kind");
}

const char* SoundKindName(SoundKind kind) {
  switch (kind) {
    case SoundKind::Wave: return "WAV";
    case SoundKind::OggVorbis: return "Ogg Vorbis";
    case SoundKind::OggOpus: return "Ogg Opus";
    case SoundKind::Flac: return "FLAC";
    case SoundKind::Mp3: return "MP3";
    default: return "unknown";
  }
}

const char* CheckMusicHead(const unsigned char* head, size_t got) {
  if (got == 0) return "the file is empty";
  bool wave = got >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
  bool known = wave || (got >= 4 && (memcmp(head, "OggS", 4) == 0 || memcmp(head, "fLaC", 4) == 0)) ||
               (got >= 3 && memcmp(head, "ID3", 3) == 0) || (got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
  if (!known) return "not a sound file of a known kind";
  // The other kinds pass on their mark alone; damage further on is left for the decoder to meet.
  if (!wave) return nullptr;
  // A streamed WAV is read as it plays, so only its head is seen here; the
  // format chunk stands there in every writer's files and must be sound.
  size_t at = 12;
  while (at + 8 <= got) {
    uint32_t chunkSize = Le32(head + at + 4);
    if (memcmp(head + at, "fmt ", 4) == 0) {
      // A format chunk that got cuts off cannot be judged, so the file is refused below.
      if (at + 8 + 16 > got) break;
      return CheckWaveFormat(head + at + 8, chunkSize);
    }
    if (memcmp(head + at, "data", 4) == 0) return "WAV data before its format";
    // A long chunk in front of the format carries at past the head. With 512 bytes read, a
    // 600-byte chunk at 12 moves at to 620, and the file is refused.
    at += 8ull + chunkSize + (chunkSize & 1);
  }
  return "WAV format chunk not at the start of the file";
}

}  // namespace tesra::sound
