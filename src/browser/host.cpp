#include "base/glob.h"
#include "browser/host.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "browser/options.h"
#include "browser/policy.h"
#include "browser/state.h"
#include "browser/view_thread.h"
#include "shell/state.h"
namespace ov::browser {
namespace {
using njson = nlohmann::json;
namespace fs = std::filesystem;

bool onPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t colon = p.find(':', start);
    std::string dir = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

constexpr std::string_view kFilters[] = {
    "http://localhost*",  "https://localhost*",  "http://127.*",          "https://127.*",
    "http://[::1]*",      "https://[::1]*",      "http://0.0.0.0*",       "https://0.0.0.0*",
    "http://[::]*",       "https://[::]*",       "http://[::ffff:127.*",  "https://[::ffff:127.*",
    "http://*.localhost*", "https://*.localhost*"};

constexpr std::chrono::seconds kPageLimit{90};

// Permissions a page can ask for; each is denied for every origin.
constexpr std::string_view kDenied[] = {"geolocation", "camera", "microphone", "notifications", "midi",
                                        "clipboardReadWrite", "displayCapture", "sensors", "idleDetection",
                                        "backgroundSync", "localFonts", "windowManagement", "storageAccess"};

std::string field(const std::string& params, const char* a, const char* b = nullptr) {
  njson j = njson::parse(params, nullptr, false);
  if (!j.is_object() || !j.contains(a)) return "";
  const njson* v = &j[a];
  if (b) {
    if (!v->is_object() || !v->contains(b)) return "";
    v = &(*v)[b];
  }
  return v->is_string() ? v->get<std::string>() : "";
}
}  // namespace

bool fwLocalFilter(std::string_view address) {
  std::string u = toLowerASCII(address);
  for (auto f : kFilters)
    if (starMatch(f, u)) return true;  // filters as they are written: "*" for any run
  return false;
}

bool fwFrameAllowed(std::string_view address) {
  std::string u = toLowerASCII(trimSpace(address));
  if (u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0) return fwURLAllowed(address);
  if (u.empty()) return true;
  for (std::string_view p : {"about:", "data:", "blob:", "javascript:"})
    if (u.rfind(p, 0) == 0) return true;
  return false;
}

fwBrowserHost& fwBrowserHost::get() {
  static auto* h = new fwBrowserHost;  // never destroyed: engine threads may outlive main
  return *h;
}

void fwBrowserHost::setBinaryForTests(std::string binary) {
  std::scoped_lock l(mu_);
  binary_ = binary.empty() ? "chromium" : std::move(binary);
}

bool fwBrowserHost::haveRuntime() {
  std::string b;
  {
    std::scoped_lock l(mu_);
    b = binary_;
  }
  return onPath(b);
}

std::shared_ptr<platform::DevToolsPipe> fwBrowserHost::running() {
  // One start at a time: two processes on one profile folder would not both run, and a
  // slow start leaves time for a second engine to ask.
  std::scoped_lock starting(startMu_);
  std::unique_lock l(mu_);
  if (pipe_ && pipe_->alive()) return pipe_;
  std::shared_ptr<platform::DevToolsPipe> dead = std::move(pipe_);
  pipe_.reset();
  std::string binary = binary_;
  l.unlock();
  dead.reset();  // reaps a crashed process (not on the reader thread: engines call this)
  if (!onPath(binary)) throw Error("no runtime");
  platform::DevToolsPipe::Options o = fwPipeOptions();
  o.binary = binary;
  // A test aid: a test host name mapped to a loopback test site, so that the address
  // rules see a foreign host. Only this one switch is taken from the environment.
  if (const char* rules = std::getenv("OV_TEST_BROWSER_HOSTS"); rules && *rules) {
    o.extraArgs.push_back(std::string("--host-resolver-rules=") + rules);
    o.extraArgs.push_back("--ignore-certificate-errors");
  }
  o.attachPage = false;
  auto p = std::make_shared<platform::DevToolsPipe>(o);
  std::weak_ptr<platform::DevToolsPipe> weak = p;
  p->setEventSink([this](const std::string& s, const std::string& m, const std::string& params) { dispatch(s, m, params); });
  auto v = p->call("Browser.getVersion", "{}", std::chrono::seconds(30), false);
  std::string version;
  njson j = njson::parse(v.ok ? v.result : "", nullptr, false);
  if (j.is_object()) {
    std::string product = j.value("product", "");
    size_t slash = product.find('/');
    version = slash == std::string::npos ? product : product.substr(slash + 1);
  }
  p->callOn("", "Browser.setDownloadBehavior", R"({"behavior":"deny","eventsEnabled":true})", nullptr);
  p->callOn("", "Target.setDiscoverTargets", R"({"discover":true})", nullptr);
  // New windows of pages are held before their first request until their engine has
  // set its rules on them (or closed them).
  p->callOn("", "Target.setAutoAttach", R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})", nullptr);
  for (auto name : kDenied)
    p->callOn("", "Browser.setPermission",
              njson{{"permission", {{"name", std::string(name)}}}, {"setting", "denied"}}.dump(), nullptr);
  shell::logf("browser: starting chromium {} (headless, over a private pipe)", version);
  l.lock();
  pipe_ = p;
  version_ = version;
  return p;
}

std::string fwBrowserHost::bySessionOf(const std::string& target) {
  std::scoped_lock l(mu_);
  auto it = sessionOf_.find(target);
  return it == sessionOf_.end() ? "" : it->second;
}

