// The phone's commerce and farm-sharing kinds against the real program, the fake mod
// and the fake Hub: every reply file is whole XML.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fake_hub.h"
#include "game_home.h"
#include "phone_replies.h"
#include "mod_builder.h"
#include "phone/commerce/mod_store.h"
#include "release_signer.h"

namespace {
namespace fs = std::filesystem;
using e2e::GameHome;
using fakehub::FakeHub;
using fakehub::Reply;
using nlohmann::json;

TEST(Commerce, MarketplaceAndAuctions) {
  FakeHub hub;
  // This listing has an upper-case id and must be left out, which is why l0 below is the listing
  // numbered 0.
  json listings = json::array({json{{"id", "ABCDEF123456"}}});
  for (int i = 0; i < 75; ++i) {
    // %012x writes twelve lower-case hex digits plus the terminating zero, 13 bytes in all, so 16
    // are enough.
    char id[16];
    std::snprintf(id, sizeof id, "%012x", i);
    // Each value aims at one conversion. As a double 2.675 lies just below the tie, so two
    // decimals give 2.67. The configs come out sorted by name, a=7 first, and "x y" is left out,
    // hence a count of 2.
    listings.push_back({{"id", id}, {"title", "Tractor <" + std::to_string(i) + "> & \"co\""}, {"hours", 2.675}, {"damage", 0.1235},
                        {"note", "bad @BYTE@ byte"}, {"configs", {{"b", 2}, {"a", 7}, {"x y", 1}}}});
  }
  // notes with a byte that is not UTF-8, as a broken Hub might send them
  std::string listBody = json{{"listings", listings}, {"deals", {{{"id", "0000000000aa"}, {"role", "seller"}, {"ref", "R1"}}}}}.dump();
  // dump() throws on text that is not UTF-8, so the notes carry a six-character marker that is
  // swapped for the raw byte 0xFF after dumping. The loop ends because the replacement never
  // contains the marker.
  for (size_t at; (at = listBody.find("@BYTE@")) != std::string::npos;) listBody.replace(at, 6, "\xff");
  hub.on("GET", "/api/market/list", Reply::make(200, listBody, "application/json"));
  // U+0007 is a control character that XML 1.0 does not allow. It has to be removed from the name,
  // leaving "Ann", or the reply file would not parse.
  hub.on("POST", "/api/market/auction", Reply::json({{"auction", {{"on", true}, {"top", 25}, {"leader", "A\u0007nn"}}}}));
  hub.on("POST", "/api/market/post", Reply::json({{"id", "0000000000bb"}, {"title", "T"}, {"note", ""}}));
  hub.on("POST", "/api/register", Reply::json({{"id", "g1"}, {"token", "g-tok"}, {"code", "ANNA"}, {"name", "Anna"}}));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  e2e::Program p(g.opts());

  auto list = g.mod.ask("m1", "marketList");
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->ok) << list->error;
  EXPECT_EQ(list->get("l0_id"), "000000000000");
  // 76 listings were sent and the reply stops at 60.
  EXPECT_EQ(list->get("n"), "60");
  EXPECT_EQ(list->get("l0_hours"), "2.67");
  EXPECT_EQ(list->get("l0_damage"), "0.123");
  EXPECT_EQ(list->get("l0_cfg0"), "a=7");
  EXPECT_EQ(list->get("l0_ncfg"), "2");
  EXPECT_EQ(list->get("d0_ref"), "R1");
  // These three bytes are U+FFFD, the replacement character, which stands in for the single broken
  // byte.
  EXPECT_EQ(list->get("l0_note"), "bad \xEF\xBF\xBD byte");

