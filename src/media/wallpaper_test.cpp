/*
 * Checks the wallpaper maker on pictures built from bands of known colour, so that one red value
 * tells which source column a pixel came from. The slug and fit functions are called directly,
 * while the fixture's tests go mainly through the HTTP routes over a temporary game folder and
 * read the outcome from the replies or from disk. Steps within a fixture test build on the files
 * left by earlier ones, so their order matters.
 */
#include "media/wallpaper.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/error.h"
#include "base/files.h"
#include "base/route_test_util.h"
#include "platform/test_env.h"
#include "shell/config.h"
#include "world/tile/kit/png_writer.h"
namespace ov::media {
namespace {
using http::testing::serveCall;
using nlohmann::json;

// Vertical colour bands: the red channel is the column's band number × 10.
Picture banded(int w, int h, int bands) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* px = p.rgba.data() + (size_t(y) * w + x) * 4;
      // Integer division gives the band: column 720 of 1920 with 24 bands is 720 × 24 / 1920 = 9,
      // so red is 90. The band number must stay at 25 or less, since 26 × 10 no longer fits a
      // byte.
      px[0] = uint8_t(x * bands / w * 10);
      px[1] = uint8_t(y * 200 / h);
      px[2] = 50;
      px[3] = 255;
    }
  return p;
}
std::string png(const Picture& p) { return tile::rgbaPNG(p.width, p.height, p.rgba.data()); }
void putBytes(const fs::path& p, const std::string& b) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // when the function returns.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}

TEST(WmSlug, Table) {
  // Spaces inside a name become underscores, and underscores at the ends go. In the last row the
  // cut at 11 leaves "abcdefghij_", whose underscore goes too, so the ends are trimmed after the
  // cut.
  struct Case {
    const char* in;
    size_t max;
    std::string out;
  } cases[] = {
      {"  Sunset at the farm!  ", 40, "Sunset_at_the_farm"},
      {"!!!", 40, ""},
      {"Ça va -- oui", 40, "a_va_--_oui"},
      {"__a__", 40, "a"},
      {"abcdefghij_klm", 11, "abcdefghij"},
  };
  for (const auto& c : cases) EXPECT_EQ(wmSlug(c.in, c.max), c.out) << c.in;
  EXPECT_EQ(wmSlug(std::string(60, 'x'), 40), std::string(40, 'x'));
}

TEST(WmFit, CropsWhereTheBandsSay) {
  // 1920 × 1080: a crop of 526 × 1080 from x = 697, enlarged bilinearly.
  Picture w = wmFit(banded(1920, 1080, 2));
  ASSERT_EQ(w.width, kWallW);
  ASSERT_EQ(w.height, kWallH);
  Picture bands = banded(1920, 1080, 24);  // 80-pixel bands
  Picture f = wmFit(bands);
  // The crop's left edge (697) lies in band 8 (640–719), its right edge (1222) in band 15.
  EXPECT_EQ(f.rgba[0], 80);
  EXPECT_EQ(f.rgba[(size_t(kWallW) - 1) * 4], 150);
  // Column 720 of the source, the start of band 9, is crop column 23: 23 × 780 / 526 ≈ 34.
  EXPECT_EQ(f.rgba[size_t(40) * 4], 90);
  // 4000 × 8000: a crop of 3900 × 8000 from x = 50, reduced with the area average.
  Picture tall = banded(4000, 8000, 20);  // 200-pixel bands
  Picture t = wmFit(tall);
  EXPECT_EQ(t.width, kWallW);
  EXPECT_EQ(t.rgba[0], 0);  // band 0 (0–199) covers the crop's first columns
  // The crop's last column is source column 50 + 3899 = 3949, and 3949 / 200 is band 19, hence
  // 190.
  EXPECT_EQ(t.rgba[(size_t(kWallW) - 1) * 4], 190);
  // Exactly 780 × 1600 stays as it is.
  Picture same = banded(780, 1600, 3);
  EXPECT_EQ(wmFit(same).rgba, same.rgba);
}

struct Walls : ::testing::Test {
  platform::testing::TempDir dir;
  fs::path game, shots;
  http::Mux mux;
  void SetUp() override {
    game = dir.path() / "game";
    shots = dir.path() / "game" / "screenshots";
    fs::create_directories(shots);
    // The lambdas read the members when called instead of copying the paths, so a test can change
    // game after the routes are set up, as SaveRefusals does.
    wallpaperRoutesIn(mux, [this] { return game; }, [this] { return shots; });
  }
  json call(const std::string& path, const json& body) {
    auto res = serveCall(mux, "POST", path, body.dump());
    // With exceptions off, a reply that isn't JSON parses to a discarded value instead of throwing
    // here.
    return json::parse(res.body, nullptr, false);
  }
};

