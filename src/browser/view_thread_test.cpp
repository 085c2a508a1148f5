/*
 * Runs fwThread against a real headless Chromium that shows a small local site, and checks what
 * the page saw and what the source was told. The fixture starts the site, the browser and a
 * simulated 800 × 600 window for each test, and skips the test when Chromium is not installed.
 * Input and replies are asynchronous, so expected effects are polled with eventually(), while
 * missing ones are checked after a further call has been answered or a short wait has passed. The
 * last tests need no fixture: they cover the pipe's start, its arguments and the placement facts.
 */
#include "browser/view_thread.h"

#include <signal.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/http.h"
#include "browser/browser_test_env.h"
#include "browser/input.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
using platform::DevToolsPipe;

// Counts the reports of a focused text field. The counter is atomic because editing() is called on
// the pipe's reader thread while the test reads it on its own.
struct CountSrc : fwSrc {
  std::atomic<int> edits{0};
  fwDesire desired() override { return {}; }
  void editing() override { ++edits; }
  void esc() override {}
  void gameGone(const std::string&) override {}
  void setPage(const std::string&, const std::string&, bool, bool, bool) override {}
  void setShown(bool, const std::string&, fwRect, fwRect) override {}
  void setStatus(const std::string&, const std::string&) override {}
  std::string startURL() override { return ""; }
  void visited(const std::string&, const std::string&) override {}
};

// Serves the test page (port A) and a cross-origin frame (port B).
struct TestSite {
  http::Server a{[this](const http::Request& q, http::Response& r) { pageA(q, r); }};
  http::Server b{[](const http::Request&, http::Response& r) {
    r.send("text/html", "<!doctype html><input id=xi>");
  }};
  std::thread ta, tb;
  TestSite() {
    // Port 0 lets the system pick a free port for each server. The two ports differ, and that
    // alone makes the second server another origin for the page.
    if (!a.bind("127.0.0.1:0") || !b.bind("127.0.0.1:0")) throw std::runtime_error("bind");
    ta = std::thread([this] { a.run(); });
    tb = std::thread([this] { b.run(); });
  }
  // Both threads must be joined before they are destroyed, or std::thread ends the program; stop()
  // is what lets run() return first.
  ~TestSite() {
    a.stop();
    b.stop();
    ta.join();
    tb.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(a.port()) + "/"; }
  void pageA(const http::Request& q, http::Response& r) {
    // This frame comes from the same server as the page, so the page's scripts can read its
    // document. Any other path gets the main page.
    if (q.path == "/frame") {
      r.send("text/html", "<!doctype html><input id=fi>");
      return;
    }
    // The body has no margin, so event positions equal positions in the view. The frames start at
    // 420 px, clear of the click at y 150, because a click inside a frame would not reach the
    // listeners of this page. Those listen in the capture phase and so record an event before any
    // element handles it.
    r.send("text/html",
           "<!doctype html><html><body style='margin:0'>"
           "<input id=inp><textarea id=ta></textarea><input id=dis disabled><div id=ce contenteditable>x</div>"
           "<button id=btn>b</button><div style='position:absolute;top:420px'><iframe id=same src='/frame'></iframe>"
           "<iframe id=cross src='http://127.0.0.1:" + std::to_string(b.port()) + "/x'></iframe></div>"
           "<script>window.log=[];"
           "addEventListener('keydown',e=>log.push('kd:'+e.key),true);"
           "addEventListener('mousedown',e=>log.push('md:'+e.clientX+','+e.clientY),true);"
           "addEventListener('mouseup',e=>log.push('mu:'+e.clientX+','+e.clientY),true);"
           "</script></body></html>");
  }
};

bool haveChromium() { return fs::exists("/usr/bin/chromium"); }

// The value of a script in the page, as JSON text.
std::string eval(DevToolsPipe& p, const std::string& script) {
  auto r = p.call("Runtime.evaluate", nlohmann::json{{"expression", script}, {"returnByValue", true}}.dump());
  if (!r.ok) return "error: " + r.error;
  auto j = nlohmann::json::parse(r.result, nullptr, false);
  // A script that yields undefined gives a result without a value.
  if (!j.is_object() || !j.contains("result") || !j["result"].contains("value")) return "undefined";
  // Dumped as JSON, so a string keeps its quotes: the text hi is compared as "\"hi\"".
  return j["result"]["value"].dump();
}

