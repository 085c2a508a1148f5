#include "games/beamng/looks.h"

#include <gtest/gtest.h>

#include <array>

#include "base/error.h"
#include "base/files.h"
#include "base/jpeg_writer.h"
#include "platform/test_env.h"
#include "games/beamng/requests.h"
namespace ov::beamng {
namespace {

Picture solid(int w, int h, uint8_t v, uint8_t a = 255) {
  Picture p;
  p.width = w, p.height = h;
  p.rgba.assign(size_t(w) * size_t(h) * 4, v);
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = a;
  return p;
}
std::array<int, 4> at(const Picture& p, int x, int y) {
  const uint8_t* q = p.rgba.data() + (size_t(y) * size_t(p.width) + size_t(x)) * 4;
  return {q[0], q[1], q[2], q[3]};
}

TEST(ApplyLook, OnePixelTable) {
  struct Case {
    const char* look;
    uint8_t in;
    std::array<int, 4> out;
  } cases[] = {
      {"bw", 255, {255, 255, 255, 90}},  // 274.05 clamps
      {"bw", 0, {0, 0, 0, 90}},          // -19.2 clamps
      {" Warm ", 100, {114, 104, 88, 90}},
      {"cool", 100, {92, 102, 118, 90}},
      {"VIVID", 100, {98, 98, 98, 90}},  // (100-128)*1.08+128 = 97.76
      // A 1 × 1 picture's only pixel sits at the far corner of the vignette: V = 0.65.
      {"film", 100, {73, 69, 61, 90}},
      {"sepia", 100, {100, 100, 100, 90}},
      {"", 100, {100, 100, 100, 90}},
  };
  for (const auto& c : cases) {
    Picture p = solid(1, 1, c.in, 90);
    applyLook(p, c.look);
    EXPECT_EQ(at(p, 0, 0), c.out) << c.look;
  }
}

TEST(ApplyLook, FilmVignetteDarkensTowardsCorners) {
  Picture p = solid(101, 101, 100);
  applyLook(p, "film");
  EXPECT_EQ(at(p, 50, 50)[0], 112);  // V ≈ 1 at the centre: 100*0.9+22
  EXPECT_LT(at(p, 0, 0)[0], at(p, 25, 25)[0]);
  EXPECT_LT(at(p, 25, 25)[0], at(p, 50, 50)[0]);
}

TEST(DrawSticker, FullHDLayout) {
  Picture p = solid(1920, 1080, 200);
  drawSticker(p, "  Ab  ");
  // unit 7, band 182 rows from row 898
  EXPECT_EQ(at(p, 1000, 897)[0], 200);
  EXPECT_EQ(at(p, 1000, 898)[0], 200);  // first band row: not darkened yet
  EXPECT_EQ(at(p, 1000, 899)[0], 193);  // 200 * (1 - 0.72/21), cut
  EXPECT_EQ(at(p, 1000, 898 + 21)[0], 56);
  EXPECT_EQ(at(p, 1000, 1079)[0], 56);
  const std::array<int, 4> accent{47, 191, 113, 255}, white{255, 255, 255, 255};
  // accent bar from (42, 940) to (56, 1038), ends excluded
  EXPECT_EQ(at(p, 42, 940), accent);
  EXPECT_EQ(at(p, 55, 1037), accent);
  EXPECT_NE(at(p, 41, 940), accent);
  EXPECT_NE(at(p, 56, 940), accent);
  EXPECT_NE(at(p, 42, 939), accent);
  EXPECT_NE(at(p, 42, 1038), accent);
  // "A" at (84, 940) in 14-pixel cells: its top row lights columns 1 to 3
  EXPECT_NE(at(p, 97, 940), white);
  EXPECT_EQ(at(p, 98, 940), white);
  EXPECT_EQ(at(p, 98 + 41, 953), white);
  EXPECT_NE(at(p, 98 + 42, 940), white);
  // "OV PHONE" at (1542, 989) in 7-pixel cells: O's top row starts at column 1
  EXPECT_NE(at(p, 1548, 989), accent);
  EXPECT_EQ(at(p, 1549, 989), accent);
  EXPECT_NE(at(p, 1549, 988), accent);
}

TEST(DrawSticker, LinesAndFit) {
  // 260 × 100: one line needs 52 rows, more than half the picture: nothing drawn.
  Picture small = solid(260, 100, 200);
  drawSticker(small, "hello");
  EXPECT_EQ(small.rgba, solid(260, 100, 200).rgba);
  Picture none = solid(300, 300, 200);
  drawSticker(none, " | |  ");
  EXPECT_EQ(none.rgba, solid(300, 300, 200).rgba);

  // Four parts, a blank one skipped: three lines, unit 11, band 48u = 528 rows.
  Picture big = solid(3000, 3000, 200);
  drawSticker(big, "one| |two|three|four");
  EXPECT_EQ(at(big, 2999, 2471)[0], 200);
  EXPECT_EQ(at(big, 2999, 2472)[0], 200);
  EXPECT_LT(at(big, 2999, 2473)[0], 200);
  // The second line in 11-pixel cells at (132, 2472 + 264): "T" lights its whole top row.
  EXPECT_EQ(at(big, 132, 2736), (std::array<int, 4>{200, 210, 220, 255}));
  // The third line 11u lower: "T" again.
  EXPECT_EQ(at(big, 132, 2736 + 121), (std::array<int, 4>{200, 210, 220, 255}));
  // No fourth line below it: "F" would light (132, 2736 + 242), which is band colour.
  EXPECT_EQ(at(big, 132, 2736 + 242)[0], 56);
}

TEST(BeamEditShot, EditsInPlaceOrRefuses) {
  platform::testing::TempDir dir;
  const fs::path shot = dir.path() / "a_ov.jpg";
  const std::string plain = encodeJPEG(64, 64, solid(64, 64, 100).rgba, 95);
  writeFileAtomic(shot, plain);

  beamEditShot(shot, "sepia", "   ");  // neither counts: untouched
  EXPECT_EQ(*readFile(shot), plain);

  beamEditShot(shot, " Warm", "");
  Picture got = decodePicture(*readFile(shot));
  EXPECT_EQ(got.width, 64);
  EXPECT_NEAR(at(got, 32, 32)[0], 114, 3);
  EXPECT_NEAR(at(got, 32, 32)[2], 88, 3);
  EXPECT_EQ(fs::status(shot).permissions() & fs::perms::all, fs::perms(0644));

  struct Bad {
    std::string bytes;
    const char* error;
  } bad[] = {
      {"not a picture at all", "that picture can't be edited"},
      {encodeJPEG(8001, 1, solid(8001, 1, 0).rgba, 50), "that picture is too big"},
      {encodeJPEG(1, 8001, solid(1, 8001, 0).rgba, 50), "that picture is too big"},
      {plain.substr(0, 200), "that picture can't be edited"},
  };
  for (const auto& b : bad) {
    writeFileAtomic(shot, b.bytes);
    try {
      beamEditShot(shot, "bw", "");
      ADD_FAILURE() << b.error;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), b.error);
    }
    EXPECT_EQ(*readFile(shot), b.bytes);
  }
  EXPECT_THROW(beamEditShot(dir.path() / "gone.jpg", "bw", ""), Error);
}

}  // namespace
}  // namespace ov::beamng
