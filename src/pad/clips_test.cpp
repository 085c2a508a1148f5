// Game clips: names, the list, the folders, the capture state, recording and opening.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "base/error.h"
#include "pad/capture.h"
#include "pad/test_capture.h"
#include "platform/desktop_name.h"
#include "platform/fake_platform.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;

// Writes a four-byte clip and backdates it by age hours, so a larger age means an older clip. The
// list test relies on both the size and the order.
void touchClip(const fs::path& p, int age) {
  std::ofstream(p) << "clip";
  // The temporary stream above closes at the end of its statement, so its flush can't overwrite
  // the time set here.
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(age));
}

TEST(Clips, NamesAndTheList) {
  // The extension passes in all lower or all upper case. 180 letters before it is the longest stem
  // accepted, and letters beyond ASCII pass as valid UTF-8.
  for (const std::string& ok : std::vector<std::string>{"a.mp4", "a.MP4", "Farming Simulator 25 2026-01-02 10-11-12.mp4", std::string(180, 'x') + ".mp4",
                               "é.mp4"})
    EXPECT_TRUE(clipNameOK(ok)) << ok;
  // Refused here: an empty stem, mixed-case extensions, one letter over the limit, a colon, a
  // backslash, a question mark, a control character and a lone byte that isn't valid UTF-8.
  for (const std::string& bad : std::vector<std::string>{".mp4", "a.Mp4", "a.mP4", "a.mov", std::string(181, 'x') + ".mp4", "a:b.mp4", "a\\b.mp4",
                                "a?.mp4", "a\x01.mp4", "a\x85.mp4"})
    EXPECT_FALSE(clipNameOK(bad)) << bad;
  CapturePage p;
  const fs::path c = p.dir / "Captures";
  EXPECT_EQ(clipList(c, 40), json::array());  // missing folder
  fs::create_directories(c);
  // Ages run from 2 hours for clip0 to 42 for clip40, which leaves ages 1 and 0 for the two files
  // below.
  for (int i = 0; i < 41; i++) touchClip(c / ("clip" + std::to_string(i) + ".mp4"), i + 2);
  touchClip(c / "b.MP4", 1);
  // The newest file of all: it would take row 0 if the list let a mixed-case extension through.
  touchClip(c / "c.Mp4", 0);
  // A folder and a link with acceptable names, both just made, would also land near the top if the
  // list took anything but regular files.
  fs::create_directories(c / "folder.mp4");
  fs::create_symlink(c / "clip0.mp4", c / "link.mp4");
  // 42 files qualify: b.MP4 and clip0 to clip40. The 40 newest are b.MP4 and clip0 to clip38, so
  // clip39 and clip40 fall off and clip38 is in row 39.
  const json rows = clipList(c, kClipsShown);
  ASSERT_EQ(rows.size(), 40u);
  EXPECT_EQ(rows[0]["name"], "b.MP4");
  EXPECT_EQ(rows[1]["name"], "clip0.mp4");
  EXPECT_EQ(rows[39]["name"], "clip38.mp4");
  EXPECT_EQ(rows[0]["size"], 4);
  EXPECT_GT(rows[0]["at"].get<int64_t>(), rows[1]["at"].get<int64_t>());
}

