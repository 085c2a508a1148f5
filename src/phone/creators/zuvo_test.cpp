/*
 * Checks the JSON routines directly, and the request handlers through a scripted Hub. The
 * fixture's ask sends fields to handleZUVO under a request kind; a test first sets the Hub's
 * answer with hub.on, then looks at the error, the reply fields and the requests the Hub recorded.
 * Refusal tests also check that the Hub was not called. Many inputs sit right at a limit or one
 * past it, so a change to a cap or an accepted character set shows up here.
 */
#include "phone/creators/zuvo.h"
#include <gtest/gtest.h>
#include "phone/creators/bus_handlers.h"
#include "phone/commerce/commerce_test_util.h"
#include "phone/creators/zuvo_json.h"
namespace ov::phone::creators {
namespace {
using namespace commerce::testing;

// Keeps the reply's order and its duplicates, so comparing against a list of pairs pins both;
// looking fields up by name would not.
std::vector<std::pair<std::string, std::string>> zuvoPairs(const bridge::Response& r) {
  std::vector<std::pair<std::string, std::string>> v;
  for (auto& f : r.Fields) v.emplace_back(f.name, f.value);
  return v;
}

// The default kind is the generic zuvoApi request; tests of the dedicated requests pass their own
// kind. The request goes through handleZUVO, so choosing the handler by kind is covered as well.
struct Zuvo : CommerceTest {
  Outcome ask(std::vector<bridge::Field> f, const std::string& kind = "zuvoApi") {
    return call([&](bridge::Response& r, const bridge::Request& q) { handleZUVO(r, c, q); }, kind, std::move(f));
  }
};

// Covers both halves of zuvoExtras: which names are taken and how a value is typed. Keys of 24 and
// 25 letters and values of 2,000 and 2,001 bytes stand on either side of the limits.
TEST(ZuvoExtras, NamesAndValues) {
  bridge::Request req;
  req.Fields = {{"x_level", "007"}, {"x_a", "+5"}, {"x_b", "12 "}, {"x_c", "True"}, {"x_d", "false"},
                {"x_e", "-3"},      {"x_f", "+-3"}, {"x_g", "99999999999999999999"}, {"x_9a", "1"},
                {"x_" + std::string(25, 'k'), "1"}, {"x_" + std::string(24, 'k'), "1"}, {"x_big", std::string(2001, 'v')},
                {"x_ok", std::string(2000, 'v')}, {"x_", "1"}, {"level", "1"}, {"x_a", "6"}, {"x_h-i", "1"}};
  // The object starts with a level of its own to show that an extra replaces an existing key:
  // "007" turns the text into the number 7. The plain level field, without x_, is ignored.
  json o = {{"level", "old"}};
  zuvoExtras(o, req);
  EXPECT_EQ(o["level"], 7);
  EXPECT_EQ(o["a"], 6);  // the later field wins
  EXPECT_EQ(o["b"], "12 ");
  EXPECT_EQ(o["c"], "True");
  EXPECT_EQ(o["d"], false);
  EXPECT_EQ(o["e"], -3);
  EXPECT_EQ(o["f"], "+-3");
  // Twenty nines don't fit in 64 bits, so the value stays text rather than being cut to a wrong
  // number.
  EXPECT_EQ(o["g"], "99999999999999999999");
  EXPECT_EQ(o["ok"].get<std::string>().size(), 2000u);
  EXPECT_TRUE(o.contains(std::string(24, 'k')));
  for (const char* k : {"9a", "big", "", "h-i"}) EXPECT_FALSE(o.contains(k)) << k;
  EXPECT_FALSE(o.contains(std::string(25, 'k')));
}

// The object is walked in key order, so a's fields come before b's although b is written first.
// The null in the middle counts towards a_cn but leaves no a_c1.
TEST(ZuvoFlatten, ShapesInOrder) {
  bridge::Response r;
  zuvoFlatten("", parseJSON(R"({"b":1,"a":{"c":[true,null,"x"]}})"), r);
  EXPECT_EQ(zuvoPairs(r), (std::vector<std::pair<std::string, std::string>>{
                            {"a_cn", "3"}, {"a_c0", "true"}, {"a_c2", "x"}, {"b", "1"}}));
  bridge::Response l;
  // With an empty prefix a top-level list is named by bare indexes, with its size under n.
  zuvoFlatten("", parseJSON("[1,2]"), l);
  EXPECT_EQ(zuvoPairs(l), (std::vector<std::pair<std::string, std::string>>{{"n", "2"}, {"0", "1"}, {"1", "2"}}));
  // A value with no key and no prefix has no name to be sent under, so the reply stays empty
  // without an error.
  for (const char* lone : {"\"x\"", "5", "true", "null"}) {
    bridge::Response none;
    zuvoFlatten("", parseJSON(lone), none);
    EXPECT_TRUE(none.Fields.empty()) << lone;
  }
  bridge::Response t;
  zuvoFlatten("", json{{"t", std::string(2500, 't')}}, t);
  // The limit of 2,000 includes the ellipsis: 2,500 letters come out as 1,999 and the mark.
  EXPECT_EQ(t.Fields.at(0).value, std::string(1999, 't') + "…");
}

// The last two cases surround the 64-bit limit: -2^63 still converts to an integer, while 2^63 has
// to take the fixed-format path and yet print without an exponent or a decimal point.
TEST(ZuvoFlatten, Numbers) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{2.0, "2"}, {-0.0, "0"}, {2.5, "2.5"}, {0.25, "0.25"}, {0.000001, "0.000001"},
               {1e21, "1000000000000000000000"}, {-9223372036854775808.0, "-9223372036854775808"},
               {9223372036854775808.0, "9223372036854775808"}};
  for (auto& k : cases) EXPECT_EQ(zuvoNumber(k.v), k.want) << k.want;
}

