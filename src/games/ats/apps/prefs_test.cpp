/*
 * Checks the settings backups on disk and their copy to the Hub, with a clock the test moves by
 * hand. The first test calls atsXPrefs directly and follows one folder through refused saves,
 * pruning and restores. The second goes through the phone's request path with a fake Hub, once
 * signed in and once not.
 */
#include "games/ats/apps/prefs.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include "base/error.h"
#include "games/ats/apps/apps_test_env.h"
#include "games/ats/apps/sharing.h"
#include "games/ats/more_kinds.h"
namespace ov::ats {
namespace {
using nlohmann::json;
using testing::KindsEnv;
using testing::ZoneGuard;

// The kind itself, past its calls per minute.
testing::Answer prefs(const testing::KV& kv) {
  try {
    return {atsXPrefs(testing::fields(kv)), "", true};
  } catch (const Error& e) {
    return {nullptr, e.what(), true};
  }
}

TEST(AtsPrefs, SaveListRestore) {
  // Backup names use local time, so the zone is fixed before any name is compared.
  ZoneGuard tz("UTC");
  KindsEnv env;
  EXPECT_EQ(prefs({{"op", "list"}}).data, (json{{"backups", json::array()}}));
  EXPECT_EQ(prefs({{"op", "restore"}}).error, "that backup isn't there");
  const std::string tooBig = "settings must be a JSON object under 32 KB";
  // The wrapping {"k":" and "} take 8 characters, which makes the text exactly the 32768 bytes
  // allowed.
  std::string exact = "{\"k\":\"" + std::string(32768 - 8, 'a') + "\"}";
  ASSERT_EQ(exact.size(), 32768u);
  // Only the last case is accepted: with its two blanks it is 32770 bytes long, but the limit
  // applies after trimming. Blank text, an array, broken JSON and an oversized object share one
  // error.
  struct Case {
    std::string data, err;
  } cases[] = {
      {"[1,2]", tooBig}, {"   ", tooBig}, {"{\"k\":\"" + std::string(40000, 'a') + "\"}", tooBig},
      {"{oops", tooBig}, {" " + exact + " ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prefs({{"op", "save"}, {"data", c.data}}).error, c.err) << c.data.substr(0, 20);
  EXPECT_EQ(*readFile(atsPrefsDir() / "20231114-221320.json"), exact);

  // Two strays that must not count as backups: a file with the wrong name, and a link whose name
  // is right and would sort as the newest.
  testing::put(atsPrefsDir() / "notes.json", "{}");
  ::symlink("/etc/hostname", (atsPrefsDir() / "20990101-000000.json").c_str());
  // The clock moves first, so the ten saves are named 221321 to 221330. Together with the one at
  // 221320 that makes eleven, and the oldest goes.
  for (int i = 1; i <= 10; ++i) {
    env.now += 1;
    auto a = prefs({{"op", "save"}, {"data", "{\"n\":" + std::to_string(i) + "}"}});
    EXPECT_EQ(a.data["synced"], false);
    EXPECT_FALSE(a.data.contains("syncErr"));
  }
  auto names = atsPrefsList();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.front(), "20231114-221330.json");
  EXPECT_EQ(names.back(), "20231114-221321.json");
  // Pruning only deletes listed names, so the stray file stays.
  EXPECT_TRUE(fs::exists(atsPrefsDir() / "notes.json"));
  EXPECT_FALSE(fs::exists(atsPrefsDir() / "20231114-221320.json"));

  struct Restore {
    std::string name, err;
    json data;
  } restores[] = {
      {"", "", {{"n", 10}}},
      {"20231114-221325.json", "", {{"n", 5}}},
      {"notes.json", "that backup isn't there", nullptr},
      {"../x", "that backup isn't there", nullptr},
      {"20990101-000000.json", "that backup isn't there", nullptr},
  };
  // The empty name finds the tenth save and not the link from 2099; 221325 is the fifth, five
  // seconds after the start.
  for (const auto& r : restores) {
    auto a = prefs({{"op", "restore"}, {"name", r.name}});
    EXPECT_EQ(a.error, r.err) << r.name;
    if (r.err.empty()) EXPECT_EQ(a.data["data"], r.data) << r.name;
  }
  EXPECT_EQ(prefs({{"op", "Save"}}).error, "op: save, list, restore or pull");
  EXPECT_EQ(prefs({}).error, "op: save, list, restore or pull");
}

TEST(AtsPrefs, SyncWithTheHub) {
  {
  KindsEnv env;
  env.ask("atsMoreCfg", {{"prefsSync", "on"}});
  env.hub.on("GET", "/api/ats/prefs", fakehub::Reply::json({{"data", {{"n", 1}}}}));
  auto a = env.ask("atsPrefs", {{"op", "save"}, {"data", "{\"n\":1}"}});
  EXPECT_EQ(a.data["synced"], true);
  auto seen = env.hub.requests("POST", "/api/ats/prefs");
  ASSERT_EQ(seen.size(), 1u);
  // The Hub receives the settings as a JSON object under "data", not as a string.
  EXPECT_EQ(seen[0].json, (json{{"data", {{"n", 1}}}}));
  EXPECT_EQ(env.ask("atsPrefs", {{"op", "pull"}}).data, (json{{"data", {{"n", 1}}}}));
  }
  // Built after the block above has ended the signed-in environment. Saving still succeeds here:
  // the backup name is given and the Hub's refusal appears only in "syncErr".
  KindsEnv signedOut(false);
  signedOut.ask("atsMoreCfg", {{"prefsSync", "on"}});
  auto a = signedOut.ask("atsPrefs", {{"op", "save"}, {"data", "{}"}});
  // The name depends on the clock, so it is taken from the answer itself; the comparison is about
  // the other keys and that there are no more.
  EXPECT_EQ(a.data, (json{{"backup", a.data["backup"]},
                          {"synced", false},
                          {"syncErr", "sign in to a Ostrevane Hub in Ostrevane Vorn first"}}));
  EXPECT_EQ(signedOut.hub.requests().size(), 0u);
}
}  // namespace
}  // namespace ov::ats
