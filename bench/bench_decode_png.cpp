// PNG decoding speed: the engine's DecodePng (libpng driven through a
// memory stream and the engine's read function) against libpng read
// directly from memory, libspng and stb_image, on the same files. The
// figure that matters is the ratio of DecodePng to plain libpng; the other
// two are for reference.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "engine/image/image_decoders.h"
#include "engine/tesra.h"

#if __has_include(<spng.h>)
#include <spng.h>
#define TESRA_HAVE_SPNG 1
#endif
#if __has_include(<stb_image.h>)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
// The implementation macro has to come before the include, as it makes the header emit its
// function bodies into this file. STBI_ONLY_PNG leaves out the other formats.
#define TESRA_HAVE_STB 1
#endif

namespace {

struct Picture {
  int width, height;
  bool alpha;
};
// The benchmark argument indexes this table, so its length, the array in File and each
// DenseRange(0, 2) must change together.
const Picture kPictures[] = {{640, 480, true}, {1024, 1024, true}, {1024, 1024, false}};

// libpng hands over output in pieces of varying length. The io pointer is the string given to
// png_set_write_fn, which grows with each call.
void Append(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}
// Nothing is buffered, so there is nothing to flush. It still has to be passed: given null, libpng
// would use its default flush, which treats the io pointer as a FILE*.
void NoFlush(png_structp) {}

// A picture that compresses like game art: smooth gradients, flat areas and
// some noise, so that every filter type turns up.
std::string MakePng(const Picture& picture) {
  int channels = picture.alpha ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(picture.width) * picture.height * channels);
  uint32_t noise = 12345;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * picture.width + x) * channels];
      // A congruential generator that wraps modulo 2^32, so the picture is identical on every run.
      // The blue channel takes the top byte because the low bits of such a generator repeat
      // quickly, and the mask keeps the noise within 0 to 63.
      noise = noise * 1664525u + 1013904223u;
      // Divides the picture into 64 x 64 tiles and makes every third diagonal of them flat: tile
      // (1, 2) sums to 3 and is flat, tile (1, 1) sums to 2 and is not.
      bool flat = ((x / 64) + (y / 64)) % 3 == 0;
      p[0] = flat ? 40 : static_cast<uint8_t>(x * 255 / picture.width);
      p[1] = flat ? 90 : static_cast<uint8_t>(y * 255 / picture.height);
      p[2] = flat ? 140 : static_cast<uint8_t>((noise >> 24) & 0x3F);
      // Of every 256 diagonal positions 200 are opaque and the rest take the low byte of x. At x =
      // 200, y = 10 the sum is 210, so alpha is 200; at x = 300, y = 0 the sum wraps to 44 and
      // alpha is 255.
      if (channels == 4) p[3] = static_cast<uint8_t>(((x + y) & 0xFF) < 200 ? 255 : x & 0xFF);
    }
  }
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back here. The empty string returned is also what File takes as not yet
  // made, so a later call would try again.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, picture.width, picture.height, 8,
               picture.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    // Rows lie end to end without padding, the layout libpng expects for 8-bit channels.
    png_write_row(png, &pixels[static_cast<size_t>(y) * picture.width * channels]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Each file is encoded once, on first use, and callers ask for it before their timed loop. All
// decoders therefore read the same bytes. The array never moves, so the reference stays valid.
const std::string& File(int index) {
  static std::string files[3];
  if (files[index].empty()) files[index] = MakePng(kPictures[index]);
  return files[index];
}

// Call it after the timed loop, since it multiplies by the iteration count. The bytes are those of
// the decoded pixels, not of the compressed file: 640 x 480 RGBA counts 1228800 per iteration.
void Label(benchmark::State& state, int index) {
  const Picture& p = kPictures[index];
  state.SetLabel(std::to_string(p.width) + "x" + std::to_string(p.height) + (p.alpha ? " RGBA" : " RGB"));
  state.SetBytesProcessed(state.iterations() * p.width * p.height * (p.alpha ? 4 : 3));
}

void BM_EngineDecodePng(benchmark::State& state) {
  int index = static_cast<int>(state.range(0));
  const std::string& file = File(index);
  for (auto _ : state) {
    // Decoding consumes the stream, so each iteration opens a new one. Opening and closing it are
    // part of the measured time.
    MemoryStream* stream = CreateMemoryStream(file.data(), static_cast<int>(file.size()));
    RasterImage image;
    // Zeroed first so that the lines after a refused decode don't read indeterminate fields.
    std::memset(&image, 0, sizeof image);
    if (tesra::image::DecodePng(&MemoryStreamReader, stream, &image) != 0) {
      state.SkipWithError("DecodePng refused the file");
    }
    benchmark::DoNotOptimize(image.pixels);
    // The pixel buffer is given up in every iteration, while the plain libpng loop keeps its
    // vector; that difference is part of the ratio.
    ReleaseRasterImage(&image);
    MemoryStreamReader.Close(stream);
  }
  Label(state, index);
}

// The read position never passes the file's end, which keeps the subtraction in ReadMemory from
// wrapping.
struct MemoryInput {
  const std::string* file;
  size_t at;
};
void ReadMemory(png_structp png, png_bytep data, size_t length) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // Compares with what is left instead of adding to the position. With 10 bytes left and 20 wanted
  // it calls png_error, which does not return but jumps to the setjmp in BM_PlainLibpng.
  if (input->file->size() - input->at < length) png_error(png, "Read Error");
  std::memcpy(data, input->file->data() + input->at, length);
  input->at += length;
}