TEST(Clips, FoldersFromTheKeyStore) {
  ::setenv("OV_CLIP_HOME", "/nonexistent-home", 1);
  ::setenv("OV_CLIP_SELF", "%OV_CLIP_SELF%", 1);
  ::unsetenv("OV_CLIP_UNSET");
  // An unset variable expands to nothing, so the third row gives "ab". A percent sign without a
  // partner stays as typed.
  struct {
    const char* in;
    const char* out;
  } expand[] = {
      {"%OV_CLIP_HOME%\\Videos", "/nonexistent-home\\Videos"},
      {"%OV_CLIP_SELF%x", "%OV_CLIP_SELF%x"},  // replaced once, not again
      {"a%OV_CLIP_UNSET%b", "ab"},
      {"%OV_CLIP_HOME%%x", "/nonexistent-home%x"},  // a lone "%" ends it
      {"100%", "100%"},
      {"", ""},
  };
  for (const auto& e : expand) EXPECT_EQ(b3ExpandEnv(e.in), e.out) << e.in;

  CapturePage p;
  platform::FakeBackend fake(p.dir / "home");
  // Declared after fake, so it is destroyed first, while the backend it refers to still exists.
  platform::ScopedBackend use(fake);
  // The raw string keeps both backslashes of a pair; JSON then reads the pair as one.
  const std::string key = R"("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders")";
  EXPECT_EQ(clipDir(), p.dir / "home" / "Videos" / "Captures");
  fake.setFolder(platform::Folder::Videos, "");
  EXPECT_EQ(clipDir(), p.dir / "home" / "Videos" / "Captures");  // home/Videos
  ::setenv("OV_CLIP_HOME", p.dir.c_str(), 1);
  // A value may be an object with "expand", as here, or a plain string, as in the next registry.
  // The trailing slash must not show in the result.
  p.registry("{" + key + R"(: {"My Video": {"expand": "%OV_CLIP_HOME%/MyVideos/"}}})");
  EXPECT_EQ(clipDir(), p.dir / "MyVideos" / "Captures");
  // The braced value names the clips folder itself, so no "Captures" is added. It counts only once
  // that folder exists; until then "My Video" decides, though /v itself isn't required to exist.
  p.registry("{" + key + R"(: {"My Video": "/v", "{EDC0FE71-98D8-4F4A-B920-C8DC133CB165}": "%OV_CLIP_HOME%/clips"}})");
  EXPECT_EQ(clipDir(), "/v/Captures");  // not there: the Videos folder's
  fs::create_directories(p.dir / "clips");
  EXPECT_EQ(clipDir(), p.dir / "clips");
  // With no home, no Videos folder and an empty registry nothing is left to build on, and the
  // answer is an empty path.
  fake.setFolder(platform::Folder::Home, "");
  p.registry("{}");
  EXPECT_EQ(clipDir(), fs::path());
  ::unsetenv("OV_CLIP_HOME");
  ::unsetenv("OV_CLIP_SELF");
}

TEST(Clips, CaptureStateFromTheKeyStore) {
  CapturePage p;
  const std::string policy = R"("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR")";
  const std::string store = R"("HKCU\\System\\GameConfigStore")";
  const std::string dvr = R"("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR")";
  // The rows fix the precedence: a policy of 0 beats settings that are all on, and a 0 in the
  // store or in AppCaptureEnabled beats background recording. A missing AppCaptureEnabled doesn't
  // prevent "on", while a HistoricalCaptureEnabled of 2 gives "unknown".
  struct {
    std::string reg, state;
  } cases[] = {
      {"{}", "unknown"},
      {"{" + policy + R"(: {"AllowGameDVR": 0}, )" + dvr + R"(: {"AppCaptureEnabled": 1, "HistoricalCaptureEnabled": 1}})", "blocked"},
      {"{" + policy + R"(: {"AllowGameDVR": 1}, )" + dvr + R"(: {"HistoricalCaptureEnabled": 1}})", "on"},
      {"{" + policy + R"(: {"AllowGameDVR": "0"}, )" + dvr + R"(: {"HistoricalCaptureEnabled": 1}})", "on"},  // not a number
      {"{" + store + R"(: {"GameDVR_Enabled": 0}, )" + dvr + R"(: {"HistoricalCaptureEnabled": 1}})", "off"},
      {"{" + dvr + R"(: {"AppCaptureEnabled": 0, "HistoricalCaptureEnabled": 1}})", "off"},
      {"{" + dvr + R"(: {"AppCaptureEnabled": 1, "HistoricalCaptureEnabled": 0}})", "nobackground"},
      {"{" + store + R"(: {"GameDVR_Enabled": 1}, )" + dvr + R"(: {"AppCaptureEnabled": 1, "HistoricalCaptureEnabled": 2}})", "unknown"},
  };
  for (const auto& c : cases) {
    p.registry(c.reg);
    const json s = captureStatus();
    EXPECT_EQ(s["state"], c.state) << c.reg;
    EXPECT_FALSE(s["detail"].get<std::string>().empty());
  }
  p.registry("{" + dvr + R"(: {"HistoricalCaptureEnabled": 0}})");
  EXPECT_EQ(captureStatus()["detail"],
            "Game capture is on, but \"Record what happened\" (background recording) is off. Without it Windows can't save "
            "the last 30 seconds. Turn it on (the steps are below).");
}

