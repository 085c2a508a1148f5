// The Savegames page, the Performance page and the Phone studio's ringtones in the real
// program: a private game folder, the fake game process, uploads over the socket.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "game_home.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A first file found by name under the folder, "" when none.
fs::path findUnder(const fs::path& root, const std::string& name) {
  // With the error_code forms a missing or unreadable folder ends the loop and gives an empty path
  // instead of throwing.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == name) return it->path();
  return {};
}
// Tries f at once, then every 100 ms, for up to 30 seconds. The program notices changes with a
// delay, so callers wait for a state rather than expect it immediately.
template <class F>
bool eventually(F f) {
  for (auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end;) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
// A 16-bit mono WAV of n samples at 8000 Hz.
std::string wav8k(size_t n) {
  // Lowest byte first, as WAV wants it: 8000 is 0x1F40 and becomes 40 1F 00 00.
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string data(n * 2, '\0');
  // Sets just the high byte of each sample, giving a square wave between -8192 and 8192. It flips
  // every 20 samples, so one wave takes 40 samples, or 200 Hz.
  for (size_t i = 0; i < n; i++) data[2 * i + 1] = char((i / 20) % 2 ? 0x20 : 0xE0);
  // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the data.
  // The explicit length 4 keeps the zero bytes, where a plain literal would stop at the first one.
  std::string w = "RIFF" + le32(uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + std::string("\x01\0\x01\0", 4) +
                  le32(8000) + le32(16000) + std::string("\x02\0\x10\0", 4) + "data" + le32(uint32_t(data.size())) + data;
  return w;
}

TEST(StudioAndSaves, SavesRefusedWhileTheGameRunsAndPerformanceAsked) {
  e2e::GameHome gh;
  const fs::path slot = gh.game / "savegame1";
  fs::create_directories(slot);
  std::ofstream(slot / "careerSavegame.xml")
      << "<careerSavegame><settings><savegameName>Big farm</savegameName><mapId>MapUS</mapId></settings></careerSavegame>";
  e2e::Program p(gh.opts());
  json list;
  ASSERT_TRUE(eventually([&] {
    list = p.get("/api/saves").json();
    // A reply without saves counts as an empty list, so the wait simply goes on.
    return list.value("saves", json::array()).size() == 1;
  })) << list.dump();
  EXPECT_EQ(list["saves"][0]["name"], "Big farm");
  EXPECT_EQ(list["running"], false);

  e2e::FakeGame game;
  // The refusals below hold only once the program has seen the game, so wait for that first.
  ASSERT_TRUE(eventually([&] { return p.get("/api/saves").json()["running"] == true; }));
  EXPECT_EQ(p.post("/api/saves/rename", R"({"slot":1,"name":"Small farm"})").json()["error"], "Close Farming Simulator 25 first");
  EXPECT_EQ(p.post("/api/saves/copy", R"({"slot":1})").json()["error"], "Close Farming Simulator 25 first");
  EXPECT_FALSE(fs::exists(gh.game / "savegame2"));
  // While the game runs each look at the Performance page asks the mod for new figures.
  ASSERT_EQ(p.post("/api/perf", "{}").status, 200);
  const fs::path want = findUnder(gh.game, "perf_want.xml");
  ASSERT_FALSE(want.empty());
  const std::string first = e2e::readBytes(want);
  // The pause sets the two asks apart in time, since the second file must differ from the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  p.post("/api/perf", "{}");
  EXPECT_NE(e2e::readBytes(want), first);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2);

  game.stop();
  ASSERT_TRUE(eventually([&] { return p.get("/api/saves").json()["running"] == false; }));
  // The old file must go first, or the search below would find it and prove nothing.
  fs::remove(want);
  p.post("/api/perf", "{}");
  EXPECT_TRUE(findUnder(gh.game, "perf_want.xml").empty());  // a closed game is not asked
  EXPECT_EQ(p.post("/api/saves/rename", R"({"slot":1,"name":"Small farm"})").json(), json({{"ok", true}}));
  // The same request that was refused above now fills slot 2, next to the one save in slot 1.
  EXPECT_EQ(p.post("/api/saves/copy", R"({"slot":1})").json(), json({{"ok", true}, {"slot", 2}}));
  EXPECT_EQ(p.get("/api/saves").json()["saves"].size(), 2u);
}

TEST(StudioAndSaves, RingtoneUploadedCutSavedAndPlayed) {
  e2e::GameHome gh;
  e2e::Program p(gh.opts());
  ASSERT_TRUE(eventually([&] { return p.get("/api/ring/mine").json()["ok"] == true; }));

  json r;
  // The body is the bare WAV and its name travels in a header. 160000 samples at 8000 Hz make the
  // 20 seconds checked below.
  r = p.request("POST", "/api/ring/load", wav8k(8000 * 20), {{"X-File-Name", "My Song.wav"}}, "audio/wav").json();
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["duration"], 20);
  EXPECT_EQ(r["rate"], 8000);
  const std::string id = r["id"];
  e2e::Reply clip = p.get("/api/ring/clip?id=" + id + "&start=2&end=4.5&fin=0.5&fout=0.5&t=1");
  ASSERT_EQ(clip.status, 200);
  EXPECT_EQ(clip.header("Content-Type"), "audio/wav");
  // From 2 to 4.5 is 2.5 seconds, and 2.5 * 44100 = 110250 samples of 2 bytes after a 44-byte
  // header. The clip is thus 44100 Hz mono, though the upload had 8000 Hz.
  EXPECT_EQ(clip.body.size(), 44u + 2 * 110250);
  EXPECT_EQ(p.get("/api/ring/clip?id=" + id + "&start=2").body, "pick a start and an end\n");

  r = p.post("/api/ring/save", json({{"id", id}, {"start", 2}, {"end", 4.5}, {"fin", 0.5}, {"fout", 0.5}, {"name", "My Song!"}}).dump()).json();
  // The exclamation mark is dropped from both; only the file name turns the space into an
  // underscore.
  EXPECT_EQ(r, json({{"ok", true}, {"file", "My_Song.wav"}, {"name", "My Song"}}));
  const fs::path saved = findUnder(gh.game, "My_Song.wav");
  ASSERT_EQ(saved.parent_path().filename(), "ringtones");
  // Saving with the same cut and fades must give exactly the bytes heard in the preview.
  EXPECT_EQ(e2e::readBytes(saved), clip.body);
  json mine = p.get("/api/ring/mine").json();
  ASSERT_EQ(mine["mine"].size(), 1u);
  EXPECT_EQ(mine["mine"][0]["secs"], 2.5);
  EXPECT_EQ(p.get("/api/ring/file?f=My_Song.wav").body, clip.body);
  // %5C is a backslash, so this asks for a file one folder up and must get 404.
  EXPECT_EQ(p.get("/api/ring/file?f=..%5Cx.wav").status, 404);
  EXPECT_EQ(p.post("/api/ring/remove", R"({"f":"My_Song.wav"})").json(), json({{"ok", true}}));
  // A removed ringtone is still reported, in a list of its own.
  EXPECT_EQ(p.get("/api/ring/mine").json()["removed"].size(), 1u);
}
}  // namespace
