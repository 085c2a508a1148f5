// The World's picture and relay kinds against the real program: the fake mod asks over
// the file bus, the fake Hub answers with pictures made by Pillow and JSON, and the
// replies name DDS files that Pillow reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "fake_hub.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// Pillow's picture of a w × h noise "shot" in the format.
std::string pillowPicture(const fs::path& dir, int w, int h, const std::string& format) {
  // The name holds the width and format but not the height. The bytes are read back at once, so a
  // later picture under the same name can't change an earlier result.
  fs::path out = dir / ("pic_" + std::to_string(w) + "_" + format);
  std::string cmd = "/usr/bin/python3 '" + (fs::path(OV_SOURCE_DIR) / "tests/tools/make_pictures.py").string() + "' shot '" +
                    out.string() + "' " + std::to_string(w) + " " + std::to_string(h) + " " + format;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return e2e::readBytes(out);
}
// "W H" of a DDS file as Pillow reads it.
std::string pillowSize(const fs::path& f) {
  // Image.open reads little more than the header, so im.load() is there to make Pillow decode the
  // pixels. A file with broken picture data then prints no size.
  std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                    "print(im.size[0], im.size[1])\" '" + f.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "";
  char buf[64] = {0};
  // With nothing on standard output the result is "", which no expected size equals, so the
  // caller's check fails.
  std::string out = fgets(buf, sizeof buf, p) ? buf : "";
  ::pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The order of the members matters: the Hub must exist before its address goes into the settings,
// and destruction runs backwards, so the program stops before its home folder and the Hub go away.
struct Maps {
  fakehub::FakeHub hub;
  std::unique_ptr<e2e::GameHome> gh;
  std::unique_ptr<e2e::Program> prog;
  Maps() {
    gh = std::make_unique<e2e::GameHome>(json{{"hubURL", hub.url()}});
    const fs::path bin = gh->home->path() / "bin";
    fs::create_directories(bin);
    fs::create_symlink("/usr/bin/python3", bin / "python3");
    fs::create_symlink(fs::path(OV_SOURCE_DIR) / "tests/tools/fake-players/mpv", bin / "mpv");
    e2e::Options o = gh->opts();
    o.env = {{"PATH", bin.string() + ":/usr/bin:/bin"},
             {"OV_FAKE_PLAYER_LOG", (gh->home->path() / "player.log").string()},
             {"OV_FAKE_PLAYER_MODE", ""},
             {"DADERURURARIZ_RADIOBROWSER", " , "}};
    prog = std::make_unique<e2e::Program>(o);
  }
  fs::path ex() const { return gh->mod.exchange(); }
  fakemod::ModReply ask(const std::string& id, const std::string& kind, const fakemod::Fields& f = {}) {
    // An error reply still counts as a reply here. Only silence for 60 s fails the check, and the
    // empty reply returned then lets the caller's own checks fail without a null access.
    auto r = gh->mod.ask(id, kind, f, 60s);
    EXPECT_TRUE(r) << kind;
    return r ? *r : fakemod::ModReply{};
  }
};

TEST(WorldMapsE2E, MapRadarAndAerialPictures) {
  Maps m;
  fs::path tmp = m.gh->home->path();
  m.hub.on("GET", "/api/world/mapinfo",
           fakehub::Reply::json({{"on", true}, {"attribution", "© Test maps"}, {"maxZoom", 17}, {"ground", true}}));
  // The sources are 512 and 100 pixels wide on purpose: both must come out as 256 × 256 tiles, one
  // scaled down and one scaled up.
  std::string jpeg512 = pillowPicture(tmp, 512, 512, "JPEG"), gif100 = pillowPicture(tmp, 100, 100, "GIF"),
              png256 = pillowPicture(tmp, 256, 256, "PNG");
  // The x test comes first, so column 1 has no picture in any row. The GIF also goes out labelled
  // image/jpeg, so the y = 7 tile shows that a wrong label doesn't stop the decoding.
  m.hub.on("GET", "/api/world/maptile", [&](const fakehub::Seen& s) {
    if (s.query("x") == "1") return fakehub::Reply::error(404, "no tile");
    return fakehub::Reply::make(200, s.query("y") == "7" ? gif100 : jpeg512, "image/jpeg");
  });
  auto info = m.ask("i1", "worldMapInfo");
  EXPECT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.get("on"), "true");
  EXPECT_EQ(info.get("attribution"), "© Test maps");
  EXPECT_EQ(info.get("maxZoom"), "17");

  auto t = m.ask("t1", "worldMapTile", {{"z", "12"}, {"x", "2140"}, {"y", "1420"}});
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(t.get("state"), "ready");
  EXPECT_EQ(t.get("dds"), "world/map/12/2140_1420.dds");
  // The size fits a 128-byte DDS header and a full mip chain of 16-byte blocks of 4 × 4 pixels:
  // 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 16 + 16 = 87408, and 87408 + 128 = 87536.
  EXPECT_EQ(fs::file_size(m.ex() / t.get("dds")), 87536u);
  EXPECT_EQ(pillowSize(m.ex() / t.get("dds")), "256 256");
  auto g = m.ask("t2", "worldMapTile", {{"z", "12"}, {"x", "2140"}, {"y", "7"}});
  EXPECT_EQ(pillowSize(m.ex() / g.get("dds")), "256 256");
  auto seen = m.hub.requests("GET", "/api/world/maptile").at(0);
  EXPECT_EQ(seen.header("user-agent"), "DaderururAriz/3.0 (FS25 OV Ostrevane mod companion)");
  EXPECT_FALSE(seen.hasHeader("x-ov-game"));
  // The mod gets the status number here, not the Hub's own text "no tile".
  EXPECT_EQ(m.ask("t3", "worldMapTile", {{"z", "12"}, {"x", "1"}, {"y", "1"}}).error, "server said 404");
  EXPECT_EQ(m.ask("t4", "worldMapTile", {{"z", "18"}, {"x", "1"}, {"y", "1"}}).error, "bad map tile request");
  // Three requests are t1, t2 and t3. Zoom 18 was refused without asking the Hub.
  EXPECT_EQ(m.hub.count("GET", "/api/world/maptile"), 3u);

  auto radar = fakehub::Reply::make(200, png256, "image/png");
  // The header's time becomes both a reply field and a folder in the tile's path, so pictures of
  // different times don't share a file.
  radar.headers.emplace_back("X-OV-Radar-Time", "1734400000");
  m.hub.on("GET", "/api/world/radar", radar);
  auto r = m.ask("r1", "worldRadarTile", {{"z", "6"}, {"x", "33"}, {"y", "21"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.get("dds"), "world/radar/1734400000/6/33_21.dds");
  EXPECT_EQ(r.get("time"), "1734400000");
  EXPECT_EQ(pillowSize(m.ex() / r.get("dds")), "256 256");
  EXPECT_EQ(m.ask("r2", "worldRadarTile", {{"z", "13"}, {"x", "1"}, {"y", "1"}}).error, "bad radar tile request");

  // An aerial picture builds in the background; the tiles with x = 1 have no picture.
  fakemod::Fields a{{"cu", "15000000"}, {"cv", "1000000"}, {"hu", "100000"}, {"px", "512"}};
  // The first ask doesn't wait for the picture: it answers "building" with a tiles field, and the
  // same question has to be asked again until the state changes.
  auto first = m.ask("a1", "worldAerial", a);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.get("state"), "building");
  EXPECT_FALSE(first.get("tiles").empty());
  fakemod::ModReply ready;
  // The ids run from a2 to a121, so none repeats a1 or the later a0. The pauses alone allow about
  // 30 s, and an error reply ends the loop early so that the check below can print it.
  for (int i = 0; i < 120; i++) {
    ready = m.ask("a" + std::to_string(i + 2), "worldAerial", a);
    if (!ready.ok || ready.get("state") == "ready") break;
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(ready.ok) << ready.error;
  ASSERT_EQ(ready.get("state"), "ready");
  EXPECT_EQ(ready.get("attribution"), "© Test maps");
  EXPECT_EQ(ready.get("dds").rfind("world/aerial/", 0), 0u);
  // The same layout as a map tile with one larger level on top: 512 × 512 adds 262144 bytes, and
  // 262144 + 87408 + 128 = 349680.
  EXPECT_EQ(fs::file_size(m.ex() / ready.get("dds")), 349680u);
  EXPECT_EQ(pillowSize(m.ex() / ready.get("dds")), "512 512");
  EXPECT_TRUE(fs::is_directory(m.ex() / "world/map/raw"));
  EXPECT_EQ(m.ask("a0", "worldAerial", {{"cu", "inf"}, {"cv", "1"}, {"hu", "100"}, {"px", "256"}}).error,
            "bad map picture request");
}

TEST(WorldMapsE2E, RelaysFuelModelAndRadio) {
  Maps m;
  m.hub.on("GET", "/api/world/env",
           fakehub::Reply::json({{"mode", "city"}, {"price", "1.89"}, {"map", true}, {"sw", {{"rain", true}}},
                                 {"fuel", json::array({{{"lon", 8.5}, {"lat", 47.3}, {"yaw", 90}, {"canopy", true}}})}}));
  // The position goes to the Hub with three decimals, so 12.34567 becomes 12.346 and 5 becomes
  // 5.000. In the reply the nested sw object is flattened to sw_rain.
  auto env = m.ask("e1", "worldEnv", {{"u", "12.34567"}, {"v", "5"}});
  ASSERT_TRUE(env.ok) << env.error;
  EXPECT_EQ(env.get("mode"), "city");
  EXPECT_EQ(env.get("map"), "1");
  EXPECT_EQ(env.get("sw_rain"), "true");
  EXPECT_EQ(env.get("fuel"), "8.5|47.3|90|1");
  EXPECT_EQ(m.hub.requests("GET", "/api/world/env").at(0).target, "/api/world/env?u=12.346&v=5.000");
  EXPECT_EQ(m.ask("e2", "worldEnv", {{"u", "12.5"}, {"v", "0"}}).error, "bad position");
  // This replaces the earlier answer for the route. The body is HTML with no error text to pass
  // on, so the mod gets the status number.
  m.hub.on("GET", "/api/world/env", fakehub::Reply::make(502, "<html>down</html>", "text/html"));
  EXPECT_EQ(m.ask("e3", "worldEnv", {{"u", "1"}, {"v", "2"}}).error, "server said 502");

  m.hub.on("GET", "/api/world/nav/near", fakehub::Reply::json({{"places", json::array({1, {{"kind", "fuel"}, {"go", true}}})}}));
  auto near = m.ask("n1", "worldNavNear", {{"u", "10"}, {"v", "20"}, {"q", "main st"}, {"kind", "fuel"}});
  ASSERT_TRUE(near.ok) << near.error;
  // Values missing from a place stay as empty columns, so the later ones keep their positions. The
  // bare 1 in the Hub's list doesn't become the place.
  EXPECT_EQ(near.get("place"), "fuel||||1||");
  // The parameters go out sorted by name, whatever order the mod sent them in, and the space in
  // "main st" becomes a plus.
  EXPECT_EQ(m.hub.requests("GET", "/api/world/nav/near").at(0).target, "/api/world/nav/near?kind=fuel&q=main+st&u=10&v=20");
  m.hub.on("POST", "/api/world/nav/home", fakehub::Reply::json({{"home", {{"lon", 1}, {"lat", 47.1}, {"name", "a|b"}}}}));
  auto home = m.ask("n2", "worldNavHome", {{"lon", "x"}, {"lat", "47.1"}, {"clear", "1"}});
  // The bar separates the columns, so one inside a name is turned into a slash.
  EXPECT_EQ(home.get("home"), "1|47.1|a/b");
  // Text that is no number is sent as 0, "1" becomes a real true, and the name the mod left out
  // goes as an empty string.
  EXPECT_EQ(m.hub.requests("POST", "/api/world/nav/home").at(0).json,
            (json{{"clear", true}, {"lat", 47.1}, {"lon", 0}, {"name", ""}}));
  EXPECT_EQ(m.ask("n3", "worldNavMe").error, "not found");  // the fake Hub's own 404 text

  m.hub.on("GET", "/api/world/skyplaces",
           fakehub::Reply::json({{"places", json::array({{{"k", "tower"}, {"lon", 8.1}, {"lat", 47.2}, {"r", 30}, {"h", 120}}})}}));
  auto sky = m.ask("s1", "worldSkyPlaces", {{"u", "0.0004"}, {"v", "3"}});
  ASSERT_TRUE(sky.ok) << sky.error;
  EXPECT_EQ(sky.get("p"), "tower|8.1|47.2|30|120");

  auto fuel = m.ask("f1", "worldFuelModel");
  ASSERT_TRUE(fuel.ok) << fuel.error;
  EXPECT_EQ(fuel.get("i3d"), "world/props/fuel2/fuel.i3d");
  // xmllint exits with an error when the file isn't well-formed XML; --noout keeps it from
  // printing the document.
  std::string lint = "xmllint --noout '" + (m.ex() / fuel.get("i3d")).string() + "'";
  EXPECT_EQ(std::system(lint.c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(m.ex() / "world/props/fuel2/fuel.i3d.shapes"));

  EXPECT_EQ(m.ask("p0", "worldRadioPlay", {{"url", "http://192.168.1.20/live"}, {"id", "st1"}}).error,
            "this station's stream address isn't a public one");
  // The scheme in capitals is accepted, and a volume of 150 is cut to 100 in the file the game
  // reads.
  auto play = m.ask("p1", "worldRadioPlay", {{"url", "HTTP://radio.example/live"}, {"id", "st1"}, {"vol", "150"}});
  ASSERT_TRUE(play.ok) << play.error;
  EXPECT_EQ(play.get("state"), "playing");
  auto radio = e2e::readBytes(m.ex() / "netradio.xml");
  EXPECT_NE(radio.find("id=\"w_st1\""), std::string::npos) << radio;
  EXPECT_NE(radio.find("vol=\"100\""), std::string::npos) << radio;
  auto stop = m.ask("p2", "worldRadioStop");
  EXPECT_TRUE(stop.ok) << stop.error;
  EXPECT_NE(e2e::readBytes(m.ex() / "netradio.xml").find("state=\"stopped\""), std::string::npos);
}
}  // namespace