fwPageRef fwBrowserHost::open(fwSink sink) {
  auto p = running();
  // A busy PC's browser can take many seconds for its first page; a page made after we
  // stopped waiting would belong to no one, so the wait is long.
  const auto until = std::chrono::steady_clock::now() + kPageLimit;
  auto t = p->callRetrying("Target.createTarget", R"({"url":"about:blank"})", until);
  njson j = njson::parse(t.ok ? t.result : "", nullptr, false);
  std::string target = j.is_object() ? j.value("targetId", "") : "";
  if (target.empty()) throw Error("the browser couldn't start: " + (t.ok ? std::string("no page") : t.error));
  auto a = p->callRetrying("Target.attachToTarget", njson{{"targetId", target}, {"flatten", true}}.dump(), until);
  j = njson::parse(a.ok ? a.result : "", nullptr, false);
  std::string session = j.is_object() ? j.value("sessionId", "") : "";
  if (session.empty()) {
    p->callOn("", "Target.closeTarget", njson{{"targetId", target}}.dump(), nullptr);
    throw Error("the browser couldn't start: " + (a.ok ? std::string("no session") : a.error));
  }
  {
    std::scoped_lock l(mu_);
    bySession_[session] = sink;
    byTarget_[target] = sink;
    sessionOf_[target] = session;
    ++pages_;
  }
  return fwPageRef{p, target, session};
}

void fwBrowserHost::bind(const std::string& session, const std::string& target, fwSink sink) {
  std::scoped_lock l(mu_);
  if (!session.empty()) bySession_[session] = sink;
  if (!target.empty()) {
    byTarget_[target] = sink;
    if (!session.empty()) sessionOf_[target] = session;
  }
}

void fwBrowserHost::unbind(const std::string& session, const std::string& target) {
  std::scoped_lock l(mu_);
  bySession_.erase(session);
  byTarget_.erase(target);
  sessionOf_.erase(target);
}

void fwBrowserHost::close(const fwPageRef& page) {
  if (!page.pipe) return;
  std::shared_ptr<platform::DevToolsPipe> last;
  {
    std::scoped_lock l(mu_);
    bool known = bySession_.erase(page.session) > 0;
    byTarget_.erase(page.target);
    sessionOf_.erase(page.target);
    if (known && pages_ > 0) --pages_;
    if (pages_ == 0 && pipe_ == page.pipe) last = std::move(pipe_);
  }
  if (page.pipe->alive()) page.pipe->callOn("", "Target.closeTarget", njson{{"targetId", page.target}}.dump(), nullptr);
  // With its last page gone the process ends; the caller's reference keeps it until here.
}

std::string fwBrowserHost::version() {
  std::scoped_lock l(mu_);
  return version_;
}

void fwBrowserHost::killForTests() {
  std::shared_ptr<platform::DevToolsPipe> p;
  {
    std::scoped_lock l(mu_);
    p = pipe_;
  }
  if (p) p->killForTests();
}

std::shared_ptr<platform::DevToolsPipe> fwBrowserHost::pipeForTests() {
  std::scoped_lock l(mu_);
  return pipe_;
}

int fwBrowserHost::pages() {
  std::scoped_lock l(mu_);
  return pages_;
}

void fwBrowserHost::dispatch(const std::string& session, const std::string& method, const std::string& params) {
  if (method == platform::DevToolsPipe::kExited) {
    std::vector<fwSink> all;
    {
      std::scoped_lock l(mu_);
      for (auto& [k, s] : byTarget_) all.push_back(s);
      bySession_.clear();
      byTarget_.clear();
      sessionOf_.clear();
      pages_ = 0;
    }
    for (auto& s : all) s("", method, params);
    return;
  }
  if (session.empty() && method == "Target.attachedToTarget") {
    // Sessions asked for by attachToTarget are not held; only held new targets matter.
    njson pj = njson::parse(params, nullptr, false);
    if (!pj.is_object() || !pj.value("waitingForDebugger", false)) return;
    const std::string kid = field(params, "sessionId"), opener = field(params, "targetInfo", "openerId");
    fwSink sink;
    std::shared_ptr<platform::DevToolsPipe> p;
    {
      std::scoped_lock l(mu_);
      auto it = byTarget_.find(opener);
      if (!opener.empty() && it != byTarget_.end()) sink = it->second;
      p = pipe_;
    }
    if (sink) {
      sink(bySessionOf(opener), method, params);
    } else if (p && !kid.empty()) {
      // One of our own new pages (its engine attaches on its own), or a window of no
      // engine: let it run or close it.
      if (opener.empty()) {
        p->callOn(kid, "Runtime.runIfWaitingForDebugger", "{}", nullptr);
        p->callOn("", "Target.detachFromTarget", njson{{"sessionId", kid}}.dump(), nullptr);
      } else {
        p->callOn("", "Target.closeTarget", njson{{"targetId", field(params, "targetInfo", "targetId")}}.dump(), nullptr);
      }
    }
    return;
  }
  if (session.empty() && method == "Browser.downloadWillBegin") {
    shell::logf("browser: a download was cancelled");
    return;
  }
  fwSink sink;
  std::string to = session;
  {
    std::scoped_lock l(mu_);
    if (!session.empty()) {
      auto it = bySession_.find(session);
      if (it != bySession_.end()) sink = it->second;
    } else if (method == "Target.targetInfoChanged" || method == "Target.targetDestroyed" ||
               method == "Target.targetCrashed") {
      std::string t = method == "Target.targetInfoChanged" ? field(params, "targetInfo", "targetId") : field(params, "targetId");
      auto it = byTarget_.find(t);
      if (it != byTarget_.end()) sink = it->second;
    } else if (method == "Target.detachedFromTarget") {
      to = field(params, "sessionId");
      auto it = bySession_.find(to);
      if (it != bySession_.end()) sink = it->second;
    }
  }
  if (sink) sink(to, method, params);  // events of unknown sessions or targets are dropped
}
}  // namespace ov::browser