// libpng on its own: the same transformations, one buffer, no engine code.
void BM_PlainLibpng(benchmark::State& state) {
  int index = static_cast<int>(state.range(0));
  const std::string& file = File(index);
  // Declared outside the loop so their capacity is reused and, for one file, only the first
  // iteration has to allocate.
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The jump buffer belongs to the png struct, so it is set anew for each one, before any call
    // that may fail on the input.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      state.SkipWithError("libpng refused the file");
      break;
    }
    MemoryInput input{&file, 0};
    png_set_read_fn(png, &input, ReadMemory);
    png_read_info(png, info);
    // The files made here already have 8-bit channels, so of these three only the BGR swap changes
    // their pixels.
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_bgr(png);
    // Must come before the row size is asked for, because only then does png_get_rowbytes count
    // the transformations above.
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(rowBytes * height);
    rows.resize(height);
    // Filled after the resize, which may move the pixels. With 2560-byte rows, row 2 starts at
    // byte 5120.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  Label(state, index);
}
BENCHMARK(BM_EngineDecodePng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibpng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef TESRA_HAVE_SPNG
void BM_Libspng(benchmark::State& state) {
  int index = static_cast<int>(state.range(0));
  const std::string& file = File(index);
  std::vector<uint8_t> pixels;
  // Follows the file's own channels, so the decoder neither adds nor drops alpha.
  int format = kPictures[index].alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  for (auto _ : state) {
    // A context decodes one image, so each iteration needs its own.
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_buffer(context, file.data(), file.size());
    size_t size = 0;
    spng_decoded_image_size(context, format, &size);
    pixels.resize(size);
    if (spng_decode_image(context, pixels.data(), size, format, 0) != 0) {
      state.SkipWithError("libspng refused the file");
    }
    spng_ctx_free(context);
    benchmark::DoNotOptimize(pixels.data());
  }
  Label(state, index);
}
BENCHMARK(BM_Libspng)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

#ifdef TESRA_HAVE_STB
void BM_StbImage(benchmark::State& state) {
  int index = static_cast<int>(state.range(0));
  const std::string& file = File(index);
  for (auto _ : state) {
    int width, height, channels;
    // The final 0 keeps the channel count of the file. The result is allocated by stb_image and
    // freed below, so that cost is timed too.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()),
                                            static_cast<int>(file.size()), &width, &height, &channels, 0);
    if (!pixels) state.SkipWithError("stb_image refused the file");
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  Label(state, index);
}
BENCHMARK(BM_StbImage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
