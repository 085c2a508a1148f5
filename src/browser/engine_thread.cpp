// The engine thread of one browser view: its event loop, the view in the shared browser
// process, the address rules on every request, pop-up views, the commands, page sound,
// the placement tick and the release of it all.
#include "browser/engine_thread.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "browser/host.h"
#include "browser/input.h"
#include "browser/placement.h"
#include "browser/policy.h"
#include "browser/tvs.h"
#include "browser/live_tv.h"
#include "platform/desktop_windows.h"
#include "platform/pipe_server.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
using njson = nlohmann::json;
using namespace std::chrono_literals;
using platform::DevToolsPipe;


// Malformed text gives a discarded value instead of an exception. is_object() is false for it, so
// str() returns "" on it.
njson parse(const std::string& s) { return njson::parse(s, nullptr, false); }

std::string str(const njson& j, const char* k) {
  if (!j.is_object()) return "";
  auto it = j.find(k);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

std::mutex& hooksMu() {
  static std::mutex m;
  return m;
}
fwEngineHooks& hooks() {
  static fwEngineHooks h;
  return h;
}

std::mutex& mainMu() {
  static std::mutex m;
  return m;
}
// Weak, so this entry does not keep a finished engine alive. run() sets it for the engine that is
// not a TV, and fwMainShownWindow locks it from other threads.
std::weak_ptr<fwWinEngine>& mainEngine() {
  static std::weak_ptr<fwWinEngine> w;
  return w;
}

// Caps each audio and video element at the level and mutes them on request, in every
// document before the page's own scripts run.
constexpr std::string_view kVolScript =
    "(()=>{if(window.__ovVol)return;let cap=1,mute=false;"
    "const rule=e=>{try{if(e.volume>cap+0.001)e.volume=cap;if(mute&&!e.muted)e.muted=true}catch(x){}};"
    "const all=()=>document.querySelectorAll('audio,video');"
    "window.__ovVol=(l,m)=>{cap=Math.min(1,Math.max(0,l));const was=mute;mute=!!m;"
    "all().forEach(e=>{try{if(was&&!mute)e.muted=false;e.volume=cap}catch(x){}rule(e)})};"
    "const on=ev=>{const t=ev.target;if(t&&(t.tagName==='AUDIO'||t.tagName==='VIDEO'))rule(t)};"
    "document.addEventListener('play',on,true);document.addEventListener('volumechange',on,true);"
    "let due=false;new MutationObserver(()=>{if(due)return;due=true;setTimeout(()=>{due=false;all().forEach(rule)},300)})"
    ".observe(document,{childList:true,subtree:true})})();";

// Tells the engine when the document's title changes (there is no title event of its own).
constexpr std::string_view kTitleScript =
    "(()=>{let last=null;const f=()=>{const t=document.title;if(t===last)return;last=t;"
    "try{if(typeof __ovTitle==='function')__ovTitle('')}catch(e){}};"
    "new MutationObserver(f).observe(document,{subtree:true,childList:true,characterData:true})})();";

constexpr std::string_view kPlayingExpr =
    "[...document.querySelectorAll('audio,video')].some(e=>!e.paused&&!e.ended&&!e.muted&&e.volume>0&&e.readyState>2)";

// Pauses only videos with a picture and a box of at least 80 by 45 CSS pixels. Audio elements and
// tiny videos play on, and tick() keeps the view alive while askPlaying finds them.
constexpr std::string_view kPauseScript =
    "try{document.querySelectorAll('video').forEach(v=>{const r=v.getBoundingClientRect();"
    "if(v.videoWidth>0&&r.width>=80&&r.height>=45)v.pause()})}catch(e){}";

// The support request is asynchronous and rejects when a key system is missing, so the caller has
// to evaluate this with awaitPromise. The answer is a JSON text with w, p and the secure-context
// flag s.
constexpr std::string_view kProbeExpr =
    "(async()=>{const c=[{initDataTypes:['cenc'],videoCapabilities:[{contentType:'video/mp4;codecs=\"avc1.42E01E\"'}],"
    "audioCapabilities:[{contentType:'audio/mp4;codecs=\"mp4a.40.2\"'}]}];"
    "const has=async k=>{try{await navigator.requestMediaKeySystemAccess(k,c);return true}catch(e){return false}};"
    "const w=await has('com.widevine.alpha');"
    "const p=(await has('com.microsoft.playready.recommendation'))||(await has('com.microsoft.playready'));"
    "return JSON.stringify({w:w,p:p,s:!!window.isSecureContext})})()";

// The game's image names.
std::vector<std::string_view> gameImages(const std::string& game) {
  if (game == "beamng") return {"beamng.drive.x64.exe", "beamng.drive.exe", "beamng.x64.exe"};
  return {"farmingsimulator2025game.exe", "farmingsimulator2025.exe"};
}

std::mutex& findMu() {
  static std::mutex m;
  return m;
}
}  // namespace

void setEngineHooksForTests(fwEngineHooks h) {
  std::scoped_lock l(hooksMu());
  hooks() = std::move(h);
}
fwEngineHooks engineHooks() {
  std::scoped_lock l(hooksMu());
  return hooks();
}

fwGameWin fwFindGame(const std::string& game) {
  std::scoped_lock l(findMu());
  auto& d = platform::desktopWindows();
  const auto names = gameImages(game);
  fwGameWin best;
  int64_t bestArea = -1;
  for (const auto& w : d.windows()) {
    if (!w.visible || w.owned || w.tool) continue;
    std::string img = d.imageOf(w.pid);
    if (std::find(names.begin(), names.end(), img) == names.end()) continue;
    // Among several windows of the game the largest client area wins: 1920x1080 (2073600) beats
    // 640x480 (307200). A minimized window counts as 1, so it loses to an open one of normal size
    // but is still found when it is alone.
    int64_t area = w.iconic ? 1 : int64_t(w.client.W) * int64_t(w.client.H);
    if (bestArea < 0 || area > bestArea) {
      best = {w.id, w.pid};
      bestArea = area;
    }
  }
  return best;
}

// ---- the engine record ----

bool fwWinEngine::alive() {
  std::scoped_lock l(mu_);
  return running_;
}

// Starts at most one thread. running_ is set under the lock before the thread exists, so a second
// caller returns at once; it goes back to false when the system refuses a thread. The engine must
// be owned by a shared_ptr, or shared_from_this throws.
void fwWinEngine::ensure() {
  {
    std::scoped_lock l(mu_);
    if (running_) return;
    running_ = true;
  }
  auto self = shared_from_this();
  try {
    // The detached thread holds self, so the engine outlives its other owners until run() returns.
    std::thread([self] { self->run(); }).detach();
  } catch (const std::system_error&) {
    std::scoped_lock l(mu_);
    running_ = false;
  }
}

