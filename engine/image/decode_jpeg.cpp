// JPEG files through libjpeg: a source manager that feeds the library from
// the engine's stream 4096 bytes at a time, and an error manager that leaves
// only this decoder when the library gives up.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "engine/image/image_decoders.h"
#include "engine/platform/system.h"

namespace tesra::image {
namespace {

constexpr size_t kSourceBufferSize = 4096;

struct StreamSource {
  jpeg_source_mgr manager;  // first, so the library's pointer is ours
  const StreamReader* reader;
  void* stream;
  int64_t remaining;  // measured once, when the decoder starts
  bool startOfFile;
  JOCTET buffer[kSourceBufferSize];
};

struct JumpingErrors {
  jpeg_error_mgr manager;  // first, so the library's pointer is ours
  jmp_buf abandon;
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<StreamSource*>(info->src);
  size_t wanted = source->remaining < static_cast<int64_t>(kSourceBufferSize)
                      ? static_cast<size_t>(source->remaining)
                      : kSourceBufferSize;
  size_t got = wanted ? source->reader->Read(source->buffer, 1, wanted, source->stream) : 0;
  if (got > wanted) got = wanted;
  source->remaining -= static_cast<int64_t>(got);
  if (got == 0) {
    if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
    // A cut-off file still ends cleanly: the library sees an end-of-image
    // marker and finishes the picture with what it has.
    WARNMS(info, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  source->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  jpeg_source_mgr* source = info->src;
  if (count <= 0) return;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    FillInputBuffer(info);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// The library's messages go where a windowed program's console output goes:
// to an attached debugger only. Every PNG load passes through this decoder
// first, so "Not a JPEG file" is an everyday message, not news for the user.
void ShowMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX + 1];  // the message, a line feed and the terminator
  (*info->err->format_message)(info, text);
  size_t length = std::strlen(text);
  text[length] = '\n';
  text[length + 1] = '\0';
  platform::DebuggerOutput(text);
}

[[noreturn]] void AbandonDecoder(j_common_ptr info) {
  (*info->err->output_message)(info);
  longjmp(reinterpret_cast<JumpingErrors*>(info->err)->abandon, 1);
}

}  // namespace

int DecodeJpeg(const StreamReader* reader, void* stream, RasterImage* image) {
  // Everything the error path has to release lives outside the jump's reach:
  // heap records and volatile pointers.
  auto* source = static_cast<StreamSource*>(AllocMemoryZeroed(sizeof(StreamSource), "decode_jpeg", __LINE__));
  if (!source) return -1;
  auto* errors = static_cast<JumpingErrors*>(AllocMemoryZeroed(sizeof(JumpingErrors), "decode_jpeg",
                                                               __LINE__));
  auto* info = static_cast<jpeg_decompress_struct*>(AllocMemoryZeroed(sizeof(jpeg_decompress_struct),
                                                                      "decode_jpeg", __LINE__));
  if (!errors || !info) {
    if (errors) FreeMemory(errors);
    if (info) FreeMemory(info);
    FreeMemory(source);
    return -1;
  }
  uint8_t* volatile row = nullptr;
  uint8_t* volatile pixels = nullptr;

  info->err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = AbandonDecoder;
  errors->manager.output_message = ShowMessage;
  if (setjmp(errors->abandon)) {
    jpeg_destroy_decompress(info);
    if (row) FreeMemory(row);
    if (pixels) FreeMemory(pixels);
    FreeMemory(info);
    FreeMemory(errors);
    FreeMemory(source);
    std::memset(image, 0, sizeof *image);
    return -1;
  }
  jpeg_create_decompress(info);

  source->reader = reader;
  source->stream = stream;
  source->remaining = RemainingBytes(reader, stream);
  source->startOfFile = true;
  source->manager.init_source = InitSource;
  source->manager.fill_input_buffer = FillInputBuffer;
  source->manager.skip_input_data = SkipInputData;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = TermSource;
  info->src = &source->manager;

  jpeg_read_header(info, TRUE);
  // Grey and colour pictures only; four-component (CMYK) files have no
  // meaningful result here.
  bool grey = info->out_color_space == JCS_GRAYSCALE;
  if (!grey && info->out_color_space != JCS_RGB) ERREXIT(info, JERR_CONVERSION_NOTIMPL);
  int components = grey ? 1 : 3;
  // Before jpeg_start_decompress, which takes the library's own buffers.
  if (!WithinPixelBudget(info->image_width, info->image_height)) longjmp(errors->abandon, 1);
  uint64_t pitch = static_cast<uint64_t>(info->image_width) * components;
  if (!DecodedSizeAllowed(info->image_width, info->image_height, pitch * info->image_height)) {
    ERREXIT1(info, JERR_IMAGE_TOO_BIG, static_cast<unsigned>(kMaxDecodedSide));
  }
  jpeg_start_decompress(info);
  if (info->output_components != components ||
      !DecodedSizeAllowed(info->output_width, info->output_height, pitch * info->output_height) ||
      info->output_width != info->image_width || info->output_height != info->image_height) {
    ERREXIT(info, JERR_CONVERSION_NOTIMPL);
  }
  row = static_cast<uint8_t*>(AllocPixels(pitch, "decode_jpeg", __LINE__));
  pixels = static_cast<uint8_t*>(AllocPixels(pitch * info->output_height, "decode_jpeg", __LINE__));
  if (!row || !pixels) ERREXIT(info, JERR_OUT_OF_MEMORY);
  while (info->output_scanline < info->output_height) {
    uint8_t* out = pixels + pitch * info->output_scanline;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(info, rows, 1) != 1) ERREXIT(info, JERR_INPUT_EOF);
    if (grey) {
      std::memcpy(out, row, pitch);
    } else {
      for (uint64_t i = 0; i < pitch; i += 3) {  // RGB triples become blue, green, red
        out[i] = row[i + 2];
        out[i + 1] = row[i + 1];
        out[i + 2] = row[i];
      }
    }
  }
  int width = static_cast<int>(info->output_width);
  int height = static_cast<int>(info->output_height);
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);

  if (grey) {
    CreateGrayFormat(&image->format);
  } else {
    CreateFullColorFormat(&image->format);
  }
  image->width = width;
  image->height = height;
  image->pitch = static_cast<int>(pitch);
  image->pixels = pixels;
  FreeMemory(row);
  FreeMemory(info);
  FreeMemory(errors);
  FreeMemory(source);
  return 0;
}

}  // namespace tesra::image
