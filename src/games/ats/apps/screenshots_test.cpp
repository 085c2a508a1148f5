/*
 * Checks the screenshot functions on real files in a temporary game folder, including links, a
 * FIFO and a directory with picture names. File times are set by the tests, since the order of the
 * list and the notice both depend on them. The notice tests call atsShotsTick by hand and open a
 * LogbookConn to play the connected game; the last one also replaces the clock and the folder
 * lookup to count how often the folders are searched.
 */
#include "games/ats/apps/screenshots.h"
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <optional>
#include "base/error.h"
#include "games/ats/apps/apps_test_env.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::errorOf;
using testing::LogbookConn;
using testing::ShotsEnv;
using testing::shotPNG;

// The limit of 120 includes the extension: 116 letters and ".png" just fit, 117 do not.
TEST(AtsShots, Names) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {std::string(116, 'a') + ".png", true}, {std::string(117, 'a') + ".png", false},
      {"a..b.png", false},                    {"x.gif", false},
      {"X.JPEG", true},                       {"shot.jpg", true},
      {"noext", false},                       {"a/b.png", false},
      {"a\\b.png", false},                    {"c:x.png", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(atsShotOK(c.name), c.ok) << c.name;
}

TEST(AtsShots, ListLookupAndPreviews) {
  ShotsEnv env;
  // One second apart, from s1000 as the oldest to s1300 as the newest. That is one more than the
  // list holds, so s1000 drops out and the last row is s1001.
  for (int i = 0; i < 301; ++i) env.shot("s" + std::to_string(1000 + i) + ".png", 1700000000000 + i * 1000);
  // This name and x.gif get times later than the pictures above, so they would head the list if
  // they were let in.
  env.shot(std::string(117, 'b') + ".png", 1800000000000);
  env.shot("x.gif", 1800000000000);
  fs::create_directories(env.shots / "dir.png");
  ::symlink((env.shots / "s1000.png").c_str(), (env.shots / "link.png").c_str());
  ::mkfifo((env.shots / "fifo.png").c_str(), 0644);
  auto rows = atsShotList();
  ASSERT_EQ(rows.size(), 300u);
  EXPECT_EQ(rows.front().name, "s1300.png");
  EXPECT_EQ(rows.front().time, 1700000300000);
  EXPECT_EQ(rows.back().name, "s1001.png");
  EXPECT_EQ(atsShotsAll().size(), 300u);

  // s1000.png fell off the list but is still found by name.
  EXPECT_EQ(atsShotPath("s1000.png"), (env.shots / "s1000.png").string());
  EXPECT_EQ(errorOf([] { atsShotPath("../x.png"); }), "that picture can't be sent");
  EXPECT_EQ(errorOf([] { atsShotPath("link.png"); }), "that screenshot isn't there any more");
  EXPECT_EQ(errorOf([] { atsShotPath("fifo.png"); }), "that screenshot isn't there any more");
  EXPECT_EQ(errorOf([] { atsShotPath("dir.png"); }), "that screenshot isn't there any more");

  // The phone's rows: a preview only for a picture that can be read.
  env.shot("new.png", 1900000000000, shotPNG(320, 180));
  auto phone = atsShotsForPhone(12);
  ASSERT_EQ(phone.size(), 12u);
  EXPECT_EQ(phone[0]["name"], "new.png");
  EXPECT_EQ(phone[0]["mime"], "image/jpeg");
  // Base64 makes 4 characters of 3 bytes, so the bound is 34137, just above the 34136 that a
  // preview of the full 25600 bytes would need.
  EXPECT_LE(phone[0]["b64"].get<std::string>().size(), 25600u * 4 / 3 + 4);
  EXPECT_FALSE(phone[1].contains("b64"));  // "x" is no picture
  EXPECT_EQ(phone[1]["name"], "s1300.png");

  // With no documents folder, nothing is listed.
  env.disc.documents = {};
  EXPECT_TRUE(atsShotList().empty());
}

TEST(AtsShots, Staging) {
  ShotsEnv env;
  fs::path exchange = env.root() / "exchange";
  env.shot("Mé shot.png", 1700000000000, "first");
  // A space and a letter outside ASCII pass atsShotOK; the file name of the copy is whatever
  // safeName makes of it, so only the folder is compared.
  std::string path = atsStageShot(exchange, "Mé shot.png");
  EXPECT_EQ(fs::path(path).parent_path(), fs::absolute(exchange / "atsshots"));
  EXPECT_EQ(*readFile(path), "first");
  env.shot("Mé shot.png", 1700000000000, "second");
  // Staging again under the same name must give the same path with the new contents.
  EXPECT_EQ(atsStageShot(exchange, "Mé shot.png"), path);
  EXPECT_EQ(*readFile(path), "second");
  // An old staged copy goes at the next staging; a link there stays.
  testing::put(exchange / "atsshots" / "old.png", "o");
  // One hour past the 24 hours that a staged copy is kept.
  auto old = std::chrono::system_clock::now() - std::chrono::hours(25);
  struct timespec t[2] = {{std::chrono::system_clock::to_time_t(old), 0}, {std::chrono::system_clock::to_time_t(old), 0}};
  ::utimensat(AT_FDCWD, (exchange / "atsshots" / "old.png").c_str(), t, 0);
  ::symlink("/etc/hostname", (exchange / "atsshots" / "l.png").c_str());
  atsStageShot(exchange, "Mé shot.png");
  EXPECT_FALSE(fs::exists(exchange / "atsshots" / "old.png"));
  // The link survives because the clean-up looks at the link itself, not at the file it points to.
  EXPECT_TRUE(fs::is_symlink(exchange / "atsshots" / "l.png"));
  EXPECT_EQ(errorOf([&] { atsStageShot(exchange, "gone.png"); }), "that screenshot isn't there any more");
  EXPECT_EQ(errorOf([&] { atsStageShot(exchange, "../x.png"); }), "that picture can't be sent");
}