TEST(Clips, RecordPressesTheKeysOnlyOnTheGame) {
  CapturePage p;
  // The hooks capture these by reference, so a step changes what the handler sees by plain
  // assignment.
  bool running = false;
  uint64_t window = 0, active = 0;
  std::vector<std::string> calls;
  auto& h = captureHooks();
  h.running = [&] { return running; };
  h.gameWindow = [&] { return window; };
  h.raise = [&](uint64_t w) { calls.push_back("raise " + std::to_string(w)); };
  h.activeWindow = [&] {
    calls.push_back("active");
    return active;
  };
  h.keys = [&](const std::string& k) { calls.push_back("keys " + k); };
  // Only notes the length, so the test never really waits.
  h.pause = [&](std::chrono::milliseconds ms) { calls.push_back("pause " + std::to_string(ms.count())); };
  h.unixNow = [] { return int64_t(1767000000); };

  // A GET must not press keys, nor may a POST that comes from another site.
  EXPECT_EQ(p.call("GET", "/api/clips/record").status, 403);
  EXPECT_EQ(p.call("GET", "/api/clips/record").body, "no\n");
  EXPECT_EQ(p.call("POST", "/api/clips/record", "", "http://evil.example").status, 403);
  // Windows' words there; on Linux the desktop takes the keys, which are Super + Alt + G
  const bool win = platform::kDesktop == "windows";
  const std::string noWindow = win ? "Couldn't find the game's window. Click the game and press Win + Alt + G"
                                   : "Couldn't find the game's window. Click the game and press Super + Alt + G";
  const std::string noSwitch =
      win ? "Windows didn't let Ostrevane Vorn switch to the game. Click the game and press Win + Alt + G"
          : "The desktop didn't let Ostrevane Vorn switch to the game. Click the game and press Super + Alt + G";
  // The calls are compared in full and in order. In the fourth row window 7 is raised but 9 is
  // active after the pause, so no keys are sent; in the fifth both are 7 and the keys follow.
  struct Step {
    bool running;
    uint64_t window, active;
    bool forget;
    json answer;
    std::vector<std::string> calls;
  } steps[] = {
      {false, 7, 7, true, {{"ok", false}, {"error", "Start Farming Simulator 25 first: the clip is of the game"}}, {}},
      {true, 0, 0, true, {{"ok", false}, {"error", noWindow}}, {}},
      {true, 7, 7, false, {{"ok", false}, {"error", "One moment: the last one is still being saved"}}, {}},  // a failed one holds off too
      {true, 7, 9, true,
       {{"ok", false}, {"error", noSwitch}},
       {"raise 7", "pause 350", "active"}},
      {true, 7, 7, true, {{"ok", true}, {"at", 1767000000}}, {"raise 7", "pause 350", "active", "keys super+alt+g"}},
      {true, 7, 7, false, {{"ok", false}, {"error", "One moment: the last one is still being saved"}}, {}},
  };
  for (const auto& st : steps) {
    // Clears the last attempt so that the step gets past the hold-off; the rows with false are
    // there to meet it.
    if (st.forget) clipForgetAttempt();
    running = st.running;
    window = st.window;
    active = st.active;
    calls.clear();
    EXPECT_EQ(p.post("/api/clips/record"), st.answer);
    EXPECT_EQ(calls, st.calls) << st.answer.dump();
  }
  // The loop's last steps leave an attempt behind that would hold this one off. The game still
  // runs with window 7 active, so the request gets as far as the keys.
  clipForgetAttempt();
  h.keys = [](const std::string&) { throw Error("xdotool failed"); };
  EXPECT_EQ(p.post("/api/clips/record")["error"], win ? "Windows didn't take the keys. Press Win + Alt + G in the game"
                                                       : "The desktop didn't take the keys. Press Super + Alt + G in the game");
}