void fwWinEngine::post(int wparam) {
  std::scoped_lock l(mu_);
  // While run() has no view yet, the message is dropped without loss: run() puts a wake message of
  // its own into the queue when it is ready, and commands wait in queue_ until then.
  if (!hasWindow_) return;
  msgs_.push_back(Msg{1, wparam, nullptr});
  cv_.notify_all();
}

void fwWinEngine::postFree() {
  std::scoped_lock l(mu_);
  if (!hasWindow_) return;
  msgs_.push_back(Msg{2, 0, nullptr});
  cv_.notify_all();
}

void fwWinEngine::postCall(std::function<void()> fn) {
  std::scoped_lock l(mu_);
  if (!hasWindow_) return;
  msgs_.push_back(Msg{3, 0, std::move(fn)});
  cv_.notify_all();
}

void fwWinEngine::postView(std::function<void(fwView&)> fn) {
  std::scoped_lock l(mu_);
  if (!hasWindow_) return;
  Msg m{4, 0, nullptr};
  m.viewFn = std::move(fn);
  msgs_.push_back(std::move(m));
  cv_.notify_all();
}

void fwWinEngine::wake() {
  ensure();
  post();
}

void fwWinEngine::cmd(const fwCmd& c) {
  {
    std::scoped_lock l(mu_);
    if (queue_.size() >= kEngineQueueCap) return;  // dropped: the thread is behind
    queue_.push_back(c);
  }
  // The command is already queued here, so a thread started by this line finds it. Other commands
  // start nothing: a key press for a freed view only waits in the queue.
  if (c.Op == "go" || c.Op == "reload") ensure();
  post();
}

std::vector<fwCmd> fwWinEngine::takeCmds() {
  std::scoped_lock l(mu_);
  std::vector<fwCmd> out(queue_.begin(), queue_.end());
  queue_.clear();
  return out;
}

bool fwWinEngine::running() {
  std::scoped_lock l(mu_);
  return running_;
}

uint64_t fwWinEngine::shownWindow() {
  std::scoped_lock l(mu_);
  return shown_;
}

bool fwWinEngine::waitStopped(std::chrono::milliseconds limit) {
  std::unique_lock l(mu_);
  return cv_.wait_for(l, limit, [this] { return !running_; });
}

uint64_t fwMainShownWindow() {
  std::shared_ptr<fwWinEngine> e;
  {
    // This function holds one lock at a time and releases it before taking the next, so it sets up
    // no lock order between the main state and the engines.
    std::scoped_lock l(mainMu());
    e = mainEngine().lock();
  }
  if (!e) return 0;
  {
    auto& m = fwMain();
    std::scoped_lock l(m.mu);
    if (!m.shown) return 0;
  }
  return e->shownWindow();
}

void fwWinEngine::run() {
  pthread_setname_np(pthread_self(), "ov-view");  // as top -H and the benchmarks see it
  if (!tv_) {
    std::scoped_lock l(mainMu());
    mainEngine() = weak_from_this();
  }
  std::string fault;
  {
    // The view lives in this inner block so that it is destroyed before running_ goes false.
    // Otherwise ensure() could start a second thread while the old view still exists.
    fwView v(this);
    try {
      {
        std::scoped_lock l(mu_);
        hasWindow_ = true;
        // Stands in for wakes that were dropped before hasWindow_ was set; it makes the first pass
        // tick and take the waiting commands.
        msgs_.push_back(Msg{1, 0, nullptr});
      }
      v.loop();
      v.releaseBrowser();
      if (src_) {
        src_->setShown(false, "closed", {}, {});
        src_->setStatus("", "");
      }
      shell::logf("browser: freed");
    } catch (const std::exception& e) {
      fault = e.what();
    } catch (...) {
      fault = "unknown fault";
    }
    if (!fault.empty()) {
      try {
        // A second attempt at the release after a fault. Its own faults are swallowed, since an
        // exception that left the thread would end the whole program.
        v.releaseBrowser();
      } catch (...) {
      }
    }
  }
  if (!fault.empty()) {
    shell::logf("browser: window thread stopped: {}", fault);
    if (src_) src_->setStatus("failed", "The browser stopped.");
  }
  // The flags change under one lock, so a post() from now on is refused. queue_ is left alone:
  // commands still waiting go to the next thread. waitStopped() returns through the notify.
  std::scoped_lock l(mu_);
  running_ = false;
  hasWindow_ = false;
  shown_ = 0;
  msgs_.clear();
  cv_.notify_all();
}

// ---- the thread record ----

fwView::fwView(fwWinEngine* e) : e_(e), src_(e->src_), in_(e->src_, nullptr, &win_) {
  // Each view gets a new generation, so replies still on their way to an earlier thread's view no
  // longer match. lastWant_ starts at now so that the idle time counts from the start of the
  // thread.
  ++e_->gen_;
  lastWant_ = fwNow();
}

fwView::~fwView() = default;

// One pass waits for a message or the nearest deadline, then handles messages, due timers, the
// pointer and the tick, in that order. quit_ is tested before each step because a release message
// ends the rest of the pass.
void fwView::loop() {
  auto nextTick = Clock::now() + 100ms, nextPtr = Clock::now() + 16ms;
  while (!quit_) {
    std::deque<fwWinEngine::Msg> msgs;
    {
      std::unique_lock l(e_->mu_);
      auto until = std::min(nextTick, pointerOn() ? nextPtr : nextTick);
      if (!timers_.empty()) until = std::min(until, timers_.begin()->first);
      e_->cv_.wait_until(l, until, [&] { return !e_->msgs_.empty(); });
      // Messages are moved out and handled without the lock, because handlers call post() and
      // postFree(), which take it again.
      msgs.swap(e_->msgs_);
    }
    for (auto& m : msgs) {
      if (quit_) break;
      handle(m);
    }
    const auto now = Clock::now();
    if (!quit_) runTimers(now);
    if (!quit_ && pointerOn() && now >= nextPtr) {
      in_.placed = placed_;
      in_.place = place_;
      in_.pointerTick(now);
      nextPtr = now + 16ms;
    }
    if (!quit_ && now >= nextTick) {
      tick();
      nextTick = now + 100ms;
    }
  }
}

bool fwView::pointerOn() const { return placed_ && place_.Show && main_.ok(); }

