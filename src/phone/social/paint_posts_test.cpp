/*
 * Checks the drawing decoder, painter, caption and fps helpers directly with small tables, then
 * runs both post handlers through the fixture against a fake Hub. The handler tests go from
 * refused requests to one accepted post and then look at what the Hub received, so the order of
 * the steps matters. ClipPost goes on to damage the frames it has already posted.
 */
#include "phone/social/paint_posts.h"
#include "phone/social/social_test_util.h"
namespace ov::phone::testing {
namespace {
using social::clipFps;
using social::npCaption;
using social::npDecode;
using social::npImage;

TEST(NpDecode, Table) {
  const std::string full32 = [] {
    std::string s;
    // The total is 29 * 35 + 9 = 1024 cells, exactly 32 * 32.
    for (int i = 0; i < 29; ++i) s += "1z";  // 29 runs of 35
    return s + "19";                          // and one of 9: 1024 cells
  }();
  struct Case {
    std::string text;
    int n;
    bool ok;
  } cases[] = {
      {"1g", 4, true},   {"0g", 4, true},  {"1g", 3, false},  {"1g", 65, false}, {"f1", 4, false},
      {"0A", 4, false},  {"1f", 4, false},  // one cell short
      {"1f11", 4, true}, {"1g11", 4, false},  // one more than the grid
      {"1", 4, false},   {"", 4, false},   {full32, 32, true}, {full32 + "11", 32, false},
      {std::string(8193, '1'), 64, false},
  };
  for (auto& c : cases) EXPECT_EQ(npDecode(c.text, c.n).has_value(), c.ok) << c.text.substr(0, 20) << " n=" << c.n;
  auto cells = npDecode("1f21", 4);
  ASSERT_TRUE(cells);
  // The run 'f' covers indexes 0 to 14, so these two checks sit on either side of the change of
  // colour.
  EXPECT_EQ((*cells)[14], 1);
  EXPECT_EQ((*cells)[15], 2);
}

TEST(NpImage, CellsWithDarkerEdges) {
  const auto cells = npDecode("1g", 4);
  ASSERT_TRUE(cells);
  Picture p = npImage(*cells, 4);
  ASSERT_EQ(p.width, 64);
  ASSERT_EQ(p.height, 64);
  auto px = [&](int x, int y) {
    const uint8_t* q = &p.rgba[(size_t(y) * 64 + x) * 4];
    return std::vector<int>{q[0], q[1], q[2], q[3]};
  };
  // Colour 1 is {1.0, 0.3, 0.78}, which rounds to 255, 77 and 199.
  EXPECT_EQ(px(1, 1), (std::vector<int>{255, 77, 199, 255}));
  // The left column of a cell is darkened to 0.82: 1.0 * 0.82 * 255 + 0.5 = 209.6 gives 209.
  EXPECT_EQ(px(0, 5), (std::vector<int>{209, 63, 163, 255}));
  // This is the second cell of the second row, one pixel in from its left but on its top row, so
  // it is dark as well.
  EXPECT_EQ(px(17, 16), (std::vector<int>{209, 63, 163, 255}));
  EXPECT_EQ(px(63, 63), (std::vector<int>{255, 77, 199, 255}));
  // Every palette colour from its fractions.
  const auto all = npDecode("01112131415161718191a1b1c1d1e1e1", 4);
  // The text has 16 runs of one cell: colours 0 to 14 in order, then colour 14 again to fill the
  // grid.
  ASSERT_TRUE(all);
  Picture q = npImage(*all, 4);
  // Pixel (1, 1) lies inside the first cell, past its dark edges, and shows colour 0.
  const uint8_t* bg = &q.rgba[(size_t(1) * 64 + 1) * 4];
  EXPECT_EQ((std::vector<int>{bg[0], bg[1], bg[2]}), (std::vector<int>{15, 12, 33}));
  // Pixel (49, 49) is one step inside cell (3, 3), the repeated colour 14.
  const uint8_t* last = &q.rgba[(size_t(49) * 64 + 49) * 4];
  EXPECT_EQ((std::vector<int>{last[0], last[1], last[2]}), (std::vector<int>{26, 20, 61}));
}

// The two-byte "é" after 499 letters would end at byte 501, so it is dropped whole. The last case
// splits its literals because a 'b' straight after \xff would be read as another hex digit.
TEST(NpCaption, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "Painted in Glimmerly"},
      {"  \t ", "Painted in Glimmerly"},
      {" hay ", "hay"},
      {std::string(600, 'a'), std::string(500, 'a')},
      {std::string(499, 'a') + "é", std::string(499, 'a')},  // never half a character
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
  };
  for (auto& c : cases) EXPECT_EQ(npCaption(c.in), c.out) << c.in.substr(0, 10);
}

TEST(ClipFps, Table) {
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", "3"}, {"0", "3"}, {"-2", "3"}, {"fast", "3"}, {"12.5", "12.5"}, {"24", "24"}, {"nan", "3"}})
    EXPECT_EQ(clipFps(in), out) << in;
}

// The folder must match the one handlePaintPost writes to, as the tests both fill it and list it.
struct PostsTest : SocialTest {
  fs::path shares() const { return hostDir() / "glimmerly"; }
};