TEST(ZuvoFlatten, StopsAtTheFieldCapAndSkipsSentNames) {
  json big = json::array();
  for (int i = 0; i < 1000; ++i) big.push_back(i);
  bridge::Response r;
  zuvoFlatten("", big, r);
  ASSERT_EQ(r.Fields.size(), 800u);
  EXPECT_EQ(r.Fields.front().name, "n");
  EXPECT_EQ(r.Fields.front().value, "1000");
  // The cap covers the count field too: n plus elements 0 to 798 make 800, while n still reports
  // all 1000.
  EXPECT_EQ(r.Fields.back().name, "798");

  // score is skipped because it was sent before, but rowsn appears twice: skip is consulted for
  // single values and not for a list's count. The names are taken before the call, as a fixed set.
  bridge::Response s;
  s.add("score", "42");
  s.add("rowsn", "old");
  auto sent = zuvoSent(s);
  zuvoFlatten("", json{{"score", 9}, {"coins", 3}, {"rows", {1}}}, s, &sent);
  EXPECT_EQ(zuvoPairs(s), (std::vector<std::pair<std::string, std::string>>{
                            {"score", "42"}, {"rowsn", "old"}, {"coins", "3"}, {"rowsn", "1"}, {"rows0", "1"}}));
}

// Upper case, digits, slashes, dots, hyphens, an empty word and 21 letters are refused before a
// request goes out. Twenty letters is the longest word that passes.
TEST_F(Zuvo, EndpointWordIsChecked) {
  for (std::string ep : std::vector<std::string>{"Board", "board2", "a/b", "", std::string(21, 'a'), "../admin", "a-b"})
    EXPECT_EQ(ask({{"ep", ep}}).error, "bad request") << ep;
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("POST", "/api/zuvo/" + std::string(20, 'a'), Reply::json(json::object()));
  EXPECT_EQ(ask({{"ep", std::string(20, 'a')}}).error, "");
}