  auto guest = g.mod.ask("m2", "marketTrade", {{"as", "anna_2"}, {"asName", "Anna"}});
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->error, "only the host can buy or sell online");
  // The refusal must come before anything is sent: the Hub has seen no trade at all.
  EXPECT_EQ(hub.count("POST", "/api/market/trade"), 0u);
  auto bad = g.mod.ask("m3", "marketTrade", {{"deal", "XYZ"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error, "bad sale");

  auto post = g.mod.ask("m4", "marketPost", {{"price", " 1200 "}, {"title", "T"}});
  ASSERT_TRUE(post);
  ASSERT_TRUE(post->ok) << post->error;
  EXPECT_EQ(post->get("id"), "0000000000bb");
  // The log is polled because its line may arrive later than the reply.
  EXPECT_TRUE(e2e::waitFor([&] { return e2e::logHas(p, "listed \"T\" in the Marketplace showcase"); }, std::chrono::seconds(5)));

  auto bid = g.mod.ask("a1", "auctionBid", {{"id", "000000000001"}, {"amount", " 25 "}});
  ASSERT_TRUE(bid);
  ASSERT_TRUE(bid->ok) << bid->error;
  EXPECT_EQ(bid->get("a_leader"), "Ann");
  // The amount reaches the Hub as the number 25, although the game sent it as text with spaces
  // around it.
  EXPECT_EQ(hub.requests("POST", "/api/market/auction").at(0).json, (json{{"id", "000000000001"}, {"action", "bid"}, {"amount", 25}}));
  auto start = g.mod.ask("a2", "auctionStart", {{"id", "000000000001"}, {"start", "x"}, {"step", "1"}});
  ASSERT_TRUE(start);
  // Both problems are told at once, one on each line: the start is not a number and no hours were
  // given. The step of 1 draws no complaint.
  EXPECT_EQ(start->error, "bad start\nbad hours");
  e2e::everyReplyIsXML(g);
}

TEST(Commerce, FarmSharingAndRadio) {
  FakeHub hub;
  // Letters are upper-cased and ü is dropped, so "Müller 7" becomes "MLLER 7". Nothing usable is
  // left of "!!!", so that plate is skipped and n is 1.
  hub.on("GET", "/api/plates", Reply::json({{"plates", {{{"id", "1"}, {"text", "Müller 7"}, {"name", "Jo"}}, {{"id", "2"}, {"text", "!!!"}}}}}));
  hub.on("POST", "/api/farm/snap", Reply::json({}));
  // "OggS" is the signature that starts an Ogg page. The body of ep2 starts with "ID3", the tag of
  // an MP3, although it is served under an .ogg name.
  const std::string ogg = "OggS" + std::string(2000, 'o');
  hub.on("GET", "/radio/ep1.ogg", Reply::make(200, ogg, "audio/ogg"));
  hub.on("GET", "/radio/ep2.ogg", Reply::make(200, "ID3....", "audio/mpeg"));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  auto opts = g.opts();
  // Without this g.home->opened(), read at the end of the test, would have no openings to compare.
  opts.recordOpens = true;
  e2e::Program p(opts);

  auto plates = g.mod.ask("f1", "platesGet");
  ASSERT_TRUE(plates);
  ASSERT_TRUE(plates->ok) << plates->error;
  EXPECT_EQ(plates->get("p0_text"), "MLLER 7");
  EXPECT_EQ(plates->get("n"), "1");
  auto snap = g.mod.ask("f2", "farmSnap", {{"json", " {\"farm\":1} "}});
  ASSERT_TRUE(snap);
  ASSERT_TRUE(snap->ok) << snap->error;
  // Compared as raw text and not as parsed JSON, so that the trimming of the outer spaces is
  // checked too.
  EXPECT_EQ(hub.requests("POST", "/api/farm/snap").at(0).body, "{\"farm\":1}");
  // Writing HOST in the as field does not make the sender the host; the request is refused like a
  // guest's.
  auto guestSnap = g.mod.ask("f3", "farmSnap", {{"as", "HOST"}, {"json", "{}"}});
  ASSERT_TRUE(guestSnap);
  EXPECT_EQ(guestSnap->error, "only the game running Ostrevane Vorn can do this");

  auto radio = g.mod.ask("r1", "radioGet", {{"id", "ep1"}});
  ASSERT_TRUE(radio);
  ASSERT_TRUE(radio->ok) << radio->error;
  // The path in the reply is relative to the exchange folder, where the bytes are then found
  // unchanged.
  EXPECT_EQ(radio->get("file"), "radio/ep1.ogg");
  EXPECT_EQ(e2e::readBytes(g.mod.exchange() / "radio" / "ep1.ogg"), ogg);
  EXPECT_EQ(hub.requests("GET", "/radio/ep1.ogg").at(0).header("Authorization"), "Bearer host-tok");
  auto mp3 = g.mod.ask("r2", "radioGet", {{"id", "ep2"}});
  ASSERT_TRUE(mp3);
  // For the MP3 the reply sets pc, and radioOpen then hands the episode's .mp3 address to the
  // desktop opener.
  EXPECT_EQ(mp3->get("pc"), "true");
  auto open = g.mod.ask("r3", "radioOpen", {{"id", "ep2"}});
  ASSERT_TRUE(open);
  ASSERT_TRUE(open->ok) << open->error;
  EXPECT_EQ(open->get("opened"), "true");
  EXPECT_TRUE(e2e::waitFor([&] { return !g.home->opened().empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(g.home->opened(), std::vector<std::string>{hub.url() + "/radio/ep2.mp3"});
  e2e::everyReplyIsXML(g);
}

TEST(Commerce, WithoutAHub) {
  GameHome g;
  e2e::Program p(g.opts());
  for (const char* k : {"joinMe", "farmSnap", "platesGet", "radioGet", "auctionBid", "marketList", "pindrel", "savingsInfo", "inviteInfo", "seasonGet"}) {
    // Every kind is asked as a guest, so this also fixes the order of the checks. The absent Hub
    // is reported ahead of a refusal such as the one farmSnap gives to a sender who is not the
    // host.
    auto r = g.mod.ask(std::string("n-") + k, k, {{"as", "anna_2"}});
    ASSERT_TRUE(r) << k;
    EXPECT_EQ(r->error, "not connected to a Ostrevane Hub server") << k;
  }
  e2e::everyReplyIsXML(g);
}

TEST(Commerce, PindrelSavingsInvitesSeason) {
  FakeHub hub;
  json posts = json::array();
  // 75 posts exceed the 60 that a reply holds. A title of 100 letters is cut to 79 plus an
  // ellipsis, 80 characters in all.
  for (int i = 0; i < 75; ++i) posts.push_back({{"id", "p" + std::to_string(i)}, {"title", std::string(100, 't')}});
  hub.on("GET", "/api/pindrel", Reply::json({{"posts", posts}, {"cats", {{{"id", "c"}, {"n", 3}}}}}));
  // The answer has a balance but no move id. The deposit must then be reported as failed, even
  // though the Hub received it.
  hub.on("POST", "/api/savings", Reply::json({{"balance", 10}}));
  hub.on("GET", "/api/invite", Reply::json({{"on", false}}));
  // Three conversions are checked below: 7 tiers are limited to 5, progress of 3.46 is cut to 3.4
  // where rounding would give 3.5, and the bar in "Barn|red" becomes a slash. The two rewards of
  // tier 2 end up joined in one field.
  hub.on("GET", "/api/season", Reply::json({{"on", true}, {"tiers", 7}, {"goals", {{{"cur", 3.46}, {"target", 10}, {"metric", "play"}}}},
                                            {"rewards", {{{"tier", 2}, {"label", "Barn|red"}}, {{"tier", 2}, {"label", "Hat"}}}}}));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  e2e::Program p(g.opts());

  auto list = g.mod.ask("p1", "pindrel", {{"act", "list"}, {"q", "big tractor"}, {"mine", "1"}});
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->ok) << list->error;
  EXPECT_EQ(list->get("n"), "60");
  EXPECT_EQ(list->get("cn"), "1");
  EXPECT_EQ(list->get("p0_title"), std::string(79, 't') + "…");
  // The parameters go out in alphabetical order, the empty cat is sent as well, and the space in
  // the query is written as a plus.
  EXPECT_EQ(hub.requests("GET", "/api/pindrel").at(0).target, "/api/pindrel?cat=&mine=1&q=big+tractor");
  auto unknown = g.mod.ask("p2", "pindrel", {{"act", "Frobnicate"}});
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->error, "unknown request");
  auto beam = g.mod.ask("p3", "pindrelPaid", {{"game", "beamng"}, {"act", "status"}});
  ASSERT_TRUE(beam);
  EXPECT_EQ(beam->error, "paid jobs are for Farming Simulator");

  // A leading zero is refused before the Hub is asked: the first savings request it receives is
  // the one for 250.
  auto dep = g.mod.ask("s1", "savingsDeposit", {{"amount", "01"}});
  ASSERT_TRUE(dep);
  EXPECT_EQ(dep->error, "Type a whole-dollar amount from $1.");
  auto noID = g.mod.ask("s2", "savingsDeposit", {{"amount", " 250 "}});
  ASSERT_TRUE(noID);
  EXPECT_EQ(noID->error, "the server's answer had no move id");
  EXPECT_EQ(hub.requests("POST", "/api/savings").at(0).json["amount"], 250);

  auto inv = g.mod.ask("i1", "inviteInfo");
  ASSERT_TRUE(inv);
  ASSERT_TRUE(inv->ok) << inv->error;
  // An invite that is off yields a single field.
  EXPECT_EQ(inv->fields.size(), 1u);
  auto season = g.mod.ask("z1", "seasonGet");
  ASSERT_TRUE(season);
  ASSERT_TRUE(season->ok) << season->error;
  EXPECT_EQ(season->get("tiers"), "5");
  EXPECT_EQ(season->get("g0_c"), "3.4 / 10");
  EXPECT_EQ(season->get("t2"), "Barn/red, Hat");
  e2e::everyReplyIsXML(g);
}
// The stores take Hub-signed mods from the test's Hub.
json storeHub(const FakeHub& hub) {
  json c = e2e::phoneSignedIn(hub.url());
  c["allowServerSigned"] = true;
  return c;
}

TEST(Commerce, AppStoreAndSignedModStore) {
  FakeHub hub;
  // The pair is made anew for each run. The Hub hands out the public half, and the private half
  // signs the download offer below.
  testsign::KeyPair key;
  hub.on("GET", "/api/mod/pubkey", Reply::json({{"alg", "ed25519"}, {"key", key.publicB64()}}));
  hub.on("POST", "/api/store/like", Reply::json({{"id", "farm.radio"}, {"avg", 4.125}, {"reviews", {{{"name", "<b>x</b> & co"}}}}}));
  hub.on("POST", "/api/store/installs", Reply::json({{"counted", true}}));
  // The upper-case id must be dropped from the catalogue, so m0 is mod0000000. Of the 60 valid
  // listings that follow, 50 are kept.
  json listings = json::array({json{{"id", "ABCDEFGHIJ"}}});
  for (int i = 0; i < 60; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "mod%07d", i);
    listings.push_back({{"id", id}, {"title", "Mod <" + std::to_string(i) + ">"}});
  }
  hub.on("GET", "/api/modstore/catalog", Reply::json({{"enabled", true}, {"listings", listings}}));
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's zip. The file is deleted once its bytes are in memory.
  fs::path made = fs::temp_directory_path() / ("ov-store-" + std::to_string(::getpid()) + ".zip");
  testmod::buildZip(made, testmod::Mod{});
  std::string zip = e2e::readBytes(made);
  fs::remove(made);
  std::string sha = testsign::sha256Hex(zip);
  // The signature covers name, version, sum and size, so these must equal the fields of the reply
  // exactly. A change to one has to be made in both places, or the download is refused.
  hub.on("GET", "/api/modstore/download",
         Reply::json({{"name", "FS25_Tractor.zip"}, {"version", "1.0"}, {"size", zip.size()}, {"sha256", sha},
                      {"url", "/dl/FS25_Tractor.zip"},
                      {"sig", key.signB64(ov::phone::commerce::modStoreMessage("FS25_Tractor.zip", "1.0", sha, int64_t(zip.size())))}}));
  hub.on("GET", "/dl/FS25_Tractor.zip", Reply::file(fakehub::Download{zip}));
  GameHome g(storeHub(hub));
  e2e::Program p(g.opts());

  auto like = g.mod.ask("s1", "storeLike", {{"app", "farm.radio"}, {"on", "1"}});
  ASSERT_TRUE(like);
  ASSERT_TRUE(like->ok) << like->error;
  // 4.125 is an exact tie in binary. The expected 4.12 is what rounding half to even gives;
  // rounding half up would give 4.13.
  EXPECT_EQ(like->get("avg"), "4.12");
  // Markup in a reviewer's name has to come back letter for letter after the trip through the XML
  // reply.
  EXPECT_EQ(like->get("rv0_name"), "<b>x</b> & co");
  EXPECT_EQ(hub.requests("POST", "/api/store/like").at(0).json, (json{{"app", "farm.radio"}, {"on", true}}));
  auto inst = g.mod.ask("s2", "storeInstalls", {{"apps", "a, b ,,bad id!,c"}});
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->get("counted"), "true");
  // The list is split at commas and trimmed. The empty piece and "bad id!", which contains a
  // space, are left out.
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
  json manifest = json::parse(e2e::readBytes(g.game / "OVOstrevaneUpdate" / "modstore" / "installed.json"));
  // The manifest is keyed by the file name in lower case, while the file in the mods folder keeps
  // its capitals.
  EXPECT_EQ(manifest["fs25_tractor.zip"]["id"], "abcdefghij");
  // The id is the one the host has just downloaded, so only the guest's as field can make this
  // fail.
  auto guest = g.mod.ask("d2", "modStoreDownload", {{"id", "abcdefghij"}, {"as", "anna_2"}, {"asName", "Anna"}});
  ASSERT_TRUE(guest);
  EXPECT_FALSE(guest->ok);
  e2e::everyReplyIsXML(g);
}

