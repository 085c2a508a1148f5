// The phone's social apps against the real program, the fake mod and the fake Hub:
// the fallback chain, Hedgetalk's picture cache, saving to Photos and an app kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "fake_hub.h"
#include "game_home.h"
#include "phone_replies.h"

namespace {
namespace fs = std::filesystem;
using e2e::GameHome;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

// The settings of a host who is already signed in. The fake Hub must exist before this runs,
// because its address goes into both hubURL and hubFor.
json signedIn(const FakeHub& hub) {
  return {{"hubURL", hub.url()}, {"hubToken", "host-tok"}, {"hubFor", hub.url()}, {"hubID", "p1"},
          {"hubCode", "HOST1"},  {"hubName", "Tess"},      {"openWithGame", false}};
}

TEST(SocialApps, FallbackChainAndHedgetalkPictures) {
  FakeHub hub;
  hub.on("POST", "/api/poke", Reply::json({{"Name", "Ann"}}));
  const std::string snap = "0123456789ab";
  // The extra pair of braces makes inbox an array holding one object. With one pair fewer,
  // nlohmann would build a plain object with the keys id and from.
  hub.on("GET", "/api/hedgetalk/sync", Reply::json({{"me", "p1"}, {"inbox", {{{"id", snap}, {"from", "f"}}}}}));
  GameHome g(signedIn(hub));
  // Set up after GameHome because the picture is made inside its folder. The size, 64 by 48, comes
  // back in the cached file's name.
  hub.on("GET", "/api/hedgetalk/img", Reply::make(200, e2e::pillowPicture(g.home->path(), 64, 48, "PNG"), "image/png"));
  hub.on("POST", "/api/hedgetalk/open", Reply::error(500, "down"));
  e2e::Program p(g.opts());

  auto poke = g.mod.ask("k1", "poke", {{"id", "u9"}});
  ASSERT_TRUE(poke);
  EXPECT_TRUE(poke->ok) << poke->error;
  // The Hub sends Name with a capital, but the mod gets it as name.
  EXPECT_EQ(poke->get("name"), "Ann");
  // The program knows neither kind, so both must fall through to the end of the chain, where the
  // error quotes the kind that was asked.
  for (const char* kind : {"pageDelete", "htDance"}) {
    auto r = g.mod.ask(std::string("u_") + kind, kind);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, std::string("unknown request \"") + kind + "\"");
  }

  const fs::path ex = fakemod::FakeMod::exchangeOf(g.game);
  auto sync = g.mod.ask("s1", "htSync");
  ASSERT_TRUE(sync);
  ASSERT_TRUE(sync->ok) << sync->error;
  EXPECT_EQ(sync->get("file"), "hedgetalk.xml");
  EXPECT_NE(e2e::readBytes(ex / "hedgetalk.xml").find("file=\"hedgetalk/" + snap + "_64x48.png\""), std::string::npos);
  EXPECT_TRUE(fs::exists(ex / "hedgetalk" / (snap + "_64x48.png")));
  // The first sync put the picture into the exchange folder. The second must reuse it, so the Hub
  // still counts one image request.
  auto again = g.mod.ask("s2", "htSync");
  ASSERT_TRUE(again && again->ok);
  EXPECT_EQ(hub.count("GET", "/api/hedgetalk/img"), 1u);

  // This has to come before htOpen, which takes away the cached picture that saving needs.
  auto saved = g.mod.ask("v1", "htSavePhoto", {{"id", snap}});
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->ok) << saved->error;
  const std::string name = saved->get("name");
  // Searching backwards from position 0 is a starts-with test. What lies between saved_ and the
  // _ht part is left open.
  EXPECT_EQ(name.rfind("saved_", 0), 0u);
  EXPECT_NE(name.find("_ht" + snap + "_64x48.png"), std::string::npos) << name;
  EXPECT_TRUE(fs::exists(ex.parent_path() / "camera" / name));

  // The Hub answers 500 here, yet the cached picture must be gone afterwards. The second
  // htSavePhoto then fails for lack of it.
  auto open = g.mod.ask("o1", "htOpen", {{"id", snap}});
  ASSERT_TRUE(open);
  EXPECT_EQ(open->error, "down");
  EXPECT_FALSE(fs::exists(ex / "hedgetalk" / (snap + "_64x48.png")));
  auto gone = g.mod.ask("v2", "htSavePhoto", {{"id", snap}});
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->error, "the picture isn't on this PC (any more)");
}