void fwView::handle(fwWinEngine::Msg& m) {
  switch (m.kind) {
    case 1:
      if (m.wparam == 1) releaseBrowser();
      // The pop-up's own end only sets this flag and posts a wake, so it is closed here, outside
      // the event's callback.
      if (popupClosing_) {
        popupClosing_ = false;
        closePopup();
      }
      // The tick goes first because it may start the browser. The commands then see creating_, and
      // "go" keeps its address in pending_ for onReady().
      tick();
      if (!quit_) runCmds();
      break;
    case 2:
      releaseBrowser();
      quit_ = true;
      break;
    case 3:
      // A fault while handling one browser message is logged; the thread goes on.
      try {
        if (m.fn) m.fn();
      } catch (const std::exception& ex) {
        shell::logf("browser: callback: {}", ex.what());
      }
      break;
    case 4:
      if (m.viewFn) m.viewFn(*this);
      break;
  }
}

DevToolsPipe* fwView::pipe() const { return main_.pipe.get(); }

std::string fwView::curSession() const { return popup_.empty() ? main_.session : popup_; }

void fwView::runTimers(Clock::time_point now) {
  while (!quit_ && !timers_.empty() && timers_.begin()->first <= now) {
    // Moved out and erased before the call: the function may add a timer, or a release may clear
    // them all.
    auto fn = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    fn();
  }
}

namespace {
// Right after a page commits, its session briefly answers page calls with this error
// while the browser swaps the page's document; the call is sent again a moment later, so
// a command is neither lost nor run early.
constexpr std::string_view kNotActive = "Not attached to an active page";
}  // namespace

// Sends one call to a page session. Page methods go through callUntil, which can repeat them for
// up to 3 s; others are sent once. Without a view, done is called with an error before call()
// returns. With a null done, nobody learns of a failure.
void fwView::call(const std::string& session, std::string_view method, const std::string& params,
                  std::function<void(const DevToolsPipe::Reply&)> done) {
  if (!main_.pipe || session.empty()) {
    if (done) done(DevToolsPipe::Reply{false, "", "no view"});
    return;
  }
  if (method.starts_with("Page.")) {
    callUntil(session, std::string(method), params, std::move(done), Clock::now() + 3s);
    return;
  }
  if (!done) {
    main_.pipe->callOn(session, method, params, nullptr);
    return;
  }
  // The reply is handed to the engine thread, and only to the view it was asked for
  // (the generation changes with every release and every thread).
  std::weak_ptr<fwWinEngine> weak = e_->shared_from_this();
  const int64_t gen = e_->gen_;
  main_.pipe->callOn(session, method, params, [weak, gen, done](const DevToolsPipe::Reply& r) {
    auto eng = weak.lock();
    if (!eng) return;
    fwWinEngine* raw = eng.get();
    raw->postCall([raw, gen, done, r] {
      // gen_ belongs to the engine thread, so the test stands inside the posted function and not
      // in the pipe's callback.
      if (gen == raw->gen_) done(r);
    });
  });
}

void fwView::callUntil(const std::string& session, const std::string& method, const std::string& params,
                       std::function<void(const DevToolsPipe::Reply&)> done, Clock::time_point until) {
  if (!main_.pipe || session.empty()) {
    if (done) done(DevToolsPipe::Reply{false, "", "no view"});
    return;
  }
  std::weak_ptr<fwWinEngine> weak = e_->shared_from_this();
  const int64_t gen = e_->gen_;
  main_.pipe->callOn(session, method, params, [=, this](const DevToolsPipe::Reply& r) {
    auto eng = weak.lock();
    if (!eng) return;
    fwWinEngine* raw = eng.get();
    raw->postCall([=, this] {
      // The captured view may be gone by now, so the generation is compared through the engine
      // before a member of the view is touched.
      if (gen != raw->gen_) return;
      if (!r.ok && r.error == kNotActive && Clock::now() < until) {
        // Tried again in 10 ms by a timer of the loop, so the thread keeps handling messages
        // meanwhile. Other errors, and this one after the limit, go to done.
        timers_.emplace(Clock::now() + 10ms, [=, this] { callUntil(session, method, params, done, until); });
        return;
      }
      if (done) done(r);
    });
  });
}

// The sink carries the generation of the moment it was made and drops events once that has
// changed. A new view therefore needs a new sink, made after the generation was raised, as
// startBrowser() does.
fwSink fwView::sinkOf(bool popup) {
  const int64_t gen = e_->gen_;
  std::weak_ptr<fwWinEngine> weak = e_->shared_from_this();
  return [weak, gen, popup, this](const std::string& session, const std::string& method, const std::string& params) {
    auto e = weak.lock();
    if (!e) return;
    fwWinEngine* raw = e.get();
    raw->postCall([this, raw, gen, popup, session, method, params] {
      if (gen != raw->gen_) return;
      onEvent(popup, session, method, params);
    });
  };
}

// ---- view creation ----

void fwView::startBrowser() {
  auto& host = fwBrowserHost::get();
  if (!host.haveRuntime()) {
    failed_ = true;
    src_->setStatus("noruntime", "This PC has no browser runtime (install the chromium package).");
    shell::logf("browser: no browser runtime");
    return;
  }
  creating_ = true;
  src_->setStatus("starting", "");
  ++e_->gen_;
  try {
    main_ = host.open(sinkOf(false));
  } catch (const Error& ex) {
    creating_ = false;
    failed_ = true;
    main_ = {};
    src_->setStatus("failed", "The browser couldn't start.");
    shell::logf("browser: {}", ex.what());
    return;
  }
  version_ = host.version();
  shell::logf("browser: starting a view in chromium {} (always draws, even when covered)", version_);
  in_.setView(main_.pipe.get(), main_.session);
  setup(main_.session, false, [this](bool ok) {
    creating_ = false;
    if (!ok) {
      // Without the request rules the view must not open anything.
      closeMain();
      failed_ = true;
      src_->setStatus("failed", "The browser couldn't start.");
      return;
    }
    onReady();
  });
}

