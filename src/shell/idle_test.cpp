/*
 * Drives the idle watch with invented times, so hours pass without waiting. The first tests call
 * the watch's own methods with explicit time points; the later ones run the loop and the single
 * check through replaced hooks, where sleeping moves a fake clock and quitting counts up instead
 * of ending the process. The last one swaps the process-wide list of in-use probes.
 */
#include "shell/idle.h"
#include <gtest/gtest.h>
#include "shell/state.h"
#include "shell/shell_test_env.h"
namespace ov::shell {
namespace {
using namespace std::chrono_literals;
// Well away from the zero time point, which step() reads as "never touched".
const IdleClock::time_point t0 = IdleClock::time_point{} + 1000h;

TEST(IdleStep, Table) {
  struct Case {
    const char* name;
    bool touched;
    bool closeOn, inUse;
    int inFlight, holds;
    std::chrono::minutes after;
    bool closes;
    // What separates a hold from real use: a hold alone leaves the last activity where it was,
    // anything in use moves it to the check time.
    bool moves;  // last activity moved to the check time
  } cases[] = {
      {"idle for the full hour", true, true, false, 0, 0, 60min, true, false},
      {"one minute short", true, true, false, 0, 0, 59min, false, false},
      {"never touched", false, true, false, 0, 0, 600min, false, true},
      {"close turned off", true, false, false, 0, 0, 600min, false, true},
      {"something in use", true, true, true, 0, 0, 600min, false, true},
      {"bus request in flight", true, true, false, 1, 0, 90min, false, true},
      {"hold taken", true, true, false, 0, 1, 90min, false, false},
      {"hold while in use", true, true, true, 0, 1, 90min, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    idleWatch w;
    if (c.touched) w.touch(t0);
    for (int i = 0; i < c.inFlight; ++i) w.reqBegin(t0);
    for (int i = 0; i < c.holds; ++i) ASSERT_TRUE(w.hold());
    auto now = t0 + c.after;
    EXPECT_EQ(w.step(now, c.closeOn, c.inUse), c.closes);
    EXPECT_EQ(w.closing(), c.closes);
    // reqBegin also counts as activity, so a request in flight sets t0 even without a touch.
    auto want = c.moves ? now : (c.touched || c.inFlight ? t0 : IdleClock::time_point{});
    EXPECT_EQ(w.lastActivity(), want);
  }
}

TEST(IdleWatch, LongRequestRestartsTheHourWhenItEnds) {
  idleWatch w;
  w.touch(t0);
  w.reqBegin(t0);
  EXPECT_FALSE(w.step(t0 + 90min, true, false));
  w.reqEnd(t0 + 90min);
  // 59 minutes after the request's end at 90. This refusal must not move the clock, or the check
  // at 150 would not close.
  EXPECT_FALSE(w.step(t0 + 149min, true, false));
  EXPECT_TRUE(w.step(t0 + 150min, true, false));
}

// The hold leaves the last activity at t0, and release() does not touch, so at 91 minutes the hour
// is long over.
TEST(IdleWatch, ReleasedHoldClosesAtTheNextCheck) {
  idleWatch w;
  w.touch(t0);
  ASSERT_TRUE(w.hold());
  EXPECT_FALSE(w.step(t0 + 90min, true, false));
  w.release();
  EXPECT_TRUE(w.step(t0 + 91min, true, false));
  EXPECT_FALSE(w.hold()) << "no new work once closing";
  EXPECT_EQ(w.holds(), 0);
}

TEST(IdleWatch, CountersNeverGoBelowZero) {
  idleWatch w;
  w.release();
  w.reqEnd(t0);
  EXPECT_EQ(w.holds(), 0);
  EXPECT_EQ(w.inFlight(), 0);
  w.touch(t0 + 5min);
  w.touch(t0);  // an older time never moves it back
  EXPECT_EQ(w.lastActivity(), t0 + 5min);
}

// The hooks capture this, so the object must stay in place while they are used. An empty closeOn
// or inUse falls back to the real function.
struct FakeTime {
  IdleClock::time_point now = t0;
  int quits = 0;
  IdleHooks hooks(std::function<bool()> closeOn, std::function<bool()> inUse) {
    IdleHooks h;
    h.now = [this] { return now; };
    h.sleep = [this](std::chrono::milliseconds d) { now += d; };
    h.closeOn = std::move(closeOn);
    h.inUse = std::move(inUse);
    h.quit = [this] { ++quits; };
    return h;
  }
};

TEST(IdleLoop, ClosesAnHourAfterStartWhenUnused) {
  FakeTime ft;
  idleWatch w;
  idleLoop(w, ft.hooks([] { return true; }, [] { return false; }));
  EXPECT_EQ(ft.quits, 1);
  // The loop touches at t0 and checks after each 60 s sleep, so the 60th check is the first to see
  // a full hour.
  EXPECT_EQ(ft.now - t0, 60min);
  std::scoped_lock l(state().mu);
  EXPECT_EQ(state().log.back().substr(8), "  closing - not used for 60 minutes");
}

TEST(IdleLoop, InUseKeepsItAliveThenAnHourAfter) {
  FakeTime ft;
  idleWatch w;
  int checks = 0;
  // In use for the first 3 hours of checks, then free.
  idleLoop(w, ft.hooks([] { return true; }, [&] { return ++checks <= 180; }));
  EXPECT_EQ(ft.quits, 1);
  // Check 180 is the last in use and moves the activity to 180 minutes; 60 more make 240.
  EXPECT_EQ(ft.now - t0, 240min);
}

TEST(IdleCheck, NoIdleCloseSettingSkipsTheInUseTestsAndNeverCloses) {
  testing::ShellEnv env;
  {
    // The lock is given back before idleCheck, whose real closeOn takes it again.
    std::scoped_lock l(state().mu);
    state().cfg.NoIdleClose = true;
  }
  FakeTime ft;
  idleWatch w;
  w.touch(t0);
  bool asked = false;
  IdleHooks h = ft.hooks(nullptr, [&] {
    asked = true;
    return false;
  });  // closeOn: the real setting
  ft.now = t0 + 300min;
  EXPECT_FALSE(idleCheck(w, h));
  EXPECT_FALSE(asked);
  // With closing turned off the check itself counts as activity, so turning it on again starts a
  // fresh hour: 300 + 60 minutes.
  EXPECT_EQ(w.lastActivity(), ft.now);
  {
    std::scoped_lock l(state().mu);
    state().cfg.NoIdleClose = false;
  }
  ft.now += 60min;
  EXPECT_TRUE(idleCheck(w, h));
  EXPECT_TRUE(asked);
}

TEST(IdleInUse, ProbesInOrderAndFailuresDoNotCount) {
  int second = 0;
  setIdleInUseTests({[]() -> bool { throw std::runtime_error("unreadable"); }, [] { return true; },
                     [&] { return ++second > 0; }});
  EXPECT_TRUE(idleInUse());
  EXPECT_EQ(second, 0) << "stops at the first probe that answers true";
  setIdleInUseTests({[]() -> bool { throw std::runtime_error("unreadable"); }, [] { return false; }});
  EXPECT_FALSE(idleInUse());
  // The list outlives the test, so it is left empty.
  setIdleInUseTests({});
  EXPECT_FALSE(idleInUse());
}
}  // namespace
}  // namespace ov::shell
