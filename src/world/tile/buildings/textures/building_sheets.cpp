// The four shared building sheets, painted once per process by whoever needs them first.
#include "world/tile/buildings/textures/building_sheets.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "world/tile/buildings/textures/parts_sheet.h"

#include "world/tile/buildings/material_ops.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/buildings/shops/sign_painters.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {

namespace {
// One of these names in use is enough to make wl3Textures supply all four sheets.
constexpr const char* kSheetTriggers[] = {"bld3_roofs",    "bld3_core",     "bld3_coreN",    "bld3_flat",
                                          "bld3_inter",    "winRooms",      "winGlassP",     "winSolidP",
                                          "bld3_walls_q0", "bld3_walls_q1", "bld3_walls_q2", "bld3_walls_q3"};
// Sample points inside a pixel; their four colours are averaged with weight 0.25 each.
constexpr double kSheetOff[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
double sheetFrac(double x) { return x - std::floor(x); }
}  // namespace

w3Img w3SurfImage() {
  w3Img img = newW3Img(512, 4096);
  // One job per band; each writes only its own 128 rows.
  wtPoolRun(28, wtWorkers() - 1, [&](int b) {
    const w3BandPainter P = w3SurfBand(b);
    // Each band holds 120 painted rows with 4 wrapped rows above and below, so filtering at its
    // edge meets the band's own pattern and not the next band. Row i = -4 repeats k = 116, and i =
    // 123 repeats k = 3.
    for (int i = -4; i < 124; i++) {
      const int k = ((i % 120) + 120) % 120;
      for (int x = 0; x < 512; x++) {
        w3RGB s;
        for (const auto& o : kSheetOff) {
          // Across the 512 pixels u runs from 0 to 4, while v falls from 1 at the top row to 0 at
          // the bottom.
          const w3RGB c = P((x + o[0]) / 128, 1 - (k + o[1]) / 120);
          s = {s.r + 0.25 * c.r, s.g + 0.25 * c.g, s.b + 0.25 * c.b};
        }
        img.set(x, 128 * b + 4 + i, s);
      }
    }
  });
  return img;
}

w3Img w3FlatImage() {
  w3Img img = newW3Img(256, 256);
  img.fill(0, 0, 256, 256, [](double u, double v) {
    const double fa = w3Fbm(4, 4, 4, 51, u, v), fn = wtNoise(w3FloorI(512 * u), w3FloorI(512 * v), 52);
    const double c = 0.9 + 0.12 * fa + 0.06 * (fn - 0.5);
    w3RGB col{176 * c, 176 * c, 172 * c};
    // Thin darker joints, two in each direction per tile; the 0.3 shifts the upright ones off the
    // tile's edge.
    if (sheetFrac(2 * v) < 0.01 || sheetFrac(2 * u + 0.3) < 0.006) col = w3Mul(0.82, col);
    const double fs = w3Fbm(3, 3, 3, 53, u, v);
    // Darkening starts from nothing at the threshold, so the stains have no hard rim: fs = 0.72
    // gives a factor of 0.92.
    if (fs > 0.62) col = w3Mul(1 - 0.8 * (fs - 0.62), col);
    return col;
  });
  return img;
}

w3Img w3SignsImage() {
  w3Img img = newW3Img(512, 2048);
  // The jobs paint into img, so all of them must have run before it is returned.
  std::vector<std::function<void()>> jobs = w3SignSheetJobs(img);
  wtPoolRun(int(jobs.size()), wtWorkers() - 1, [&](int i) { jobs[size_t(i)](); });
  return img;
}

namespace {
// The painted sheets, held here only until the shared set takes them over
// (wl3Textures(wtPictures&)); the mutex covers painting, handing over and copying.
struct BldHeld {
  std::mutex mu;
  std::map<std::string, ddsImage> sheets;
};
BldHeld& bldHeld() {
  static auto* h = new BldHeld;  // never destroyed: a prewarm may still paint at exit
  return *h;
}
std::map<std::string, ddsImage> bldLoadSheets() {
  // Processes share one painting through the memo (the tests' or the program's cache).
  wtPictures painted = wtPictureMemo("building", "building sheets 1", [] {
    ddsImage pic[4];
    // Each job fills only its own entry of pic, so the four paintings need no lock between them.
    wtPoolRun(4, std::min(3, wtWorkers() - 1), [&](int i) {
      if (i == 0) pic[0] = w3SurfImage().nrgba();
      if (i == 1) pic[1] = w3PartsImage().nrgba();
      if (i == 2) pic[2] = w3SignsImage().nrgba();
      if (i == 3) pic[3] = w3FlatImage().nrgba();
    });
    return wtPictures{{"bld3_surf", std::move(pic[0])},
                      {"bld3_parts", std::move(pic[1])},
                      {"bld3_signs", std::move(pic[2])},
                      {"bld3_flat", std::move(pic[3])}};
  });
  std::map<std::string, ddsImage> m;
  for (auto& [k, v] : painted) m.emplace(k, std::move(v));
  return m;
}
}  // namespace

// The reference points into the shared map and outlives the lock. It may be used only until the
// overload taking wtPictures moves the sheets out.
const std::map<std::string, ddsImage>& wl3BuildingSheets() {
  auto& h = bldHeld();
  std::scoped_lock lk(h.mu);
  if (h.sheets.empty()) h.sheets = bldLoadSheets();
  return h.sheets;
}

// Does the least work that will do: nothing if no trigger name is in use, then borrowing from the
// lender's set, and only then painting or copying the held sheets.
void wl3Textures(std::map<std::string, ddsImage>& texs, const std::function<bool(const std::string&)>& has,
                 const wl3SharedSet* lender) {
  bool need = false;
  for (const char* n : kSheetTriggers)
    if (has(n)) {
      need = true;
      break;
    }
  if (!need) return;
  const std::vector<std::string> names{"bld3_flat", "bld3_parts", "bld3_signs", "bld3_surf"};
  // A successful borrow returns before the mutex is taken, so it neither waits for a painting nor
  // starts one.
  if (wl3BorrowFromSet(texs, lender, names)) return;
  auto& h = bldHeld();
  std::scoped_lock lk(h.mu);
  if (h.sheets.empty()) h.sheets = bldLoadSheets();
  // Copies, so the held sheets remain for the next caller; entries of the same name in texs are
  // replaced.
  for (const auto& [k, v] : h.sheets) texs[k] = v;
}

void wl3Textures(wtPictures& d) {
  // The shared set's source: the sheets move into the set.
  auto& h = bldHeld();
  std::scoped_lock lk(h.mu);
  auto got = h.sheets.empty() ? bldLoadSheets() : std::move(h.sheets);
  // A moved-from map has no guaranteed content. Clearing it makes the empty() tests hold, so a
  // later caller loads the sheets again.
  h.sheets.clear();
  for (auto& [k, v] : got) d[k] = std::move(v);
}

}  // namespace ov::tile