using testing::eventually;

struct ChromiumFixture : ::testing::Test {
  testing::BrowserEnv env;
  std::unique_ptr<TestSite> site;
  std::unique_ptr<DevToolsPipe> pipe;
  platform::ViewWindow win;
  CountSrc src;
  std::unique_ptr<fwThread> t;
  void SetUp() override {
    if (!haveChromium()) GTEST_SKIP() << "no chromium";
    site = std::make_unique<TestSite>();
    // Starts from the options the engine really uses, so the profile folder and the extra switches
    // are tested along with the page.
    DevToolsPipe::Options o = fwPipeOptions();
    EXPECT_EQ(o.profile, env.cfgDir() / "fs25web_profile");
    EXPECT_NE(std::find(o.extraArgs.begin(), o.extraArgs.end(), "--hide-scrollbars"), o.extraArgs.end());
    pipe = std::make_unique<DevToolsPipe>(o);
    navigate(site->url());
    win.setClient({0, 0, 800, 600});
    t = std::make_unique<fwThread>(&src, pipe.get(), &win);
    // Without a visible placement mouse() and pointerTick() would drop the input.
    t->placed = true;
    t->place = {true, "", {0, 0, 800, 600, 0}, {}};
  }
  void navigate(const std::string& u) {
    // An ASSERT in a helper only leaves the helper; the test that called it goes on.
    ASSERT_TRUE(pipe->call("Page.navigate", nlohmann::json{{"url", u}}.dump()).ok);
    ASSERT_TRUE(pipe->waitEvent("Page.loadEventFired", std::chrono::seconds(15)));
    // No real window ever focuses a headless page. With this on it behaves as focused, which the
    // focus checks and key events need.
    pipe->call("Emulation.setFocusEmulationEnabled", R"({"enabled":true})");
    // The page is 800 × 600 CSS pixels, as a placed view of that size would be.
    pipe->call("Emulation.setDeviceMetricsOverride", R"({"width":800,"height":600,"deviceScaleFactor":1,"mobile":false})");
  }
  std::string log() { return eval(*pipe, "log.join(' ')"); }
};

TEST_F(ChromiumFixture, MouseAndKeysReachThePage) {
  // 0.5 of 800 is 400 and 0.25 of 600 is 150, the position that the page's log must show.
  auto m = fwParseMouse("down", "0.5", "0.25", "", "", "");
  ASSERT_TRUE(m);
  // The page size is not measured yet, so this first event is scaled by the window's size, which
  // is also 800 × 600.
  t->mouse(*m);
  t->mouse(*fwParseMouse("up", "0.5", "0.25", "", "", ""));
  EXPECT_TRUE(eventually([&] { return log().find("md:400,150") != std::string::npos; })) << log();
  EXPECT_TRUE(eventually([&] { return log().find("mu:400,150") != std::string::npos; })) << log();
  // The size answer is used from the next command on.
  EXPECT_TRUE(eventually([&] { return t->cssSize() == std::make_pair(800.0, 600.0); }));
  eval(*pipe, "document.getElementById('inp').focus()");
  t->typeText("hi", true);
  // Enter adds no line break to a single-line input, so the value stays "hi" although the key
  // follows the text.
  EXPECT_TRUE(eventually([&] { return eval(*pipe, "document.getElementById('inp').value") == "\"hi\""; }));
  EXPECT_TRUE(eventually([&] { return log().find("kd:Enter") != std::string::npos; })) << log();
  t->runInput(fwCmd{.Op = "key", .URL = "down"});
  EXPECT_TRUE(eventually([&] { return log().find("kd:ArrowDown") != std::string::npos; })) << log();
}