TEST_F(Walls, SaveExistsOverwriteRemoveAndBack) {
  const std::string data = "data:image/png;base64," + base64Encode(png(banded(1920, 1080, 24)));
  json r = call("/api/wall/save", {{"name", "  Sunset at the farm! "}, {"png", data}});
  ASSERT_EQ(r, json({{"ok", true}, {"file", "my_Sunset_at_the_farm.png"}}));
  const fs::path file = wmDir(game) / "my_Sunset_at_the_farm.png";
  Picture saved = decodePicture(*readFile(file));
  EXPECT_EQ(saved.width, 780);
  EXPECT_EQ(saved.height, 1600);
  EXPECT_EQ(saved.rgba[4], 80);  // band 8 at the left edge (pixel 1: pixel 0's alpha is kept at 254)

  // Without the outer spaces and the "!" this name still gives the same slug, so it meets the file
  // saved above.
  EXPECT_EQ(call("/api/wall/save", {{"name", "Sunset at the farm"}, {"png", data}}),
            json({{"ok", false}, {"exists", true}, {"error", "You already have a wallpaper with that name"}}));
  EXPECT_EQ(call("/api/wall/save", {{"name", "Sunset at the farm"}, {"png", base64Encode(png(banded(780, 1600, 2)))}, {"overwrite", true}})["ok"], true);
  // Column 779 of the two-band picture is 779 × 2 / 780 = band 1, so red is 10. The first picture
  // would show 150 here, which proves the replacement.
  EXPECT_EQ(decodePicture(*readFile(file)).rgba[(size_t(779)) * 4], 10);

  auto mine = json::parse(serveCall(mux, "GET", "/api/wall/mine").body);
  // The listed name has lost "my_" and ".png", and its underscores are spaces again.
  EXPECT_EQ(mine["mine"][0]["name"], "Sunset at the farm");
  EXPECT_EQ(mine["w"], 780);
  EXPECT_EQ(call("/api/wall/remove", {{"f", "my_Sunset_at_the_farm.png"}}), json({{"ok", true}}));
  EXPECT_TRUE(fs::exists(wmRemovedDir(game) / "my_Sunset_at_the_farm.png"));
  EXPECT_EQ(serveCall(mux, "GET", "/api/wall/img?f=my_Sunset_at_the_farm.png&removed=1").status, 200);
  // "true" doesn't count as 1, and the file has left the wallpapers folder, so nothing is found.
  EXPECT_EQ(serveCall(mux, "GET", "/api/wall/img?f=my_Sunset_at_the_farm.png&removed=true").status, 404);
  // A new one of the same name blocks the way back; nothing is replaced.
  call("/api/wall/save", {{"name", "Sunset at the farm"}, {"png", data}});
  EXPECT_EQ(call("/api/wall/back", {{"f", "my_Sunset_at_the_farm.png"}})["error"], "One with that name is already there");
  EXPECT_TRUE(fs::exists(wmRemovedDir(game) / "my_Sunset_at_the_farm.png"));
  // Both folders hold the name by now, so the move is refused in this direction as well.
  EXPECT_EQ(call("/api/wall/remove", {{"f", "my_Sunset_at_the_farm.png"}})["error"], "One with that name is already there");
  EXPECT_EQ(call("/api/wall/back", {{"f", "../x.png"}})["error"], "That isn't one of your wallpapers");
  // This name fits the rule but has no file, which gives a different text from a name outside the
  // rule.
  EXPECT_EQ(call("/api/wall/back", {{"f", "my_gone.png"}})["error"], "It isn't there any more");
  EXPECT_EQ(serveCall(mux, "GET", "/api/wall/remove").status, 403);
  EXPECT_EQ(serveCall(mux, "POST", "/api/wall/save", "{}", "http://evil.example").status, 403);
}

