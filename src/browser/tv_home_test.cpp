#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "bridge/bus.h"
#include "browser/engine.h"
#include "browser/live_tv.h"
#include "browser/policy.h"
#include "browser/sites.h"
#include "livetv/hooks.h"
#include "livetv/loader.h"
#include "livetv/services.h"
namespace ov::browser {
namespace {

// The browser's tests see Live TV as the program does (its hooks filled as at start).
// Every home page asks Live TV for its rows, and that starts loading the public channel
// list; the browser's tests never go out for it.
struct NoChannelLoad : ::testing::Environment {
  void SetUp() override {
    livetv::ltvFillBrowserHooks();
    livetv::ltvHook().spawn = [](std::function<void()>) {};
  }
};
const auto* const kNoChannelLoad = ::testing::AddGlobalTestEnvironment(new NoChannelLoad);

fwSite app(std::string id, std::string folder, std::string name = "", std::string kind = "web") {
  fwSite s;
  s.ID = id;
  s.Name = name.empty() ? "App " + id : name;
  s.Folder = std::move(folder);
  s.Kind = std::move(kind);
  s.Icon = "uiL_tv";
  s.Color = "#102030";
  s.Open = "https://" + id + ".example/";
  return s;
}

std::string page(const std::vector<fwSite>& sites, std::vector<bridge::Field> fields = {}) {
  bridge::Request r;
  r.Fields = std::move(fields);
  return fwTVHomeHTML(sites, fwTVHomeOptsFrom(r));
}

// The part of the document inside one page block.
std::string block(const std::string& html, const std::string& id) {
  const size_t at = html.find("<div class=\"page\" id=\"p-" + id + "\">");
  if (at == std::string::npos) return "";
  const size_t end = html.find("<div class=\"page\" id=\"p-", at + 10);
  return html.substr(at, (end == std::string::npos ? html.find("</main>") : end) - at);
}

// The row headings of a part, in order.
std::vector<std::string> headings(const std::string& part) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = part.find("<h2>", at)) != std::string::npos;) {
    at += 4;
    out.push_back(part.substr(at, part.find("</h2>", at) - at));
  }
  return out;
}

// The value shown at the right of a list item ("" when none).
std::string value(const std::string& html, const std::string& title) {
  const size_t at = html.find("<b>" + title + "</b>");
  if (at == std::string::npos) return "<no item>";
  const size_t end = html.find("</a>", at), v = html.find("<span class=\"val\">", at);
  if (v == std::string::npos || v > end) return "";
  const size_t s = v + 18;
  return html.substr(s, html.find("</span>", s) - s);
}

// The apps of one row, by the event addresses of its cards or tiles.
std::vector<std::string> rowApps(const std::string& html, const std::string& heading) {
  std::vector<std::string> out;
  size_t at = html.find("<h2>" + heading + "</h2>");
  if (at == std::string::npos) return out;
  const size_t end = html.find("</section>", at);
  const std::string key = "k=open&amp;v=";
  for (; (at = html.find(key, at)) != std::string::npos && at < end;) {
    at += key.size();
    out.push_back(html.substr(at, html.find('"', at) - at));
  }
  return out;
}

TEST(TVHome, DefaultsWithoutOptions) {
  const std::string h = page({});
  EXPECT_NE(h.find("<title>OV TV</title>"), std::string::npos);
  EXPECT_NE(h.find("--a:#2D8CFF"), std::string::npos);
  EXPECT_NE(h.find("const START=\"home\""), std::string::npos);
  EXPECT_NE(h.find("<div class=\"badge\">F</div><div><b>Farmer</b>"), std::string::npos);
  EXPECT_EQ(value(h, "Sleep timer"), "Off");
  EXPECT_EQ(value(h, "Volume"), "");
  EXPECT_EQ(value(h, "Picture"), "TV screen");
  EXPECT_EQ(value(h, "Allowed sites only"), "Off");
  EXPECT_EQ(value(h, "Remote shortcut 1"), "-");
  EXPECT_NE(h.find("OV TV \xC2\xB7 RIRE 1.0"), std::string::npos);
  // The pages in document order, and the side bar's entries in theirs.
  size_t last = 0;
  for (const char* p : {"home", "live", "apps", "search", "inputs", "devices", "settings", "parental"}) {
    const size_t at = h.find(std::string("id=\"p-") + p + "\"");
    ASSERT_NE(at, std::string::npos) << p;
    EXPECT_GT(at, last) << p;
    last = at;
  }
  last = 0;
  for (const char* p : {"search", "live", "apps", "inputs", "home", "devices", "settings", "parental"}) {
    const size_t at = h.find(std::string("data-p=\"") + p + "\"");
    ASSERT_NE(at, std::string::npos) << p;
    EXPECT_GT(at, last) << p;
    last = at;
  }
}

