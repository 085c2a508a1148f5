// Where the tile pictures ask the program for each fixture tile of
// tests/fixtures/tile/input: one column each along a temperate lowland row (lat 48), where
// the climate leaves the ground green and the water open, as the fixtures themselves lie;
// the columns in the order of the fixtures' names. Tests that measure a fixture as the
// program builds it build it there.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tileview {

struct FixturePlace {
  int64_t z = 15, x = 0, y = 11390;
  double mpu = 0.25;
};

// The fixture tiles' names (their files without ".json"), sorted.
inline std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  const std::filesystem::path inputs = std::filesystem::path(OV_SOURCE_DIR) / "tests/fixtures/tile/input";
  for (const auto& e : std::filesystem::directory_iterator(inputs))
    if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline constexpr int64_t kFirstFixtureColumn = 17200;

// The place of the fixture of that name (its column after the last one when there is none).
inline FixturePlace fixturePlace(const std::string& name) {
  const auto names = fixtureNames();
  FixturePlace p;
  p.x = kFirstFixtureColumn + int64_t(std::lower_bound(names.begin(), names.end(), name) - names.begin());
  return p;
}

}  // namespace tileview
