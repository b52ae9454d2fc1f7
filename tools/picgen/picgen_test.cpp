#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/picgen/canvas.h"
#include "tools/picgen/contact_sheet.h"
#include "tools/picgen/pictures.h"
#include "tools/picgen/png_file.h"

namespace tesra::picgen {
namespace {

// The rotation centres the game passes when it draws each picture; every
// picture is twice its centre so the centre is also its middle.
struct Expected {
  const char* path;
  int centreX, centreY;
};
const Expected kExpected[] = {
    {"pics/Player/Body.png", 133, 140},
    {"pics/Player/Cannon.png", 154, 184},
    {"pics/Player/Booster_top.png", 133, 140},
    {"pics/Player/Booster_bottom.png", 133, 140},
    {"pics/Player/FireBall_1.png", 26, 65},
    {"pics/Player/FireBall_2.png", 26, 65},
    {"pics/Player/FireBall_3.png", 26, 65},
    {"pics/Enemy/Body.png", 45, 105},
    {"pics/Enemy/Arm_R.png", 82, 177},
    {"pics/Enemy/Arm_L.png", 82, 32},
    {"pics/Enemy/Shadow.png", 45, 105},
    {"pics/Enemy/LC_1.png", 50, 50},
    {"pics/Enemy/LC_2.png", 50, 50},
    {"pics/Enemy/LM.png", 119, 74},
    {"pics/Enemy/SM.png", 72, 49},
};

const Picture& Drawn(const std::string& path) {
  static std::map<std::string, Picture> cache;
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.emplace(path, DrawPicture(path)).first;
  return it->second;
}

int Alpha(const Picture& p, int x, int y) { return p.At(x, y)[3]; }

TEST(PicgenPictures, EachHasTheGamesCentreAndTwiceItsSize) {
  ASSERT_EQ(AllPictures().size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const PictureInfo& info = AllPictures()[i];
    SCOPED_TRACE(kExpected[i].path);
    EXPECT_STREQ(info.path, kExpected[i].path);  // the game's load order
    EXPECT_EQ(info.centreX, kExpected[i].centreX);
    EXPECT_EQ(info.centreY, kExpected[i].centreY);
    EXPECT_EQ(info.width, 2 * info.centreX);
    EXPECT_EQ(info.height, 2 * info.centreY);
    const Picture& pic = Drawn(info.path);
    EXPECT_EQ(pic.width, info.width);
    EXPECT_EQ(pic.height, info.height);
    EXPECT_EQ(pic.rgba.size(), static_cast<size_t>(info.width) * info.height * 4);
  }
  EXPECT_EQ(DrawPicture("pics/Enemy/Nothing.png").width, 0);
}

TEST(PicgenPictures, BackgroundIsTransparentAndContentSitsOnTheCentre) {
  for (const PictureInfo& info : AllPictures()) {
    SCOPED_TRACE(info.path);
    const Picture& pic = Drawn(info.path);
    // Nothing touches the border, so nothing is cut off when it is turned.
    int borderOpaque = 0;
    for (int x = 0; x < pic.width; ++x)
      borderOpaque += Alpha(pic, x, 0) + Alpha(pic, x, pic.height - 1);
    for (int y = 0; y < pic.height; ++y)
      borderOpaque += Alpha(pic, 0, y) + Alpha(pic, pic.width - 1, y);
    EXPECT_EQ(borderOpaque, 0);
    // Transparent pixels are black with alpha 0; visible pixels are never
    // black, which would read as transparent where black is the colour key.
    size_t transparent = 0, visible = 0;
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const uint8_t* p = pic.At(x, y);
        if (p[3] == 0) {
          ++transparent;
          EXPECT_EQ(p[0] + p[1] + p[2], 0) << x << "," << y;
        } else {
          ++visible;
          EXPECT_GT(p[0] + p[1] + p[2], 0) << x << "," << y;
        }
      }
    EXPECT_GT(transparent, 0u);
    EXPECT_GT(visible, static_cast<size_t>(pic.width * pic.height) / 50);
    // The boosters are layers laid over the body in its frame, one on
    // each side of it; they have nothing at the centre.
    const std::string path = info.path;
    if (path.find("Booster") != std::string::npos) {
      const bool top = path.find("top") != std::string::npos;
      int wrongHalf = 0;
      for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
          if ((y < info.centreY) != top) wrongHalf += Alpha(pic, x, y);
      EXPECT_EQ(wrongHalf, 0);
      continue;
    }
    // The part the game pins to the machine's point is really there.
    int strongest = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        strongest = std::max(strongest, Alpha(pic, info.centreX + dx, info.centreY + dy));
    EXPECT_GE(strongest, 100);
  }
}

TEST(PicgenPictures, ThreeFireballsAreDistinctFlamesOfOneSize) {
  const Picture& a = Drawn("pics/Player/FireBall_1.png");
  const Picture& b = Drawn("pics/Player/FireBall_2.png");
  const Picture& c = Drawn("pics/Player/FireBall_3.png");
  auto differing = [](const Picture& p, const Picture& q) {
    size_t n = 0;
    for (size_t i = 3; i < p.rgba.size(); i += 4) n += std::abs(p.rgba[i] - q.rgba[i]) > 32;
    return n;
  };
  ASSERT_EQ(a.rgba.size(), b.rgba.size());
  ASSERT_EQ(a.rgba.size(), c.rgba.size());
  const size_t enough = a.rgba.size() / 4 / 50;  // 2 % of the pixels change shape
  EXPECT_GT(differing(a, b), enough);
  EXPECT_GT(differing(b, c), enough);
  EXPECT_GT(differing(a, c), enough);
}

TEST(PicgenPictures, LeftArmIsTheRightArmMirroredAboutItsJoint) {
  const Picture& right = Drawn("pics/Enemy/Arm_R.png");
  const Picture& left = Drawn("pics/Enemy/Arm_L.png");
  ASSERT_EQ(left.width, right.width);
  // Row y of the left arm lies as far above its joint (y 32) as row
  // 208 - y of the right arm lies below its joint (y 177).
  int worst = 0;
  for (int y = 0; y < left.height; ++y)
    for (int x = 0; x < left.width; ++x)
      worst = std::max(worst, std::abs(Alpha(left, x, y) - Alpha(right, x, 208 - y)));
  EXPECT_LE(worst, 2);
  // So nothing of the right arm lies farther from its joint than the left
  // arm's picture reaches.
  int outside = 0;
  for (int y = 0; y < right.height; ++y)
    if (y < 145 || y > 208)
      for (int x = 0; x < right.width; ++x) outside += Alpha(right, x, y);
  EXPECT_EQ(outside, 0);
}

TEST(PicgenPictures, DrawingIsDeterministicDownToThePngBytes) {
  for (const char* path : {"pics/Player/FireBall_2.png", "pics/Enemy/LM.png"}) {
    SCOPED_TRACE(path);
    const Picture first = DrawPicture(path);
    const Picture second = DrawPicture(path);
    EXPECT_EQ(first.rgba, second.rgba);
    const std::string dir = testing::WorkingFolder();
    std::string error;
    ASSERT_TRUE(WritePng(dir + "/a.png", first, &error)) << error;
    ASSERT_TRUE(WritePng(dir + "/b.png", second, &error)) << error;
    const std::string bytes = testing::ReadWholeFile(dir + "/a.png");
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, testing::ReadWholeFile(dir + "/b.png"));
    Picture back;
    ASSERT_TRUE(ReadPng(dir + "/a.png", &back, &error)) << error;
    EXPECT_EQ(back.width, first.width);
    EXPECT_EQ(back.height, first.height);
    EXPECT_EQ(back.rgba, first.rgba);
  }
}

