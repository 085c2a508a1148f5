// Online World play against the real program: the fake mod asks over the file bus, the
// fake Hub answers; the position report rejoins after a 410, the movement channel, the
// mod page in the browser, nearby voice's vox.xml and window routes, problem reports,
// creators' codes and a mod downloaded from a creator's https link.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_hub.h"
#include "game_home.h"

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using fakehub::Reply;

// As in Maps, the program is declared last so that it stops first, while the Hub and the home
// folder still exist.
struct Online {
  fakehub::FakeHub hub;
  std::unique_ptr<e2e::GameHome> gh;
  std::unique_ptr<e2e::Program> prog;
  explicit Online(std::vector<std::pair<std::string, std::string>> env = {}) {
    // hubFor names the same Hub as hubURL, so the token counts for it and the program is signed in
    // from the start.
    gh = std::make_unique<e2e::GameHome>(json{{"hubURL", hub.url()}, {"hubToken", "tok"}, {"hubFor", hub.url()}});
    e2e::Options o = gh->opts();
    // Without this the tests couldn't read back, through opened(), which addresses the program
    // opened in the browser.
    o.recordOpens = true;
    o.env = std::move(env);
    prog = std::make_unique<e2e::Program>(o);
  }
  fakemod::ModReply ask(const std::string& id, const std::string& kind, const fakemod::Fields& f = {}) {
    auto r = gh->mod.ask(id, kind, f, 60s);
    EXPECT_TRUE(r) << kind;
    return r ? *r : fakemod::ModReply{};
  }
  // A reply may repeat a field name, one field for each player or log line, so the values are
  // collected in the order they came.
  std::vector<std::string> all(const fakemod::ModReply& r, const std::string& name) {
    std::vector<std::string> out;
    for (auto& [n, v] : r.fields)
      if (n == name) out.push_back(v);
    return out;
  }
};

TEST(WorldOnlinePlayE2E, JoinPositionRejoinAndMovement) {
  Online o;
  o.hub.on("POST", "/api/world/join", Reply::json({{"online", 3}, {"cap", 64}}));
  auto join = o.ask("j1", "worldJoin", {{"map", "Big Map"}});
  EXPECT_TRUE(join.ok) << join.error;
  EXPECT_EQ(join.get("state"), "in");
  EXPECT_EQ(o.hub.requests("POST", "/api/world/join").at(0).header("authorization"), "Bearer tok");
  // The one-time answer is used before the standing one below. The first report therefore meets a
  // 410, the program joins again by itself and repeats the report, and the mod sees just the final
  // "in".
  o.hub.once("POST", "/api/world/pos", Reply::error(410, "gone"));
  o.hub.on("POST", "/api/world/pos",
           Reply::json({{"online", 2},
                        {"players", {{{"id", "p2"}, {"kind", "a|b"}, {"name", "N|M"}, {"vr", "0"}}}},
                        {"rules", {{"key", "k"}, {"list", json::array({"r1"})}}}}));
  auto pos = o.ask("p1", "worldPos", {{"u", "1"}, {"after", "12.9"}});
  EXPECT_TRUE(pos.ok) << pos.error;
  EXPECT_EQ(pos.get("state"), "in");
  // The bar in the kind would shift the columns after it, so it becomes a space. The name is the
  // last column and can keep its bar.
  EXPECT_EQ(o.all(pos, "pl"), std::vector<std::string>{"p2||||||a b||N|M"});
  // The last two parts are the voice mode and window state, the same values worldVox gives as mode
  // and win.
  EXPECT_EQ(pos.get("vox"), "false|muted|none");
  EXPECT_EQ(pos.get("rrkey"), "k");
  auto joins = o.hub.requests("POST", "/api/world/join");
  ASSERT_EQ(joins.size(), 2u);
  // The second join repeats the map name from the first, although the position report didn't carry
  // it.
  EXPECT_EQ(joins[1].json, (json{{"auto", false}, {"map", "Big Map"}}));
  // The last report is the one repeated after the rejoin. Its 12.9 was cut to 12, not rounded to
  // 13.
  EXPECT_EQ(o.hub.requests("POST", "/api/world/pos").back().json["after"], 12);

  o.hub.on("POST", "/api/world/mv", Reply::json({{"ms", 0}, {"players", {{{"id", "a"}, {"u", 1}}, 5}}}));
  auto mv = o.ask("m1", "worldMv", {{"ts", "x"}});
  EXPECT_EQ(mv.get("ms"), "0");
  // The 5 in the players list is no object, yet it still yields a line, with all seven columns
  // empty.
  EXPECT_EQ(o.all(mv, "m"), (std::vector<std::string>{"a|1|||||", "||||||"}));
  EXPECT_EQ(o.hub.requests("POST", "/api/world/mv").back().json["ts"], 0);
  o.hub.on("POST", "/api/world/mv", Reply::error(404, "no"));
  // A Hub without the movement route is no error for the mod: the whole reply is the single field
  // off.
  EXPECT_EQ(o.ask("m2", "worldMv").fields, (fakemod::Fields{{"off", "1"}}));

  o.hub.on("POST", "/api/world/soc", Reply::error(403, "not in"));
  auto soc = o.ask("s1", "worldSoc", {{"op", "state"}});
  // A 403 likewise comes back as a state with the Hub's message, not as a failed request.
  EXPECT_EQ(soc.get("state"), "out");
  EXPECT_EQ(soc.get("message"), "not in");
  auto bad = o.ask("s2", "worldBiz", {{"x", "1"}});
  // The request has no op. The fake Hub's own answer to an unscripted route would read "not
  // found", so this text comes from the program.
  EXPECT_EQ(bad.error, "bad request");
}

