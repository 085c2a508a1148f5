// Painting the city facade sheets: one job per sheet, one per band inside it, the rows
// of a band spread over the tile workers. Every pixel is a pure function of its kind and
// position and each is written by exactly one job, so the bytes never depend on the
// number of workers.
#include "world/tile/buildings/city/sheets/city_sheets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/sheets/facade_painters.h"
#include "world/tile/buildings/city/sheets/facade_relief.h"
#include "world/tile/buildings/material_ops.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/image_kit.h"
#include "world/tile/sheet_memo.h"
#include "world/tile/work_pool.h"
namespace ov::tile {

namespace {
constexpr std::array<const char*, 4> kCtSheetNames = {"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC"};

// The eight pictures are encoded with the shared set (stored upside down, like the
// other building sheets); registered before any tile is built.
[[maybe_unused]] const bool kCtSheetsRegistered = [] {
  for (const char* n : kCtSheetNames) {
    wl3ExtraSheetAdd(n);
    wl3ExtraSheetAdd(std::string(n) + "_g");
  }
  return true;
}();

bool ctIsSheet(const std::string& name) {
  for (const char* n : kCtSheetNames)
    if (name == n) return true;
  return false;
}
}  // namespace

std::array<uint8_t, 4> ctSheetPixel(const ctPix& p) {
  const w3RGB c = p.glass ? w3Mix(0.5, p.c, {34, 42, 50}) : p.c;
  return {clampU8(c.r), clampU8(c.g), clampU8(c.b), uint8_t(p.glass ? 140 : 255)};
}

void ctDrawBandQ(int64_t kind, wtPictures& t, double s) {
  if (kind < 0 || kind >= kCtKinds) return;
  const std::string name(ctSheetName(ctSheetOf(kind)));
  const auto it = t.find(name), ig = t.find(name + "_g");
  if (it == t.end() || ig == t.end()) return;
  wtPicture& P = it->second;
  wtPicture& G = ig->second;
  const ctKind& K = ctKindOf(kind);
  const int64_t n = w3FloorI(double(ctBandRows(kind)) * s), row0 = ctBandOf(kind) * n;
  const double R = double(ctFloorRows(kind)) * s, F = double(ctFloorsPerBand(kind)), C = F * K.fh;
  const double margin = 16 * s, perMetre = 64 * s;
  m3Par(0, n, [&](int64_t i) {
    const int64_t y = row0 + i;
    if (y >= P.H) return;
    const double t = (margin + R * F - (double(i) + 0.5)) / R;
    double v = std::fmod(t * K.fh, C);
    v = std::fmod(v + C, C);
    const bool evenRow = i % 2 == 0 && y / 2 < G.H;
    for (int j = 0; j < P.W; j++) {
      const double u = (j + 0.5) / perMetre;
      const ctPix c = ctPaint(kind, u, v);
      const std::array<uint8_t, 4> q = ctSheetPixel(c);
      std::copy(q.begin(), q.end(), P.at(j, int(y)));
      if (evenRow && j % 2 == 0 && j / 2 < G.W) {
        uint8_t* g = G.at(j / 2, int(y / 2));
        g[0] = clampU8(c.s * 255), g[1] = clampU8(ctRelief(kind, u, v).ao * 255), g[2] = clampU8(c.m * 255), g[3] = 255;
      }
    }
  });
}

wtPictures ctSheetQ(const std::string& sheet, double s) {
  wtPictures t;
  if (!ctIsSheet(sheet) || !(s > 0) || 4096 * s > kDDSMaxEncodeSide) return t;
  const int W = int(w3FloorI(2048 * s)), Hh = int(w3FloorI(4096 * s));
  t[sheet] = wtPicture(W, Hh);
  t[sheet + "_g"] = wtPicture(W / 2, Hh / 2);
  std::vector<int64_t> kinds;
  for (int64_t k = 0; k < kCtKinds; k++)
    if (ctSheetName(ctSheetOf(k)) == sheet) kinds.push_back(k);
  // The bands write disjoint rows of both pictures.
  wtPoolRun(int(kinds.size()), wtWorkers() - 1, [&](int i) { ctDrawBandQ(kinds[size_t(i)], t, s); });
  return t;
}

wtPictures ctPaintSheets() {
  wtPictures all;
  std::mutex mu;
  wtPoolRun(int(kCtSheetNames.size()), wtWorkers() - 1, [&](int i) {
    wtPictures one = ctSheetQ(kCtSheetNames[size_t(i)], 1);
    std::scoped_lock lk(mu);
    for (auto& [k, v] : one) all[k] = std::move(v);
  });
  return all;
}

const wtPictures& ctSheets() {
  // Test processes share one painting through the memo (a no-op outside tests).
  static const wtPictures sheets = [] {
    // Converted one picture at a time, so at most one extra copy is held.
    wtFiles raw = wtSheetMemo("city", "city facade sheets 1", [] {
      wtFiles f;
      wtPictures painted = ctPaintSheets();
      while (!painted.empty()) {
        auto it = painted.begin();
        f[it->first] = std::string(it->second.Pix.begin(), it->second.Pix.end());
        painted.erase(it);
      }
      return f;
    });
    wtPictures m;
    while (!raw.empty()) {
      auto it = raw.begin();
      const std::string& name = it->first;
      const bool gloss = name.size() > 2 && name.compare(name.size() - 2, 2, "_g") == 0;
      wtPicture pic(gloss ? 1024 : 2048, gloss ? 2048 : 4096);
      if (it->second.size() != pic.Pix.size()) throw Error("the city sheet " + name + " has the wrong size");
      std::copy(it->second.begin(), it->second.end(), pic.Pix.begin());
      m[name] = std::move(pic);
      raw.erase(it);
    }
    return m;
  }();
  return sheets;
}

void ctTextures(wtPictures& d) {
  for (const auto& [k, v] : ctSheets()) d[k] = v;
}

void ctTextures(std::map<std::string, ddsImage>& texs, const std::function<bool(const std::string&)>& has) {
  bool need = false;
  for (const char* n : {"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC", "bld3_inter"})
    if (has(n)) {
      need = true;
      break;
    }
  if (!need) return;
  for (const auto& [k, v] : ctSheets()) texs[k] = v;
}

}  // namespace ov::tile
