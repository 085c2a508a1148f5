#include "hub/social_sync.h"

#include <gtest/gtest.h>

#include "fake_hub.h"
#include "hub/hub_request.h"
#include "hub/hub_test_util.h"
#include "hub/message_cache.h"

namespace ov::hub {
namespace {
using json = nlohmann::json;
using platform::testing::EnvGuard;
using platform::testing::TempDir;
using namespace testing;

const auto kNow = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000));

json message(const std::string& id, const std::string& from, const std::string& to, int64_t time,
             const std::string& text = "t") {
  return {{"id", id}, {"from", from}, {"to", to}, {"text", text}, {"time", time}};
}

json withUpd(json m, int64_t upd) {
  m["upd"] = upd;
  return m;
}

std::vector<std::string> msgIDs(const XmlElem& doc) {
  std::vector<std::string> ids;
  for (const auto& c : doc.children)
    if (c.name == "messages")
      for (const auto& m : c.children) ids.push_back(m.attrs[0].second);
  return ids;
}

const XmlElem* child(const XmlElem& e, std::string_view name) {
  for (const auto& c : e.children)
    if (c.name == name) return &c;
  return nullptr;
}

std::string attr(const XmlElem& e, std::string_view k) {
  for (const auto& [n, v] : e.attrs)
    if (n == k) return v;
  return "<none>";
}

struct Merge : ::testing::Test {
  IdRun run;
  Picker pk;
  bool changed = false;
  Merge() {
    run.key = "anna";
    pk.c.HubID = "p1";
  }
  XmlElem sync(const json& reply) { return syncDocument(reply, run, false, false, pk, kNow, changed); }
  std::string cachedText(const std::string& id) {
    std::scoped_lock l(run.mu);
    return run.msgs[id]["text"].get<std::string>();
  }
};

TEST_F(Merge, ChangedAndUnsentMessages) {
  json first = {{"messages", {message("a", "p2", "p1", 10, "hello")}}};
  first["messages"][0]["upd"] = 5;
  first["messages"].push_back(message("b", "p1", "p2", 20, "bye"));
  first["messages"][1]["img"] = "x";
  first["messages"][1]["voice"] = "v";
  first["messages"][1]["dur"] = 3.5;
  sync(first);
  EXPECT_TRUE(changed);

  struct Case {
    const char* name;
    json reply;
    const char* aText;
    bool changes;
  } cases[] = {
      {"older stamp", {{"changed", {withUpd(message("a", "p2", "p1", 10, "old"), 4)}}}, "hello", false},
      {"equal stamp, new text", {{"changed", {withUpd(message("a", "p2", "p1", 10, "edited"), 5)}}}, "edited", true},
      {"same text", {{"changed", {withUpd(message("a", "p2", "p1", 10, "edited"), 6)}}}, "edited", false},
      {"not cached", {{"changed", {withUpd(message("zz", "p2", "p1", 10, "x"), 9)}}}, "edited", false},
      {"unsent unknown id", {{"unsent", {"zz"}}}, "edited", false},
  };
  for (const auto& c : cases) {
    sync(c.reply);
    EXPECT_EQ(cachedText("a"), c.aText) << c.name;
    EXPECT_EQ(changed, c.changes) << c.name;
  }
  sync({{"unsent", {"b"}}});
  EXPECT_TRUE(changed);
  {
    std::scoped_lock l(run.mu);
    auto& b = run.msgs["b"];
    EXPECT_EQ(b["text"], "Unsent a message");
    EXPECT_EQ(b["unsent"], true);
    EXPECT_FALSE(b.contains("img"));
    EXPECT_FALSE(b.contains("voice"));
    EXPECT_FALSE(b.contains("dur"));
    EXPECT_EQ(b["time"], 20);
  }
  sync({{"unsent", {"b"}}});
  EXPECT_FALSE(changed);  // already unsent
}

TEST_F(Merge, NewestFourHundredOldestFirstAndTheOtherSide) {
  json reply = {{"messages", json::array()}};
  for (int i = 0; i < 401; ++i) reply["messages"].push_back(message("m" + std::to_string(i), "p2", "p1", 1000 + (i * 37) % 401));
  reply["messages"].push_back(message("own", "p1", "p2", 5000));
  reply["messages"].push_back(message("grp", "p1", "g:farm", 5001));
  reply["messages"].push_back(message("grp2", "p3", "g:farm", 5002));
  XmlElem doc = sync(reply);
  auto ids = msgIDs(doc);
  ASSERT_EQ(ids.size(), 400u);
  const XmlElem& msgs = *child(doc, "messages");
  for (size_t i = 1; i < msgs.children.size(); ++i)
    EXPECT_LE(std::stoll(attr(msgs.children[i - 1], "time")), std::stoll(attr(msgs.children[i], "time")));
  const auto& last3 = std::vector<XmlElem>(msgs.children.end() - 3, msgs.children.end());
  EXPECT_EQ(attr(last3[0], "with"), "p2");  // own message: the friend
  EXPECT_EQ(attr(last3[0], "me"), "true");
  EXPECT_EQ(attr(last3[1], "with"), "g:farm");
  EXPECT_EQ(attr(last3[2], "with"), "g:farm");
  EXPECT_EQ(attr(msgs.children[0], "with"), "p2");  // from the friend
  {
    std::scoped_lock l(run.mu);
    EXPECT_EQ(run.msgs.size(), 404u);  // the cache keeps all
    EXPECT_EQ(run.lastMsg, 5002);
  }
}

