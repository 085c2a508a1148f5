/*
 * Checks the live map operations against a fake Hub and a temporary game folder, and the picture
 * and number helpers by direct calls. The fixture replaces the global liveGameDir and empties the
 * table of remembered maps around each test, because both outlive a single test. Zips, PNG and DDS
 * files are built on the spot, so no game installation is needed. Requests go through
 * handleLiveOps by way of ask, which covers the host check and the dispatch as well.
 */
#include "phone/commerce/live_map.h"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include "base/files.h"
#include "mod_builder.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/commerce/live_picture.h"
#include "base/jpeg_writer.h"
#include "shell/reply.h"
namespace ov::phone::commerce {
namespace {
using namespace testing;

Picture solid(int w, int h, uint8_t r = 200) {
  Picture p;
  p.width = w;
  p.height = h;
  // Fills all four channels with 255 and then changes only red, so the default is an opaque 200,
  // 255, 255.
  p.rgba.assign(size_t(w) * size_t(h) * 4, 255);
  for (size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = r;
  return p;
}
std::string pngOf(const Picture& p, const fs::path& where) {
  // writePNG writes to a path, so the encoded bytes are read back from that file.
  shell::writePNG(where, p);
  return *readFile(where);
}

// Shared set-up for the tests below; c, G, env and hub are not declared here and come from
// CommerceTest.
struct LiveMap : CommerceTest {
  fs::path install;
  std::function<std::string(const shell::Config&)> oldDir;
  void SetUp() override {
    CommerceTest::SetUp();
    // A map remembered by an earlier test would make farmMap answer without calling the Hub.
    liveForgetMaps();
    install = env.dir.path() / "install";
    // The old function is kept because the replacement captures this fixture; it must be put back
    // before the fixture is destroyed. Reading install at call time means files may be added to it
    // later in a test.
    oldDir = liveGameDir;
    liveGameDir = [this](const shell::Config&) { return install.string(); };
  }
  void TearDown() override {
    liveGameDir = oldDir;
    liveForgetMaps();
  }
  // Sends one request through handleLiveOps; a thrown error shows up as text in the outcome, which
  // is empty on success.
  Outcome ask(const std::string& kind, std::vector<bridge::Field> f = {}) {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleLiveOps(G, hostDir(), r, c, q); }, kind,
                std::move(f));
  }
  // Gives the error text of liveMapBytes, or an empty string when the file was read.
  std::string bytesErr(const std::string& path) {
    try {
      liveMapBytes(G, path, c);
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

TEST_F(LiveMap, PositionsAndTheirAnswer) {
  struct Case {
    json every;
    std::string want;
  } cases[] = {{1, "5"}, {2, "2"}, {60, "60"}, {61, "5"}, {nullptr, "5"}};
  for (auto& k : cases) {
    json a = {{"watch", true}};
    if (!k.every.is_null()) a["every"] = k.every;
    hub.on("POST", "/api/farm/pos", Reply::json(a));
    auto o = ask("farmPos");
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.field("every"), k.want);
    EXPECT_EQ(o.field("watch"), "true");
    // The fake answer leaves hasMap out, and a missing flag reads as false.
    EXPECT_EQ(o.field("hasMap"), "false");
  }
  // The first request had no "json" field, so this is the body used in its place.
  EXPECT_EQ(hub.requests("POST", "/api/farm/pos")[0].body, R"({"ask":true})");
  // The wrapping {"a":""} takes 8 characters, which brings the text to exactly the limit.
  std::string big = "{\"a\":\"" + std::string(32768 - 8, 'x') + "\"}";
  ASSERT_EQ(big.size(), 32768u);
  EXPECT_EQ(ask("farmPos", {{"json", big}}).error, "");
  // The trailing x keeps trimming from bringing the text back under the limit. The result is no
  // longer valid JSON either, so this message also shows that size is checked before parsing.
  EXPECT_EQ(ask("farmPos", {{"json", big + " x"}}).error, "positions too big");
  // Valid JSON, but an array instead of an object.
  EXPECT_EQ(ask("farmPos", {{"json", "[1]"}}).error, "bad farm data");
  EXPECT_EQ(ask("farmPos", {{"as", "anna_2"}}).error, "only the game running Ostrevane Vorn can do this");
}

TEST_F(LiveMap, NumbersOfTheRequest) {
  bridge::Request q;
  // The values fail in different ways: below the range, not a number, above the range, NaN, and an
  // exponent too large for a double. Only offZ, exactly on its upper bound, is kept.
  q.Fields = {{"scale", "0.01"}, {"a", "abc"}, {"b", "1.5"}, {"offX", "0.96"}, {"offZ", "0.95"}, {"n", "nan"}, {"i", "1e999"}};
  EXPECT_EQ(liveNum(q, "scale", 1, 0.05, 1), 1);
  EXPECT_EQ(liveNum(q, "a", 1, 0.05, 1), 1);
  EXPECT_EQ(liveNum(q, "b", 1, 0.05, 1), 1);
  EXPECT_EQ(liveNum(q, "offX", 0, 0, 0.95), 0);
  EXPECT_EQ(liveNum(q, "offZ", 0, 0, 0.95), 0.95);
  EXPECT_EQ(liveNum(q, "n", 3, 0, 10), 3);
  EXPECT_EQ(liveNum(q, "i", 3, 0, 1e300), 3);
  EXPECT_EQ(liveNumText(2048), "2048");
  EXPECT_EQ(liveNumText(0.5), "0.5");
  EXPECT_EQ(liveNumText(-65536), "-65536");
}

TEST_F(LiveMap, CropAndScale) {
  // The cases in turn: 4096 is halved; 5000 by 3000 needs a factor of 3, since 2500 is still too
  // wide; a half-size cut at 250 fits; the same cut at 600 would end at 1100 of 1000, so the whole
  // picture is used; 10 pixels are below the smallest cut of 16, with the same result.
  struct Case {
    int W, H;
    double scale, off;
    int w, h;
  } cases[] = {{4096, 4096, 1, 0, 2048, 2048}, {5000, 3000, 1, 0, 1666, 1000}, {1000, 1000, 0.5, 0.25, 500, 500},
               {1000, 1000, 0.5, 0.6, 1000, 1000}, {10, 10, 1, 0, 10, 10}};
  for (auto& k : cases) {
    Picture out = liveCropScale(solid(k.W, k.H), k.scale, k.off, k.off);
    EXPECT_EQ(out.width, k.w) << k.W;
    EXPECT_EQ(out.height, k.h) << k.W;
  }
  // the middle of a picture whose left quarter is dark; a transparent pixel counts as black
  Picture p = solid(1000, 1000);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 250; ++x) p.rgba[(size_t(y) * 1000 + x) * 4] = 0;
  Picture mid = liveCropScale(p, 0.5, 0.25, 0.25);
  // The cut starts at column 250, the first bright one; with the offset ignored this would be 0.
  EXPECT_EQ(mid.rgba[0], 200);
  // Only the struct is reused: size and pixels are both replaced, and they must stay in step
  // because the crop code trusts width and height to index rgba.
  Picture t = solid(4, 4);
  t.width = t.height = 32;
  t.rgba.assign(32 * 32 * 4, 0);
  for (size_t i = 0; i < t.rgba.size(); i += 4) t.rgba[i] = 255;  // red, fully transparent
  EXPECT_EQ(liveCropScale(t, 1, 0, 0).rgba[0], 0);
  // The result is opaque even when the source is not.
  EXPECT_EQ(liveCropScale(t, 1, 0, 0).rgba[3], 255);
}

TEST_F(LiveMap, PicturePathsFindTheirFile) {
  fs::path mods = G / "mods";
  fs::create_directories(mods);
  Picture small = solid(20, 20);
  std::string png = pngOf(small, env.dir.path() / "o.png");
  // The same picture is placed in a mod zip and in the game's data folder, so each kind of path
  // can be compared with the same bytes.
  testmod::Mod m;
  m.files.push_back({"maps/overview.png", png});
  testmod::buildZip(mods / "FS25_Hill.zip", m);
  touch(install / "data" / "maps" / "mapA" / "overview.png", png);
  EXPECT_EQ(liveMapBytes(G, "$moddir$FS25_Hill/maps/overview.png", c), png);
  // A full Windows path: backslashes, "MODS" in capitals and the .zip ending all have to be
  // handled, and the mod is still taken from the test's own mods folder.
  EXPECT_EQ(liveMapBytes(G, "C:\\Games\\MODS\\FS25_Hill.zip\\maps\\overview.png", c), png);
  EXPECT_EQ(liveMapBytes(G, "data/maps/mapA/overview.png", c), png);
  // Each row stops at a different check: a dot in the mod name, a name of 81 characters where 80
  // are allowed, a valid name with no such mod, a path with neither mod nor "data/", "/mods/"
  // without a folder after it, a wrong extension, a "..", and a game file that does not exist.
  struct Case {
    std::string path, error;
  } cases[] = {
      {"$moddir$FS25.Hill/maps/overview.png", "can't find the map mod"},
      {"$moddir$" + std::string(81, 'a') + "/maps/overview.png", "can't find the map mod"},
      {"$moddir$FS25_None/maps/overview.png", "can't open the map mod"},
      {"maps/overview.png", "can't find the map picture"},
      {"/mods/overview.png", "can't find the map picture"},
      {"data/maps/overview.tga", "not a map picture"},
      {"data/../maps/overview.png", "not a map picture"},
      {"data/maps/mapA/overview.dds",
       "the game's map picture isn't readable (it may be packed in the game's archives)"},
  };
  for (auto& k : cases) EXPECT_EQ(bytesErr(k.path), k.error) << k.path;
  // An empty folder now fails a path that was read a moment ago. TearDown restores the real
  // function.
  liveGameDir = [](const shell::Config&) { return std::string(); };
  EXPECT_EQ(bytesErr("data/maps/mapA/overview.png"), "Ostrevane Vorn couldn't find the game's folder (set it in Settings)");
}

// A DDS file of one colour in the given four-character format.
std::string ddsOf(int w, int h, const char* fourcc) {
  // 4 bytes of magic plus a 124-byte header; whatever is not set below stays zero.
  std::string d(128, '\0');
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
  d.replace(0, 4, "DDS ");
  put(4, 124);
  put(8, 0x1007);
  // Height comes before width in this header.
  put(12, uint32_t(h));
  put(16, uint32_t(w));
  put(76, 32);
  put(80, 4);
  d.replace(84, 4, fourcc);
  const bool bc1 = std::string_view(fourcc) == "DXT1";
  // DXT1 stores a 4 by 4 block in 8 bytes and DXT5 in 16. The explicit lengths are needed because
  // the literals contain zero bytes, at which a plain C string would end.
  std::string block = bc1 ? std::string("\xff\xff\xff\xff\0\0\0\0", 8) : std::string(8, '\xff') + std::string("\xff\xff\xff\xff\0\0\0\0", 8);
  // Rounds up to whole blocks: 10 by 10 pixels need 3 by 3, so 9 blocks.
  for (int i = 0; i < ((w + 3) / 4) * ((h + 3) / 4); ++i) d += block;
  return d;
}

TEST_F(LiveMap, DecodesDDSAndRefusesWhatItCannot) {
  Picture big = liveDecode(ddsOf(4096, 4096, "DXT1"));
  EXPECT_EQ(big.width, 4096);
  // Decoding keeps the full size; only liveCropScale brings it down.
  Picture scaled = liveCropScale(big, 1, 0, 0);
  EXPECT_EQ(scaled.width, 2048);
  EXPECT_EQ(scaled.rgba[0], 255);
  EXPECT_EQ(liveDecode(ddsOf(10, 10, "DXT5")).height, 10);
  auto errorOf = [](const std::string& bytes) {
    try {
      liveDecode(bytes);
      return std::string();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(errorOf(ddsOf(16, 16, "ATI2")), "format \"ATI2\" not shown");
  // 16 by 16 in DXT1 needs 128 + 16 * 8 = 256 bytes, so 140 ends inside the second block.
  EXPECT_EQ(errorOf(ddsOf(16, 16, "DXT1").substr(0, 140)), "short dds");
  // Only the header is left, yet the error is about the size, so the dimensions are checked before
  // the data length.
  EXPECT_EQ(errorOf(ddsOf(65536, 16, "DXT1").substr(0, 128)), "bad size");
  EXPECT_EQ(errorOf(ddsOf(0, 16, "DXT1")), "bad size");
  // a PNG head that declares 100,000 x 1 pixels
  std::string png = pngOf(solid(2, 2), env.dir.path() / "tiny.png");
  // Bytes 16 to 19 of a PNG hold the width, high byte first: 0x000186A0 is 100000. The header's
  // checksum is not renewed, so the test asks only for some error and not for a particular one.
  png[16] = 0, png[17] = 1, png[18] = char(0x86), png[19] = char(0xa0);
  EXPECT_NE(errorOf(png), "");
}

TEST_F(LiveMap, MapIsSentOnceAndRemembered) {
  fs::path mods = G / "mods";
  fs::create_directories(mods);
  testmod::Mod m;
  m.files.push_back({"maps/overview.png", pngOf(solid(64, 64), env.dir.path() / "o.png")});
  testmod::buildZip(mods / "FS25_Hill.zip", m);
  hub.on("GET", "/api/farm/map/has", Reply::json({{"has", false}}));
  // The first upload fails. The next request must upload again, which shows that a failure is not
  // remembered.
  hub.on("POST", "/api/farm/map", Reply::error(500, "down"));
  std::vector<bridge::Field> f = {{"map", "Hill Farm"}, {"file", "$moddir$FS25_Hill/maps/overview.png"}};
  EXPECT_EQ(ask("farmMap", f).error, "down");
  hub.on("POST", "/api/farm/map", Reply::json(json::object()));
  auto o = ask("farmMap", f);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("sent"), "true");
  auto up = hub.requests("POST", "/api/farm/map");
  ASSERT_EQ(up.size(), 2u);
  std::map<std::string, std::string> form;  // the fake Hub hands the parts back by name
  // Text parts are compared whole, the picture only by its file name and first two bytes, FF D8,
  // which start every JPEG.
  for (auto& part : up[1].parts) form[part.name] = part.filename.empty() ? part.content : part.filename + ":" + part.content.substr(0, 2);
  EXPECT_EQ(form, (std::map<std::string, std::string>{{"map", "Hill Farm"}, {"worldX", "2048"}, {"worldZ", "2048"},
                                                       {"cx", "1024"}, {"cz", "1024"}, {"image", "map.jpg:\xFF\xD8"}}));
  size_t calls = hubCalls();
  // Another letter case and a file that could not be read: success with no new Hub call shows that
  // the answer came from memory alone.
  o = ask("farmMap", {{"map", "hill farm"}, {"file", "x"}});
  EXPECT_EQ(o.field("has"), "true");
  EXPECT_EQ(hubCalls(), calls);
  // Only control characters and blanks, so nothing is left after cleaning.
  EXPECT_EQ(ask("farmMap", {{"map", "\x01 \t"}}).error, "which map?");
}

TEST_F(LiveMap, JPEGQualityStepsDown) {
  Picture p = solid(256, 256);
  // Uneven pixel values make the file size depend on the quality, which the check on the two sizes
  // below relies on.
  for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = uint8_t((i * 7919) % 251);
  std::string at85 = encodeJPEG(256, 256, p.rgba, 85), at70 = encodeJPEG(256, 256, p.rgba, 70);
  ASSERT_GT(at85.size(), at70.size());
  int q = 0;
  // One byte less than the size at 85 forces exactly one step down.
  EXPECT_EQ(liveJPEG(256, 256, p.rgba, at85.size() - 1, &q), at70);
  EXPECT_EQ(q, 70);
  EXPECT_THROW(liveJPEG(256, 256, p.rgba, 10), Error);
}

TEST_F(LiveMap, YearlyRecap) {
  // Years just outside the accepted range, a decimal and a word; the range's upper end, 2100, is
  // accepted below with blanks around it.
  for (std::string bad : {"2025", "2101", "2026.0", "word"}) EXPECT_THROW(wrappedPath(bad), Error) << bad;
  EXPECT_EQ(wrappedPath(""), "/api/wrapped");
  EXPECT_EQ(wrappedPath(" 2100 "), "/api/wrapped?year=2100");
  const int64_t now = 1800000000000;
  // Returns "none" when the field is absent, which differs from a field holding "0".
  auto opensOf = [&](json a) {
    for (auto& f : wrappedFields(a, now))
      if (f.name == "opens") return f.value;
    return std::string("none");
  };
  // Days are rounded up, so 1 ms counts as a day and one ms more than a day as two. A past time
  // gives 0, while a zero time or a recap already open leaves the field out.
  EXPECT_EQ(opensOf({{"opens", now + 1}}), "1");
  EXPECT_EQ(opensOf({{"opens", now + 86400000}}), "1");
  EXPECT_EQ(opensOf({{"opens", now + 86400001}}), "2");
  EXPECT_EQ(opensOf({{"opens", now - 5}}), "0");
  EXPECT_EQ(opensOf({{"opens", 0}}), "none");
  EXPECT_EQ(opensOf({{"open", true}, {"opens", now + 1}}), "none");
  EXPECT_EQ(opensOf({{"opens", (now + 86400000) / 1000}}), "1");  // seconds

  json cards = json::array();
  for (int i = 0; i < 15; ++i) cards.push_back({{"key", "k"}, {"title", "T"}});
  // '|' separates the rows in the joined field, so one inside a value has to come out as '/'. Of
  // the 8 rows the first 6 are kept, and of the 15 cards the first 12.
  json rows = json::array({{{"label", "Crops"}, {"value", "Wheat | Barley"}}});
  for (int i = 0; i < 7; ++i) rows.push_back({{"label", "L"}, {"value", std::to_string(i)}});
  cards[0]["list"] = rows;
  hub.on("GET", "/api/wrapped", Reply::json({{"year", 2026}, {"note", " \x01hi "}, {"cards", cards}}));
  auto o = ask("wrappedGet", {{"year", "2026"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("note"), "hi");
  EXPECT_EQ(o.field("n"), "12");
  EXPECT_EQ(o.field("c0_l"), "Crops: Wheat / Barley|L: 0|L: 1|L: 2|L: 3|L: 4");
  EXPECT_EQ(hub.requests("GET", "/api/wrapped")[0].query("year"), "2026");
  EXPECT_EQ(ask("wrappedGet", {{"as", "anna_2"}}).error, "only the game running Ostrevane Vorn can do this");
}
}  // namespace
}  // namespace ov::phone::commerce