void fwView::setup(const std::string& session, bool popup, std::function<void(bool)> done) {
  // The view is set up only when every call has been answered. The replies do not come
  // back in the order of the calls: the request rules are answered by the browser process
  // at once, the page's domains and new-document scripts by its renderer later. A page
  // opened on the first reply alone could commit before the title and volume scripts and
  // the page events were in place for it.
  struct Wait {
    int left = 0;
    bool ok = true;
    std::function<void(bool)> done;
  };
  auto w = std::make_shared<Wait>();
  w->done = std::move(done);
  // Counts a call when its handler is made. The replies come in as messages after setup() has
  // returned, so all eight calls are counted before the first one is taken off. Only calls marked
  // as needed can make the result false.
  auto step = [w](bool needed) {
    ++w->left;
    return [w, needed](const DevToolsPipe::Reply& r) {
      if (needed && !r.ok) w->ok = false;
      if (--w->left == 0 && w->done) w->done(w->ok);
    };
  };
  call(session, "Page.enable", "{}", step(false));
  call(session, "Page.setInterceptFileChooserDialog", R"({"enabled":true})", step(false));
  call(session, "Runtime.enable", "{}", step(false));  // the title binding reports only with it
  call(session, "Runtime.addBinding", R"({"name":"__ovTitle"})", step(false));
  call(session, "Page.addScriptToEvaluateOnNewDocument", njson{{"source", kTitleScript}}.dump(), step(false));
  // Frames in processes of their own and workers get the same rules through this.
  call(session, "Target.setAutoAttach", R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})",
       step(true));
  fwDesire d = src_->desired();
  const int level = fwAppliedLevel(d.Vol, d.Duck);
  // Marks the level as sent, so tick() does not send the same one again once the view is ready. A
  // pop-up leaves the mark alone, which belongs to the main view.
  if (!popup) volSent_ = volKey(level, d.Vol.Mute);
  addVolScript(session, popup, level, d.Vol.Mute, step(false));
  if (placed_ && place_.Show) metrics(session);
  // Every request of the page stops here first, so the rules see it before it is sent.
  call(session, "Fetch.enable", R"({"patterns":[{"urlPattern":"*","requestStage":"Request"}]})", step(true));
}

void fwView::onReady() {
  failed_ = false;
  src_->setStatus("ready", "");
  shell::logf("browser: ready");
  // The first page is the last address asked for while the view was starting, else the source's
  // start address, else fwHomeURL. An address the rules refuse leaves the view on its blank page.
  std::string first = pending_;
  pending_.clear();
  if (first.empty()) first = src_->startURL();
  if (first.empty()) first = std::string(fwHomeURL);
  if (first == "about:blank") ownPage_.insert(main_.session);  // a TV's home page is written into it
  if (first == "about:blank" || fwURLAllowed(first)) navigate(main_.session, first);
  // Makes the following tick treat the view as not yet shown, so apply() shows the window again
  // and sends the size to the new session.
  placed_ = false;
  tick();
}

void fwView::closeMain() {
  if (main_.pipe) {
    fwBrowserHost::get().close(main_);
  }
  main_ = {};
  in_.setView(nullptr, "");
}

// Takes down the pop-up first, while the main pipe can still carry its close call, then raises the
// generation and closes the main view. Clearing ops_ and waiting_ drops commands meant for the old
// page; failed_ and pending_ stay as they are.
void fwView::releaseBrowser() {
  closePopup();
  ++e_->gen_;  // replies and events of the old view are dropped from here on
  closeMain();
  creating_ = false;
  scriptID_.clear();
  volSent_.clear();
  ops_.clear();
  timers_.clear();
  waiting_ = false;
  mainFrame_.clear();
  ownPage_.clear();
  failedPage_.clear();
}

// ---- events of the view ----

void fwView::onEvent(bool popup, const std::string& session, const std::string& method, const std::string& params) {
  if (method == DevToolsPipe::kExited) {
    shell::logf("browser: the browser process exited");
    src_->setStatus("failed", "The browser closed - open the app again.");
    e_->post(1);
    return;
  }
  njson p = parse(params);
  if (method == "Fetch.requestPaused") return requestPaused(session, popup, p);
  if (method == "Page.loadEventFired") return completed(popup, session);
  if (method == "Page.frameNavigated") {
    const auto& f = p.is_object() ? p.value("frame", njson::object()) : njson::object();
    if (!f.contains("parentId")) {
      const std::string url = str(f, "url");
      // The browser's error page of a failed navigation commits in its place.
      if (f.contains("unreachableUrl") || url.rfind("chrome-error:", 0) == 0) failedPage_.insert(session);
      else failedPage_.erase(session);
      if (url != "about:blank") ownPage_.insert(session);
      navDone(session, url);
      updateNav(false);
    }
    return;
  }
  if (method == "Page.frameStoppedLoading") {
    // Also the end of a navigation that never committed (refused, a download, no content).
    if (str(p, "frameId") == (session == main_.session ? main_.target : popupTarget_)) updateNav(false);
    return;
  }
  if (method == "Runtime.bindingCalled") {
    if (str(p, "name") == "__ovTitle") updateNav(false);
    return;
  }
  if (method == "Page.navigatedWithinDocument" || method == "Target.targetInfoChanged") {
    if (method == "Page.navigatedWithinDocument") navDone(session, str(p, "url"));
    updateNav(false);
    return;
  }
  if (method == "Page.javascriptDialogOpening") {
    // No one can answer a dialog in the game: it is dismissed so the page goes on.
    call(session, "Page.handleJavaScriptDialog", R"({"accept":false})", nullptr);
    return;
  }
  if (method == "Page.fileChooserOpened") return;  // never answered: nothing leaves the PC
  if (method == "Inspector.targetCrashed") {
    shell::logf("browser: a browser helper process failed (kind {})", 1);
    return;
  }
  if (method == "Page.windowOpen") {
    // A window request and its new target are two events that may come here in either order; each
    // goes into its list and pairOpens() joins them. A width or height among the features marks
    // the request as sized, which a pop-up needs.
    opens_.push_back({session, str(p, "url"), false, p.value("userGesture", false)});
    for (const auto& f : p.value("windowFeatures", njson::array()))
      if (f.is_string()) {
        std::string s = f.get<std::string>();
        if (s.rfind("width=", 0) == 0 || s.rfind("height=", 0) == 0) opens_.back().sized = true;
      }
    pairOpens();
    return;
  }
  if (method == "Target.attachedToTarget") {
    const auto ti = p.value("targetInfo", njson::object());
    Kid k{str(p, "sessionId"), str(ti, "targetId"), session};
    if (k.session.empty()) return;
    if (str(ti, "type") != "page") {
      // A frame in a process of its own, or a worker: the same request rules first; one
      // that cannot take them never runs.
      fwBrowserHost::get().bind(k.session, "", sinkOf(popup));
      call(k.session, "Target.setAutoAttach", R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})",
           nullptr);
      const std::string kid = k.session;
      call(kid, "Fetch.enable", R"({"patterns":[{"urlPattern":"*","requestStage":"Request"}]})",
           [this, kid](const DevToolsPipe::Reply& r) {
             if (r.ok) call(kid, "Runtime.runIfWaitingForDebugger", "{}", nullptr);
           });
      return;
    }
    kids_.push_back(k);
    pairOpens();
    return;
  }
  if (method == "Target.detachedFromTarget") {
    if (!popup_.empty() && str(p, "sessionId") == popup_) {
      popupClosing_ = true;
      e_->post(0);
    }
    return;
  }
  (void)popup;
}

