// Snow and dust looks of the road sheets.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/road_look.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {

ddsImage greySheet(int w, int h) {
  ddsImage p = testutil::flatPicture(w, h, 100, 100, 100);
  for (size_t k = 3; k < p.Pix.size(); k += 4) p.Pix[k] = uint8_t(k / 4 % 251);
  return p;
}

TEST(GroundRoadLook, WheelTracksAtOddEighths) {
  const int W = 512, H = 64;
  const ddsImage out = lx3RoadLook(greySheet(W, H), "snow", true, 950);
  ASSERT_EQ(out.W, W);
  ASSERT_EQ(out.H, H);
  for (int y = 0; y < H; ++y) {
    for (double p : {0.125, 0.375, 0.625, 0.875}) {
      // The middle of the dark run of pixels near p: the track's centre in this row.
      double sum = 0;
      int n = 0;
      for (int x = int((p - 0.1) * W); x < int((p + 0.1) * W); ++x)
        if (out.at(x, y)[0] < 150) sum += (x + 0.5) / W, ++n;
      ASSERT_GT(n, 0) << "row " << y << " track " << p;
      EXPECT_NEAR(sum / n, p, 0.015 + 2.0 / W) << "row " << y << " track " << p;
    }
    for (double q : {0.0, 0.25, 0.5, 0.75})  // snow between the tracks
      EXPECT_GT(out.at(int(q * W), y)[0], 180) << "row " << y << " at " << q;
  }
}

TEST(GroundRoadLook, LooksByCase) {
  const ddsImage src = greySheet(256, 32);
  struct Case {
    const char* look;
    bool road;
    int trackMax, elseMin, elseMax;  // red at the track centres; red 0.2 of the width from them
  } cases[] = {
      {"snow", true, 130, 180, 255},
      {"snow", false, 255, 180, 255},  // no tracks on a walk
      {"dust", true, 90, 95, 190},     // the tracks stay dark, the rest darkened and dusted
      {"dust", false, 190, 105, 180},  // a walk's dust weight is the same everywhere
  };
  for (const auto& c : cases) {
    const ddsImage out = lx3RoadLook(src, c.look, c.road, 951);
    for (int y = 0; y < out.H; ++y) {
      for (double p : {0.125, 0.375, 0.625, 0.875}) EXPECT_LE(out.at(int(p * 256), y)[0], c.trackMax) << c.look << c.road;
      for (double q : {0.0, 0.25, 0.5, 0.75}) {
        EXPECT_GE(out.at(int(q * 256), y)[0], c.elseMin) << c.look << c.road;
        EXPECT_LE(out.at(int(q * 256), y)[0], c.elseMax) << c.look << c.road;
      }
      for (int x = 0; x < out.W; ++x) EXPECT_EQ(out.at(x, y)[3], src.at(x, y)[3]);
    }
  }
  // Any look other than snow is dust.
  EXPECT_EQ(lx3RoadLook(src, "rain", true, 951).Pix, lx3RoadLook(src, "dust", true, 951).Pix);
  EXPECT_NE(lx3RoadLook(src, "snow", true, 951).Pix, lx3RoadLook(src, "dust", true, 951).Pix);
}

TEST(GroundRoadLook, SameBytesOnOneAndFourWorkersAndNoneFromAPartPicture) {
  const ddsImage src = greySheet(128, 128);
  wtSetWorkers(1);
  const ddsImage one = lx3RoadLook(src, "snow", true, 950);
  wtSetWorkers(4);
  const ddsImage four = lx3RoadLook(src, "snow", true, 950);
  wtSetWorkers(0);
  EXPECT_EQ(one.Pix, four.Pix);
  ddsImage part = src;
  part.Pix.resize(part.Pix.size() - 4);
  EXPECT_TRUE(lx3RoadLook(part, "snow", true, 950).Pix.empty());
  EXPECT_TRUE(lx3RoadLook(ddsImage{}, "dust", false, 951).Pix.empty());
}

}  // namespace
}  // namespace ov::tile
