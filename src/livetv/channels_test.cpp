/*
 * Checks the free-channel side of Live TV from the outside: reading the rules, the small text, key
 * and address tests, and the build that joins channels, streams and the Hub's list. Most tests run
 * a table of inputs against expected answers, and the build tests make small databases by hand and
 * compare names, order and drop counts. The built-in rules are parsed once and shared, so those
 * expectations depend on the lists in that text. One large generated database is compared by
 * digest, which ties the build's whole output down to the byte. The last test works on a real file
 * in a test environment, where each step depends on the modification time left by the step before.
 */
#include "livetv/channels.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "shell/shell_test_env.h"
namespace ov::livetv {
namespace {
// Parsed on first use and then shared by the tests. If parsing throws, the static stays
// uninitialised and the next caller tries again, so a broken rules text fails each test that uses
// it.
const ltvRules& builtin() {
  static const ltvRules r = ltvParseRules(ltvBuiltinRules());
  return r;
}

TEST(LtvRules, BuiltinTextHasItsLists) {
  // The exact size and the list counts pin the text: adding or removing a brand, host, path or
  // port means changing the numbers here too.
  EXPECT_EQ(ltvBuiltinRules().size(), 3474u);
  const auto& r = builtin();
  EXPECT_EQ(r.Version, 1);
  EXPECT_EQ(r.Brands.size(), 157u);
  EXPECT_EQ(r.RestreamHosts.size(), 37u);
  EXPECT_EQ(r.RestreamPaths.size(), 8u);
  EXPECT_EQ(r.paths.size(), 8u);
  EXPECT_EQ(r.RestreamPorts.size(), 9u);
  EXPECT_EQ(r.MainCategories, (std::vector<std::string>{"news", "sports", "movies", "kids", "music", "entertainment"}));
}

TEST(LtvRules, ParseErrors) {
  struct Case {
    const char* text;
    const char* want;  // "" = parses
  } cases[] = {
      {R"({"brands":["a"],"restreamHosts":["b"]})", ""},
      {R"({"brands":[],"restreamHosts":["b"]})", "rules without brands / hosts"},
      {R"({"brands":["a"]})", "rules without brands / hosts"},
      {R"({"brands":["a"],"restreamHosts":["b"],"restreamPaths":["(unclosed"]})", "missing )"},
      {R"({"brands":"a","restreamHosts":["b"]})", "rules: brands"},
      {R"({"brands":["a"],"restreamHosts":["b"],"restreamPorts":["80"]})", "rules: restreamPorts"},
      {R"([1,2])", "not a JSON object"},
      {"{", "parse"},
  };
  for (const auto& c : cases) {
    // Stays empty when nothing is thrown. A case that expects an error then fails as well, because
    // its words can't be found in an empty text.
    std::string got;
    try {
      ltvParseRules(c.text);
    } catch (const Error& e) {
      got = e.what();
    }
    // The empty expectation needs its own branch: searching for an empty text succeeds in any
    // message, so find would accept an unexpected error.
    if (std::string(c.want).empty()) EXPECT_EQ(got, "") << c.text;
    else EXPECT_NE(got.find(c.want), std::string::npos) << c.text << " -> " << got;
  }
}

TEST(LtvNorm, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"BT-Sport 1", "bt sport 1"}, {"Canal+ Sport", "canal+ sport"}, {"  \xC3\x89ire TV  ", "ire tv"},
      {"", ""},                     {"---", ""},                       {"\xC4\xB0STANBUL", "istanbul"},
      {"a\xff" "b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ltvNorm(c.in), c.out) << c.in;
}

// A brand has to match as whole words of the normalised name. "Sky Sports News HD" holds the words
// "sky sports", but "SkySports" and "Sky Sportsman" do not. One matching name in the list is
// enough, and an empty name among them does no harm.
TEST(LtvRules, BrandHit) {
  struct Case {
    std::vector<std::string> names;
    bool hit;
  } cases[] = {
      {{"Sky Sports News HD"}, true}, {{"SkySports"}, false},         {{"Sky Sportsman"}, false},
      {{"Sky Sports Main Event"}, true}, {{"Skyline Sports"}, false}, {{"Local", "", "BT Sport"}, true},
      {{"Canal+ Afrique"}, true},     {{"ESPN2"}, true},              {{"ESPNews"}, true},
  };
  // A failure is labelled with the first name only, so each case needs at least one.
  for (const auto& c : cases) EXPECT_EQ(builtin().brandHit(c.names), c.hit) << c.names[0];
}

// The letter case of the p doesn't matter and the p may be missing. 2160 still ranks, while 4320p
// gets 0, the same as an empty or wordy label, and so sorts behind 480p.
TEST(LtvQualityRank, Table) {
  struct Case {
    const char* label;
    int64_t rank;
  } cases[] = {{"720p", 720}, {"1080P", 1080}, {"2160p", 2160}, {"4320p", 0}, {"", 0}, {"hd", 0}, {"480", 480}};
  for (const auto& c : cases) EXPECT_EQ(ltvQualityRank(c.label), c.rank) << c.label;
}

TEST(LtvKeys, FreeKeyAndForm) {
  const std::string k = ltvFreeKey("BBCOne.uk");
  EXPECT_EQ(k.size(), 11u);
  EXPECT_EQ(k[0], 'f');
  EXPECT_TRUE(ltvKeyOK(k));
  EXPECT_EQ(k, ltvFreeKey("BBCOne.uk"));
  // The key depends on the letter case of the id, unlike the block lists, which compare ids
  // without regard to case.
  EXPECT_NE(k, ltvFreeKey("bbcone.uk"));
  EXPECT_EQ(k, "ff19c3ac3fe");  // Python's hashlib gives the same first digits
  // In turn: empty, too short, a wrong first letter, a capital first letter, a capital digit, and
  // one digit too many.
  for (const char* bad : {"", "f123", "g0123456789", "F0123456789", "f012345678A", "m01234567890"})
    EXPECT_FALSE(ltvKeyOK(bad)) << bad;
  EXPECT_TRUE(ltvKeyOK("m0123456789"));
}

// Besides dotted and bracketed forms, the short and numeric ones count: 2130706433 and 0x7f.1 both
// mean 127.0.0.1. Five numeric parts are no address, so that host is treated as a name.
TEST(LtvBareIP, Table) {
  struct Case {
    const char* host;
    bool ip;
  } cases[] = {{"10.0.0.5", true},   {"[::1]", true},      {"2130706433", true}, {"0x7f.1", true},
               {"example.com", false}, {"1.2.3.4.5", false}, {"", false},          {"fe80::1", true}};
  for (const auto& c : cases) EXPECT_EQ(ltvBareIP(c.host), c.ip) << c.host;
}

TEST(LtvURLWhy, Table) {
  ltvHubList hub;
  // The last pattern is empty once trimmed. An empty text occurs in every address, so it has to be
  // skipped or the whole table would answer "hub".
  hub.Patterns = {"badcdn.example", "ab", "  "};
  struct Case {
    const char* url;
    const char* why;
  } cases[] = {
      {"https://cdn.example.com/live/index.m3u8", ""},
      {"  https://cdn.example.com/a.m3u8  ", ""},
      {"not an address", "bad"},
      {"", "bad"},
      {"http://cdn.example.com/a.m3u8", "nothttps"},
      {"https://user:pw@cdn.example.com/a.m3u8", "restream"},
      {"https://user@cdn.example.com/a.m3u8", "restream"},
      {"https://10.0.0.5/a.m3u8", "ip"},
      {"https://[2001:db8::1]/a.m3u8", "ip"},
      {"https://intranet/a.m3u8", "ip"},
      {"https://localhost/a.m3u8", "ip"},
      {"https://cdn.example.com:25461/a.m3u8", "restream"},
      {"https://cdn.example.com:8443/a.m3u8", ""},
      {"https://my-relay.example.com/a.m3u8", "restream"},
      {"https://box.duckdns.org/a.m3u8", "restream"},
      {"https://cdn.example.com/live/user/pass/123.ts", "restream"},
      {"https://cdn.example.com/LIVE/user/pass/123", "restream"},
      {"https://cdn.example.com/get.php?x=1", "restream"},
      {"https://cdn.example.com/a.m3u8?Password=1", "restream"},
      {"https://cdn.example.com/p?url=https%3A%2F%2Fx", "restream"},
      {"https://badcdn.example/a.m3u8", "hub"},
      {"https://cdn.example.com/abc.m3u8", ""},  // Hub patterns of 2 characters or less are ignored
      {"https://cdn.example.com/a/manifest.mpd", "format"},
      {"https://cdn.example.com/a/seg.TS", "format"},
      {"https://cdn.example.com/a.flv?x=1", "format"},
      {"https://cdn.example.com/a.b/playlist", ""},
  };
  // The answer is the first reason that applies, so the order of the tests matters:
  // /live/user/pass/123.ts gives "restream" although its ending alone would give "format". A host
  // without a dot, such as intranet, counts as "ip". The ending is taken from the last part of the
  // path, without the query, so the dot in /a.b/playlist means nothing.
  for (const auto& c : cases) EXPECT_EQ(ltvURLWhy(c.url, builtin(), hub), c.why) << c.url;
}

// Narrower than ltvURLWhy: plain http, port 25461 and a /live/a/b/1.ts path all pass, because only
// the host and the Hub's patterns are judged. A pattern is still compared with more than the host,
// ignoring case: "Evil.Example/x" meets evil.example/X/y. The final dot in "localhost." doesn't
// turn it into an ordinary name.
TEST(LtvHostBad, Table) {
  ltvHubList hub;
  hub.Patterns = {"Evil.Example/x"};
  struct Case {
    const char* url;
    bool bad;
  } cases[] = {
      {"https://cdn.example.com/a.m3u8", false}, {"http://cdn.example.com:25461/live/a/b/1.ts", false},
      {"https://127.0.0.1/a", true},             {"https://[::1]/a", true},
      {"https://relay.example.com/a", true},     {"https://evil.example/X/y", true},
      {"https://0x7f.1/a", true},                {"https://localhost./a", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ltvHostBad(c.url, builtin(), hub), c.bad) << c.url;
}

// Channels and Hidden block alike, by the whole id in any letter case, so "bad.usa" is not caught
// by "Bad.us". Patterns are trimmed and searched for inside the address; the single "x" is too
// short to count, although x.example contains it.
TEST(LtvHubList, Tests) {
  ltvHubList h;
  h.Channels = {"Bad.us"};
  h.Hidden = {"hidden.fr"};
  h.Patterns = {" CDN.Bad ", "x"};
  EXPECT_TRUE(h.channelBlocked("bad.US"));
  EXPECT_TRUE(h.channelBlocked("HIDDEN.fr"));
  EXPECT_FALSE(h.channelBlocked("bad.usa"));
  EXPECT_TRUE(h.urlBlocked("https://cdn.bad/a"));
  EXPECT_FALSE(h.urlBlocked("https://x.example/a"));
  EXPECT_FALSE(ltvHubList{}.urlBlocked("https://a.example"));
}

// Fields not set here keep their defaults, which mean an open channel that isn't marked NSFW.
ltvRawChannel chan(std::string id, std::string name, std::string country = "us", std::vector<std::string> cats = {}) {
  ltvRawChannel c;
  c.ID = std::move(id);
  c.Name = std::move(name);
  c.Country = std::move(country);
  c.Categories = std::move(cats);
  return c;
}
ltvRawStream strm(std::string ch, std::string url, std::string q = "", std::string ref = "", std::string ua = "") {
  // The arguments are put into the field order of ltvRawStream, where Quality comes last. All five
  // are strings, so reordering that struct would still compile and mix the values up.
  return {std::move(ch), std::move(url), std::move(ref), std::move(ua), std::move(q)};
}

TEST(LtvBuild, ChannelReasons) {
  ltvRaw raw;
  auto nsfw = chan("n.us", "Night");
  nsfw.NSFW = true;
  auto closed = chan("c.us", "Closed TV");
  closed.Closed = "2020-01-01";
  auto owner = chan("o.us", "Plain");
  owner.Owners = {"Sky Sports Ltd"};
  raw.Channels = {nsfw,
                  chan("b.us", "Blocked"),
                  closed,
                  chan("h.us", "Hub Hidden"),
                  chan("x.us", "Only Flaw", "us", {"news", "XXX"}),
                  chan("s.us", "Sky Sports Main Event"),
                  owner,
                  chan("k.us", "Skyline Sports"),
                  chan("", "No id"),
                  chan("e.us", ""),
                  chan("ns.us", "No Streams")};
  // "B.US" has to block b.us, so case is ignored. The blank entry adds nothing to the count.
  raw.Blocklist = {{"B.US"}, {""}};
  ltvHubList hub;
  hub.Hidden = {"h.us"};
  raw.Streams = {strm("k.us", "https://cdn.example.com/k.m3u8"), strm("gone.us", "https://cdn.example.com/g.m3u8"),
                 strm("", "https://cdn.example.com/x.m3u8")};
  auto b = ltvBuild(builtin(), raw, hub);
  ASSERT_EQ(b.channels.size(), 1u);
  EXPECT_EQ(b.channels[0]->Name, "Skyline Sports");
  EXPECT_EQ(b.channels[0]->Key, ltvFreeKey("k.us"));
  // The second "nsfw" comes from the category XXX and the second "brand" from the owner's name.
  // The channels without an id or a name are left out without being counted. The two streams that
  // lead to no channel are counted apart, one under each of the last stream reasons.
  std::map<std::string, int> want{{"nsfw", 2},     {"blocklist", 1},      {"closed", 1},    {"hub", 1},
                                  {"brand", 2},    {"droppedchannel", 1}, {"nochannel", 1}, {"nostream", 1}};
  // Comparing the whole map also catches a reason that appears unexpectedly.
  EXPECT_EQ(b.dropped, want);
}

TEST(LtvBuild, StreamsAndFields) {
  ltvRaw raw;
  auto a = chan("a.de", std::string(70, 'N'), "de", {" News ", "", "A", "b", "c", "d", "e", "f"});
  raw.Channels = {a, chan("b.de", "Second")};
  raw.Streams = {
      strm("a.de", "https://cdn.example.com/1.m3u8", "480p"),
      strm("a.de", "https://cdn.example.com/2.m3u8", "4320p"),
      strm("a.de", "https://cdn.example.com/3.m3u8", "1080p", "https://ref.example/"),
      strm("a.de", "https://cdn.example.com/4.m3u8", "2160p"),
      strm("a.de", " https://cdn.example.com/5.m3u8 ", "720p", "", std::string(400, 'u')),
      strm("b.de", "https://cdn.example.com/1.m3u8", "1080p"),  // taken by a.de
      strm("b.de", "https://cdn.example.com/6.m3u8", "", "ftp://ref.example/"),
      strm("b.de", "http://cdn.example.com/7.m3u8"),
  };
  auto b = ltvBuild(builtin(), raw, {});
  ASSERT_EQ(b.channels.size(), 2u);
  const auto& ca = *b.channels[0];
  // 70 letters are cut to 60 characters, the ellipsis included.
  EXPECT_EQ(ca.Name, std::string(59, 'N') + "\xE2\x80\xA6");
  EXPECT_EQ(ca.Country, "DE");
  // Categories are trimmed and lower-cased, and six are kept. The blank one takes no place, so "e"
  // is still in and "f" is the first left out.
  EXPECT_EQ(ca.Cats, (std::vector<std::string>{"news", "a", "b", "c", "d", "e"}));
  // Five streams are usable but four are kept. The cut comes after sorting: the 720p one needs its
  // own User-Agent, so it stands in the second group behind the 1080p one and falls off.
  ASSERT_EQ(ca.Streams.size(), 4u);
  // Without Referer/User-Agent first, each group from the highest quality down; 4320p ranks as no label.
  EXPECT_EQ(ca.Streams[0].URL, "https://cdn.example.com/4.m3u8");
  EXPECT_EQ(ca.Streams[1].URL, "https://cdn.example.com/1.m3u8");
  EXPECT_EQ(ca.Streams[2].URL, "https://cdn.example.com/2.m3u8");
  EXPECT_EQ(ca.Streams[3].URL, "https://cdn.example.com/3.m3u8");
  EXPECT_TRUE(ca.Streams[3].Relay);
  EXPECT_EQ(ca.Streams[3].Referrer, "https://ref.example/");
  const auto& cb = *b.channels[1];
  // An address belongs to the first channel that lists it, and the http one is refused, which
  // leaves one.
  ASSERT_EQ(cb.Streams.size(), 1u);
  EXPECT_EQ(cb.Streams[0].URL, "https://cdn.example.com/6.m3u8");
  // A Referer that isn't a web address is dropped, not the stream, which then needs no relay.
  EXPECT_EQ(cb.Streams[0].Referrer, "");
  EXPECT_FALSE(cb.Streams[0].Relay);
  // Neither the repeated address nor the stream beyond the fourth counts as dropped.
  EXPECT_EQ(b.dropped, (std::map<std::string, int>{{"nothttps", 1}}));

  // The cut user agent of the dropped fifth stream: check through a channel that keeps it.
  ltvRaw raw2;
  raw2.Channels = {chan("u.de", "UA")};
  raw2.Streams = {strm("u.de", " https://cdn.example.com/5.m3u8 ", "", "", std::string(400, 'u'))};
  auto b2 = ltvBuild(builtin(), raw2, {});
  ASSERT_EQ(b2.channels.size(), 1u);
  EXPECT_EQ(b2.channels[0]->Streams[0].URL, "https://cdn.example.com/5.m3u8");
  // 400 characters are cut to 300, again with the ellipsis counted.
  EXPECT_EQ(b2.channels[0]->Streams[0].UA, std::string(299, 'u') + "\xE2\x80\xA6");
  EXPECT_TRUE(b2.channels[0]->Streams[0].Relay);
}

TEST(LtvBuild, OrderDuplicatesAndCategories) {
  ltvRaw raw;
  raw.Channels = {chan("z.us", "zeta", "us", {"music", "cooking"}), chan("a.us", "Alpha", "us", {"cooking", "xxx2"}),
                  chan("d.de", "Delta", "de", {"undefined", "auto"}), chan("dup.fr", "First", "fr"),
                  chan("dup.fr", "Replaced", "fr", {"auto"})};
  raw.Categories = {{"COOKING", "Cooking"}, {"news", "News"}};
  // Each channel gets an address of its own, since a shared one would stay with the first channel
  // and leave the others without a stream.
  for (auto id : {"z.us", "a.us", "d.de", "dup.fr"})
    raw.Streams.push_back(strm(id, std::string("https://cdn.example.com/") + id + ".m3u8"));
  auto b = ltvBuild(builtin(), raw, {});
  std::vector<std::string> names;
  for (auto& c : b.channels) names.push_back(c->Name);
  // Sorted by country, then by name. Of two records with the same id the later one wins, so
  // "First" is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"Delta", "Replaced", "Alpha", "zeta"}));
  std::vector<std::string> cats;
  for (auto& c : b.cats) cats.push_back(c.ID + "=" + c.Name + ":" + std::to_string(c.Count));
  // The six main categories come first in the order of the rules, even at zero; others appear only
  // when used, and "undefined" doesn't. Names come from the database whatever the case of the id,
  // else from the id with a capital: "xxx2" gives "Xxx2". It also shows that only the exact
  // category XXX drops a channel.
  EXPECT_EQ(cats, (std::vector<std::string>{"news=News:0", "sports=Sports:0", "movies=Movies:0", "kids=Kids:0",
                                            "music=Music:1", "entertainment=Entertainment:0", "auto=Auto:2",
                                            "cooking=Cooking:2", "xxx2=Xxx2:1"}));
}

// A mixed database of a few thousand records: every channel reason, brand words inside
// and across word bounds, letter case and accents, each stream reason, duplicates and
// spaces, quality labels and Referer forms. The whole built result is written out as
// text and compared by its digest with the one this build gave when it was checked by
// hand, so a faster build that changes any byte of the result fails here.
std::string builtText(const ltvBuilt& b) {
  // The digest covers just the fields written here; Mine, Source, Group, Logo, EPGID and XID are
  // not part of it.
  std::string t;
  for (const auto& c : b.channels) {
    t += c->Key + "|" + c->ID + "|" + c->Name + "|" + c->Country + "|";
    for (const auto& x : c->Cats) t += x + ",";
    for (const auto& s : c->Streams)
      t += "\n  " + s.URL + "|" + s.Quality + "|" + s.Referrer + "|" + s.UA + "|" + (s.Relay ? "r" : "d");
    t += "\n";
  }
  for (const auto& c : b.cats) t += "cat " + c.ID + "|" + c.Name + "|" + std::to_string(c.Count) + "\n";
  for (const auto& [k, n] : b.dropped) t += "dropped " + k + "=" + std::to_string(n) + "\n";
  return t;
}

TEST(LtvBuild, MixedDatabaseGivesTheCheckedResult) {
  const char* words[] = {"Sky", "Sports", "News", "ESPN", "Canal+", "BT", "Sport", "Sportsman", "\xC3\x89ire",
                         "\xC4\xB0stanbul", "HBO", "Max", "Kids", "tnt", "Music", "Bein", "Premiere", "Local"};
  const char* cats[] = {"news", " Sports ", "XXX", "undefined", "music", "Cooking", "kids", "", "auto", "movies"};
  const char* hosts[] = {"cdn.example.com", "CDN2.Example.net", "my-restream.example", "127.0.0.1", "localhost",
                         "edge.duckdns.org", "plain", "blocked.example", "[::1]", "tv.example.org:25461",
                         "tv.example.org:8443", "user:pw@tv.example.org", "x.example.com"};
  const char* paths[] = {"/live/a/b/123.m3u8", "/get.php?x=1", "/hls/index.m3u8", "/dash/manifest.MPD", "/seg.ts",
                         "/p/play.m3u8?username=u", "/proxy/s.m3u8", "/a.m3u8?url=https%3A//x", "/ok.m3u8", "/ch"};
  const char* qualities[] = {"1080p", "720P", "+480p", "4320p", "", "abc", "2160p", "360p"};
  const char* refs[] = {"", "", "https://ref.example/", "HTTP://Ref.example/", "ftp://x/", "javascript:x"};
  ltvRaw raw;
  for (int i = 0; i < 3000; ++i) {
    ltvRawChannel c;
    // The last 100 records repeat the ids Ch0 to Ch99, suffix included, because 2900 is a multiple
    // of 4.
    c.ID = "Ch" + std::to_string(i % 2900) + (i % 4 == 0 ? ".US" : ".us");
    // Every third name is joined by a hyphen: record 18 is "Sky-Sports 18", a brand that shows
    // only after normalising.
    c.Name = i % 211 == 0 ? "" : std::string(words[i % 18]) + (i % 3 ? " " : "-") + words[(i / 18) % 18] + " " +
                                     std::to_string(i);
    if (i % 9 == 0) c.Network = std::string(words[(i / 7) % 18]) + " " + words[(i / 5) % 18];
    // Here the two words run together, as in "SkyBT" for record 55, so a brand inside a longer
    // word gets tested.
    if (i % 5 == 0) c.AltNames = {std::string(words[(i / 3) % 18]) + words[(i / 11) % 18]};
    if (i % 13 == 0) c.Owners = {std::string(words[(i / 13) % 18]) + " " + words[(i / 17) % 18] + " Ltd"};
    c.Country = std::string(1, char('a' + i % 7)) + char('a' + (i / 7) % 3);
    c.Categories = {cats[i % 10], cats[(i / 10) % 10]};
    c.NSFW = i % 101 == 0;
    if (i % 37 == 0) c.Closed = "2021-02-03";
    raw.Channels.push_back(std::move(c));
  }
  for (int i = 0; i < 9000; ++i) {  // past the size at which the build splits its address tests
    ltvRawStream s;
    // Channel numbers run to 3099 while the database stops at 2899, so some streams name a channel
    // that doesn't exist.
    s.Channel = i % 157 == 0 ? "" : "Ch" + std::to_string(i % 3100) + ".us";
    const std::string scheme = i % 17 == 0 ? "http" : i % 29 == 0 ? "ftp" : "https";
    // The host changes with each stream and the path every 13, so all pairs occur within 130
    // streams. The number at the end keeps addresses apart; every 41st goes without, and its host
    // and path come back 5330 streams later, which produces the duplicates.
    s.URL = (i % 23 == 0 ? " " : "") + scheme + "://" + hosts[i % 13] + paths[(i / 13) % 10] +
            (i % 41 == 0 ? "" : "?n=" + std::to_string(i % 3000));
    if (i % 97 == 0) s.URL = "not an address";
    s.Quality = qualities[i % 8];
    s.Referrer = refs[i % 6];
    if (i % 19 == 0) s.UserAgent = i % 38 == 0 ? std::string(350, 'u') : "Player/1.0";
    raw.Streams.push_back(std::move(s));
  }
  raw.Categories = {{"COOKING", "Cooking"}, {"news", "News"}, {"auto", ""}};
  raw.Blocklist = {{"CH10.us"}, {"ch20.US"}, {""}};
  ltvHubList hub;
  hub.Channels = {"ch30.us"};
  hub.Hidden = {"CH40.US"};
  hub.Patterns = {" Blocked.Example ", "x", "CDN2.example.net/live"};
  const std::string text = builtText(ltvBuild(builtin(), raw, hub));
  // Any change to the generator above, to the built-in rules or to builtText moves both numbers,
  // not only a change to the build.
  EXPECT_EQ(text.size(), 24982u);
  EXPECT_EQ(hexLower(sha1(text)), "427b27dd1b73e279b76bd03f7b3a2ddcfed878c7");
}

TEST(LtvRawFiles, DecodeAndDamage) {
  ltvRaw raw;
  EXPECT_TRUE(ltvParseRawFile("channels.json",
                              R"([{"id":"a.us","name":"A","alt_names":["AA"],"owners":null,"is_nsfw":false,
                                  "categories":["news"],"closed":null,"replaced_by":null,"extra":{"x":1}}])",
                              raw));
  ASSERT_EQ(raw.Channels.size(), 1u);
  EXPECT_EQ(raw.Channels[0].AltNames, std::vector<std::string>{"AA"});
  // A field of the wrong type leaves it empty and marks the file; the record stays.
  EXPECT_FALSE(ltvParseRawFile("streams.json", R"([{"channel":"a.us","url":5},{"channel":"a.us","url":"https://x.example/a"}])", raw));
  ASSERT_EQ(raw.Streams.size(), 2u);
  EXPECT_EQ(raw.Streams[0].URL, "");
  // Not JSON at all, or not a list: nothing is read.
  ltvRaw raw2;
  EXPECT_FALSE(ltvParseRawFile("countries.json", R"([{"code":"us","name":"U)", raw2));
  EXPECT_FALSE(ltvParseRawFile("countries.json", R"({"code":"us"})", raw2));
  EXPECT_TRUE(raw2.Countries.empty());
  // A null in the list is skipped without marking the file as damaged.
  EXPECT_TRUE(ltvParseRawFile("blocklist.json", R"([{"channel":"x","reason":"dmca"}, null])", raw2));
  EXPECT_EQ(raw2.Blocklist.size(), 1u);
}

TEST(LtvLoadRules, UserFileReplacedIgnoredAndReread) {
  shell::testing::ShellEnv env;
  fs::create_directories(env.cfgDir());
  const fs::path file = env.cfgDir() / "livetv_rules.json";
  fs::remove(file);
  EXPECT_EQ(ltvLoadRules()->Brands.size(), 157u);

  writeFileAtomic(file, R"({"brands":["acme"],"restreamHosts":["bad"]})");
  auto r = ltvLoadRules();
  EXPECT_EQ(r->Brands, std::vector<std::string>{"acme"});
  // Compares pointers, not contents. Holding r also keeps the old rules alive, so newly read ones
  // can't land at the same address and look unchanged.
  EXPECT_EQ(ltvLoadRules(), r) << "unchanged file: cached";

  // Touching it makes the next call read it again.
  auto later = fs::last_write_time(file) + std::chrono::seconds(2);
  // The time is set forward by hand because two writes close together could carry the same
  // modification time, and the change would go unnoticed.
  fs::last_write_time(file, later);
  EXPECT_NE(ltvLoadRules(), r);
  EXPECT_EQ(ltvLoadRules()->Brands, std::vector<std::string>{"acme"});

  // An empty brands list: the whole file is ignored.
  writeFileAtomic(file, R"({"brands":[],"restreamHosts":["bad"]})");
  fs::last_write_time(file, later + std::chrono::seconds(2));
  // The valid hosts list isn't kept either: a file is used whole or not at all.
  EXPECT_EQ(ltvLoadRules()->Brands.size(), 157u);

  // Too large: ignored.
  writeFileAtomic(file, std::string(1048576, ' ') );
  fs::last_write_time(file, later + std::chrono::seconds(4));
  EXPECT_EQ(ltvLoadRules()->Brands.size(), 157u);
  fs::remove(file);
  // Removing the file also counts as a change and brings the built-in rules back.
  EXPECT_EQ(ltvLoadRules()->Brands.size(), 157u);
}
}  // namespace
}  // namespace ov::livetv
