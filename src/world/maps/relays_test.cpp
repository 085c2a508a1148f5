/*
 * Checks the Hub relays without a network: the path, method and body each request sends, the error
 * texts, and the reply fields made from an answer. Handler tests put a FakeCall in place of
 * worldHubCall, script its answer and then read the calls it recorded. Field tests skip the
 * handlers and give parsed JSON straight to envFields, navFields or skyFields. Whole field lists
 * are compared in order, so moving a reply.add call can fail a test even when the values stay the
 * same.
 */
#include "world/maps/relays.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "base/error.h"
#include "world/bus_handlers.h"
#include "world/online/hub_call.h"
namespace ov::world {
namespace {

// worldHubCall replaced: records each call and answers what the test scripted.
struct FakeCall {
  // Holds copies, because the string views passed to the hook need not outlive the call. An unset
  // body means that none was sent.
  struct Seen {
    std::string method, path;
    std::optional<json> body;
  };
  std::vector<Seen> seen;
  // With nothing scripted, a call succeeds with an empty object, which is enough for tests that
  // look only at the request.
  int status = 200;
  json answer = json::object();
  // Initialised before the constructor body runs, so it keeps the hook that was in place before
  // the fake took over.
  WorldHubCallFn saved = worldHubCall;
  FakeCall() {
    // The lambda holds this object's address, so a FakeCall must stay where it was built and must
    // not be copied while it is installed.
    worldHubCall = [this](std::string_view m, std::string_view p, const std::optional<json>& b, const shell::Config&) {
      seen.push_back({std::string(m), std::string(p), b});
      HubAnswer a;
      a.status = status;
      // An answer that isn't an object leaves obj at its default; the status is passed on either
      // way.
      if (answer.is_object()) a.obj = answer;
      return a;
    };
  }
  // Puts the hook back even when an ASSERT leaves the test early, so the next test doesn't call
  // into a dead object.
  ~FakeCall() { worldHubCall = saved; }
  void answers(std::string_view j, int st = 200) {
    answer = json::parse(j);
    status = st;
  }
};

bridge::Request ask(std::string kind, std::vector<bridge::Field> f = {}) {
  bridge::Request r;
  r.ID = "q1";
  r.Kind = std::move(kind);
  r.Fields = std::move(f);
  return r;
}
using Fields = std::vector<std::pair<std::string, std::string>>;
// Keeps order and repeated names, which a map would lose.
Fields fieldsOf(const bridge::Response& r) {
  Fields out;
  for (auto& f : r.Fields) out.emplace_back(f.name, f.value);
  return out;
}
std::vector<std::string> valuesOf(const bridge::Response& r, const std::string& name) {
  std::vector<std::string> out;
  for (auto& f : r.Fields)
    if (f.name == name) out.push_back(f.value);
  return out;
}
// Returns "" when nothing was thrown, so a table row with an empty err expects success.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
Fields envOf(std::string_view answer) {
  bridge::Response r;
  envFields(json::parse(answer), r);
  return fieldsOf(r);
}
// Pastes elem in unchanged n times, so it must be valid JSON by itself. The text ends in "]}",
// which a sky test relies on to insert more entries.
std::string listOf(const char* kind, const char* elem, int n) {
  std::string s = std::string("{\"") + kind + "\": [";
  for (int i = 0; i < n; i++) s += (i ? "," : "") + std::string(elem);
  return s + "]}";
}

TEST(WorldEnv, Positions) {
  FakeCall hub;
  shell::Config c;
  // The test for above zero is made on the parsed number, not on the printed one: "0.0004" is
  // accepted although its path shows 0.000, while "0" is refused. "1e400" doesn't fit a double and
  // counts as bad.
  struct Case {
    const char *u, *v;
    std::string err, path;
  } cases[] = {
      {"12.5", "0", "bad position", ""},
      {"12.5", "", "bad position", ""},
      {"-1", "3", "bad position", ""},
      {"inf", "3", "bad position", ""},
      {"1e400", "3", "bad position", ""},
      {"NaN", "3", "bad position", ""},
      {"12.34567", "7", "", "/api/world/env?u=12.346&v=7.000"},
      {"0.0004", "1", "", "/api/world/env?u=0.000&v=1.000"},
  };
  for (auto& k : cases) {
    hub.seen.clear();
    bridge::Response r;
    std::vector<bridge::Field> f{{"u", k.u}};
    // An empty v in the table leaves the field out, so that row covers a missing field.
    if (*k.v) f.push_back({"v", k.v});
    EXPECT_EQ(errorOf([&] { handleWorldEnv("/g", r, c, ask("worldEnv", f)); }), k.err) << k.u << " " << k.v;
    if (k.err.empty()) {
      ASSERT_EQ(hub.seen.size(), 1u);
      EXPECT_EQ(hub.seen[0].method, "GET");
      EXPECT_EQ(hub.seen[0].path, k.path);
      EXPECT_FALSE(hub.seen[0].body);
    } else {
      // A bad position must be refused before the Hub is asked and before a field is added.
      EXPECT_TRUE(hub.seen.empty());
      EXPECT_TRUE(r.Fields.empty());
    }
  }
}

TEST(WorldEnv, RefusalsOfTheHub) {
  FakeCall hub;
  shell::Config c;
  // A 404 gets a fixed sentence whatever the Hub wrote. Other statuses pass on the Hub's error
  // text, and fall back to the status number when that text is missing, empty or not a string.
  struct Case {
    int status;
    const char* body;
    std::string err;
  } cases[] = {
      {404, R"({"error": "gone"})", "Online World needs the latest website"},
      {500, R"({"error": "database down"})", "database down"},
      {502, "{}", "server said 502"},
      {503, R"({"error": ""})", "server said 503"},
      {500, R"({"error": 5})", "server said 500"},
  };
  for (auto& k : cases) {
    hub.answers(k.body, k.status);
    bridge::Response r;
    EXPECT_EQ(errorOf([&] { handleWorldEnv("/g", r, c, ask("worldEnv", {{"u", "1"}, {"v", "2"}})); }), k.err);
    EXPECT_TRUE(r.Fields.empty());
  }
  bridge::Response r;
  // The request carries no position either, so this also shows that the kind is judged before u
  // and v.
  EXPECT_EQ(errorOf([&] { handleWorldEnv("/g", r, c, ask("worldEnvX")); }), "unknown world request");
}

TEST(WorldEnv, Fields) {
  // mode and price are sent even when empty; the other fields appear only when the answer has
  // their data.
  EXPECT_EQ(envOf("{}"), (Fields{{"mode", ""}, {"price", ""}}));
  // A cut counts the ellipsis: 13 letters become 11 plus "…", 12 in all, while exactly 12 letters
  // stay whole.
  EXPECT_EQ(envOf(R"({"mode": "abcdefghijklm", "price": "1|2"})"), (Fields{{"mode", "abcdefghijk…"}, {"price", "1|2"}}));
  EXPECT_EQ(envOf(R"({"mode": "abcdefghijkl"})")[0].second, "abcdefghijkl");
  // Only JSON true sets map. The number 1 and the text "true" add nothing, which leaves the two
  // fixed fields.
  for (const char* m : {R"({"map": false})", R"({"map": 1})", R"({"map": "true"})"}) EXPECT_EQ(envOf(m).size(), 2u) << m;
  EXPECT_EQ(envOf(R"({"map": true})").back(), (std::pair<std::string, std::string>{"map", "1"}));
  // Switches come out in key order, not in the order written.
  EXPECT_EQ(envOf(R"({"sw": {"b": 2, "a": true}})"), (Fields{{"mode", ""}, {"price", ""}, {"sw_a", "true"}, {"sw_b", "2"}}));
  // The key alone is cut to 30 characters, 29 plus the ellipsis; the "sw_" prefix comes on top.
  std::string longKey(40, 'k');
  EXPECT_EQ(envOf(R"({"sw": {")" + longKey + R"(": "x|y"}})").back(),
            (std::pair<std::string, std::string>{"sw_" + std::string(29, 'k') + "…", "x|y"}));
  // Weather: nine parts, the second record only with vis, wind or aqi present and not null.
  auto wx = envOf(R"({"weather": {"kind": "a|b", "tempC": 21.5}})");
  // The bar inside kind turns into a space, so it can't shift the parts after it. tempC stays in
  // the fourth place with empty parts around it.
  EXPECT_EQ(wx, (Fields{{"mode", ""}, {"price", ""}, {"wx", "a b|||21.5|||||"}}));
  EXPECT_EQ(envOf(R"({"weather": {"kind": "a|b", "tempC": 21.5, "wind": null}})").size(), 3u);
  // A null wind leaves its part empty, but aqi is enough to bring the second record, as its fourth
  // part.
  EXPECT_EQ(envOf(R"({"weather": {"wind": null, "aqi": 12}})").back(),
            (std::pair<std::string, std::string>{"wx2", "|||12"}));
  EXPECT_EQ(envOf(R"({"weather": {"aqi": 1234567}})").back().second, "|||12345…");
  EXPECT_EQ(envOf(R"({"weather": [1]})").size(), 2u);
  // Bars in the names become spaces. src is cut to six characters, so "a|bcdefgh" ends up as "a
  // bcd…".
  EXPECT_EQ(envOf(R"({"river": {"rise": "1|2", "name": "Rhine|x"}, "lake": {"drop": 3, "name": "A|B"},
                      "snow": {"depth": 12.25, "src": "a|bcdefgh"}})"),
            (Fields{{"mode", ""}, {"price", ""}, {"riv", "1|2|Rhine x"}, {"lak", "3|A B"}, {"wx3", "12.25|a bcd…"}}));
  // Text members lose CR and LF; every value keeps to its cut.
  EXPECT_EQ(envOf("{\"price\": \"a\\r\\nb\"}")[1].second, "a  b");
}

TEST(WorldEnv, Lists) {
  auto count = [](const Fields& f, const std::string& name) {
    return std::count_if(f.begin(), f.end(), [&](auto& p) { return p.first == name; });
  };
  // Numbers given as text are cut too: the 15 digits of lon2 become 13 plus the ellipsis, and the
  // null lat2 becomes an empty last part.
  std::string cone = R"({"k": "cone", "lon": 1.5, "lat": 2, "lon2": "123456789012345", "lat2": null})";
  auto spots = [&](const std::string& list) { return envOf(R"({"work": {"spots": [)" + list + "]}}"); };
  std::string hundred;
  for (int i = 0; i < 100; i++) hundred += (i ? "," : "") + cone;
  EXPECT_EQ(count(spots(hundred), "wz"), 90);
  EXPECT_EQ(spots(cone).back().second, "cone|1.5|2|1234567890123…|");
  // The 3 ends the walk, so the cone behind it is not reached and two remain.
  EXPECT_EQ(count(spots(cone + "," + cone + ",3," + cone), "wz"), 2);
  // The limit of 90 counts entries looked at, not entries sent: 90 signs use it up and the cone
  // after them is lost.
  std::string signs;
  for (int i = 0; i < 90; i++) signs += R"({"k": "sign"},)";
  EXPECT_EQ(count(spots(signs + cone), "wz"), 0);
  // Kinds are matched by exact case, so "bar" is sent and "Cone" is not.
  EXPECT_EQ(count(spots(R"({"k": "bar"}, {"k": "Cone"})"), "wz"), 1);
  // A distance without a line name gives no record.
  EXPECT_EQ(count(envOf(R"({"work": {"line": "", "dist": 3}})"), "wzl"), 0);
  EXPECT_EQ(envOf(R"({"work": {"line": "A1|north", "dist": 3}})").back(),
            (std::pair<std::string, std::string>{"wzl", "A1 north|3"}));
  auto trains = envOf(listOf("amtrak", R"({"num": 7, "name": "Empire|Builder"})", 9));
  EXPECT_EQ(count(trains, "amtk"), 8);
  EXPECT_EQ(trains.back().second, "7|Empire Builder||||||||");
  // Nine bars mean ten parts, present even when most are empty, so a reader can split by position.
  EXPECT_EQ(std::count(trains.back().second.begin(), trains.back().second.end(), '|'), 9);
  EXPECT_EQ(count(envOf(listOf("peaks", R"({"name": "P"})", 20)), "pk"), 12);
  // Of 20 entries 16 are sent. canopy is 1 only for JSON true; the text "true" gives 0.
  auto fuel = envOf(listOf("fuel", R"({"lon": 1, "lat": 2, "yaw": "3|4", "canopy": "true"})", 20));
  EXPECT_EQ(count(fuel, "fuel"), 16);
  EXPECT_EQ(fuel.back().second, "1|2|3|4|0");
  EXPECT_EQ(envOf(R"({"fuel": [{"canopy": true}]})").back().second, "|||1");
  // Not lists or not objects: nothing, and the order of the table holds.
  EXPECT_EQ(envOf(R"({"fuel": {"a": 1}, "peaks": "x", "amtrak": [[1]], "work": [1], "lake": 3})").size(), 2u);
  // The members are written in the reverse of the expected order, so the reply order must come
  // from the code. Empty snow, lake and river objects still give their records.
  auto all = envOf(R"({"fuel": [{}], "snow": {}, "lake": {}, "peaks": [{}], "amtrak": [{}], "work": {"spots": [{"k": "bar"}],
     "line": "l"}, "river": {}, "weather": {"vis": 1}, "sw": {"z": 1}, "map": true, "price": 1, "mode": 2})");
  std::vector<std::string> names;
  for (auto& [n, v] : all) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"mode", "price", "map", "sw_z", "wx", "wx2", "riv", "wz", "wzl", "amtk",
                                             "pk", "lak", "wx3", "fuel"}));
}

