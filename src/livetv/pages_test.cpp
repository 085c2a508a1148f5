/*
 * Checks the Live TV pages, their JSON API and the TV rows, mostly by sending hand-built requests
 * through the module's routes and comparing status, headers and body. The call helper builds and
 * routes a request, and api wraps it for the JSON operations and parses the answer. Channels come
 * from buildList or from an ltvRaw filled in the test, and ltvApply publishes them into the
 * process-wide state behind ltvS(). That state and the preferences outlive a test, so a PagesEnv
 * stands first in tests that use them and clears both at its start and end. State mutexes are
 * released before the function under test is called.
 */
#include "livetv/pages.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/crypto.h"
#include "base/route_test_util.h"
#include "browser/tvs.h"
#include "livetv/hooks.h"
#include "livetv/loader.h"
#include "livetv/services.h"
#include "livetv/tv_rows.h"
#include "shell/shell_test_env.h"
#include "shell/tables.h"
namespace ov::livetv {
namespace {
// Decodes form style: "a+b%7Cc" becomes "a b|c". An escape cut off at the end, such as "%2", stays
// as it is because two characters must follow the percent sign. An escape that doesn't start with
// a hexadecimal digit makes std::stoi throw, so targets in these tests must be well formed.
std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') out += ' ';
    else if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else out += s[i];
  }
  return out;
}

// A request as the server hands it over: decoded path and query, raw target.
http::Response call(const std::string& target, const std::string& method = "GET",
                    std::vector<std::pair<std::string, std::string>> headers = {}, bool direct = false,
                    std::string body = "") {
  // A new router for each call is enough, since tokens, channels and preferences live in
  // process-wide state and carry over from one call to the next within a test.
  http::Mux mux;
  liveTVRoutes(mux);
  http::Request req;
  req.method = method;
  req.target = target;
  const size_t q = target.find('?');
  req.path = unescape(target.substr(0, q));
  if (q != std::string::npos) {
    std::string_view rest = std::string_view(target).substr(q + 1);
    while (!rest.empty()) {
      size_t amp = rest.find('&');
      std::string_view pair = rest.substr(0, amp);
      size_t eq = pair.find('=');
      // Names and values are split at the raw & and = before they are decoded, so an escaped %26
      // or %3D stays part of its value. A pair without = gets an empty value.
      req.query.emplace(unescape(pair.substr(0, eq)), eq == std::string_view::npos ? "" : unescape(pair.substr(eq + 1)));
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
  }
  for (auto& [k, v] : headers) req.headers.emplace(k, v);
  req.remoteAddr = "127.0.0.1";
  req.body = std::move(body);
  http::Response res;
  if (direct) ltvServe(req, res);  // past the router, which sends paths with ".." elsewhere first
  else mux.serve(req, res);
  return res;
}
std::string header(const http::Response& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "<none>" : it->second;
}

// No loader may start from these tests: the state counts as loaded just now.
struct PagesEnv {
  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so the shell environment is there during both rounds of resets.
  shell::testing::ShellEnv env;
  PagesEnv() {
    ltvResetForTest();
    ltvPrefsResetForTest();
    fs::create_directories(env.cfgDir());
    // The function handed over is dropped, not run: an unexpected load fails the test and still
    // can't reach the network or change the state later from another thread.
    ltvHook().spawn = [](std::function<void()>) { ADD_FAILURE() << "no loader run expected"; };
    std::scoped_lock l(ltvS().mu);
    ltvS().started = true;
    // Both times are set to now so that neither the channel list nor the hub data looks old enough
    // to be fetched again. The status is left alone, so a test that applies no list still sees it
    // as loading.
    ltvS().fetchedAt = ltvS().hubAt = std::chrono::system_clock::now();
  }
  ~PagesEnv() {
    ltvPrefsResetForTest();
    ltvResetForTest();
  }
};

TEST(LtvToken, FormAndRoot) {
  const std::string& t = ltvToken();
  EXPECT_EQ(t.size(), 32u);
  EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ltvRoot(), "/livetv/" + t + "/");
  EXPECT_EQ(ltvPageURL("guide"), "http://" + shell::listenAddr() + ltvRoot() + "guide");
}