// Answers one held request. The browser keeps it waiting until then, so each way through here ends
// in pass, fail or a reply of its own. Navigations of the top frame meet the address rules, inner
// documents the frame rules and then the local filter, and other requests the local filter alone.
void fwView::requestPaused(const std::string& session, bool popup, const njson& p) {
  const std::string id = str(p, "requestId");
  const auto req = p.value("request", njson::object());
  const std::string url = str(req, "url");
  const std::string type = str(p, "resourceType");
  const std::string frame = str(p, "frameId");
  auto fail = [&](const char* why) {
    call(session, "Fetch.failRequest", njson{{"requestId", id}, {"errorReason", why}}.dump(), nullptr);
  };
  auto pass = [&] { call(session, "Fetch.continueRequest", njson{{"requestId", id}}.dump(), nullptr); };
  const std::string target = popup ? popupTarget_ : main_.target;
  if (type == "Document" && frame == target) {
    // A navigation of the page itself.
    if (e_->tv_ && fwTVEvent(url).ok) {
      fail("Aborted");
      if (auto* slot = dynamic_cast<fwTVSlot*>(src_)) slot->homeEvent(url);
      return;
    }
    if (fwURLAllowed(url)) {
      pass();
      updateNav(true);
      return;
    }
    // Aborted, not blocked: a blocked navigation commits the browser's error page in place
    // of the page, an aborted one leaves the page as it was.
    fail("Aborted");
    shell::logf("browser: refused {}", clip(url, 80));
    return;
  }
  if (type == "Document" && !fwFrameAllowed(url)) return fail("Aborted");
  if (fwLocalFilter(url) && !fwLiveTVLocal(url)) {
    call(session, "Fetch.fulfillRequest",
         njson{{"requestId", id}, {"responseCode", 403}, {"responsePhrase", "Blocked"},
               {"responseHeaders", njson::array()}, {"body", ""}}
             .dump(),
         nullptr);
    return;
  }
  pass();
}

// Asks the current page's history for address and title and reports both with the loading flag.
// The entry's position tells which ways are open: index 1 of 3 entries gives back and forward,
// index 0 of 1 neither.
void fwView::updateNav(bool loading) {
  const std::string s = curSession();
  if (s.empty()) return;
  call(s, "Page.getNavigationHistory", "{}", [this, s, loading](const DevToolsPipe::Reply& r) {
    if (!r.ok) return;
    njson j = parse(r.result);
    if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) return;
    const auto& es = j["entries"];
    const int64_t i = j.value("currentIndex", int64_t(-1));
    if (i < 0 || i >= int64_t(es.size())) return;
    std::string url = str(es[size_t(i)], "url");
    const std::string title = str(es[size_t(i)], "title");
    // The blank page a new view starts on is not the player's page: reported as it is, it
    // would become the address the browser comes back to after a crash or a restart.
    if (url == "about:blank" && !ownPage_.count(s)) url.clear();
    src_->setPage(url, title, loading, i > 0, i + 1 < int64_t(es.size()));
  });
}

void fwView::completed(bool popup, const std::string& /*session*/) {
  updateNav(false);
  const std::string cur = curSession();
  // Whether the page that finished loading is the browser's error page is read now: by the
  // history's answer the next navigation may have committed (and cleared it), and the
  // error page's load would be counted as a visit of the page after it.
  const bool failedLoad = failedPage_.count(cur) > 0;
  call(cur, "Page.getNavigationHistory", "{}", [this, popup, cur, failedLoad](const DevToolsPipe::Reply& r) {
    njson j = parse(r.ok ? r.result : "");
    std::string url, title;
    if (j.is_object() && j.contains("entries") && j["entries"].is_array()) {
      const int64_t i = j.value("currentIndex", int64_t(-1));
      if (i >= 0 && i < int64_t(j["entries"].size())) {
        url = str(j["entries"][size_t(i)], "url");
        title = str(j["entries"][size_t(i)], "title");
      }
    }
    // The TV home page is written into the blank document once that has loaded. homeHTML_ is then
    // emptied so that a later blank page is not filled again.
    if (!homeHTML_.empty() && !popup && toLowerASCII(url) == "about:blank") {
      script("document.open();document.write(" + fwJSONText(homeHTML_) + ");document.close();");
      homeHTML_.clear();
    }
    const bool ok =
        r.ok && !url.empty() && url.rfind("chrome-error:", 0) != 0 && !failedLoad && !failedPage_.count(cur);
    call(cur, "Emulation.setFocusEmulationEnabled", R"({"enabled":true})", nullptr);
    if (ok && placed_ && place_.Show) in_.perfCheck();
    in_.forgetCSSSize();
    if (!ok) return;
    src_->visited(url, title);
    if (!e_->tv_) maybeProbe(url);
  });
}

// ---- pop-ups ----

void fwView::pairOpens() {
  while (!opens_.empty() && !kids_.empty()) {
    // The oldest request goes with the oldest target. A pop-up needs an allowed address, a size, a
    // user gesture and no other pop-up; an allowed request without these opens in the page that
    // asked for it.
    Open o = opens_.front();
    opens_.pop_front();
    Kid k = kids_.front();
    kids_.pop_front();
    const bool allowed = fwURLAllowed(o.url);
    if (allowed && o.sized && o.gesture && popup_.empty() && main_.ok()) {
      openPopup(k);
      continue;
    }
    call(k.parent, "Target.closeTarget", njson{{"targetId", k.target}}.dump(), nullptr);
    call(k.session, "Runtime.runIfWaitingForDebugger", "{}", nullptr);
    if (allowed) navigate(k.parent, o.url);  // opens in place
  }
  // A request without its partner within a moment is never paired: keep the lists short.
  while (opens_.size() > 8) opens_.pop_front();
  // An unpaired target is a real page in the browser, so it is closed and not just forgotten.
  while (kids_.size() > 8) {
    call(kids_.front().parent, "Target.closeTarget", njson{{"targetId", kids_.front().target}}.dump(), nullptr);
    kids_.pop_front();
  }
}

void fwView::openPopup(const Kid& k) {
  popup_ = k.session;
  popupTarget_ = k.target;
  fwBrowserHost::get().bind(k.session, k.target, sinkOf(true));
  in_.setView(main_.pipe.get(), popup_);
  const std::string s = k.session;
  setup(s, true, [this, s](bool ok) {
    if (!ok) {
      if (popup_ == s) closePopup();
      return;
    }
    // The pop-up was held at its start until now, so its first request already meets the rules.
    call(s, "Runtime.runIfWaitingForDebugger", "{}", nullptr);
  });
  zoom_ = 0;
  applyZoom();
  shell::logf("browser: sign-in window opened");
}