TEST_F(Merge, MutedMinutesAndOnlineAvatars) {
  XmlElem past = sync({{"mutedUntil", 1700000000000 - 1}});
  EXPECT_EQ(attr(*child(past, "me"), "mutedMins"), "<none>");
  XmlElem soon = sync({{"mutedUntil", 1700000000000 + 30000}});
  EXPECT_EQ(attr(*child(soon, "me"), "mutedMins"), "1");
  EXPECT_EQ(attr(*child(soon, "me"), "mutedUntil"), "1700000030000");
}

TEST_F(Merge, FeedsAndBoardsAreKeptBetweenSyncs) {
  json withFeeds = json::parse(R"({"crof": [{"id": "post1"}], "boards": [{"kind": "money"}]})");
  XmlElem before = sync(json::object());
  EXPECT_TRUE(child(before, "feed")->children.empty());
  syncDocument(withFeeds, run, true, true, pk, kNow, changed);
  XmlElem later = sync(json::parse(R"({"crof": [{"id": "ignored"}]})"));
  ASSERT_EQ(child(later, "feed")->children.size(), 1u);
  EXPECT_EQ(attr(child(later, "feed")->children[0], "id"), "post1");
  ASSERT_EQ(child(later, "boards")->children.size(), 1u);
  // Another run record never sees these feeds.
  IdRun other;
  XmlElem fresh = syncDocument(json::object(), other, false, false, pk, kNow, changed);
  EXPECT_TRUE(child(fresh, "feed")->children.empty());
}

TEST_F(Merge, BadShapesChangeNothing) {
  sync({{"messages", {message("a", "p2", "p1", 10, "keep")}}});
  const json before = run.msgs;
  const char* cases[] = {
      R"([])",
      R"({"friends": "many"})",
      R"({"aiLeft": 1.5})",
      R"({"messages": [{"id": "n", "time": "soon"}]})",
      R"({"messages": [{"id": "n", "time": 1}], "changed": [{"id": "a", "upd": "x"}]})",
      R"({"messages": [{"id": "n", "time": 1}], "crof": [{"likes": "4"}]})",
      R"({"messages": [{"id": "n", "time": 1}], "boards": [{"rows": [{"player": []}]}]})",
      R"({"messages": [{"id": "n", "time": 1}], "mutes": {"c": "forever"}})",
      R"({"messages": [{"id": "n", "time": 1}], "me": {"sup": {"emotes": [1]}}})",
      R"({"messages": [{"id": "n", "time": 1}], "stories": [{"viewers": [5]}]})",
      R"({"messages": [{"id": "n", "time": 1}], "unsent": [7]})",
  };
  for (const char* c : cases) {
    EXPECT_THROW(syncDocument(json::parse(c), run, true, true, pk, kNow, changed), BadReply) << c;
    EXPECT_EQ(run.msgs, before) << c;
  }
}

TEST(SyncPath, AsksForWhatIsDue) {
  IdRun run;
  run.lastMsg = 123;
  EXPECT_EQ(syncPath(run, false, false), "/api/sync?groups=1&msgSince=0");
  run.groupsOK = true;
  EXPECT_EQ(syncPath(run, false, false), "/api/sync?groups=1&msgSince=123");
  EXPECT_EQ(syncPath(run, true, true), "/api/sync?groups=1&msgSince=123&feeds=1&sc=1&boards=1");
  run.seed = 77;
  EXPECT_EQ(syncPath(run, true, false), "/api/sync?groups=1&msgSince=123&feeds=1&sc=1&seed=77");
  EXPECT_EQ(syncPath(run, false, true), "/api/sync?groups=1&msgSince=123&boards=1");
}

class RunSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("APPDATA", (tmp.path() / "cfg").string());
    c.HubURL = hub.url();
    c.HubID = "p1";
    D = tmp.path() / "vorn" / "p" / "guest1";
    run.key = "guest1";
  }
  fakehub::FakeHub hub;
  TempDir tmp;
  EnvGuard env;
  Config c;
  fs::path D;
  IdRun run;
};

