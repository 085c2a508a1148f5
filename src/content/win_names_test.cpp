/*
 * Runs a table of names through gyWinBadName, setting device names beside near misses.
 */
#include "content/win_names.h"

#include <gtest/gtest.h>
namespace ov::content {
namespace {
TEST(WinBadName, Table) {
  // "com10" and "nul2" are a device name plus one character, and ".hidden" has nothing before its
  // first ".", yet all three are allowed.
  struct Case {
    const char* name;
    bool bad;
  } cases[] = {
      {"", true},          {"name.", true},     {"name ", true},      {"con", true},       {"CON.txt", true},
      {"Aux .xml", true},  {"conin$", true},    {"CONOUT$.log", true}, {"com1", true},      {"LPT9.zip", true},
      {"COM0", true},      {"com10", false},    {"COMX", false},       {"console", false},  {"Roleplay", false},
      {"my mods_2", false}, {"nul2", false},     {".hidden", false},
  };
  for (const auto& c : cases) EXPECT_EQ(gyWinBadName(c.name), c.bad) << '"' << c.name << '"';
}
}  // namespace
}  // namespace ov::content
