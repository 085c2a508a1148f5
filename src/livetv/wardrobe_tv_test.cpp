/*
 * Tests the frame-rate gate, the folder sync and the once-a-minute pass against a fake Hub and a
 * temporary game folder. TvEnv puts the Hub's address, a token and the game folder into the shared
 * shell state, which tvTick reads, while the sync test hands folder and config straight to tvSync.
 * Results are read from the files left on disk, the Hub's request counts and the shell's log.
 * Since state, log and gate outlive a single test, they are reset before use.
 */
#include "livetv/wardrobe_tv.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/files.h"
#include "fake_hub.h"
#include "hub/hub_test_util.h"
#include "livetv/loader.h"
#include "shell/shell_test_env.h"
#include "shell/state.h"
namespace ov::livetv {
namespace {
using fakehub::Reply;
using hub::testing::theoraHeader;
using hub::testing::touch;

// Counts the lines that contain the text, not its occurrences, and takes the state lock itself.
int logged(const std::string& text) {
  std::scoped_lock l(shell::state().mu);
  int n = 0;
  for (const auto& line : shell::state().log) n += line.find(text) != std::string::npos;
  return n;
}

// The tests compare exact line counts, so entries left by earlier work have to go first.
void clearLog() {
  std::scoped_lock l(shell::state().mu);
  shell::state().log.clear();
}

// Runs on a clock that moves only when the test changes `now`; both hooks read that variable by
// reference.
TEST(TvGate, RatesHeaderPlaceAndBlockTime) {
  shell::testing::ShellEnv env;
  ltvResetForTest();
  tvResetForTest();
  auto now = std::chrono::system_clock::now();
  ltvHook().now = [&] { return now; };
  hub::videoGateClock() = [&] { return now; };
  const fs::path dir = env.dir.path() / "v";
  // `safe` is the verdict expected of the gate. Note that 250000/10000 is a rate of 25 and is
  // still expected to fail, while 30000/1001 passes. The filler of 8162 - 28 = 8134 bytes puts the
  // header exactly at 8,162.
  struct Case {
    std::string name, bytes;
    bool safe;
  } cases[] = {
      {"30", theoraHeader(30, 1), true},
      {"60", theoraHeader(60, 1), false},
      {"29.97", theoraHeader(30000, 1001), true},
      {"25 over a big numerator", theoraHeader(250000, 10000), false},
      {"no denominator", theoraHeader(30, 0), false},
      // The header's 7 bytes sit 28 bytes into theoraHeader's output.
      {"header at 8,162", std::string(8162 - 28, 'x') + theoraHeader(30, 1), true},
      {"header at 8,170", std::string(8170 - 28, 'x') + theoraHeader(30, 1), false},
      {"not a video", "OggS but nothing of Theora", false},
  };
  // The three results go together: a video that passes stays on disk with its id free, and one
  // that fails is deleted and its id blocked.
  for (const auto& c : cases) {
    const fs::path f = dir / (c.name + ".ogv");
    touch(f, c.bytes);
    EXPECT_EQ(hub::checkGameVideo("tv-" + c.name, f), c.safe) << c.name;
    EXPECT_EQ(fs::exists(f), c.safe) << c.name;
    EXPECT_EQ(hub::videoBlocked("tv-" + c.name), !c.safe) << c.name;
  }
  EXPECT_EQ(logged("video tv-60 has a frame rate the game can't play safely: skipped (the server re-makes it)"), 1);
  EXPECT_FALSE(hub::theoraRate(dir / "missing.ogv").found);
  // The block is still in force at 14:59 and has ended at 15:00 exactly.
  now += std::chrono::minutes(15) - std::chrono::seconds(1);
  EXPECT_TRUE(hub::videoBlocked("tv-60"));
  now += std::chrono::seconds(1);
  EXPECT_FALSE(hub::videoBlocked("tv-60"));
  EXPECT_FALSE(hub::videoBlocked("never blocked"));
  // The clock function refers to the local `now`, so it must be dropped before the test returns.
  hub::videoGateClock() = nullptr;
  ltvResetForTest();
}

// A game folder, a signed-in Hub and the player's wardrobe TV folder.
struct TvEnv {
  // Declared before the shell environment, so the fake Hub is destroyed after it.
  fakehub::FakeHub hub;
  shell::testing::ShellEnv env;
  fs::path game, tv;
  shell::Config c;
  // The resets and clearLog come first; clearLog takes the state lock that the constructor holds
  // from further down to its end.
  TvEnv() {
    ltvResetForTest();
    tvResetForTest();
    clearLog();
    game = env.dir.path() / "game";
    fs::create_directories(game);
    tv = shell::vornFolder(game) / "tv";
    c = shell::c0();
    c.HubURL = hub.url();
    c.HubToken = "tok";
    c.HubFor = c.HubURL;
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = c;
    shell::state().game = game.string();
    shell::state().gameOK = true;
  }
  // The state outlives the test, so the game folder is taken out of it again and later tests don't
  // find a path that is gone.
  ~TvEnv() {
    std::scoped_lock l(shell::state().mu);
    shell::state().game.clear();
    shell::state().gameOK = false;
  }
  // The number of <video> elements of channel.xml, -1 when there is none.
  int listed() const {
    // Keeping -1 apart from 0 lets a test tell a list not yet written from one written without
    // videos.
    auto text = readFile(tv / "channel.xml");
    if (!text) return -1;
    int n = 0;
    for (size_t at = 0; (at = text->find("<video ", at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

// Fifteen zeros and one character make the 16 that tvSync accepts, as long as the character is a
// lowercase hex digit.
std::string stem(char c) { return std::string(15, '0') + c; }

nlohmann::json video(const std::string& s, const std::string& title, double dur = 12.5) {
  return {{"stem", s}, {"title", title}, {"byName", "Maker"}, {"dur", dur}, {"w", 640}, {"h", 360}};
}

// Runs tvSync over one folder through successive Hub answers: a mixed channel, the same again,
// none, an empty one, and the empty one with a link in the folder's place. Each step builds on the
// files and blocks left by the one before.
TEST(TvSync, DownloadsListsAndCleans) {
  TvEnv t;
  touch(t.tv / (stem('f') + ".ogv"), theoraHeader(30, 1));       // left the channel
  touch(t.tv / "AAAAAAAAAAAAAAAA.ogv", theoraHeader(30, 1));      // a stem the channel can't hold
  touch(t.tv / "old.ogv.part", "x");
  touch(t.tv / "new.ogv.part", "x");
  // 25 hours is past the 24-hour limit, while new.ogv.part keeps its fresh time and must survive.
  fs::last_write_time(t.tv / "old.ogv.part", fs::file_time_type::clock::now() - std::chrono::hours(25));
  std::vector<int> listedAtDownload;
  // Each handler notes how many videos channel.xml lists at the moment its download is asked for,
  // which shows whether the list grows during the pass.
  for (char c : {'1', '2', '3'})
    t.hub.on("GET", "/vid/" + stem(c) + ".ogv", [&](const fakehub::Seen&) {
      listedAtDownload.push_back(t.listed());
      return Reply::make(200, theoraHeader(30, 1), "video/ogg");
    });
  // The download itself succeeds; it is the gate that turns this one down afterwards.
  t.hub.on("GET", "/vid/" + stem('4') + ".ogv", Reply::make(200, theoraHeader(60, 1), "video/ogg"));
  // Of seven entries three are kept. The capitals and the 15-character stem fail the stem check, 4
  // fails the gate, and 5 has no handler, so its download gets a 404.
  const nlohmann::json channel = {
      {"rev", 7},
      {"videos",
       {video(stem('1'), std::string(70, 't'), 12.5), video("AAAAAAAAAAAAAAAA", "caps"), video(stem('2'), "Two", 12.4),
        video(std::string(15, '0'), "short stem"), video(stem('4'), "Too fast"), video(stem('5'), "Missing"),
        video(stem('3'), "Three")}}};
  t.hub.on("GET", "/api/tv/channel", Reply::json(channel));

  tvSync(t.tv, t.c);
  EXPECT_EQ(t.hub.requests("GET", "/api/tv/channel")[0].header("authorization"), "Bearer tok");
  // Written after the first new video, after each later one, and at the end.
  EXPECT_EQ(listedAtDownload, (std::vector<int>{-1, 1, 2}));
  EXPECT_EQ(t.listed(), 3);
  const std::string xml = *readFile(t.tv / "channel.xml");
  EXPECT_TRUE(std::regex_search(xml, std::regex(R"(<tv rev="7" updated="\d{4}-\d\d-\d\d \d\d:\d\d:\d\d">)"))) << xml;
  // The title of 70 letters is clipped to 60 characters, 59 letters and the ellipsis, and 12.5
  // seconds round up to 13.
  EXPECT_NE(xml.find("<video file=\"tv/" + stem('1') + ".ogv\" title=\"" + std::string(59, 't') +
                     "…\" by=\"Maker\" dur=\"13\" w=\"640\" h=\"360\"></video>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("title=\"Two\" by=\"Maker\" dur=\"12\""), std::string::npos);
  // The list keeps the Hub's order, skipped entries aside.
  EXPECT_LT(xml.find(stem('2')), xml.find(stem('3')));
  for (const char* gone : {"AAAAAAAAAAAAAAAA.ogv", "old.ogv.part"})
    EXPECT_FALSE(fs::exists(t.tv / gone)) << gone;
  EXPECT_FALSE(fs::exists(t.tv / (stem('f') + ".ogv")));
  EXPECT_FALSE(fs::exists(t.tv / (stem('4') + ".ogv")));  // too fast: deleted
  EXPECT_TRUE(fs::exists(t.tv / "new.ogv.part"));
  EXPECT_EQ(logged("wardrobe TV: 3 new video(s), 3 on the channel"), 1);
  EXPECT_EQ(logged("wardrobe TV: \"Missing\": server said 404"), 1);

  // The next pass downloads nothing it has, and leaves the blocked video alone.
  tvSync(t.tv, t.c);
  EXPECT_EQ(listedAtDownload.size(), 3u);
  EXPECT_EQ(t.hub.count("GET", "/vid/" + stem('4') + ".ogv"), 1u);
  // A failed download doesn't block the id, so this one is asked for again, unlike video 4.
  EXPECT_EQ(t.hub.count("GET", "/vid/" + stem('5') + ".ogv"), 2u);
  // The summary line appears only when a pass brought something new, so the second pass adds none.
  EXPECT_EQ(logged("new video(s)"), 1);

  // No channel on the Hub: nothing changes, nothing is logged.
  const std::string before = *readFile(t.tv / "channel.xml");
  t.hub.on("GET", "/api/tv/channel", Reply::error(404, "not found"));
  tvSync(t.tv, t.c);
  // The whole file is compared, so even a new "updated" time would show that the pass had written
  // something.
  EXPECT_EQ(*readFile(t.tv / "channel.xml"), before);
  EXPECT_TRUE(fs::exists(t.tv / (stem('1') + ".ogv")));

  // An empty channel empties the folder.
  t.hub.on("GET", "/api/tv/channel", Reply::json({{"rev", 8}, {"videos", nlohmann::json::array()}}));
  tvSync(t.tv, t.c);
  EXPECT_EQ(t.listed(), 0);
  EXPECT_NE(readFile(t.tv / "channel.xml")->find("rev=\"8\""), std::string::npos);
  for (char c : {'1', '2', '3'}) EXPECT_FALSE(fs::exists(t.tv / (stem(c) + ".ogv")));

  // A link in place of the folder (to a folder with videos of someone's own) goes as a
  // link: the channel is kept in a real folder and the target keeps its files.
  const fs::path elsewhere = t.tv.parent_path() / "elsewhere";
  // Both files would fall to the cleanup if it worked through the link: one isn't on the channel
  // and the other is an old .part file.
  touch(elsewhere / "mine.ogv", "x");
  touch(elsewhere / "old.ogv.part", "x");
  fs::last_write_time(elsewhere / "old.ogv.part", fs::file_time_type::clock::now() - std::chrono::hours(25));
  fs::remove_all(t.tv);
  fs::create_directory_symlink(elsewhere, t.tv);
  tvSync(t.tv, t.c);
  // symlink_status doesn't follow links, so this holds only for a real folder.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(t.tv)));
  EXPECT_TRUE(fs::exists(t.tv / "channel.xml"));
  EXPECT_TRUE(fs::exists(elsewhere / "mine.ogv"));
  EXPECT_TRUE(fs::exists(elsewhere / "old.ogv.part"));
}

// Checks that tvTick asks the Hub only with a known game folder and a token, and that a failure is
// logged when its text differs from that of the pass before. The expected counts of log lines add
// up over the test: 1, 2, then 3.
TEST(TvTick, ConditionsAndOneLineAFailure) {
  TvEnv t;
  t.hub.on("GET", "/api/tv/channel", Reply::error(500, "the channel is down"));
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().gameOK = false;
  }
  tvTick();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().gameOK = true;
    shell::state().cfg.HubToken.clear();
  }
  tvTick();
  // Neither pass may reach the Hub: the first lacks the game folder, the second the token.
  EXPECT_EQ(t.hub.count("GET", "/api/tv/channel"), 0u);
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.HubToken = "tok";
  }
  for (int i = 0; i < 3; ++i) tvTick();
  // Each of the three passes still asks the Hub; only the repeated log line is held back.
  EXPECT_EQ(t.hub.count("GET", "/api/tv/channel"), 3u);
  EXPECT_EQ(logged("wardrobe TV: "), 1);
  // A different failure text is logged at once, with no success needed in between.
  t.hub.on("GET", "/api/tv/channel", Reply::error(502, "something else"));
  tvTick();
  EXPECT_EQ(logged("wardrobe TV: "), 2);
  t.hub.on("GET", "/api/tv/channel", Reply::json({{"rev", 1}, {"videos", nlohmann::json::array()}}));
  tvTick();
  EXPECT_TRUE(fs::exists(t.tv / "channel.xml"));
  t.hub.on("GET", "/api/tv/channel", Reply::error(502, "something else"));
  tvTick();  // a success in between: the same text is news again
  EXPECT_EQ(logged("wardrobe TV: "), 3);
}
}  // namespace
}  // namespace ov::livetv
