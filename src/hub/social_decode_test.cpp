// The sync reply read from its bytes: the same document as from a parsed reply,
// wrong types refused with the field's name, broken JSON refused where the
// general parser refuses it.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "base/json.h"
#include "hub/hub_test_util.h"
#include "hub/social_sync.h"

namespace ov::hub {
namespace {
using namespace testing;

const auto kNow = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000));

std::string sha256(std::string_view s) {
  unsigned char d[32];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), d, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += {hex[d[i] >> 4], hex[d[i] & 15]};
  return out;
}

std::string fixtureText(const char* name) { return *readFile(fixtureDir() / name); }

std::string docFromBytes(std::string_view bytes, bool feeds = true, bool boards = true) {
  IdRun run;
  run.key = "anna";
  Picker pk;
  pk.c.HubID = "p0";
  bool changed = false;
  return xmlDocument(syncDocument(decodeSyncReply(bytes, feeds, boards), run, feeds, boards, pk, kNow, changed));
}

std::string docFromJSON(const json& reply, bool feeds = true, bool boards = true) {
  IdRun run;
  run.key = "anna";
  Picker pk;
  pk.c.HubID = "p0";
  bool changed = false;
  return xmlDocument(syncDocument(reply, run, feeds, boards, pk, kNow, changed));
}

// The busy player's document has the bytes the nlohmann reader gave before the
// records existed (its hash was taken then).
TEST(SyncReplyBytes, SameDocumentAsBefore) {
  const std::string big = fixtureText("sync_big.json");
  const std::string doc = docFromBytes(big);
  EXPECT_EQ(sha256(doc), "a10e588bf690ca2b510a740638ebfa22adec7bdd5e417b6d8f26952811a2054a");
  EXPECT_EQ(doc, docFromJSON(json::parse(big)));
  const std::string small = fixtureText("sync_small.json");
  EXPECT_EQ(docFromBytes(small), docFromJSON(json::parse(small)));
  EXPECT_EQ(docFromBytes(small, false, false), docFromJSON(json::parse(small), false, false));
}