void fwView::closePopup() {
  if (popup_.empty()) return;
  const std::string s = popup_, t = popupTarget_;
  // The names are cleared first, so curSession() is the main page again when updateNav() asks
  // below, and a second call does nothing.
  popup_.clear();
  popupTarget_.clear();
  fwBrowserHost::get().unbind(s, t);
  ownPage_.erase(s);
  failedPage_.erase(s);
  // Sent straight to the browser with no session, which call() would refuse.
  if (main_.pipe && main_.pipe->alive())
    main_.pipe->callOn("", "Target.closeTarget", njson{{"targetId", t}}.dump(), nullptr);
  in_.setView(main_.pipe.get(), main_.session);
  updateNav(false);
}

// ---- commands ----

void fwView::navigate(const std::string& session, const std::string& url) {
  call(session, "Page.navigate", njson{{"url", url}}.dump(), nullptr);
}

void fwView::runCmds() {
  for (auto& c : e_->takeCmds()) ops_.push_back(c);
  pump();
}

// Called with the address a session has just reached. "\x01" is not an address: it says that the
// awaited navigation will move nothing, and the queue goes on at once.
void fwView::navDone(const std::string& session, const std::string& url) {
  // Only the navigation waited for ends the wait (a late load of the page before does not).
  if (!waiting_ || session != waitSession_) return;
  if (url == "\x01") {
    waiting_ = false;
    pump();
  } else if (url == waitURL_) {
    confirmNav(session, waitGen_, 0);
  }
}

void fwView::confirmNav(const std::string& session, int gen, int tries) {
  // The page reports a navigation before the browser process has put it in the history;
  // the next command ("back" reads the history) runs only once it is there.
  call(session, "Page.getNavigationHistory", "{}", [this, session, gen, tries](const DevToolsPipe::Reply& r) {
    // A newer wait or the time limit in tick() has taken over; this chain of questions then stops.
    if (!waiting_ || gen != waitGen_) return;
    bool there = !r.ok || tries >= 50;
    njson j = parse(r.ok ? r.result : "");
    if (!there && j.is_object() && j.contains("entries") && j["entries"].is_array()) {
      const int64_t i = j.value("currentIndex", int64_t(-1));
      there = i >= 0 && i < int64_t(j["entries"].size()) && str(j["entries"][size_t(i)], "url") == waitURL_;
    } else {
      there = true;
    }
    if (!there) return confirmNav(session, gen, tries + 1);
    waiting_ = false;
    pump();
  });
}

// Holds back the commands after a navigation until navDone() sees this address in this session. A
// redirect ends at another address and does not match, so the 3 s limit ends such a wait.
void fwView::waitNav(const std::string& session, const std::string& url) {
  waiting_ = true;
  ++waitGen_;
  waitSession_ = session;
  waitURL_ = url;
  waitUntil_ = Clock::now() + 3s;
}

void fwView::pump() {
  while (!ops_.empty() && !waiting_) {
    // Copied out and removed before it runs: a "reload" can empty ops_ through releaseBrowser()
    // while it is being carried out.
    fwCmd c = ops_.front();
    ops_.pop_front();
    runOne(c);
  }
}

void fwView::runOne(const fwCmd& c) {
  const bool view = main_.ok() && !creating_;
  if (c.Op == "go") {
    if (!fwURLAllowed(c.URL)) return;
    closePopup();
    if (!view) {
      pending_ = c.URL;
      return;
    }
    const std::string s = main_.session;
    waitNav(s, c.URL);
    call(s, "Page.navigate", njson{{"url", c.URL}}.dump(), [this, s](const DevToolsPipe::Reply& r) {
      // A navigation that fails or stays on the page (a download, a refusal) moves nothing.
      njson j = parse(r.ok ? r.result : "");
      if (!r.ok || str(j, "errorText") != "" || str(j, "loaderId") == "") navDone(s, "\x01");
    });
  } else if (c.Op == "home") {
    // For "home" the URL field carries the page's HTML, not an address.
    homeHTML_ = c.URL;
    closePopup();
    if (!view) {
      pending_ = "about:blank";
      return;
    }
    ownPage_.insert(main_.session);
    navigate(main_.session, "about:blank");
  } else if (c.Op == "back" || c.Op == "fwd") {
    if (!view) return;
    const std::string s = curSession();
    const bool back = c.Op == "back", inPopup = !popup_.empty();
    // "\x02" matches no address a page can have, so no page load ends the wait until the history
    // answer puts the real target into waitURL_.
    waitNav(s, "\x02");
    call(s, "Page.getNavigationHistory", "{}", [this, s, back, inPopup](const DevToolsPipe::Reply& r) {
      njson j = parse(r.ok ? r.result : "");
      if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) return navDone(s, "\x01");
      const auto& es = j["entries"];
      // With index 2 of 4 entries, back goes to 1 and forward to 3. On a pop-up's first entry,
      // back closes the pop-up instead.
      const int64_t i = j.value("currentIndex", int64_t(-1)), to = back ? i - 1 : i + 1;
      if (back && inPopup && i <= 0 && popup_ == s) {
        navDone(s, "\x01");
        closePopup();
        return;
      }
      if (to < 0 || to >= int64_t(es.size())) return navDone(s, "\x01");
      waitURL_ = str(es[size_t(to)], "url");
      call(s, "Page.navigateToHistoryEntry", njson{{"entryId", es[size_t(to)].value("id", 0)}}.dump(),
           [this, s](const DevToolsPipe::Reply& r2) {
             if (!r2.ok) navDone(s, "\x01");
           });
    });
  } else if (c.Op == "stop") {
    if (view) call(curSession(), "Page.stopLoading", "{}", nullptr);
  } else if (c.Op == "reload") {
    if (view) {
      call(curSession(), "Page.reload", "{}", nullptr);
    } else if (failed_ && !creating_) {
      // Reload doubles as the way out of a failed start: failed_ otherwise keeps tick() from
      // starting the browser again.
      failed_ = false;
      releaseBrowser();
      startBrowser();
    }
  } else if (c.Op == "vol") {
    // Forgets what was sent, so the next tick sends the level again even when it is unchanged.
    volSent_.clear();
  } else if (c.Op == "key" || c.Op == "type" || c.Op == "mouse") {
    in_.placed = placed_;
    in_.place = place_;
    in_.runInput(c);
  }
}

// ---- page sound ----

std::string fwView::volKey(int level, bool mute) { return std::to_string(level) + (mute ? "m" : ""); }