// Sends the same extras both ways. In a query the keys come in sorted order and are form-encoded,
// so "a b&c" travels as a+b%26c and 007 as 7; without extras the target has no question mark.
TEST_F(Zuvo, GetSendsAQueryAndPostABody) {
  hub.on("GET", "/api/zuvo/board", Reply::json(json{{"rows", {{{"name", "A"}}}}}));
  hub.on("POST", "/api/zuvo/board", Reply::make(200, "", "application/json"));
  auto o = ask({{"ep", "board"}, {"m", "GET"}, {"x_level", "007"}, {"x_who", "a b&c"}, {"x_on", "true"}});
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/zuvo/board").at(0).target, "/api/zuvo/board?level=7&on=true&who=a+b%26c");
  EXPECT_EQ(zuvoPairs(o.reply), (std::vector<std::pair<std::string, std::string>>{{"rowsn", "1"}, {"rows0_name", "A"}}));
  ask({{"ep", "board"}, {"m", "GET"}});
  EXPECT_EQ(hub.requests("GET", "/api/zuvo/board").at(1).target, "/api/zuvo/board");

  // The method must be exactly GET; the lower-case "get" goes out as a POST. Without extras the
  // body is an empty object, not an empty text.
  o = ask({{"ep", "board"}, {"m", "get"}});
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());  // an empty answer is no fields
  EXPECT_EQ(hub.requests("POST", "/api/zuvo/board").at(0).body, "{}");
  ask({{"ep", "board"}, {"x_level", "+5"}});
  // The extra arrives in the body as the number 5, not as the text "+5".
  EXPECT_EQ(hub.requests("POST", "/api/zuvo/board").at(1).json, (json{{"level", 5}}));
}

// A bare text is valid JSON but has no name, so it succeeds with no fields. A Hub error passes on
// its own message.
TEST_F(Zuvo, AnswersOfAnyShape) {
  hub.on("POST", "/api/zuvo/me", Reply::make(200, "\"hello\"", "application/json"));
  auto o = ask({{"ep", "me"}});
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  hub.on("POST", "/api/zuvo/me", Reply::error(403, "not yours"));
  o = ask({{"ep", "me"}});
  EXPECT_EQ(o.error, "not yours");
  EXPECT_TRUE(o.reply.Fields.empty());
  // Six hundred nested lists must end in an error and not in a deep recursion; only the presence
  // of an error is pinned, not its wording.
  std::string deep(600, '[');
  hub.on("POST", "/api/zuvo/me", Reply::make(200, deep + std::string(600, ']'), "application/json"));
  o = ask({{"ep", "me"}});
  EXPECT_NE(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
}

// The call has to carry the guest's token in its Authorization header.
TEST_F(Zuvo, AGuestCallsWithItsOwnToken) {
  hub.on("POST", "/api/zuvo/me", Reply::json(json{{"points", 3}}));
  auto o = ask(asGuest({{"ep", "me"}}));
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("points"), "3");
  EXPECT_EQ(hub.requests("POST", "/api/zuvo/me").at(0).header("Authorization"), "Bearer a-tok");
}
}  // namespace
}  // namespace ov::phone::creators

