/*
 * Drives the photo style handler through whole requests on real files, then calls the cleaning and
 * saving functions directly. The fixture turns a thrown error into a returned string and keeps the
 * last reply, so a test runs a request, checks for an empty string and then reads fields or files.
 * Source pictures go into the shots folder of the test's game folder, where the results land as
 * well.
 */
#include "phone/social/photo_style.h"
#include <fstream>
#include "phone/social/bus_handlers.h"
#include "phone/social/photo_filter.h"
#include "phone/social/social_test_util.h"
namespace ov::phone::testing {
namespace {
struct PhotoStyleTest : SocialTest {
  bridge::Response reply;
  std::string run(std::vector<bridge::Field> f) {
    bridge::Request req;
    req.Kind = "photoStyle";
    req.Fields = std::move(f);
    // Cleared first, so fields of an earlier run can't satisfy a later check, even when this run
    // throws.
    reply = {};
    try {
      handlePhotoStyle(G, reply, req);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  std::string field(const std::string& k) const {
    for (auto& f : reply.Fields)
      if (f.name == k) return f.value;
    // A marker instead of an empty string keeps a missing field apart from one sent empty.
    return "(none)";
  }
  void picture(const std::string& name, int w, int h, const char* format = "PNG") {
    hub::testing::touch(G / "shots" / name, flatPicture(w, h, format, 200, 120, 40));
  }
  // Counts folders and links as well as files. A folder that doesn't exist gives 0.
  int files(const fs::path& dir) const {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }
};

TEST_F(PhotoStyleTest, RefusesBeforeReading) {
  picture("small.png", 7, 100);
  picture("ok.png", 8, 8);
  hub::testing::touch(G / "shots" / "junk.png", "not a picture");
  // The target is a good picture, so the refusal expected below comes from the link itself.
  fs::create_symlink(G / "shots" / "ok.png", G / "shots" / "link.png");
  hub::testing::touch(G / "shots" / "huge.png", "");
  fs::resize_file(G / "shots" / "huge.png", social::kPhotoToolBytes + 1);  // sparse: read no further than its size
  // Only the last case succeeds and writes a file; the count at the end depends on that. The case
  // with both a bad step and a bad filter shows that the step is checked first.
  struct Case {
    std::vector<bridge::Field> f;
    std::string want;
  } cases[] = {
      {{{"as", "anna_2"}, {"path", "shots/ok.png"}}, "pictures only work for the player running Ostrevane Vorn"},
      {{{"op", "Look"}, {"path", "shots/ok.png"}}, "unknown photo step"},
      {{{"op", "dance"}, {"filter", "BW"}}, "unknown photo step"},
      {{{"filter", "BW"}, {"path", "shots/ok.png"}}, "unknown filter"},
      {{{"frame", "Barn"}, {"path", "shots/ok.png"}}, "unknown frame"},
      {{{"path", "shots/missing.png"}}, "that picture can't be sent"},
      {{{"path", "../outside.png"}}, "that picture can't be sent"},
      {{{"path", "shots/small.png"}}, "that photo is too small"},
      {{{"path", "shots/junk.png"}}, "that photo can't be read"},
      {{{"path", "shots/huge.png"}}, "that photo can't be read"},
      {{{"path", "shots/link.png"}}, "photo not found"},
      {{{"op", "previews"}, {"path", "shots/junk.png"}}, "that photo can't be read"},
      {{{"path", "shots/ok.png"}, {"as", "host"}}, ""},
  };
  for (auto& c : cases) EXPECT_EQ(run(c.f), c.want) << c.f[0].name << "=" << c.f[0].value;
  // The refused previews request must not leave an empty folder behind: the picture is decoded
  // before the folder is made.
  EXPECT_FALSE(fs::exists(G / "shots" / "photopv"));
  EXPECT_EQ(files(G / "shots"), 6);  // the five entries and the one applied
}

TEST_F(PhotoStyleTest, PreviewsAreMadeOnceAndAnsweredInListOrder) {
  picture("Mein Hof 2024.jpg", 400, 300, "JPEG");
  ASSERT_EQ(run({{"op", "previews"}, {"path", "shots/Mein Hof 2024.jpg"}}), "");
  const std::vector<std::string> filters{"none", "warm", "cool", "bw", "vintage", "vivid", "grain", "vignette"};
  // One field per filter, then the two lists "filters" and "frames". The previews come first, so
  // index i fits both the reply and this list.
  ASSERT_EQ(reply.Fields.size(), filters.size() + 2);
  for (size_t i = 0; i < filters.size(); ++i) {
    EXPECT_EQ(reply.Fields[i].name, "pv_" + filters[i]);
    const std::string v = reply.Fields[i].value;
    EXPECT_TRUE(v.starts_with("photopv/MeinHof2024_pv_" + filters[i] + "_")) << v;
    // 400 x 300 fitted into 200 gives 200 x 150.
    EXPECT_EQ(pillowInfo(G / "shots" / v), "200 150 RGBA") << v;
  }
  EXPECT_EQ(field("filters"), "none,warm,cool,bw,vintage,vivid,grain,vignette");
  EXPECT_EQ(field("frames"), "none,instant,barn,field,film");
  auto pairs = [&] {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& f : reply.Fields) out.emplace_back(f.name, f.value);
    return out;
  };
  const auto first = pairs();
  // a second call computes nothing: a marked preview stays as it is
  const fs::path grain = G / "shots" / field("pv_grain");
  // The handler looks only at whether the name exists, so text in place of a PNG survives if
  // nothing is made anew.
  hub::testing::touch(grain, "kept");
  ASSERT_EQ(run({{"op", "previews"}, {"path", "shots/Mein Hof 2024.jpg"}}), "");
  EXPECT_EQ(pairs(), first);
  EXPECT_EQ(*readFile(grain), "kept");
  EXPECT_EQ(files(G / "shots" / "photopv"), 8);
  // another cut-out is another picture
  ASSERT_EQ(run({{"op", "previews"}, {"path", "shots/Mein Hof 2024.jpg"}, {"crop", "0,0,0.5,0.5"}}), "");
  // The first field is pv_none. The crop changes the hashed bytes and with them the name, so eight
  // new files join the eight old ones, which are too young to be swept.
  EXPECT_NE(field("pv_none"), first[0].second);
  EXPECT_EQ(files(G / "shots" / "photopv"), 16);
}

TEST_F(PhotoStyleTest, LookNamesCarryEveryChoice) {
  // Nothing of this file name survives in the stem, so the output names start with "photo".
  picture("\u00E4\u00F6.png", 1000, 800);
  ASSERT_EQ(run({{"op", "look"}, {"path", "shots/\u00E4\u00F6.png"}, {"frame", "instant"}, {"text", "0"}}), "");
  const std::string file = field("file");
  EXPECT_TRUE(file.starts_with("photopv/photo_look_none_instant_t0_")) << file;
  // The frame adds 2 x 18 = 36 to the width, 640 to 676, and 6 x 18 = 108 to the height, 512 to
  // 620.
  EXPECT_TRUE(file.ends_with("_676x620.png")) << file;  // 640 × 512 and the frame's u 18
  EXPECT_EQ(field("w"), "676");
  EXPECT_EQ(field("h"), "620");
  EXPECT_EQ(pillowInfo(G / "shots" / file), "676 620 RGBA");
  ASSERT_EQ(run({{"op", "look"}, {"path", "shots/\u00E4\u00F6.png"}, {"farm", "Hof"}}), "");
  EXPECT_TRUE(field("file").starts_with("photopv/photo_look_none_none_t")) << field("file");
  // Without text "0" the caption part still begins with t but must differ from t0, so the two
  // looks can't share a file.
  EXPECT_EQ(field("file").find("_t0_"), std::string::npos);
}

TEST_F(PhotoStyleTest, ApplyWritesANewFileEachTime) {
  picture("big.jpg", 5000, 3000, "JPEG");
  ASSERT_EQ(run({{"path", "shots/big.jpg"}}), "");
  const std::string first = field("file");
  EXPECT_TRUE(first.starts_with("big_none_none_")) << first;
  // The longer side sets the scale: 3840 / 5000 = 0.768, and 3000 x 0.768 = 2304.
  EXPECT_TRUE(first.ends_with("_3840x2304.png")) << first;
  EXPECT_EQ(field("w"), "3840");
  EXPECT_EQ(field("h"), "2304");
  EXPECT_EQ(pillowInfo(G / "shots" / first), "3840 2304 RGBA");
  const auto bytes = readFile(G / "shots" / first);
  ASSERT_EQ(run({{"path", "shots/big.jpg"}}), "");
  const std::string second = field("file");
  // The number goes before the size: the size ending is cut off the first name and put back after
  // "_1".
  EXPECT_EQ(second, first.substr(0, first.size() - std::string("_3840x2304.png").size()) + "_1_3840x2304.png");
  EXPECT_EQ(readFile(G / "shots" / first), bytes);
  EXPECT_EQ(readFile(G / "shots" / second), bytes);  // the same picture, written again
  for (const auto& e : fs::directory_iterator(G / "shots"))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

TEST_F(PhotoStyleTest, GrainAndBarnAreTheSameEveryRun) {
  picture("farm.png", 300, 200);
  ASSERT_EQ(run({{"path", "shots/farm.png"}, {"filter", "grain"}, {"frame", "barn"}, {"farm", "Hof"}}), "");
  const std::string a = field("file");
  ASSERT_EQ(run({{"path", "shots/farm.png"}, {"filter", "grain"}, {"frame", "barn"}, {"farm", "Hof"}}), "");
  const std::string b = field("file");
  // The names differ only because the first one was taken. Equal bytes show that the grain and the
  // drawn barn depend on the request and the picture, not on time or chance.
  EXPECT_NE(a, b);
  EXPECT_EQ(readFile(G / "shots" / a), readFile(G / "shots" / b));
}

TEST_F(PhotoStyleTest, PreviewFolderThatIsNotAFolder) {
  picture("p.png", 20, 20);
  hub::testing::touch(G / "shots" / "photopv", "mine");
  const std::string err = run({{"op", "previews"}, {"path", "shots/p.png"}});
  // The full path in the middle depends on the test folder, so only both ends are compared.
  EXPECT_TRUE(err.starts_with("mkdir ") && err.ends_with("photopv: not a directory")) << err;
  EXPECT_EQ(*readFile(G / "shots" / "photopv"), "mine");
}

TEST_F(PhotoStyleTest, OldPreviewsAndLooksGo) {
  const fs::path dir = G / "shots" / "photopv";
  for (const char* n : {"a_pv_none_x.png", "a_look_x.PNG", "keep.png", "a_pv_x.jpg", "new_pv_x.png"})
    hub::testing::touch(dir / n, "x");
  // A folder whose name fits the pattern must stay, however old it is.
  fs::create_directories(dir / "old_pv_dir.png");
  const auto now = std::chrono::system_clock::now();
  // Thirteen hours is just past the limit of twelve. Of these four, keep.png stays for want of a
  // marker and a_pv_x.jpg for its ending, while a_look_x.PNG goes because the ending is compared
  // without case.
  for (const char* n : {"a_pv_none_x.png", "a_look_x.PNG", "keep.png", "a_pv_x.jpg"})
    fs::last_write_time(dir / n, fs::last_write_time(dir / n) - std::chrono::hours(13));
  social::pstCleanOld(dir, now);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  // A folder is listed in no fixed order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a_pv_x.jpg", "keep.png", "new_pv_x.png", "old_pv_dir.png"}));
}

TEST_F(PhotoStyleTest, SavePhotoNeverReplaces) {
  social::PstPicture p;
  p.width = 2, p.height = 1;
  // Two pixels of four bytes each.
  p.rgba.assign(8, 255);
  const fs::path dir = G / "out";
  fs::create_directories(dir);
  hub::testing::touch(dir / "b_2x1.png", "theirs");
  EXPECT_EQ(social::pstSavePhoto(dir, "b", p), "b_1_2x1.png");
  EXPECT_EQ(*readFile(dir / "b_2x1.png"), "theirs");
  EXPECT_EQ(social::pstSavePhoto(dir, "b", p), "b_2_2x1.png");
  // The file that stood there and the two saved ones; a leftover temporary file would make it
  // more.
  EXPECT_EQ(files(dir), 3);
}
}  // namespace
}  // namespace ov::phone::testing
