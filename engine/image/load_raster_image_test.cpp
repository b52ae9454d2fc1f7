// Loading pictures from files and memory blocks, the alpha picture beside a
// file, and the alpha file name rule.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/core/tracked_alloc.h"
#include "tests/support/decode_test_support.h"
#include "tests/support/temp_dir.h"

using namespace tesra::testing;

namespace {

std::string GreyPng(uint8_t value, int width, int height) {
  PngLayout p;
  p.width = width;
  p.height = height;
  p.colorType = PNG_COLOR_TYPE_RGB;
  for (int i = 0; i < width * height; ++i) p.rows += Bytes({value, value, value});
  return BuildPng(p);
}

std::string ColourPng() {
  PngLayout p;
  p.width = 2;
  p.height = 1;
  p.colorType = PNG_COLOR_TYPE_RGB;
  p.rows = Bytes({255, 0, 0, 0, 0, 255});
  return BuildPng(p);
}

void Write(const std::string& relative, const std::string& bytes) {
  WriteWholeFile(WorkingFolder() + "/" + relative, bytes);
}

TEST(MakeAlphaFileName, InsertsBeforeTheLastDotOfTheWholePath) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"pics/ship.png", "pics/ship_a.png"},
      {"data.dir/pic", "data_a.dir/pic"},
      {"pic", "pic_a"},
      {"a.b.c", "a.b_a.c"},
      {".png", "_a.png"},
      {"", "_a"},
      // "画像.png" to "画像_a.png": double-byte characters are copied whole.
      {"\211\346\221\234.png", "\211\346\221\234_a.png"},
      // A lead byte takes the '.' after it as its second byte: no dot left.
      {"x\201.png", "x\201.png_a"},
      // "ソ.bmp" to "ソ_a.bmp": ソ has 0x5C as its second byte; the dot after it still counts.
      {"\203\\.bmp", "\203\\_a.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char name[64];
    ASSERT_EQ(0, MakeAlphaFileName(c.path, name, sizeof name));
    EXPECT_STREQ(c.expected, name);
  }
  char small[8];
  EXPECT_EQ(-1, MakeAlphaFileName("pics/a.png", small, sizeof small));
  EXPECT_STREQ("", small);
  char exact[9];  // "ab.png" + "_a" + terminator
  EXPECT_EQ(0, MakeAlphaFileName("ab.png", exact, sizeof exact));
  EXPECT_STREQ("ab_a.png", exact);
}