TEST(Clips, StatusAndOpen) {
  CapturePage p;
  auto& h = captureHooks();
  fs::path folder;
  // Reads folder at call time: empty for the first checks, a real folder after the assignment
  // below.
  h.clipDir = [&] { return folder; };
  h.captureState = [] { return json{{"state", "on"}, {"detail", "d"}}; };
  h.running = [] { return true; };
  json s = p.get("/api/clips");
  EXPECT_EQ(s, (json{{"ok", true}, {"dir", ""}, {"dirFound", false}, {"clips", json::array()},
                     {"capture", {{"state", "on"}, {"detail", "d"}}}, {"running", true}, {"keys", platform::kDesktop == "windows" ? "Win + Alt + G" : "Super + Alt + G"},
                     {"canSend", true}}));
  EXPECT_EQ(p.post("/api/clips/open", {{"f", ""}})["error"], "The clips folder wasn't found");

  folder = p.dir / "Captures";
  fs::create_directories(folder);
  touchClip(folder / "a.mp4", 0);
  // A link with a good name that leads out of the folder: it must be neither listed nor opened.
  fs::create_symlink(p.dir / "registry.json", folder / "l.mp4");
  s = p.get("/api/clips");
  EXPECT_EQ(s["dirFound"], true);
  EXPECT_EQ(s["clips"].size(), 1u);
  // An empty or unreadable body opens the folder itself, and the key "F" works like "f". Two dots
  // are refused even inside a plain name such as a..b.mp4. A good name without a regular file
  // behind it gets the other error.
  struct {
    std::string body;
    json answer;
    std::vector<fs::path> opened;
  } cases[] = {
      {"", {{"ok", true}}, {folder}},
      {"not json", {{"ok", true}}, {folder}},
      {R"({"F": "a.mp4"})", {{"ok", true}}, {folder / "a.mp4"}},
      {R"({"f": "../a.mp4"})", {{"ok", false}, {"error", "That clip can't be opened"}}, {}},
      {R"({"f": "a..b.mp4"})", {{"ok", false}, {"error", "That clip can't be opened"}}, {}},
      {R"({"f": "sub/a.mp4"})", {{"ok", false}, {"error", "That clip can't be opened"}}, {}},
      {R"({"f": "gone.mp4"})", {{"ok", false}, {"error", "That clip isn't there any more"}}, {}},
      {R"({"f": "l.mp4"})", {{"ok", false}, {"error", "That clip isn't there any more"}}, {}},
  };
  for (const auto& c : cases) {
    // Emptied per row, so a refused request also proves that nothing was opened.
    p.opened.clear();
    // Sent as raw text because some bodies are not JSON.
    EXPECT_EQ(json::parse(p.call("POST", "/api/clips/open", c.body).body), c.answer) << c.body;
    EXPECT_EQ(p.opened, c.opened) << c.body;
  }
  // The page gets fixed words when the opener throws, not the exception's own text.
  shell::openFolder = [](const fs::path&) { throw Error("no opener"); };
  EXPECT_EQ(p.post("/api/clips/open")["error"], "That didn't work");
}
}  // namespace
}  // namespace ov::pad