namespace ov::phone::creators {
namespace {
// One large answer exercises the profile's limits together: levels outside 1 to 20, more costs
// than are sent, a skin with a capital letter, too many challenges and over-long texts.
TEST_F(Zuvo, ProfileFields) {
  json me = {{"unlocked", 3}, {"points", 40}, {"canChallenge", true},
             {"levels", {{{"level", 0}}, {{"level", 1}, {"best", 5}, {"open", true}}, {{"level", 21}}, {{"level", 20}, {"loads", 2}}}},
             {"up", {{"bucket", 2}, {"arm", 1}}}, {"costs", {1, 2, 3, 4, 5, 6, 7}}, {"skins", {"red", "Blue", "g2"}},
             {"stats", {{"finds", 4}}}, {"challenges", json::array()},
             {"daily", {{"date", std::string(16, 'd')}, {"played", true}, {"streak", 2}}}};
  // Twelve challenges, the first given an invalid id below, leave eleven valid ones for ten
  // places: c1 to c10 become ch0 to ch9, and c11 is dropped.
  for (int i = 0; i < 12; ++i) me["challenges"].push_back({{"id", "c" + std::to_string(i)}, {"kind", "dig"}, {"by", std::string(45, 'b')}});
  me["challenges"][0]["id"] = "c-0";
  hub.on("GET", "/api/zuvo/me", Reply::json(me));
  auto o = ask({}, "zuvoMe");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.field("ln"), "4");
  EXPECT_EQ(o.field("canCh"), "true");
  auto names = o.names();
  // The first four names are unlocked, points, canCh and ln, so the level fields start at index 4.
  // The slice shows that level 20 follows level 1 directly, with 0 and 21 gone.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 4, names.begin() + 14),
            (std::vector<std::string>{"l1_best", "l1_loads", "l1_target", "l1_open", "l1_depth", "l20_best", "l20_loads",
                                      "l20_target", "l20_open", "l20_depth"}));
  EXPECT_EQ(o.field("ub"), "2");
  // swing is missing from the answer and still gives a field.
  EXPECT_EQ(o.field("us"), "0");
  EXPECT_EQ(o.field("ua"), "1");
  EXPECT_EQ(o.field("k4"), "5");
  EXPECT_FALSE(has(o, "k5"));
  EXPECT_EQ(o.field("skins"), "red,g2");
  EXPECT_EQ(o.field("st_finds"), "4");
  EXPECT_EQ(o.field("chn"), "10");
  EXPECT_EQ(o.field("ch0_id"), "c1");  // the hyphenated id takes no number
  EXPECT_EQ(o.field("ch9_id"), "c10");
  EXPECT_FALSE(has(o, "ch10_id"));
  EXPECT_EQ(o.field("ch0_by"), std::string(39, 'b') + "…");
  // Sixteen letters against a limit of 12 leave eleven and the ellipsis.
  EXPECT_EQ(o.field("d_date"), std::string(11, 'd') + "…");
  EXPECT_EQ(o.field("d_played"), "true");
  EXPECT_EQ(o.field("d_streak"), "2");
}

// Separates missing from mistyped. An empty object gives a full set of zeros, with skins present
// but empty and no cost fields, since those follow the list.
TEST_F(Zuvo, EmptyProfileIsZerosAndMistypedKeysFail) {
  hub.on("GET", "/api/zuvo/me", Reply::json(json::object()));
  auto o = ask({}, "zuvoMe");
  ASSERT_EQ(o.error, "");
  for (const char* k : {"unlocked", "points", "ln", "ub", "us", "ua", "ut", "st_loads", "st_ch", "chn", "d_level", "d_best"})
    EXPECT_EQ(o.field(k), "0") << k;
  EXPECT_EQ(o.field("canCh"), "false");
  EXPECT_EQ(o.field("d_played"), "false");
  EXPECT_TRUE(has(o, "skins"));
  EXPECT_FALSE(has(o, "k0"));
  // Each answer is wrong in one way: a number as text, a number that is no integer, a fraction
  // inside a level, a number among the skins, a list in place of up, and a list as the whole
  // answer.
  for (json bad : {json{{"points", "3"}}, json{{"points", 1e308}}, json{{"levels", {{{"best", 1.5}}}}},
                   json{{"skins", {"a", 1}}}, json{{"up", {1}}}, json::array()}) {
    hub.on("GET", "/api/zuvo/me", Reply::json(bad));
    o = ask({}, "zuvoMe");
    // A search from position 0 that returns 0 means the error starts with this prefix; the rest
    // differs from case to case.
    EXPECT_EQ(o.error.rfind("decode reply of /api/zuvo/me: ", 0), 0u) << bad.dump() << " " << o.error;
    EXPECT_TRUE(o.reply.Fields.empty());
  }
}

TEST_F(Zuvo, Upgrade) {
  for (const char* bad : {"Bucket", "", "a-b"}) EXPECT_EQ(ask({{"kind", bad}}, "zuvoUpgrade").error, "bad upgrade");
  EXPECT_EQ(hubCalls(), 0u);
  // The answer names arm although bucket was asked for, which proves that the reply is read from
  // the answer and not echoed from the request.
  hub.on("POST", "/api/zuvo/upgrade", Reply::json(json{{"kind", "arm"}, {"tier", 2}, {"points", 7}}));
  auto o = ask({{"kind", "bucket"}}, "zuvoUpgrade");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(onlyBody("POST", "/api/zuvo/upgrade"), (json{{"kind", "bucket"}}));
  EXPECT_EQ(zuvoPairs(o.reply), (std::vector<std::pair<std::string, std::string>>{{"kind", "arm"}, {"tier", "2"}, {"points", "7"}}));
  hub.on("POST", "/api/zuvo/upgrade", Reply::json(json{{"tier", "2"}}));
  // Pins the whole message: the handler's prefix with the path, then the text zuvoBadKey builds.
  EXPECT_EQ(ask({{"kind", "bucket"}}, "zuvoUpgrade").error, "decode reply of /api/zuvo/upgrade: tier is not a whole number");
}
}  // namespace
}  // namespace ov::phone::creators

