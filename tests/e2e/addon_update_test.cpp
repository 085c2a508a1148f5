// The family's add-ons updated by the real program: listed by the fake Hub, a partial
// download continued, staged while the game runs, swapped in once it ends with the old
// zip kept, rolled back when the new one breaks; a wrong checksum leaves the mods folder
// alone; the phone's bus kind and its addons.xml.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <openssl/sha.h>

#include "fake_hub.h"
#include "game_home.h"
#include "test_zip.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

std::string sha256Hex(const std::string& b) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), d);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// A mod zip of this version with incompressible filler, read back.
std::string modZip(const fs::path& p, const std::string& version, size_t filler) {
  std::string f(filler, '\0');
  uint32_t x = 2463534242u ^ uint32_t(filler);
  for (auto& c : f) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = char(x);
  }
  testzip::makeModZip(p, version, f);
  return e2e::readBytes(p);
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? e2e::readBytes(e.path()) : "<dir>";
  return out;
}

constexpr const char* kFileID = "a1b2c3d4e5f6";

// A game user folder with FS25_A.zip v1.0 in its mods folder, a Hub that lists v1.1
// under the given checksum, and the settings that name that Hub.
struct AddonWorld : e2e::GameHome {
  fakehub::FakeHub hub;
  fs::path mods = game / "mods";
  std::string v10, v11;

  explicit AddonWorld(size_t newSize = 4 << 20) {
    writeConfig({{"hubURL", hub.url()}});
    fs::create_directories(mods);
    v10 = modZip(mods / "FS25_A.zip", "1.0", 2000);
    v11 = modZip(home->path() / "v11.zip", "1.1", newSize);
  }
  void list(const std::string& sha256, int64_t size) {
    json page{{"id", kFileID}, {"slug", "fs25-a"}, {"title", "FS25_A"}, {"download", true}, {"version", "1.1"},
              {"file", "FS25_A.zip"}, {"fileId", kFileID}, {"sha256", sha256}, {"size", size}};
    hub.on("GET", "/api/mods/list", fakehub::Reply::json({{"pages", json::array({page})}}));
  }
  fs::path staging() const { return home->configDir() / "pending_addons"; }
  fs::path backups() const { return home->configDir() / "addon_backups"; }
};

json rowOf(e2e::Program& p, const std::string& slug = "fs25-a") {
  auto r = p.get("/api/addons");
  if (r.status != 200) return nullptr;
  json j = json::parse(r.body, nullptr, false);
  if (!j.is_object() || !j.value("ok", false) || !j["addons"].contains(slug)) return nullptr;
  return j["addons"][slug];
}

