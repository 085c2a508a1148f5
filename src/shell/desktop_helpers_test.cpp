/*
 * Checks the text cutting, the one-note rule, the trash and the free-space call. The note tests
 * drive a NoteSlot with a clock they move by hand, so twelve seconds pass without sleeping, and
 * call waitIdle before they look at what was shown. One test sends notes through a mock
 * notification service and skips itself when no private bus can be started.
 */
#include "shell/desktop_helpers.h"
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include "base/error.h"
#include "platform/dbus_test_util.h"
#include "platform/desktop_linux.h"
#include "shell/shell_test_env.h"
namespace ov::shell {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(CutUTF16, Table) {
  // The limit counts UTF-16 units, not bytes: 62 letters and an é are 64 bytes but 63 units, so in
  // that row only the b is cut.
  struct Case {
    std::string in;
    size_t units;
    std::optional<std::string> out;
  } cases[] = {
      {std::string(70, 't'), 63, std::string(63, 't')},
      {std::string(300, 'x'), 255, std::string(255, 'x')},
      {std::string(63, 't'), 63, std::string(63, 't')},
      {std::string(62, 'a') + "\xF0\x9F\x98\x80", 63, std::string(62, 'a')},  // the pair would not fit
      {std::string(61, 'a') + "\xF0\x9F\x98\x80", 63, std::string(61, 'a') + "\xF0\x9F\x98\x80"},
      {std::string(62, 'a') + "\xC3\xA9" "b", 63, std::string(62, 'a') + "\xC3\xA9"},
      {std::string("ti\0tle", 6), 63, std::nullopt},
      {"", 63, std::string()},
      {"a\xFF", 63, std::string("a\xEF\xBF\xBD")},
  };
  for (const auto& c : cases) EXPECT_EQ(cutUTF16(c.in, c.units), c.out) << c.in;
}

// The show callback runs on the slot's detached thread and writes into this fixture, so a test
// must call waitIdle after its last offer, before the fixture is destroyed.
struct Notes : ::testing::Test {
  Clock::time_point now{};
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> shown;
  bool works = true;
  NoteSlot slot{[this](const std::string& t, const std::string& x) {
                  std::scoped_lock l(mu);
                  shown.emplace_back(t, x);
                  return works;
                },
                [this] { return now; }};
};

TEST_F(Notes, OneAtATimeFor12Seconds) {
  EXPECT_TRUE(slot.offer("first", "a"));
  now += 1s;
  // Refused whether or not the first show has returned: either busy is still set or 1 s lies
  // before the end time of 12 s.
  EXPECT_FALSE(slot.offer("second", "b"));
  slot.waitIdle();
  now += 10s;  // 11 s after the first
  // waitIdle has cleared busy, so only the end time can refuse this one.
  EXPECT_FALSE(slot.offer("third", "c"));
  now += 2s;  // 13 s
  EXPECT_TRUE(slot.offer("fourth", "d"));
  slot.waitIdle();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].first, "first");
  EXPECT_EQ(shown[1].first, "fourth");
}

TEST_F(Notes, AFailedNoteFreesTheSlotAtOnce) {
  works = false;
  // True means the note was taken and a thread started, not that it was shown; show's own failure
  // comes later.
  EXPECT_TRUE(slot.offer("lost", ""));
  slot.waitIdle();
  // The callback reads works on the other thread, so it changes only after waitIdle.
  works = true;
  now += 1s;
  EXPECT_TRUE(slot.offer("next", ""));
  slot.waitIdle();
  // The callback records a note before it returns works, so the failed one counts too.
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(Notes, FieldsAreCut) {
  slot.offer(std::string(70, 't'), std::string(300, 'x'));
  slot.waitIdle();
  now += 13s;
  // The length of 9 keeps the NUL and what follows; without it the string would end at "nul" and
  // be shown as a normal title.
  slot.offer(std::string("nul\0title", 9), "text");
  slot.waitIdle();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::make_pair(std::string(63, 't'), std::string(255, 'x')));
  EXPECT_EQ(shown[1], std::make_pair(std::string(), std::string("text")));
}

// The same rules against the desktop's notification service.
TEST(NotesOnTheBus, TwoNotesASecondApartMakeOneNotify) {
  platform::testing::NotifyMock mock;
  if (!mock.ready()) GTEST_SKIP() << "no private session bus (dbus-daemon, python3-dbusmock)";
  Clock::time_point now{};
  NoteSlot slot(platform::notifySend, [&] { return now; });
  slot.offer("Saved", "Your farm was saved");
  now += 1s;
  slot.offer("Dropped", "never shown");
  slot.waitIdle();
  now += 12s;
  slot.offer(std::string("x\0y", 3), "empty title");
  slot.waitIdle();
  auto calls = mock.notifies();
  ASSERT_EQ(calls.size(), 2u);
  // rfind from position 0 that returns 0 is a prefix test, so the arguments after the text are not
  // checked.
  EXPECT_EQ(calls[0].rfind(R"(Notify "Ostrevane Vorn" 0 "" "Saved" "Your farm was saved")", 0), 0u) << calls[0];
  // The empty title reaches the service as a single space.
  EXPECT_EQ(calls[1].rfind(R"(Notify "Ostrevane Vorn" 0 "" " " "empty title")", 0), 0u) << calls[1];
}

TEST(RecycleFiles, ErrorsAndEmptyList) {
  testing::ShellEnv env;
  env.fake.createFolders();
  recycleFiles({});  // nothing to do, no trash made
  EXPECT_FALSE(fs::exists(env.fake.knownFolder(platform::Folder::Data) / "Trash"));
  fs::path f = env.dir.path() / "f.txt";
  std::ofstream(f) << "x";
  try {
    recycleFiles({f, env.dir.path() / "missing"});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "the Recycle Bin didn't take the files");
  }
  // One bad path makes the call throw, yet the good file has already gone to the trash: an error
  // does not mean that nothing moved.
  EXPECT_FALSE(fs::exists(f));
  EXPECT_TRUE(fs::exists(env.fake.knownFolder(platform::Folder::Data) / "Trash" / "files" / "f.txt"));
  // A path holding NUL is refused before any other moves.
  std::ofstream(f) << "y";
  try {
    recycleFiles({f, fs::path(std::string("a\0b", 3))});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), std::strerror(EINVAL));
  }
  EXPECT_TRUE(fs::exists(f));
}

TEST(DiskFree, MissingPathFails) {
  EXPECT_GT(diskFree("/"), 0u);
  EXPECT_THROW(diskFree("/no/such/path/here"), Error);
}
}  // namespace
}  // namespace ov::shell