TEST_F(ChromiumFixture, CheckEditing) {
  // Fields in the page and in the same-origin frame count as editable. A button, a disabled input
  // and a frame of another origin do not, the last because the script can't look inside it.
  struct Case {
    const char* focus;
    bool editable;
  } cases[] = {
      {"document.getElementById('inp').focus()", true},
      {"document.getElementById('ta').focus()", true},
      {"document.getElementById('ce').focus()", true},
      {"document.getElementById('same').contentDocument.getElementById('fi').focus()", true},
      {"document.getElementById('btn').focus()", false},
      {"document.getElementById('dis').focus()", false},
      {"document.getElementById('cross').focus()", false},
  };
  for (auto& c : cases) {
    // focus() on the disabled input moves nothing, so without this blur the element of the case
    // before would still be the one checked.
    eval(*pipe, "document.activeElement&&document.activeElement.blur&&document.activeElement.blur()");
    eval(*pipe, c.focus);
    // Compared as a difference, because the counter runs on through all cases.
    int before = src.edits;
    t->checkEditing();
    eval(*pipe, "1");  // replies come in order: the check has answered by now
    if (c.editable) EXPECT_TRUE(eventually([&] { return src.edits == before + 1; }, 20000)) << c.focus;
    else EXPECT_EQ(src.edits, before) << c.focus;
  }
  // A real click into the view: the release schedules the same check 150 ms later.
  eval(*pipe, "document.getElementById('inp').focus()");
  int before = src.edits;
  // The ticks get their times by hand, so nothing here has to sleep for the 150 ms.
  Clock::time_point now = Clock::now();
  win.setLeftButton(true);
  t->pointerTick(now);
  win.setLeftButton(false);
  // The release is seen at 16 ms, which makes the check due at 166 ms: the tick at 100 ms is too
  // early and the one at 170 ms sends it.
  t->pointerTick(now + std::chrono::milliseconds(16));
  t->pointerTick(now + std::chrono::milliseconds(100));
  // A round trip to the page: had a check been sent too soon, its reply would have come before
  // this one.
  eval(*pipe, "1");
  EXPECT_EQ(src.edits, before);
  t->pointerTick(now + std::chrono::milliseconds(170));
  EXPECT_TRUE(eventually([&] { return src.edits == before + 1; }, 20000));
}

TEST_F(ChromiumFixture, SurfaceUserAgentAndDrawingNote) {
  // The first surface only sets the override and does not reload; the script sees the new user
  // agent in the page already open.
  t->applySurface("phone");
  EXPECT_TRUE(eventually([&] { return eval(*pipe, "navigator.userAgent") == "\"" + std::string(kPhoneUA) + "\""; }));
  auto v = pipe->call("Browser.getVersion", "{}", std::chrono::seconds(5), false);
  // Taken from the browser itself, so the test does not depend on the installed version.
  std::string def = nlohmann::json::parse(v.result)["userAgent"];
  t->applySurface("drive");
  ASSERT_TRUE(pipe->waitEvent("Page.loadEventFired", std::chrono::seconds(15)));  // one reload
  EXPECT_EQ(eval(*pipe, "navigator.userAgent"), "\"" + def + "\"");
  // Half a second without another load event shows that the change of surface reloaded the page
  // only once.
  EXPECT_FALSE(pipe->waitEvent("Page.loadEventFired", std::chrono::milliseconds(500)));
  t->applySurface("drive");  // the same surface again does nothing
  EXPECT_FALSE(pipe->waitEvent("Page.loadEventFired", std::chrono::milliseconds(300)));
  t->perfCheck();
  auto logged = [] {
    // The note is logged from the reply handler on another thread, so the log is read under its
    // lock.
    std::scoped_lock l(shell::state().mu);
    for (auto& s : shell::state().log)
      if (s.find("browser: page drawing: ") != std::string::npos) return true;
    return false;
  };
  // The script counts frames for two seconds before it answers, and a slow machine may need much
  // longer.
  EXPECT_TRUE(eventually(logged, 20000));
}

TEST_F(ChromiumFixture, BrowserExitFailsCallsInsteadOfHanging) {
  ::kill(pipe->pid(), SIGKILL);
  // The kill returns at once; the call below is made only after the pipe has noticed that the
  // browser is gone.
  EXPECT_TRUE(eventually([&] { return !pipe->alive(); }, 20000));
  // A call's own limit far past the test's wait: it fails as soon as it is made.
  const auto start = std::chrono::steady_clock::now();
  // With a limit of three minutes, returning within one minute shows that the call failed because
  // the browser had gone and not because its time ran out.
  auto r = pipe->call("Runtime.evaluate", R"({"expression":"1"})", std::chrono::minutes(3));
  EXPECT_FALSE(r.ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1)) << "waited for its limit";
  t->mouse(*fwParseMouse("down", "0.5", "0.5", "", "", ""));  // no crash, no hang
  pipe.reset();  // reaps the killed process
}

