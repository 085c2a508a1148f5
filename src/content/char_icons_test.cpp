/*
 * Runs the catalogue icon code and the character picture code against a temporary game folder and
 * a fake Hub. The fixture lays out one mod as a folder and one as a zip, then the tests pass
 * catalogues or "charShot" requests in and check both the result and what the Hub received. Hashes
 * the code already knows outlive a single call, so each test starts from a reset.
 */
#include "content/char_icons.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>
#include "base/files.h"
#include "base/crypto.h"
#include "base/image.h"
#include "content/bus_handlers.h"
#include "content/char_editor.h"
#include "content/content_test_util.h"
#include "mod_builder.h"
#include "shell/reply.h"
namespace ov::content {
namespace {
using namespace ov::content::testing;

// Each pixel records its own column in red and its row in green, both modulo 256, so a test can
// read from a result which source pixel it came from. A width or height of 0 gives an empty
// buffer.
Picture ceTestPic(int w, int h, uint8_t alpha = 255) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = p.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      q[0] = uint8_t(x), q[1] = uint8_t(y), q[2] = 90, q[3] = alpha;
    }
  return p;
}
std::string ceDDS(int w, int h) {
  const Picture p = ceTestPic(w, h);
  return tile::encodeDDS(tile::ddsView(p.rgba.data(), w, h, size_t(w) * 4, p.rgba.size()));
}

Picture liveDecodeForTest(const std::string& bytes) { return contentHooks().liveDecode(bytes); }

struct CharIcons : CustomWearTest {
  fs::path mods;
  void SetUp() override {
    CustomWearTest::SetUp();
    // Without this, hashes learnt in an earlier test would count as known, and the request counts
    // below would depend on the order of the tests.
    ceIconsReset();
    mods = G / "mods";
    testmod::Mod folder;
    folder.files = {{"icons/wide.dds", ceDDS(192, 96)}, {"icons/small.png", cwTestPNG(40, 20)}};
    // 301 icons are one more than kCeIconsMade, enough to reach the limit for one catalogue.
    for (int i = 0; i < 301; ++i) folder.files.push_back({"many/" + std::to_string(i) + ".png", cwTestPNG(2, 2 + i % 7)});
    testmod::buildFolder(mods / "MyMod", folder);
    testmod::Mod zipped;
    zipped.files = {{"z.png", cwTestPNG(8, 8)}};
    testmod::buildZip(mods / "Zipped.zip", zipped);
    // Echoes all the asked hashes back as missing, so each new icon has to be uploaded. Tests that
    // need another answer replace this handler.
    hub.on("POST", "/api/char/icons/has", [](const fakehub::Seen& s) {
      return Reply::json({{"missing", s.json.value("h", json::array())}});
    });
    hub.on("POST", "/api/char/icon/up", Reply::json({}));
    hub.on("POST", "/api/char/shot", Reply::json({}));
  }
  static json catalog(const std::vector<json>& icons) {
    json items = json::array();
    // The "stale" hash is there to prove that an old "h" is replaced or removed, not passed
    // through.
    for (const auto& i : icons) items.push_back({{"k", "x"}, {"i", i}, {"h", "stale"}});
    return {{"slots", json::array({{{"items", items}}})}};
  }
};

TEST_F(CharIcons, ItemsGetTheHashOfAnIconTheHubHolds) {
  // The first three paths lead to an icon: an absolute one, one with $moddir$ whose mod is a zip,
  // and one that says MyMod.zip although the mod is a folder. The other five must fail: a game
  // file, a number, a path with "..", a wrong extension and an empty string.
  json cat = catalog({"C:/Games/FS25/mods/MyMod/icons/wide.dds", "$moddir$Zipped/z.png", "mods/MyMod.zip/icons/small.png",
                      "data/shared/game.dds", 5, "mods/MyMod/../x.png", "mods/MyMod/icons/small.txt", ""});
  // This is the same picture as item 2, so four entries share three icons and only three uploads
  // may follow.
  cat["tatLists"] = {{"arms", json::array({{{"i", "mods/MyMod/icons/small.png"}}})}};
  ceIconsFor(G, cat, c);
  const json& items = cat["slots"][0]["items"];
  auto h = [&](size_t i) { return items[i].value("h", std::string()); };
  EXPECT_EQ(h(0).size(), 32u);
  EXPECT_EQ(h(1).size(), 32u);
  EXPECT_EQ(h(2).size(), 32u);
  // An item whose icon can't be had loses the path as well as the old hash.
  for (size_t i = 3; i < items.size(); ++i) {
    EXPECT_FALSE(items[i].contains("h")) << i;
    EXPECT_FALSE(items[i].contains("i")) << i;
  }
  EXPECT_EQ(cat["tatLists"]["arms"][0].value("h", ""), h(2));
  EXPECT_EQ(items[0]["k"], "x");

  auto ups = hub.requests("POST", "/api/char/icon/up");
  ASSERT_EQ(ups.size(), 3u);
  bool sawWide = false;
  for (const auto& up : ups) {
    ASSERT_EQ(up.parts.size(), 2u);
    EXPECT_EQ(up.parts[0].name, "h");
    EXPECT_EQ(up.parts[1].name, "image");
    EXPECT_EQ(up.parts[1].filename, up.parts[0].content + ".png");
    // The hash is the first 32 hex digits of the SHA-256 of the PNG as uploaded, not of the source
    // icon.
    EXPECT_EQ(hexLower(sha256(up.parts[1].content)).substr(0, 32), up.parts[0].content);
    const PictureInfo info = pictureInfo(up.parts[1].content);
    if (up.parts[0].content == h(0)) {
      sawWide = true;
      // 192 × 96 is halved to fit 96 × 96, which gives 96 × 48.
      EXPECT_EQ(info.width, 96);
      EXPECT_EQ(info.height, 48);
    }
  }
  EXPECT_TRUE(sawWide);

  // Known now: a second catalogue asks nothing and uploads nothing.
  json again = catalog({"C:/Games/FS25/mods/MyMod/icons/wide.dds"});
  ceIconsFor(G, again, c);
  EXPECT_EQ(again["slots"][0]["items"][0]["h"], h(0));
  EXPECT_EQ(hub.count("POST", "/api/char/icons/has"), 1u);
  EXPECT_EQ(hub.count("POST", "/api/char/icon/up"), 3u);
}

