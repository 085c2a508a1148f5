/*
 * Drives handleWorldOnline with requests for its kinds and scripted Hub answers, then checks both
 * sides: what was sent, as path and body in e.seen, and what came back, as reply fields or error
 * text. Many cases sit right at a limit, such as a text just too long, the end of the rejoin hold
 * or a list longer than its cap. Answers are queued in the order the calls will use them, so a
 * test also fixes how many calls a request makes.
 */
#include "world/online/online_kinds.h"
#include <gtest/gtest.h>
#include "world/bus_handlers.h"
#include "world/online/online_test_env.h"
namespace ov::world {
namespace {
using namespace testing;
using namespace std::chrono_literals;

// Exceptions pass through, so errorOf can wrap it. Tests that must also look at the reply after a
// failure build their own Response, since this one is lost with the throw.
bridge::Response run(OnlineEnv& e, const bridge::Request& req) {
  bridge::Response r;
  handleWorldOnline(r, e.c, req);
  return r;
}

// Bars in a part become spaces, "test" counts only as a JSON true and not as the text "true", and
// a number is taken as its text. The 13 digits of limit come out as 11 and "…".
TEST(WorldHubText, WhereField) {
  struct Case {
    const char* where;
    std::string line;
  } cases[] = {
      {"{}", "||||||"},
      {R"({"road":"A|B","test":true})", "A B||||||1"},
      {R"({"test":"true","limit":"1234567890123","town":5})", "|12345678901…|5||||"},
  };
  for (auto& k : cases) EXPECT_EQ(worldWhereField(json::parse(k.where)), k.line) << k.where;
}

TEST(WorldJoinKind, BodiesAndReplies) {
  OnlineEnv e;
  // Ten over the limit of 120, so the body must carry 119 letters and the ellipsis.
  std::string map130(130, 'm');
  e.answers(R"({"online":3,"cap":64,"motd":"hi"})");
  auto r = run(e, ask("worldJoin", {{"map", map130}, {"auto", "1"}}));
  ASSERT_EQ(e.seen.size(), 1u);
  EXPECT_EQ(e.seen[0].path, "/api/world/join");
  EXPECT_EQ(*e.seen[0].body, (json{{"map", std::string(119, 'm') + "…"}, {"auto", true}}));
  // Keys the Hub left out still appear as empty fields, in this order; without switches or spawns
  // in the answer there are no "sw_" or "spawn" fields.
  EXPECT_EQ(fieldsOf(r), (Fields{{"state", "in"},
                                 {"online", "3"},
                                 {"cap", "64"},
                                 {"motd", "hi"},
                                 {"chatAfter", ""},
                                 {"timeMode", ""},
                                 {"fixedHour", ""},
                                 {"weather", ""},
                                 {"now", ""},
                                 {"playMap", ""},
                                 {"playMapTitle", ""}}));
  // The second spawn is not an object and must vanish without leaving an empty line. The bar in
  // the first one's name stays, as the name is the last part.
  e.answersInTurn({{200, R"({"switches":{"a":true},"spawns":[{"lon":1,"lat":2,"name":"X|Y"},5]})"}});
  r = run(e, ask("worldJoin", {{"map", "m"}}));
  EXPECT_EQ(valuesOf(r, "sw_a"), std::vector<std::string>{"true"});
  EXPECT_EQ(valuesOf(r, "spawn"), std::vector<std::string>{"1|2|X|Y"});
  // Full is a reply, not an error: the call must not throw, and the Hub's error text becomes the
  // message.
  e.answersInTurn({{409, R"({"queue":2,"online":64,"cap":64,"error":"full up"})"}});
  r = run(e, ask("worldJoin", {{"map", "m"}}));
  EXPECT_EQ(fieldsOf(r),
            (Fields{{"state", "full"}, {"queue", "2"}, {"online", "64"}, {"cap", "64"}, {"message", "full up"}}));
  // With no error text in the answer, the status itself makes up the message.
  e.answersInTurn({{500, "{}"}});
  EXPECT_EQ(errorOf([&] { run(e, ask("worldJoin")); }), "server said 500");
}

// A live answer without a version, or a 404 even with one, must ask for the latest website; a 503
// with a version must show the Hub's own text.
TEST(WorldLiveLeave, Answers) {
  OnlineEnv e;
  struct Case {
    int status;
    const char* answer;
    std::string err;
    Fields fields;
  } cases[] = {
      {200, R"({"version":2,"open":true,"online":5,"cap":64,"queue":0,"full":false})", "",
       {{"open", "true"}, {"online", "5"}, {"cap", "64"}, {"queue", "0"}, {"full", "false"}}},
      {200, R"({"open":true})", "Online World needs the latest website", {}},
      {404, R"({"version":2})", "Online World needs the latest website", {}},
      {503, R"({"version":2,"error":"later"})", "later", {}},
  };
  for (auto& k : cases) {
    e.answersInTurn({{k.status, k.answer}});
    bridge::Response r;
    EXPECT_EQ(errorOf([&] { handleWorldOnline(r, e.c, ask("worldLive")); }), k.err) << k.answer;
    // Also checked after an error, where no field may have been added before the throw.
    EXPECT_EQ(fieldsOf(r), k.fields) << k.answer;
  }
  // A leave ignores the Hub's refusal, unlike the other kinds, and still sends an empty object as
  // its body.
  e.answersInTurn({{500, "{}"}});
  EXPECT_TRUE(fieldsOf(run(e, ask("worldLeave"))).empty());
  EXPECT_EQ(*e.seen.back().body, json::object());
  e.transportError = "connection refused";
  EXPECT_EQ(errorOf([&] { run(e, ask("worldLeave")); }), "connection refused");
  // The connection is still set to fail here, so getting this other text shows that an unknown
  // kind is turned down before any call.
  EXPECT_EQ(errorOf([&] { run(e, ask("worldNope")); }), "unknown world request");
}

// The first case shows that a loading report drops u. In the second, "nan" and the overflowing
// "1e999" become 0, a vehicle of 50 letters becomes 47 and "…", "12.9" is cut to 12, and empty
// vcfg and need leave no key. In the third, nc is true only for "1", not for "true", and vcfg
// loses the "é" that the 600-byte limit splits.
TEST(WorldPos, Body) {
  OnlineEnv e;
  // One plain answer serves all the cases; only the bodies sent matter here.
  e.answers("{}");
  struct Case {
    Fields req;
    json body;
  } cases[] = {
      {{{"loading", "1"}, {"u", "5"}, {"after", "12.9"}}, {{"loading", true}, {"after", 12}}},
      {{{"u", "1.5"}, {"v", "nan"}, {"y", "1e999"}, {"veh", std::string(50, 'v')}, {"after", "12.9"}, {"nc", "1"},
        {"vcfg", ""}, {"need", ""}, {"ts", "0"}, {"sus", std::string(65, 's')}},
       {{"u", 1.5},
        {"v", 0},
        {"y", 0},
        {"yaw", 0},
        {"spd", 0},
        {"veh", std::string(47, 'v') + "…"},
        {"kind", ""},
        {"after", 12},
        {"nc", true},
        {"day", ""},
        {"sus", ""}}},
      {{{"vcfg", std::string(599, 'c') + "é"}, {"need", "n"}, {"ts", "77"}, {"nc", "true"}},
       {{"u", 0},
        {"v", 0},
        {"y", 0},
        {"yaw", 0},
        {"spd", 0},
        {"veh", ""},
        {"kind", ""},
        {"after", 0},
        {"nc", false},
        {"day", ""},
        {"vcfg", std::string(599, 'c')},
        {"need", "n"},
        {"ts", 77}}},
  };
  for (auto& k : cases) {
    bridge::Request q = ask("worldPos");
    for (auto& [n, v] : k.req) q.Fields.push_back({n, v});
    run(e, q);
    EXPECT_EQ(*e.seen.back().body, k.body) << k.body.dump();
  }
}

// Follows one join through time, so the order of the steps matters: each relies on the join record
// and the clock left by the steps above it.
TEST(WorldPos, RefusalsAndRejoin) {
  OnlineEnv e;
  // 410 after a leave: out with the Hub's words and no rejoin.
  e.answersInTurn({{410, R"({"error":"gone"})"}});
  auto r = run(e, ask("worldPos"));
  EXPECT_EQ(fieldsOf(r), (Fields{{"state", "out"}, {"message", "gone"}}));
  EXPECT_EQ(e.seen.size(), 1u);
  // Joined: one rejoin with the stored map, then the report again.
  e.answersInTurn({{200, "{}"}});
  run(e, ask("worldJoin", {{"map", "Big Map"}}));
  // Forgets the join's own request, so index 0 is the report that gets 410, 1 the rejoin and 2 the
  // repeated report.
  e.seen.clear();
  e.answersInTurn({{410, "{}"}, {200, "{}"}, {200, R"({"online":2})"}});
  r = run(e, ask("worldPos"));
  ASSERT_EQ(e.seen.size(), 3u);
  EXPECT_EQ(e.seen[1].path, "/api/world/join");
  // The stored map goes out with auto false, whatever the report itself contained.
  EXPECT_EQ(*e.seen[1].body, (json{{"auto", false}, {"map", "Big Map"}}));
  EXPECT_EQ(e.seen[2].path, "/api/world/pos");
  // The count comes from the third answer, so the reply was built from the repeated report and not
  // from the 410.
  EXPECT_EQ(valuesOf(r, "online"), std::vector<std::string>{"2"});
  // 10 s later the rejoin is held back; 30 s after the first it may run again.
  e.seen.clear();
  e.now += 10s;
  e.answersInTurn({{410, R"({"error":"gone"})"}});
  EXPECT_EQ(valuesOf(run(e, ask("worldPos")), "state"), std::vector<std::string>{"out"});
  // A single request proves that no join was tried within the hold.
  EXPECT_EQ(e.seen.size(), 1u);
  e.seen.clear();
  // 10 s and 20 s make exactly 30 s since the first rejoin, the earliest moment another is
  // allowed.
  e.now += 20s;
  e.answersInTurn({{410, "{}"}, {500, "{}"}});  // a refused rejoin: out, the report not repeated
  EXPECT_EQ(valuesOf(run(e, ask("worldPos")), "state"), std::vector<std::string>{"out"});
  ASSERT_EQ(e.seen.size(), 2u);
  EXPECT_EQ(e.seen[1].path, "/api/world/join");
  struct Case {
    int status;
    const char* answer;
    std::string err;
    Fields fields;
  } cases[] = {
      {401, "{}", "", {{"state", "out"}, {"message", "Sign in to Ostrevane Vorn again"}}},
      {403, R"({"error":"banned"})", "", {{"state", "out"}, {"message", "banned"}}},
      {429, "{}", "server said 429", {}},
  };
  // None of these statuses is 410, so each makes a single call although the join still stands. 401
  // has a fixed message, 403 passes on the Hub's, and 429 is thrown as an error.
  for (auto& k : cases) {
    e.answersInTurn({{k.status, k.answer}});
    bridge::Response out;
    EXPECT_EQ(errorOf([&] { handleWorldOnline(out, e.c, ask("worldPos")); }), k.err);
    EXPECT_EQ(fieldsOf(out), k.fields);
  }
}

// One large answer fills the optional parts together, which also pins their order in the reply.
TEST(WorldPos, ReplyLines) {
  OnlineEnv e;
  json rules = {{"key", "k"}, {"fee", 5}, {"list", json::array()}};
  // Ten more than the 120 that may pass, each with a line break that must not reach the reply.
  for (int i = 0; i < 130; i++) rules["list"].push_back("rule\n" + std::to_string(i));
  json a = {{"online", 2},
            {"notices", {"n1"}},
            {"players",
             {{{"id", "p1"}, {"u", 1}, {"kind", "a|b"}, {"veh", "v|w"}, {"name", "N|M"}, {"vr", "0"}},
              {{"id", "p2"}, {"vr", "3"}, {"ts", 9}, {"sus", "a|b"}},
              5}},
            {"cfgs", {{{"id", "p2"}, {"vr", "3"}, {"vcfg", "x"}}}},
            {"all", {{{"id", "p1"}, {"u", 1}, {"v", 2}, {"name", "N"}}}},
            {"odo", {{"trip", 1}}},
            {"where", {{"road", "R"}}},
            {"rules", rules},
            {"chat", {{{"id", 1}, {"name", "a|b"}, {"text", "t|u"}}}}};
  e.answersInTurn({{200, a.dump()}});
  auto r = run(e, ask("worldPos"));
  Fields f = fieldsOf(r);
  // These twelve cover the fixed fields, the notice, the players and the configuration. p1 has vr
  // "0" and no stamp, so only its "pl" appears; p2 is followed by its "pv" and "pt"; the player 5
  // leaves eight bars between nine empty parts.
  Fields head(f.begin(), f.begin() + 12);
  EXPECT_EQ(head, (Fields{{"state", "in"},
                          {"online", "2"},
                          {"cap", ""},
                          {"chatSeq", ""},
                          {"muted", ""},
                          {"notice", "n1"},
                          {"pl", "p1|1|||||a b|v w|N|M"},
                          {"pl", "p2||||||||"},
                          {"pv", "p2|3"},
                          {"pt", "p2|9|a,b"},
                          {"pl", "||||||||"},
                          {"pc", "p2|3|x"}}));
  EXPECT_EQ(valuesOf(r, "all"), std::vector<std::string>{"p1|1|2|N"});
  // Only trip was given; the other four values stay as empty parts, so the positions do not move.
  EXPECT_EQ(valuesOf(r, "odo"), std::vector<std::string>{"1||||"});
  EXPECT_EQ(valuesOf(r, "where"), std::vector<std::string>{"R||||||"});
  // Expected although the answer says nothing about voice: the voice state is reported with each
  // accepted report.
  EXPECT_EQ(valuesOf(r, "vox"), std::vector<std::string>{"false|muted|none"});
  EXPECT_EQ(valuesOf(r, "rrkey"), std::vector<std::string>{"k"});
  EXPECT_EQ(valuesOf(r, "rrfee"), std::vector<std::string>{"5"});
  auto rr = valuesOf(r, "rr");
  ASSERT_EQ(rr.size(), 120u);
  // The line break came out as a space, keeping the rule on one line.
  EXPECT_EQ(rr[0], "rule 0");
  // The name loses its bar because the text follows it; the text is last and keeps its own.
  EXPECT_EQ(valuesOf(r, "chat"), std::vector<std::string>{"1||||a b|t|u"});
  // Lists of the wrong type add nothing.
  e.answersInTurn({{200, R"({"players":{"a":1},"rules":[1],"odo":3})"}});
  // An object in place of a list, a list in place of an object and a bare number must each be
  // skipped without an error.
  r = run(e, ask("worldPos"));
  EXPECT_TRUE(valuesOf(r, "pl").empty());
  EXPECT_TRUE(valuesOf(r, "rrkey").empty());
  EXPECT_TRUE(valuesOf(r, "odo").empty());
}

// One table for the kinds that make a single call. Between them the cases check query escaping (a
// space as "+", "&" as %26), a lon dropped for want of a lat, a day clipped before escaping, and
// the bar in a stream address sent as %7C.
TEST(WorldSmallKinds, PathsBodiesAndFields) {
  OnlineEnv e;
  json towns = json::array();
  // 70 towns against a cap of 50, with the first one too long for its 120 characters.
  for (int i = 0; i < 70; i++) towns.push_back(i == 0 ? std::string(130, 't') : "t");
  struct Case {
    Fields req;
    const char* kind;
    std::string path;
    // Empty for the GET kinds, which must send no body at all; that differs from an empty object.
    std::optional<json> body;
    int status;
    std::string answer;
    std::string err;
    Fields fields;
  } cases[] = {
      {{{"q", "two words"}, {"lon", "1"}}, "worldPlaces", "/api/world/places?q=two+words", std::nullopt, 200,
       R"({"places":[{"kind":"town","lon":1,"lat":2,"name":"A|B"},7]})", "", {{"place", "town|1|2|A|B"}, {"place", "|||"}}},
      {{{"q", "x"}, {"lon", "1"}, {"lat", "2&"}}, "worldPlaces", "/api/world/places?q=x&lon=1&lat=2%26", std::nullopt,
       200, "{}", "", {}},
      {{}, "worldStats", "/api/world/stats?day=", std::nullopt, 404, "{}", "Online World needs the latest website", {}},
      {{{"day", "2026-01-01x"}}, "worldStats", "/api/world/stats?day=2026-01-0%E2%80%A6", std::nullopt, 200,
       R"({"lifeM":1,"where":{"town":"T"}})", "",
       {{"lifeM", "1"}, {"dayM", ""}, {"tripM", ""}, {"townCount", ""}, {"stateCount", ""}, {"minutes", ""},
        {"where", "||T||||"}}},
      {{}, "worldRadio", "/api/world/radio", std::nullopt, 200,
       R"({"on":true,"stations":[{"id":1,"stream":"http://a|b","genre":"g|h","title":"x|y"},2]})", "",
       {{"on", "true"}, {"station", "1||||http://a%7Cb|g h|||x|y"}, {"station", "||||||||"}}},
      {{{"ch", "g"}, {"text", std::string(250, 'x')}}, "worldChat", "/api/world/chat",
       json{{"ch", "g"}, {"text", std::string(239, 'x') + "…"}}, 429, "{}", "server said 429", {}},
      {{{"text", "hi"}}, "worldChat", "/api/world/chat", json{{"ch", ""}, {"text", "hi"}}, 429,
       R"({"error":"slow down"})", "slow down", {}},
      {{{"who", "p1"}, {"note", std::string(310, 'n')}}, "worldReport", "/api/world/report",
       json{{"who", "p1"}, {"note", std::string(299, 'n') + "…"}}, 200, "{}", "", {{"message", ""}}},
  };
  for (auto& k : cases) {
    // Emptied for each case, so the size check below counts only this case's calls.
    e.seen.clear();
    e.answersInTurn({{k.status, k.answer}});
    bridge::Request q = ask(k.kind);
    for (auto& [n, v] : k.req) q.Fields.push_back({n, v});
    bridge::Response r;
    // The two refused chats show where the message comes from: the Hub's "error" text if there is
    // one, otherwise the status.
    EXPECT_EQ(errorOf([&] { handleWorldOnline(r, e.c, q); }), k.err) << k.kind;
    ASSERT_EQ(e.seen.size(), 1u);
    EXPECT_EQ(e.seen[0].path, k.path);
    EXPECT_EQ(e.seen[0].body, k.body) << k.kind;
    EXPECT_EQ(fieldsOf(r), k.fields) << k.kind;
  }
  // Run apart from the table because the capped list is easier to check by its size and first
  // entry than field by field.
  e.answersInTurn({{200, json{{"towns", towns}, {"states", {"s"}}}.dump()}});
  auto r = run(e, ask("worldStats"));
  auto t = valuesOf(r, "town");
  ASSERT_EQ(t.size(), 50u);
  EXPECT_EQ(t[0], std::string(119, 't') + "…");
  // Each list gives its own field name: entries of "states" arrive as "state", not among the
  // towns.
  EXPECT_EQ(valuesOf(r, "state"), std::vector<std::string>{"s"});
}
}  // namespace
}  // namespace ov::world