// The pictures in the tree are the generator's output: a change to the
// drawing code that is not followed by a regeneration shows up here.
TEST(PicgenPictures, CommittedPicturesAreTheGeneratorsOutput) {
  for (const PictureInfo& info : AllPictures()) {
    SCOPED_TRACE(info.path);
    Picture committed;
    std::string error;
    ASSERT_TRUE(ReadPng(std::string(TESRA_SOURCE_DIR) + "/" + info.path, &committed, &error)) << error;
    const Picture& drawn = Drawn(info.path);
    EXPECT_EQ(committed.width, drawn.width);
    EXPECT_EQ(committed.height, drawn.height);
    EXPECT_TRUE(committed.rgba == drawn.rgba);
  }
}

TEST(PicgenPng, FailuresAreReportedNotFatal) {
  const std::string dir = testing::WorkingFolder();
  std::string error;
  Picture pic{2, 2, std::vector<uint8_t>(16, 255)};
  EXPECT_FALSE(WritePng(dir + "/no/such/folder/x.png", pic, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(WritePng(dir + "/bad.png", Picture{3, 3, std::vector<uint8_t>(5)}, &error));
  testing::WriteWholeFile(dir + "/text.png", "not a png at all");
  Picture out;
  EXPECT_FALSE(ReadPng(dir + "/text.png", &out, &error));
  EXPECT_FALSE(ReadPng(dir + "/missing.png", &out, &error));
  // A PNG cut short fails cleanly too.
  ASSERT_TRUE(WritePng(dir + "/whole.png", pic, &error));
  const std::string whole = testing::ReadWholeFile(dir + "/whole.png");
  testing::WriteWholeFile(dir + "/cut.png", whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(ReadPng(dir + "/cut.png", &out, &error));
}

TEST(PicgenCanvas, EdgesAreAntiAliasedWithStraightAlpha) {
  struct Case {
    const char* name;
    Contour shape;
    int alpha;  // of the single pixel
  };
  const Case cases[] = {
      {"whole pixel", Rect(0, 0, 1, 1), 255},
      {"left half", Rect(0, 0, 0.5, 1), 128},
      {"quarter", Rect(0, 0, 0.5, 0.5), 64},
      {"no subsample reached", Rect(0, 0, 0.05, 0.05), 0},
      // 28 of the 64 subsample centres lie strictly inside.
      {"triangle half", Contour{{0, 0}, {1, 0}, {0, 1}}, 112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(1, 1, 8);
    canvas.Fill(c.shape, Solid(Rgb(200, 40, 10)));
    const Picture pic = canvas.Resolve();
    const uint8_t* p = pic.At(0, 0);
    EXPECT_NEAR(p[3], c.alpha, 8);
    if (c.alpha > 0) {
      // Straight alpha: the colour is the paint's, whatever the coverage.
      EXPECT_EQ(p[0], 200);
      EXPECT_EQ(p[1], 40);
      EXPECT_EQ(p[2], 10);
    } else {
      EXPECT_EQ(p[0] + p[1] + p[2], 0);
    }
  }
}

TEST(PicgenCanvas, BlendsAndMasksCombineAsNamed) {
  // Atop paints only where something is; Under goes behind.
  Canvas canvas(4, 1, 4);
  canvas.Fill(Rect(0, 0, 2, 1), Solid(Rgb(0, 0, 255)));
  canvas.Fill(Rect(1, 0, 3, 1), Solid(Rgb(255, 0, 0)), Blend::Atop);
  canvas.Fill(Rect(0, 0, 4, 1), Solid(Rgb(0, 255, 0)), Blend::Under);
  Picture pic = canvas.Resolve();
  const uint8_t expected[4][4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}};
  for (int x = 0; x < 4; ++x)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(pic.At(x, 0)[c], expected[x][c]) << x << "," << c;

  // A ring: the subtracted hole stays empty, even-odd keeps the band.
  Canvas ring(9, 9, 4);
  Mask mask = ring.NewMask();
  mask.Add(Rect(0, 0, 9, 9)).Subtract(Rect(3, 3, 6, 6));
  ring.Fill(mask, Solid(Rgb(255, 255, 255)));
  pic = ring.Resolve();
  EXPECT_EQ(Alpha(pic, 4, 4), 0);
  EXPECT_EQ(Alpha(pic, 1, 1), 255);
  EXPECT_EQ(Alpha(pic, 7, 4), 255);
}

TEST(PicgenContactSheet, TurnedPicturesLandOnTheirCentre) {
  // A 4 x 2 picture whose pixel (3, 0) is marked, drawn with its centre
  // (2, 1) on (10, 10): unturned the mark is at (11, 9); a quarter turn
  // clockwise carries it to (10, 11); a half turn to (8, 10).
  Picture source{4, 2, std::vector<uint8_t>(32, 0)};
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) {
      uint8_t* p = source.At(x, y);
      p[0] = 100, p[1] = 100, p[2] = 100, p[3] = 255;
    }
  uint8_t* mark = source.At(3, 0);
  mark[0] = 255, mark[1] = 0, mark[2] = 0;
  struct Case {
    double angle;
    int x, y;
  };
  for (const Case& c : {Case{0, 11, 9}, Case{1.5707963267948966, 10, 11}, Case{3.141592653589793, 8, 10}}) {
    SCOPED_TRACE(c.angle);
    Picture target{20, 20, std::vector<uint8_t>(20 * 20 * 4, 0)};
    DrawRotated(target, source, 10, 10, 2, 1, 1.0, c.angle);
    int reds = 0, greys = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        reds += target.At(x, y)[0] == 255;
        greys += target.At(x, y)[0] == 100;
      }
    EXPECT_EQ(reds, 1);
    EXPECT_EQ(greys, 7);
    EXPECT_EQ(target.At(c.x, c.y)[0], 255);
  }
}

}  // namespace
}  // namespace tesra::picgen
