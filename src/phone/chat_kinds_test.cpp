/*
 * Runs phone requests against a stubbed Hub and compares what the Hub received with what the phone
 * got back. The two text parsers are tested on their own first; the request tests then stub a
 * path, call ask with a kind and its fields, and read the error and reply fields beside the
 * recorded requests. A stub has to be in place before ask, and hub.clear() separates cases so that
 * counts and bodies belong to one request. The log tests write real files under G, because that
 * request reads from disk before it posts.
 */
#include "phone/chat_kinds.h"
#include <gtest/gtest.h>
#include <fstream>
#include "phone/phone_test_util.h"
namespace ov::phone {
namespace {
using namespace testing;
using bridge::Field;

struct ChatKindsTest : PhoneKindTest {};

// " a, ,b," splits into " a", " ", "b" and ""; trimming leaves a and b, and the two blank pieces
// are dropped. With nothing left the result is null, not an empty array.
TEST(CommaList, PiecesTrimmedEmptyDropped) {
  EXPECT_EQ(commaList(" a, ,b,"), json({"a", "b"}));
  EXPECT_EQ(commaList(""), json(nullptr));
  EXPECT_EQ(commaList(" , ,"), json(nullptr));
  EXPECT_EQ(commaList("x\t"), json({"x"}));
}

// The text must be a number to its very end before the range counts: twenty nines clamp to
// INT64_MAX, but the same digits followed by x give 0.
TEST(ClampedInt, ParsesOrClamps) {
  struct Case { const char* in; int64_t out; } cases[] = {
      {"12", 12}, {"-7", -7}, {"+3", 3}, {"soon", 0}, {"", 0}, {"-", 0}, {"1 2", 0}, {"12x", 0},
      {"9223372036854775807", INT64_MAX}, {"99999999999999999999", INT64_MAX},
      {"-99999999999999999999", INT64_MIN}, {"99999999999999999999x", 0},
  };
  for (auto& cs : cases) EXPECT_EQ(clampedInt(cs.in), cs.out) << cs.in;
}

// An empty members field still makes groupCreate a chat request, with members sent as null. An
// answer written as {} is a null json, so those rows also cover an empty answer: huntClaim then
// reports n 0 and badge false. For postSave the value "1" means off and "true" means on, and a
// rename answered with an empty name adds no field.
TEST_F(ChatKindsTest, BodiesAndReplies) {
  struct Case {
    const char* kind;
    std::vector<Field> f;
    const char* path;
    json body;
    json answer;
    std::vector<std::pair<std::string, std::string>> reply;
  } cases[] = {
      {"groupCreate", {{"name", "Crew"}, {"members", " a, ,b,"}}, "/api/chats",
       {{"action", "create"}, {"name", "Crew"}, {"members", {"a", "b"}}}, {{"id", "c9"}, {"name", "Crew"}}, {{"id", "c9"}}},
      {"groupCreate", {{"name", "Crew"}, {"about", "x"}, {"members", ""}}, "/api/chats",
       {{"action", "create"}, {"name", "Crew"}, {"members", nullptr}}, {{"id", "c1"}}, {{"id", "c1"}}},
      {"groupAdd", {{"id", "c1"}, {"members", "z"}}, "/api/chats", {{"action", "add"}, {"id", "c1"}, {"members", {"z"}}}, {}, {}},
      {"groupLeave", {{"id", "c1"}}, "/api/chats", {{"action", "leave"}, {"id", "c1"}}, {}, {}},
      {"groupRename", {{"id", "c1"}, {"name", "New"}}, "/api/chats", {{"action", "rename"}, {"id", "c1"}, {"name", "New"}},
       {{"name", "New!"}}, {{"name", "New!"}}},
      {"groupRename", {{"id", "c1"}, {"name", "New"}}, "/api/chats", {{"action", "rename"}, {"id", "c1"}, {"name", "New"}},
       {{"name", ""}}, {}},
      {"msgRead", {{"with", "u1"}, {"time", "soon"}}, "/api/messages/read", {{"with", "u1"}, {"time", 0}}, {}, {}},
      {"msgRead", {{"with", "u1"}, {"time", "1700000000000"}}, "/api/messages/read", {{"with", "u1"}, {"time", 1700000000000}}, {}, {}},
      {"msgTyping", {{"with", "c1"}}, "/api/messages/typing", {{"with", "c1"}}, {}, {}},
      {"pollVote", {{"id", "p1"}, {"option", "2"}}, "/api/posts/vote", {{"id", "p1"}, {"option", 2}}, {}, {}},
      {"postSave", {{"id", "p1"}, {"on", "1"}}, "/api/posts/save", {{"id", "p1"}, {"on", false}}, {}, {}},
      {"postSave", {{"id", "p1"}, {"on", "true"}}, "/api/posts/save", {{"id", "p1"}, {"on", true}}, {}, {}},
      {"huntClaim", {{"id", "h1"}}, "/api/event/claim", {{"id", "h1"}}, {{"n", 4}, {"badge", true}},
       {{"n", "4"}, {"badge", "true"}}},
      {"huntClaim", {{"id", "h1"}}, "/api/event/claim", {{"id", "h1"}}, {}, {{"n", "0"}, {"badge", "false"}}},
  };
  for (auto& cs : cases) {
    // Several rows share /api/chats, and onlyBody expects a single request there, so the earlier
    // ones are dropped first.
    hub.clear();
    hub.on("POST", cs.path, Reply::json(cs.answer));
    auto o = ask(cs.kind, cs.f);
    EXPECT_EQ(o.error, "") << cs.kind;
    EXPECT_EQ(onlyBody("POST", cs.path), cs.body) << cs.kind;
    std::vector<std::pair<std::string, std::string>> got;
    for (auto& f : o.reply.Fields) got.emplace_back(f.name, f.value);
    EXPECT_EQ(got, cs.reply) << cs.kind;
  }
}

// An empty pumpkin is still reported as a field, unlike the empty name of groupRename, which is
// left out.
TEST_F(ChatKindsTest, HuntSpawnKeepsAnEmptyPumpkin) {
  hub.on("GET", "/api/event/spawn", Reply::json({{"pumpkin", ""}}));
  auto o = ask("huntSpawn");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.names(), std::vector<std::string>{"pumpkin"});
  EXPECT_EQ(hub.requests().at(0).target, "/api/event/spawn?where=game");
}

TEST_F(ChatKindsTest, RefusalsAndHubFailures) {
  // A social-network group is left to the handlers further down the chain.
  hub.on("POST", "/api/groups", Reply::json({{"group", {{"id", "g1"}}}}));
  auto social = ask("groupCreate", {{"name", "Club"}, {"about", "we farm"}});
  EXPECT_EQ(social.error, "");
  // Neither of these two requests has a members field, and that sends them to /api/groups instead
  // of /api/chats.
  EXPECT_EQ(ask("groupCreate", {{"private", ""}}).error, "");
  EXPECT_EQ(hub.count("POST", "/api/groups"), 2u);
  EXPECT_EQ(hub.count("POST", "/api/chats"), 0u);
  hub.clear();
  // An unreadable option is refused before the Hub is called, whereas an unreadable time in
  // msgRead goes out as 0.
  auto vote = ask("pollVote", {{"id", "p1"}, {"option", "two"}});
  EXPECT_EQ(vote.error, "bad option");
  EXPECT_EQ(hubCalls(), 0u);

  hub.on("POST", "/api/chats", Reply::error(429, "slow down"));
  auto o = ask("groupCreate", {{"name", "A"}, {"members", "a"}});
  EXPECT_EQ(o.error, "slow down");
  EXPECT_TRUE(o.reply.Fields.empty());
  // Answers of the wrong shape fail and add nothing.
  hub.on("POST", "/api/event/claim", Reply::json({{"n", "4"}, {"badge", true}}));
  // The n here is text where a number is expected. The valid badge must not reach the reply
  // either, so both values have to be read before a field is added.
  o = ask("huntClaim", {{"id", "h"}});
  EXPECT_NE(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  hub.on("POST", "/api/chats", Reply::make(200, "<html>busy</html>", "text/html"));
  // groupLeave returns no fields, yet its answer is still checked: a 200 with HTML fails, and so
  // does an array.
  EXPECT_NE(ask("groupLeave", {{"id", "c"}}).error, "");
  hub.on("POST", "/api/chats", Reply::json(json::array({1})));
  EXPECT_NE(ask("groupLeave", {{"id", "c"}}).error, "");
}

// The call must carry the token of the player who acts, not the host's, or the Hub would show the
// wrong person typing.
TEST_F(ChatKindsTest, GuestActsWithItsOwnToken) {
  hub.on("POST", "/api/messages/typing", Reply::json({}));
  ASSERT_EQ(ask("msgTyping", asGuest({{"with", "c1"}})).error, "");
  EXPECT_EQ(hub.requests().at(0).header("authorization"), "Bearer a-tok");
}

struct SendLogTest : ChatKindsTest {
  // Binary mode keeps the byte count exact where text mode would turn \n into two bytes. The
  // temporary stream closes at the end of the statement, so the whole file is on disk before ask
  // reads it.
  void writeLog(const std::string& text) { std::ofstream(G / "log.txt", std::ios::binary) << text; }
};

// The last 409600 bytes are cut first and scrubbed afterwards. The expected text therefore has
// 409600 minus the raw tail's length in x, although the scrubbed tail has another length. The
// value after key= stays as it is.
TEST_F(SendLogTest, PostsTheScrubbedTail) {
  const std::string tail =
      "C:\\Users\\Ann\\Documents token=abcdefghijkl /home/ann/x password=hunter2 key=short\n";
  std::string log(500000 - tail.size(), 'x');
  log += tail;
  writeLog(log);
  hub.on("POST", "/api/crash", Reply::json({{"id", "LOG-7"}}));
  // "BeamNG" with capitals still reads log.txt; the lower-case "beamng" selects the other game's
  // folder. The game itself is not posted, which is why the body has five entries.
  auto o = ask("sendLog", {{"note", "it broke"}, {"modVersion", "1.2"}, {"gameVersion", "1.9"}, {"game", "BeamNG"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("id"), "LOG-7");
  json body = onlyBody("POST", "/api/crash");
  std::string want(409600 - tail.size(), 'x');
  want += "C:\\Users\\<user>\\Documents token=<hidden> /home/<user>/x password=<hidden> key=short\n";
  EXPECT_EQ(body["log"], want);
  EXPECT_EQ(body["note"], "it broke");
  EXPECT_EQ(body["modVersion"], "1.2");
  EXPECT_EQ(body["gameVersion"], "1.9");
  EXPECT_EQ(body["vorn"], "3.43.4");
  EXPECT_EQ(body.size(), 5u);
}

// The file is 409601 bytes, so the cut drops C3 and leaves a lone A9. That is not valid UTF-8,
// which nlohmann's dump rejects by default; it becomes U+FFFD, three bytes, giving 409599 + 3.
TEST_F(SendLogTest, TailCutInsideACharacter) {
  writeLog("\xC3\xA9" + std::string(409599, 'a'));  // the limit cuts the é in two
  hub.on("POST", "/api/crash", Reply::json({{"id", "L"}}));
  ASSERT_EQ(ask("sendLog").error, "");
  const std::string log = onlyBody("POST", "/api/crash")["log"];
  EXPECT_EQ(log.substr(0, 3), "\xEF\xBF\xBD");
  EXPECT_EQ(log.size(), 409599u + 3);
}

TEST_F(SendLogTest, ReadFailures) {
  EXPECT_EQ(ask("sendLog", {{"game", "beamng"}}).error, kNoBeamFolder);
  EXPECT_EQ(ask("sendLog").error, "the game's log.txt wasn't found");
  fs::create_directory(G / "log.txt");
  EXPECT_EQ(ask("sendLog").error, "the game's log.txt wasn't found");
  fs::remove(G / "log.txt");
  // Resolving this link ends in a file system error instead of a plain "not found", and the player
  // must still get the same message.
  fs::create_symlink("log.txt", G / "log.txt");  // a link to itself
  EXPECT_EQ(ask("sendLog").error, "the game's log.txt wasn't found");
  EXPECT_EQ(hubCalls(), 0u);
  fs::remove(G / "log.txt");
  writeLog("ok");
  hub.on("POST", "/api/crash", Reply::error(503, "later"));
  EXPECT_EQ(ask("sendLog").error, "later");
}
}  // namespace
}  // namespace ov::phone
