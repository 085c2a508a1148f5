// The Mods page's catalogue routes on the real program: the Hub's list cleaned and kept
// five minutes, icons passed on only when they are pictures, a mod's page opened
// through the desktop opener (a double on PATH).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fake_hub.h"
#include "game_home.h"
#include "harness.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// A SHA-256 in hex has 64 digits, so this has a valid form although no file matches it.
const std::string kSum(64, 'a');

// Builds an entry with every download field filled in properly. The test then spoils one property
// at a time, so a lost field can be traced to that property.
json entry(const std::string& slug, const std::string& id) {
  return {{"id", id}, {"slug", slug}, {"title", "Mod " + slug}, {"download", true}, {"version", "1.0"},
          {"file", "FS25_X.zip"}, {"fileId", id}, {"sha256", kSum}, {"size", 10}, {"icon", true}};
}

TEST(Catalogue, ListIconsAndOpen) {
  fakehub::FakeHub hub;
  auto home = std::make_shared<e2e::Home>();
  fs::create_directories(home->configDir());
  // A token is configured for this very Hub, otherwise the later check that the list request
  // carries no authorization header would prove nothing.
  std::ofstream(home->configFile()) << json{{"hubURL", hub.url()}, {"hubToken", "tok-123"}, {"hubFor", hub.url()}}.dump();
  // the desktop opener: notes what it was given
  const fs::path bin = home->path() / "bin", opened = home->path() / "opened.txt";
  fs::create_directories(bin);
  // The script appends, so a second opening would show as a second line. The temporary stream
  // closes at the end of the statement, which leaves the script complete before it is made
  // executable.
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms(0755));

  // The five special entries go in ahead of the bulk ones, so the limit of 200 can't cut them off.
  // One is dropped and four stay, which leaves room for 196 of the 210 plain entries.
  json pages = json::array();
  json soon = entry("barn-kit", "b00000000000");
  soon["soon"] = true;
  pages.push_back(soon);
  pages.push_back(entry("../x", "c00000000000"));  // dropped
  json shortSum = entry("short-sum", "d00000000000");
  shortSum["sha256"] = std::string(63, 'a');
  pages.push_back(shortSum);
  json negative = entry("neg-size", "e00000000000");
  negative["size"] = -5;
  pages.push_back(negative);
  json climbing = entry("climbing", "f00000000000");
  climbing["file"] = "..\\x.zip";
  pages.push_back(climbing);
  // i = 0 gives slug m1000 with id a00000000100, and i = 209 ends in 309. The suffix keeps three
  // digits, so each id has twelve characters like the special ones.
  for (int i = 0; i < 210; i++) pages.push_back(entry("m" + std::to_string(1000 + i), "a00000000" + std::to_string(100 + i)));
  hub.on("GET", "/api/mods/list", fakehub::Reply::json({{"pages", pages}}));
  // The first three bytes are the JPEG signature. The space after \xE0 also ends the hex escape; a
  // letter a directly behind it would be read as another hex digit.
  const std::string jpeg = "\xFF\xD8\xFF\xE0 a picture";
  hub.on("GET", "/mods/img/a00000000100/icon.jpg", fakehub::Reply::make(200, jpeg, "image/jpeg"));
  // This body has the signature and nothing after it, and the next one is a GIF. The Hub answers
  // 200 for both, yet the page must get a 404.
  hub.on("GET", "/mods/img/a00000000101/icon.jpg", fakehub::Reply::make(200, "\xFF\xD8\xFF", "image/jpeg"));
  hub.on("GET", "/mods/img/a00000000102/icon.jpg", fakehub::Reply::make(200, "GIF89a......", "image/gif"));

  // The double's folder comes first in PATH, so it is found before a real xdg-open in /usr/bin.
  e2e::Program p({.home = home, .env = {{"PATH", bin.string() + ":/usr/bin:/bin"}}});
  auto r = p.get("/api/moremods");
  ASSERT_EQ(r.status, 200) << r.body;
  json j = r.json();
  ASSERT_TRUE(j["ok"].get<bool>()) << r.body;
  ASSERT_EQ(j["pages"].size(), 200u);
  EXPECT_EQ(j["site"], hub.url());
  std::map<std::string, json> bySlug;
  for (auto& e : j["pages"]) bySlug[e["slug"]] = e;
  EXPECT_FALSE(bySlug.count("../x"));
  ASSERT_TRUE(bySlug.count("barn-kit"));
  EXPECT_EQ(bySlug["barn-kit"]["soon"], true);
  EXPECT_EQ(bySlug["barn-kit"]["download"], false);
  // One bad value costs an entry all four download fields, not just the bad one: a sum of 63
  // digits, a size of -5 or a file name that climbs out of its folder. The entry itself stays
  // listed. For barn-kit the soon flag has the same effect.
  for (const char* slug : {"barn-kit", "short-sum", "neg-size", "climbing"}) {
    ASSERT_TRUE(bySlug.count(slug)) << slug;
    for (const char* k : {"file", "fileId", "sha256", "size"}) EXPECT_FALSE(bySlug[slug].contains(k)) << slug << " " << k;
  }
  EXPECT_EQ(bySlug["m1000"]["file"], "FS25_X.zip");
  // a second load within five minutes asks the Hub nothing, and no token went along
  ASSERT_EQ(p.get("/api/moremods").status, 200);
  EXPECT_EQ(hub.count("GET", "/api/mods/list"), 1u);
  EXPECT_FALSE(hub.requests("GET", "/api/mods/list")[0].hasHeader("authorization"));

  auto icon = p.get("/api/moremods/icon?id=a00000000100&t=tractor&a=dusk");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.body, jpeg);
  EXPECT_EQ(icon.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(icon.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(icon.header("Cache-Control"), "max-age=3600");
  EXPECT_EQ(hub.count("GET", "/mods/img/a00000000100/icon.jpg"), 1u) << "dusk takes the entry's own icon";
  for (const char* id : {"a00000000101", "a00000000102"}) {
    auto bad = p.get(std::string("/api/moremods/icon?id=") + id);
    EXPECT_EQ(bad.status, 404) << id;
    EXPECT_EQ(bad.body, "404 page not found\n") << id;
  }

  auto open = p.post("/api/moremods/open", R"({"slug":"m1000"})");
  ASSERT_EQ(open.status, 200);
  EXPECT_EQ(open.json()["url"], hub.url() + "/mods/m1000");
  // The opener is a separate process, so its file is polled. Comparing the whole content also
  // proves that the page was opened exactly once.
  ASSERT_TRUE(e2e::waitFor([&] { return e2e::readBytes(opened) == hub.url() + "/mods/m1000\n"; }, 15s)) << e2e::readBytes(opened);
  EXPECT_EQ(p.post("/api/moremods/open", R"({"slug":"../x"})").json()["error"], "bad page");
  // The slug is the one that just worked, so only the Origin header can cause this refusal.
  auto foreign = p.post("/api/moremods/open", R"({"slug":"m1000"})", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body, "no\n");
  EXPECT_EQ(e2e::readBytes(opened), hub.url() + "/mods/m1000\n") << "nothing else was opened";
}

TEST(Catalogue, NoHubIsOffline) {
  e2e::Program p;
  auto r = p.get("/api/moremods");
  ASSERT_EQ(r.status, 200);
  // The Hub away is said the pages' way, what the connection said as the detail: in plain
  // words (a first start without internet: its name leads nowhere), never the client's own.
  const json j = r.json();
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["offline"], true);
  EXPECT_EQ(j["hubAway"], true);
  EXPECT_EQ(j["error"], "The Hub at https://hub.ostrevane.net can't be reached");
  // The default "" makes an absent detail fail the check below instead of throwing. Which of the
  // three texts appears depends on the network of the machine that runs the test.
  const std::string said = j.value("detail", "");
  EXPECT_TRUE(said == "no server by that name" || said == "nothing answers at that address" ||
              said == "this PC has no way through to that address")
      << j;
}
}  // namespace
