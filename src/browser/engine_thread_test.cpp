#include "browser/engine_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "browser/browser_test_env.h"
#include "browser/host.h"
#include "browser/sites.h"
#include "browser/tvs.h"
#include "platform/desktop_windows.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
using namespace std::chrono_literals;
using njson = nlohmann::json;

// A source whose wish the test sets; everything the engine reports is recorded.
struct ScriptSrc : fwSrc {
  std::mutex mu;
  std::condition_variable changed;  // after every report of the engine
  fwDesire want;
  std::vector<std::string> statuses, errs;
  std::string status, err, url, title, start;
  bool shown = false, loading = false, back = false, fwd = false;
  std::string why;
  std::vector<std::string> visits, gone, urls;  // urls: every address reported, once per change
  int escs = 0, edits = 0, shows = 0;
  int starts = 0;  // navigations the engine saw start: the page reported loading after it was not
  fwDesire desired() override {
    std::scoped_lock l(mu);
    return want;
  }
  void editing() override {
    std::scoped_lock l(mu);
    ++edits;
  }
  void esc() override {
    std::scoped_lock l(mu);
    ++escs;
  }
  void gameGone(const std::string& g) override {
    std::scoped_lock l(mu);
    gone.push_back(g);
    want.Want.open = false;
  }
  void setPage(const std::string& u, const std::string& t, bool ld, bool b, bool f) override {
    std::scoped_lock l(mu);
    if (!u.empty()) url = u;
    if (!u.empty() && (urls.empty() || urls.back() != u)) urls.push_back(u);
    if (ld && !loading) ++starts;
    title = t;
    loading = ld;
    back = b;
    fwd = f;
    changed.notify_all();
  }
  void setShown(bool s, const std::string& w, fwRect, fwRect) override {
    std::scoped_lock l(mu);
    if (s != shown || w != why) ++shows;
    shown = s;
    why = w;
  }
  void setStatus(const std::string& s, const std::string& e) override {
    std::scoped_lock l(mu);
    if (s != status || e != err) {
      statuses.push_back(s);
      errs.push_back(s + ":" + e);
    }
    status = s;
    err = e;
  }
  // As the main browser's: the page last reported; start stands for the one before any.
  std::string startURL() override {
    std::scoped_lock l(mu);
    return url.empty() ? start : url;
  }
  void visited(const std::string& u, const std::string&) override {
    std::scoped_lock l(mu);
    visits.push_back(u);
    changed.notify_all();
  }
  template <class F>
  auto with(F f) {
    std::scoped_lock l(mu);
    return f(*this);
  }
  // Waits for the engine's reports until they meet the condition: the limit only ends a
  // test whose engine stopped reporting, however slow a busy machine makes it.
  template <class F>
  bool until(F f, std::chrono::seconds limit = std::chrono::seconds(240)) {
    std::unique_lock l(mu);
    return changed.wait_for(l, limit, [&] { return f(*this); });
  }
  void open(bool on) {
    std::scoped_lock l(mu);
    want.On = true;
    want.Game = "fs25";
    want.Want.open = on;
    want.Want.rect = {0.1, 0.1, 0.5, 0.5, 0};
    want.Want.surface = "drive";
  }
};

// One game window of the farm game and the engine's own as the foreground.
struct FakeDesktop : platform::DesktopWindows {
  std::mutex mu;
  std::vector<platform::DesktopWindow> wins;
  std::map<int, std::string> images;
  uint64_t front = 0;
  int foregroundSets = 0;
  FakeDesktop() {
    platform::DesktopWindow g;
    g.id = 100;
    g.pid = 4242;
    g.client = {0, 0, 1600, 900};
    wins.push_back(g);
    images[4242] = "farmingsimulator2025game.exe";
    front = 100;
  }
  std::vector<platform::DesktopWindow> windows() override {
    std::scoped_lock l(mu);
    return wins;
  }
  std::optional<platform::DesktopWindow> window(uint64_t id) override {
    std::scoped_lock l(mu);
    for (auto& w : wins)
      if (w.id == id) return w;
    return std::nullopt;
  }
  std::string imageOf(int pid) override {
    std::scoped_lock l(mu);
    auto it = images.find(pid);
    return it == images.end() ? "" : it->second;
  }
  uint64_t foreground() override {
    std::scoped_lock l(mu);
    return front;
  }
  void setForeground(uint64_t id) override {
    std::scoped_lock l(mu);
    front = id;
    ++foregroundSets;
  }
  bool exclusiveFullscreen() override { return false; }
};

using testing::eventually;