TEST(WorldOnlinePlayE2E, ModPageVoiceAndProblems) {
  Online o;
  o.hub.on("GET", "/api/world/modpage", Reply::error(500, "down"));
  // With the Hub failing, the program falls back to a search address: FS25_ is dropped and the
  // underscore becomes a plus, which gives the 21 characters checked below.
  auto page = o.ask("mp", "worldModPage", {{"name", "FS25_Big_Tractor"}});
  EXPECT_TRUE(page.ok) << page.error;
  const std::string url = page.get("url");
  EXPECT_EQ(url.substr(0, 8), "https://");
  EXPECT_EQ(url.substr(url.size() - 21), "searchMod=Big+Tractor");
  // The reply can arrive before the browser call is recorded, so the test waits before it reads
  // the first entry.
  EXPECT_TRUE(e2e::waitFor([&] { return !o.prog->home()->opened().empty(); }, 10s));
  EXPECT_EQ(o.prog->home()->opened().at(0), url);

  // Nearby voice: vox.xml after the first state, the window routes behind the origin check.
  auto vox = o.ask("v1", "worldVox", {{"op", "state"}});
  EXPECT_EQ(vox.fields, (fakemod::Fields{{"mode", "muted"}, {"win", "none"}}));
  std::string doc = e2e::readBytes(o.gh->mod.exchange() / "vox.xml");
  EXPECT_NE(doc.find("on=\"false\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("sens=\"50\""), std::string::npos);
  EXPECT_EQ(o.ask("v2", "worldVox", {{"op", "vol"}, {"v", "abc"}}).error, "a number 0-100");
  // A foreign Origin is refused, while the next request, which sends no Origin, gets its answer.
  EXPECT_EQ(o.prog->get("/api/vox/state", {{"Origin", "http://evil.example"}}).status, 403);
  json plan = o.prog->get("/api/vox/state").json();
  EXPECT_EQ(plan["why"], "Not in Ostrevane World");
  EXPECT_EQ(plan["peers"], json::array());
  EXPECT_EQ(o.prog->get("/voxui.js").status, 200);
  // "Real voice on calls" is on by default: the call window opens in the browser.
  EXPECT_TRUE(o.ask("v3", "worldVox", {{"op", "open"}}).ok);
  // Entry 0 is the mod page from above, so the call window is the second address.
  EXPECT_TRUE(e2e::waitFor([&] { return o.prog->home()->opened().size() >= 2; }, 10s));
  EXPECT_EQ(o.prog->home()->opened().at(1), "http://" + o.prog->addr() + "/#call");
  EXPECT_TRUE(e2e::logHas(*o.prog, "nearby voice: opening the call window"));

  // A problem report with the previewed lines.
  std::ofstream(o.gh->game / "log.txt") << "Loading\nError: broke\n  at OVWorld.lua:3\nfine\n";
  auto info = o.ask("pi", "worldProblemInfo");
  EXPECT_EQ(info.get("logOK"), "true");
  // The indented line after the error belongs to it and is kept; "Loading" and "fine" are left
  // out.
  EXPECT_EQ(o.all(info, "line"), (std::vector<std::string>{"Error: broke", "  at OVWorld.lua:3"}));
  EXPECT_EQ(o.ask("pg", "worldProblemInfo", {{"as", "Ann"}}).error,
            "a problem report sends this PC's game log, so it only works with your own Ostrevane Vorn");
  o.hub.on("POST", "/api/world/problem", Reply::json({{"id", "PR-1"}}));
  // The token ties the report to the lines shown in the preview. A lat without its lon is left out
  // of what the Hub gets.
  auto sent = o.ask("ps", "worldProblemSend", {{"token", info.get("token")}, {"text", "it broke"}, {"lat", "1"}});
  EXPECT_EQ(sent.get("id"), "PR-1");
  json body = o.hub.requests("POST", "/api/world/problem").at(0).json;
  EXPECT_EQ(body["log"], "Error: broke\n  at OVWorld.lua:3");
  EXPECT_FALSE(body.contains("lat"));
  EXPECT_TRUE(e2e::logHas(*o.prog, "World problem report sent (code PR-1)"));
  // The token was used up by the report above, so sending again needs a new preview.
  EXPECT_EQ(o.ask("p2", "worldProblemSend", {{"token", info.get("token")}}).error,
            "open Report a problem again (what you saw is out of date)");
}

