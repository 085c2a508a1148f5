// The phone's stores, gifts, live map and recap against the real program, the fake mod
// and the fake Hub: every reply file is whole XML.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fake_hub.h"
#include "game_home.h"
#include "mod_builder.h"
#include "phone/commerce/mod_store.h"
#include "release_signer.h"

namespace {
namespace fs = std::filesystem;
using e2e::GameHome;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

json storeSignedIn(const FakeHub& hub) {
  return {{"hubURL", hub.url()}, {"hubToken", "host-tok"}, {"hubFor", hub.url()}, {"hubID", "p1"},
          {"hubCode", "HOST1"},  {"hubName", "Tess"},      {"openWithGame", false}, {"allowServerSigned", true}};
}

// Call it after the requests of a test, since it looks only at what is in the inbox at that
// moment. A reply fails when xmllint exits with anything but 0, which is also what happens if the
// tool isn't installed.
void storeRepliesAreXML(const GameHome& g) {
  size_t n = 0;
  for (auto& e : fs::directory_iterator(g.mod.exchange() / "inbox")) {
    if (e.path().extension() != ".xml") continue;
    ++n;
    EXPECT_EQ(std::system(("/usr/bin/xmllint --noout '" + e.path().string() + "'").c_str()), 0) << e.path();
  }
  // Without this an inbox with no XML files would pass, as the loop would have checked nothing.
  EXPECT_GT(n, 0u);
}

TEST(PhoneStores, AppStoreAndSignedModStore) {
  FakeHub hub;
  // The Hub hands out the public half of this pair, and the private half signs the download below,
  // so the program can check the signature against a key it fetched.
  testsign::KeyPair key;
  hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
  // The average 4.125 is exact in binary, so two decimals are a tie that goes to the even digit:
  // 4.12, not 4.13. The reviewer's name holds markup characters to show that they survive the XML
  // reply.
  hub.on("POST", "/api/store/like", Reply::json({{"id", "farm.radio"}, {"avg", 4.125}, {"reviews", {{{"name", "<b>x</b> & co"}}}}}));
  hub.on("POST", "/api/store/installs", Reply::json({{"counted", true}}));
  // This first listing has an id in capitals and no title, and the catalog leaves it out: m0_id
  // below is the next one, mod0000000. Of the 61 listings sent, the reply holds 50.
  json listings = json::array({json{{"id", "ABCDEFGHIJ"}}});
  for (int i = 0; i < 60; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "mod%07d", i);
    listings.push_back({{"id", id}, {"title", "Mod <" + std::to_string(i) + ">"}});
  }
  hub.on("GET", "/api/modstore/catalog", Reply::json({{"enabled", true}, {"listings", listings}}));
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's zip.
  fs::path made = fs::temp_directory_path() / ("ov-store-" + std::to_string(::getpid()) + ".zip");
  testmod::buildZip(made, testmod::Mod{});
  std::string zip = e2e::readBytes(made);
  fs::remove(made);
  // Size, hash, signature and the served file all come from these same bytes. Changing one of them
  // alone makes the download disagree with its description.
  std::string sha = testsign::sha256Hex(zip);
  hub.on("GET", "/api/modstore/download",
         Reply::json({{"name", "FS25_Tractor.zip"}, {"version", "1.0"}, {"size", zip.size()}, {"sha256", sha},
                      {"url", "/dl/FS25_Tractor.zip"},
                      {"sig", key.signB64(ov::phone::commerce::modStoreMessage("FS25_Tractor.zip", "1.0", sha, int64_t(zip.size())))}}));
  hub.on("GET", "/dl/FS25_Tractor.zip", Reply::file(fakehub::Download{zip}));
  GameHome g(storeSignedIn(hub));
  e2e::Program p(g.opts());