TEST_F(Walls, SaveRefusals) {
  // An empty error marks a body that must be saved. The pair 99 × 200 and 100 × 100 fixes the
  // smallest accepted side at 100, and the two "couldn't be read" texts tell bad base64 from bytes
  // that are no picture.
  struct Case {
    json body;
    std::string error;
  } cases[] = {
      {{{"name", "!!!"}, {"png", base64Encode(png(banded(200, 200, 1)))}}, "Give the wallpaper a name (letters and numbers)"},
      {{{"name", "a"}, {"png", "not base64"}}, "The picture couldn't be read"},
      {{{"name", "a"}, {"png", base64Encode("hello there")}}, "That picture couldn't be read"},
      {{{"name", "a"}, {"png", base64Encode(png(banded(99, 200, 1)))}}, "That picture is too small or too big"},
      {{{"name", "a"}, {"png", base64Encode(png(banded(100, 100, 1)))}}, ""},
  };
  for (const auto& c : cases) {
    json r = call("/api/wall/save", c.body);
    // The body holds a whole picture in base64, so the failure message shows just its first 60
    // characters.
    if (c.error.empty()) EXPECT_EQ(r["ok"], true) << c.body.dump().substr(0, 60);
    else EXPECT_EQ(r["error"], c.error) << c.body.dump().substr(0, 60);
  }
  EXPECT_EQ(json::parse(serveCall(mux, "POST", "/api/wall/save", "{").body)["error"], "The picture is too big");
  // A header that declares 12001 rows is refused before decoding.
  std::string big = png(banded(100, 100, 1));
  // In a PNG, bytes 20 to 23 are the height, most significant byte first: 0x2EE1 is 12001. The
  // pixel data still has 100 rows.
  big[20] = 0, big[21] = 0, big[22] = char(0x2E), big[23] = char(0xE1);
  EXPECT_EQ(call("/api/wall/save", {{"name", "a"}, {"png", base64Encode(big)}})["error"], "That picture is too small or too big");
  game.clear();
  EXPECT_EQ(call("/api/wall/save", {{"name", "a"}, {"png", base64Encode(png(banded(100, 100, 1)))}})["error"],
            "Ostrevane Vorn hasn't found your game folder yet");
}

TEST_F(Walls, ShotsAndThumbnails) {
  putBytes(shots / "fsScreen_2025_01.png", png(banded(1920, 1080, 4)));
  putBytes(shots / "Upper.PNG", png(banded(10, 10, 1)));
  putBytes(shots / "big.jpg", std::string(60 * 1024 * 1024 + 1, 'x'));
  fs::create_directories(shots / "folder.png");
  for (int i = 0; i < 305; i++) {
    putBytes(shots / ("s" + std::to_string(i) + ".jpg"), "x");
    // Times from 1000 s after the epoch make these older than the files written just now, and a
    // higher number means newer.
    struct timespec t[2] = {{time_t(1000 + i), 0}, {time_t(1000 + i), 0}};
    ::utimensat(AT_FDCWD, (shots / ("s" + std::to_string(i) + ".jpg")).c_str(), t, 0);
  }
  auto list = wmShotsIn(shots);
  ASSERT_EQ(list.size(), 300u);
  EXPECT_EQ(list[0].name, "fsScreen_2025_01.png");
  for (const auto& s : list) EXPECT_NE(s.name, "big.jpg");
  // The fresh screenshot takes one of the 300 places, and s304 down to s6 fill the other 299. Had
  // Upper.PNG or folder.png been listed, the last would be a later one.
  EXPECT_EQ(list.back().name, "s6.jpg");

  // Widths are held between 64 and 640, and the height is rounded down: 220 × 1080 / 1920 = 123.75
  // gives 123. A width of 0 or none returns the picture at full size.
  struct Case {
    std::string query;
    int status, w, h;
  } cases[] = {
      {"f=fsScreen_2025_01.png&w=10", 200, 64, 36},
      {"f=fsScreen_2025_01.png&w=5000", 200, 640, 360},
      {"f=fsScreen_2025_01.png&w=220", 200, 220, 123},
      {"f=fsScreen_2025_01.png", 200, 1920, 1080},
      {"f=fsScreen_2025_01.png&w=0", 200, 1920, 1080},
      {"f=Upper.PNG&w=100", 404, 0, 0},
      {"f=..fsScreen.png", 404, 0, 0},
  };
  for (const auto& c : cases) {
    auto res = serveCall(mux, "GET", "/api/wall/shot?" + c.query);
    ASSERT_EQ(res.status, c.status) << c.query;
    if (c.status != 200) continue;
    Picture p = decodePicture(res.body);
    EXPECT_EQ(p.width, c.w) << c.query;
    EXPECT_EQ(p.height, c.h) << c.query;
    // Scaled pictures may be cached for 600 s, while the full-size ones must be revalidated.
    EXPECT_EQ(http::testing::header(res, "Cache-Control"), c.query.find("w=") == std::string::npos || c.query.ends_with("w=0") ? "no-cache" : "max-age=600") << c.query;
  }
  auto j = json::parse(serveCall(mux, "GET", "/api/wall/shots").body);
  EXPECT_EQ(j["hasFolder"], true);
  EXPECT_EQ(j["shots"].size(), 300u);
}
}  // namespace
}  // namespace ov::media
