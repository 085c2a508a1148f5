// The grass line of tile.xml, the cover sheet names, the placeholder clean-up and the
// small placeholder textures of the ground sheets.
#include <algorithm>
#include <cmath>
#include <functional>
#include <fmt/format.h>

#include "world/tile/ground/cover.h"
#include "world/tile/ground/ground_sheets.h"
#include "world/tile/ground/sheets.h"
#include "world/tile/ground/paved.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// Writes the tile's grass as run lengths and looks after the eleven ground cover sheets.
// wg3GrassLine samples the ground cell by cell and hands the test to wg3GrassRuns, which encodes
// any such grid. The class number ties the rest together: it indexes the sheet names and the
// target colours, so the two tables must keep the same order. wg3SheetOf turns a placeholder's
// name into its sheet, and wg3DropUnused relies on it to tell which unused materials may go.
const char* const kCoverSheets[kG3Classes] = {"",         "m3_lawn_a", "m3_lawn_b", "m3_lawn_p", "m3_lawn_s", "m3_soil",
                                         "m3_gravel", "m3_rock",   "m3_rockr",  "m3_scree",  "m3_rockf",  "m3_rockrf"};
const double kSheetTargets[kG3Classes][3] = {{0, 0, 0},       {86, 95, 61},    {100, 100, 67},  {82, 93, 59},
                                        {78, 83, 55},    {110, 95, 74},   {142, 135, 121}, {120, 116, 110},
                                        {158, 102, 74},  {142, 136, 126}, {120, 116, 110}, {158, 102, 74}};

bool grassLineSample(const wg3Ground& wg, double x, double z) {
  // Only the lawn classes 1 to 4 count, and a point within 0.4 of paving is refused. Where there
  // is no paving data, that test is skipped.
  const size_t k = wg.at(x, z);
  const int c = wg.cls[k];
  return c >= 1 && c <= 4 && wg.rd[k] > 0.75 && wg.mask[k] == 0 && !(wg.pv && wg.pv->near(x, z, 0.4));
}
}  // namespace

std::string wg3GrassRuns(double size, double cell, const std::function<bool(double, double)>& grass) {
  const double nc = cell > 0 ? std::ceil(size / cell) : 0;
  // The stages end before this on tiles past 20 km; keep the row count bounded anyway.
  const int64_t n = (nc > 0 && nc <= 20000) ? int64_t(nc) : 0;
  std::vector<std::string> rows(static_cast<size_t>(n));
  // Each z fills only its own string, so the order in which rows are worked does not matter; they
  // are joined in sequence afterwards.
  m3Par(0, n, [&](int64_t z) {
    std::string& row = rows[size_t(z)];
    bool on = false;
    int64_t count = 0;
    const double cz = (double(z) + 0.5) * cell;
    for (int64_t x = 0; x < n; ++x) {
      const double cx = (double(x) + 0.5) * cell;
      // The last cell may stick out past the tile. For size 10.4 and cell 1 there are 11 cells,
      // and the last, centred at 10.5, counts as bare.
      const bool g = cx < size && cz < size && grass(cx, cz);
      if (g == on) {
        ++count;
      } else {
        // Runs alternate, starting with bare ground. Bare, grass, grass, bare gives "1,2"; a row
        // that opens with two grass cells gives "0,2".
        row += (row.empty() ? "" : ",") + std::to_string(count);
        on = g, count = 1;
      }
    }
    // A closing bare run is left out, so a row without grass is an empty string.
    if (on) row += (row.empty() ? "" : ",") + std::to_string(count);
  });
  std::string r;
  for (int64_t z = 0; z < n; ++z) {
    if (z) r += ';';
    r += rows[size_t(z)];
  }
  return fmt::format("  <grass cell=\"{:.2f}\" n=\"{}\" r=\"{}\"/>", cell, n, r);
}

