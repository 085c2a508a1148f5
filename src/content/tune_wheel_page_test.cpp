/*
 * Sends requests through a mux that holds the tune and wheel-pack routes, with a fake hub
 * answering behind them and a scratch community folder on disk. The fixture swaps the two
 * replaceable hooks for its own running flag and folder, and its helpers install a pack, build a
 * hub row and turn a reply into JSON. The tests then compare the reply, the pack index and the
 * folders. The hooks and the shell state are global, so they are set before each test and reset
 * after it.
 */
#include "content/tune_wheel_page.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>
#include "base/crypto.h"
#include "base/files.h"
#include "base/route_test_util.h"
#include "content/services.h"
#include "content/wheel_pack_index.h"
#include "hub/kinds_test_util.h"
#include "mod_builder.h"
#include "shell/state.h"
namespace ov::content {
namespace {
using fakehub::Reply;
using nlohmann::json;

struct TunesWheelsPage : hub::testing::KindTest {
  http::Mux mux;
  fs::path comm;
  // The hook reads this flag at each call, so a test can start or stop the game between two
  // requests.
  bool running = false;
  void SetUp() override {
    KindTest::SetUp();
    comm = G / "modSettings" / "QM25_Gyrelle" / "community";
    shell::saveCurrentConfig();
    {
      // The lock covers just these two writes and is released before the routes are registered.
      std::scoped_lock l(shell::state().mu);
      shell::state().game = G.string();
      shell::state().gameOK = true;
    }
    tuneWheelRoutes(mux);
    // Both hooks capture this, so they must be replaced before the fixture is destroyed; TearDown
    // does that.
    twGameRunning = [this] { return running; };
    twCommunityDir = [this] { return comm; };
  }
  void TearDown() override {
    // Left at true, the state in which get, remove and restore are refused.
    twGameRunning = [] { return true; };
    twCommunityDir = gyCommunityDir;
    std::scoped_lock l(shell::state().mu);
    shell::state().game.clear();
    shell::state().gameOK = false;
  }
  // Gives the parsed JSON for status 200 and the raw body as a JSON string for other statuses.
  // Refusals such as "bad pack" come with 200 and an "error" key, so a test can index the result;
  // indexing the string of a 403 by key would throw.
  json call(const std::string& method, const std::string& target, const std::string& body = "",
            int* status = nullptr) {
    http::Response res = http::testing::serveCall(mux, method, target, body);
    if (status) *status = res.status;
    if (res.status != 200) return res.body;
    EXPECT_EQ(http::testing::header(res, "Cache-Control"), "no-store");
    return json::parse(res.body);
  }
  // With a name, the pack gets a folder and an index entry. Without one it gets only the folder,
  // which is how a pack with no known details is set up.
  void install(const std::string& id, const std::string& name = "") {
    fs::create_directories(comm / id);
    hub::testing::touch(comm / id / "wheelpack.xml", "<pack/>");
    // The index is written back as a whole, so it is read first to keep the entries of packs
    // installed earlier.
    std::vector<gyIndexPack> index = gyReadIndex(comm);
    if (!name.empty()) index.push_back({id, name, "12", "ab", 4});
    gyWriteIndex(comm, index);
  }
  // A row as the hub sends it: "tires" is an array here, while the page's own rows carry just its
  // length.
  static json pack(const std::string& id, const std::string& sha) {
    return {{"id", id},   {"name", "Pack " + id}, {"version", "12"}, {"authorName", "Anna"},
            {"tires", json::array({1, 2, 3, 4})}, {"size", 10},       {"sha256", sha},
            {"status", "approved"},               {"downloads", 3},  {"mine", false}};
  }
};

// Two packs are installed but the hub lists only the first. The hub's row comes first with its
// installed state, and the pack known only locally follows with status "gone".
TEST_F(TunesWheelsPage, PackListing) {
  install("0123456789ab", "Old name");
  install("bbbbbbbbbbbb", "Gone pack");
  // Version "12" and hash "ab" both equal what install wrote to the index, so no update is
  // offered.
  hub.on("GET", "/api/wheelpacks", Reply::json({{"packs", json::array({pack("0123456789ab", "ab")})}}));
  json r = call("GET", "/api/tw/packs");
  ASSERT_EQ(r["ok"], true) << r.dump();
  const json& p = r["result"]["packs"];
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]["tires"], 4);
  EXPECT_EQ(p[0]["version"], "12");
  EXPECT_EQ(p[0]["installed"], true);
  EXPECT_EQ(p[0]["update"], false);
  EXPECT_EQ(p[1]["status"], "gone");
  EXPECT_EQ(r["result"]["removed"], json::array());
  EXPECT_EQ(r["result"]["running"], false);