TEST_F(RunSyncTest, BadRepliesLeaveTheLastGoodDocument) {
  json good = fixtureJSON("sync_small.json");
  hub.on("GET", "/api/sync", fakehub::Reply::json(good));
  runSync(D, run, true, true, false, c);
  const std::string goodDoc = *readFile(D / "social.xml");
  const std::string goodCache = *readFile(messagesFile("guest1"));
  EXPECT_NE(goodDoc.find("pictures=\"false\""), std::string::npos);
  EXPECT_EQ(hub.requests("GET", "/api/sync")[0].query("msgSince"), "0");
  const json msgsBefore = run.msgs;

  std::string huge = "{\"motd\":\"" + std::string(33 * 1024 * 1024, 'a') + "\"}";
  struct Case {
    const char* name;
    fakehub::Reply reply;
    const char* error;  // nullptr: any clear error
  } cases[] = {
      {"not json", {200, "{{{ nope"}, nullptr},
      {"html page", {200, "<html><body>Bad gateway</body></html>", "text/html"}, nullptr},
      {"html error status", {502, "<html><body>Bad gateway</body></html>", "text/html"}, "server said 502"},
      {"refused", fakehub::Reply::error(401, "unknown player"), "unknown player"},
      {"cut short", {200, good.dump().substr(0, 500)}, nullptr},
      {"wrong types", fakehub::Reply::json({{"messages", {{{"id", "x"}, {"time", 1}}}}, {"friends", {{{"money", "lots"}}}}}),
       "bad reply from the server: \"money\" is not a number"},
      {"not an object", fakehub::Reply::json(json::array({1, 2})), "bad reply from the server: not an object"},
      {"past 32 MiB", {200, huge}, nullptr},
  };
  for (const auto& cs : cases) {
    hub.on("GET", "/api/sync", cs.reply);
    try {
      runSync(D, run, true, true, false, c);
      ADD_FAILURE() << cs.name << ": accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()), "") << cs.name;
      if (cs.error) EXPECT_STREQ(e.what(), cs.error) << cs.name;
      std::scoped_lock l(run.mu);
      EXPECT_EQ(run.err, e.what()) << cs.name;
    }
    EXPECT_EQ(*readFile(D / "social.xml"), goodDoc) << cs.name;
    EXPECT_EQ(*readFile(messagesFile("guest1")), goodCache) << cs.name;
    EXPECT_EQ(run.msgs, msgsBefore) << cs.name;
  }
  // The next good reply is taken again and clears the error.
  hub.on("GET", "/api/sync", fakehub::Reply::json(good));
  runSync(D, run, false, false, false, c);
  std::scoped_lock l(run.mu);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(hub.requests("GET", "/api/sync").back().query("msgSince"), "1699999992000");
}

TEST_F(RunSyncTest, HostSetsTheHubStatus) {
  D = tmp.path() / "vorn";
  run.key = "host";
  hub.on("GET", "/api/sync", fakehub::Reply::json({{"aiLeft", 42}}));
  runSync(D, run, false, false, false, c);
  auto& st = hubStatusRecord();
  std::scoped_lock l(st.mu);
  EXPECT_EQ(st.aiLeft, 42);
  EXPECT_NE(st.lastSync, std::chrono::system_clock::time_point{});
  st.aiLeft = 0;  // the record is shared by the whole test program
  st.lastSync = {};
}

}  // namespace
}  // namespace ov::hub

namespace ov::hub {
namespace {
// A busy player's whole reply: every list arrives, messages are capped for the
// document but kept in the cache.
TEST(SyncDocumentBig, BusyPlayer) {
  IdRun run;
  run.key = "anna";
  Picker pk;
  pk.c.HubID = "p0";
  bool changed = false;
  XmlElem doc = syncDocument(testing::fixtureJSON("sync_big.json"), run, true, true, pk, kNow, changed);
  auto count = [&](const char* list) {
    for (const auto& c : doc.children)
      if (c.name == list) return c.children.size();
    return size_t(0);
  };
  EXPECT_EQ(count("feed") + count("following") + count("folv") + count("reels"), 200u);
  EXPECT_EQ(count("messages"), 400u);
  EXPECT_EQ(count("stories"), 30u);
  EXPECT_EQ(count("online"), 35u);
  EXPECT_TRUE(changed);
  const std::string text = xmlDocument(doc);
  EXPECT_EQ(text.find("avatars/"), std::string::npos);  // pictures off
  EXPECT_EQ(text.find("<fun>"), std::string::npos);      // captions escaped
}

// The file's text is built without copying the stored feed lists into the document:
// it is the document's text byte for byte, with fresh feeds, with the stored ones of
// an earlier sync, and with none stored yet.
TEST(SyncDocumentText, SameBytesAsTheDocument) {
  const SyncReply big = syncReplyFrom(testing::fixtureJSON("sync_big.json"), true, true);
  Picker pk;
  pk.c.HubID = "p0";
  bool changed = false;
  IdRun fresh, copy;
  EXPECT_EQ(syncDocumentText(big, fresh, false, false, pk, kNow, changed),
            xmlDocument(syncDocument(big, copy, false, false, pk, kNow, changed)));  // none stored
  for (bool feeds : {true, false}) {
    const std::string text = syncDocumentText(big, fresh, feeds, true, pk, kNow, changed);
    EXPECT_EQ(text, xmlDocument(syncDocument(big, copy, feeds, true, pk, kNow, changed))) << feeds;
    EXPECT_NE(text.find("\n  <feed>\n    <post "), std::string::npos);
    EXPECT_EQ(text.find("feedsGoHere"), std::string::npos);
  }
}
}  // namespace
}  // namespace ov::hub