std::string wg3GrassLine(const wg3Ground& wg) {
  static const double kGrassOff[5][2] = {{0, 0}, {-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  return wg3GrassRuns(wg.S > 0 ? wg.size : 0, 1, [&](double cx, double cz) {
    bool g = true;
    // Tests the centre and four points 0.49 out on each axis, just inside the corners of the cell
    // of size 1. One failure makes the cell bare, so grass stops short of edges.
    for (int s = 0; g && s < 5; ++s) g = grassLineSample(wg, cx + 0.98 * kGrassOff[s][0], cz + 0.98 * kGrassOff[s][1]);
    return g;
  });
}

std::string wg3SheetOf(const std::string& name) {
  static const std::string kPre = "lawn3_";
  if (name.size() <= kPre.size() || name.compare(0, kPre.size(), kPre) != 0) return "";
  std::string_view rest(name);
  rest.remove_prefix(kPre.size());
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
  // At most 12 digits, so stoll cannot overflow. "lawn3_+03" gives class 3, while "lawn3_-3" and
  // "lawn3_12" give an empty string.
  if (rest.empty() || rest.size() > 12 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "";
  int64_t v = std::stoll(std::string(rest));
  if (name[kPre.size()] == '-') v = -v;
  if (v < 1 || v > 11) return "";
  return kCoverSheets[v];
}

std::vector<wm3Sheet> wg3SheetList() {
  std::vector<wm3Sheet> v;
  for (int i = 1; i <= 11; i++) v.push_back({kCoverSheets[i], [i] { return m3Grass(i); }, 4, 2, 0.004});
  return v;
}

std::pair<std::vector<wsMaterial>, std::vector<wsNode>> wg3DropUnused(std::vector<wsMaterial> mats,
                                                                      std::vector<wsNode> nodes) {
  std::vector<bool> used(mats.size(), false);
  for (const auto& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < mats.size()) used[size_t(n.Material)] = true;
  std::vector<int64_t> remap(mats.size(), -1);
  std::vector<wsMaterial> kept;
  for (size_t i = 0; i < mats.size(); ++i) {
    std::string file = mats[i].Texture;
    if (auto s = file.find_last_of("/\\"); s != std::string::npos) file = file.substr(s + 1);
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".dds") == 0) file.resize(file.size() - 4);
    // Only unused placeholders go; other materials stay even when no node uses them. Dropping
    // index 1 of three moves nodes from material 2 to 1. A node's own material is marked used, so
    // it never maps to -1.
    if (!used[i] && !wg3SheetOf(file).empty()) continue;
    remap[i] = int64_t(kept.size());
    kept.push_back(std::move(mats[i]));
  }
  if (kept.size() == mats.size()) return {std::move(kept), std::move(nodes)};
  for (auto& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < remap.size()) n.Material = remap[size_t(n.Material)];
  return {std::move(kept), std::move(nodes)};
}

w3RGB wg3SheetTarget(int i) {
  // Class 0 has no sheet and gets the default colour, like any number out of range.
  if (i < 1 || i >= kG3Classes) return {};
  return {kSheetTargets[i][0], kSheetTargets[i][1], kSheetTargets[i][2]};
}

ddsImage wg3SmallTexture(int i) {
  i = std::clamp(i, 0, kG3Classes - 1);
  ddsImage o(128, 128);
  for (int py = 0; py < 128; ++py)
    for (int px = 0; px < 128; ++px) {
      const double n = w3Fbm(6, 6, 3, 170 + i, double(px) / 128, double(py) / 128);
      const double g = wtNoise(px, py, 160 + i) - 0.5;
      // For n between 0 and 1, this varies the brightness by up to 8 percent either way around the
      // target colour.
      const double k = 1 + 0.16 * (n - 0.5);
      uint8_t* q = o.at(px, py);
      q[0] = clampU8(kSheetTargets[i][0] * k + 12 * g);
      q[1] = clampU8(kSheetTargets[i][1] * k + 14 * g);
      q[2] = clampU8(kSheetTargets[i][2] * k + 8 * g);
      q[3] = 255;
    }
  return o;
}

}  // namespace ov::tile