TEST(AtsShots, NewScreenshotNotice) {
  ShotsEnv env;
  const int64_t nowMs = env.now * 1000;
  // Five seconds older than the mark that the first pass sets, so it never counts as new.
  env.shot("before.png", nowMs - 5000);
  atsShotsTick();  // the first pass only notes the time
  // Saved while the game is not connected: marked, never announced.
  env.shot("offline.png", nowMs + 1000);
  // This pass moves the mark to nowMs + 1000 without a push, so the pass after connecting finds
  // nothing new.
  atsShotsTick();
  LogbookConn c;
  c->hello();
  // Waiting for cfg gives the connection's thread time to handle the hello before the next pass
  // asks whether the game is active.
  ASSERT_TRUE(c->waitT("cfg"));
  atsShotsTick();
  env.shot("one.png", nowMs + 2000);
  env.shot("two.png", nowMs + 3000);
  atsShotsTick();
  auto note = c->waitFor([](const json& m) { return m.value("t", "") == "push" && m.value("kind", "") == "notify"; });
  ASSERT_TRUE(note);
  EXPECT_EQ((*note)["data"], (json{{"title", "New screenshot"},
                                  {"body", "Post it? On your phone: Acrefolio > What's on your mind?"},
                                  {"app", "photos"},
                                  {"shot", "two.png"}}));
  // Another pass over the same files must stay silent; the count below covers all messages
  // received since connecting.
  atsShotsTick();
  size_t notices = 0;
  for (auto& m : c->received())
    if (m.value("kind", "") == "notify") ++notices;
  EXPECT_EQ(notices, 1u);
}

// The pass looks the folders up again only after kShotDirsRecheck or when the game
// connects; in between it lists the folders it found.
TEST(AtsShots, NoticePassLooksFoldersUpSeldom) {
  ShotsEnv env;
  std::mutex nowMu;  // the connection's thread reads the clock too
  Steady::time_point now{std::chrono::hours(5000)};
  atsClock = [&] {
    std::scoped_lock l(nowMu);
    return now;
  };
  auto advance = [&](std::chrono::seconds s) {
    std::scoped_lock l(nowMu);
    now += s;
  };
  // Puts the global lookup back even when an ASSERT leaves the test early, since the replacement
  // below refers to this test's locals.
  struct Restore {
    std::function<std::vector<fs::path>()> before = atsShotDirs;
    ~Restore() { atsShotDirs = before; }
  } restore;
  int lookups = 0;
  // Counts the call, then asks the previous lookup, so the folders found stay the real ones.
  atsShotDirs = [&] {
    ++lookups;
    return restore.before();
  };
  // The advances add up to 0, 5, 59, 60, 65, 70 and 75 s. The first pass looks, the one at 60 s
  // looks because the full minute is over, and the one at 70 s looks only because the game has
  // just connected.
  struct Step {
    std::chrono::seconds advance;
    bool connect;
    int lookups;
  } steps[] = {
      {std::chrono::seconds(0), false, 1},  {std::chrono::seconds(5), false, 1},
      {std::chrono::seconds(54), false, 1}, {std::chrono::seconds(1), false, 2},
      {std::chrono::seconds(5), false, 2},  {std::chrono::seconds(5), true, 3},
      {std::chrono::seconds(5), false, 3},
  };
  // Optional so that the connection can start in the middle of the steps and still be open for the
  // check after the loop.
  std::optional<LogbookConn> c;
  for (const auto& s : steps) {
    advance(s.advance);
    if (s.connect) {
      c.emplace();
      (*c)->hello();
      ASSERT_TRUE((*c)->waitT("cfg"));
    }
    atsShotsTick();
    EXPECT_EQ(lookups, s.lookups) << "after " << s.advance.count() << " s";
  }
  // The folders kept are still listed: a new shot is announced without a lookup.
  env.shot("late.png", env.now * 1000 + 60000);
  // Only 10 s after the last lookup and with the game still connected, so neither reason to look
  // again applies.
  advance(std::chrono::seconds(5));
  atsShotsTick();
  EXPECT_EQ(lookups, 3);
  EXPECT_TRUE((*c)->waitFor([](const json& m) { return m.value("kind", "") == "notify"; }));
}
}  // namespace
}  // namespace ov::ats
