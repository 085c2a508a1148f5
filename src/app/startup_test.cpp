/*
 * Checks the start-up helpers that decide without a server of their own: version order, flag
 * parsing, the start-up script's path and the probe for a running copy. The first two run through
 * tables of cases.
 */
#include "app/startup.h"
#include <gtest/gtest.h>
#include "shell/shell_test_env.h"
namespace ov::app {
namespace {
TEST(NewerVersion, Table) {
  // The 20-digit part exceeds partValue's 18-digit limit and counts 0, so it loses to 1; in "3..5"
  // the empty middle part is 0, and 5 > 4 decides.
  struct Case { const char* a; const char* b; bool newer; } cases[] = {
      {"3.43.10", "3.43.4", true}, {"3.43.4", "3.43.10", false}, {"3.43", "3.43.0", false},
      {"3.43.0", "3.43", false},   {"3.43.4", "", true},         {"", "", false},
      {" 3.44 ", "3.43.9", true},  {"3.43.x", "3.43.0", false},  {"3.43.1", "3.43.x", true},
      {"4", "3.99.99", true},      {"3.43.4", "3.43.4", false},  {"3.43.4.1", "3.43.4", true},
      {"3..5", "3.0.4", true},     {"99999999999999999999", "1", false},
  };
  for (auto& c : cases) EXPECT_EQ(newerVersion(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(StartMode, Flags) {
  using V = std::vector<std::string>;
  // The last row yields no flags because matching is whole and case-sensitive.
  struct Case { V args; StartMode want; } cases[] = {
      {{}, {}},
      {{"--background"}, {.background = true}},
      {{"-b"}, {.background = true}},
      {{"--world"}, {.background = true, .world = true}},
      {{"--launch-game"}, {.background = true, .launch = true}},
      {{"--world", "--launch-game"}, {.background = true, .world = true, .launch = true}},
      {{"--after-update", "--Background", "-B", "background"}, {}},
  };
  for (auto& c : cases) EXPECT_EQ(parseStartMode(c.args), c.want) << ::testing::PrintToString(c.args);
}

TEST(StartupFile, FollowsAppData) {
  shell::testing::ShellEnv env;
  EXPECT_EQ(startupFile(), env.appData() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" /
                               "DaderururAriz.cmd");
  // startupFile reads APPDATA on each call, so this change takes effect at once.
  env.env.set("APPDATA", "");
  EXPECT_EQ(startupFile(), std::filesystem::path());
}

// takeOverOlderVorn sends no stop request when it gets this "".
TEST(RunningVornVersion, NothingListeningIsNotOurs) {
  // Port 1 on loopback is closed on any sane test machine.
  EXPECT_EQ(runningVornVersion("http://127.0.0.1:1/"), "");
}
}  // namespace
}  // namespace ov::app