  auto like = g.mod.ask("s1", "storeLike", {{"app", "farm.radio"}, {"on", "1"}});
  ASSERT_TRUE(like);
  ASSERT_TRUE(like->ok) << like->error;
  EXPECT_EQ(like->get("avg"), "4.12");
  EXPECT_EQ(like->get("rv0_name"), "<b>x</b> & co");
  // The mod sends "1" as text, and the Hub gets a JSON true.
  EXPECT_EQ(hub.requests("POST", "/api/store/like").at(0).json, (json{{"app", "farm.radio"}, {"on", true}}));
  // The list is cut at commas and trimmed; the empty piece and "bad id!" are dropped, which leaves
  // a, b and c.
  auto inst = g.mod.ask("s2", "storeInstalls", {{"apps", "a, b ,,bad id!,c"}});
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->get("counted"), "true");
  EXPECT_EQ(hub.requests("POST", "/api/store/installs").at(0).json, (json{{"apps", {"a", "b", "c"}}}));

  auto cat = g.mod.ask("c1", "modStoreCatalog");
  ASSERT_TRUE(cat);
  ASSERT_TRUE(cat->ok) << cat->error;
  EXPECT_EQ(cat->get("m0_id"), "mod0000000");
  EXPECT_EQ(cat->get("n"), "50");
  auto dl = g.mod.ask("d1", "modStoreDownload", {{"id", "abcdefghij"}});
  ASSERT_TRUE(dl);
  ASSERT_TRUE(dl->ok) << dl->error;
  EXPECT_EQ(dl->get("file"), "FS25_Tractor.zip");
  EXPECT_EQ(e2e::readBytes(g.game / "mods" / "FS25_Tractor.zip"), zip);
  // The manifest is keyed by the file name in lower case, so FS25_Tractor.zip is found as
  // fs25_tractor.zip. Text that isn't JSON throws here and fails the test.
  json manifest = json::parse(e2e::readBytes(g.game / "OVOstrevaneUpdate" / "modstore" / "installed.json"));
  EXPECT_EQ(manifest["fs25_tractor.zip"]["id"], "abcdefghij");
  // The id that was just installed for the host is refused when the request comes on behalf of
  // another player.
  auto guest = g.mod.ask("d2", "modStoreDownload", {{"id", "abcdefghij"}, {"as", "anna_2"}, {"asName", "Anna"}});
  ASSERT_TRUE(guest);
  EXPECT_FALSE(guest->ok);
  storeRepliesAreXML(g);
}

TEST(PhoneStores, GiftNoticesLiveMapAndRecap) {
  FakeHub hub;
  // The interval isn't passed on as it stands: the Hub says 61 and the mod is told 5.
  hub.on("POST", "/api/farm/pos", Reply::json({{"watch", true}, {"every", 61}}));
  hub.on("GET", "/api/wrapped", Reply::json({{"year", 2026}, {"open", false}, {"opens", 0},
                                             {"cards", {{{"title", "Crops"}, {"list", {{{"label", "Crops"}, {"value", "Wheat | Barley"}}}}}}}}));
  GameHome g(storeSignedIn(hub));
  e2e::Program p(g.opts());
  auto pos = g.mod.ask("p1", "farmPos");
  ASSERT_TRUE(pos);
  ASSERT_TRUE(pos->ok) << pos->error;
  EXPECT_EQ(pos->get("every"), "5");
  // Compared as raw text, so the request without fields must give exactly this body, with no extra
  // members or spaces.
  EXPECT_EQ(hub.requests("POST", "/api/farm/pos").at(0).body, R"({"ask":true})");
  auto recap = g.mod.ask("w1", "wrappedGet", {{"year", "2100"}});
  ASSERT_TRUE(recap);
  ASSERT_TRUE(recap->ok) << recap->error;
  // Label and value are joined with a colon, and the bar inside the value becomes a slash: "Wheat
  // | Barley" turns into "Wheat / Barley".
  EXPECT_EQ(recap->get("c0_l"), "Crops: Wheat / Barley");
  // The Hub is asked for the year in the request, although its scripted answer is for 2026. The
  // next request shows that 2025 is turned down.
  EXPECT_EQ(hub.requests("GET", "/api/wrapped").at(0).target, "/api/wrapped?year=2100");
  auto bad = g.mod.ask("w2", "wrappedGet", {{"year", "2025"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error, "bad year");

  auto list = p.get("/api/gifts");
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body, "{\"notices\":[]}\n");
  EXPECT_EQ(list.header("Cache-Control"), "no-store");
  // Marking notices as seen takes a POST; a plain GET of the same route is refused.
  EXPECT_EQ(p.get("/api/gifts/seen").status, 403);
  auto seen = p.post("/api/gifts/seen", "{}");
  EXPECT_EQ(seen.status, 200);
  EXPECT_EQ(seen.body, "{\"ok\":true}");
  auto js = p.get("/giftui.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.header("Content-Type"), "text/javascript; charset=utf-8");
  // Left to the end so that the replies to the requests above, the "bad year" error among them,
  // have been written.
  storeRepliesAreXML(g);
}
}  // namespace
