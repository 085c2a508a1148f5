// Idle auto-close: the program ends itself after 60 minutes without use, and the
// one exit of the process (quitVorn).
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>
namespace ov::shell {

using IdleClock = std::chrono::steady_clock;  // immune to wall-clock changes
inline constexpr std::chrono::minutes kIdleLimit{60};
inline constexpr std::chrono::seconds kIdleCheckPeriod{60};

// Activity, in-flight bus requests and holds. Each method takes the lock for its run
// and calls nothing outside.
class idleWatch {
 public:
  void touch(IdleClock::time_point now);
  // False once closing was decided (nothing is taken); the caller skips its work.
  bool hold();
  void release();
  void reqBegin(IdleClock::time_point now);
  void reqEnd(IdleClock::time_point now);
  // True exactly when the watch decides to close now.
  bool step(IdleClock::time_point now, bool closeOn, bool inUse);

  // For the status and the tests.
  IdleClock::time_point lastActivity() const;
  int holds() const;
  int inFlight() const;
  bool closing() const;

 private:
  void bump(IdleClock::time_point now);  // lock held
  mutable std::mutex mu_;
  IdleClock::time_point last_{};  // zero until the first touch
  int inFlight_ = 0;
  int holds_ = 0;
  bool closing_ = false;
};

// The replaceable parts of the idle task; an empty member keeps the real one.
struct IdleHooks {
  std::function<IdleClock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<bool()> closeOn;  // default idleCloseOn
  std::function<bool()> inUse;    // default idleInUse
  std::function<void()> quit;     // default quitVorn
};

idleWatch& theIdleWatch();  // the process's one watch
// Replaces the hooks of the module functions (tests); {} restores the real ones.
void setIdleHooks(IdleHooks h);

void idleTouch();
// theIdleWatch().hold(): false once closing was decided (skip the work then).
bool idleHold();
// The holder of a successful theIdleWatch().hold() gives it back with this.
void idleRelease();
void idleReqBegin();
void idleReqEnd();
// Not "noIdleClose" of the current settings (takes the state lock briefly).
bool idleCloseOn();

// The in-use probes of the features that keep the program alive (game running, the
// other games' bridges, a voice call, downloads, updaters, the map exporter). Each
// probe reads its own feature's state under that feature's lock and answers false
// when it cannot tell. Features register theirs at start, in the order to test.
void addIdleInUseTest(std::function<bool()> probe);
void setIdleInUseTests(std::vector<std::function<bool()>> probes);  // replaces all
// True when any probe answers true (tested in order, stops at the first).
bool idleInUse();

// One check on a given watch with given hooks (the module versions use the globals).
bool idleCheck(idleWatch& w, const IdleHooks& h);
bool idleCheck();
// Touches once, then checks every 60 s until the watch decides; then quits. Returns
// only when the quit hook returns (tests).
void idleLoop(idleWatch& w, const IdleHooks& h);
void idleLoop();
// Starts idleLoop in the background, once per process.
void startIdleWatch();

// Waits 300 ms so a reply being written still goes out, runs the quit steps, asks the
// tied children to end and ends the process with exit code 0, no other clean-up.
[[noreturn]] void quitVorn();
// A step of the way out, run by quitVorn before `_exit` (which runs no destructor), in the
// order added: for a feature that would leave behind what only it removes (the World's
// painting of its shared textures: its spill, its child's folder). A step must not wait
// on other work; one that throws is skipped.
void addQuitStep(std::function<void()> step);
}  // namespace ov::shell