// Each wrong-typed field refuses the whole reply and names the field; the same
// reply through the parsed-document reader gives the same refusal.
TEST(SyncReplyBytes, WrongTypesAreRefusedByName) {
  struct Case {
    const char* reply;
    const char* error;
  } cases[] = {
      {R"({"server": 5})", "\"server\" is not a text"},
      {R"({"aiLeft": 1.5})", "\"aiLeft\" is not a whole number"},
      {R"({"aiLeft": 9223372036854775808})", "\"aiLeft\" is not a whole number in range"},
      {R"({"aiLeft": 1e3})", "\"aiLeft\" is not a whole number"},
      {R"({"feedSplit": "yes"})", "\"feedSplit\" is not true or false"},
      {R"({"me": []})", "\"me\" is not an object"},
      {R"({"me": {"money": "lots"}})", "\"money\" is not a number"},
      {R"({"me": {"sup": {"tier": "gold"}}})", "\"tier\" is not a whole number"},
      {R"({"me": {"sup": {"emotes": [1]}}})", "\"emotes\" is not a list of texts"},
      {R"({"me": {"pin": "top"}})", "\"pin\" is not an object"},
      {R"({"friends": "many"})", "\"friends\" is not a list"},
      {R"({"friends": [7]})", "\"player\" is not a list of objects"},
      {R"({"friends": [{"badges": [1]}]})", "\"badges\" is not a list of texts"},
      {R"({"pokes": [{"sup": 3}]})", "\"sup\" is not an object"},
      {R"({"messages": [{"id": "n", "time": "soon"}]})", "\"time\" is not a whole number"},
      {R"({"changed": [{"id": "a", "upd": "x"}]})", "\"upd\" is not a whole number"},
      {R"({"unsent": [7]})", "\"unsent\" is not a list of texts"},
      {R"({"crof": [{"likes": "4"}]})", "\"likes\" is not a whole number"},
      {R"({"crof": [{"reactions": {"like": "5"}}]})", "\"reactions\" is not whole numbers"},
      {R"({"crof": [{"shared": 1}]})", "\"shared\" is not a list of objects"},
      {R"({"crof": [{"poll": []}]})", "\"poll\" is not an object"},
      {R"({"crof": [{"media": [{"ready": 1}]}]})", "\"ready\" is not true or false"},
      {R"({"crof": [{"media": "none"}]})", "\"media\" is not a list"},
      {R"({"crof": [{"who": [{"id": "a"}, 5]}]})", "\"who\" is not a list of objects"},
      {R"({"crof": [{"comments": [{"who": [{"k": 1}]}]}]})", "\"k\" is not a text"},
      {R"({"crof": [{"comments": [{"mine": "yes"}]}]})", "\"mine\" is not true or false"},
      {R"({"crof": [{"time": true}]})", "\"time\" is not a whole number"},
      {R"({"messages": [{"id": "a"}, [1]]})", "\"messages\" is not a list of objects"},
      {R"({"stories": [{"viewers": [5]}]})", "\"viewers\" is not a list of objects"},
      {R"({"stories": [{"songX": "left"}]})", "\"songX\" is not a number"},
      {R"({"boards": [{"rows": [{"player": []}]}]})", "\"player\" is not an object"},
      {R"({"about": {"traits": [true]}})", "\"traits\" is not a list of texts"},
      {R"({"chats": [{"admins": "p1"}]})", "\"badges\" is not a list"},
      {R"({"mutes": {"c": "forever"}})", "\"mutes\" is not whole numbers"},
      {R"({"reads": {"c": 5}})", "\"reads\" is not an object of objects"},
      {R"({"emojis": {"c": 5}})", "\"emojis\" is not an object of texts"},
      {R"({"hunt": {"board": [{"n": "1"}]}})", "\"n\" is not a whole number"},
      {R"({"radio": "on"})", "\"radio\" is not an object"},
      {R"({"features": {"crof": 1}})", "\"crof\" is not true or false"},
      {R"([1, 2])", "not an object"},
      {R"("text")", "not an object"},
      {"", "not an object"},
  };
  for (const auto& c : cases) {
    const std::string want = std::string("bad reply from the server: ") + c.error;
    try {
      decodeSyncReply(c.reply, true, true);
      ADD_FAILURE() << c.reply << ": accepted";
    } catch (const BadReply& e) {
      EXPECT_EQ(e.what(), want) << c.reply;
    }
    if (*c.reply) {
      try {
        syncReplyFrom(json::parse(c.reply), true, true);
        ADD_FAILURE() << c.reply << ": accepted from the parsed reply";
      } catch (const BadReply& e) {
        EXPECT_EQ(e.what(), want) << c.reply;
      }
    }
  }
}

// What the reply leaves out or sends as null keeps its default: the document is
// the one of an empty reply. Lists not asked for are not read at all.
TEST(SyncReplyBytes, NullsAndMissingKeepDefaults) {
  const std::string empty = docFromBytes("{}");
  const char* same[] = {
      R"({"server": null, "aiLeft": null, "feedSplit": null, "me": null, "features": null, "friends": null,
          "about": null, "hunt": null, "radio": null, "reads": null, "emojis": null, "mutes": null,
          "crof": null, "boards": null, "messages": null, "unsent": null, "wallpapers": null})",
      R"({"me": {"id": null, "money": null, "sup": null, "pin": null, "badges": null}, "features": {"crof": null}})",
      R"({"wallpapers": [1, {"a": [true]}, null], "unknown": {"deep": [1, 2.5e3, "x", null, {"y": false}]}})",
      R"({"reads": {"c": null}, "emojis": {"c": null, "d": ""}})",
      R"({"server": "x", "server": null})",
  };
  for (const char* c : same) EXPECT_EQ(docFromBytes(c), empty) << c;
  EXPECT_EQ(docFromBytes(R"({"crof": 5, "boards": "no"})", false, false), docFromBytes("{}", false, false));
  // A later duplicate key wins, as in a parsed document.
  EXPECT_EQ(docFromBytes(R"({"motd": "a", "motd": "b"})"), docFromJSON(json::parse(R"({"motd": "b"})")));
}

