/*
 * Tests the bindings first as pure text functions on a fixture and then through the HTTP routes of
 * a LauncherEnv. Edits are checked by building the expected text from the original and comparing
 * all of it, so one stray byte anywhere fails. The route test is a single sequence: its steps
 * depend on the file, the backup and the running flag that earlier steps left behind.
 */
#include "world/launcher/controls.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "base/files.h"
#include "world/launcher/launcher_test_env.h"
namespace ov::world {
namespace {
using nlohmann::json;
using testing::LauncherEnv;

std::string fixture() { return *readFile(fs::path(OV_SOURCE_DIR) / "tests/fixtures/world/inputBinding.xml"); }
// Expects bare \n line ends; text that already has \r\n would come out with \r\r\n.
std::string crlf(std::string s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}
// Changes only the first occurrence. When the searched text is absent the expectation names it,
// and replace then throws out_of_range because the position is npos.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

TEST(Bindings, ReadByDeviceAxisAndIndex) {
  const std::string f = fixture();
  // Both steering directions belong to one action, so only the axis argument separates KEY_a from
  // KEY_d.
  EXPECT_EQ(bindingOf(f, kKeyboard, "AXIS_MOVE_SIDE_VEHICLE", "-"), "KEY_a");
  EXPECT_EQ(bindingOf(f, kKeyboard, "AXIS_MOVE_SIDE_VEHICLE", "+"), "KEY_d");
  EXPECT_EQ(bindingOf(f, kKeyboard, "HONK", ""), "KEY_lctrl KEY_h");  // index 1 beats index 2
  EXPECT_EQ(bindingOf(f, kGamepad, "HONK", ""), "");                  // another attribute order is not seen
  EXPECT_EQ(bindingOf(f, kKeyboard, "JUMP", ""), "");                 // index 99 is never chosen
  EXPECT_EQ(bindingOf(f, kKeyboard, "NONE", ""), "");
}

TEST(Bindings, EditsChangeOnlyTheInputOrInsertOneLine) {
  // Both line endings are tried because setBinding takes the ending of an inserted line from the
  // file itself.
  for (bool windows : {false, true}) {
    const std::string f = windows ? crlf(fixture()) : fixture();
    const std::string eol = windows ? "\r\n" : "\n";
    // the chosen binding's input attribute only
    EXPECT_EQ(setBinding(f, kKeyboard, "KEY_q", "AXIS_MOVE_SIDE_VEHICLE", "-"),
              replaced(f, "input=\"KEY_a\"", "input=\"KEY_q\""));
    EXPECT_EQ(setBinding(f, kKeyboard, "KEY_x", "HONK", ""), replaced(f, "\"KEY_lctrl KEY_h\"", "\"KEY_x\""));
    // no binding below index 99: one line inserted before the block's end, axis "+" for a row without one
    const std::string line =
        "    <binding device=\"KB_MOUSE_DEFAULT\" input=\"KEY_j\" axisComponent=\"+\" neutralInput=\"0\" index=\"1\"/>" +
        eol + "    ";
    // Finds the end of the JUMP block without actionBlock, so the expected text doesn't depend on
    // the code under test.
    auto close = f.find("</actionBinding>", f.find("action=\"JUMP\""));
    std::string want = f;
    want.insert(close, line);
    EXPECT_EQ(setBinding(f, kKeyboard, "KEY_j", "JUMP", ""), want);
    try {
      // CHAT is a row of the table, but the fixture has no block for it, and setBinding doesn't
      // create blocks.
      setBinding(f, kKeyboard, "KEY_j", "CHAT", "");
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "the game's controls file has no CHAT");
    }
  }
}

// Covers each source of a label: the key table, the KP_ prefix, single characters, plain
// capitalising and the pad table. BUTTON_7 has no entry there and must come back unchanged.
TEST(NiceInput, Table) {
  struct {
    std::string_view device;
    const char *in, *want;
  } cases[] = {
      {kKeyboard, "KEY_lshift KEY_KP_5", "Left Shift + Num 5"},
      {kKeyboard, "KEY_lctrl KEY_a", "Left Ctrl + A"},
      {kKeyboard, "KEY_f1", "F1"},
      {kKeyboard, "KEY_backspace", "Backspace"},
      {kKeyboard, "KEY_MOUSE_BUTTON_LEFT", "Left mouse"},
      {kKeyboard, "", ""},
      {kGamepad, "BUTTON_6 AXIS_2-", "RB + Left stick up"},
      {kGamepad, "BUTTON_5 BUTTON_1", "LB + Y"},
      {kGamepad, "BUTTON_7", "BUTTON_7"},
  };
  for (const auto& c : cases) EXPECT_EQ(niceInput(c.device, c.in), c.want) << c.in;
}

TEST(Controls, RoutesListSetRestore) {
  LauncherEnv env;
  auto list = [&] { return json::parse(env.call("GET", "/api/world/controls").body); };
  // The folder is known here but the file isn't there yet, so this is the second refusal of
  // bindingFile.
  EXPECT_EQ(list()["error"], "the game hasn't saved its controls yet: start it once, then close it");
  const fs::path file = env.game / "inputBinding.xml", backup = env.game / "inputBinding.ostrevane-backup.xml";
  const std::string original = crlf(fixture());
  env.put(file, original);
  auto l = list();
  EXPECT_EQ(l["ok"], true);
  EXPECT_EQ(l["backup"], false);
  // controlsList doesn't return this field; it is added on the way to the response.
  EXPECT_EQ(l["running"], false);
  ASSERT_EQ(l["rows"].size(), 4u);  // steer left, steer right, horn, jump
  // i is 2 although this is the first row returned, because the number is the position in the full
  // table.
  EXPECT_EQ(l["rows"][0], json({{"group", "Driving"}, {"i", 2}, {"key", "KEY_a"}, {"keyName", "A"}, {"name", "Steer left"},
                                {"pad", ""}, {"padName", ""}}));
  EXPECT_EQ(l["rows"][1]["padName"], "AXIS_1");  // the axis is the attribute's, not part of the input
  auto res = env.call("GET", "/api/world/controls");
  EXPECT_EQ(testing::header(res, "Cache-Control"), "no-store");
  EXPECT_TRUE(res.body.ends_with("}\n"));

  auto set = [&](const std::string& body) { return json::parse(env.call("POST", "/api/world/controls/set", body).body); };
  // Each input breaks the pattern in its own way: a fifth word, a doubled space, a quote and angle
  // brackets.
  for (const char* bad : {R"({"i":9,"kind":"key","input":"A B C D E"})", R"({"i":9,"kind":"key","input":"KEY_a  KEY_b"})",
                          R"({"i":9,"kind":"key","input":"KEY_\"a"})", R"({"i":9,"kind":"key","input":"<x>"})"})
    EXPECT_EQ(set(bad), json({{"error", "that key can't be used"}, {"ok", false}})) << bad;
  // The last valid row is 30, so 31 is the first number past the table.
  EXPECT_EQ(set(R"({"i":31,"kind":"key","input":"KEY_a"})")["error"], "unknown control");
  EXPECT_EQ(set("garbage")["error"], "that key can't be used");
  env.running = true;
  EXPECT_EQ(set(R"({"i":9,"kind":"pad","input":"BUTTON_5 BUTTON_2"})")["error"],
            "close the game first: it writes its controls when it closes, so a change now would be lost");
  // A refusal while the game runs must leave the file byte for byte as it was.
  EXPECT_EQ(*readFile(file), original);
  env.running = false;
  EXPECT_EQ(set(R"({"i":9,"kind":"key","input":"KEY_b"})"), json({{"ok", true}}));
  EXPECT_EQ(*readFile(backup), original);
  EXPECT_EQ(*readFile(file), replaced(original, "\"KEY_lctrl KEY_h\"", "\"KEY_b\""));
  // The fixture's only JUMP binding has index 99, so this change inserts a line, and the check
  // below expects it to end in \r\n like the rest of the file.
  EXPECT_EQ(set(R"({"i":18,"kind":"key","input":"KEY_space"})"), json({{"ok", true}}));
  EXPECT_EQ(*readFile(backup), original);  // the copy is taken once
  EXPECT_NE(readFile(file)->find("input=\"KEY_space\" axisComponent=\"+\" neutralInput=\"0\" index=\"1\"/>\r\n"),
            std::string::npos);
  EXPECT_EQ(list()["backup"], true);

  EXPECT_EQ(env.call("GET", "/api/world/controls/restore").status, 403);
  env.running = true;
  EXPECT_EQ(json::parse(env.call("POST", "/api/world/controls/restore").body)["error"], "close the game first");
  env.running = false;
  EXPECT_EQ(json::parse(env.call("POST", "/api/world/controls/restore").body), json({{"ok", true}}));
  EXPECT_EQ(*readFile(file), original);
  EXPECT_FALSE(fs::exists(backup));
  // The restore before this one deleted the copy, so a second one has nothing to work with.
  EXPECT_EQ(json::parse(env.call("POST", "/api/world/controls/restore").body)["error"], "there's no copy to go back to");
}

TEST(Controls, NoGameFolder) {
  LauncherEnv env(false);
  auto l = json::parse(env.call("GET", "/api/world/controls").body);
  // Compares the whole reply, so a refusal must carry no rows and still report running.
  EXPECT_EQ(l, json({{"error", "Ostrevane Vorn hasn't found your game folder yet"}, {"ok", false}, {"running", false}}));
}
}  // namespace
}  // namespace ov::world