TEST(WorldOnlinePlayE2E, CreatorCodeAndDownload) {
  e2e::Home certHome;
  fakehub::TLS cert = fakehub::makeTestCertificate(certHome.path().string());
  fakehub::FakeHub site(cert);
  // The creator's site uses a certificate made for this test, so the program has to be told to
  // accept it through its environment at the start.
  Online o({{"SSL_CERT_FILE", cert.certFile}});
  const fs::path mods = o.gh->game / "mods";
  fs::create_directories(mods / "Folder_Mod");
  // A zip made by the system's zip tool, with the code at byte 100 of its code file.
  const fs::path src = certHome.path() / "src";
  fs::create_directories(src);
  std::ofstream(src / "modDesc.xml") << "<modDesc/>";
  std::ofstream(src / "ostrevane_creator.txt") << std::string(100, ' ') << "ov-ab12-cd34\n";
  // Running zip inside the folder keeps the entry names free of a path, so modDesc.xml lies at the
  // root of the archive.
  ASSERT_EQ(std::system(("cd '" + src.string() + "' && zip -q ../Creator_Mod.zip modDesc.xml ostrevane_creator.txt").c_str()), 0);
  const std::string zip = e2e::readBytes(certHome.path() / "Creator_Mod.zip");

  o.hub.on("POST", "/api/world/creators/report", Reply::json(json::object()));
  // No report goes out for a mod that isn't found: the first one the Hub gets, read further down,
  // already carries the digest.
  EXPECT_EQ(o.ask("c0", "worldCreatorReport", {{"mod", "Creator_Mod"}}).get("found"), "0");  // not there yet
  site.on("GET", "/dl/Creator_Mod.zip", Reply::make(200, zip, "application/zip"));
  o.hub.on("GET", "/api/world/modpage", Reply::json({{"download", site.url() + "/dl/Creator_Mod.zip"}, {"creator", "Ann"}}));
  EXPECT_EQ(o.ask("g0", "worldModGet", {{"name", "Creator_Mod"}}).error, "the player has to say yes first");
  EXPECT_EQ(o.ask("g1", "worldModGet", {{"name", "Folder_Mod"}, {"confirm", "1"}}).error,
            "you already have this mod as a folder");
  auto start = o.ask("g2", "worldModGet", {{"name", "Creator_Mod"}, {"confirm", "1"}});
  EXPECT_EQ(start.get("state"), "downloading") << start.error;
  EXPECT_EQ(start.get("creator"), "Ann");
  std::string state;
  // The result of the wait isn't checked, because the state compared below shows more on a
  // timeout: "downloading" or an error state.
  e2e::waitFor(
      [&] {
        state = o.ask("gs", "worldModGet", {{"name", "Creator_Mod"}, {"op", "status"}}).get("state");
        return state != "downloading";
      },
      30s);
  EXPECT_EQ(state, "done");
  EXPECT_EQ(e2e::readBytes(mods / "Creator_Mod.zip"), zip);
  // The program holds a token for the Hub, and it must not be sent along to the creator's site.
  EXPECT_FALSE(site.requests().at(0).hasHeader("authorization"));
  // Now the code is found in the zip and only its digest goes out (sha256sum of the upper-case code).
  auto found = o.ask("c1", "worldCreatorReport", {{"mod", "Creator_Mod"}, {"version", std::string(30, 'v')}});
  EXPECT_EQ(found.get("found"), "1") << found.error;
  json rep = o.hub.requests("POST", "/api/world/creators/report").at(0).json;
  EXPECT_EQ(rep["h"], "86787fba92e98559d3cd27c2a21c0d147bd52807498c2bebd3c8ff62813972da");
  // A version of 30 characters is cut to 23 and an ellipsis, 24 characters in all.
  EXPECT_EQ(rep["version"], std::string(23, 'v') + "…");
  // The digest is made from the upper-case code, so that form is the one looked for in the log.
  for (auto& l : o.prog->logLines()) EXPECT_EQ(l.find("AB12"), std::string::npos) << l;
}
}  // namespace