// The text defines the page function and calls it with the level at once, so each new document
// starts capped. Only the main page's script id is remembered and replaced.
void fwView::addVolScript(const std::string& session, bool popup, int level, bool mute,
                          std::function<void(const DevToolsPipe::Reply&)> after) {
  const std::string text = std::string(kVolScript) + fwVolCall(level, mute) + ";";
  call(session, "Page.addScriptToEvaluateOnNewDocument", njson{{"source", text}}.dump(),
       [this, popup, session, after](const DevToolsPipe::Reply& r) {
         if (r.ok && !popup && session == main_.session) {
           // The new script is in place before the old one goes, so no document starts
           // without a level; with both, the later one's level is the one that holds.
           const std::string old = scriptID_;
           scriptID_ = str(parse(r.result), "identifier");
           if (!old.empty() && old != scriptID_)
             call(session, "Page.removeScriptToEvaluateOnNewDocument", njson{{"identifier", old}}.dump(), nullptr);
         }
         if (after) after(r);
       });
}

void fwView::setVolume(int level, bool mute) {
  if (main_.ok()) {
    // The script covers documents opened from now on; the evaluation below covers the one already
    // open.
    addVolScript(main_.session, false, level, mute, nullptr);
    call(main_.session, "Runtime.evaluate", njson{{"expression", fwVolCall(level, mute)}}.dump(), nullptr);
  }
  if (!popup_.empty())
    call(popup_, "Runtime.evaluate", njson{{"expression", fwVolCall(level, mute)}}.dump(), nullptr);
}

void fwView::script(const std::string& text) {
  const std::string s = curSession();
  if (!s.empty()) call(s, "Runtime.evaluate", njson{{"expression", text}}.dump(), nullptr);
}

void fwView::askPlaying(Clock::time_point now) {
  // One question at a time and at least 5 s apart; the zero time lets the first one through.
  if (playAsking_ || !main_.ok() || (playAsked_ != Clock::time_point{} && now - playAsked_ < 5s)) return;
  playAsking_ = true;
  playAsked_ = now;
  call(main_.session, "Runtime.evaluate", njson{{"expression", kPlayingExpr}, {"returnByValue", true}}.dump(),
       [this](const DevToolsPipe::Reply& r) {
         playAsking_ = false;
         const bool was = playing_;
         playing_ = r.ok && fwProbeTrue(r.result);
         if (playing_ != was)
           shell::logf("browser: page playing sound with the phone's browser closed: {}", playing_);
       });
}

void fwView::maybeProbe(const std::string& url) {
  fwDRM drm = fwGetDRM();
  // Skipped when there is already a result for this runtime version; a new version is probed
  // again. Key-system access exists only in a secure context, hence the https test below.
  if (probing_ || !main_.ok() || (drm.Checked && drm.Runtime == version_)) return;
  if (toLowerASCII(url).rfind("https://", 0) != 0) return;
  probing_ = true;
  call(main_.session, "Runtime.evaluate",
       njson{{"expression", kProbeExpr}, {"awaitPromise", true}, {"returnByValue", true}}.dump(),
       [this](const DevToolsPipe::Reply& r) {
         probing_ = false;
         if (!r.ok) return;
         fwProbe p = fwParseProbe(r.result);
         if (!p.ok) return;
         fwSetDRM(true, version_, p.widevine, p.playready);
       });
}

// ---- placement ----

platform::DesktopWindows& fwView::desk() { return platform::desktopWindows(); }

uint64_t fwView::gameWindow(const std::string& game) {
  // The found window is kept while it exists, belongs to the same process and the same game is
  // asked for. The pid test catches a window id that went to another program.
  if (gameWin_ != 0 && gameFor_ == game) {
    auto w = desk().window(gameWin_);
    if (w && w->pid == gamePID_) return gameWin_;
  }
  auto g = fwFindGame(game);
  gameWin_ = g.window;
  gamePID_ = g.pid;
  gameFor_ = game;
  return gameWin_;
}

void fwView::metrics(const std::string& session) {
  if (session.empty() || !placed_ || place_.R.W <= 0 || place_.R.H <= 0) return;
  // The page is laid out in CSS pixels: a view 600 px wide at 144 dpi and zoom 1 has scale 1.5 and
  // gets a width of 400. A zoom of 0 means not chosen yet and counts as 1.
  const double z = zoom_ > 0 ? zoom_ : 1.0, scale = z * double(win_.dpi()) / 96.0;
  call(session, "Emulation.setDeviceMetricsOverride",
       njson{{"width", int(std::lround(place_.R.W / scale))},
             {"height", int(std::lround(place_.R.H / scale))},
             {"deviceScaleFactor", scale},
             {"mobile", false}}
           .dump(),
       nullptr);
}

void fwView::applyZoom() {
  if (!placed_ || place_.R.W <= 0) return;
  const int dpi = win_.dpi();
  double z;
  if (e_->tv_) z = fwTVZoom(place_.R.W, dpi);
  else if (surface_ == "phone+desktop") z = fwDesktopZoom(place_.R.W, dpi);
  else if (surface_ == "drive" || surface_ == "drive+desktop") z = 1;
  else z = fwPhoneZoom(place_.R.W, dpi);
  // tick() comes here every 100 ms while the browser is open; an unchanged zoom sends nothing.
  if (z == zoom_ && std::isfinite(z)) return;
  zoom_ = z;
  metrics(main_.session);
  metrics(popup_);
  in_.forgetCSSSize();
}

double fwView::zoomFor(bool tv, const std::string& surface, int widthPx, int dpi) {
  if (tv) return fwTVZoom(widthPx, dpi);
  if (surface == "phone+desktop") return fwDesktopZoom(widthPx, dpi);
  if (surface == "drive" || surface == "drive+desktop") return 1;
  return fwPhoneZoom(widthPx, dpi);
}

void fwView::setRegion(const fwPlace& p) {
  platform::ScreenRect cut{p.Cut.X, p.Cut.Y, p.Cut.W, p.Cut.H};
  win_.setRegion(p.R.W, p.R.H, p.R.R, cut);
}

bool fwView::gameInFront() {
  // Compares by process too, so the game's other windows count. gamePID_ 0 means no game and must
  // not match a window reported with pid 0.
  for (const auto& [id, pid] : win_.above())
    if (id == gameWin_ || (gamePID_ != 0 && pid == gamePID_)) return true;
  return false;
}

void fwView::logZ() {
  // What this system tells of the windows; the rest of the check stays unknown.
  const auto r = win_.rect();
  fwZSeen z;
  if (main_.ok()) z.view = win_.visible();
  z.visible = win_.visible();
  z.rect = {r.X, r.Y, r.W, r.H};
  for (const auto& [id, pid] : win_.above())
    z.front.push_back({platform::processName(pid), std::nullopt, std::nullopt,
                       id == gameWin_ || (gamePID_ != 0 && pid == gamePID_)});
  const auto [view, facts] = fwWindowCheck(z);
  shell::logf("browser: window check: {}", view);
  shell::logf("browser: window check: {}", facts);
}