TEST(SocialApps, SavePhotoAndPostInsights) {
  FakeHub hub;
  const std::string id = "0123456789abcdef";
  GameHome g(signedIn(hub));
  // 4000 by 3000 scaled by 0.4 gives the 1600 by 1200 in the saved name. The mod asks for a .png
  // under crof, while the Hub serves the _full.jpg of the same id.
  hub.on("GET", "/img/" + id + "_full.jpg", Reply::make(200, e2e::pillowPicture(g.home->path(), 4000, 3000, "JPEG"), "image/jpeg"));
  hub.on("GET", "/api/posts/insights", Reply::json({{"ok", true}, {"id", "p1"}, {"views", 300}, {"reach", 256},
                                                    {"likes", 1}, {"comments", 0}, {"shares", 2}, {"reachCapped", true}}));
  e2e::Program p(g.opts());
  auto s = g.mod.ask("p1", "savePhoto", {{"file", "crof/" + id + ".png"}});
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->ok) << s->error;
  EXPECT_EQ(s->get("already"), "false");
  EXPECT_NE(s->get("name").find("_" + id + "_1600x1200.png"), std::string::npos) << s->get("name");
  // Asking again for the same photo must give the same name with already set to true, and no
  // second download.
  auto s2 = g.mod.ask("p2", "savePhoto", {{"file", "crof/" + id + ".png"}});
  ASSERT_TRUE(s2 && s2->ok);
  EXPECT_EQ(s2->get("name"), s->get("name"));
  EXPECT_EQ(s2->get("already"), "true");
  EXPECT_EQ(hub.count("GET", "/img/" + id + "_full.jpg"), 1u);

  auto in = g.mod.ask("i1", "postInsights", {{"id", "p1"}});
  ASSERT_TRUE(in);
  ASSERT_TRUE(in->ok) << in->error;
  // Values reach the mod as text. The Hub's true arrives as "1" here, while already in savePhoto
  // reads "true" or "false".
  EXPECT_EQ(in->get("reach"), "256");
  EXPECT_EQ(in->get("reachCapped"), "1");
}
}  // namespace

namespace {
TEST(SocialApps, DrawingPostAndGreyCopy) {
  FakeHub hub;
  hub.on("POST", "/api/posts", Reply::json({{"id", "d1"}}));
  GameHome g(signedIn(hub));
  fs::create_directories(g.game / "shots");
  {
    // The unnamed stream closes at the end of this statement, so the picture is complete on disk
    // before the program starts.
    std::ofstream(g.game / "shots" / "a.b.png", std::ios::binary) << e2e::pillowPicture(g.home->path(), 30, 20, "PNG");
  }
  e2e::Program p(g.opts());
  auto d = g.mod.ask("d1", "paintPost", {{"n", "4"}, {"d", "1g"}});
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->ok) << d->error;
  EXPECT_EQ(d->get("id"), "d1");
  const auto seen = hub.requests("POST", "/api/posts");
  ASSERT_EQ(seen.size(), 1u);
  bool image = false;
  // The upload may hold several parts in any order. One named image with a file name starting with
  // share_ is enough.
  for (auto& part : seen[0].parts) image = image || (part.name == "image" && part.filename.rfind("share_", 0) == 0);
  EXPECT_TRUE(image);

  // Filter names are case-sensitive: BW is refused, while bw works below.
  auto bad = g.mod.ask("f0", "photoFilter", {{"filter", "BW"}, {"path", "shots/a.b.png"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error, "unknown filter");
  // Only the last extension is cut off, so a.b.png becomes a.b_bw.png and keeps its inner dot. The
  // as value doesn't show in the name.
  auto f = g.mod.ask("f1", "photoFilter", {{"filter", "bw"}, {"path", "shots/a.b.png"}, {"as", "anna_2"}});
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->ok) << f->error;
  EXPECT_EQ(f->get("file"), "a.b_bw.png");
  EXPECT_TRUE(fs::exists(g.game / "shots" / "a.b_bw.png"));
}
}  // namespace

namespace {
TEST(SocialApps, PhotoStyleTool) {
  FakeHub hub;
  GameHome g(signedIn(hub));
  fs::create_directories(g.game / "shots");
  {
    std::ofstream(g.game / "shots" / "Mein Hof.png", std::ios::binary) << e2e::pillowPicture(g.home->path(), 500, 300, "PNG");
  }
  e2e::Program p(g.opts());
  auto bad = g.mod.ask("y0", "photoStyle", {{"op", "Look"}, {"path", "shots/Mein Hof.png"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error, "unknown photo step");
  auto pv = g.mod.ask("y1", "photoStyle", {{"op", "previews"}, {"path", "shots/Mein Hof.png"}});
  ASSERT_TRUE(pv);
  ASSERT_TRUE(pv->ok) << pv->error;
  // Compared as one string, so a changed order fails the test just as a missing filter does.
  EXPECT_EQ(pv->get("filters"), "none,warm,cool,bw,vintage,vivid,grain,vignette");
  const std::string vintage = pv->get("pv_vintage");
  // The space in Mein Hof is dropped from the new name. The path is relative to the shots folder.
  EXPECT_EQ(vintage.rfind("photopv/MeinHof_pv_vintage_", 0), 0u) << vintage;
  EXPECT_TRUE(fs::exists(g.game / "shots" / vintage));
  // No op is given, and the program then makes the finished picture with filter and frame, both of
  // which appear in its name.
  auto ap = g.mod.ask("y2", "photoStyle",
                      {{"path", "shots/Mein Hof.png"}, {"filter", "warm"}, {"frame", "film"}, {"farm", "Hof"}});
  ASSERT_TRUE(ap);
  ASSERT_TRUE(ap->ok) << ap->error;
  const std::string file = ap->get("file");
  EXPECT_EQ(file.rfind("MeinHof_warm_film_", 0), 0u) << file;
  // The source is 500 wide, so 500 + 2 * 11 = 522.
  EXPECT_EQ(ap->get("w"), "522");  // the frame unit 11 on each side
  EXPECT_TRUE(fs::exists(g.game / "shots" / file));
}
}  // namespace
