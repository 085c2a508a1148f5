/*
 * Checks argument decoding, request building, the phone entry point and the reply record through
 * short texts. Fields are flattened to "name=value" and a thrown error to "! message", so one
 * string comparison covers success and refusal alike. The tests that need the game's state or
 * hooks create an AtsEnv first.
 */
#include "games/ats/phone_req.h"
#include <gtest/gtest.h>
#include "games/ats/ats_test_env.h"
#include "games/ats/neighbours.h"
namespace ov::ats {
namespace {
using bridge::Field;
using nlohmann::json;
using testing::AtsEnv;

// Joins in order and keeps duplicates, so both the order and the repeats are under test. A field
// without a name shows as "=v".
std::string show(const std::vector<Field>& f) {
  std::string s;
  for (auto& x : f) s += (s.empty() ? "" : " ") + x.name + "=" + x.value;
  return s;
}
std::string argsOf(std::string_view a) {
  try {
    return show(atsArgsToFields(a));
  } catch (const std::exception& e) {
    return std::string("! ") + e.what();
  }
}

TEST(AtsArgs, ThreeForms) {
  // The rows pin where the forms differ: 2.50 becomes 2.5 in a pair list but stays 2.50 in an
  // object. They also fix how cut-off objects behave: ending after a value is accepted, ending
  // after a comma or colon is not.
  struct Case { const char* args; const char* want; } cases[] = {
      {"", ""},
      {"  ", ""},
      {"null", ""},
      {"{}", ""},
      {"\"x\"", "! bad args"},
      {"5", "! bad args"},
      {"true", "! bad args"},
      {R"([["a","b","c"]])", "! bad args"},
      {R"(["a"])", "! bad args"},
      {R"({"to":["p1","p2"],"text":"hi"})", "to=p1 to=p2 text=hi"},
      {R"({"z":1,"a":2})", "z=1 a=2"},
      {R"([["n",2.50]])", "n=2.5"},
      {R"([["n",1e21]])", "n=1000000000000000000000"},
      {R"({"n":2.50})", "n=2.50"},
      {R"({"n":[2.50,1e3]})", "n=2.50 n=1e3"},
      {R"({"ok":true,"no":false,"nil":null})", "ok=1 no=0 nil="},
      {R"({"o":{"b":1,"a":2}})", R"(o={"a":2,"b":1})"},
      {R"([[5,"v"],["k",{"y":1}]])", R"(=v k={"y":1})"},
      {R"({"a":"1"} trailing junk)", "a=1"},
      {R"({"a":"1"])", "a=1"},
      {R"({)", ""},
      {R"({"a":"1")", "a=1"},
      {R"({"a":"1",)", "! bad args"},
      {R"({"a":)", "! bad args"},
      {R"({"a" "1"})", "! bad args"},
      {R"({a:1})", "! bad args"},
      {R"({"a":tru})", "! bad args"},
      {R"({"s":"line\nbreak \u00e9"})", "s=line\nbreak \u00e9"},
  };
  for (auto& c : cases) EXPECT_EQ(argsOf(c.args), c.want) << c.args;
}

TEST(AtsBuild, WhitelistDenyAndFields) {
  AtsEnv env;
  auto build = [](const std::string& kind, std::vector<Field> f) {
    try {
      auto r = atsBuildRequest("/ex", kind, f);
      return show(r.Fields);
    } catch (const std::exception& e) {
      return std::string("! ") + e.what();
    }
  };
  const std::string na = "! that isn't available in American Truck Simulator";
  // Covers the separate ways to be refused: wrong case, a denied prefix, a denied whole name in
  // mixed case ("playInfo"), and names that are just not whitelisted.
  for (const char* k : {"CrofPost", "pindrelList", "modUpdate", "beamPic", "playInfo", "unknownKind", ""})
    EXPECT_EQ(build(k, {}), na) << k;
  // The four reserved names vanish, and the game comes back as "ats" instead of the "fs25" that
  // was sent.
  EXPECT_EQ(build("crofLike", {{"game", "fs25"}, {"as", "p2"}, {"asName", "x"}, {"file", "/etc/passwd"}, {"id", "7"}}),
            "id=7 game=ats");
  EXPECT_EQ(build("crofLike", {{"shot", "a.png"}}), "! no picture for that");
  EXPECT_EQ(build("crofLike", {{"shot", ""}}), "game=ats");
  // The kind check has passed here; the message is that of the screenshot step.
  EXPECT_EQ(build("crofPost", {{"shot", "a.png"}}), "! that screenshot isn't there any more");
  // "as" would be dropped anyway, yet its length still refuses the request, which pins the order
  // of the two steps.
  EXPECT_EQ(build("crofLike", {{"as", std::string(20001, 'x')}}), "! bad field");
  EXPECT_EQ(build("crofLike", {{"", "x"}}), "! bad field");
  EXPECT_EQ(build("crofLike", {{std::string(41, 'n'), "x"}}), "! bad field");
  // 2 for "t=", 20000 for the value and 9 for " game=ats".
  EXPECT_EQ(build("crofLike", {{"t", std::string(20000, 'x')}}).size(), 2 + 20000 + 9);
  // Exactly 200 fields is the last accepted count; the one pushed below tips it over.
  std::vector<Field> many(200, Field{"f", "v"});
  EXPECT_NE(build("crofLike", many).substr(0, 1), "!");
  many.push_back({"f", "v"});
  EXPECT_EQ(build("crofLike", many), "! too many fields");
  auto r = atsBuildRequest("/ex", "hello", {});
  EXPECT_EQ(r.ID.rfind("ats_", 0), 0u);
  // The underscore and 16 characters after it.
  EXPECT_EQ(r.ID.size() - r.ID.rfind('_'), 17u);
  // Has to change together with the whitelist, as does the count in the status test below.
  EXPECT_EQ(atsWhitelist().size(), 73u);
  // A whitelisted kind caught by a denied prefix could never run, so this guards additions to
  // either list.
  for (auto& k : atsWhitelist()) EXPECT_FALSE(atsDenied(k)) << k;
}

TEST(AtsPhoneReq, RefusalsCountersAndInlineKinds) {
  AtsEnv env;
  // Longer than the log's limit of 40: the line shows 39 letters and the ellipsis.
  std::string kind60(60, 'k');
  EXPECT_EQ(atsPhoneReq(kind60, "{}").second, "that isn't available in American Truck Simulator");
  EXPECT_TRUE(env.logged("ATS: " + std::string(39, 'k') + "\u2026 refused (that isn't available in American Truck Simulator)"));
  // Fails while decoding, which is why the refused count below is still 1.
  EXPECT_EQ(atsPhoneReq("crofLike", "\"x\"").second, "bad args");
  auto typing = atsPhoneReq("msgTyping", "{}");  // no Hub here: the dispatcher's own error
  EXPECT_FALSE(typing.second.empty());
  EXPECT_TRUE(typing.first.contains("fieldList"));
  {
    std::scoped_lock l(atsMu());
    // One unknown kind was refused, and one request was accepted although the dispatcher then
    // failed it.
    EXPECT_EQ(atsState().refused, 1);
    EXPECT_EQ(atsState().reqs, 1);
    EXPECT_EQ(atsState().lastKind, "msgTyping");
  }
  for (auto& l : env.log()) EXPECT_NE(l, "ATS: msgTyping");
  EXPECT_EQ(atsPhoneReq("atsWeather", "").second, "route weather isn't ready yet");
  EXPECT_EQ(atsPhoneReq("atsCfg", R"({"scale":"big"})").second, "bad scale");
  // "3" parses as a number, so this refusal comes from applying the settings, not from reading the
  // field.
  EXPECT_EQ(atsPhoneReq("atsCfg", R"({"scale":"3"})").second, "the phone size goes from 50% to 200%");
  auto ok = atsPhoneReq("atsCfg", R"({"scale":"1.3","overlay":"0","hotkey":"Alt+F2"})");
  EXPECT_EQ(ok.second, "");
  atsSettings s = atsLoad();
  EXPECT_EQ(s.Scale, 1.3);
  // The request says overlay, the stored setting says off, so "0" must come back as true.
  EXPECT_TRUE(s.OverlayOff);
  EXPECT_EQ(s.Hotkey, "Alt+F2");
  const auto discard = atsPhoneReq("atsDraftDiscard", R"({"id":"x"})");
  EXPECT_EQ(json(discard.first), json::object());
  EXPECT_EQ(discard.second, "that draft isn't there any more");
  json st = atsPhoneReq("atsStatus", "").first;
  // Equal to the whole whitelist, so the deny filter removed nothing.
  EXPECT_EQ(st["kinds"].size(), 73u);
  EXPECT_TRUE(std::is_sorted(st["kinds"].begin(), st["kinds"].end()));
  EXPECT_EQ(st["more"], json::array());
  EXPECT_TRUE(st.contains("app") && st.contains("signedIn"));
}

TEST(AtsReply, Record) {
  bridge::Response r;
  r.OK = true;
  r.add("id", "1");
  r.add("id", "2");
  // The repeated id keeps its first value in the object and both in the list. The comparison is
  // exact, so it also shows that "items" is absent when there are none.
  EXPECT_EQ(atsReplyRecord(r), json::parse(R"({"fields":{"id":"1"},"fieldList":[["id","1"],["id","2"]]})"));
  r.Items.push_back({"v1", "Title", "1999", 90, "t.jpg", 1234});
  EXPECT_EQ(atsReplyRecord(r)["items"],
            json::parse(R"([{"ID":"v1","Title":"Title","Year":"1999","Minutes":90,"Thumb":"t.jpg","Size":1234}])"));
  // An empty reply must still give a list, not null.
  EXPECT_EQ(atsReplyRecord(bridge::Response{})["fieldList"], json::array());
}
}  // namespace
}  // namespace ov::ats