TEST(TVHome, OptionValuesShown) {
  struct Case {
    std::vector<bridge::Field> fields;
    const char *item, *want;
  } cases[] = {
      {{{"vol", "0"}}, "Volume", "0%"},
      {{{"vol", "0"}, {"muted", "1"}}, "Volume", "Muted"},
      {{{"vol", "101"}}, "Volume", ""},
      {{{"vol", "x"}}, "Volume", ""},
      {{{"vol", "64"}}, "Volume", "64%"},
      {{{"sleep", "30"}}, "Sleep timer", "30 min"},
      {{{"sleep", "300"}}, "Sleep timer", "Off"},
      {{{"sleep", "-5"}}, "Sleep timer", "Off"},
      {{{"big", "1"}}, "Picture", "Full window"},
      {{{"big", "yes"}}, "Picture", "TV screen"},
      {{{"parental", "1"}}, "Allowed sites only", "On"},
      {{{"name", "Barn\nTV"}}, "TV name", "BarnTV"},
      {{{"name", std::string(40, 'n')}}, "TV name", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
  };
  for (auto& c : cases) {
    const std::string h = page({}, c.fields);
    EXPECT_EQ(value(h, c.item), c.want) << c.item << " " << c.fields[0].value;
  }
  EXPECT_NE(page({}, {{"accent", "red"}}).find("--a:#2D8CFF"), std::string::npos);
  EXPECT_NE(page({}, {{"accent", "#12345"}}).find("--a:#2D8CFF"), std::string::npos);
  EXPECT_NE(page({}, {{"accent", "#a1b2c3"}}).find("--a:#a1b2c3"), std::string::npos);
  const std::string named = page({}, {{"player", "erin"}, {"name", "Shed"}});
  EXPECT_NE(named.find("<div class=\"badge\">E</div><div><b>erin</b><small>Shed</small>"), std::string::npos);
}

TEST(TVHome, RowsInOrderWithTheirApps) {
  std::vector<fwSite> sites = {app("browser", "tools", "Browser", "browser"),
                               app("ovtube", "watch"),
                               app("flix", "watch"),
                               app("livetv", "watch"),
                               app("stream", "watch"),
                               app("movies", "watch"),
                               app("freetv", "watch"),
                               app("newstv", "other"),
                               app("scanner", "other"),
                               app("tunes", "listen"),
                               app("gone", "watch"),
                               app("noaddr", "watch")};
  sites[10].Hidden = "needs DRM";
  sites[11].Open.clear();
  const std::string h = page(sites, {{"recent", "flix,gone,nosuch,tunes"}, {"sc", "tunes,gone"}});
  const std::string home = block(h, "home");
  EXPECT_EQ(headings(home), (std::vector<std::string>{"Continue watching", "Live TV", "Featured", "My apps",
                                                       "Free to watch", "Live channels", "Listen"}));
  EXPECT_EQ(rowApps(home, "Continue watching"), (std::vector<std::string>{"flix", "tunes"}));
  EXPECT_NE(home.find("<b>App flix</b><i>Recently watched</i>"), std::string::npos);
  // At most the first five featured apps that are here.
  EXPECT_EQ(rowApps(home, "Featured"), (std::vector<std::string>{"ovtube", "flix", "livetv", "stream", "movies"}));
  EXPECT_NE(home.find("class=\"f card big\""), std::string::npos);
  // The browser first, then the watch apps; nothing hidden or without an address.
  EXPECT_EQ(rowApps(home, "My apps"),
            (std::vector<std::string>{"browser", "ovtube", "flix", "livetv", "stream", "movies", "freetv"}));
  EXPECT_EQ(rowApps(home, "Free to watch"), (std::vector<std::string>{"livetv", "freetv", "newstv"}));
  EXPECT_EQ(rowApps(home, "Live channels"), (std::vector<std::string>{"livetv", "freetv", "newstv", "scanner"}));
  EXPECT_EQ(rowApps(home, "Listen"), (std::vector<std::string>{"tunes"}));
  EXPECT_EQ(h.find("v=gone"), std::string::npos);
  EXPECT_EQ(h.find("v=noaddr"), std::string::npos);
  const std::string live = block(h, "live");
  EXPECT_EQ(rowApps(live, "Free TV sites"), (std::vector<std::string>{"livetv", "freetv", "newstv", "scanner"}));
  EXPECT_NE(live.find("<div class=\"strip wrap\">"), std::string::npos);
  EXPECT_EQ(rowApps(block(h, "apps"), "All apps"),
            (std::vector<std::string>{"ovtube", "flix", "livetv", "stream", "movies", "freetv", "tunes"}));
  EXPECT_EQ(value(h, "Remote shortcut 1"), "App tunes");
  EXPECT_EQ(value(h, "Remote shortcut 2"), "-");  // hidden
  EXPECT_NE(h.find("href=\"https://home.ovtv.invalid/ev?k=set&amp;v=sc2\""), std::string::npos);
  EXPECT_NE(h.find("href=\"#\"><div><b>About</b>"), std::string::npos);
}

TEST(TVHome, LiveTVPiecesHaveTheirPlaces) {
  std::vector<fwSite> sites = {app("flix", "watch"), app("ovtube", "watch")};
  const std::string home = block(page(sites, {{"recent", "flix"}}), "home");
  const std::string row = livetv::fwTVLiveRow();
  const size_t cw = home.find("Continue watching"), ft = home.find("<h2>Featured</h2>");
  ASSERT_LT(cw, ft);
  const size_t at = home.find(row, home.find("</section>", cw));
  EXPECT_LE(at + row.size(), home.rfind("<section", ft));
  const std::string live = block(page(sites), "live");
  EXPECT_EQ(live.find("<div class=\"page\" id=\"p-live\">" + livetv::fwTVLivePage()), 0u);
}

// An answer whose Live TV hook nobody filled fails with the hook's name (before, the
// browser quietly knew no Live TV page, app or row); the others still answer.
TEST(TVHome, AnUnfilledLiveTVHookFailsWithItsName) {
  const std::string own = livetv::ltvPageURL("guide");
  std::vector<fwSite> sites = {app("flix", "watch")};
  struct Case {
    const char* hook;
    std::function<void(fwLiveTVHooks&)> empty;
    std::function<void()> ask;
  } cases[] = {
      {"localURL", [](fwLiveTVHooks& h) { h.localURL = nullptr; }, [&] { fwURLAllowed(own); }},
      {"appSite", [](fwLiveTVHooks& h) { h.appSite = nullptr; }, [] { fwLiveTVApp("ovtv"); }},
      {"forTV", [](fwLiveTVHooks& h) { h.forTV = nullptr; }, [&] { fwLiveTVForTV(own, "tv|den"); }},
      {"liveRow", [](fwLiveTVHooks& h) { h.liveRow = nullptr; }, [&] { page(sites, {{"recent", "flix"}}); }},
      {"livePage", [](fwLiveTVHooks& h) { h.livePage = nullptr; }, [&] { page(sites); }},
  };
  const fwLiveTVHooks saved = fwLiveTV();
  ASSERT_EQ(saved.missing(), std::vector<std::string>());
  for (const auto& c : cases) {
    c.empty(fwLiveTV());
    EXPECT_EQ(fwLiveTV().missing(), std::vector<std::string>{c.hook});
    std::string error;
    try {
      c.ask();
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, std::string("browser: Live TV's ") + c.hook + " is not filled (livetv::ltvFillBrowserHooks)")
        << c.hook;
    fwLiveTV() = saved;
  }
  EXPECT_TRUE(fwLiveTVLocal(own));
  EXPECT_NE(fwLiveTVForTV(own, "tv|den"), own);
}

TEST(TVHome, ParentalHidesTheBrowserAndTypedAddresses) {
  std::vector<fwSite> sites = {app("browser", "tools", "Browser", "browser"), app("flix", "watch")};
  const std::string off = page(sites), on = page(sites, {{"parental", "1"}});
  EXPECT_EQ(rowApps(block(off, "home"), "My apps"), (std::vector<std::string>{"browser", "flix"}));
  EXPECT_EQ(rowApps(block(on, "home"), "My apps"), (std::vector<std::string>{"flix"}));
  EXPECT_NE(block(off, "search").find("placeholder=\"Search the web or type an address\""), std::string::npos);
  EXPECT_NE(block(off, "search").find("action=\"https://home.ovtv.invalid/ev\""), std::string::npos);
  const std::string search = block(on, "search");
  EXPECT_EQ(search.find("<input"), std::string::npos);
  EXPECT_NE(search.find("<h1>Search</h1><p class=\"note\">Typed addresses are off (Parental controls).</p>"),
            std::string::npos);
}

TEST(TVHome, EveryTextIsEscaped) {
  fwSite s = app("a_b-1", "watch", "<i>Tom & \"Jerry's\"</i>");
  s.Color = "#fff\" onclick=\"x";
  s.Icon = "uiL_music";
  const std::string h =
      page({s}, {{"player", "<script>"}, {"name", "A&B"}, {"focus", "a_b-1"}, {"page", "apps\"<"}});
  EXPECT_NE(h.find("&lt;i&gt;Tom &amp; &#34;Jerry&#39;s&#34;&lt;/i&gt;"), std::string::npos);
  EXPECT_NE(h.find("--c:#fff&#34; onclick=&#34;x"), std::string::npos);
  EXPECT_NE(h.find("<b>&lt;script&gt;</b><small>A&amp;B</small>"), std::string::npos);
  EXPECT_NE(h.find("<div class=\"badge\">&lt;</div>"), std::string::npos);
  EXPECT_EQ(h.find("<script>"), h.rfind("<script>"));  // only the page's own
  EXPECT_NE(h.find("const START=\"home\",FOCUS=\"a_b-1\";"), std::string::npos);  // a bad page is the default
  EXPECT_EQ(fwHTMLEscape("&'<>\"x"), "&amp;&#39;&lt;&gt;&#34;x");
}

TEST(TVHome, GlyphByFirstKeyword) {
  struct Case {
    const char* name;
    const char* mark;  // a piece of the drawing only that icon has
  } cases[] = {
      {"uiL_Music", "cx=\"6.5\" cy=\"18\""},  {"radio music", "cx=\"6.5\" cy=\"18\""},
      {"uiL_radio", "M7 9l10-5"},             {"GLOBE", "M3 12h18"},
      {"roadmap", "M3 12h18"},                {"star", "M12 3l2.8 5.8"},
      {"hearts", "A4.8 4.8"},                 {"tvnews", "M8 7.5h8"},
      {"trophy", "M8 4h8v5"},                 {"uiL_video", "M7.5 4v16"},
      {"reels", "M7.5 4v16"},                 {"uiL_tv", "M8 21h8M12 17v4"},
      {"", "M10 8.5l5.5 3.5"},                {"uiL_tractor", "M10 8.5l5.5 3.5"},
  };
  for (auto& c : cases) {
    const std::string g = fwTVGlyph(c.name);
    EXPECT_NE(g.find(c.mark), std::string::npos) << c.name;
    EXPECT_EQ(g.rfind("<svg viewBox=\"0 0 24 24\"", 0), 0u) << c.name;
    EXPECT_NE(g.find("fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.8\" stroke-linecap=\"round\" "
                     "stroke-linejoin=\"round\""),
              std::string::npos);
  }
}
}  // namespace
}  // namespace ov::browser
