#include "shell/idle.h"
#include "base/memory.h"
#include "base/sync.h"
#include <unistd.h>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/tied_children.h"
#include "shell/state.h"
namespace ov::shell {

void idleWatch::bump(IdleClock::time_point now) {
  if (now > last_) last_ = now;
}

void idleWatch::touch(IdleClock::time_point now) {
  std::scoped_lock l(mu_);
  bump(now);
}

bool idleWatch::hold() {
  std::scoped_lock l(mu_);
  if (closing_) return false;
  ++holds_;
  return true;
}

void idleWatch::release() {
  std::scoped_lock l(mu_);
  if (holds_ > 0) --holds_;
}

void idleWatch::reqBegin(IdleClock::time_point now) {
  std::scoped_lock l(mu_);
  ++inFlight_;
  bump(now);
}

void idleWatch::reqEnd(IdleClock::time_point now) {
  std::scoped_lock l(mu_);
  if (inFlight_ > 0) --inFlight_;
  bump(now);
}

bool idleWatch::step(IdleClock::time_point now, bool closeOn, bool inUse) {
  std::scoped_lock l(mu_);
  if (last_ != IdleClock::time_point{} && closeOn && !inUse && inFlight_ == 0) {
    // A hold freezes the clock without moving it, so the hour may be over at release.
    if (holds_ > 0) return false;
    if (now - last_ < kIdleLimit) return false;
    closing_ = true;
    return true;
  }
  // While anything counts as in use, the hour starts again once it stops.
  bump(now);
  return false;
}

IdleClock::time_point idleWatch::lastActivity() const {
  std::scoped_lock l(mu_);
  return last_;
}
int idleWatch::holds() const {
  std::scoped_lock l(mu_);
  return holds_;
}
int idleWatch::inFlight() const {
  std::scoped_lock l(mu_);
  return inFlight_;
}
bool idleWatch::closing() const {
  std::scoped_lock l(mu_);
  return closing_;
}

namespace {
std::mutex hooksMu;
IdleHooks hooksNow;  // guarded by hooksMu

IdleHooks filled(IdleHooks h) {
  if (!h.now) h.now = [] { return IdleClock::now(); };
  if (!h.sleep) h.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  if (!h.closeOn) h.closeOn = idleCloseOn;
  if (!h.inUse) h.inUse = idleInUse;
  if (!h.quit) h.quit = [] { quitVorn(); };
  return h;
}

IdleHooks hooks() {
  std::scoped_lock l(hooksMu);
  return filled(hooksNow);
}

std::mutex probesMu;
std::vector<std::function<bool()>> probes;  // guarded by probesMu
}  // namespace

idleWatch& theIdleWatch() {
  static idleWatch w;
  return w;
}

void setIdleHooks(IdleHooks h) {
  std::scoped_lock l(hooksMu);
  hooksNow = std::move(h);
}

void idleTouch() { theIdleWatch().touch(hooks().now()); }
bool idleHold() { return theIdleWatch().hold(); }
void idleRelease() { theIdleWatch().release(); }
void idleReqBegin() { theIdleWatch().reqBegin(hooks().now()); }
void idleReqEnd() { theIdleWatch().reqEnd(hooks().now()); }

bool idleCloseOn() {
  auto& s = state();
  std::scoped_lock l(s.mu);
  return !s.cfg.NoIdleClose;
}

void addIdleInUseTest(std::function<bool()> probe) {
  std::scoped_lock l(probesMu);
  probes.push_back(std::move(probe));
}

void setIdleInUseTests(std::vector<std::function<bool()>> p) {
  std::scoped_lock l(probesMu);
  probes = std::move(p);
}

bool idleInUse() {
  std::vector<std::function<bool()>> list;
  {
    std::scoped_lock l(probesMu);
    list = probes;
  }
  // Called outside our lock: each probe takes its own feature's lock.
  for (const auto& p : list) {
    try {
      if (p && p()) return true;
    } catch (...) {
      // A state that cannot be read does not count as in use.
    }
  }
  return false;
}

bool idleCheck(idleWatch& w, const IdleHooks& h0) {
  IdleHooks h = filled(h0);
  bool closeOn = h.closeOn();
  bool inUse = closeOn ? h.inUse() : false;
  if (!w.step(h.now(), closeOn, inUse)) return false;
  logf("closing - not used for {} minutes", kIdleLimit.count());
  return true;
}

bool idleCheck() { return idleCheck(theIdleWatch(), hooks()); }

void idleLoop(idleWatch& w, const IdleHooks& h0) {
  IdleHooks h = filled(h0);
  w.touch(h.now());
  PassGuard guard("idle watch");
  bool close = false;
  do {
    h.sleep(kIdleCheckPeriod);
    guard.run([&] { close = idleCheck(w, h); });
  } while (!close);
  h.quit();
}

void idleLoop() { idleLoop(theIdleWatch(), hooks()); }

void startIdleWatch() {
  static std::once_flag once;
  // The watch only waits between its checks: it shares the ticker's thread.
  std::call_once(once, [] {
    theIdleWatch().touch(hooks().now());
    sharedTicker().every(
        "idle watch", kIdleCheckPeriod,
        [] {
          if (idleCheck()) hooks().quit();
          // The minute's other errand: what start-up or a burst of work used and left
          // goes back to the system, so the program idles small.
          returnIdleMemory();
        },
        kIdleCheckPeriod);
  });
}

namespace {
struct QuitSteps {
  std::mutex mu;
  std::vector<std::function<void()>> steps;
};
QuitSteps& quitSteps() {
  static auto* q = new QuitSteps;  // never destroyed: the way out may come at any time
  return *q;
}
}  // namespace

void addQuitStep(std::function<void()> step) {
  std::scoped_lock lk(quitSteps().mu);
  quitSteps().steps.push_back(std::move(step));
}

void quitVorn() {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::function<void()>> steps;
  {
    std::scoped_lock lk(quitSteps().mu);
    steps = quitSteps().steps;
  }
  for (const auto& step : steps) {
    try {
      step();
    } catch (...) {
      // a step that fails leaves what it would have removed to the next start's sweep
    }
  }
  // _exit runs no exit hook: the players and helpers that end with the program are
  // asked to here (the kernel ends the rest once the program is gone).
  platform::endTiedChildren();
  _exit(0);
}
}  // namespace ov::shell
