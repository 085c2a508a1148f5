/*
 * Checks the message cache against real files in temporary folders: file naming, a save and load
 * round trip with the size limit, damaged input and a save that fails. Each case loads into a new
 * IdRun, as after a restart, so what it finds there can only have come from the file.
 */
#include "hub/message_cache.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "hub/hub_test_util.h"

namespace ov::hub {
namespace {
using platform::testing::EnvGuard;
using platform::testing::TempDir;
using namespace testing;

HubMessage msg(int i, int64_t time) {
  HubMessage m;
  m.id = "m" + std::to_string(i);
  m.from = "p1";
  m.to = "p2";
  m.text = "text " + std::to_string(i);
  m.time = time;
  return m;
}

TEST(MessageCache, FileNames) {
  TempDir tmp;
  EnvGuard env;
  env.set("APPDATA", tmp.path().string());
  EXPECT_EQ(messagesFile("host").filename(), "messages.json");
  // An empty key counts as the host.
  EXPECT_EQ(messagesFile("").filename(), "messages.json");
  EXPECT_EQ(messagesFile("p7").filename(), "messages_p7.json");
  EXPECT_EQ(messagesFile("p7").parent_path(), shell::configDir());
  EXPECT_THROW(messagesFile("../x"), ov::Error);
}

TEST(MessageCache, SurvivesARestartAndKeepsTheNewest2000) {
  TempDir tmp;
  const fs::path f = tmp.path() / "messages.json";
  std::vector<HubMessage> all;
  // 7919 shares no factor with 2500, so the times are 1000 to 3499, each used once. Message 3 gets
  // 1000 + 23757 % 2500 = 2257, late enough to outlive the cut below.
  for (int i = 0; i < 2500; ++i) all.push_back(msg(i, 1000 + (i * 7919) % 2500));  // shuffled times
  all[3].img = "pic";
  all[3].dur = 1.5;
  all[3].unsent = true;
  all[3].upd = 9;
  all[3].replyText = "héllo";
  // The explicit limit of 2500 keeps every message in this first file; the default applies at the
  // later save.
  writeMessagesFile(f, all, 2500);
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms(0600));

  IdRun run;
  loadMessagesFrom(run, f);
  EXPECT_EQ(run.msgs.size(), 2500u);
  EXPECT_EQ(run.lastMsg, 1000 + 2499);
  auto back = runMessages(run);
  auto it = std::find_if(back.begin(), back.end(), [&](const HubMessage& m) { return m.id == "m3"; });
  ASSERT_NE(it, back.end());
  EXPECT_EQ(*it, all[3]);

  saveMessagesTo(run, f);
  auto saved = readMessagesFile(f);
  ASSERT_EQ(saved.size(), 2000u);
  // The 500 dropped messages are those with times 1000 to 1499.
  EXPECT_EQ(saved.front().time, 1500);  // oldest kept
  EXPECT_EQ(saved.back().time, 3499);
  EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end(), [](auto& a, auto& b) { return a.time < b.time; }));
  // Optional keys are left out when empty.
  auto text = *readFile(f);
  EXPECT_EQ(text.find("\"img\":\"\""), std::string::npos);
  // The id comes first because the writer keeps insertion order; sorted keys would put "from"
  // ahead of it.
  EXPECT_NE(text.find("{\"id\":"), std::string::npos);
}

// The cut-short case holds one complete message, which must not be salvaged either.
TEST(MessageCache, DamagedFilesStartEmpty) {
  TempDir tmp;
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"not json", "{{{"},
      {"cut short", R"([{"id":"a","from":"p","to":"q","text":"x","time":1},{"id":"b",)"},
      {"an object", R"({"id":"a"})"},
      {"wrong type", R"([{"id":"a","time":"soon"}])"},
  };
  for (const auto& c : cases) {
    const fs::path f = tmp.path() / "m.json";
    touch(f, c.text);
    IdRun run;
    loadMessagesFrom(run, f);
    EXPECT_TRUE(run.msgs.empty()) << c.name;
    EXPECT_EQ(run.lastMsg, 0) << c.name;
  }
  IdRun run;
  loadMessagesFrom(run, tmp.path() / "missing.json");
  EXPECT_TRUE(run.msgs.empty());
}

TEST(MessageCache, AFailedSaveKeepsTheOldFile) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "ro";
  fs::create_directories(dir);
  const fs::path f = dir / "messages.json";
  writeMessagesFile(f, {msg(1, 5)});
  const std::string before = *readFile(f);
  // Without write permission on the folder no temporary file can be created beside the old one.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  IdRun run;
  {
    std::scoped_lock l(run.mu);
    cacheMessage(run, msg(2, 6));
  }
  // Root ignores permission bits, so the save would succeed there.
  if (::geteuid() != 0) {
    saveMessagesTo(run, f);  // logged, not thrown
    EXPECT_EQ(*readFile(f), before);
  }
  fs::permissions(dir, fs::perms::owner_all);
}

}  // namespace
}  // namespace ov::hub