TEST_F(CharIcons, IconBytesNeverChange) {
  const std::string dds = ceDDS(192, 96);
  const ceIconMade a = ceIconPNG(dds), b = ceIconPNG(dds);
  EXPECT_EQ(a.png, b.png);
  EXPECT_EQ(a.hash, b.hash);
  // A tIME chunk holds a modification time. It would change the bytes, and with them the hash, of
  // an unchanged icon.
  EXPECT_EQ(a.png.find("tIME"), std::string::npos);
  // The + 1 turns "less than" into "at most": the icon may be as large as the plain PNG of the
  // same fitted picture, but no larger.
  EXPECT_LT(a.png.size(), shell::pngBytes(ceFit(liveDecodeForTest(dds), 96, 96)).size() + 1);
  EXPECT_THROW(ceIconPNG("not a picture"), Error);
}

TEST_F(CharIcons, AtMost300NewIconsPerCatalogue) {
  // Nothing is missing here, so icons get their hash without an upload, and the limit on icons
  // made is what the test sees.
  hub.on("POST", "/api/char/icons/has", Reply::json({{"missing", json::array()}}));
  std::vector<json> paths;
  for (int i = 0; i < 301; ++i) paths.push_back("mods/MyMod/many/" + std::to_string(i) + ".png");
  json cat = catalog(paths);
  ceIconsFor(G, cat, c);
  EXPECT_TRUE(cat["slots"][0]["items"][299].contains("h"));
  EXPECT_FALSE(cat["slots"][0]["items"][300].contains("h"));
  EXPECT_EQ(hub.count("POST", "/api/char/icon/up"), 0u);
  // The icon left out before gets its turn in a later catalogue, so the limit only delays it.
  json later = catalog({paths[300]});
  ceIconsFor(G, later, c);
  EXPECT_TRUE(later["slots"][0]["items"][0].contains("h"));
}

TEST_F(CharIcons, AFailedHasCallNamesNoNewIcon) {
  // Without an answer it is unknown whether the Hub holds the icon. The item then goes without a
  // hash, and the call still returns normally.
  hub.on("POST", "/api/char/icons/has", Reply::error(500, "no"));
  json cat = catalog({"mods/MyMod/icons/small.png"});
  ceIconsFor(G, cat, c);
  EXPECT_FALSE(cat["slots"][0]["items"][0].contains("h"));
}

TEST_F(CharIcons, Fit) {
  // In the fourth case the width decides: 1080 × 750 / 1920 = 421.875, rounded to 422. In the
  // fifth the width would shrink to 0.024 and is held at 1. An empty picture comes out as 1 × 1.
  struct Case {
    int w, h, maxW, maxH, wantW, wantH;
  } cases[] = {{192, 96, 96, 96, 96, 48}, {96, 96, 96, 96, 96, 96}, {10, 5, 96, 96, 10, 5},
               {1920, 1080, 750, 1000, 750, 422}, {1, 4000, 96, 96, 1, 96}, {0, 5, 96, 96, 1, 1}};
  for (auto& k : cases) {
    Picture p = ceFit(ceTestPic(k.w, k.h), k.maxW, k.maxH);
    EXPECT_EQ(p.width, k.wantW) << k.w << "x" << k.h;
    EXPECT_EQ(p.height, k.wantH) << k.w << "x" << k.h;
  }
  // Transparent pixels never darken the colour; alpha is the box mean.
  Picture half = ceTestPic(2, 1);
  // A plain mean would give red 100. Weighted by alpha it is (200 × 255 + 0 × 0) / 255 = 200,
  // while alpha is 255 / 2, cut down to 127.
  half.rgba = {200, 100, 50, 255, 0, 0, 0, 0};
  Picture one = ceFit(half, 1, 1);
  EXPECT_EQ(one.rgba, (std::vector<uint8_t>{200, 100, 50, 127}));
}