bool logHas(const std::string& text) {
  std::scoped_lock l(shell::state().mu);
  for (auto& line : shell::state().log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The loopback test site, reached under the name "ovtest.example" so that the rules see a
// foreign host.
struct Site {
  http::Server s{[this](const http::Request& q, http::Response& r) { serve(q, r); }};
  std::thread t;
  std::atomic<int> statusHits{0};
  Site() {
    if (!s.bind("127.0.0.1:0")) throw std::runtime_error("bind");
    t = std::thread([this] { s.run(); });
  }
  ~Site() {
    s.stop();
    t.join();
  }
  std::string url(const std::string& path) const { return "http://ovtest.example:" + std::to_string(s.port()) + path; }
  std::string loop(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(s.port()) + path; }
  void serve(const http::Request& q, http::Response& r) {
    const std::string p = q.path;
    if (p == "/api/status") {
      ++statusHits;
      r.send("application/json", "{}");
    } else if (p == "/fetch") {
      r.send("text/html", "<title>wait</title><script>fetch('" + loop("/api/status") +
                              "').then(r=>document.title=r.status+' '+r.statusText,e=>document.title='err')</script>");
    } else if (p == "/dl") {
      r.setHeader("Content-Disposition", "attachment; filename=x.bin");
      r.send("application/octet-stream", "xxxx");
    } else if (p == "/cam") {
      r.send("text/html", "<title>wait</title><script>navigator.mediaDevices.getUserMedia({video:true})"
                          ".then(()=>document.title='granted',e=>document.title='denied '+e.name)</script>");
    } else if (p == "/popup") {
      r.send("text/html",
             "<title>opener</title><body style='margin:0'><button id=b style='width:100%;height:100%' "
             "onclick=\"window.open('" + url("/signin") + "','s','width=400,height=500')\">x</button>"
             "<script>if(location.search==='?script')window.open('" + url("/signin") + "','s','width=400,height=500')</script>");
    } else if (p == "/signin") {
      r.send("text/html", "<title>signin</title><a id=c onclick='window.close()'>close</a>");
    } else if (p == "/redirect") {
      r.status = 302;
      r.setHeader("Location", loop("/api/status"));
      r.send("text/html", "");
    } else if (p == "/empty") {
      r.status = 204;
      r.send("text/html", "");
    } else if (p == "/audio") {
      r.send("text/html", "<title>audio</title><audio id=a></audio>");
    } else {
      r.send("text/html", "<title>page " + p + "</title>");
    }
  }
};

// A session of the test's own on the page whose address contains part, on the shared
// browser: expressions and the page's network events.
struct PageTap {
  std::shared_ptr<platform::DevToolsPipe> p = fwBrowserHost::get().pipeForTests();
  std::string session;
  std::mutex mu;
  std::vector<std::pair<std::string, njson>> events;
  explicit PageTap(const std::string& part, bool byTitle = false) {
    if (!p) return;
    auto t = p->call("Target.getTargets", "{}", 5s, false);
    njson j = njson::parse(t.ok ? t.result : "", nullptr, false);
    if (!j.is_object()) return;
    for (auto& ti : j["targetInfos"]) {
      if (ti.value("type", "") != "page") continue;
      if (byTitle ? ti.value("title", "") != part : ti.value("url", "").find(part) == std::string::npos) continue;
      auto a = p->call("Target.attachToTarget", njson{{"targetId", ti["targetId"]}, {"flatten", true}}.dump(), 5s, false);
      njson aj = njson::parse(a.ok ? a.result : "", nullptr, false);
      if (aj.is_object()) session = aj.value("sessionId", "");
      break;
    }
    if (session.empty()) return;
    fwBrowserHost::get().bind(session, "", [this](const std::string&, const std::string& m, const std::string& params) {
      std::scoped_lock l(mu);
      events.emplace_back(m, njson::parse(params, nullptr, false));
    });
  }
  ~PageTap() {
    if (session.empty()) return;
    fwBrowserHost::get().unbind(session, "");
    p->callOn("", "Target.detachFromTarget", njson{{"sessionId", session}}.dump(), nullptr);
  }
  platform::DevToolsPipe::Reply call(const std::string& method, const njson& params) {
    auto done = std::make_shared<std::promise<platform::DevToolsPipe::Reply>>();
    auto fut = done->get_future();
    p->callOn(session, method, params.dump(), [done](const platform::DevToolsPipe::Reply& r) { done->set_value(r); });
    if (fut.wait_for(5s) != std::future_status::ready) return {false, "", "no reply"};
    return fut.get();
  }
  std::string eval(const std::string& expr) {
    if (session.empty()) return "no page";
    auto r = call("Runtime.evaluate", {{"expression", expr}, {"returnByValue", true}});
    njson rj = njson::parse(r.ok ? r.result : "", nullptr, false);
    if (rj.is_object() && rj.contains("result") && rj["result"].contains("value")) return rj["result"]["value"].dump();
    return "undefined";
  }
  std::optional<njson> event(const std::string& method, const std::string& urlPart = "") {
    std::scoped_lock l(mu);
    for (auto& [m, j] : events)
      if (m == method && (urlPart.empty() || (j.contains("response") &&
                                              j["response"].value("url", "").find(urlPart) != std::string::npos)))
        return j;
    return std::nullopt;
  }
};

std::string evalIn(const std::string& part, const std::string& expr) { return PageTap(part).eval(expr); }

struct EngineFixture : ::testing::Test {
  testing::BrowserEnv env;
  std::unique_ptr<Site> site;
  FakeDesktop desk;
  ScriptSrc src;
  std::shared_ptr<fwWinEngine> eng;
  Clock::duration skew{};
  std::mutex skewMu;
  void SetUp() override {
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no chromium";
    site = std::make_unique<Site>();
    ::setenv("OV_TEST_BROWSER_HOSTS", "MAP ovtest.example 127.0.0.1", 1);
    platform::setDesktopWindowsForTests(&desk);
    setClockForTests([this] {
      std::scoped_lock l(skewMu);
      return Clock::now() + skew;
    });
    eng = std::make_shared<fwWinEngine>(&src, false);
  }
  void TearDown() override {
    if (eng) {
      eng->postFree();
      EXPECT_TRUE(eng->waitStopped(20s));
    }
    platform::setDesktopWindowsForTests(nullptr);
    fwBrowserHost::get().setBinaryForTests("");
    ::unsetenv("OV_TEST_BROWSER_HOSTS");
  }
  void later(Clock::duration d) {
    std::scoped_lock l(skewMu);
    skew += d;
  }
  // A cold start of the browser on a busy machine can take far longer than a page load.
  bool status(const std::string& s, int ms = 90000) {
    return eventually([&] { return src.with([&](ScriptSrc& x) { return x.status == s; }); }, ms);
  }
  bool at(const std::string& u, int ms = 20000) {
    return eventually([&] { return src.with([&](ScriptSrc& x) { return x.url == u; }); }, ms);
  }
  bool titled(const std::string& t, int ms = 20000) {
    return eventually([&] { return src.with([&](ScriptSrc& x) { return x.title == t; }); }, ms);
  }
};

TEST_F(EngineFixture, QueuedCommandsStartFreeAndStartAgain) {
  src.open(true);
  src.start = site->url("/start");
  eng->cmd(fwCmd{.Op = "back"});
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(eng->running());  // a back alone starts nothing
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/first")});
  EXPECT_TRUE(eng->running());
  ASSERT_TRUE(status("ready"));
  ASSERT_TRUE(at(site->url("/first")));
  EXPECT_TRUE(src.with([](ScriptSrc& x) { return x.statuses.size() >= 2 && x.statuses[0] == "starting"; }));
  EXPECT_TRUE(eventually([&] { return src.with([](ScriptSrc& x) { return x.shown; }); }));
  EXPECT_FALSE(src.with([&](ScriptSrc& x) {
    return std::find(x.visits.begin(), x.visits.end(), site->url("/start")) != x.visits.end();
  }));

  // Closed for a minute: freed, reported closed with an empty status, the browser gone.
  // Closing pauses the page and counts it as playing until the page says it is not;
  // only then does the minute start.
  src.open(false);
  ASSERT_TRUE(eventually([] { return logHas("browser: page playing sound with the phone's browser closed: false"); }, 20000));
  std::this_thread::sleep_for(300ms);
  later(61s);
  ASSERT_TRUE(eng->waitStopped(30s));
  EXPECT_TRUE(src.with([](ScriptSrc& x) { return !x.shown && x.why == "closed" && x.status.empty() && x.err.empty(); }));
  EXPECT_TRUE(logHas("browser: closed for 60 s - freeing the browser"));
  EXPECT_TRUE(eventually([] { return fwBrowserHost::get().pages() == 0; }));

  src.open(true);
  eng->wake();
  EXPECT_TRUE(eng->running());
  ASSERT_TRUE(status("ready"));
  // Where the player was, not on the new view's blank page.
  EXPECT_TRUE(eventually([&] { return PageTap("/first").session != ""; }));
  EXPECT_EQ(src.with([](ScriptSrc& x) { return x.urls; }), std::vector<std::string>{site->url("/first")});
}

TEST_F(EngineFixture, NoRuntimeThenReloadTriesAgain) {
  fwBrowserHost::get().setBinaryForTests("/nonexistent/chromium");
  src.open(true);
  eng->wake();
  ASSERT_TRUE(status("noruntime"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(src.with([](ScriptSrc& x) { return x.status; }), "noruntime");  // no retry by itself
  fwBrowserHost::get().setBinaryForTests("");
  eng->cmd(fwCmd{.Op = "reload"});
  EXPECT_TRUE(status("ready"));
}

TEST_F(EngineFixture, AddressRulesOnEveryRequest) {
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/fetch")});
  ASSERT_TRUE(status("ready"));
  ASSERT_TRUE(at(site->url("/fetch")));
  // The page's fetch of this PC's own server fails and never reaches it.
  EXPECT_TRUE(eventually([] { return evalIn("/fetch", "document.title") == "\"err\""; }));
  EXPECT_EQ(site->statusHits.load(), 0);  // never sent

  // A page's own navigation to this PC is refused and logged, cut.
  const std::string longURL = site->loop("/" + std::string(200, 'a'));
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/cam")});
  ASSERT_TRUE(at(site->url("/cam")));
  evalIn("/cam", "location.href='" + longURL + "';1");
  EXPECT_TRUE(eventually([&] { return logHas("browser: refused " + longURL.substr(0, 79) + "…"); }));
  EXPECT_EQ(src.with([](ScriptSrc& x) { return x.url; }), site->url("/cam"));

  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/dl")});
  EXPECT_TRUE(eventually([] { return logHas("browser: a download was cancelled"); }));
}

TEST_F(EngineFixture, BrowserEndingGivesFailedThenANewView) {
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/a")});
  ASSERT_TRUE(status("ready"));
  ASSERT_TRUE(at(site->url("/a")));
  ASSERT_TRUE(eventually([&] { return src.with([](ScriptSrc& x) { return x.visits.size() == 1; }); }));
  fwBrowserHost::get().killForTests();
  ASSERT_TRUE(eventually([&] {
    return src.with([](ScriptSrc& x) {
      return std::find(x.errs.begin(), x.errs.end(), "failed:The browser closed - open the app again.") != x.errs.end();
    });
  }));
  EXPECT_TRUE(status("ready"));
  EXPECT_TRUE(logHas("browser: the browser process exited"));
  // The new view opens the page the player was on; its own blank page is never reported.
  EXPECT_TRUE(eventually([&] { return PageTap("/a").session != ""; }));
  EXPECT_TRUE(eventually([&] { return src.with([](ScriptSrc& x) { return x.visits.size() == 2; }); }));
  EXPECT_EQ(src.with([](ScriptSrc& x) { return x.urls; }), std::vector<std::string>{site->url("/a")});
}

TEST_F(EngineFixture, MainBrowserComesBackToItsAddressAndTab) {
  // The main browser's own state behind the engine, driven as the mod does.
  auto main = std::make_shared<fwWinEngine>(&fwMainSrc(), false);
  auto& m = fwMain();
  {
    std::scoped_lock l(m.mu);
    m.eng = main;
    m.tabs = {{"", "", 0}};
    m.tab = 0;
  }
  auto mainAt = [&](const std::string& u) {
    return eventually([&] {
      std::scoped_lock l(m.mu);
      return m.url == u && m.tabs[0].URL == u && !m.store.History.empty() && m.store.History[0].URL == u &&
             m.status == "ready";
    }, 90000);
  };
  ASSERT_TRUE(testing::ask(testing::req("webPlace", {{"open", "1"}, {"x", "0.1"}, {"y", "0.1"}, {"w", "0.5"},
                                                     {"h", "0.5"}, {"surface", "drive"}}))
                  .ok);
  ASSERT_TRUE(testing::ask(testing::req("webNav", {{"action", "go"}, {"url", site->url("/a")}})).ok);
  ASSERT_TRUE(mainAt(site->url("/a")));
  {
    std::scoped_lock l(m.mu);
    m.store.History.clear();
  }
  fwBrowserHost::get().killForTests();
  ASSERT_TRUE(eventually([] { return logHas("browser: the browser process exited"); }));
  // A new view, on the page the player was on, its address and tab kept.
  EXPECT_TRUE(mainAt(site->url("/a")));
  main->postFree();
  EXPECT_TRUE(main->waitStopped(20s));
}

TEST_F(EngineFixture, RefusedNavigationLeavesThePageAsItWas) {
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/cam")});
  ASSERT_TRUE(status("ready"));
  ASSERT_TRUE(at(site->url("/cam")));
  PageTap tap("/cam");
  ASSERT_TRUE(eventually([&] { return tap.call("Page.enable", njson::object()).ok; }));
  ASSERT_EQ(tap.eval("window.mark=7"), "7");
  // Refused by the page's own script and by a link: cancelled, the page, its state and
  // what is reported stay; nothing commits in its place.
  for (const std::string how : {"location.href='%';1", "const a=document.createElement('a');a.href='%';"
                                                       "document.body.appendChild(a);a.click();1"}) {
    const std::string refused = site->loop("/elsewhere" + std::to_string(how.size()));
    std::string script = how;
    script.replace(script.find('%'), 1, refused);
    {
      std::scoped_lock l(tap.mu);
      tap.events.clear();
    }
    ASSERT_EQ(tap.eval(script), "1");
    ASSERT_TRUE(eventually([&] { return logHas("browser: refused " + refused); }));
    // The navigation has ended once the page stops loading.
    ASSERT_TRUE(eventually([&] { return tap.event("Page.frameStoppedLoading").has_value(); }));
    EXPECT_FALSE(tap.event("Page.frameNavigated").has_value());
    EXPECT_EQ(tap.eval("window.mark+location.pathname"), "\"7/cam\"");
  }
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/after")});
  ASSERT_TRUE(at(site->url("/after")));
  EXPECT_EQ(src.with([](ScriptSrc& x) { return x.urls; }),
            (std::vector<std::string>{site->url("/cam"), site->url("/after")}));
}

TEST_F(EngineFixture, WindowAScriptOpensLoadsInPlace) {
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/popup?script")});
  ASSERT_TRUE(status("ready"));
  // Sized, but without a click: no pop-up, the address opens in the view that asked.
  EXPECT_TRUE(titled("signin"));
  EXPECT_TRUE(at(site->url("/signin")));
  EXPECT_FALSE(logHas("browser: sign-in window opened"));
  // The window's own page is gone again.
  auto opened = [] {
    auto t = fwBrowserHost::get().pipeForTests()->call("Target.getTargets", "{}", 5s, false);
    njson j = njson::parse(t.ok ? t.result : "", nullptr, false);
    int n = 0;
    if (j.is_object())
      for (auto& ti : j["targetInfos"]) n += ti.value("type", "") == "page" && ti.contains("openerId");
    return n;
  };
  EXPECT_TRUE(eventually([&] { return opened() == 0; })) << opened();
}

TEST_F(EngineFixture, FailedNavigationIsNoVisitAndEndsLoading) {
  // A port nothing listens on: the connection is refused and the browser shows its
  // error page.
  int port;
  {
    Site gone;
    port = gone.s.port();
  }
  const std::string down = "http://ovtest.example:" + std::to_string(port) + "/down";
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/a")});
  ASSERT_TRUE(status("ready"));
  ASSERT_TRUE(src.until([&](ScriptSrc& x) { return x.url == site->url("/a") && x.visits.size() == 1; }));
  // Ways a navigation ends without a page of its own; by the engine's "go" or by the page.
  struct Case {
    std::string to;
    bool byPage;
    std::string page;  // reported afterwards: the error page's address, or the page before
  } cases[] = {{down, false, down},
               {down, true, down},
               {"http://nosuch.invalid/", false, "http://nosuch.invalid/"},
               {site->url("/dl"), false, site->url("/b")},
               {site->url("/empty"), true, site->url("/b")},
               {site->url("/redirect"), true, site->url("/b")}};
  size_t visits = 1;
  for (const auto& c : cases) {
    eng->cmd(fwCmd{.Op = "go", .URL = site->url("/b")});
    ++visits;
    ASSERT_TRUE(src.until([&](ScriptSrc& x) { return x.url == site->url("/b") && x.visits.size() >= visits; }))
        << "before " << c.to;
    // The case's navigation is over once the engine saw it start and the page then
    // stopped loading: a navigation that leaves the page where it was ends long after
    // the page first reads as "/b, not loading", and the next one must not meet it.
    const int before = src.with([](ScriptSrc& x) { return x.starts; });
    if (c.byPage) evalIn("/b", "location.href='" + c.to + "';1");
    else eng->cmd(fwCmd{.Op = "go", .URL = c.to});
    EXPECT_TRUE(src.until([&](ScriptSrc& x) { return x.starts > before && x.url == c.page && !x.loading; }))
        << c.to << ": " << src.with([](ScriptSrc& x) { return x.url + " loading " + std::to_string(x.loading); });
  }
  // The pages after them are visits; the failed ones never are.
  std::vector<std::string> want{site->url("/a")};
  for (size_t i = 0; i < std::size(cases); ++i) want.push_back(site->url("/b"));
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/c")});
  ASSERT_TRUE(src.until([&](ScriptSrc& x) { return x.visits.size() >= want.size() + 1; }));
  want.push_back(site->url("/c"));
  EXPECT_EQ(src.with([](ScriptSrc& x) { return x.visits; }), want);
}

TEST_F(EngineFixture, BrowserSlowToMakeAPageStillStarts) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  // Each new page takes 12 s, as on a busy PC: longer than any single wait of a call.
  fwBrowserHost::get().setBinaryForTests(testing::slowBrowser(env.cfgDir(), "--delay Target.createTarget=12"));
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/a")});
  ASSERT_TRUE(status("ready", 120000)) << src.with([](ScriptSrc& x) { return x.status + " " + x.err; });
  EXPECT_TRUE(at(site->url("/a")));
}

TEST_F(EngineFixture, SizedWindowFromAClickIsThePopup) {
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/popup")});
  ASSERT_TRUE(status("ready"));
  ASSERT_TRUE(titled("opener"));
  ASSERT_TRUE(eventually([&] { return src.with([](ScriptSrc& x) { return x.shown; }); }));
  std::this_thread::sleep_for(300ms);
  eng->cmd(fwCmd{.Op = "mouse", .Kind = "down", .X = 0.5, .Y = 0.5});
  eng->cmd(fwCmd{.Op = "mouse", .Kind = "up", .X = 0.5, .Y = 0.5});
  ASSERT_TRUE(titled("signin"));
  EXPECT_TRUE(logHas("browser: sign-in window opened"));
  // Back at the pop-up's first page closes it and reports the main page again.
  eng->cmd(fwCmd{.Op = "back"});
  EXPECT_TRUE(titled("opener"));
}

TEST_F(EngineFixture, PopupClosingItselfBringsTheMainViewBack) {
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/popup")});
  ASSERT_TRUE(status("ready"));  // a cold browser start on a loaded machine can take longer than a page load
  ASSERT_TRUE(titled("opener"));
  ASSERT_TRUE(eventually([&] { return src.with([](ScriptSrc& x) { return x.shown; }); }));
  std::this_thread::sleep_for(300ms);
  eng->cmd(fwCmd{.Op = "mouse", .Kind = "down", .X = 0.5, .Y = 0.5});
  eng->cmd(fwCmd{.Op = "mouse", .Kind = "up", .X = 0.5, .Y = 0.5});
  ASSERT_TRUE(titled("signin"));
  evalIn("/signin", "window.close();1");
  EXPECT_TRUE(titled("opener"));
  EXPECT_EQ(src.with([](ScriptSrc& x) { return x.url; }), site->url("/popup"));
}

TEST_F(EngineFixture, PageSoundFollowsTheLevel) {
  src.open(true);
  {
    std::scoped_lock l(src.mu);
    src.want.Vol = {80, false, true};
    src.want.Duck = true;
  }
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/audio")});
  ASSERT_TRUE(titled("audio"));
  EXPECT_TRUE(eventually([] { return evalIn("/audio", "document.getElementById('a').volume") == "0.2"; }));
  // A later element stays under the cap.
  evalIn("/audio", "const v=document.createElement('video');v.id='v';document.body.appendChild(v);1");
  EXPECT_TRUE(eventually([] { return evalIn("/audio", "document.getElementById('v').volume") == "0.2"; }));
  // Mute, then unmute: every element unmuted again.
  {
    std::scoped_lock l(src.mu);
    src.want.Vol = {50, true, false};
  }
  EXPECT_TRUE(eventually([] { return evalIn("/audio", "document.getElementById('a').muted") == "true"; }));
  {
    std::scoped_lock l(src.mu);
    src.want.Vol = {50, false, false};
  }
  EXPECT_TRUE(eventually([] {
    return evalIn("/audio", "[...document.querySelectorAll('audio,video')].map(e=>e.muted+':'+e.volume).join()") ==
           "\"false:0.5,false:0.5\"";
  }));
}

TEST_F(EngineFixture, CommandsTakeEffectInOrderNeverMerged) {
  src.open(true);
  src.start = site->url("/o0");
  eng->wake();
  ASSERT_TRUE(at(site->url("/o0"), 30000));
  // The test's own session on the page sees every navigation of it, in order (pages
  // restored from the back-forward cache included).
  PageTap tap("/o0");
  ASSERT_TRUE(eventually([&] { return tap.call("Page.enable", njson::object()).ok; }, 20000));
  // One burst. Carried out one by one, it visits o1 o2 o3 o2 o1 o2 o4 and leaves the
  // history o0 o1 o2 o4 on o4; a lost, merged or reordered command visits or leaves
  // something else. The last page is new to the burst, so no state on the way looks like
  // the end.
  for (const char* op : {"go:/o1", "go:/o2", "go:/o3", "back", "back", "fwd", "go:/o4"}) {
    const std::string s = op;
    if (s.rfind("go:", 0) == 0) eng->cmd(fwCmd{.Op = "go", .URL = site->url(s.substr(3))});
    else eng->cmd(fwCmd{.Op = s});
  }
  std::vector<std::string> want;
  for (const char* p : {"/o0", "/o1", "/o2", "/o4"}) want.push_back(site->url(p));
  auto history = [&] {
    auto h = tap.call("Page.getNavigationHistory", njson::object());
    njson j = njson::parse(h.ok ? h.result : "", nullptr, false);
    std::vector<std::string> urls;
    if (!j.is_object()) return std::make_pair(urls, -1);
    for (auto& e : j["entries"]) urls.push_back(e.value("url", ""));
    int current = j.value("currentIndex", -1);
    if (!urls.empty() && urls.front() == "about:blank") {  // the view's blank first page
      urls.erase(urls.begin());
      --current;
    }
    return std::make_pair(urls, current);
  };
  const auto done = std::make_pair(want, 3);
  EXPECT_TRUE(eventually([&] { return history() == done; }, 30000)) << ::testing::PrintToString(history());
  EXPECT_TRUE(eventually([&] { return src.with([&](ScriptSrc& x) { return x.url == want.back() && x.back && !x.fwd; }); },
                         20000));
  // A lost "back" with its "fwd" would leave the same history, but not the same visits.
  std::vector<std::string> visits, wantVisits;
  for (const char* p : {"/o1", "/o2", "/o3", "/o2", "/o1", "/o2", "/o4"}) wantVisits.push_back(site->url(p));
  {
    std::scoped_lock l(tap.mu);
    for (auto& [m, j] : tap.events)
      if (m == "Page.frameNavigated" && j.is_object() && !j["frame"].contains("parentId"))
        visits.push_back(j["frame"].value("url", ""));
  }
  EXPECT_EQ(visits, wantVisits);
}

TEST_F(EngineFixture, TVHomePageKeysAndEvents) {
  // A TV's view: its source is a TV slot, which the page's choices reach as events.
  auto slot = std::make_shared<fwTVSlot>();
  slot->key = "tv|home";
  slot->game = "fs25";
  {
    std::scoped_lock l(fwTVs().mu);
    slot->want.open = true;
    slot->want.rect = {0.1, 0.1, 0.5, 0.5, 0};
    slot->want.surface = "drive";
  }
  auto app = [](std::string id, std::string folder) {
    fwSite s;
    s.ID = id;
    s.Name = id;
    s.Folder = folder;
    s.Color = "#335577";
    s.Open = "https://" + id + ".example/";
    return s;
  };
  // Featured: freetv alone; My apps: a1 a2 a3; then freetv again in the free rows.
  const std::string html = fwTVHomeHTML({app("freetv", "other"), app("a1", "watch"), app("a2", "watch"),
                                         app("a3", "watch")},
                                        fwTVHomeOpts{});
  auto tv = std::make_shared<fwWinEngine>(slot.get(), true);
  tv->cmd(fwCmd{.Op = "home", .URL = html});
  tv->wake();
  auto focused = [] {
    return PageTap("OV TV", true)
        .eval("(()=>{const a=document.activeElement;return a.className+'|'+"
              "((a.getAttribute('href')||'').split('v=')[1]||a.dataset.p||'')})()");
  };
  // The Live TV row's guide card comes first; down from it is the featured card.
  EXPECT_TRUE(eventually([&] { return focused() == "\"f card big|ovtv\""; }, 20000)) << focused();
  EXPECT_EQ(PageTap("OV TV", true).eval("document.querySelectorAll('#p-home').length"), "1");  // written once
  // Down goes to the nearest tile below (a2, not the row's first); left to a1, then to
  // the side bar; right back to the page's first item.
  struct Step {
    const char *key, *want;
  } steps[] = {{"down", "f card big|freetv"}, {"down", "f app|a2"},        {"left", "f app|a1"},
               {"left", "nav sel|home"},      {"right", "f card big|ovtv"}, {"down", "f card big|freetv"},
               {"down", "f app|a2"},          {"down", "f card|freetv"}};
  for (auto& s : steps) {
    tv->cmd(fwCmd{.Op = "key", .URL = s.key});
    const std::string want = std::string("\"") + s.want + "\"";
    EXPECT_TRUE(eventually([&] { return focused() == want; })) << s.key << " gave " << focused();
  }
  tv->cmd(fwCmd{.Op = "key", .URL = "enter"});
  EXPECT_TRUE(eventually([&] {
    std::scoped_lock l(fwTVs().mu);
    return slot->ev == "open:freetv" && slot->evSeq == 1;
  }));
  // The event's navigation was cancelled: the page is still the home page.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(PageTap("OV TV", true).eval("!!document.getElementById('p-home')"), "true");

  // Back keys: Backspace (a remote key) and Escape (sent straight to the page) take the
  // focus to the side bar; from the side bar they show the Home page. In the search field
  // only up, down, Escape and Backspace on an empty field are the page's; the rest type.
  auto escape = [] {
    PageTap t("OV TV", true);
    for (const char* type : {"rawKeyDown", "keyUp"})
      t.call("Input.dispatchKeyEvent",
             {{"type", type}, {"key", "Escape"}, {"code", "Escape"}, {"windowsVirtualKeyCode", 27}});
  };
  auto fieldValue = [] { return PageTap("OV TV", true).eval("document.querySelector('#p-search input[name=v]').value"); };
  auto shownPage = [] { return PageTap("OV TV", true).eval("document.querySelector('.page.on').id"); };
  struct KeyStep {
    const char *key, *focus, *value, *page;  // key ("=text" types it); focus, field and page after
  } keys[] = {
      {"backspace", "nav sel|home", nullptr, "p-home"},  // from the card to the side bar
      {"up", "nav|inputs", nullptr, "p-home"},
      {"up", "nav|apps", nullptr, nullptr},
      {"up", "nav|live", nullptr, nullptr},
      {"up", "nav|search", nullptr, "p-home"},
      {"enter", "f|", "", "p-search"},  // the entry shows its page, focus on the field
      {"=ab", "f|", "ab", nullptr},
      {"left", "f|", "ab", nullptr},  // in the field: moves the caret, not the focus
      {"right", "f|", "ab", nullptr},
      {"backspace", "f|", "a", nullptr},
      {"backspace", "f|", "", nullptr},
      {"backspace", "nav sel|search", "", "p-search"},  // empty field: the page's
      {"right", "f|", nullptr, nullptr},
      {"escape", "nav sel|search", nullptr, "p-search"},
      {"backspace", "nav sel|home", nullptr, "p-home"},  // from the side bar: Home
  };
  for (auto& k : keys) {
    const std::string key = k.key;
    if (key == "escape") escape();
    else if (key[0] == '=') tv->cmd(fwCmd{.Op = "type", .URL = key.substr(1)});
    else tv->cmd(fwCmd{.Op = "key", .URL = key});
    const std::string want = std::string("\"") + k.focus + "\"";
    EXPECT_TRUE(eventually([&] { return focused() == want; }, 20000)) << key << " gave " << focused();
    if (k.value)
      EXPECT_TRUE(eventually([&] { return fieldValue() == std::string("\"") + k.value + "\""; }, 20000))
          << key << " left " << fieldValue();
    if (k.page) EXPECT_EQ(shownPage(), std::string("\"") + k.page + "\"") << key;
  }
  // Enter in the field hands the typed text over as a search.
  for (const char* key : {"up", "up", "up", "up", "enter"}) tv->cmd(fwCmd{.Op = "key", .URL = key});
  EXPECT_TRUE(eventually([&] { return focused() == "\"f|\""; }, 20000)) << focused();
  tv->cmd(fwCmd{.Op = "type", .URL = "hay bales", .Mute = true});
  EXPECT_TRUE(eventually([&] {
    std::scoped_lock l(fwTVs().mu);
    return slot->ev == "search:hay bales" && slot->evSeq == 2;
  }, 20000));
  tv->postFree();
  EXPECT_TRUE(tv->waitStopped(20s));
}

TEST_F(EngineFixture, GameGoneForThreeSecondsFrees) {
  src.open(true);
  eng->cmd(fwCmd{.Op = "go", .URL = site->url("/a")});
  ASSERT_TRUE(status("ready"));
  {
    std::scoped_lock l(desk.mu);
    desk.wins.clear();
  }
  std::this_thread::sleep_for(300ms);
  later(4s);
  ASSERT_TRUE(eng->waitStopped(20s));
  EXPECT_EQ(src.with([](ScriptSrc& x) { return x.gone; }), std::vector<std::string>{"fs25"});
  EXPECT_TRUE(logHas("browser: the game closed - closing the browser"));
}

TEST(EngineRules, LocalFiltersAndFrames) {
  struct Case {
    const char* url;
    bool local;
  } cases[] = {{"http://localhost:47321/api/status", true}, {"https://LOCALHOST/", true},
               {"http://127.0.0.1:8080/", true},           {"http://[::1]:5/", true},
               {"http://0.0.0.0/", true},                  {"http://[::]/", true},
               {"https://[::ffff:127.0.0.1]/", true},      {"http://a.localhost/", true},
               {"https://example.com/", false},            {"http://10.0.0.1/", false},
               {"ftp://localhost/", false}};
  for (auto& c : cases) EXPECT_EQ(fwLocalFilter(c.url), c.local) << c.url;
  struct Frame {
    const char* url;
    bool ok;
  } frames[] = {{"about:blank", true},   {" DATA:text/html,x", true}, {"blob:https://a/1", true},
                {"javascript:0", true},  {"", true},                  {"file:///etc/passwd", false},
                {"chrome://settings", false}, {"https://example.com/", true}, {"http://127.0.0.1/", false}};
  for (auto& f : frames) EXPECT_EQ(fwFrameAllowed(f.url), f.ok) << f.url;
}

TEST(GameFinder, LargestVisibleUnownedGameWindow) {
  FakeDesktop d;
  d.wins.clear();
  auto w = [](uint64_t id, int pid, int W, int H) {
    platform::DesktopWindow x;
    x.id = id;
    x.pid = pid;
    x.client = {0, 0, W, H};
    return x;
  };
  d.images = {{1, "farmingsimulator2025game.exe"}, {2, "beamng.drive.x64.exe"}, {3, "notepad.exe"}};
  auto minimised = w(10, 1, 3000, 3000);
  minimised.iconic = true;
  auto owned = w(11, 1, 2000, 2000);
  owned.owned = true;
  auto tool = w(12, 1, 2000, 2000);
  tool.tool = true;
  auto hidden = w(13, 1, 2000, 2000);
  hidden.visible = false;
  d.wins = {minimised, owned, tool, hidden, w(14, 1, 800, 600), w(15, 1, 800, 600), w(16, 3, 4000, 4000),
            w(17, 2, 1024, 768)};
  platform::setDesktopWindowsForTests(&d);
  EXPECT_EQ(fwFindGame("fs25").window, 14u);  // minimised counts 1; the first on a tie
  EXPECT_EQ(fwFindGame("beamng").window, 17u);
  d.wins = {minimised};
  EXPECT_EQ(fwFindGame("fs25").window, 10u);
  d.wins = {};
  EXPECT_EQ(fwFindGame("fs25").window, 0u);
  platform::setDesktopWindowsForTests(nullptr);
}

TEST(GameFinder, ImageNames) {
  EXPECT_EQ(platform::imageNameOf("C:\\Games\\FS25\\FarmingSimulator2025Game.exe"), "farmingsimulator2025game.exe");
  EXPECT_EQ(platform::imageNameOf("/usr/bin/Foo"), "foo");
}

TEST(Zoom, BySurfaceAndTV) {
  EXPECT_EQ(fwView::zoomFor(false, "phone", 786, 192), 1);
  EXPECT_DOUBLE_EQ(fwView::zoomFor(false, "phone", 300, 96), 0.763);
  EXPECT_EQ(fwView::zoomFor(false, "drive", 300, 96), 1);
  EXPECT_DOUBLE_EQ(fwView::zoomFor(false, "phone+desktop", 500, 96), 0.5);
  EXPECT_DOUBLE_EQ(fwView::zoomFor(true, "", 640, 96), 0.5);
}
}  // namespace
}  // namespace ov::browser
