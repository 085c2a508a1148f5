/*
 * Pins the placement rules at their limits, mostly with tables of cases: which fractions are
 * valid, how they map to pixels, which hide reason wins, and when a view is released. The decision
 * tests start from one set of facts that shows the view and change a few fields, so a failing case
 * points at the rule it edits. The rest cover zoom, probe replies and the wording of the window
 * check.
 */
#include "browser/placement.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
namespace ov::browser {
namespace {
TEST(ValidF, Table) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  // The pairs sit on either side of each limit: -0.01 passes and -0.0101 fails, a width of 0.02
  // passes and 0.0199 fails, and a right edge of 1.02 passes where 1.03 fails.
  struct Case {
    double x, y, w, h, r;
    bool ok;
  } cases[] = {
      {0, 0, 0.5, 0.5, 0, true},       {nan, 0, 0.5, 0.5, 0, false},     {0, 0, inf, 0.5, 0, false},
      {-0.01, 0, 0.5, 0.5, 0, true},   {-0.0101, 0, 0.5, 0.5, 0, false}, {0, 0, 0.02, 0.5, 0, true},
      {0, 0, 0.0199, 0.5, 0, false},   {0.5, 0, 0.52, 0.5, 0, true},     {0.5, 0, 0.53, 0.5, 0, false},
      {0, 0, 0.5, 0.5, 1.01, true},    {0, 0, 0.5, 0.5, 1.02, false},    {0, 0.5, 0.5, 0.6, 0, false},
  };
  for (auto& c : cases) EXPECT_EQ(fwValidF(c.x, c.y, c.w, c.h, c.r), c.ok) << c.x << " " << c.w << " " << c.r;
}

TEST(Map, Table) {
  fwRect r;
  // The left edge is 100 + 0.1 × 1000 = 200 and the top 50 + 0.2 × 600 = 170. The radius scales
  // with the client height: 0.05 × 600 = 30.
  ASSERT_TRUE(fwMap({100, 50, 1000, 600, 0}, {0.1, 0.2, 0.5, 0.5, 0.05}, r));
  EXPECT_EQ(r, (fwRect{200, 170, 500, 300, 30}));
  // The left edge is clamped from -0.01 to 0 while the right edge stays at 1.0, so the view fills
  // the full width.
  ASSERT_TRUE(fwMap({0, 0, 1000, 600, 0}, {-0.01, 0, 1.01, 0.5, 0}, r));
  EXPECT_EQ(r.X, 0);
  EXPECT_EQ(r.W, 1000);
  // 31 pixels fails, 32 passes.
  EXPECT_FALSE(fwMap({0, 0, 1000, 1000, 0}, {0, 0, 0.031, 0.5, 0}, r));
  EXPECT_TRUE(fwMap({0, 0, 1000, 1000, 0}, {0, 0, 0.032, 0.5, 0}, r));
  // The radius is capped at half the smaller side.
  ASSERT_TRUE(fwMap({0, 0, 1000, 600, 0}, {0, 0, 0.1, 80.0 / 600, 0.5}, r));
  EXPECT_EQ(r.W, 100);
  EXPECT_EQ(r.H, 80);
  EXPECT_EQ(r.R, 40);
  // A client without width is refused before any mapping.
  EXPECT_FALSE(fwMap({0, 0, 0, 600, 0}, {0, 0, 0.5, 0.5, 0}, r));
}

// The baseline that fwDecide shows: every condition is met and there is no cut-out. Each case
// edits its own fresh copy.
fwFacts good() {
  fwFacts f;
  f.on = f.open = f.found = f.ready = true;
  f.focus = 1;
  f.client = {0, 0, 1000, 600, 0};
  f.rect = {0.1, 0.1, 0.5, 0.5, 0};
  return f;
}

TEST(Decide, RuleOrder) {
  // Several cases break two rules at once to prove which one is tested first; "failed" also clears
  // ready, so it must win over "starting".
  struct Case {
    const char* name;
    void (*edit)(fwFacts&);
    const char* why;
  } cases[] = {
      {"off", [](fwFacts& f) { f.on = false; f.open = false; }, "off"},
      {"closed beats nogame", [](fwFacts& f) { f.open = false; f.found = false; }, "closed"},
      {"covered", [](fwFacts& f) { f.cover = true; }, "covered"},
      {"nogame", [](fwFacts& f) { f.found = false; }, "nogame"},
      {"minimized beats nofocus", [](fwFacts& f) { f.minimized = true; f.focus = 0; }, "minimized"},
      {"fullscreen", [](fwFacts& f) { f.fullscreen = true; }, "fullscreen"},
      {"nofocus", [](fwFacts& f) { f.focus = 0; }, "nofocus"},
      {"failed", [](fwFacts& f) { f.failed = true; f.ready = false; }, "failed"},
      {"norect", [](fwFacts& f) { f.rect = {0, 0, 0.01, 0.5, 0}; }, "norect"},
      {"starting", [](fwFacts& f) { f.ready = false; }, "starting"},
      {"shown", [](fwFacts&) {}, ""},
  };
  for (auto& c : cases) {
    fwFacts f = good();
    c.edit(f);
    fwPlace p = fwDecide(f);
    EXPECT_EQ(p.Why, c.why) << c.name;
    // An empty reason and a shown view must go together.
    EXPECT_EQ(p.Show, std::string(c.why).empty()) << c.name;
  }
  // While starting, the mapped rectangle is already filled in; a closed view, checked next,
  // returns an empty one.
  fwFacts f = good();
  f.ready = false;
  EXPECT_EQ(fwDecide(f).R, (fwRect{100, 60, 500, 300, 0}));
  f = good();
  f.open = false;
  EXPECT_EQ(fwDecide(f).R, fwRect{});
}

TEST(Decide, CutOut) {
  fwFacts f = good();  // view at (100, 60) 500 × 300
  f.cut = {0.5, 0.3, 0.2, 0.2, 0};  // (500, 180) 200 × 120, over the right edge at 600
  fwPlace p = fwDecide(f);
  // The cut-out spans 500 to 700 and the view ends at 600, so 100 pixels remain, starting 500 -
  // 100 = 400 from the view's left edge.
  EXPECT_EQ(p.Cut, (fwRect{400, 120, 100, 120, 0}));
  // It begins at pixel 599, one short of the view's right edge at 600, which is below the
  // two-pixel minimum.
  f.cut = {0.599, 0.1, 0.2, 0.2, 0};  // overlaps by one pixel
  EXPECT_EQ(fwDecide(f).Cut, fwRect{});
  f.cut = {0.8, 0.8, 0.1, 0.1, 0};  // outside
  EXPECT_EQ(fwDecide(f).Cut, fwRect{});
  f.cut = {0.2, 0.2, 0.01, 0.2, 0};  // too thin to be a cut-out
  EXPECT_EQ(fwDecide(f).Cut, fwRect{});
}

TEST(Zoom, Rules) {
  // 300 / 393 is 0.7634, rounded to three places. At 150 the ratio would be 0.382, so the floor of
  // 0.5 applies.
  EXPECT_DOUBLE_EQ(fwPhoneZoom(300, 96), 0.763);
  EXPECT_DOUBLE_EQ(fwPhoneZoom(300, 144), 0.509);
  EXPECT_DOUBLE_EQ(fwPhoneZoom(150, 96), 0.5);
  // 1200 / 1000 would enlarge the page, so the result is held at 1.
  EXPECT_DOUBLE_EQ(fwDesktopZoom(1200, 96), 1);
  // 120 dpi is a scale of 1.25, so 800 / 1250 gives 0.64.
  EXPECT_DOUBLE_EQ(fwDesktopZoom(800, 120), 0.64);
  EXPECT_DOUBLE_EQ(fwTVZoom(320, 96), 0.25);
  EXPECT_DOUBLE_EQ(fwPhoneZoom(0, 96), 1);
  EXPECT_DOUBLE_EQ(fwPhoneZoom(300, 0), 1);
}

TEST(ShouldFree, Sixty) {
  // One hour past the default time point, because the default itself stands for no recorded want.
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  using std::chrono::milliseconds;
  EXPECT_FALSE(fwShouldFree(true, true, t0, t0 + std::chrono::hours(1)));
  EXPECT_FALSE(fwShouldFree(true, false, Clock::time_point{}, t0 + std::chrono::hours(1)));
  // The limit is inclusive: one millisecond short of a minute keeps the view and the full minute
  // releases it.
  EXPECT_FALSE(fwShouldFree(true, false, t0, t0 + milliseconds(59999)));
  EXPECT_TRUE(fwShouldFree(true, false, t0, t0 + milliseconds(60000)));
  EXPECT_FALSE(fwShouldFree(false, false, t0, t0 + milliseconds(60000)));
}

TEST(ProbeTrue, Table) {
  EXPECT_TRUE(fwProbeTrue(R"({"result":{"type":"boolean","value":true}})"));
  // Neither the string "true" nor the number 1 passes; the value must be a JSON boolean.
  EXPECT_FALSE(fwProbeTrue(R"({"result":{"value":"true"}})"));
  EXPECT_FALSE(fwProbeTrue(R"({"result":{"value":1}})"));
  EXPECT_FALSE(fwProbeTrue(R"({"result":{}})"));
  // Empty and cut-off replies must give false and not throw.
  EXPECT_FALSE(fwProbeTrue(""));
  EXPECT_FALSE(fwProbeTrue("{"));
}

// The window check says what it saw, and "unknown" for what this system does not tell;
// no fact is written in as a fixed value.
TEST(WindowCheck, SaysWhatWasSeenOrUnknown) {
  using Front = fwZSeen::Front;
  // The expected texts are whole lines, so a change to the wording or spacing of the log shows up
  // here. An empty program name is printed as "unknown", like a missing fact.
  struct Case {
    const char* what;
    fwZSeen seen;
    const char* view;
    const char* facts;
  } cases[] = {
      {"nothing this system cannot tell",
       {true, true, std::nullopt, std::nullopt, std::nullopt, {10, 20, 300, 200}, {}},
       "view visible=true bounds=300x200",
       "visible=true cloaked=unknown topmost=unknown owner-is-game=unknown rect=10,20-310,220; in front of it: none"},
      {"hidden, no view, windows in front",
       {std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, {0, 0, 40, 30},
        {Front{"fs25.exe", std::nullopt, std::nullopt, true}, Front{"", std::nullopt, std::nullopt, false}}},
       "no view",
       "visible=false cloaked=unknown topmost=unknown owner-is-game=unknown rect=0,0-40,30; in front of it: [fs25.exe "
       "top=unknown unknown game=true] [unknown top=unknown unknown game=false]"},
      {"every fact told",
       {false, true, false, false, true, {1, 2, 3, 4}, {Front{"notes", true, fwRect{5, 6, 7, 8}, false}}},
       "view visible=false bounds=3x4",
       "visible=true cloaked=0 topmost=false owner-is-game=true rect=1,2-4,6; in front of it: [notes top=true 5,6-12,14 "
       "game=false]"},
      {"cloaked and top-most",
       {true, true, true, true, false, {0, 0, 1, 1}, {}},
       "view visible=true bounds=1x1",
       "visible=true cloaked=1 topmost=true owner-is-game=false rect=0,0-1,1; in front of it: none"},
  };
  for (const auto& c : cases) {
    const auto [view, facts] = fwWindowCheck(c.seen);
    EXPECT_EQ(view, c.view) << c.what;
    EXPECT_EQ(facts, c.facts) << c.what;
  }
}
}  // namespace
}  // namespace ov::browser