TEST(WorldNav, Kinds) {
  FakeCall hub;
  shell::Config c;
  // Number text that doesn't parse or doesn't fit a double is sent as 0.0, but a negative one such
  // as "-2" is kept, unlike in worldEnv. clear is true only for "1", not for "true". A name of 70
  // letters is cut to 59 plus the ellipsis.
  struct Case {
    std::string kind;
    std::vector<bridge::Field> fields;
    // An empty body stands for a request sent without one.
    std::string method, path, body;
  } cases[] = {
      {"worldNavMe", {}, "GET", "/api/world/nav/me", ""},
      {"worldNavHome",
       {{"lon", "east"}, {"lat", "47.1"}, {"clear", "true"}},
       "POST",
       "/api/world/nav/home",
       R"({"clear":false,"lat":47.1,"lon":0.0,"name":""})"},
      {"worldNavSave",
       {{"lon", "1e400"}, {"lat", "-2"}, {"clear", "1"}, {"name", std::string(70, 'n')}},
       "POST",
       "/api/world/nav/save",
       R"({"clear":true,"lat":-2.0,"lon":0.0,"name":")" + std::string(59, 'n') + "…\"}"},
      {"worldNavNear", {{"u", "10"}, {"v", "20"}, {"q", ""}, {"kind", ""}}, "GET", "/api/world/nav/near?u=10&v=20", ""},
      {"worldNavNear",
       {{"u", "10"}, {"v", "20"}, {"q", "main st"}, {"kind", "fuel"}},
       "GET",
       "/api/world/nav/near?kind=fuel&q=main+st&u=10&v=20",
       ""},
      {"worldNavNear", {{"u", "1&x=2"}}, "GET", "/api/world/nav/near?u=1%26x%3D2&v=", ""},
      {"worldNavRoute",
       {{"fu", "1.5"}, {"fv", "x"}, {"tu", "3"}, {"tv", "4"}, {"name", "a"}},
       "POST",
       "/api/world/nav/route",
       R"({"fu":1.5,"fv":0.0,"name":"a","tu":3.0,"tv":4.0})"},
  };
  // The worldNavNear rows pass u and v on as escaped text without judging them, so a missing v
  // still gives "v=". Empty q and kind are left out of the query.
  for (auto& k : cases) {
    hub.seen.clear();
    bridge::Response r;
    handleWorldNav(r, c, ask(k.kind, k.fields));
    ASSERT_EQ(hub.seen.size(), 1u) << k.kind;
    EXPECT_EQ(hub.seen[0].method, k.method);
    EXPECT_EQ(hub.seen[0].path, k.path);
    EXPECT_EQ(hub.seen[0].body ? hub.seen[0].body->dump() : "", k.body) << k.kind;
  }
  hub.seen.clear();
  bridge::Response r;
  EXPECT_EQ(errorOf([&] { handleWorldNav(r, c, ask("worldNavFly")); }), "unknown request worldNavFly");
  EXPECT_TRUE(hub.seen.empty());
  // Navigation has no special sentence for 404, unlike worldEnv and worldSkyPlaces.
  for (auto k : {std::tuple{404, "{}", "server said 404"}, {500, R"({"error": "no route"})", "no route"}}) {
    hub.answers(std::get<1>(k), std::get<0>(k));
    bridge::Response fail;
    EXPECT_EQ(errorOf([&] { handleWorldNav(fail, c, ask("worldNavMe")); }), std::get<2>(k));
    EXPECT_TRUE(fail.Fields.empty());
  }
}