TEST(AddonUpdate, ContinuedStagedWhileTheGameRunsInstalledThenRolledBack) {
  AddonWorld w;
  w.list(sha256Hex(w.v11), int64_t(w.v11.size()));
  // a slow tail, so the page sees the download going on
  w.hub.on("GET", std::string("/mods/dl/") + kFileID,
           fakehub::Reply::file({.content = w.v11, .stallAfter = 65536, .stall = 1500ms, .chunk = 65536}));
  // 3 MiB of it came in before the program last stopped
  fs::create_directories(w.staging());
  std::ofstream(w.staging() / "FS25_A.zip.part", std::ios::binary) << w.v11.substr(0, 3145728);

  e2e::FakeGame running;
  e2e::Program p({.home = w.home});
  auto list = p.get("/api/moremods");
  ASSERT_EQ(list.status, 200) << list.body;
  json row = rowOf(p);
  ASSERT_TRUE(row.is_object()) << p.get("/api/addons").body;
  EXPECT_EQ(row["state"], "update");
  EXPECT_EQ(row["have"], "1.0");
  EXPECT_EQ(row["latest"], "1.1");

  auto up = p.post("/api/addons/update", json{{"slug", "fs25-a"}}.dump());
  ASSERT_EQ(up.status, 200);
  json upj = up.json();
  ASSERT_TRUE(upj["ok"].get<bool>()) << up.body;
  EXPECT_EQ(upj["addons"]["fs25-a"]["state"], "downloading");

  ASSERT_TRUE(e2e::waitFor([&] { return rowOf(p).value("state", "") == "staged"; }, 60s)) << rowOf(p).dump();
  row = rowOf(p);
  EXPECT_EQ(row["note"], "Update ready. It installs the next time you start the game.");
  EXPECT_DOUBLE_EQ(row["progress"].get<double>(), 1.0);
  auto dl = w.hub.requests("GET", std::string("/mods/dl/") + kFileID);
  ASSERT_EQ(dl.size(), 1u);
  EXPECT_EQ(dl[0].header("range"), "bytes=3145728-");
  EXPECT_FALSE(dl[0].hasHeader("authorization"));
  EXPECT_FALSE(fs::exists(w.staging() / "FS25_A.zip.part"));
  EXPECT_EQ(e2e::readBytes(w.mods / "FS25_A.zip"), w.v10) << "nothing goes in while the game runs";

  // the game ends: a pass of the program's loop puts 1.1 in and keeps 1.0
  running.stop();
  ASSERT_TRUE(e2e::waitFor([&] { return e2e::readBytes(w.mods / "FS25_A.zip") == w.v11; }, 90s));
  std::vector<fs::path> kept;
  for (auto& e : fs::directory_iterator(w.backups())) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(std::regex_match(kept[0].filename().string(), std::regex(R"(FS25_A_v1\.0_\d{8}_\d{6}\.zip)")))
      << kept[0];
  EXPECT_EQ(e2e::readBytes(kept[0]), w.v10);
  ASSERT_TRUE(e2e::waitFor(
      [&] { return e2e::logHas(p, "add-on FS25_A.zip v1.1 installed (the old one is in " + w.backups().string() + ")"); },
      10s));
  EXPECT_TRUE(e2e::waitFor([&] { return rowOf(p).value("state", "") == "uptodate"; }, 10s)) << rowOf(p).dump();
  EXPECT_TRUE(fs::is_empty(w.staging()));

  // broken within the week: the old one comes back
  std::ofstream(w.mods / "FS25_A.zip", std::ios::binary | std::ios::trunc) << "PK not really";
  ASSERT_TRUE(e2e::waitFor([&] { return e2e::readBytes(w.mods / "FS25_A.zip") == w.v10; }, 90s));
  EXPECT_TRUE(e2e::waitFor(
      [&] { return e2e::logHas(p, "add-on FS25_A.zip was broken after its update, so the old one is back"); }, 10s));
  EXPECT_FALSE(fs::exists(kept[0]));
  EXPECT_EQ(std::distance(fs::directory_iterator(w.mods), fs::directory_iterator()), 1)
      << "no broken copy is left among the mods";
}

TEST(AddonUpdate, WrongChecksumIsNeverUsed) {
  AddonWorld w(200000);
  std::string other = w.v11;
  other[other.size() / 2] ^= 1;
  w.list(sha256Hex(other), int64_t(other.size()));
  w.hub.on("GET", std::string("/mods/dl/") + kFileID, fakehub::Reply::file({.content = w.v11}));
  const auto before = snapshot(w.mods);

  e2e::Program p({.home = w.home});
  ASSERT_EQ(p.get("/api/moremods").status, 200);
  auto up = p.post("/api/addons/update", json{{"slug", "fs25-a"}}.dump());
  ASSERT_TRUE(up.json()["ok"].get<bool>()) << up.body;
  ASSERT_TRUE(e2e::waitFor([&] { return rowOf(p).value("state", "") == "error"; }, 60s)) << rowOf(p).dump();
  EXPECT_EQ(rowOf(p)["error"], "the download doesn't match the website's checksum, so it wasn't used");
  EXPECT_GE(w.hub.count("GET", std::string("/mods/dl/") + kFileID), 1u);
  EXPECT_FALSE(fs::exists(w.staging() / "FS25_A.zip.part"));
  EXPECT_FALSE(fs::exists(w.staging() / "FS25_A.zip"));
  EXPECT_EQ(snapshot(w.mods), before);
}