TEST(LoadImageWithAlpha, FindsTheAlphaPictureBesideTheFile) {
  std::filesystem::create_directory(WorkingFolder() + "/pics");
  std::filesystem::create_directory(WorkingFolder() + "/data.dir");
  std::filesystem::create_directory(WorkingFolder() + "/data_a.dir");
  Write("pics/ship.png", ColourPng());
  Write("pics/ship_a.png", GreyPng(77, 2, 1));
  Write("pics/rock.png", ColourPng());
  Write("data.dir/pic", ColourPng());
  Write("data_a.dir/pic", GreyPng(99, 2, 1));
  uint32_t before = tesra::core::LiveBlockCount();

  struct Case {
    const char* path;
    int expected;
    int alphaRed;
  };
  const Case cases[] = {
      {"pics/ship.png", 0, 77},
      {"pics/rock.png", 1, 0},
      {"data.dir/pic", 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RasterImage image, alpha;
    ASSERT_EQ(c.expected, LoadImageWithAlpha(c.path, nullptr, 0, 0, nullptr, 0, &image, &alpha));
    EXPECT_EQ(2, image.width);
    if (c.expected == 0) {
      int r, g, b, a;
      ASSERT_EQ(0, GetRasterPixel(&alpha, 1, 0, &r, &g, &b, &a));
      EXPECT_EQ(c.alphaRed, r);
      // Combined as the image handles do: the alpha picture's red channel
      // becomes the alpha of an A8R8G8B8 copy.
      uint32_t combined[2];
      ColorFormat argb;
      CreateARGB8Format(&argb);
      ScreenRect all = {0, 0, 2, 1};
      ASSERT_EQ(0, ConvertPixels(combined, 8, &argb, image.pixels, image.pitch, &image.format,
                                 alpha.pixels, alpha.pitch, &alpha.format, 0, 0, &all, nullptr));
      EXPECT_EQ(static_cast<uint32_t>(c.alphaRed) << 24 | 0xFF0000u, combined[0]);
      EXPECT_EQ(static_cast<uint32_t>(c.alphaRed) << 24 | 0x0000FFu, combined[1]);
    } else {
      EXPECT_EQ(nullptr, alpha.pixels);
    }
    ReleaseRasterImage(&image);
    ReleaseRasterImage(&alpha);
  }
  EXPECT_EQ(before, tesra::core::LiveBlockCount());
}

TEST(LoadImageWithAlpha, MemoryBlocksModesAndFailures) {
  const std::string main = ColourPng(), alphaPicture = GreyPng(5, 2, 1);
  uint32_t before = tesra::core::LiveBlockCount();
  RasterImage image, alpha;
  const int size = static_cast<int>(main.size());
  const int alphaSize = static_cast<int>(alphaPicture.size());

  EXPECT_EQ(0, LoadImageWithAlpha(nullptr, main.data(), size, 1, alphaPicture.data(), alphaSize,
                                  &image, &alpha));
  EXPECT_EQ(5, static_cast<const uint8_t*>(alpha.pixels)[0]);
  ReleaseRasterImage(&image);
  ReleaseRasterImage(&alpha);

  // Mode 1 with an alpha block no decoder accepts, mode 0 from memory (no
  // file name to derive one from), any other mode: no alpha picture.
  EXPECT_EQ(1, LoadImageWithAlpha(nullptr, main.data(), size, 1, "junk", 4, &image, &alpha));
  ReleaseRasterImage(&image);
  EXPECT_EQ(1, LoadImageWithAlpha(nullptr, main.data(), size, 0, nullptr, 0, &image, &alpha));
  ReleaseRasterImage(&image);
  EXPECT_EQ(1, LoadImageWithAlpha(nullptr, main.data(), size, 2, alphaPicture.data(), alphaSize,
                                  &image, &alpha));
  EXPECT_EQ(nullptr, alpha.pixels);
  ReleaseRasterImage(&image);

  // The main picture missing or refused.
  EXPECT_EQ(-1, LoadImageWithAlpha("no-such-file.png", nullptr, 0, 0, nullptr, 0, &image, &alpha));
  EXPECT_EQ(nullptr, image.pixels);
  EXPECT_EQ(nullptr, alpha.pixels);
  EXPECT_EQ(-1, LoadImageWithAlpha(nullptr, "junk", 4, 1, alphaPicture.data(), alphaSize, &image, &alpha));
  EXPECT_EQ(nullptr, alpha.pixels);
  EXPECT_EQ(before, tesra::core::LiveBlockCount());
}

TEST(LoadRasterImage, ReadsFilesAndMemoryBlocksAlike) {
  const std::string file = GreyPng(200, 3, 2);
  Write("grey.png", file);
  RasterImage fromFile, fromMemory;
  ASSERT_EQ(0, LoadRasterImage("grey.png", nullptr, 0, &fromFile));
  ASSERT_EQ(0, LoadRasterImage(nullptr, file.data(), static_cast<int>(file.size()), &fromMemory));
  EXPECT_EQ(3, fromFile.width);
  EXPECT_EQ(PixelRows(fromFile), PixelRows(fromMemory));
  ReleaseRasterImage(&fromFile);
  ReleaseRasterImage(&fromMemory);

  RasterImage image;
  EXPECT_EQ(-1, LoadRasterImage("missing.png", nullptr, 0, &image));
  EXPECT_EQ(-1, LoadRasterImage(nullptr, nullptr, 0, &image));
  EXPECT_EQ(-1, LoadRasterImage(nullptr, file.data(), -1, &image));
}

// Leaves heap blocks of the size the tracked allocator asks for a picture of
// pixelBytes filled with a non-zero byte, ready to be handed out again (the C
// library reuses the last blocks freed of a size first, and its perturbation
// covers the others; a sanitizer build fills new blocks on its own), so that
// bytes a decoder leaves unwritten show.
void DirtyHeapBlocksFor(size_t pixelBytes) {
  const size_t size = pixelBytes + sizeof(tesra::core::MemoryBlockHeader);
  std::vector<void*> blocks;
  for (int i = 0; i < 7; ++i) {
    void* block = malloc(size);
    if (!block) break;
    memset(block, 0xA5, size);
    blocks.push_back(block);
  }
  for (void* block : blocks) free(block);
}

// The BMP kinds that are widened to 24 bits, each width leaving padding
// after every row: the padding is part of the picture's bytes and comes out
// zero, so a file and a memory block give the same buffer.
TEST(LoadRasterImage, WidenedBmpRowsAreTheSameWholeBufferFromFilesAndMemory) {
  struct Case {
    const char* name;
    BmpLayout layout;
  };
  std::vector<Case> cases;
  {
    BmpLayout s;  // 1 bit, 5 x 3: rows of 15 bytes in a pitch of 16
    s.width = 5;
    s.height = 3;
    s.bits = 1;
    s.palette = {0x102030, 0xA0B0C0};
    s.data = Bytes({0xA8, 0, 0, 0, 0x50, 0, 0, 0, 0xF8, 0, 0, 0});
    cases.push_back({"1-bit", s});
  }
  {
    BmpLayout s;  // 16 bits (5-5-5), 3 x 2: rows of 9 bytes in a pitch of 12
    s.width = 3;
    s.height = -2;
    s.bits = 16;
    s.data = Bytes({0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0, 0, 0xFF, 0x7F, 0x10, 0x42, 0x21, 0x04, 0, 0});
    cases.push_back({"16-bit", s});
  }
  {
    BmpLayout s;  // 32 bits with masks, 1 x 2: rows of 3 bytes in a pitch of 4
    s.width = 1;
    s.height = 2;
    s.bits = 32;
    s.compression = 3;
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.data = Bytes({0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x00});
    cases.push_back({"32-bit", s});
  }
  struct Perturbation {
    Perturbation() { mallopt(M_PERTURB, 0x5A); }
    ~Perturbation() { mallopt(M_PERTURB, 0); }
  } perturbation;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = BuildBmp(c.layout);
    Write("padded.bmp", file);
    const size_t pitch = (static_cast<size_t>(c.layout.width) * 3 + 3) & ~size_t{3};
    const size_t pixelBytes = pitch * static_cast<size_t>(std::abs(c.layout.height));
    RasterImage fromFile, fromMemory;
    DirtyHeapBlocksFor(pixelBytes);
    ASSERT_EQ(0, LoadRasterImage("padded.bmp", nullptr, 0, &fromFile));
    DirtyHeapBlocksFor(pixelBytes);
    ASSERT_EQ(0, LoadRasterImage(nullptr, file.data(), static_cast<int>(file.size()), &fromMemory));
    ASSERT_EQ(24, fromFile.format.colorBits);
    ASSERT_EQ(fromFile.pitch, fromMemory.pitch);
    ASSERT_EQ(fromFile.height, fromMemory.height);
    const size_t rowBytes = static_cast<size_t>(fromFile.width) * 3;
    ASSERT_GT(static_cast<size_t>(fromFile.pitch), rowBytes);
    const size_t total = static_cast<size_t>(fromFile.pitch) * fromFile.height;
    const std::string a(static_cast<const char*>(fromFile.pixels), total);
    const std::string b(static_cast<const char*>(fromMemory.pixels), total);
    EXPECT_EQ(a, b);
    for (int y = 0; y < fromFile.height; ++y) {
      for (size_t x = rowBytes; x < static_cast<size_t>(fromFile.pitch); ++x)
        EXPECT_EQ(0, a[static_cast<size_t>(y) * fromFile.pitch + x]) << "row " << y << " byte " << x;
    }
    ReleaseRasterImage(&fromFile);
    ReleaseRasterImage(&fromMemory);
  }
}

}  // namespace