TEST(WorldNav, Fields) {
  auto nav = [](const char* kind, std::string_view a) {
    bridge::Response r;
    navFields(kind, json::parse(a), r);
    return r;
  };
  EXPECT_EQ(fieldsOf(nav("worldNavMe", R"({"off": false})")), (Fields{{"off", "false"}}));
  // Navigation turns a bar inside a name into "/", where the environment records use a space. A
  // save carries its kind before the name, so its missing name leaves a trailing bar.
  EXPECT_EQ(fieldsOf(nav("worldNavMe", R"({"home": {"lon": 8.5, "lat": 47.25, "name": "my|home"},
                                          "save": {"lon": 1, "lat": 2, "kind": "shop"}})")),
            (Fields{{"off", ""}, {"home", "8.5|47.25|my/home"}, {"save", "1|2|shop|"}}));
  // An answer may hold more than was asked for: worldNavHome passes on home alone, and
  // worldNavSave only save.
  EXPECT_EQ(fieldsOf(nav("worldNavHome", R"({"home": {"lon": 1}, "save": {"lon": 2}, "off": true})")),
            (Fields{{"home", "1||"}}));
  EXPECT_EQ(fieldsOf(nav("worldNavSave", R"({"home": {"lon": 1}, "save": {"lon": 2}})")), (Fields{{"save", "2|||"}}));
  std::string longName(100, 'x');
  // Entries that aren't objects are skipped and the walk goes on, unlike in the spots list. go is
  // 1 only for JSON true, so "yes" gives 0.
  auto places = nav("worldNavNear", R"({"places": [1, {"kind": "fuel", "go": "yes", "name": ")" + longName +
                                        R"("}, "x", {"go": true, "lon": 1, "lat": 2, "dist": 3.5, "sub": "a|b"}]})");
  EXPECT_EQ(valuesOf(places, "place"),
            (std::vector<std::string>{"fuel||||0||" + std::string(79, 'x') + "…", "|1|2|3.5|1|a/b|"}));
  // extra is pasted right behind the n points, so it has to bring its own leading comma.
  auto route = [&](int n, std::string extra = "") {
    std::string pts;
    for (int i = 0; i < n; i++) pts += (i ? "," : "") + std::string("[") + std::to_string(i) + ",0.5]";
    return nav("worldNavRoute", R"({"dist": 12.5, "secs": 60, "steps": [{"i": 1, "t": "turn|left", "d": 30}, 2],
                                    "pts": [)" + pts + extra + "]}");
  };
  // Points are sent in fields of at most 150: 320 points give 150, 150 and 20. No points give no
  // pts field at all.
  struct Case {
    int n;
    std::vector<size_t> sizes;
  } cases[] = {{150, {150}}, {151, {150, 1}}, {320, {150, 150, 20}}, {0, {}}};
  for (auto& k : cases) {
    auto r = route(k.n);
    auto pts = valuesOf(r, "pts");
    ASSERT_EQ(pts.size(), k.sizes.size()) << k.n;
    // Points are parted by ";", so a field holds one more point than it has separators.
    for (size_t i = 0; i < pts.size(); i++)
      EXPECT_EQ(size_t(std::count(pts[i].begin(), pts[i].end(), ';')) + 1, k.sizes[i]) << k.n;
    EXPECT_EQ(r.Fields[0].name, "dist");
    EXPECT_EQ(r.Fields[1].name, "secs");
    EXPECT_EQ(r.Fields.back().name, "step");
    EXPECT_EQ(r.Fields.back().value, "1|turn/left||30|||");
    // The three are dist, secs and one step; the 2 in the steps list isn't an object and is
    // dropped.
    EXPECT_EQ(r.Fields.size(), 3 + k.sizes.size());
  }
  // An entry that isn't a pair is dropped without ending the list, so 7,8 still joins the first
  // two points.
  EXPECT_EQ(valuesOf(route(2, R"(,[1,2,3],"p",[7,8])"), "pts"), (std::vector<std::string>{"0,0.5;1,0.5;7,8"}));
}

