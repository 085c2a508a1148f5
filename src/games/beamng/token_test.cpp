#include "games/beamng/token.h"

#include <gtest/gtest.h>
#include "games/beamng/beam_test_env.h"
#include "games/beamng/services.h"

namespace ov::beamng {
namespace {
using testing::BeamEnv;
using testing::put;

fs::perms modeOf(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }
constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;

TEST(BeamToken, MadeOnceKeptAcrossRunsAndBadFilesReplaced) {
  BeamEnv env;
  std::string t = beamToken();
  EXPECT_TRUE(validBeamToken(t)) << t;
  EXPECT_EQ(*readFile(beamTokenFile()), t + "\n");
  EXPECT_EQ(modeOf(beamTokenFile()), kPrivate);
  forgetBeamToken();
  EXPECT_EQ(beamToken(), t);  // the file is read back

  std::string upper(64, 'A');
  for (const std::string& bad : {upper, std::string(63, 'a'), std::string("zz"), std::string(64, '0') + "0"}) {
    put(beamTokenFile(), bad + "\n");
    forgetBeamToken();
    std::string fresh = beamToken();
    EXPECT_TRUE(validBeamToken(fresh));
    EXPECT_NE(fresh, bad);
    EXPECT_EQ(*readFile(beamTokenFile()), fresh + "\n");
  }
  put(beamTokenFile(), "  " + std::string(64, 'b') + " \r\n");
  forgetBeamToken();
  EXPECT_EQ(beamToken(), std::string(64, 'b'));
}

TEST(BeamToken, SameSecretComparesWholeTexts) {
  EXPECT_TRUE(sameSecret("abc", "abc"));
  EXPECT_FALSE(sameSecret("abc", "abd"));
  EXPECT_FALSE(sameSecret("abc", "ab"));
  EXPECT_FALSE(sameSecret("", "a"));
  EXPECT_NE(newBeamToken(), newBeamToken());
}

TEST(WriteBeamTokens, WritesEachFolderOnceRecordsFailuresAndStartsOverAfterReset) {
  BeamEnv env;
  auto good = env.userFolder("good", {"current/settings"}) / "current";
  auto current = env.userFolder("current_ok", {"settings"});
  auto broken = env.userFolder("broken", {"mods"});
  // A folder where the token file should be: the write fails.
  fs::create_directories(broken / "settings" / "ovphone" / "token.txt");
  shell::Config c;
  c.BeamFolder = good.parent_path().string();
  resetBeamDirsCache();
  // Three folders through the configured one and the ini of the local folder.
  put(env.local() / "BeamNG" / "BeamNG.drive.ini", "userFolder=" + current.string() + "\n");
  put(env.local() / "BeamNG.drive" / "BeamNG.drive.ini", "userFolder=" + broken.string() + "\n");
  std::string t = beamToken();
  put(current / "settings" / "ovphone" / "token.txt", t + "\n");  // current with a line end

  writeBeamTokens(c);
  fs::path goodFile = good / "settings" / "ovphone" / "token.txt";
  EXPECT_EQ(*readFile(goodFile), t);  // no line end
  EXPECT_EQ(modeOf(goodFile), kPrivate);
  EXPECT_EQ(*readFile(current / "settings" / "ovphone" / "token.txt"), t + "\n");  // left alone
  auto writes = beamTokenWrites();
  EXPECT_EQ(writes, (std::map<std::string, bool>{{good.string(), true}, {current.string(), true}, {broken.string(), false}}));
  auto log = env.lastLog(2);
  EXPECT_EQ(log[0], "BeamNG: token written to " + goodFile.string());
  EXPECT_EQ(log[1].rfind("BeamNG: cannot write " + (broken / "settings/ovphone/token.txt").string() + ": ", 0), 0u) << log[1];

  // A second pass writes nothing new and logs only the folder that still fails.
  writeBeamTokens(c);
  log = env.lastLog(2);
  EXPECT_EQ(log[0].rfind("BeamNG: cannot write", 0), 0u);
  EXPECT_EQ(log[1].rfind("BeamNG: cannot write", 0), 0u);

  // A reset: a new token, an empty map, then every file rewritten.
  std::string t2 = resetBeamToken();
  EXPECT_NE(t2, t);
  EXPECT_TRUE(beamTokenWrites().empty());
  EXPECT_EQ(*readFile(beamTokenFile()), t2 + "\n");
  writeBeamTokens(c);
  EXPECT_EQ(*readFile(goodFile), t2);
  EXPECT_EQ(*readFile(current / "settings" / "ovphone" / "token.txt"), t2);
  EXPECT_EQ(beamTokenWrites().size(), 3u);
}
}  // namespace
}  // namespace ov::beamng