namespace ov::phone::creators {
namespace {
// Bad query input is replaced or dropped, not refused: "Day" becomes period=all and level "x" is
// left out. The reply then gives the period actually used.
TEST_F(Zuvo, BoardQueryAndRows) {
  json a = {{"level", 4}, {"rows", json::array()}, {"date", "2026-12-17xyz"}, {"dailyLevel", 6}, {"winners", json::array()}};
  // Only the first row's ghost id has a capital letter, so r0_ghost comes back empty beside an
  // intact r1_ghost. Eighty rows and ten winners overrun the limits of 50 and 7.
  for (int i = 0; i < 80; ++i) a["rows"].push_back({{"rank", i + 1}, {"name", "N"}, {"ghost", i == 0 ? "Gh1" : "gh1"}});
  for (int i = 0; i < 10; ++i) a["winners"].push_back({{"name", "W"}, {"score", i}});
  hub.on("GET", "/api/zuvo/board", Reply::json(a));
  auto o = ask({{"period", "Day"}, {"friends", "1"}, {"daily", "true"}, {"level", "x"}}, "zuvoBoard");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/zuvo/board").at(0).target, "/api/zuvo/board?daily=1&friends=1&period=all");
  EXPECT_EQ(o.field("period"), "all");
  EXPECT_EQ(o.field("level"), "4");
  EXPECT_EQ(o.field("n"), "50");
  EXPECT_FALSE(has(o, "r50_rank"));
  EXPECT_EQ(o.field("r0_ghost"), "");
  EXPECT_EQ(o.field("r1_ghost"), "gh1");
  EXPECT_FALSE(has(o, "mrank"));
  // The 13 characters are one over the limit of 12, so eleven remain before the ellipsis.
  EXPECT_EQ(o.field("date"), "2026-12-17x…");
  EXPECT_EQ(o.field("dlevel"), "6");
  EXPECT_EQ(o.field("wn"), "7");
  EXPECT_TRUE(has(o, "w6_score"));

  a["me"] = {{"rank", 3}, {"score", 9}};
  hub.on("GET", "/api/zuvo/board", Reply::json(a));
  // Without daily the date, level and winners are held back although the answer still has them.
  // The level is accepted with blanks around it, and the missing loads of the own row reads as 0.
  o = ask({{"period", "week"}, {"level", " 3 "}}, "zuvoBoard");
  EXPECT_EQ(hub.requests("GET", "/api/zuvo/board").at(1).target, "/api/zuvo/board?level=3&period=week");
  EXPECT_EQ(o.field("mrank"), "3");
  EXPECT_EQ(o.field("mloads"), "0");
  for (const char* k : {"date", "dlevel", "wn", "w0_name"}) EXPECT_FALSE(has(o, k)) << k;
  // Level 0 is treated like an unreadable one and left out of the query.
  ask({{"level", "0"}}, "zuvoBoard");
  EXPECT_EQ(hub.requests("GET", "/api/zuvo/board").at(2).target, "/api/zuvo/board?period=all");
}

// A missing level is a bad round and an invalid who a bad ghost, both before the Hub is called.
// With no who given, the query asks for "me".
TEST_F(Zuvo, Ghosts) {
  EXPECT_EQ(ask({}, "zuvoGhost").error, "bad round");
  EXPECT_EQ(ask({{"level", "3"}, {"who", "G1"}}, "zuvoGhost").error, "bad ghost");
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("GET", "/api/zuvo/ghost", Reply::json(json{{"seed", 5}, {"skin", "Red"}, {"name", "A"}, {"data", "1,2;-3"}}));
  auto o = ask({{"level", "3"}}, "zuvoGhost");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(hub.requests("GET", "/api/zuvo/ghost").at(0).target, "/api/zuvo/ghost?level=3&who=me");
  EXPECT_EQ(zuvoPairs(o.reply), (std::vector<std::pair<std::string, std::string>>{
                                    {"seed", "5"}, {"skin", "stock"}, {"score", "0"}, {"name", "A"}, {"data", "1,2;-3"}}));
  // One trace has a forbidden letter, the other is a single character too long. Both give the bare
  // "bad ghost", without the decoding prefix, and no fields.
  for (std::string data : {std::string("1a"), std::string(12001, '1')}) {
    hub.on("GET", "/api/zuvo/ghost", Reply::json(json{{"data", data}}));
    o = ask({{"level", "3"}}, "zuvoGhost");
    EXPECT_EQ(o.error, "bad ghost");
    EXPECT_TRUE(o.reply.Fields.empty());
  }
  hub.on("GET", "/api/zuvo/ghost", Reply::json(json{{"data", std::string(12000, '1')}}));
  // A trace of exactly 12,000 characters is still accepted.
  EXPECT_EQ(ask({{"level", "3"}}, "zuvoGhost").error, "");
}

// A malformed kind, id or action is refused without a call.
TEST_F(Zuvo, Challenges) {
  for (auto f : std::vector<std::vector<bridge::Field>>{{{"kind", "A"}}, {{"id", "a-b"}}, {{"action", "Go"}}})
    EXPECT_EQ(ask(f, "zuvoChallenge").error, "bad challenge");
  EXPECT_EQ(hubCalls(), 0u);
  hub.on("POST", "/api/zuvo/challenge", Reply::json(json{{"ok", true}}));
  auto o = ask({{"goal", "-5"}, {"level", "4"}}, "zuvoChallenge");
  ASSERT_EQ(o.error, "");
  EXPECT_TRUE(o.reply.Fields.empty());
  // Missing texts are sent as empty ones, while the negative goal is left out of the body
  // altogether. The answer's ok adds no field to the reply.
  EXPECT_EQ(onlyBody("POST", "/api/zuvo/challenge"), (json{{"action", ""}, {"id", ""}, {"kind", ""}, {"level", 4}}));
}
}  // namespace
}  // namespace ov::phone::creators