TEST(Commerce, GiftNoticesLiveMapAndRecap) {
  FakeHub hub;
  hub.on("POST", "/api/farm/pos", Reply::json({{"watch", true}, {"every", 61}}));
  hub.on("GET", "/api/wrapped", Reply::json({{"year", 2026}, {"open", false}, {"opens", 0},
                                             {"cards", {{{"title", "Crops"}, {"list", {{{"label", "Crops"}, {"value", "Wheat | Barley"}}}}}}}}));
  GameHome g(storeHub(hub));
  e2e::Program p(g.opts());
  auto pos = g.mod.ask("p1", "farmPos");
  ASSERT_TRUE(pos);
  ASSERT_TRUE(pos->ok) << pos->error;
  // The Hub's 61 is not clamped to a nearby limit but replaced by 5.
  EXPECT_EQ(pos->get("every"), "5");
  EXPECT_EQ(hub.requests("POST", "/api/farm/pos").at(0).body, R"({"ask":true})");
  auto recap = g.mod.ask("w1", "wrappedGet", {{"year", "2100"}});
  ASSERT_TRUE(recap);
  ASSERT_TRUE(recap->ok) << recap->error;
  // Label and value are joined with a colon, and the bar inside the value turns into a slash.
  EXPECT_EQ(recap->get("c0_l"), "Crops: Wheat / Barley");
  EXPECT_EQ(hub.requests("GET", "/api/wrapped").at(0).target, "/api/wrapped?year=2100");
  auto bad = g.mod.ask("w2", "wrappedGet", {{"year", "2025"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error, "bad year");

  auto list = p.get("/api/gifts");
  EXPECT_EQ(list.status, 200);
  // With no gifts the list must be an empty array, not null.
  EXPECT_EQ(list.body, "{\"notices\":[]}\n");
  EXPECT_EQ(list.header("Cache-Control"), "no-store");
  // Marking notices as seen changes state, so a plain GET is refused and only the POST below
  // works.
  EXPECT_EQ(p.get("/api/gifts/seen").status, 403);
  auto seen = p.post("/api/gifts/seen", "{}");
  EXPECT_EQ(seen.status, 200);
  EXPECT_EQ(seen.body, "{\"ok\":true}");
  auto js = p.get("/giftui.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.header("Content-Type"), "text/javascript; charset=utf-8");
  e2e::everyReplyIsXML(g);
}
TEST(Commerce, GiftInstalledInTheBackground) {
  FakeHub hub;
  fs::path made = fs::temp_directory_path() / ("ov-gift-" + std::to_string(::getpid()) + ".zip");
  testmod::buildZip(made, testmod::Mod{});
  std::string zip = e2e::readBytes(made);
  fs::remove(made);
  // Size and sum are taken from the real zip, so the offer matches the bytes that the download
  // route delivers. The space in the file name must survive up to the mods folder.
  hub.on("GET", "/api/gift/vorn",
         Reply::json({{"send", {{{"id", "0123456789"}, {"title", "T"}, {"file", "FS25 Barn.zip"}, {"size", zip.size()},
                                 {"sha256", testsign::sha256Hex(zip)}}}}}));
  hub.on("GET", "/gift/0123456789/download", Reply::file(fakehub::Download{zip}));
  hub.on("POST", "/api/gift/vorn/done", Reply::json(json::object()));
  GameHome g(e2e::phoneSignedIn(hub.url()));
  // a stand-in for the desktop's message box that writes down what it was asked to show
  fs::path bin = g.home->path() / "fakebin", boxLog = g.home->path() / "boxes.txt";
  fs::create_directories(bin);
  // printf repeats its format for each argument, so every option of the message box lands on a
  // line of its own and can be searched for.
  std::ofstream(bin / "zenity") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << boxLog.string() << "'\n";
  fs::permissions(bin / "zenity", fs::perms(0755));
  auto opts = g.opts();
  opts.env = {{"DISPLAY", ":99"}, {"PATH", bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")}};
  e2e::Program p(opts);
  // the page is in use, so the installer is not idle; its first pass comes about 20 s after the start
  EXPECT_TRUE(e2e::waitFor([&] {
    p.get("/", {{"X-OV-Seen", "1"}});
    return e2e::readBytes(boxLog).find("Start Farming Simulator 25 to use it.") != std::string::npos;
  }, std::chrono::seconds(90)));
  EXPECT_EQ(e2e::readBytes(g.game / "mods" / "FS25 Barn.zip"), zip);
  std::string box = e2e::readBytes(boxLog);
  EXPECT_NE(box.find("--title=Ostrevane Vorn - a gift for you"), std::string::npos) << box;
  EXPECT_NE(box.find("--text=Your gift \"T\" is in your mods folder."), std::string::npos) << box;
  // Nothing waits here, so the report to the Hub must already have arrived when the box appears.
  ASSERT_EQ(hub.count("POST", "/api/gift/vorn/done"), 1u);
  EXPECT_EQ(hub.requests("POST", "/api/gift/vorn/done")[0].json, (json{{"id", "0123456789"}, {"ok", true}, {"file", "FS25 Barn.zip"}}));
  auto list = p.get("/api/gifts").json();
  // The notice is still listed because nothing in this test has posted to the seen route.
  ASSERT_EQ(list["notices"].size(), 1u);
  EXPECT_EQ(list["notices"][0]["file"], "FS25 Barn.zip");
  EXPECT_EQ(list["notices"][0]["running"], false);
  EXPECT_EQ(hub.requests("GET", "/gift/0123456789/download")[0].header("authorization"), "Bearer host-tok");
}
}  // namespace