TEST(LtvLocalURL, Table) {
  const std::string host = shell::listenAddr();
  const std::string root = ltvRoot();
  std::string upper = root;
  for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // Puts the eight characters of "/livetv/" back in lower case, so that the token is the only part
  // that differs from the real root.
  upper.replace(0, 8, "/livetv/");
  // An address is the module's own only with plain http, the exact listen address and the current
  // token in lower case. The case of the scheme and blanks around the address don't matter. A user
  // name, "localhost" for the same port or a ".." step is refused, even where the path would lead
  // back to a real page. The hexLower case gives "78" sixteen times: a well-formed token that
  // isn't this process's.
  struct Case {
    std::string url;
    bool own;
  } cases[] = {
      {"http://" + host + root + "guide", true},
      {"  http://" + host + root + "play?ch=f0123456789  ", true},
      {"HTTP://" + host + root + "guide", true},
      {"https://" + host + root + "guide", false},
      {"http://user@" + host + root + "guide", false},
      {"http://localhost:" + host.substr(host.rfind(':') + 1) + root + "guide", false},
      {"http://" + host + "/livetv/" + hexLower(std::string(16, 'x')) + "/guide", false},
      {"http://" + host + root + "../" + root.substr(1) + "guide", false},
      {"http://" + host + root + "a/../guide", false},
      {"http://" + host + upper + "guide", false},
      {"http://" + host + "/livetv/", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ltvLocalURL(c.url), c.own) << c.url;
}

TEST(LtvAppSite, Records) {
  PagesEnv e;
  auto guide = ltvAppSite("ovtv");
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->Open, ltvPageURL("guide"));
  EXPECT_EQ(guide->Name, "Live TV");
  EXPECT_EQ(guide->Folder, "watch");
  EXPECT_EQ(guide->Icon, "uiL_liveTV");
  EXPECT_EQ(guide->Color, "#2D8CFF");
  EXPECT_EQ(guide->NeedsDrm, "none");
  EXPECT_EQ(guide->URL, "");
  EXPECT_EQ(guide->Hidden, "");
  EXPECT_FALSE(guide->Custom);
  auto setup = ltvAppSite("ovtv_setup");
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->Name, "My channels");
  EXPECT_EQ(setup->Open, ltvPageURL("setup"));
  auto play = ltvAppSite("ovtv_f0123456789");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->ID, "ovtv_f0123456789");
  EXPECT_EQ(play->Open, ltvPageURL("play?ch=f0123456789"));
  // A channel id is "ovtv_" plus a full key, here f and ten digits. The refused ids have a capital
  // F, nine digits, a stray letter, a missing letter, nothing at all, and the prefix with no key.
  for (const char* bad : {"ovtv_F0123456789", "ovtv_f012345678", "ovtvx", "ovt", "", "ovtv_"})
    EXPECT_FALSE(ltvAppSite(bad)) << bad;
}

TEST(LtvForTV, Marking) {
  const std::string guide = ltvPageURL("guide");
  EXPECT_EQ(ltvForTV(guide, "tv|den"), guide + "?s=tv&tv=tv%7Cden");
  // Marks already in the address are replaced, not doubled: s=pc and tv=old give way to the new
  // values, ch stays in front and the fragment stays behind the query. The bar in the TV key must
  // be escaped as %7C.
  EXPECT_EQ(ltvForTV(ltvPageURL("play?ch=f0123456789&s=pc&tv=old#x"), "tv|den"),
            ltvPageURL("play?ch=f0123456789&s=tv&tv=tv%7Cden#x"));
  // With no TV key, or with an address that isn't one of the module's own pages, the address comes
  // back unchanged.
  EXPECT_EQ(ltvForTV(guide, ""), guide);
  EXPECT_EQ(ltvForTV("https://example.com/a?b=1", "tv|den"), "https://example.com/a?b=1");
}

TEST(LtvWatching, TellsTheTV) {
  PagesEnv e;
  browser::fwTVResetForTests();
  auto raw = std::make_shared<ltvRaw>();
  ltvRawChannel c;
  c.ID = "long.us";
  c.Name = std::string(20, 'a') + "|" + std::string(29, 'b');  // 50 characters with one bar
  raw->Channels = {c};
  raw->Streams = {{"long.us", "https://cdn.example.com/l.m3u8", "", "", ""}};
  ltvApply(raw, std::chrono::system_clock::now(), {});
  const std::string key = ltvFreeKey("long.us");
  {
    auto& tvs = browser::fwTVs();
    std::scoped_lock l(tvs.mu);
    // The TV has to have a slot before it can be told anything. No slot is made for "tv|living
    // room", which the test uses later as an unknown TV.
    tvs.slots["tv|den"] = std::make_shared<browser::fwTVSlot>();
  }
  int64_t seq0;
  {
    std::scoped_lock l(browser::fwTVs().mu);
    // The sequence number belongs to the whole process, so the test compares it with the value
    // read here and not with a fixed number.
    seq0 = browser::fwTVs().seq;
  }
  ltvWatching(key, "tv|den");
  {
    auto& tvs = browser::fwTVs();
    std::scoped_lock l(tvs.mu);
    auto& tv = *tvs.slots["tv|den"];
    // The bar separates key and name in the event, so it is taken out of the name first: 50
    // characters become 49. The rest is cut to 40, which is 20 a, 19 b and the ellipsis. Cutting
    // before removing the bar would leave 18 b.
    const std::string cut = std::string(20, 'a') + std::string(19, 'b') + "\xE2\x80\xA6";
    EXPECT_EQ(tv.ev, "live:" + key + "|" + cut);
    EXPECT_EQ(tv.evSeq, 1);
    EXPECT_EQ(tv.want.app, "ovtv_" + key);
    EXPECT_EQ(tv.title, "Live TV: " + cut);
    EXPECT_EQ(tvs.seq, seq0 + 1);
  }
  EXPECT_EQ(ltvPrefsGet().Recent, std::vector<std::string>{key});
  // Without a TV key: only the recent list.
  ltvWatching(key, "");
  ltvWatching("f0000000000", "tv|den");  // no such channel: nothing at all
  ltvTVHome("tv|living room");
  {
    std::scoped_lock l(browser::fwTVs().mu);
    // Still 1 after three calls that must not reach this TV: one with no TV key, one for an
    // unknown channel and one for a TV without a slot.
    EXPECT_EQ(browser::fwTVs().slots["tv|den"]->evSeq, 1);
  }
  ltvTVHome("tv|den");
  {
    std::scoped_lock l(browser::fwTVs().mu);
    EXPECT_EQ(browser::fwTVs().slots["tv|den"]->ev, "set:ovtvhome");
    EXPECT_EQ(browser::fwTVs().slots["tv|den"]->evSeq, 2);
  }
  browser::fwTVResetForTests();
}