TEST(WorldSkyPlaces, Requests) {
  FakeCall hub;
  shell::Config c;
  for (auto uv : {std::pair{"-3", "1"}, {"1", "NaN"}, {"", "1"}, {"0", "1"}}) {
    const char *u = uv.first, *v = uv.second;
    bridge::Response r;
    EXPECT_EQ(errorOf([&] { handleWorldSkyPlaces(r, c, ask("worldSkyPlaces", {{"u", u}, {"v", v}})); }),
              "bad position")
        << u << " " << v;
  }
  EXPECT_TRUE(hub.seen.empty());
  hub.answers(R"({"places": [{"k": "tower", "lon": 8.1, "lat": 47.2, "r": 30, "h": 120}]})");
  bridge::Response r;
  handleWorldSkyPlaces(r, c, ask("worldSkyPlaces", {{"u", "0.0004"}, {"v", "2"}}));
  EXPECT_EQ(hub.seen.at(0).path, "/api/world/skyplaces?u=0.000&v=2.000");
  EXPECT_EQ(fieldsOf(r), (Fields{{"src", ""}, {"p", "tower|8.1|47.2|30|120"}}));
  struct Case {
    int status;
    const char* body;
    std::string err;
  } refusals[] = {{404, "{}", "Online World needs the latest website"},
                  {500, R"({"error": "sky closed"})", "sky closed"},
                  {503, "{}", "server said 503"}};
  for (auto& k : refusals) {
    hub.answers(k.body, k.status);
    bridge::Response f;
    EXPECT_EQ(errorOf([&] { handleWorldSkyPlaces(f, c, ask("worldSkyPlaces", {{"u", "1"}, {"v", "2"}})); }), k.err);
    EXPECT_TRUE(f.Fields.empty());
  }
}

