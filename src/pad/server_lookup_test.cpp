// The public server lookup of the game mod: what is refused before the Hub is asked,
// which listings are offered, and every way the directory can be unusable.
#include "pad/server_lookup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "fake_hub.h"
#include "pad/bus_handlers.h"

namespace ov::pad {
namespace {
using nlohmann::json;

const std::string kAsk = "Enter the 12-character server code or choose the current server.";
const std::string kUnavailable = "Public server directory unavailable.";

struct Lookup {
  fakehub::FakeHub hub;
  shell::Config cfg;
  Lookup() { cfg.HubURL = hub.url(); }
  void servers(const json& list) { hub.on("GET", "/api/world/servers", fakehub::Reply::json(json{{"servers", list}})); }
  // The reply's fields as "name=value;", or "error: <text>".
  std::string ask(std::vector<bridge::Field> fields) {
    bridge::Request req;
    req.Kind = "qrServerLookup";
    req.Fields = std::move(fields);
    bridge::Response res;
    try {
      qrPublicLookup(res, cfg, req);
    } catch (const Error& e) {
      // A refusal must not leave some of the fields behind in the reply.
      EXPECT_TRUE(res.Fields.empty());
      return std::string("error: ") + e.what();
    }
    std::string out;
    for (const auto& f : res.Fields) out += f.name + "=" + f.value + ";";
    return out;
  }
};

// Leaves out "game", "public" and the hiding flags, so these listings are offered through the
// defaults that decoding keeps for absent keys.
json server(const std::string& code, const std::string& name, bool online = true) {
  return {{"id", "s_" + code}, {"name", name}, {"map", "Riverbend"}, {"online", online},
          {"players", 3}, {"capacity", 16}};
}
const std::string kA = "0123456789ab", kB = "ba9876543210";

TEST(ServerLookup, RefusedBeforeTheHubIsAsked) {
  Lookup l;
  // In order: neither field, both fields, a blank name, a control character, 129 characters, 11
  // digits, a letter outside a to f, and 13 digits.
  const std::vector<std::vector<bridge::Field>> asks = {
      {},
      {{"name", "Farm"}, {"code", kA}},
      {{"name", "   "}},
      {{"name", "tab\there"}},
      {{"name", std::string(129, 'n')}},
      {{"code", "0123456789a"}},
      {{"code", "0123456789ag"}},
      {{"code", "0123456789abc"}},
  };
  for (const auto& a : asks) EXPECT_EQ(l.ask(a), "error: " + kAsk);
  // The first three carry a query or a fragment; the rest have user information, a foreign scheme,
  // an upper-case scheme, no host, a port that is not a number, and no scheme at all.
  const std::vector<std::string> badHubs = {l.hub.url() + "/?",      l.hub.url() + "/?a=1", l.hub.url() + "/#top",
                                            "http://me@127.0.0.1:1", "ftp://127.0.0.1",     "HTTPS://hub.example",
                                            "https://",              "http://host:abc",      "hub.example"};
  for (const auto& h : badHubs) {
    l.cfg.HubURL = h;
    EXPECT_EQ(l.ask({{"code", kA}}), "error: " + kUnavailable) << h;
  }
  // The error text alone would not show where the refusal happened, as a failed fetch gives the
  // same one; the count of zero does.
  EXPECT_EQ(l.hub.count("GET", "/api/world/servers"), 0u);
}

TEST(ServerLookup, TheHubAddressIsReadTrimmedAsEveryHubFeatureReadsIt) {
  Lookup l;
  l.servers(json::array({server(kA, "Farm")}));
  const std::string ok = "code=0123456789ab;name=Farm;map=Riverbend;online=true;players=3;maxPlayers=16;";
  // The last address needs both steps in order: trimming the blanks uncovers the two slashes,
  // which are then dropped.
  for (const std::string& h : {l.hub.url() + " ", " " + l.hub.url(), "\t" + l.hub.url() + "/\n", l.hub.url() + "//  "}) {
    l.cfg.HubURL = h;
    EXPECT_EQ(l.ask({{"code", kA}}), ok) << '"' << h << '"';
  }
  // One request for each of the four addresses, all on the same path, so no doubled slash reached
  // the Hub.
  EXPECT_EQ(l.hub.count("GET", "/api/world/servers"), 4u);
}

TEST(ServerLookup, ListingsOfferedAndMatched) {
  Lookup l;
  // Offline and without a name, so the lookup by code has to answer with the label.
  json offline = server(kB, "", false);
  offline["label"] = "Old farm";
  json upperGame = server("00000000000c", "Upper");
  upperGame["game"] = "FS25";
  json noPublic = server("00000000000d", "NoPublic");
  noPublic.erase("name"), noPublic["name"] = "NoPublic";
  json hiddenOnes = json::array();
  // Each flag is set on a listing of its own, so each has to hide a server without help from the
  // others.
  for (const char* k : {"testing", "expired", "hidden"}) {
    json s = server("00000000000e", "Hidden");
    s[k] = true;
    hiddenOnes.push_back(s);
  }
  json notPublic = server("00000000000f", "Hidden");
  notPublic["public"] = false;
  json otherGame = server("000000000010", "Hidden");
  otherGame["game"] = "fs22";
  // The last two have ids of the wrong form: twelve characters that are not hex digits, and a code
  // of two digits. They must be skipped quietly, not make the directory unusable.
  json list = {server(kA, "Farm Two"), offline, upperGame, noPublic, notPublic, otherGame,
               server("UPPERCASEHEX", "Hidden"), {{"id", "s_12"}, {"name", "Hidden"}, {"online", true}}};
  for (auto& h : hiddenOnes) list.push_back(h);
  l.servers(list);

  // The code is asked in upper case and matched in lower case.
  EXPECT_EQ(l.ask({{"code", "0123456789AB"}}),
            "code=0123456789ab;name=Farm Two;map=Riverbend;online=true;players=3;maxPlayers=16;");
  EXPECT_EQ(l.ask({{"code", kB}}), "code=" + kB + ";name=Old farm;map=Riverbend;online=false;players=3;maxPlayers=16;");
  // 18 characters are "code=", the 12 digits and the semicolon, enough to tell which server was
  // chosen.
  EXPECT_EQ(l.ask({{"name", "Upper"}}).substr(0, 18), "code=00000000000c;");
  EXPECT_EQ(l.ask({{"name", "NoPublic"}}).substr(0, 18), "code=00000000000d;");
  // The listings named Hidden are all online, so one slipping through its filter would change this
  // answer.
  EXPECT_EQ(l.ask({{"name", "Hidden"}}), "error: No matching online public server.");
  EXPECT_EQ(l.ask({{"name", "farm two"}}), "error: No matching online public server.");  // case counts
  // Three listings carry this code, each with one hiding flag. They are filtered before matching,
  // so the answer is not found rather than more than one.
  EXPECT_EQ(l.ask({{"code", "00000000000e"}}), "error: Server code not found on this Hub.");
  // Asked by name, an offline server is not found.
  l.servers(json::array({server(kA, "Farm", false)}));
  EXPECT_EQ(l.ask({{"name", "Farm"}}), "error: No matching online public server.");
  // The same offline server is found by its code.
  EXPECT_EQ(l.ask({{"code", kA}}).substr(0, 40), "code=0123456789ab;name=Farm;map=Riverben");
  // Two online servers of the asked name.
  l.servers({server(kA, "Farm"), server(kB, "Farm")});
  EXPECT_EQ(l.ask({{"name", "Farm"}}), "error: More than one public server matches.");

  // The request: no token, the two headers, the directory path.
  const auto seen = l.hub.requests("GET", "/api/world/servers");
  // Stops the test here when nothing was recorded, since back() on an empty vector is undefined.
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen.back().hasHeader("authorization"));
  EXPECT_EQ(seen.back().header("accept"), "application/json");
  EXPECT_EQ(seen.back().header("cache-control"), "no-cache");
}

TEST(ServerLookup, UnusableDirectories) {
  Lookup l;
  // Sets the Hub's next answer and asks for kA, so each line below differs in the directory alone.
  auto with = [&](fakehub::Reply r) {
    l.hub.on("GET", "/api/world/servers", std::move(r));
    return l.ask({{"code", kA}});
  };
  const std::string unavailable = "error: " + kUnavailable;
  EXPECT_EQ(with(fakehub::Reply::error(500, "down")), unavailable);
  // The lookup follows no redirects, so the redirect's own status is judged, and it is not 200.
  EXPECT_EQ(with(fakehub::Reply::redirect(l.hub.url() + "/elsewhere")), unavailable);
  EXPECT_EQ(with(fakehub::Reply::make(200, "not json", "application/json")), unavailable);
  EXPECT_EQ(with(fakehub::Reply::json(json{{"servers", json{{"a", 1}}}})), unavailable);  // an object
  // The key "servers" is matched without regard to case.
  EXPECT_EQ(with(fakehub::Reply::json(json{{"SERVERS", json::array({server(kA, "Farm")})}})).substr(0, 18), "code=0123456789ab;");
  EXPECT_EQ(with(fakehub::Reply::json(json{{"servers", {server(kA, "Farm"), "text"}}})), unavailable);
  json wrongType = server(kB, "Farm");
  wrongType["players"] = "3";
  // The asked listing is sound; the other one, with its count given as a string, spoils the whole
  // answer.
  EXPECT_EQ(with(fakehub::Reply::json(json{{"servers", {server(kA, "Farm"), wrongType}}})), unavailable);
  // The match itself must be usable: a map with a control character, a negative count, a blank name.
  json badMap = server(kA, "Farm"), negative = server(kA, "Farm"), blankName = server(kA, " ");
  badMap["map"] = "x\u0001y";
  negative["capacity"] = -1;
  for (const auto& s : {badMap, negative, blankName}) EXPECT_EQ(with(fakehub::Reply::json(json{{"servers", json::array({s})}})), unavailable);
  // 4096 listings are read, a 4097th is refused.
  json many = json::array();
  // The match goes last, so the list must be read to its end. The fillers share one id without
  // harm, because duplicates matter only among matches.
  for (int i = 0; i < 4095; i++) many.push_back(server("ffffffffffff", "other"));
  many.push_back(server(kA, "Farm"));
  EXPECT_EQ(with(fakehub::Reply::json(json{{"servers", many}})).substr(0, 18), "code=0123456789ab;");
  many.push_back(server("ffffffffffff", "other"));
  EXPECT_EQ(with(fakehub::Reply::json(json{{"servers", many}})), unavailable);
  // A body over 4 MiB, and one deeply nested.
  EXPECT_EQ(with(fakehub::Reply::make(200, R"({"servers":[)" + std::string(4194304, ' ') + "]}", "application/json")),
            unavailable);
  // 100,000 open brackets must end in the ordinary error, not in a stack exhausted by recursion.
  EXPECT_EQ(with(fakehub::Reply::make(200, R"({"servers":[)" + std::string(100000, '[') , "application/json")),
            unavailable);
}

TEST(ServerLookup, DisplayText) {
  // Each é takes two bytes, so this is 256 bytes but exactly 128 characters; one more "e" goes
  // over.
  std::string e128;
  for (int i = 0; i < 128; i++) e128 += "\xc3\xa9";
  // The bytes C2 85 are U+0085, the last but 26 of the refused control characters, while C2 A0 is
  // U+00A0, just past their end. The byte FF cannot occur in UTF-8.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {{"", true},          {e128, true},        {e128 + "e", false}, {"a\x7f", false},
               {"a\xc2\x85", false}, {"a\xc2\xa0", true}, {"bad\xff", false},   {"line\nbreak", false}};
  for (const auto& c : cases) EXPECT_EQ(qrDisplayText(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace ov::pad
