/*
 * Converts interleaved float sounds to Ogg Vorbis and back, and to 16-bit WAV, entirely in memory.
 * Encoding feeds the samples in chunks to libvorbis; after each chunk the finished blocks become
 * packets, the packets become pages, and the pages are appended to the output string. Decoding
 * runs vorbisfile over a string through read, seek and tell callbacks that share one position. The
 * WAV writer uses neither library and builds its header and samples byte by byte.
 */
#include "tools/soundgen/ogg_file.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tesra::soundgen {

namespace {

// The page only points into the stream's own buffers, which later calls on that stream may reuse,
// so both parts are copied at once.
void AppendPage(const ogg_page& page, std::string* bytes) {
  bytes->append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  bytes->append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// The libvorbis state of one encode, released however the encode ends.
struct Encoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  // EncodeOgg sets these after the matching init calls, so an early return clears only what was
  // initialised.
  bool dspReady = false, streamReady = false;
  Encoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~Encoder() {
    if (streamReady) ogg_stream_clear(&stream);
    if (dspReady) {
      // Taken down in reverse order of setup: the block belongs to the dsp state, which in turn
      // refers to info.
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
};

// Moves every packet the encoder has ready into pages.
void Drain(Encoder& e, std::string* bytes) {
  ogg_packet packet;
  ogg_page page;
  while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
    // No packet is passed here because the bitrate manager takes the block and hands out its
    // packets in the loop below.
    vorbis_analysis(&e.block, nullptr);
    vorbis_bitrate_addblock(&e.block);
    while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
      ogg_stream_packetin(&e.stream, &packet);
      while (ogg_stream_pageout(&e.stream, &page)) AppendPage(page, bytes);
    }
  }
}

}  // namespace

bool EncodeOgg(const Sound& sound, float quality, std::string* bytes, std::string* error) {
  bytes->clear();
  // The output was cleared first, so a refused sound leaves it empty.
  if (sound.channels < 1 || sound.channels > 2 || sound.Frames() == 0) {
    *error = "nothing to encode";
    return false;
  }
  Encoder e;
  if (vorbis_encode_init_vbr(&e.info, sound.channels, sound.rate, quality) != 0) {
    *error = "the Vorbis encoder refuses this rate, channel count or quality";
    return false;
  }
  vorbis_analysis_init(&e.dsp, &e.info);
  vorbis_block_init(&e.dsp, &e.block);
  e.dspReady = true;
  ogg_stream_init(&e.stream, kOggSerial);
  e.streamReady = true;

  ogg_packet header, commentHeader, codeHeader;
  // A Vorbis stream must begin with these three packets in this order: identification, comments,
  // codebooks.
  vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&e.stream, &header);
  ogg_stream_packetin(&e.stream, &commentHeader);
  ogg_stream_packetin(&e.stream, &codeHeader);
  // Flushing, unlike pageout, forces out part-filled pages, so that the audio starts on a fresh
  // page as the Ogg mapping of Vorbis demands.
  ogg_page page;
  while (ogg_stream_flush(&e.stream, &page)) AppendPage(page, bytes);

  const int frames = sound.Frames();
  constexpr int kChunk = 4096;
  for (int done = 0; done < frames; done += kChunk) {
    // The last chunk is shorter: 10000 frames go in as 4096, 4096 and 1808.
    const int n = std::min(kChunk, frames - done);
    // libvorbis wants one array per channel while the sound is interleaved: in stereo, frame 5 of
    // channel 1 is sample 5 * 2 + 1 = 11.
    float** buffer = vorbis_analysis_buffer(&e.dsp, n);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < sound.channels; ++c)
        buffer[c][i] = sound.samples[static_cast<size_t>(done + i) * sound.channels + c];
    vorbis_analysis_wrote(&e.dsp, n);
    Drain(e, bytes);
  }
  // Zero frames mark the end of the stream; only then does the encoder release its last blocks,
  // which the drain and flush below collect.
  vorbis_analysis_wrote(&e.dsp, 0);
  Drain(e, bytes);
  while (ogg_stream_flush(&e.stream, &page)) AppendPage(page, bytes);
  return true;
}

