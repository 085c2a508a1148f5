/*
 * Runs a table of mesh names through gbNightBase, pairing accepted layers with near misses: no
 * ending, no base, an unknown base, wrong case, and a doubled ending, where "windowsLit_gb_gb"
 * loses one "_gb" and the remaining "windowsLit_gb" is not listed.
 */
#include "world/tile/kit/night_base.h"

#include <gtest/gtest.h>

namespace ov::tile {
namespace {

TEST(GbNightBase, Table) {
  struct Case {
    const char* name;
    const char* base;
    bool ok;
  } cases[] = {
      {"windowsLit_gb", "windowsLit", true}, {"lampsLit_gb", "lampsLit", true},   {"windowsLitC22_gb", "windowsLitC22", true},
      {"wetStreaks_gb", "wetStreaks", true}, {"pumpkins_gb", "pumpkins", true},   {"_gb", "", false},
      {"windowsLit", "", false},             {"windowsLit_gb_gb", "", false},     {"WindowsLit_gb", "", false},
      {"roof_gb", "", false},                {"windowsLit_GB", "", false},        {"", "", false},
  };
  for (auto& c : cases) {
    auto [base, ok] = gbNightBase(c.name);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(base, c.base) << c.name;
  }
}

}  // namespace
}  // namespace ov::tile