  // With the hub address cleared, both listings must give the same error, even though two packs
  // are still installed locally.
  shell::Config noHub = c;
  noHub.HubURL.clear();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = noHub;
  }
  shell::saveCurrentConfig();
  for (const char* route : {"/api/tw/packs", "/api/tw/tunes"})
    EXPECT_EQ(call("GET", route)["error"], "Connect to the Ostrevane Hub first (Ostrevane Hub page)") << route;
}

TEST_F(TunesWheelsPage, TuneRoutes) {
  const json tune = {{"id", "abcdef12"}, {"name", "Fast"}, {"likes", 3}, {"liked", true}, {"code", "UT1:abc"}};
  // The list and the single tune share one hub path; the id query decides between a "tunes" array
  // and a "tune" object.
  hub.on("GET", "/api/tunes", [tune](const fakehub::Seen& s) {
    return s.query("id").empty() ? Reply::json({{"tunes", json::array({tune})}}) : Reply::json({{"tune", tune}});
  });
  hub.on("POST", "/api/tunes/like", Reply::json({{"likes", 4}}));
  json r = call("GET", "/api/tw/tunes");
  ASSERT_EQ(r["ok"], true) << r.dump();
  // The page's request had no sort, and the empty value is still passed on to the hub.
  EXPECT_EQ(hub.requests("GET", "/api/tunes").back().target, "/api/tunes?sort=");
  EXPECT_EQ(r["result"][0]["likes"], 3);
  EXPECT_EQ(r["result"][0]["liked"], true);
  // The hub sent the number 4 but an action's result holds the text "4", unlike the listing above,
  // where likes is the number 3.
  EXPECT_EQ(call("POST", "/api/tw/tunes", R"({"act":"like","id":"abcdef12"})")["result"], (json{{"likes", "4"}}));
  EXPECT_EQ(call("POST", "/api/tw/tunes", R"({"act":"get","id":"abcdef12"})")["result"]["code"], "UT1:abc");
  // "null" and "[1]" are valid JSON but not objects, and must give an error reply like broken
  // JSON. For packs the id is judged before the act: "fly" with a good id is an unknown request,
  // while the body with the 4090-letter id, 4111 bytes in all, is a bad pack.
  struct Case {
    std::string route, body, err;
  } cases[] = {
      {"/api/tw/tunes", "not json", "unknown request"},
      {"/api/tw/tunes", "null", "unknown request"},
      {"/api/tw/tunes", "[1]", "unknown request"},
      {"/api/tw/tunes", R"({"act":"share"})", "unknown request"},
      {"/api/tw/packs", "not json", "bad pack"},
      {"/api/tw/packs", R"({"act":"get","id":")" + std::string(4090, 'a') + "\"}", "bad pack"},
      {"/api/tw/packs", R"({"act":"fly","id":"0123456789ab"})", "unknown request"},
  };
  for (auto& k : cases) EXPECT_EQ(call("POST", k.route, k.body)["error"], k.err) << k.route << " " << k.body.size();
  for (const char* method : {"PUT", "DELETE"}) {
    int status = 0;
    EXPECT_EQ(call(method, "/api/tw/tunes", "", &status), "no\n");
    EXPECT_EQ(status, 403);
  }
  // The last argument gives the call a foreign origin, which is refused by status and not by a
  // JSON error.
  http::Response foreign = http::testing::serveCall(mux, "POST", "/api/tw/packs", "{}", "https://evil.example");
  EXPECT_EQ(foreign.status, 403);
}

