// The material sheet set: the recipes, the encoding of one painted sheet, and the
// shared files, painted once per process two sheets at a time (or read from the tests'
// memo, see sheet_memo.h).
#include <algorithm>
#include <fmt/format.h>
#include <mutex>

#include "world/tile/buildings/sheets.h"
#include "world/tile/buildings/textures/material_painters.h"
#include "world/tile/ground/sheets.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/texture_rows.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {

namespace {
constexpr const char* kRoofKinds[] = {"gravel", "epdm", "tpo", "silver"};
struct CityNormal {
  const char* sheet;
  double s;
};
constexpr CityNormal kCityNormals[] = {{"bld3_cityA", 2}, {"bld3_cityB", 1}, {"bld3_cityG", 1}, {"bld3_cityC", 2}};
constexpr double kSlopeLimit = 2.5;
}  // namespace

std::vector<wm3Sheet> wm3OwnSheets(int n) {
  n = std::max(n, 1);
  std::vector<wm3Sheet> v;
  v.push_back({"m3_asph_a", [n] { return m3AsphaltQ(true, n); }, 2, 3 * n, 0.003});
  v.push_back({"m3_asph_b", [n] { return m3AsphaltQ(false, n); }, 2, 3 * n, 0.003});
  v.push_back({"m3_walk", [n] { return m3WalkQ(false, n); }, 2, 4 * n, 0.003});
  v.push_back({"m3_walkc", [n] { return m3WalkQ(true, n); }, 2, 4 * n, 0.003});
  v.push_back({"m3_paintw", [n] { return m3PaintQ(false, n); }, 4, 2 * n, 0.001});
  v.push_back({"m3_painty", [n] { return m3PaintQ(true, n); }, 4, 2 * n, 0.001});
  for (const char* k : kRoofKinds)
    v.push_back({std::string("m3_roof_") + k, [n, k] { return m3RoofQ(k, n); }, 2, 3 * n, 0.004});
  return v;
}

std::vector<wm3Sheet> wm3SheetList() {
  std::vector<wm3Sheet> v = wm3OwnSheets(1);
  for (auto& g : wg3SheetList()) v.push_back(std::move(g));
  return v;
}

bool wm3IsWet(const std::string& name) {
  return name == "m3_asph_a" || name == "m3_asph_b" || name == "m3_walk" || name == "m3_walkc" ||
         name == "m3_paintw" || name == "m3_painty";
}

wtFiles wm3Encode(const wm3Sheet& recipe, const m3Map& m) {
  wtFiles files = m.encode(recipe.name, recipe.gf, recipe.cavR, recipe.cavD, kSlopeLimit);
  if (wm3IsWet(recipe.name))
    for (auto& [k, v] : m.encodeWet(recipe.name, recipe.gf, recipe.cavR)) files[k] = std::move(v);
  return files;
}

namespace {
// Paints and encodes every shared material sheet, two at a time (one on one worker), the
// painters and encoders spreading their own rows over further workers: each sheet's files
// go to sink as soon as it is encoded, so the group holds at most two sheets at once.
void wm3PaintShared(const wl3SheetSink& sink) {
  const std::vector<wm3Sheet> list = wm3SheetList();
  const size_t jobs = list.size() + std::size(kCityNormals);
  wl3PaintEach(jobs, 2, [&](size_t i, const wl3SheetSink& put) {
    wtFiles files;
    if (i < list.size()) {
      files = wm3Encode(list[i], list[i].make());
    } else {
      const CityNormal& c = kCityNormals[i - list.size()];
      files[std::string(c.sheet) + "_n"] = encodeDDSBC5(wtStoredRows(wtTex::painterSheet, ctNormalSheetS(c.sheet, c.s)));
    }
    while (!files.empty()) {
      auto node = files.extract(files.begin());
      put({std::move(node.key()), std::move(node.mapped()), std::nullopt});
    }
  }, sink);
}
}  // namespace

wtFiles wm3SharedFiles() {
  const std::vector<wm3Sheet> list = wm3SheetList();
  // What the memo of the tests is keyed by besides the build: every recipe's settings.
  std::string recipe;
  for (const auto& r : list) recipe += fmt::format("{} {} {} {:.17g}\n", r.name, r.gf, r.cavR, r.cavD);
  for (const auto& c : kCityNormals) recipe += fmt::format("{}_n {:.17g}\n", c.sheet, c.s);
  return wtSheetMemo("material", recipe, [] {
    wtFiles all;  // by name: the bytes do not depend on which sheet ends first
    wm3PaintShared([&](wl3FinishedSheet&& s) { all[s.name] = std::move(s.bytes); });
    return all;
  });
}

std::vector<std::string> wm3AddShared(wtFiles& files) {
  std::vector<std::string> keys;
  for (auto& [k, v] : wm3SharedFiles()) {
    files[k] = std::move(v);
    keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> wm3AddShared(wtFiles& files, const wl3SheetSink& sink) {
  if (!sink) return wm3AddShared(files);
  std::vector<std::string> keys;
  wm3PaintShared([&](wl3FinishedSheet&& s) {
    keys.push_back(s.name);
    sink(std::move(s));
  });
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace ov::tile