TEST_F(CharIcons, ShotCrop) {
  // The 3:4 band of a picture 1080 high is 810 wide, and scaling it to a height of 1000 gives 750.
  Picture wide = ceShotCrop(ceTestPic(1920, 1080));
  EXPECT_EQ(wide.width, 750);
  EXPECT_EQ(wide.height, 1000);
  // 800 × 3 / 4 = 600 columns, with (1000 - 600) / 2 = 200 cut off on the left. At 800 high no
  // scaling follows, so the first red byte is still the source column.
  Picture band = ceShotCrop(ceTestPic(1000, 800));
  EXPECT_EQ(band.width, 600);
  EXPECT_EQ(band.rgba[0], uint8_t(200));  // starts at column 200
  Picture keep = ceShotCrop(ceTestPic(600, 800));
  EXPECT_EQ(keep.width, 600);
  EXPECT_EQ(keep.height, 800);
}

TEST_F(CharIcons, CharacterPicture) {
  const fs::path dir = ceDir(G);
  fs::create_directories(dir);
  // Sends the request through handleCharEdit and returns the text of the exception, or an empty
  // string when it succeeded.
  auto shot = [&](std::vector<bridge::Field> f) {
    bridge::Request req;
    req.Kind = "charShot";
    req.Fields = std::move(f);
    bridge::Response reply;
    try {
      handleCharEdit(G, reply, c, req);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  const std::string rel = "modSettings/QM25_Ostrevane_Mod/vorn/charedit/";
  std::ofstream(dir / "charshot_aaaaaaaaaaaa.png", std::ios::binary) << cwTestPNG(1920, 1080);
  std::ofstream(dir / "charshot_bbbbbbbbbbbb.png", std::ios::binary) << cwTestPNG(10, 10);
  std::ofstream(dir / "charshot_cccccccccccc.png", std::ios::binary) << "not a picture";
  // Eleven characters, one short of the id that the file name carries.
  EXPECT_EQ(shot({{"id", "aaaaaaaaaaa"}}), "bad picture id");
  // The file has to belong to the id of the request. A mismatch is refused before the other
  // picture is touched.
  EXPECT_EQ(shot({{"id", "aaaaaaaaaaaa"}, {"file", rel + "charshot_bbbbbbbbbbbb.png"}}), "that picture can't be sent");
  EXPECT_TRUE(fs::exists(dir / "charshot_bbbbbbbbbbbb.png"));
  // When the mod reports an error, that is sent in place of the picture, and the named file stays
  // on disk.
  EXPECT_EQ(shot({{"id", "bbbbbbbbbbbb"}, {"file", rel + "charshot_bbbbbbbbbbbb.png"}, {"error", std::string(300, 'e')}}),
            "");
  EXPECT_TRUE(fs::exists(dir / "charshot_bbbbbbbbbbbb.png"));
  auto sent = hub.requests("POST", "/api/char/shot");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].parts.size(), 2u);
  // The fake lists the parts by name.
  EXPECT_EQ(sent[0].parts[0].name, "error");
  // The 300 characters are cut to 160, the ellipsis included.
  EXPECT_EQ(sent[0].parts[0].content, std::string(159, 'e') + "\u2026");

  EXPECT_EQ(shot({{"id", "aaaaaaaaaaaa"}, {"file", rel + "charshot_aaaaaaaaaaaa.png"}}), "");
  // Once sent, the picture is removed from the folder.
  EXPECT_FALSE(fs::exists(dir / "charshot_aaaaaaaaaaaa.png"));
  sent = hub.requests("POST", "/api/char/shot");
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1].parts.size(), 2u);
  EXPECT_EQ(sent[1].parts[0].name, "id");
  EXPECT_EQ(sent[1].parts[0].content, "aaaaaaaaaaaa");
  EXPECT_EQ(sent[1].parts[1].name, "image");
  EXPECT_EQ(sent[1].parts[1].filename, "character.jpg");
  const PictureInfo info = pictureInfo(sent[1].parts[1].content);
  EXPECT_EQ(info.format, PictureFormat::JPEG);
  EXPECT_EQ(info.width, 750);
  EXPECT_EQ(info.height, 1000);

  // An unreadable picture is removed too, so it doesn't stay behind after the failure.
  EXPECT_EQ(shot({{"id", "cccccccccccc"}, {"file", rel + "charshot_cccccccccccc.png"}}), "can't read the game's picture");
  EXPECT_FALSE(fs::exists(dir / "charshot_cccccccccccc.png"));

  // A link out of the folder is not followed.
  std::ofstream(G / "outside.png", std::ios::binary) << cwTestPNG(4, 4);
  fs::create_symlink(G / "outside.png", dir / "charshot_dddddddddddd.png");
  // Which error comes back is left open. What matters is that the request fails and the link's
  // target survives.
  EXPECT_NE(shot({{"id", "dddddddddddd"}, {"file", rel + "charshot_dddddddddddd.png"}}), "");
  EXPECT_TRUE(fs::exists(G / "outside.png"));
}
}  // namespace
}  // namespace ov::content