TEST(LtvServe, TokenChecks) {
  PagesEnv e;
  const std::string root = ltvRoot();
  // None of these paths carries the current token followed by a slash and a plain sub-path. The
  // root without its last slash fails too, and "..%2f" counts as ".." because the path is decoded
  // before the check.
  for (std::string bad : {std::string("/livetv/"), "/livetv/" + ltvToken(), "/livetv/" + std::string(32, '0') + "/guide",
                          root + "../x/guide", root + "a/..%2fguide"}) {
    auto r = call(bad, "GET", {}, bad.find("..") != std::string::npos);
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_NE(r.body.find("Live TV was restarted. Open it again from the app."), std::string::npos) << bad;
    // Without a valid token the answer lacks the policy header that answers under the real root
    // carry, which shows that the request was turned away before the page handling.
    EXPECT_EQ(header(r, "Content-Security-Policy"), "<none>") << bad;
  }
  // With the right token an unknown name gets the ordinary 404 text with the security headers.
  // Names match exactly: a capital letter or a trailing slash makes another name.
  for (std::string sub : {"", "Guide", "guide/", "nothing"}) {
    auto r = call(root + sub);
    EXPECT_EQ(r.status, 404) << sub;
    EXPECT_EQ(r.body, "404 page not found\n") << sub;
    EXPECT_EQ(header(r, "Content-Security-Policy"), kLtvCSP) << sub;
    EXPECT_EQ(header(r, "Referrer-Policy"), "no-referrer") << sub;
  }
}