// Broken or odd JSON: refused by the byte reader exactly where the general parser
// refuses it, and read to the same document where it is accepted.
TEST(SyncReplyBytes, BrokenJSONRefusedAsBefore) {
  std::vector<std::string> cases = {
      R"({"motd": "a")",
      R"({"motd": "a"}})",
      R"({"motd": "a"} x)",
      R"({"motd": "a",})",
      R"({"motd" "a"})",
      R"({"friends": [{"id": "a"},]})",
      R"({"friends": [{"id": "a"} {"id": "b"}]})",
      R"({"x": [1, 2}})",
      R"({"x": {"a": 1]})",
      R"({"x": tru})",
      R"({"x": nul})",
      R"({"x": truex})",
      R"({"x": 01})",
      R"({"x": 1e400})",
      R"({"x": -})",
      R"({"x": .5})",
      R"({"x": "\q"})",
      R"({"x": "\ud800"})",
      R"({"x": "\udc00"})",
      "{\"x\": \"a\x01b\"}",
      "{\"x\": \"a\tb\"}",
      R"({"x": 18446744073709551616, "y": -0, "z": -9223372036854775809, "w": 1E2})",
      R"({"motd": "\u00e9\ud83d\ude00\n\"\\\/"})",
      "{\"motd\": \"caf\xe9 \xff\"}",  // not UTF-8: each bad byte becomes U+FFFD
      " \n{\"motd\": \"a\"} \n",
      "{\"motd\": \"a\"}\x00",
      R"({"__proto__": 1, "": 2})",
      // blanks between a key, its colon, its value and what follows
      "{\"motd\" :\t\"a\" ,\n\"aiLeft\"\r\n:\n3 , \"server\":\"\" }",
      R"({"aiLeft": -0, "unread": -5, "feedSplit": false, "followers": 0})",
      // keys with escapes: read unescaped, so the first names the motd and the others not
      R"({"mo\u0074d": "x"})",
      R"({"motd\"": "x", "motd": "y"})",
      R"({"motd\\": "x"})",
      R"({"crof": [{"w\u0068o": [{"\u0069d": "p1", "k": "like"}]}]})",
      // escapes at the start, the end and about the sixteen-byte steps of a text
      R"({"motd": "\"abcdefghijklmnopqrstuvwxyz"})",
      R"({"motd": "abcdefghijklmno\npqrstuvwxyz"})",
      R"({"motd": "abcdefghijklmnop\nqrstuvwxyz"})",
      R"({"motd": "abcdefghijklmnopqrstuvwxyz01234\t"})",
      R"({"motd": "abcdefghijklmnopqrstuvwxyz012345\t"})",
      R"({"motd": "abcdefghijklmnop"})",
      R"({"motd": "\\"})",
      // lists of records: nulls read as defaults, broken items refused
      R"({"crof": [{"who": [null, {"id": "p1"}], "comments": [null], "media": []}], "messages": [null]})",
      R"({"crof": [{"who": [{"id": "a"} {"id": "b"}]}]})",
      R"({"crof": [{"who": [{"id": "a"}, ]}]})",
      R"({"crof": [{"comments": [{"who": [{"id": "a"}]]}]})",
      R"({"crof": [{"who": [{"id": "a"})",
  };
  auto nest = [](int n) { return "{\"x\": " + std::string(n, '[') + std::string(n, ']') + "}"; };
  cases.push_back(nest(511));  // 512 levels with the reply itself: accepted
  cases.push_back(nest(512));  // one more: refused
  for (const auto& c : cases) {
    std::string err;
    const json parsed = parseJSON(c, &err);
    const bool oldOK = !parsed.is_discarded();
    bool newOK = true;
    std::string doc;
    try {
      doc = docFromBytes(c);
    } catch (const BadReply& e) {
      ADD_FAILURE() << c << ": " << e.what();
      continue;
    } catch (const Error& e) {
      newOK = false;
      EXPECT_NE(std::string(e.what()), "") << c;
    }
    EXPECT_EQ(newOK, oldOK) << c << " (parser: " << err << ")";
    if (oldOK && newOK) EXPECT_EQ(doc, docFromJSON(parsed)) << c;
  }
}

}  // namespace
}  // namespace ov::hub
