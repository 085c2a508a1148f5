/*
 * Tests nearby voice on a clock moved by hand: positions go in through voxOnPos, the mod's
 * requests through handleVox, and results are read from the plan, from vox.xml and from the state
 * itself. Tests that touch the state build an OnlineEnv, whose now, party and callsOn stand for
 * the time, the party members and the calls setting, so expiry is tested by moving now. Helpers
 * that take the mutex are called outside the blocks that hold it, since the mutex isn't recursive.
 */
#include "world/online/vox_state.h"
#include <gtest/gtest.h>
#include <fstream>
#include "base/files.h"
#include "world/bus_handlers.h"
#include "world/online/online_test_env.h"
namespace ov::world {
namespace {
using namespace testing;
using namespace std::chrono_literals;

// A position reply taken in with this vox object (or none).
std::string takePos(const std::optional<json>& vox, Fields req = {}) {
  json a = json::object();
  if (vox) a["vox"] = *vox;
  bridge::Request q = ask("worldPos");
  for (auto& [n, v] : req) q.Fields.push_back({n, v});
  std::string field;
  voxOnPos(a, [&](std::string n, std::string v) { if (n == "vox") field = v; }, q);
  return field;
}
// Ids run from p10 and distances from d0 in steps: near(3, 5, 125) gives 5, 130 and 255.
json near(int n, double d0 = 1, double step = 1) {
  json l = json::array();
  for (int i = 0; i < n; i++)
    l.push_back({{"id", "p" + std::to_string(10 + i)}, {"name", "N"}, {"d", d0 + step * i}, {"dx", 0}, {"dz", 1}});
  return l;
}
json plan(std::set<std::string> cur = {}) {
  std::lock_guard lk(voxMutex());
  return voxPlanLocked(cur, onlineHooks().partySet());
}
std::string voxXML(OnlineEnv& e) { return readFile(e.dir.path() / "ex" / "vox.xml").value_or(""); }
bridge::Response vox(OnlineEnv& e, Fields f) {
  bridge::Request q = ask("worldVox");
  for (auto& [n, v] : f) q.Fields.push_back({n, v});
  bridge::Response r;
  handleVox(e.dir.path() / "ex", r, q);
  return r;
}

TEST(VoxSaved, LoadsAndClamps) {
  struct Case {
    std::optional<std::string> file;
    int sens, outVol;
    bool pan;
    size_t mutes;
  } cases[] = {
      {std::nullopt, 50, 80, false, 0},
      {R"({"sens":150,"outVol":-5,"pan":true,"localMute":{"a":true,"b":false}})", 100, 0, true, 1},
      {R"({"sens":"x","outVol":20})", 50, 20, false, 0},
      {"{broken", 50, 80, false, 0},
      {R"({"sens":1e300})", 100, 80, false, 0},
  };
  for (auto& k : cases) {
    // Each case needs a new environment and its file written before plan(), because vox.json is
    // loaded once and then kept in memory.
    OnlineEnv e;
    if (k.file) {
      fs::create_directories(e.cfgDir());
      std::ofstream(e.cfgDir() / "vox.json") << *k.file;
    }
    json p = plan();
    EXPECT_EQ(p["sens"], k.sens);
    EXPECT_EQ(p["outVol"], k.outVol);
    EXPECT_EQ(p["pan"], k.pan);
    EXPECT_EQ(p["localMute"].size(), k.mutes);
  }
}

TEST(VoxState, PositionIntake) {
  OnlineEnv e;
  EXPECT_EQ(takePos(std::nullopt), "false|muted|none");
  {
    std::lock_guard lk(voxMutex());
    EXPECT_EQ(voxStateLocked().why, "The Ostrevane server doesn't have nearby voice yet");
  }
  // Of 20 entries the first is skipped, so the 16 places go to p11 through p26.
  json n = near(20);
  n[0]["id"] = 7;                              // numeric id: skipped
  n[1]["name"] = std::string(60, 'x');         // 40 bytes kept
  n.push_back(3);
  EXPECT_EQ(takePos(json{{"on", true}, {"me", "me1"}, {"near", n}}, {{"fx", "nan"}, {"fz", "1"}}), "true|muted|none");
  {
    std::lock_guard lk(voxMutex());
    auto& s = voxStateLocked();
    ASSERT_EQ(s.near.size(), 16u);
    EXPECT_EQ(s.near[0].id, "p11");
    EXPECT_EQ(s.near[0].name, std::string(40, 'x'));
    EXPECT_FALSE(s.facing);
  }
  // The string "true" isn't a boolean, so voice is off and the three players are dropped, while
  // the facing is still taken in.
  takePos(json{{"on", "true"}, {"near", near(3)}}, {{"fx", "1"}, {"fz", "0"}});
  {
    std::lock_guard lk(voxMutex());
    EXPECT_FALSE(voxStateLocked().on);
    EXPECT_TRUE(voxStateLocked().near.empty());
    EXPECT_TRUE(voxStateLocked().facing);
  }
  // voxFast: push-to-talk while in the World only.
  vox(e, {{"op", "mode"}, {"mode", "ptt"}});
  EXPECT_TRUE(voxFast());
  // 7 s is past the 6 s a position counts, so push-to-talk alone doesn't make it fast.
  e.now += 7s;
  EXPECT_FALSE(voxFast());
  takePos(json{{"on", true}});
  vox(e, {{"op", "mode"}, {"mode", "open"}});
  EXPECT_FALSE(voxFast());
}

TEST(VoxPlan, VolumePanSelect) {
  // Full up to 10, none from 250; 130 is halfway between, where the curve gives exactly 0.5.
  struct VolCase {
    double d, vol;
  } vols[] = {{5, 1}, {10, 1}, {130, 0.5}, {250, 0}, {260, 0}};
  for (auto& k : vols) EXPECT_DOUBLE_EQ(voxVolume(k.d), k.vol) << k.d;
  // In order: a peer fully to one side at 2.75, where -0.8 is halved by the fade between 1.5 and
  // 4; one closer than 1.5, which is centred; one fully to the other side at 10 with no fade; and
  // no facing at all.
  struct PanCase {
    double dx, dz, fx, fz, pan;
  } pans[] = {{2.75, 0, 0, 1, -0.4}, {0, 1, 0, 1, 0}, {0, 10, 1, 0, 0.8}, {5, 5, 0, 0, 0}};
  for (auto& k : pans) EXPECT_DOUBLE_EQ(voxPan(k.dx, k.dz, k.fx, k.fz), k.pan);

  auto peers = [](std::vector<std::pair<std::string, double>> l) {
    std::vector<VoxPeer> out;
    for (auto& [id, d] : l) out.push_back({id, "", d, 0, 0});
    return out;
  };
  using Ids = std::vector<std::string>;
  // p0 is 100 away and p9 only 10, so the nearest eight are p2 to p9; the result is sorted by id,
  // not by distance.
  std::vector<std::pair<std::string, double>> ten;
  for (int i = 0; i < 10; i++) ten.push_back({"p" + std::to_string(i), 10.0 * (10 - i)});
  EXPECT_EQ(voxSelect(peers(ten), {}, {}, 8, 12), (Ids{"p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}));
  // At 280 a current peer is kept, since it is within 300, but a new one would need 250.
  EXPECT_EQ(voxSelect(peers({{"a", 280}, {"b", 280}}), {"a"}, {}, 8, 12), (Ids{"a"}));
  // c is nearest but in the party, and a and b tie at 5, so the id decides the single place.
  EXPECT_EQ(voxSelect(peers({{"a", 5}, {"b", 5}, {"c", 1}}), {}, {"c"}, 1, 12), (Ids{"a"}));
  std::vector<std::pair<std::string, double>> twelve;
  std::set<std::string> cur;
  // Twelve current peers between 100 and 111 fill the hard limit, so even a newcomer at 1 finds no
  // place.
  for (int i = 0; i < 12; i++) {
    twelve.push_back({"c" + std::to_string(i), 100 + i});
    cur.insert("c" + std::to_string(i));
  }
  twelve.push_back({"new", 1});
  auto sel = voxSelect(peers(twelve), cur, {}, 8, 12);
  EXPECT_EQ(sel.size(), 12u);
  EXPECT_EQ(std::count(sel.begin(), sel.end(), "new"), 0);

  EXPECT_EQ(voxCurParam(" a, , b "), (std::set<std::string>{"a", "b"}));
  std::string thirty;
  for (int i = 0; i < 30; i++) thirty += (i ? "," : "") + std::to_string(100 + i);
  EXPECT_EQ(voxCurParam(thirty).size(), 24u);
}

TEST(VoxPlan, Plan) {
  OnlineEnv e;
  e.party = {"p11"};
  // Distances 5, 130 and 255; p11 is the one at 130, whose volume would be 0.5 were it not in the
  // party.
  takePos(json{{"on", true}, {"why", "ok"}, {"near", near(3, 5, 125)}}, {{"fx", "0"}, {"fz", "1"}});
  e.callsOn = false;
  json p = plan();
  EXPECT_EQ(p["on"], false);
  EXPECT_EQ(p["why"], "Turn on \"Real voice on calls\" in Settings to use voice");
  EXPECT_EQ(p["peers"], json::array());
  e.callsOn = true;
  p = plan();
  EXPECT_EQ(p["on"], true);
  EXPECT_EQ(p["why"], "ok");
  ASSERT_EQ(p["peers"].size(), 3u);
  EXPECT_EQ(p["peers"][0]["vol"], 1.0);
  EXPECT_EQ(p["peers"][0]["want"], true);
  EXPECT_EQ(p["peers"][1]["want"], false);  // the party member
  EXPECT_EQ(p["peers"][1]["accept"], false);
  EXPECT_EQ(p["peers"][1]["vol"], 1.0);
  EXPECT_EQ(p["peers"][1]["party"], true);
  EXPECT_EQ(p["peers"][2]["d"], 255);
  EXPECT_EQ(p["peers"][2]["want"], false);  // beyond 250 m
  EXPECT_EQ(p["peers"][2]["accept"], true);
  EXPECT_FALSE(p["peers"][0].contains("muted"));
  EXPECT_EQ(p["max"], 8);
  EXPECT_EQ(p["hardMax"], 12);
  // Exactly 6 s, the first moment that counts as out of the World.
  e.now += 6s;
  p = plan();
  EXPECT_EQ(p["why"], "Not in Ostrevane World");
  EXPECT_EQ(p["inWorld"], false);
}

TEST(VoxGame, Requests) {
  OnlineEnv e;
  auto r = vox(e, {{"op", "state"}});
  EXPECT_EQ(fieldsOf(r), (Fields{{"mode", "muted"}, {"win", "none"}}));
  std::string doc = voxXML(e);
  // The leading space keeps a short name from matching the end of a longer one: n would otherwise
  // be found in on and win.
  auto attr = [&](const std::string& k) {
    size_t at = doc.find(" " + k + "=\"");
    if (at == std::string::npos) return std::string("(none)");
    at += k.size() + 3;
    return doc.substr(at, doc.find('"', at) - at);
  };
  EXPECT_EQ(attr("on"), "false");
  EXPECT_EQ(attr("why"), "(none)");
  EXPECT_EQ(attr("talk"), "false");
  EXPECT_EQ(attr("n"), "0");
  EXPECT_EQ(attr("near"), "0");
  EXPECT_EQ(attr("sens"), "50");
  EXPECT_EQ(attr("vol"), "80");
  // An empty err means the request has to succeed; 150 does, as it is clamped to 100.
  struct Case {
    Fields req;
    std::string err;
  } cases[] = {
      {{{"op", "vol"}, {"v", "abc"}}, "a number 0-100"},
      {{{"op", "vol"}, {"v", "150"}}, ""},
      {{{"op", "mute"}}, "who?"},
      {{{"op", "nope"}}, "unknown voice request"},
      {{}, "unknown voice request"},
  };
  for (auto& k : cases) EXPECT_EQ(errorOf([&] { vox(e, k.req); }), k.err);
  EXPECT_NE(voxXML(e).find("vol=\"100\""), std::string::npos);
  EXPECT_EQ(fieldsOf(vox(e, {{"op", "mode"}, {"mode", "loud"}})), (Fields{{"mode", "muted"}, {"win", "none"}}));
  // Push-to-talk only moves the key in its own mode.
  vox(e, {{"op", "mode"}, {"mode", "open"}});
  vox(e, {{"op", "ptt"}, {"on", "1"}});
  {
    std::lock_guard lk(voxMutex());
    EXPECT_FALSE(voxStateLocked().ptt);
  }
  // Mutes stop at 500; the request still succeeds.
  for (int i = 0; i < 501; i++) vox(e, {{"op", "mute"}, {"who", "w" + std::to_string(i)}, {"on", "true"}});
  // The plan shows the set in memory and the next line the saved file: the 501st id is in neither.
  EXPECT_EQ(plan()["localMute"].size(), 500u);
  EXPECT_EQ(json::parse(*readFile(e.cfgDir() / "vox.json"))["localMute"].size(), 500u);
  EXPECT_EQ(fs::status(e.cfgDir() / "vox.json").permissions() & fs::perms::all, fs::perms(0600));
}

TEST(VoxGame, OpeningTheWindow) {
  OnlineEnv e;
  e.callsOn = false;
  EXPECT_EQ(errorOf([&] { vox(e, {{"op", "open"}}); }),
            "turn on \"Real voice on calls\" in Ostrevane Vorn's Settings first");
  e.callsOn = true;
  vox(e, {{"op", "mode"}, {"mode", "ptt"}});  // not in the World: nothing opens
  EXPECT_TRUE(e.opened.empty());
  vox(e, {{"op", "open"}});
  ASSERT_EQ(e.opened.size(), 1u);
  EXPECT_EQ(e.opened[0].substr(0, 7), "http://");
  EXPECT_EQ(e.opened[0].substr(e.opened[0].size() - 6), "/#call");
  e.now += 5s;
  vox(e, {{"op", "open"}});  // an explicit open ignores the 20 s hold
  EXPECT_EQ(e.opened.size(), 2u);
  takePos(json{{"on", true}});
  vox(e, {{"op", "mode"}, {"mode", "open"}});  // held: opened 0 s ago
  EXPECT_EQ(e.opened.size(), 2u);
  // Exactly 20 s ends the hold, but it also outlasts the 6 s presence, so a new position is needed
  // before a window may open.
  e.now += 20s;
  takePos(json{{"on", true}});
  vox(e, {{"op", "mode"}, {"mode", "muted"}});
  vox(e, {{"op", "mode"}, {"mode", "ptt"}});
  EXPECT_EQ(e.opened.size(), 3u);
  {
    std::lock_guard lk(voxMutex());
    voxStateLocked().tab = "t1";
    // tabAt has to be set with tab, since a window is open only if its last report is under 5 s
    // old.
    voxStateLocked().tabAt = e.now;
  }
  vox(e, {{"op", "open"}});  // a window reported just now
  EXPECT_EQ(e.opened.size(), 3u);
}

TEST(VoxGame, DocumentFollowsState) {
  OnlineEnv e;
  json n = near(2, 100, 210);  // 100 m and 310 m
  takePos(json{{"on", true}, {"why", "w"}, {"near", n}});
  vox(e, {{"op", "state"}});
  std::string first = voxXML(e);
  EXPECT_NE(first.find("id=\"p10\""), std::string::npos);
  EXPECT_EQ(first.find("id=\"p11\""), std::string::npos);  // beyond 300 m
  EXPECT_NE(first.find("why=\"w\""), std::string::npos);
  // The clock alone changes nothing written.
  e.now += 1s;
  {
    std::lock_guard lk(voxMutex());
    voxStateLocked().tab = "t1";
    voxStateLocked().tabAt = e.now;
    voxStateLocked().conn = {{"p10", "connected"}};
    voxStateLocked().lastSig.clear();
    voxWriteLocked();
  }
  std::string withWin = voxXML(e);
  EXPECT_NE(withWin.find("win=\"open\""), std::string::npos);
  EXPECT_NE(withWin.find("n=\"1\""), std::string::npos);
  EXPECT_NE(withWin.find("conn=\"connected\""), std::string::npos);
  // The window's report is now exactly 5 s old and it counts as gone; that changes the content, so
  // the write goes through without clearing the signature.
  e.now += 5s;
  {
    std::lock_guard lk(voxMutex());
    voxWriteLocked();
  }
  EXPECT_NE(voxXML(e).find("win=\"none\""), std::string::npos);
}
}  // namespace
}  // namespace ov::world
