/*
 * Runs normLook over a table of looks: letter case and outer blanks are ignored, and unknown,
 * empty or default names give an empty string.
 */
#include <gtest/gtest.h>
#include "mods/services.h"
namespace ov::mods {
TEST(NormLook, Table) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"golden", "golden"}, {"  Dusk\t", "dusk"}, {"MONO", "mono"}, {"classic", "classic"},
      {"ovblue", ""},       {"OVBLUE", ""},       {"", ""},         {"pink", ""},
      {"gold en", ""},      {"glacier\n", "glacier"}, {"meadow", "meadow"},
  };
  for (auto& c : cases) EXPECT_EQ(normLook(c.in), c.out) << c.in;
}
}  // namespace ov::mods