namespace ov::phone::creators {
namespace {
// Covers a missing ms, scores that are negative, fractional, over 10,000,000 or past 64 bits,
// events that are too long or in lower case, a ghost with a letter and a token with a capital. The
// last case has neither round nor spills. All give the same message and leave the Hub uncalled.
TEST_F(Zuvo, RoundRefusalsSendNothing) {
  std::vector<std::vector<bridge::Field>> cases = {
      {{"round", "tok1"}, {"score", "1"}},
      {{"round", "tok1"}, {"ms", "1"}, {"score", "-1"}},
      {{"round", "tok1"}, {"ms", "1"}, {"score", "1.5"}},
      {{"round", "tok1"}, {"ms", "1"}, {"score", "10000001"}},
      {{"round", "tok1"}, {"ms", "1"}, {"score", "99999999999999999999"}},
      {{"round", "tok1"}, {"ms", "1"}, {"score", "1"}, {"events", std::string(60001, 'A')}},
      {{"round", "tok1"}, {"ms", "1"}, {"score", "1"}, {"events", "a"}},
      {{"round", "tok1"}, {"ms", "1"}, {"score", "1"}, {"ghost", "1x"}},
      {{"round", "Tok"}, {"ms", "1"}, {"score", "1"}},
      {{"loads", "1"}, {"full", "1"}, {"ms", "1"}, {"score", "1"}},
  };
  for (auto& f : cases) EXPECT_EQ(ask(f, "zuvoRound").error, "bad round");
  EXPECT_EQ(ask({{"ghost", "G1"}}, "zuvoStart").error, "bad ghost");
  // A kind the handler doesn't know is refused by name before anything is sent.
  EXPECT_EQ(ask({}, "zuvoDig").error, "unknown request");
  EXPECT_EQ(hubCalls(), 0u);
}

// Follows one round both ways: what goes into the body, and how decoded fields and unknown answer
// keys share the reply.
TEST_F(Zuvo, RoundSendsAndReads) {
  json answer = {{"score", 42}, {"newBest", true}, {"coins", 3}, {"newSkins", json::array()}, {"chDone", {"c1"}}};
  // Twelve skins with one replaced by "Bad" leave eleven valid, of which ten are sent. The invalid
  // one takes no index, so s1 holds "s2".
  for (int i = 0; i < 12; ++i) answer["newSkins"].push_back("s" + std::to_string(i));
  answer["newSkins"][1] = "Bad";
  hub.on("POST", "/api/zuvo/round", Reply::json(answer));
  auto o = ask({{"round", "tok1"}, {"ms", "900"}, {"score", " 42 "}, {"events", std::string(60000, 'A')},
                {"skin", std::string(15, 'k')}, {"x_score", "7"}, {"x_extra", "y"}, {"level", "x"}},
               "zuvoRound");
  ASSERT_EQ(o.error, "");
  json b = onlyBody("POST", "/api/zuvo/round");
  EXPECT_EQ(b["score"], 42);  // the handler's own key wins over the extra
  EXPECT_EQ(b["extra"], "y");
  EXPECT_EQ(b["skin"], std::string(11, 'k') + "…");
  EXPECT_EQ(b["ghost"], "");
  // An unreadable level is dropped from the body and does not refuse the round.
  EXPECT_FALSE(b.contains("level"));
  EXPECT_EQ(o.field("sn"), "10");
  EXPECT_EQ(o.field("s1"), "s2");
  EXPECT_EQ(o.field("cn"), "1");
  auto names = o.names();
  // coins is a key zuvoRoundFields doesn't read, so it is flattened in after the decoded fields,
  // the last of which is cn. score appears once, because names already sent are skipped.
  EXPECT_EQ(names.back(), "coins");
  EXPECT_EQ(o.field("coins"), "3");
  EXPECT_EQ(std::count(names.begin(), names.end(), "score"), 1);
  EXPECT_EQ(names[names.size() - 2], "cn");

  // A list, an empty body and a mistyped score all give one general message, unlike the detailed
  // decoding errors of the profile. The request itself is valid without a round token, and its ms
  // of 10,000,000 is accepted.
  for (const char* bad : {"[]", "", "{\"score\":\"x\"}"}) {
    hub.on("POST", "/api/zuvo/round", Reply::make(200, bad, "application/json"));
    o = ask({{"loads", "1"}, {"full", "0"}, {"spills", "0"}, {"ms", "10000000"}, {"score", "1"}}, "zuvoRound");
    EXPECT_EQ(o.error, "bad answer from the server") << bad;
    EXPECT_TRUE(o.reply.Fields.empty());
  }
}

// Here the extra wins: x_daily turns the handler's own daily into false, the reverse of zuvoRound,
// where the handler's score beats x_score.
TEST_F(Zuvo, StartSendsAndReads) {
  hub.on("POST", "/api/zuvo/start", Reply::json(json{{"round", std::string(30, 't')}, {"seed", 9}, {"bonus", "x"}, {"up", {{"arm", 2}}}}));
  auto o = ask({{"daily", "1"}, {"level", "3"}, {"ghost", "g1"}, {"x_daily", "false"}}, "zuvoStart");
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(onlyBody("POST", "/api/zuvo/start"), (json{{"daily", false}, {"level", 3}, {"ghost", "g1"}}));
  // The token is cut from 30 characters to 24 with the ellipsis, missing keys read as 0 or false,
  // and the unknown bonus follows the decoded fields.
  EXPECT_EQ(zuvoPairs(o.reply), (std::vector<std::pair<std::string, std::string>>{
                                    {"round", std::string(23, 't') + "…"}, {"seed", "9"}, {"level", "0"}, {"daily", "false"},
                                    {"ub", "0"}, {"us", "0"}, {"ua", "2"}, {"ut", "0"}, {"bonus", "x"}}));
}
}  // namespace
}  // namespace ov::phone::creators
