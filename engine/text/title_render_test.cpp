// The game's title-screen texts drawn by the engine into a 640 x 480 image at
// depth 32 (size-40 title, default font for the Japanese lines), compared
// pixel for pixel with the golden picture kept beside this test. The
// rendering is also written as title_texts.png into the working folder;
// with TESRA_UPDATE_GOLDEN set the golden is written instead.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/text/string_draw.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_test_fixture.h"
#include "tests/support/title_texts.h"

namespace tesra::text {
namespace {

const char kGolden[] = TESRA_SOURCE_DIR "/engine/text/testdata/title_texts.png";

// Expects rgb to hold h rows of w pixels, top row first, three bytes each with no padding. Returns
// false when the file cannot be opened or libpng reports an error, and the file is closed on both
// ways out once it is open.
bool WritePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this must come before the calls that write.
  // The second return frees the structs and closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, rgb.data() + static_cast<size_t>(y) * w * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(file);
  return true;
}

// The begin call reads the header, which gives the size of the buffer that the finish call fills.
// w and h are set only on success.
bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Has to precede PNG_IMAGE_SIZE, which depends on the format: with RGB it gives three bytes a
  // pixel, and libpng converts the file's own format to match.
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) return false;
  *w = image.width;
  *h = image.height;
  return true;
}

class TitleRenderTest : public TextTest {
 protected:
  void SetUp() override { StartFonts(32); }
};

TEST_F(TitleRenderTest, TitleTextsMatchTheGolden) {
  image::MEMIMG screen{};
  ASSERT_EQ(image::MakeScreenMemImg(&screen, 640, 480, -1), 0);
  image::ClearMemImg(&screen, nullptr, 0);
  int big = CreateFontToHandle(nullptr, 40, -1, -1, -1, -1, 0, -1, -1);
  ASSERT_NE(big, -1);
  image::MemImgRect clip{0, 0, 640, 480};
  for (const auto& t : testing::kTitleTexts) {
    int font = t.bigFont ? big : GetDefaultFontHandle();
    EXPECT_GT(DrawStringCore(1, t.x, t.y, t.text, PackColor(t.red, t.green, t.blue), &screen, &clip,
                             font, 0, -1, 0, nullptr),
              0);
  }
  std::vector<uint8_t> rgb(640 * 480 * 3);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint32_t p;
      // Rows are stepped by the image's pitch, which need not equal 640 * 4. The four-byte copy
      // relies on the screen being 32 bits deep.
      memcpy(&p, screen.pixels + static_cast<size_t>(y) * screen.base->pitch + x * 4, 4);
      uint8_t* out = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
      // Red sits in bits 16 to 23, so 0x00FF8040 becomes 255, 128, 64; the top byte is dropped.
      out[0] = p >> 16 & 255;
      out[1] = p >> 8 & 255;
      out[2] = p & 255;
    }
  }
  image::ReleaseMemImg(&screen);
  // Written before the comparison, so a failing run still leaves its picture to look at.
  EXPECT_TRUE(WritePng(testing::WorkingFolder() + "/title_texts.png", 640, 480, rgb));
  // The variable only has to exist; its value is not read. The golden is then read back below, so
  // such a run compares the rendering with itself.
  if (getenv("TESRA_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(WritePng(kGolden, 640, 480, rgb));
  }
  int w = 0, h = 0;
  std::vector<uint8_t> golden;
  ASSERT_TRUE(ReadPng(kGolden, &w, &h, &golden));
  // The loop below indexes golden by the size of rgb, so a picture of another size must stop the
  // test here.
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  size_t differing = 0;
  // Counts pixels, not bytes: a pixel wrong in all three channels adds one.
  for (size_t i = 0; i < rgb.size(); i += 3) differing += memcmp(&rgb[i], &golden[i], 3) != 0;
  EXPECT_EQ(differing, 0u);
  // Every line left ink in its own band of rows, in its colour.
  for (const auto& t : testing::kTitleTexts) {
    int found = 0;
    // The band is 44 rows for the big font and 18 for the default one, cut at the bottom edge: a
    // small text at y 470 is searched in rows 470 to 479. Only exact matches of the text's colour
    // count.
    for (int y = t.y; y < t.y + (t.bigFont ? 44 : 18) && y < 480; ++y)
      for (int x = t.x; x < 640; ++x) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
        found += p[0] == t.red && p[1] == t.green && p[2] == t.blue;
      }
    EXPECT_GT(found, 0) << t.x << "," << t.y;
  }
}

}  // namespace
}  // namespace tesra::text