TEST(LtvServe, PageShell) {
  PagesEnv e;
  const std::string root = ltvRoot();
  // Cuts the configuration out between its opening tag and the next closing script tag, so the
  // element must be present and its JSON must not contain that closing tag.
  auto cfgOf = [](const std::string& body) {
    const std::string open = "<script id=\"cfg\" type=\"application/json\">";
    size_t a = body.find(open);
    size_t b = body.find("</script>", a);
    return json::parse(body.substr(a + open.size(), b - a - open.size()));
  };
  // A null accent means the key must be missing from the configuration. An unknown surface falls
  // back to phone, and a tv parameter wins over s=pc. An accent needs # and six hexadecimal
  // digits: "%232D8CFF" decodes to "#2D8CFF" and is kept, while "%2312345" decodes to "#12345",
  // one digit short, and is dropped.
  struct Case {
    std::string q;
    const char* surface;
    const char* accent;
  } cases[] = {{"", "phone", nullptr},
               {"?s=tablet", "phone", nullptr},
               {"?s=pc&tv=2", "tv", nullptr},
               {"?s=pc", "pc", nullptr},
               {"?accent=%232D8CFF", "phone", "#2D8CFF"},
               {"?accent=red", "phone", nullptr},
               {"?accent=%2312345", "phone", nullptr}};
  for (const auto& c : cases) {
    auto r = call(root + "guide" + c.q);
    ASSERT_EQ(r.status, 200) << c.q;
    json cfg = cfgOf(r.body);
    EXPECT_EQ(cfg["mode"], "guide");
    EXPECT_EQ(cfg["surface"], c.surface) << c.q;
    if (c.accent) EXPECT_EQ(cfg["accent"], c.accent) << c.q;
    else EXPECT_FALSE(cfg.contains("accent")) << c.q;
    EXPECT_EQ(header(r, "Cache-Control"), "no-store");
    EXPECT_EQ(header(r, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(header(r, "Content-Security-Policy"), kLtvCSP);
  }
  auto play = call(root + "play?ch=f0123456789");
  const size_t hls = play.body.find("<script src=\"hls.js\"></script>");
  ASSERT_NE(hls, std::string::npos);
  // Plain script elements run in document order, so the player library has to stand before app.js,
  // or it would not be loaded yet when the page script starts. The setup page plays nothing and
  // leaves it out.
  EXPECT_LT(hls, play.body.find("<script src=\"app.js\"></script>"));
  EXPECT_NE(play.body.find("<title>Live TV</title>"), std::string::npos);
  auto setup = call(root + "setup");
  EXPECT_EQ(setup.body.find("hls.js"), std::string::npos);
  EXPECT_NE(setup.body.find("<title>My channels</title>"), std::string::npos);
  EXPECT_NE(setup.body.find("<link rel=\"stylesheet\" href=\"app.css\">"), std::string::npos);
}

TEST(LtvServe, StaticInfoAndForeignPosts) {
  PagesEnv e;
  const std::string root = ltvRoot();
  auto lic = call(root + "licenses");
  EXPECT_EQ(lic.status, 200);
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
  // file loop below uses the same test.
  EXPECT_EQ(lic.body.rfind("hls.js (https://github.com/video-dev/hls.js), version 1.5.17\n\n", 0), 0u);
  EXPECT_NE(lic.body.find("Apache License"), std::string::npos);
  EXPECT_EQ(header(lic, "Content-Security-Policy"), kLtvCSP);
  auto hls = call(root + "hls.js");
  EXPECT_EQ(hls.status, 200);
  EXPECT_EQ(header(hls, "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(header(hls, "Cache-Control"), "no-cache");
  // A lower bound on the size is enough to catch an empty or cut-off library without tying the
  // test to its exact bytes.
  EXPECT_GT(hls.body.size(), 100000u);
  // the page script and stylesheet, and the desktop page's script
  const struct {
    std::string path, type, start;
  } files[] = {
      {root + "app.js", "text/javascript; charset=utf-8", "// The Live TV pages"},
      {root + "app.css", "text/css; charset=utf-8", "/* The Live TV pages"},
      {"/livetv_ui.js", "application/javascript; charset=utf-8", "// The Live TV page of the desktop UI"},
  };
  // The first words of each file show that the right bytes are served under each path, which
  // status and type alone would not, since two of the files are both scripts.
  for (const auto& f : files) {
    auto r = call(f.path);
    EXPECT_EQ(r.status, 200) << f.path;
    EXPECT_EQ(header(r, "Content-Type"), f.type) << f.path;
    EXPECT_EQ(header(r, "Cache-Control"), "no-cache") << f.path;
    EXPECT_EQ(r.body.rfind(f.start, 0), 0u) << f.path;
  }
  auto info = call("/api/livetv/info");
  EXPECT_EQ(info.status, 200);
  // This address lies outside the token root and hands out that root, so no-store matters: a copy
  // kept from an earlier run would name a token that no longer works.
  EXPECT_EQ(info.body, "{\"base\":\"" + root + "\"}\n");
  EXPECT_EQ(header(info, "Cache-Control"), "no-store");
  // The token in the path is correct, so the refusal comes from the Origin header alone. The
  // answer is still JSON and still carries the policy header.
  auto foreign = call(root + "api/info", "POST", {{"Origin", "https://evil.example"}});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body, "{\"error\":\"no\"}\n");
  EXPECT_EQ(header(foreign, "Content-Security-Policy"), kLtvCSP);
}

TEST(LtvJSON, EscapesMarkup) {
  http::Response r;
  ltvJSON(r, 400, json{{"error", "<a href='x'>&</a>"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "{\"error\":\"\\u003ca href='x'\\u003e\\u0026\\u003c/a\\u003e\"}\n");
  EXPECT_EQ(header(r, "Content-Type"), "application/json");
}

TEST(LtvRow, FreeAndOwn) {
  PagesEnv e;
  ltvChannel free;
  free.Key = "f0123456789";
  free.Name = "Alpha";
  free.Country = "UK";
  free.Logo = "https://logo.example/a.png";  // never shown for a free channel
  auto row = ltvRow(free, {"f0123456789"});
  // The dump is compared as text, so the order of the fields is checked as well as their values.
  // The country code is shown as a name, and the logo is left out for a free channel.
  EXPECT_EQ(row.dump(), R"({"key":"f0123456789","name":"Alpha","sub":"United Kingdom","grp":"United Kingdom","health":"","fav":true})");
  ltvChannel own;
  own.Key = "m0123456789";
  own.Name = "Mine";
  own.Mine = true;
  own.Group = "Sports";
  own.Logo = "https://logo.example/m.png";
  row = ltvRow(own, {});
  EXPECT_EQ(row["mine"], true);
  EXPECT_EQ(row["grp"], "My channels");
  // An own channel's group goes into the subtitle behind a middle dot (the bytes C2 B7), while grp
  // stays "My channels" so that all own channels fall under one heading.
  EXPECT_EQ(row["sub"], "My channels \xC2\xB7 Sports");
  EXPECT_EQ(row["logo"], "https://logo.example/m.png");
  EXPECT_FALSE(row.contains("now"));
}

TEST(LtvQFrom, Parameters) {
  http::Request req;
  // The first of two cat values wins, trimmed and in lower case; cc goes to upper case. The search
  // text may have 60 characters: 61 x become 59 and an ellipsis, while 60 y further down pass
  // whole.
  req.query = {{"cat", " News "}, {"cat", "music"}, {"cc", "de"}, {"q", std::string(61, 'x')}, {"view", "recent"}};
  auto a = ltvQFrom(req);
  EXPECT_EQ(a.cat, "news");
  EXPECT_EQ(a.cc, "DE");
  EXPECT_EQ(a.q, std::string(59, 'x') + "\xE2\x80\xA6");
  EXPECT_TRUE(a.recent);
  EXPECT_FALSE(a.fav);
  req.query = {{"q", std::string(60, 'y')}, {"view", "all"}};
  a = ltvQFrom(req);
  EXPECT_EQ(a.q, std::string(60, 'y'));
  EXPECT_FALSE(a.fav || a.recent || a.mine);
}

// ---- the TV home rows ----

void buildList(int news, int sports, int plain) {
  // Ids are n0, s0, p0 and so on, so a test can get a channel's key back with ltvFreeKey("n0").
  // Each channel has one stream, and the plain ones have no category.
  auto raw = std::make_shared<ltvRaw>();
  auto add = [&](const std::string& id, const std::string& name, std::vector<std::string> cats) {
    ltvRawChannel c;
    c.ID = id;
    c.Name = name;
    c.Country = "zz";
    c.Categories = std::move(cats);
    raw->Channels.push_back(c);
    raw->Streams.push_back({id, "https://cdn.example.com/" + id + ".m3u8", "", "", ""});
  };
  for (int i = 0; i < news; ++i) add("n" + std::to_string(i), "News " + std::to_string(i), {"news"});
  for (int i = 0; i < sports; ++i) add("s" + std::to_string(i), "Sport " + std::to_string(i), {"sports"});
  for (int i = 0; i < plain; ++i) add("p" + std::to_string(i), "Plain " + std::to_string(i), {});
  ltvApply(raw, std::chrono::system_clock::now(), {});
}
int count(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

TEST(LtvTVRows, CardsAndColours) {
  ltvChannel a;
  a.Key = "f0000000001";
  a.Name = "A";
  EXPECT_EQ(ltvChanColour("A"), "#30A46C");
  EXPECT_EQ(ltvChanColour("AB"), "#8E4EC6");
  // The & between the link's two parameters appears as &amp; because the link stands inside an
  // HTML attribute.
  EXPECT_EQ(ltvChanCard(a, "Live"),
            "<a class=\"f card\" href=\"https://home.ovtv.invalid/ev?k=open&amp;v=ovtv_f0000000001\" "
            "style=\"--c:#30A46C\"><div class=\"art\">" +
                browser::fwTVGlyph("tv") + "</div><div class=\"lbl\"><b>A</b><i>Live</i></div></a>");
  a.Name = "<Tom & \"Jerry's\">";
  const std::string card = ltvChanCard(a, "");
  // An empty subtitle leaves out the whole <i> element, and both kinds of quote are escaped by
  // number.
  EXPECT_NE(card.find("<b>&lt;Tom &amp; &#34;Jerry&#39;s&#34;&gt;</b></div></a>"), std::string::npos) << card;
  // A row without cards gives no HTML at all, so a page never shows a heading over an empty strip.
  // With cards, the title is escaped but the cards go in as they are, so they must already be
  // finished HTML.
  EXPECT_EQ(ltvHomeRowHTML("x", {}), "");
  EXPECT_EQ(ltvHomeRowHTML("A&B", {"<c>"}), "<section class=\"row\"><h2>A&amp;B</h2><div class=\"strip\"><c></div></section>");
}

TEST(LtvTVRows, HomeRowFill) {
  PagesEnv e;
  // Six news and five sports channels are more than the row takes of either, so the limits of four
  // and three show in the counts.
  buildList(6, 5, 4);
  // Nothing chosen: the guide card, 4 news and 3 sports channels.
  std::string row = fwTVLiveRow();
  EXPECT_EQ(count(row, "class=\"f card"), 8);
  EXPECT_EQ(count(row, "<i>Live</i>"), 7);  // the guide card says "Live TV"
  EXPECT_EQ(count(row, "<b>Sport "), 3);
  // Two favourites: 3 cards, so news and sports follow, without repeats.
  ltvSetFav(ltvFreeKey("n0"), true);
  ltvSetFav(ltvFreeKey("p0"), true);
  row = fwTVLiveRow();
  EXPECT_EQ(count(row, "<i>Favorite</i>"), 2);
  EXPECT_EQ(count(row, "<b>News 0</b>"), 1);
  // Nine cards: the guide, two favourites, three news and three sports. News is one short of the
  // four above because News 0 already stands among the favourites.
  EXPECT_EQ(count(row, "class=\"f card"), 1 + 2 + 3 + 3);
  // Three favourites: 4 cards, no news or sports added; a recent favourite shows once.
  ltvSetFav(ltvFreeKey("p1"), true);
  ltvPushRecent(ltvFreeKey("p1"));
  row = fwTVLiveRow();
  EXPECT_EQ(count(row, "class=\"f card"), 4);
  EXPECT_EQ(count(row, "<b>Plain 1</b>"), 1);
  EXPECT_EQ(count(row, "<i>Recent</i>"), 0);
  // The Live TV page does not drop repeats.
  const std::string page = fwTVLivePage();
  // Plain 1 is both a favourite and recently watched, and here each of those rows shows it.
  EXPECT_EQ(count(page, "<b>Plain 1</b>"), 2);
  EXPECT_NE(page.find("<b>Channel guide</b><i>15 free channels</i>"), std::string::npos);
  EXPECT_NE(page.find("<h2>Recently watched</h2>"), std::string::npos);
  EXPECT_NE(page.find("<h2>News</h2>"), std::string::npos);
  EXPECT_NE(page.find("<b>My channels</b><i>Your own list</i>"), std::string::npos);
}

TEST(LtvTVRows, GuideSubtitleAndCategoryCap) {
  PagesEnv e;
  {
    std::scoped_lock l(ltvS().mu);
    // The status is set by hand because no loader runs. With no channels yet, the guide card's
    // subtitle depends on it: a waiting text while loading, a plain one after an error.
    ltvS().status = "loading";
  }
  EXPECT_NE(fwTVLivePage().find("<i>Getting channels...</i>"), std::string::npos);
  {
    std::scoped_lock l(ltvS().mu);
    ltvS().status = "error";
  }
  EXPECT_NE(fwTVLivePage().find("<i>Free channels</i>"), std::string::npos);
  auto raw = std::make_shared<ltvRaw>();
  for (int i = 0; i < 1234; ++i) {
    ltvRawChannel c;
    c.ID = "c" + std::to_string(i);
    c.Name = "C" + std::to_string(i);
    // Spreads the channels over seven categories, acat to gcat, by i % 7. That is more than the
    // page shows, so the limit can be seen.
    c.Categories = {std::string(1, char('a' + i % 7)) + "cat"};
    raw->Channels.push_back(c);
    raw->Streams.push_back({c.ID, "https://cdn.example.com/" + c.ID + ".m3u8", "", "", ""});
  }
  ltvApply(raw, std::chrono::system_clock::now(), {});
  const std::string page = fwTVLivePage();
  EXPECT_NE(page.find("<i>1234 free channels</i>"), std::string::npos);
  // The six main categories have no channels; then by name: acat, bcat, ccat, dcat, (not ecat).
  EXPECT_NE(page.find("<h2>Dcat</h2>"), std::string::npos);
  EXPECT_EQ(page.find("<h2>Ecat</h2>"), std::string::npos);
  // One fixed row and four category rows. With no favourites and no recent channels, those rows
  // are empty and add no section.
  EXPECT_EQ(count(page, "<section class=\"row\">"), 1 + 4);
}
// ---- the JSON API ----

json api(const std::string& opAndQuery, const std::string& method = "GET", const std::string& body = "",
         int* status = nullptr) {
  // Goes through the router like a real request. The type and no-store are checked here for errors
  // as well as successes, and a body that isn't JSON makes the parse throw and fails the test.
  auto r = call(ltvRoot() + "api/" + opAndQuery, method, {}, false, body);
  if (status) *status = r.status;
  EXPECT_EQ(header(r, "Content-Type"), "application/json") << opAndQuery;
  EXPECT_EQ(header(r, "Cache-Control"), "no-store") << opAndQuery;
  return json::parse(r.body);
}

TEST(LtvAPI, ListPagingAroundAndStep) {
  PagesEnv e;
  buildList(0, 0, 120);  // Plain 0 .. Plain 119, sorted by name
  std::vector<std::string> keys;
  {
    std::scoped_lock l(ltvS().mu);
    // Takes the keys in list order, which is by name as text: "Plain 10" comes before "Plain 2",
    // and the last one is "Plain 99", not "Plain 119". The step checks below rely on that.
    for (const auto& c : *ltvS().channels) keys.push_back(c->Key);
  }
  struct N {
    const char* n;
    // A count from 1 to 100 is taken as given. Anything else gives the default of 60; 101 is not
    // lowered to 100.
    size_t rows;
  } ns[] = {{"0", 60}, {"101", 60}, {"-5", 60}, {"abc", 60}, {"1", 1}, {"100", 100}};
  for (const auto& c : ns) {
    json r = api(std::string("list?n=") + c.n);
    EXPECT_EQ(r["rows"].size(), c.rows) << c.n;
    EXPECT_EQ(r["total"], 120);
    EXPECT_EQ(r["status"], "ready");
  }
  // The page starts ten rows before the wanted channel: 29 - 10 = 19. For index 2 that would be
  // negative, so it starts at 0. An unknown channel leaves off in charge, with negative values
  // raised to 0.
  EXPECT_EQ(api("list?n=40&around=" + keys[29])["off"], 19);
  EXPECT_EQ(api("list?n=40&around=" + keys[2])["off"], 0);
  EXPECT_EQ(api("list?n=40&off=7&around=f0000000000")["off"], 7);
  EXPECT_EQ(api("list?n=40&off=-7&around=f0000000000")["off"], 0);
  json first = api("list?n=1");
  EXPECT_EQ(first["rows"][0]["key"], keys[0]);
  EXPECT_EQ(first["rows"][0]["fav"], false);
  // Stepping wraps at both ends. A dir of 0 or none at all goes forward, and an unknown channel
  // leads to the first in the list whichever way dir points.
  EXPECT_EQ(api("step?ch=" + keys[0] + "&dir=-1")["key"], keys.back());
  EXPECT_EQ(api("step?ch=" + keys[0] + "&dir=0")["key"], keys[1]);
  EXPECT_EQ(api("step?ch=" + keys.back())["key"], keys[0]);
  EXPECT_EQ(api("step?ch=f0000000000&dir=-1")["key"], keys[0]);
  int status = 0;
  // The search leaves just "Plain 99". Coming from a channel outside that result, the step lands
  // on it; coming from "Plain 99" itself there is nowhere else to go, which is a 404, as is an
  // empty result.
  EXPECT_EQ(api("step?ch=" + keys[0] + "&q=Plain%2099", "GET", "", &status)["key"], keys.back());
  EXPECT_EQ(api("step?ch=" + keys.back() + "&q=Plain%2099", "GET", "", &status)["error"],
            "No other channel in this list");
  EXPECT_EQ(status, 404);
  api("step?q=nothing", "GET", "", &status);
  EXPECT_EQ(status, 404);
}

TEST(LtvAPI, ChannelFavAndBodies) {
  PagesEnv e;
  int status = 0;
  // No list has been applied yet, so a missing channel is put down to loading. Once the status is
  // "error", the same request says that the channel is gone.
  EXPECT_EQ(api("channel?ch=f0000000000", "GET", "", &status)["error"],
            "The channel list is still loading. Try again in a moment.");
  EXPECT_EQ(status, 404);
  {
    std::scoped_lock l(ltvS().mu);
    ltvS().status = "error";
  }
  EXPECT_EQ(api("channel?ch=f0000000000")["error"], "That channel isn't in the list any more.");
  buildList(1, 0, 0);
  const std::string key = ltvFreeKey("n0");
  json ch = api("channel?ch=" + key);
  EXPECT_EQ(ch["name"], "News 0");
  EXPECT_EQ(ch["streams"], json::parse(R"([{"i":0,"relay":false,"url":"https://cdn.example.com/n0.m3u8"}])"));
  // An own channel: every stream through the relay, no address.
  auto own = std::make_shared<ltvChannel>();
  own->Key = "m0123456789";
  own->Name = "Mine";
  own->Mine = true;
  own->Streams = {{"http://10.0.0.5/live.m3u8", "", "", "", false}, {"https://x.example/b", "", "", "", false}};
  {
    std::scoped_lock l(ltvS().mu);
    // The index is copied, extended and swapped in under the lock, not changed in place, so code
    // that still holds the old pointer keeps reading an unchanged map. buildList must have run
    // first, as its ltvApply supplies the index copied here.
    auto idx = std::make_shared<ltvIndexMap>(*ltvS().index);
    idx->emplace(own->Key, own);
    ltvS().index = idx;
  }
  ch = api("channel?ch=m0123456789");
  // A free channel's stream comes with its address, but an own channel gives just the stream
  // number and the relay mark, for https streams too. The page must ask the relay by number.
  EXPECT_EQ(ch["streams"], json::parse(R"([{"i":0,"relay":true},{"i":1,"relay":true}])"));
  EXPECT_EQ(ch["mine"], true);
  EXPECT_EQ(ch.dump().find("10.0.0.5"), std::string::npos);
  EXPECT_EQ(api("epg?ch=" + key)["kind"], "later");
  EXPECT_EQ(api("epg?ch=f0000000000", "GET", "", &status)["error"], "no such channel");

  // A key must be a string of f and ten digits here: these have a capital F, nine digits, eleven
  // digits, and a number in place of a string.
  for (std::string bad : {"\"F0123456789\"", "\"f012345678\"", "\"f01234567890\"", "5"}) {
    EXPECT_EQ(api("fav", "POST", "{\"ch\":" + bad + ",\"on\":true}", &status)["error"], "bad channel") << bad;
    EXPECT_EQ(status, 400);
  }
  EXPECT_EQ(api("fav", "POST", "{\"ch\":\"" + key + "\",\"on\":true}")["fav"], true);
  EXPECT_EQ(api("list?view=fav")["rows"][0]["fav"], true);
  // Only the JSON value true switches a favourite on; the string "true" counts as off and so
  // removes it.
  EXPECT_EQ(api("fav", "POST", "{\"ch\":\"" + key + "\",\"on\":\"true\"}")["fav"], false);
  EXPECT_EQ(api("fav", "GET", "", &status)["error"], "bad channel");

  EXPECT_EQ(api("seen", "POST", "{}")["ok"], true);
  EXPECT_EQ(api("info")["notice"], true);
  // The body must be a JSON object, and even {} will do. Empty text, an array, null and broken
  // JSON are refused, and so is a valid object whose one string is 10 MiB long, which puts the
  // whole body just above that size.
  for (std::string body : {std::string(""), std::string("[1]"), std::string("null"), std::string("{bad"),
                           "{\"a\":\"" + std::string(10 << 20, 'x') + "\"}"}) {
    EXPECT_EQ(api("seen", "POST", body, &status)["error"], "bad request") << body.substr(0, 10);
    EXPECT_EQ(status, 400);
  }
  EXPECT_EQ(api("Info", "GET", "", &status)["error"], "unknown");
  EXPECT_EQ(status, 404);
  EXPECT_EQ(api("mine/add", "GET", "", &status)["error"], "POST only");
  EXPECT_EQ(status, 405);
  EXPECT_EQ(api("watch", "POST", "{\"ch\":\"" + key + "\",\"tv\":\"\"}")["ok"], true);
  EXPECT_EQ(ltvPrefsGet().Recent, std::vector<std::string>{key});
  EXPECT_EQ(api("tvhome", "GET")["ok"], true);
  // The channel is looked up before the reason is read, so an unknown channel with no reason gets
  // the channel error.
  EXPECT_EQ(api("report", "POST", "{\"ch\":\"f0000000000\"}", &status)["error"],
            "That channel isn't in the list any more.");
  EXPECT_EQ(api("report", "POST", "{\"ch\":\"" + key + "\",\"reason\":\"meh\"}", &status)["error"], "pick a reason");
  EXPECT_EQ(status, 400);
  EXPECT_EQ(api("check", "GET", "", &status)["error"], "That channel isn't in the list any more.");
}

// A body cut short on its way is answered as the server answers one everywhere.
TEST(LtvAPI, ABodyCutShortIsABadRequestBody) {
  PagesEnv e;
  http::Mux mux;
  liveTVRoutes(mux);
  http::ServerOptions opt;
  opt.bodyByRoute = true;
  http::Server srv(mux.handler(), opt);
  // Port 0 lets the system choose a free port, which srv.port() then reports, so the test can't
  // clash with another server.
  ASSERT_TRUE(srv.bind("127.0.0.1:0"));
  std::thread run([&] { srv.run(); });
  const std::string got = http::testing::postCutShort(srv.port(), ltvRoot() + "api/seen", "", R"({"a":)", 100);
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 400") << got;
  const size_t at = got.find("\r\n\r\n");
  ASSERT_NE(at, std::string::npos) << got;
  // Differs from the "bad request" that a complete but malformed body gets: here the request
  // failed while its body was being read.
  EXPECT_EQ(json::parse(got.substr(at + 4))["error"], "bad request body");
  srv.stop();
  run.join();
}

TEST(LtvAPI, Info) {
  PagesEnv e;
  buildList(2, 1, 0);
  json info = api("info");
  EXPECT_EQ(info["status"], "ready");
  EXPECT_EQ(info["free"], 3);
  EXPECT_GT(info["updated"].get<int64_t>(), 0);
  // Categories without channels are left out, and each entry carries its count. Comparing parsed
  // JSON ignores the order of fields but not the order of the entries.
  EXPECT_EQ(info["cats"], json::parse(R"([{"count":2,"id":"news","name":"News"},{"count":1,"id":"sports","name":"Sports"}])"));
  EXPECT_EQ(info["country"], ltvCountry());
  EXPECT_EQ(info["protected"], true);
  EXPECT_EQ(info["sources"], 0);
}

TEST(LtvAPI, MyLists) {
  PagesEnv e;
  buildList(1, 0, 0);
  int status = 0;
  EXPECT_EQ(api("mine/add", "GET", "", &status)["error"], "POST only");
  EXPECT_EQ(status, 405);
  // The url-tvg attribute in the first line is what makes hasGuide true. The first stream has a
  // private network address, which the checks below look for in the log and in the API answers.
  const std::string list =
      "#EXTM3U url-tvg=\"https://guide.test/g.xml\"\n#EXTINF:-1,One\nhttp://10.0.0.5/one.m3u8\n"
      "#EXTINF:-1,Two\nhttps://s.test/two.m3u8\n";
  json added = api("mine/add", "POST", json{{"kind", "file"}, {"name", "Den"}, {"text", list}}.dump(), &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(added["name"], "Den");
  EXPECT_EQ(added["kind"], "file");
  EXPECT_EQ(added["count"], 2);
  EXPECT_EQ(added["hasGuide"], true);
  EXPECT_FALSE(added.contains("err"));
  EXPECT_FALSE(added.contains("host"));
  const std::string id = added["id"];
  bool logged = false;
  for (const auto& line : shell::state().log) {
    logged = logged || line.find("live tv: added one of your own lists (2 channels)") != std::string::npos;
    // The log may say how many channels a list has, but never its name or an address from it.
    EXPECT_EQ(line.find("Den"), std::string::npos) << line;
    EXPECT_EQ(line.find("10.0.0.5"), std::string::npos) << line;
  }
  EXPECT_TRUE(logged);

  json mine = api("mine");
  EXPECT_EQ(mine["err"], "");
  EXPECT_EQ(mine["protected"], true);
  ASSERT_EQ(mine["sources"].size(), 1u);
  // The answer to mine/add has the same form as the entry in the list, so a page can show a new
  // list without asking again.
  EXPECT_EQ(mine["sources"][0], added);
  json info = api("info");
  EXPECT_EQ(info["sources"], 1);
  EXPECT_EQ(info["mine"], 2);

  // Own channels are in the lists and never show their addresses.
  json rows = api("list?view=mine")["rows"];
  ASSERT_EQ(rows.size(), 2u);
  json ch = api("channel?ch=" + rows[0]["key"].get<std::string>());
  EXPECT_EQ(ch["streams"], json::parse(R"([{"i":0,"relay":true}])"));
  EXPECT_EQ(ch.dump().find("10.0.0.5"), std::string::npos);

  struct Case {
    std::string op, body, err;
  } cases[] = {
      {"mine/add", R"({"kind":"file","text":""})", "pick an .m3u file first"},
      {"mine/add", R"({"kind":"m3u","url":"http://localhost/a.m3u"})", "a link to this PC can't be used"},
      {"mine/add", R"({"kind":7})", "bad kind"},
      {"mine/refresh", "{\"id\":\"" + id + "\"}", "an uploaded file can't be read again: upload it again"},
      {"mine/refresh", "{}", "that list is gone"},
      {"mine/remove", R"({"id":"s000000000000"})", "that list is already gone"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api(c.op, "POST", c.body, &status)["error"], c.err) << c.op << " " << c.body;
    EXPECT_EQ(status, 400);
  }
  // Unlike mine/add, this operation has no POST check: a GET carries no id, so it ends as a list
  // that isn't there.
  EXPECT_EQ(api("mine/remove", "GET", "", &status)["error"], "that list is already gone");
  EXPECT_EQ(api("mine/remove", "POST", "{\"id\":\"" + id + "\"}")["ok"], true);
  EXPECT_EQ(api("mine")["sources"], json::array());
  // Removing a list takes its channels out of the channel list at once, with no new load.
  EXPECT_EQ(api("list?view=mine")["rows"], json::array());
}
}  // namespace
}  // namespace ov::livetv