// Brings the window to the decided place. With the same rectangle only a changed cut-out is
// renewed. A new or moved view is shown and gets its region, zoom and size. On hiding, shown_ goes
// to 0, which tells a TV that there is no phone window to lie behind.
void fwView::apply(const fwPlace& p, Clock::time_point now) {
  const bool wasShown = placed_ && place_.Show;
  if (p.Show) {
    if (wasShown && place_.R == p.R) {
      if (!(place_.Cut == p.Cut)) setRegion(p);
      return;
    }
    uint64_t after = platform::ViewWindow::kTopmost;
    if (e_->tv_) {
      uint64_t phone = fwMainShownWindow();
      if (phone) after = phone;
    }
    win_.show({p.R.X, p.R.Y, p.R.W, p.R.H}, after);
    if (!loggedShow_) {
      loggedShow_ = true;
      bool top = false;
      if (gameWin_)
        if (auto g = desk().window(gameWin_)) top = g->topmost;
      shell::logf("browser: shown at {},{} {}x{} over the game (game window always-on-top: {})", p.R.X, p.R.Y, p.R.W,
                  p.R.H, top);
      zCheckAt_ = now + 2s;
    }
    setRegion(p);
    place_ = p;  // the size below is the new one
    placed_ = true;
    zoom_ = 0;
    applyZoom();
    metrics(main_.session);
    metrics(popup_);
    {
      std::scoped_lock l(e_->mu_);
      e_->shown_ = win_.id();
    }
  } else if (wasShown) {
    win_.hide();
    std::scoped_lock l(e_->mu_);
    e_->shown_ = 0;
  }
}

// Compares what the source wants with what is there: first the release of an unused view, then a
// stuck wait, the zoom, the game's window, the browser's start, the placement and last the volume.
// Facts are gathered before fwDecide(), and place_ keeps the old placement until apply() and the
// checks after it have compared both.
void fwView::tick() {
  const fwDesire d = src_->desired();
  const auto now = fwNow();
  const bool wanted = d.Want.open && d.On;
  if (wanted) lastWant_ = now;
  else if (main_.ok()) {
    // A closed browser that still plays counts as wanted, so its sound is not cut off by the idle
    // limit.
    askPlaying(now);
    if (playing_) lastWant_ = now;
  }
  if (fwShouldFree(true, wanted, lastWant_, now)) {
    shell::logf("browser: closed for 60 s - freeing the browser");
    e_->postFree();
    return;
  }
  if (waiting_ && Clock::now() >= waitUntil_) {
    waiting_ = false;  // a navigation that never reports does not hold the commands
    pump();
  }
  if (d.Want.open) {
    std::string surface = d.Want.surface;
    if (d.Want.desktop && !surface.empty()) surface += "+desktop";
    if (!surface.empty() && surface != surface_) {
      surface_ = surface;
      in_.applySurface(surface);
    }
    applyZoom();
  }
  fwFacts f;
  f.on = d.On;
  f.open = d.Want.open;
  f.cover = d.Want.cover;
  f.rect = d.Want.rect;
  f.cut = d.Want.cut;
  f.ready = main_.ok() && !creating_;
  f.failed = failed_;
  if (wanted) {
    const uint64_t g = gameWindow(d.Game);
    std::optional<platform::DesktopWindow> gw;
    if (g) gw = desk().window(g);
    if (gw) {
      noGameSince_ = {};
    } else if (noGameSince_ == Clock::time_point{}) {
      // A window that is away for a moment does not close the browser: the time of the first miss
      // is kept, and only 3 s without the window count as the end of the game.
      noGameSince_ = now;
    } else if (now - noGameSince_ >= 3s) {
      shell::logf("browser: the game closed - closing the browser");
      src_->gameGone(d.Game);
      e_->postFree();
      return;
    }
    if (gw) {
      f.found = true;
      f.minimized = gw->iconic;
      const uint64_t fg = desk().foreground();
      // 1 is the game, by its window or another of its process; 2 is this view; 0 is some other
      // window or none.
      if (fg == g) f.focus = 1;
      else if (fg == win_.id()) f.focus = 2;
      else if (fg != 0) {
        auto fw = desk().window(fg);
        f.focus = fw && fw->pid == gamePID_ ? 1 : 0;
      }
      f.fullscreen = f.focus == 1 && desk().exclusiveFullscreen();
      f.client = {gw->client.X, gw->client.Y, gw->client.W, gw->client.H, 0};
    }
    if (!main_.ok() && !creating_ && !failed_) {
      startBrowser();
      // The start has just changed both: ready stays false while setup runs, and failed may be
      // true at once when there is no runtime.
      f.ready = main_.ok() && !creating_;
      f.failed = failed_;
    }
  }
  fwPlace p = fwDecide(f);
  // Gives the keyboard back to the game when the view closes while in front. This has to come
  // before apply(), which hides the window, after which it may no longer be the foreground one.
  if (focusShown_ && !p.Show && (p.Why == "closed" || p.Why == "off") && gameWin_ && desk().foreground() == win_.id())
    desk().setForeground(gameWin_);
  focusShown_ = p.Show;
  const bool wasShown = placed_ && place_.Show;
  apply(p, now);
  // The window check is logged 2 s after the first show and once more 8 s after that, then not
  // again for this view.
  if (p.Show && zCheckAt_ != Clock::time_point{} && now > zCheckAt_) {
    zCheckAt_ = {};
    logZ();
    ++zChecks_;
    if (zChecks_ < 2) zCheckAt_ = now + 8s;
  }
  // At most twice a second, and only when a window of the game has come above; a TV again stays
  // behind the phone.
  if (p.Show && wasShown && now - raisedAt_ >= 500ms && gameInFront()) {
    raisedAt_ = now;
    uint64_t after = platform::ViewWindow::kTopmost;
    if (e_->tv_)
      if (uint64_t phone = fwMainShownWindow()) after = phone;
    win_.raise(after);
  }
  if (wasShown && !p.Show && p.Why == "closed") {
    script(std::string(kPauseScript));
    // Sound is assumed until the page has been asked, and playAsked_ puts that question 5 s off,
    // so the pause sent above has time to act. Music then keeps the view, while silence lets the
    // idle time run.
    playing_ = true;
    playAsked_ = now;
  }
  place_ = p;
  placed_ = true;
  src_->setShown(p.Show, p.Why, p.R, p.Cut);
  // While the view is being set up its scripts take the level; a change after that is
  // sent once the view is ready.
  const int level = fwAppliedLevel(d.Vol, d.Duck);
  const std::string key = volKey(level, d.Vol.Mute);
  if (main_.ok() && !creating_ && key != volSent_) {
    volSent_ = key;
    setVolume(level, d.Vol.Mute);
  }
}


}  // namespace ov::browser
