/*
 * Checks readShellTables with a map in place of the environment, then the process-wide table
 * against a later change of a real variable. The first test never touches the shared table, so the
 * order of the two doesn't matter.
 */
#include "shell/tables.h"
#include <gtest/gtest.h>
#include <map>
#include "platform/test_env.h"
namespace ov::shell {
namespace {
TEST(ShellTables, EnvironmentOrDefaults) {
  struct Case {
    std::map<std::string, std::string> env;
    // Filled by position below, in the order of the ShellTables fields. All are strings, so
    // reordered fields would still compile and show up only as failed comparisons.
    ShellTables want;
  } cases[] = {
      {{}, {kDefaultListenAddr, kDefaultNWS, kDefaultRadar, kDefaultClaude, kDefaultOpenAI, kDefaultArchive,
            kDefaultPodSearch, kDefaultLibriVox, kDefaultGeocode}},
      {{{"DADERURURARIZ_ADDR", ""}, {"DADERURURARIZ_CLAUDE", ""}, {"DADERURURARIZ_PODSEARCH", ""}},
       {kDefaultListenAddr, kDefaultNWS, kDefaultRadar, kDefaultClaude, kDefaultOpenAI, kDefaultArchive,
        kDefaultPodSearch, kDefaultLibriVox, kDefaultGeocode}},
      {{{"DADERURURARIZ_ADDR", "127.0.0.1:5000"}, {"DADERURURARIZ_NWS", "http://127.0.0.1:9/nws"},
        {"DADERURURARIZ_RADAR", "http://127.0.0.1:9/r/"}, {"DADERURURARIZ_CLAUDE", "http://127.0.0.1:9/c"},
        {"DADERURURARIZ_OPENAI", "http://127.0.0.1:9/o"}, {"DADERURURARIZ_ARCHIVE", "http://127.0.0.1:9/a"},
        {"DADERURURARIZ_PODSEARCH", "http://127.0.0.1:9/p"}, {"DADERURURARIZ_LIBRIVOX", "http://127.0.0.1:9/l"},
        {"DADERURURARIZ_GEOCODE", "http://127.0.0.1:9/g"}},
       {"127.0.0.1:5000", "http://127.0.0.1:9/nws", "http://127.0.0.1:9/r/", "http://127.0.0.1:9/c", "http://127.0.0.1:9/o",
        "http://127.0.0.1:9/a", "http://127.0.0.1:9/p", "http://127.0.0.1:9/l", "http://127.0.0.1:9/g"}},
  };
  for (const auto& c : cases) {
    // Gives null for a name the map lacks and a pointer to "" for one set to nothing. The pointer
    // leads into c.env, which outlives the call.
    ShellTables t = readShellTables([&](const char* n) -> const char* {
      auto it = c.env.find(n);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    // The last case gives each field a value of its own, so two swapped variables can't pass.
    EXPECT_EQ(t.listenAddr, c.want.listenAddr);
    EXPECT_EQ(t.nwsBase, c.want.nwsBase);
    EXPECT_EQ(t.radarBase, c.want.radarBase);
    EXPECT_EQ(t.claudeBase, c.want.claudeBase);
    EXPECT_EQ(t.openaiBase, c.want.openaiBase);
    EXPECT_EQ(t.archiveBase, c.want.archiveBase);
    EXPECT_EQ(t.podSearchBase, c.want.podSearchBase);
    EXPECT_EQ(t.librivoxBase, c.want.librivoxBase);
    EXPECT_EQ(t.geocodeBase, c.want.geocodeBase);
  }
}

TEST(ShellTables, BuiltOnceAndFixed) {
  // Has to come before the variable changes, as this call may be the one that builds the table. It
  // is a copy, since a reference would compare the string with itself.
  const std::string first = listenAddr();
  platform::testing::EnvGuard env;
  env.set("DADERURURARIZ_ADDR", "127.0.0.1:1");
  EXPECT_EQ(listenAddr(), first);
  EXPECT_EQ(&shellTables(), &shellTables());
}
}  // namespace
}  // namespace ov::shell