TEST(DevToolsPipeStart, WaitsForABrowserSlowToMakeItsPage) {
  if (!haveChromium() || !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no chromium or python3";
  testing::BrowserEnv env;
  // Its first answers list no page and the page first asked for is refused, as a browser
  // still starting does: asked again, the pipe gets its page.
  DevToolsPipe::Options o = fwPipeOptions();
  o.binary = testing::slowBrowser(env.cfgDir(), "--hide-pages 3 --refuse Target.createTarget=1");
  DevToolsPipe p(o);
  EXPECT_FALSE(p.session().empty());
  // An answer from a script shows that the session belongs to a working page and is not just a
  // name.
  EXPECT_EQ(eval(p, "1+1"), "2");

  // One that never makes a page fails once the start may take no longer, and is stopped.
  o.binary = testing::slowBrowser(env.cfgDir() / "never", "--hide-pages 100000 --refuse Target.createTarget=100000");
  // The first browser is still running, and Chromium doesn't share a profile folder between two
  // running instances.
  o.profile = env.cfgDir() / "never-profile";
  o.startLimit = std::chrono::seconds(4);
  try {
    DevToolsPipe never(o);
    ADD_FAILURE() << "started";
  } catch (const Error& e) {
    // rfind() from position 0 can match only at the very start, so this tests the prefix and
    // leaves the reason after it open.
    EXPECT_EQ(std::string(e.what()).rfind("the browser couldn't start: ", 0), 0u) << e.what();
  }
}

TEST(DevToolsPipeArgs, PipeOnlyWithProfile) {
  DevToolsPipe::Options o;
  o.profile = "/tmp/p";
  o.extraArgs = {"--hide-scrollbars"};
  // Only builds the argument list, so this test runs without Chromium.
  auto a = DevToolsPipe::argv(o);
  EXPECT_EQ(a[0], "chromium");
  for (const char* want : {"--headless", "--remote-debugging-pipe", "--user-data-dir=/tmp/p", "--no-first-run",
                           "--disable-background-networking", "--disable-component-update", "--disable-sync",
                           "--hide-scrollbars"})
    EXPECT_NE(std::find(a.begin(), a.end(), want), a.end()) << want;
  // The browser is to be reached through the pipe alone. A debugging port would open it to other
  // programs on the machine.
  for (auto& x : a) EXPECT_EQ(x.find("--remote-debugging-port"), std::string::npos);
  // Chromium refuses to run its sandbox as root, so the switch must be there for root and absent
  // for any other user.
  EXPECT_EQ(std::find(a.begin(), a.end(), "--no-sandbox") != a.end(), ::geteuid() == 0);
}

TEST(ViewFacts, GameWindowOnlyWhileWanted) {
  platform::ViewWindow w;
  // A fullscreen game that has the focus itself: facts() passes the fullscreen flag on, and
  // fwDecide() gives it as the reason not to show the view.
  w.setGame({true, false, true, 1, {10, 20, 1000, 600}});
  fwDesire d;
  d.On = true;
  d.Want.open = true;
  d.Want.rect = {0.1, 0.1, 0.5, 0.5, 0};
  fwFacts f = fwThread::facts(d, w, true, false);
  EXPECT_TRUE(f.found);
  EXPECT_TRUE(f.fullscreen);
  EXPECT_EQ(f.client, (fwRect{10, 20, 1000, 600, 0}));
  EXPECT_EQ(fwDecide(f).Why, "fullscreen");
  // Only the focus value differs from before. The window is still fullscreen, but facts() no
  // longer reports it as such, so the view may show.
  w.setGame({true, false, true, 2, {10, 20, 1000, 600}});  // the view's own window has focus
  EXPECT_TRUE(fwDecide(fwThread::facts(d, w, true, false)).Show);
  // The window still reports a game, yet a closed view doesn't ask for it, so the facts keep their
  // empty defaults.
  d.Want.open = false;
  f = fwThread::facts(d, w, true, false);
  EXPECT_FALSE(f.found);
  EXPECT_EQ(f.client, fwRect{});
}

}  // namespace
}  // namespace ov::browser