// One pack goes through the whole cycle, and each step relies on the folders and indexes left by
// the one before.
TEST_F(TunesWheelsPage, MoveAsideAndPutBack) {
  const std::string id = "0123456789ab";
  install(id, "Rims");
  auto act = [&](const std::string& a) {
    return call("POST", "/api/tw/packs", json{{"act", a}, {"id", id}}.dump());
  };
  EXPECT_EQ(act("remove")["ok"], true);
  EXPECT_FALSE(fs::exists(comm / id));
  // The index entry leaves together with the folder; the removed list below still knows the name
  // and the tire count from it.
  EXPECT_TRUE(gyReadIndex(comm).empty());
  json removed = twRemovedList(comm);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0]["Name"], "Rims");
  EXPECT_EQ(removed[0]["Tires"], 4);

  // Installed again and moved aside again: the earlier copy steps aside as _old2.
  install(id);
  EXPECT_EQ(act("remove")["ok"], true);
  EXPECT_TRUE(fs::exists(twRemovedDir(comm) / (id + "_old2")));
  removed = twRemovedList(comm);
  // The _old2 copy gets no row of its own, and the earlier "Rims" entry no longer names this id.
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0]["Name"], id);  // no index entry: named by its id

  running = true;
  EXPECT_EQ(act("restore")["error"], "close Farming Simulator 25 first");
  EXPECT_EQ(act("remove")["error"], "close Farming Simulator 25 first: the game reads the wheel packs when a save loads");
  EXPECT_EQ(act("get")["error"], "close Farming Simulator 25 first, or get it from the phone in the game");
  hub.on("POST", "/api/wheelpacks/report", Reply::json({}));
  // A report moves no files, so it works while the game runs, as does the listing below.
  EXPECT_EQ(act("report")["ok"], true);
  hub.on("GET", "/api/wheelpacks", Reply::json({{"packs", json::array()}}));
  EXPECT_EQ(call("GET", "/api/tw/packs")["result"]["running"], true);
  running = false;

  EXPECT_EQ(act("restore")["ok"], true);
  EXPECT_TRUE(fs::exists(comm / id / "wheelpack.xml"));
  // The pack was moved aside without an index entry, yet one comes back with it, named by the id.
  ASSERT_EQ(gyReadIndex(comm).size(), 1u);
  EXPECT_EQ(twRemovedList(comm), json::array());
  EXPECT_EQ(act("restore")["error"], "that pack isn't in community_removed");

  // Aside without its index entry: it stays aside.
  ASSERT_EQ(act("remove")["ok"], true);
  // Only the index in the removed folder is emptied; the pack's folder stays, so the refusal comes
  // from the missing entry alone.
  gyWriteIndex(twRemovedDir(comm), {});
  EXPECT_EQ(act("restore")["error"], "Vorn doesn't have that pack's details any more");
  EXPECT_TRUE(fs::exists(twRemovedDir(comm) / id));
  EXPECT_EQ(act("remove")["error"], "that pack isn't installed");
}

// The count "n" is 2, so rows 0 and 1 are read and p2 is left out, as are names with no row number
// or another prefix. Conversion depends on key and value: tires "4" becomes a number, version "12"
// stays text, "true" becomes a boolean, and tires "x" stays as it is.
TEST_F(TunesWheelsPage, RowsFromReplyFields) {
  bridge::Response r;
  for (auto [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"n", "2"}, {"p0_tires", "4"}, {"p0_version", "12"}, {"p1_installed", "true"}, {"p1_tires", "x"},
           {"p2_id", "too far"}, {"p_id", "no row"}, {"px_id", "bad row"}, {"q0_id", "other prefix"}})
    r.add(name, value);
  EXPECT_EQ(twRows("p", r), (json::array({{{"tires", 4}, {"version", "12"}}, {{"installed", true}, {"tires", "x"}}})));
  bridge::Response none;
  // A count that isn't a number gives no rows instead of an exception.
  none.add("n", "many");
  EXPECT_EQ(twRows("p", none), json::array());
}
}  // namespace
}  // namespace ov::content