TEST_F(PostsTest, PaintPost) {
  EXPECT_EQ(ask("paintPost", asGuest({{"n", "4"}, {"d", "1g"}})).error,
            "pictures only work for the player running Ostrevane Vorn");
  EXPECT_EQ(ask("paintPost", {{"n", "3"}, {"d", "1g"}}).error, "that drawing can't be read");
  // A number too big for 64 bits must still end as a refused size, not wrap into a usable one.
  EXPECT_EQ(ask("paintPost", {{"n", "99999999999999999999"}, {"d", "1g"}}).error, "that drawing can't be read");
  EXPECT_EQ(ask("paintPost", {{"n", "4"}, {"d", "0g"}}).error, "paint something first");
  // None of the refusals above may reach the Hub.
  EXPECT_EQ(hubCalls(), 0u);
  // These short numbers sort before the 19-digit name made below, since "10" comes before "17", so
  // they count as older.
  for (int i = 0; i < 7; ++i) hub::testing::touch(shares() / ("share_10" + std::to_string(i) + ".png"));
  hub.on("POST", "/api/posts", Reply::json({{"id", "post9"}}));
  auto o = ask("paintPost", {{"n", "4"}, {"d", "1g"}, {"audience", "friends"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "post9");
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(shares())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Seven old files are trimmed to five, and then the new one is added.
  ASSERT_EQ(left.size(), 6u);
  EXPECT_EQ(left[0], "share_102.png");  // the two oldest went
  // The name holds the fixture's clock in nanoseconds, so it can be written out in full.
  const std::string made = "share_1700000000000000000.png";
  EXPECT_EQ(left[5], made);
  // Four cells of 16 pixels make 64 on each side.
  EXPECT_EQ(pillowInfo(shares() / made), "64 64 RGBA");
  const auto seen = hub.requests("POST", "/api/posts");
  ASSERT_EQ(seen.size(), 1u);
  std::map<std::string, std::string> texts;
  std::string image;
  for (auto& p : seen[0].parts)
    if (p.filename.empty()) texts[p.name] = p.content;
    else image = p.name + ":" + p.filename;
  // Comparing the whole map also catches a field that should not have been sent.
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"kind", "folv"}, {"caption", "Painted in Glimmerly"}, {"audience", "friends"}}));
  EXPECT_EQ(image, "image:" + made);
}

TEST_F(PostsTest, ClipPost) {
  EXPECT_EQ(ask("clipPost", {{"dir", "clips/c1"}, {"frames", "1"}}).error, "that clip has no frames");
  EXPECT_EQ(ask("clipPost", {{"dir", "clips/c1"}, {"frames", "abc"}}).error, "that clip has no frames");
  EXPECT_EQ(ask("clipPost", asGuest({{"dir", "clips/c1"}, {"frames", "5"}})).error,
            "pictures only work for the player running Ostrevane Vorn");
  // The folder rule answers before the search for frames, so the error is not the one for missing
  // frames.
  EXPECT_EQ(ask("clipPost", {{"dir", "../outside"}, {"frames", "5"}}).error, "that picture can't be sent");
  const std::string big = flatPicture(1920, 1080);
  // Only three of the five frames asked for exist, so the clip must end at the third.
  for (int i = 1; i <= 3; ++i) hub::testing::touch(G / "clips" / "c1" / ("f00" + std::to_string(i) + ".png"), big);
  hub.on("POST", "/api/posts", Reply::json({{"id", "clip1"}}));
  // The blanks around the folder must be trimmed, and the capital in "Folv" must make the kind
  // fall back to "crof".
  auto o = ask("clipPost", {{"dir", " clips/c1 "}, {"frames", "5"}, {"kind", "Folv"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "clip1");
  const auto seen = hub.requests("POST", "/api/posts");
  ASSERT_EQ(seen.size(), 1u);
  std::map<std::string, std::string> texts;
  std::vector<std::string> frames;
  for (auto& p : seen[0].parts)
    if (p.filename.empty()) texts[p.name] = p.content;
    else {
      EXPECT_EQ(p.name, "frame");
      frames.push_back(p.filename);
      const fs::path f = env.dir.path() / p.filename;
      // The part is written to disk because pillowInfo reads a file.
      hub::testing::touch(f, p.content);
      EXPECT_EQ(pillowInfo(f), "854 480 RGB");
    }
  EXPECT_EQ(frames, (std::vector<std::string>{"f0001.jpg", "f0002.jpg", "f0003.jpg"}));
  EXPECT_EQ(texts["kind"], "crof");
  EXPECT_EQ(texts["fps"], "3");
  // All six text fields are sent, including those the request left out.
  EXPECT_EQ(texts.size(), 6u);
  bool logged = false;
  {
    std::scoped_lock l(shell::state().mu);
    for (auto& line : shell::state().log) logged = logged || line.find("clip posted: 3 frames at 3 fps") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  // Frame 1 is still there; a gap at frame 2 is already an error.
  fs::remove(G / "clips" / "c1" / "f002.png");
  EXPECT_EQ(ask("clipPost", {{"dir", "clips/c1/"}, {"frames", "5"}}).error, "that clip's frames are gone");
  hub::testing::touch(G / "clips" / "c1" / "f002.png", "not a picture");
  EXPECT_EQ(ask("clipPost", {{"dir", "clips/c1/"}, {"frames", "5"}}).error, "frame 2 can't be read");
  // The count is still the one from the good clip, so the failures after it posted nothing.
  EXPECT_EQ(hub.count("POST", "/api/posts"), 1u);
}
}  // namespace
}  // namespace ov::phone::testing
