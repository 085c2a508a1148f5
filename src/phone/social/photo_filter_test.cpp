/*
 * Checks the grey samples and the copy's name from tables, then runs the whole handler on pictures
 * in a test folder. There, run turns a thrown error into its text and success into an empty
 * string, so each refusal can be told by its message.
 */
#include "phone/social/photo_filter.h"
#include "phone/social/bus_handlers.h"
#include "phone/social/social_test_util.h"
namespace ov::phone::testing {
namespace {
using social::bwImage;
using social::bwName;

// Transparent white gives 0 because the colour is weighted by alpha. Grey 10 falls to -7.7 and is
// held at 0; grey 200 rises to 210.8 and is cut to 210.
TEST(BwImage, Table) {
  struct Case {
    uint8_t r, g, b, a, want;
  } cases[] = {
      {100, 100, 100, 255, 95}, {128, 128, 128, 255, 128}, {200, 200, 200, 255, 210}, {255, 255, 255, 255, 255},
      {0, 0, 0, 255, 0},        {255, 255, 255, 0, 0},     {255, 0, 0, 255, 68},      {10, 10, 10, 255, 0},
  };
  for (auto& c : cases) {
    Picture p;
    p.width = p.height = 1;
    p.rgba = {c.r, c.g, c.b, c.a};
    EXPECT_EQ(int(bwImage(p)[0]), int(c.want)) << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
  }
}

TEST(BwName, Table) {
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"a.b.png", "a.b_bw.png"}, {"shot.jpeg", "shot_bw.png"}, {"x", "x_bw.png"}, {".png", "_bw.png"}})
    EXPECT_EQ(bwName(in), out) << in;
}

struct FilterTest : SocialTest {
  bridge::Response reply;
  std::string run(std::vector<bridge::Field> f) {
    bridge::Request req;
    req.Kind = "photoFilter";
    req.Fields = std::move(f);
    // Cleared for each run, so fields from an earlier one can't satisfy a later check.
    reply = {};
    try {
      handlePhotoFilter(G, reply, req);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

TEST_F(FilterTest, GreyCopyBesideThePicture) {
  // The filter is refused before the path is looked at, and its name is case-sensitive.
  EXPECT_EQ(run({{"filter", "BW"}, {"path", "nothing.png"}}), "unknown filter");
  EXPECT_EQ(run({{"filter", "grey"}}), "unknown filter");
  EXPECT_EQ(run({{"filter", "bw"}, {"path", "nothing.png"}}), "that picture can't be sent");
  hub::testing::touch(G / "shots" / "a.b.png", flatPicture(30, 20, "PNG", 100, 100, 100));
  ASSERT_EQ(run({{"filter", "bw"}, {"path", "shots/a.b.png"}, {"as", "anna_2"}}), "");
  ASSERT_EQ(reply.Fields.size(), 1u);
  EXPECT_EQ(reply.Fields[0].value, "a.b_bw.png");
  const fs::path out = G / "shots" / "a.b_bw.png";
  EXPECT_EQ(pillowInfo(out), "30 20 L");
  Picture back = decodePicture(*readFile(out));
  EXPECT_EQ(int(back.rgba[0]), 95);
  hub::testing::touch(G / "shots" / "bad.png", "not a picture");
  EXPECT_EQ(run({{"filter", "bw"}, {"path", "shots/bad.png"}}), "that photo can't be read");
  // A picture that fails to decode leaves no copy behind.
  EXPECT_FALSE(fs::exists(G / "shots" / "bad_bw.png"));
}
}  // namespace
}  // namespace ov::phone::testing