namespace {

// Borrows the string, which must outlive it. The position stays within 0 and the string's size,
// which ReadBytes relies on when it subtracts.
struct Reader {
  const std::string* bytes;
  size_t at = 0;
};

size_t ReadBytes(void* out, size_t size, size_t count, void* source) {
  Reader* r = static_cast<Reader*>(source);
  const size_t want = size * count;
  // A read near the end is cut short: at 96 of 100 bytes, a request for 4096 yields 4, and the
  // next yields 0, which means end of file.
  const size_t n = std::min(want, r->bytes->size() - r->at);
  std::memcpy(out, r->bytes->data() + r->at, n);
  r->at += n;
  return size ? n / size : 0;
}

int SeekBytes(void* source, ogg_int64_t offset, int whence) {
  Reader* r = static_cast<Reader*>(source);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(r->at)
                                                                 : static_cast<ogg_int64_t>(r->bytes->size());
  const ogg_int64_t to = base + offset;
  // The position just past the last byte is allowed, as vorbisfile seeks there to learn the
  // length. A refused seek leaves the position unchanged.
  if (to < 0 || to > static_cast<ogg_int64_t>(r->bytes->size())) return -1;
  r->at = static_cast<size_t>(to);
  return 0;
}

long TellBytes(void* source) { return static_cast<long>(static_cast<Reader*>(source)->at); }

}  // namespace

bool DecodeOgg(const std::string& bytes, Sound* sound, std::string* error) {
  Reader reader{&bytes};
  OggVorbis_File file;
  // The close callback is null because the reader owns nothing that needs closing.
  const ov_callbacks callbacks{ReadBytes, SeekBytes, nullptr, TellBytes};
  if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) {
    *error = "not an Ogg Vorbis stream";
    return false;
  }
  const vorbis_info* info = ov_info(&file, -1);
  sound->channels = info->channels;
  sound->rate = static_cast<int>(info->rate);
  sound->samples.clear();
  bool ok = true;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    // Counts frames per channel, at most 4096 and often fewer; zero is the end and a negative
    // value an error. After an error, the samples decoded so far remain in the sound although the
    // result is false.
    const long n = ov_read_float(&file, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0) {
      *error = "damaged Ogg Vorbis data";
      ok = false;
      break;
    }
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < sound->channels; ++c) sound->samples.push_back(pcm[c][i]);
  }
  ov_clear(&file);
  return ok;
}

namespace {

// Writes the lowest byte first, as RIFF requires, whatever the machine's own order: 44100 (0xAC44)
// in two bytes becomes 44 AC.
void Put(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string WavBytes(const Sound& sound) {
  const uint32_t data = static_cast<uint32_t>(sound.samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8 leading bytes: 4 for WAVE, 24 for the format chunk and 8
  // for the data chunk's header make 36.
  Put(&out, 36 + data, 4);
  out += "WAVEfmt ";
  Put(&out, 16, 4);
  Put(&out, 1, 2);
  Put(&out, static_cast<uint32_t>(sound.channels), 2);
  Put(&out, static_cast<uint32_t>(sound.rate), 4);
  Put(&out, static_cast<uint32_t>(sound.rate * sound.channels * 2), 4);
  Put(&out, static_cast<uint32_t>(sound.channels * 2), 2);
  Put(&out, 16, 2);
  out += "data";
  Put(&out, data, 4);
  for (float v : sound.samples) {
    // Without the clamp, a decoded peak slightly above 1.0 would wrap to a negative 16-bit value.
    // 0.5 becomes 16384, and -1.0 becomes -32767.
    const long s = std::lround(std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0);
    Put(&out, static_cast<uint32_t>(static_cast<int16_t>(s)) & 0xFFFF, 2);
  }
  return out;
}

}  // namespace tesra::soundgen
