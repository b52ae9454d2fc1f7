// Small sound files made in code for the sound tests and the fuzz seeds:
// WAV (PCM and IMA ADPCM), FLAC (verbatim frames), MP3 (silent frames), Ogg
// Opus (concealed frames), each well formed, and the damage the tests do
// to them.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tesra::testing {

inline void PutLe16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
inline void PutBe16(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

// 16-bit PCM WAV of interleaved samples.
inline std::string MakeWav(const std::vector<int16_t>& samples, int channels, int rate) {
  std::string out = "RIFF";
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  PutLe32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  PutLe32(out, 16);
  PutLe16(out, 1);
  PutLe16(out, channels);
  PutLe32(out, rate);
  PutLe32(out, rate * channels * 2);
  PutLe16(out, channels * 2);
  PutLe16(out, 16);
  out += "data";
  PutLe32(out, dataBytes);
  for (int16_t s : samples) PutLe16(out, static_cast<uint16_t>(s));
  return out;
}

// Stereo frames of a sine tone of the amplitude in both channels.
inline std::vector<int16_t> SineFrames(int frames, double hz, int rate, double amplitude) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    out.push_back(v);
    out.push_back(v);
  }
  return out;
}

// Mono IMA ADPCM WAV of blocks whose nibbles are all zero (a quiet signal).
inline std::string MakeImaAdpcmWav(int blocks) {
  const int blockAlign = 256, samplesPerBlock = (blockAlign - 4) * 2 + 1;
  std::string out = "RIFF";
  uint32_t dataBytes = static_cast<uint32_t>(blocks * blockAlign);
  PutLe32(out, 4 + 28 + 12 + 8 + dataBytes);
  out += "WAVEfmt ";
  PutLe32(out, 20);
  PutLe16(out, 0x11);
  PutLe16(out, 1);
  PutLe32(out, 48000);
  PutLe32(out, 48000 * blockAlign / samplesPerBlock);
  PutLe16(out, blockAlign);
  PutLe16(out, 4);
  PutLe16(out, 2);
  PutLe16(out, samplesPerBlock);
  out += "fact";
  PutLe32(out, 4);
  PutLe32(out, blocks * samplesPerBlock);
  out += "data";
  PutLe32(out, dataBytes);
  for (int b = 0; b < blocks; ++b) {
    PutLe16(out, 1000);  // first sample
    out += static_cast<char>(10);  // step index
    out += '\0';
    out.append(blockAlign - 4, '\0');
  }
  return out;
}

inline uint8_t FlacCrc8(const std::string& bytes, size_t from) {
  uint8_t crc = 0;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= static_cast<uint8_t>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : crc << 1;
  }
  return crc;
}
inline uint16_t FlacCrc16(const std::string& bytes, size_t from) {
  uint16_t crc = 0;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) << 8);
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x8005) : crc << 1;
  }
  return crc;
}

// 16-bit stereo FLAC of the interleaved samples in verbatim frames of 1024.
inline std::string MakeFlac(const std::vector<int16_t>& samples, int rate) {
  const int block = 1024;
  const uint64_t frames = samples.size() / 2;
  std::string out = "fLaC";
  out += static_cast<char>(0x80);  // last metadata block: STREAMINFO
  out += '\0';
  out += '\0';
  out += static_cast<char>(34);
  PutBe16(out, block);
  PutBe16(out, block);
  out.append(6, '\0');  // frame sizes unknown
  uint64_t packed = (static_cast<uint64_t>(rate) << 44) | (1ull << 41) | (15ull << 36) | frames;
  for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((packed >> shift) & 0xFF);
  out.append(16, '\0');  // no MD5
  for (uint64_t first = 0, number = 0; first < frames; first += block, ++number) {
    size_t start = out.size();
    int count = static_cast<int>(frames - first < block ? frames - first : block);
    out += static_cast<char>(0xFF);
    out += static_cast<char>(0xF8);
    out += static_cast<char>(0x70);  // block size follows in 16 bits; rate from STREAMINFO
    out += static_cast<char>(0x18);  // two independent channels, 16 bits
    out += static_cast<char>(number);  // frame number (below 128 here)
    PutBe16(out, count - 1);
    out += static_cast<char>(FlacCrc8(out, start));
    for (int channel = 0; channel < 2; ++channel) {
      out += static_cast<char>(0x02);  // verbatim subframe
      for (int i = 0; i < count; ++i) PutBe16(out, static_cast<uint16_t>(samples[(first + i) * 2 + channel]));
    }
    PutBe16(out, FlacCrc16(out, start));
  }
  return out;
}

// MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, stereo) with empty side
// information: they decode to silence.
inline std::string MakeSilentMp3(int frames) {
  std::string out;
  for (int i = 0; i < frames; ++i) {
    std::string frame(417, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(0x90);
    frame[3] = static_cast<char>(0x00);
    out += frame;
  }
  return out;
}

inline uint32_t OggCrc(const std::string& page) {
  uint32_t crc = 0;
  for (unsigned char c : page) {
    crc ^= static_cast<uint32_t>(c) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// One Ogg page holding whole packets.
inline std::string OggPage(const std::vector<std::string>& packets, int flags, uint64_t granule,
                           uint32_t sequence) {
  std::string lacing, body;
  for (const std::string& packet : packets) {
    size_t left = packet.size();
    while (left >= 255) {
      lacing += static_cast<char>(255);
      left -= 255;
    }
    lacing += static_cast<char>(left);
    body += packet;
  }
  std::string page = "OggS";
  page += '\0';
  page += static_cast<char>(flags);
  PutLe32(page, static_cast<uint32_t>(granule));
  PutLe32(page, static_cast<uint32_t>(granule >> 32));
  PutLe32(page, 0x5EA5u);  // stream serial
  PutLe32(page, sequence);
  PutLe32(page, 0);
  page += static_cast<char>(lacing.size());
  page += lacing + body;
  uint32_t crc = OggCrc(page);
  page[22] = static_cast<char>(crc & 0xFF);
  page[23] = static_cast<char>((crc >> 8) & 0xFF);
  page[24] = static_cast<char>((crc >> 16) & 0xFF);
  page[25] = static_cast<char>(crc >> 24);
  return page;
}

// Ogg Opus of 20 ms stereo packets whose one frame is empty (the decoder
// conceals it: near silence).
inline std::string MakeOggOpus(int packets) {
  std::string head = "OpusHead";
  head += static_cast<char>(1);
  head += static_cast<char>(2);
  PutLe16(head, 312);
  PutLe32(head, 48000);
  PutLe16(head, 0);
  head += '\0';
  std::string tags = "OpusTags";
  PutLe32(tags, 4);
  tags += "test";
  PutLe32(tags, 0);
  std::string out = OggPage({head}, 0x02, 0, 0) + OggPage({tags}, 0, 0, 1);
  uint32_t sequence = 2;
  for (int done = 0; done < packets;) {
    std::vector<std::string> page;
    while (done < packets && page.size() < 10) {
      page.push_back(std::string(1, static_cast<char>(0xFC)));
      ++done;
    }
    uint64_t granule = 312 + static_cast<uint64_t>(done) * 960;
    out += OggPage(page, done == packets ? 0x04 : 0, granule, sequence++);
  }
  return out;
}

}  // namespace tesra::testing
