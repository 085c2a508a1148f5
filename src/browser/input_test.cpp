/*
 * Checks the input helpers against fixed expectations: pointer requests become commands, remote
 * keys and pointer commands become DevTools parameter texts, and a reply becomes a page size. Most
 * event texts are compared whole, so field order and number format are part of what is tested. The
 * tests pass literal input and share no state.
 */
#include "browser/input.h"

#include <gtest/gtest.h>
namespace ov::browser {
namespace {
TEST(ParseMouse, Table) {
  // A position slightly past the edge is pulled back, so 1.05 becomes 1, while -0.06 is refused
  // like text that is no number. An unusable wheel amount (6000, or 4 with the unit "page") does
  // not refuse the request; it yields a DY of 0.
  struct Case {
    const char *kind, *x, *y, *dy, *held, *unit;
    bool ok;
    double X, DY;
    bool Held, Page;
  } cases[] = {
      {"click", "0.5", "0.5", "", "", "", false, 0, 0, false, false},
      {"down", "1.05", "0.5", "", "", "", true, 1, 0, false, false},
      {"down", "-0.06", "0.5", "", "", "", false, 0, 0, false, false},
      {"down", "abc", "0.5", "", "", "", false, 0, 0, false, false},
      {"down", "NaN", "0.5", "", "", "", false, 0, 0, false, false},
      {"wheel", "0.5", "0.5", "6000", "", "", true, 0.5, 0, false, false},
      {"wheel", "0.5", "0.5", "4", "", "page", true, 0.5, 0, false, true},
      {"wheel", "0.5", "0.5", "2", "", "page", true, 0.5, 2, false, true},
      {"wheel", "0.5", "0.5", "x", "", "", true, 0.5, 0, false, false},
      {"move", "0.5", "0.5", "", "true", "", true, 0.5, 0, false, false},
      {"move", "0.5", "0.5", "", "1", "", true, 0.5, 0, true, false},
  };
  for (auto& c : cases) {
    auto m = fwParseMouse(c.kind, c.x, c.y, c.dy, c.held, c.unit);
    ASSERT_EQ(m.has_value(), c.ok) << c.kind << " " << c.x << " " << c.dy;
    if (!m) continue;
    EXPECT_EQ(m->Op, "mouse");
    EXPECT_DOUBLE_EQ(m->X, c.X);
    EXPECT_DOUBLE_EQ(m->DY, c.DY) << c.dy;
    // The text "1" sets Held; the text "true" leaves it false.
    EXPECT_EQ(m->Held, c.Held);
    EXPECT_EQ(m->Page, c.Page);
  }
}

TEST(KeyEvents, Table) {
  auto enter = fwKeyEvents("enter");
  ASSERT_EQ(enter.size(), 3u);
  EXPECT_EQ(enter[0],
            R"({"type":"rawKeyDown","key":"Enter","code":"Enter","windowsVirtualKeyCode":13,"nativeVirtualKeyCode":13})");
  EXPECT_EQ(enter[1],
            R"({"type":"char","key":"Enter","code":"Enter","windowsVirtualKeyCode":13,"nativeVirtualKeyCode":13,"text":"\r","unmodifiedText":"\r"})");
  EXPECT_EQ(enter[2],
            R"({"type":"keyUp","key":"Enter","code":"Enter","windowsVirtualKeyCode":13,"nativeVirtualKeyCode":13})");
  // An arrow produces no text, so it lacks the char event that Enter has between key down and key
  // up.
  EXPECT_EQ(fwKeyEvents("up").size(), 2u);
  EXPECT_EQ(fwKeyEvents("space")[1].find(R"("key":" ")") != std::string::npos, true);
  // Names are case-sensitive: "enter" is a key, "Enter" is not.
  EXPECT_TRUE(fwKeyEvents("Enter").empty());
  EXPECT_TRUE(fwKeyEvents("").empty());
}

TEST(MouseParams, Kinds) {
  fwCmd down{.Op = "mouse", .Kind = "down", .X = 0.5, .Y = 0.25};
  auto d = fwMouseParams(down, 800, 600);
  // A press is preceded by a move to the same point: 0.5 of 800 is 400 and 0.25 of 600 is 150.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], R"({"type":"mouseMoved","x":400.0,"y":150.0,"button":"none","buttons":0})");
  EXPECT_EQ(d[1], R"({"type":"mousePressed","x":400.0,"y":150.0,"button":"left","buttons":1,"clickCount":1})");
  fwCmd up{.Op = "mouse", .Kind = "up", .X = 0.5, .Y = 0.25};
  EXPECT_EQ(fwMouseParams(up, 800, 600)[0],
            R"({"type":"mouseReleased","x":400.0,"y":150.0,"button":"left","buttons":0,"clickCount":1})");
  fwCmd drag{.Op = "mouse", .Kind = "move", .X = 0.1, .Y = 0.1, .Held = true};
  EXPECT_EQ(fwMouseParams(drag, 800, 600)[0], R"({"type":"mouseMoved","x":80.0,"y":60.0,"button":"left","buttons":1})");
  // A wheel amount of 0.4 gives no event at all, while 2.5 further down gives a whole delta of 2.
  fwCmd small{.Op = "mouse", .Kind = "wheel", .X = 0, .Y = 0, .DY = 0.4};
  EXPECT_TRUE(fwMouseParams(small, 800, 600).empty());
  // With Page set the amount counts page heights: 1 × 600 gives a deltaY of 600.
  fwCmd page{.Op = "mouse", .Kind = "wheel", .X = 0, .Y = 0, .DY = 1, .Page = true};
  EXPECT_EQ(fwMouseParams(page, 800, 600)[0], R"({"type":"mouseWheel","x":0.0,"y":0.0,"deltaX":0,"deltaY":600})");
  fwCmd half{.Op = "mouse", .Kind = "wheel", .X = 0, .Y = 0, .DY = 2.5};
  EXPECT_EQ(fwMouseParams(half, 800, 600)[0], R"({"type":"mouseWheel","x":0.0,"y":0.0,"deltaX":0,"deltaY":2})");
}

TEST(ParseSize, Table) {
  EXPECT_TRUE(fwParseSize(R"({"result":{"type":"object","value":[1280, 720]}})").ok);
  auto s = fwParseSize(R"({"result":{"type":"object","value":[ 1280 , 720 ]}})");
  EXPECT_DOUBLE_EQ(s.w, 1280);
  EXPECT_DOUBLE_EQ(s.h, 720);
  // One side out of range, here 49 or 12000, rejects the whole size.
  EXPECT_FALSE(fwParseSize(R"({"value":[49,720]})").ok);
  EXPECT_FALSE(fwParseSize(R"({"value":[12000,720]})").ok);
  EXPECT_FALSE(fwParseSize(R"({"value":"x","other":1})").ok);
  EXPECT_FALSE(fwParseSize("").ok);
}
}  // namespace
}  // namespace ov::browser