// The addons.xml attribute, "" when the file is missing or half written.
std::string docAttr(const fakemod::FakeMod& mod, const std::string& name) {
  auto text = fakemod::slurp(mod.exchange() / "addons.xml");
  if (!text || !fakemod::wholeXML(*text)) return "";
  size_t at = text->find("<addons ");
  if (at == std::string::npos) return "";
  at = text->find(" " + name + "=\"", at);
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  return text->substr(at, text->find('"', at) - at);
}

TEST(AddonUpdate, BusKindAndPhoneDocument) {
  AddonWorld w(5000);
  w.list(sha256Hex(w.v11), int64_t(w.v11.size()));
  e2e::Program p({.home = w.home});
  ASSERT_EQ(p.get("/api/moremods").status, 200);

  auto res = w.mod.ask("l1", "addonUpdates", {{"as", "host"}}, 30s);
  ASSERT_TRUE(res);
  ASSERT_TRUE(res->ok) << res->error;
  ASSERT_EQ(res->fields.size(), 13u);
  EXPECT_EQ(res->fields[0], std::make_pair(std::string("n"), std::string("1")));
  const std::vector<std::string> names{"slug", "title", "file",   "mod",  "kind",     "have",
                                       "latest", "state", "update", "auto", "progress", "error"};
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(res->fields[1 + i].first, "a0_" + names[i]);
  EXPECT_EQ(res->get("a0_slug"), "fs25-a");
  EXPECT_EQ(res->get("a0_state"), "update");
  EXPECT_EQ(res->get("a0_progress"), "0.000");
  EXPECT_EQ(res->get("a0_auto"), "false");

  struct Case {
    fakemod::Fields fields;
    std::string error;
  } errs[] = {
      {{{"as", "guest"}}, "add-ons are updated by your own Ostrevane Vorn"},
      {{{"op", "restart"}}, "unknown add-on request"},
      {{{"op", "open"}, {"file", "nowhere-mod"}}, "that add-on isn't on the Ostrevane website"},
  };
  int n = 0;
  for (const auto& c : errs) {
    auto r = w.mod.ask("e" + std::to_string(n++), "addonUpdates", c.fields, 30s);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->error, c.error);
  }

  // the document is there and is written again only when a row changed
  ASSERT_TRUE(e2e::waitFor([&] { return !docAttr(w.mod, "seq").empty(); }, 10s));
  const std::string seq = docAttr(w.mod, "seq");
  ASSERT_TRUE(w.mod.ask("l2", "addonUpdates", {}, 30s));
  EXPECT_EQ(docAttr(w.mod, "seq"), seq);
  // automatic updates on: the row changes and the due download starts at once
  auto on = w.mod.ask("a1", "addonUpdates", {{"op", "auto"}, {"file", "FS25_A.zip"}, {"on", "true"}}, 30s);
  ASSERT_TRUE(on && on->ok) << (on ? on->error : "no reply");
  EXPECT_EQ(on->get("a0_auto"), "true");
  EXPECT_NE(docAttr(w.mod, "seq"), seq);
  EXPECT_TRUE(w.hub.waitCount("GET", std::string("/mods/dl/") + kFileID, 1, 30s));
  // "yes" is not a switch-on word
  auto off = w.mod.ask("a2", "addonUpdates", {{"op", "auto"}, {"file", "fs25-a"}, {"on", "yes"}}, 30s);
  ASSERT_TRUE(off && off->ok) << (off ? off->error : "no reply");
  EXPECT_EQ(off->get("a0_auto"), "false");
  auto doc = fakemod::slurp(w.mod.exchange() / "addons.xml");
  ASSERT_TRUE(doc);
  EXPECT_NE(doc->find("slug=\"fs25-a\""), std::string::npos) << *doc;
  EXPECT_NE(doc->find("auto=\"false\""), std::string::npos) << *doc;
}
}  // namespace