TEST(WorldSkyPlaces, Fields) {
  auto sky = [](const std::string& a) {
    bridge::Response r;
    skyFields(json::parse(a), r);
    return r;
  };
  // Bars are removed from the kind here, so "a|b" becomes "ab". A kind that is a lone bar or
  // missing leaves nothing, and its place is skipped.
  EXPECT_EQ(valuesOf(sky(R"({"src": ")" + std::string(90, 's') + R"(", "places": [{"k": "a|b"}, {"k": "|"}, {},
      {"k": "abcdefghijklmnopqrst", "lon": "1|2"}]})"), "p"),
            (std::vector<std::string>{"ab||||", "abcdefghijk…|1|2|||"}));
  EXPECT_EQ(valuesOf(sky(R"({"src": ")" + std::string(90, 's') + "\"}"), "src")[0], std::string(79, 's') + "…");
  EXPECT_EQ(valuesOf(sky(listOf("places", R"({"k": "t"})", 500)), "p").size(), 400u);
  std::string nine = listOf("places", R"({"k": "t"})", 9);
  // Inserts before the closing "]}". The text "s" ends the walk, so the valid place behind it
  // isn't counted.
  nine.insert(nine.size() - 2, R"(, "s", {"k": "t"})");
  EXPECT_EQ(valuesOf(sky(nine), "p").size(), 9u);
  EXPECT_EQ(fieldsOf(sky(R"({"places": {"k": "t"}})")), (Fields{{"src", ""}}));
}
}  // namespace
}  // namespace ov::world
