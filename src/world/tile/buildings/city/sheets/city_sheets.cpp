// Painting the city facade sheets: the rows of every band of every sheet cut into jobs of
// a few rows, all handed to the tile workers in one call. Every pixel is a pure function
// of its kind and position and each is written by exactly one job, so the bytes never
// depend on the number of workers.
#include "world/tile/buildings/city/sheets/city_sheets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "world/tile/buildings/city/facade_kinds.h"
#include "world/tile/buildings/city/sheets/facade_painters.h"
#include "world/tile/buildings/city/sheets/facade_relief.h"
#include "world/tile/buildings/material_ops.h"
#include "world/tile/buildings/sheets.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/sheet_memo.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {

namespace {
constexpr std::array<const char*, 4> kCtSheetNames = {"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC"};

bool ctIsSheet(const std::string& name) {
  for (const char* n : kCtSheetNames)
    if (name == n) return true;
  return false;
}
}  // namespace

// The eight pictures are encoded with the shared set (stored upside down, like the
// other building sheets).
void ctAddExtraSheets() {
  for (const char* n : kCtSheetNames) {
    wl3ExtraSheetAdd(n);
    wl3ExtraSheetAdd(std::string(n) + "_g");
  }
}

std::array<uint8_t, 4> ctSheetPixel(const ctPix& p) {
  const w3RGB c = p.glass ? w3Mix(0.5, p.c, {34, 42, 50}) : p.c;
  return {clampU8(c.r), clampU8(c.g), clampU8(c.b), uint8_t(p.glass ? 140 : 255)};
}

namespace {
// Rows of a band painted by one job: small enough that the last job ends soon after the
// others on any worker count (a full-size row takes about a third of a millisecond).
constexpr int64_t kCtRowsPerJob = 8;

// One band of a sheet and its companion, at scale s, with the column halves of its
// pixels' frames and of their wall noise (the same for every row of the band), worked
// out once before its rows are painted and only read by them.
struct ctBand {
  int64_t kind = 0;
  wtPicture* P = nullptr;
  wtPicture* G = nullptr;
  int64_t rows = 0;  // rows of the band; its jobs are the blocks of kCtRowsPerJob rows
  std::vector<ctColFrame> cols;
  std::shared_ptr<const ctWallNoise> noise;
};

ctBand ctBandIn(int64_t kind, wtPicture& P, wtPicture& G, double s) {
  ctBand b{kind, &P, &G, w3FloorI(double(ctBandRows(kind)) * s), {}, nullptr};
  const double perMetre = 64 * s;
  std::vector<double> us(size_t(std::max(P.W, 0)));
  for (int j = 0; j < P.W; j++) us[size_t(j)] = (j + 0.5) / perMetre;
  for (const double u : us) b.cols.push_back(ctColFrameOf(kind, u));
  b.noise = std::make_shared<const ctWallNoise>(kind, us.data(), us.size());
  return b;
}

// Rows i0 .. i1 - 1 of the band (counted from its top), with their companion rows.
void ctDrawRows(const ctBand& b, double s, int64_t i0, int64_t i1) {
  wtPicture& P = *b.P;
  wtPicture& G = *b.G;
  const int64_t kind = b.kind;
  const ctKind& K = ctKindOf(kind);
  const int64_t n = b.rows, row0 = ctBandOf(kind) * n;
  const double R = double(ctFloorRows(kind)) * s, F = double(ctFloorsPerBand(kind)), C = F * K.fh;
  const double margin = 16 * s;
  std::vector<double> N(b.cols.size());
  for (int64_t i = i0; i < i1; i++) {
    const int64_t y = row0 + i;
    if (y >= P.H) return;
    const double t = (margin + R * F - (double(i) + 0.5)) / R;
    double v = std::fmod(t * K.fh, C);
    v = std::fmod(v + C, C);
    // Companion row y / 2 comes from the even sheet row alone: with an odd number of rows
    // a band starts on an odd row, and keying on the band's own row count would have two
    // bands write the same companion row.
    const bool evenRow = y % 2 == 0 && y / 2 < G.H;
    // ctPaint(kind, u, v) and ctRelief(kind, u, v) from the frame's halves.
    const ctRowFrame rf = ctRowFrameOf(kind, v);
    b.noise->row(v, N.data());
    for (int j = 0; j < P.W; j++) {
      const ctAt a = ctFrameAt(kind, b.cols[size_t(j)], rf, N[size_t(j)]);
      const ctPix c = ctPaintFrame(a);
      const std::array<uint8_t, 4> q = ctSheetPixel(c);
      std::copy(q.begin(), q.end(), P.at(j, int(y)));
      if (evenRow && j % 2 == 0 && j / 2 < G.W) {
        uint8_t* g = G.at(j / 2, int(y / 2));
        const ctAt bare = ctFrameAt(kind, b.cols[size_t(j)], rf, 0);  // the relief's frame has no noise
        g[0] = clampU8(c.s * 255), g[1] = clampU8(ctReliefFrame(bare).ao * 255), g[2] = clampU8(c.m * 255), g[3] = 255;
      }
    }
  }
}

// Paints the bands as one set of jobs of kCtRowsPerJob rows on the tile workers: no
// nested parallel calls, so the work runs on exactly wtWorkers() threads. Each job
// writes only its own rows (and their companion rows), so the bytes do not depend on
// the worker count.
void ctDrawBands(const std::vector<ctBand>& bands, double s) {
  std::vector<std::pair<size_t, int64_t>> jobs;  // band, first row
  for (size_t b = 0; b < bands.size(); b++)
    for (int64_t i = 0; i < bands[b].rows; i += kCtRowsPerJob) jobs.emplace_back(b, i);
  wtPoolRun(int(jobs.size()), wtWorkers() - 1, [&](int j) {
    const auto [b, i] = jobs[size_t(j)];
    ctDrawRows(bands[b], s, i, std::min(i + kCtRowsPerJob, bands[b].rows));
  });
}

// A sheet at scale s (2048 s × 4096 s), or its companion (half that), zeroed.
wtPicture ctNewSheet(double s, bool gloss) {
  const int W = int(w3FloorI(2048 * s)), Hh = int(w3FloorI(4096 * s));
  return gloss ? wtPicture(W / 2, Hh / 2) : wtPicture(W, Hh);
}

std::vector<int64_t> ctKindsOn(const std::string& sheet) {
  std::vector<int64_t> kinds;
  for (int64_t k = 0; k < kCtKinds; k++)
    if (ctSheetName(ctSheetOf(k)) == sheet) kinds.push_back(k);
  return kinds;
}
}  // namespace

void ctDrawBandQ(int64_t kind, wtPictures& t, double s) {
  if (kind < 0 || kind >= kCtKinds) return;
  const std::string name(ctSheetName(ctSheetOf(kind)));
  const auto it = t.find(name), ig = t.find(name + "_g");
  if (it == t.end() || ig == t.end()) return;
  ctDrawBands({ctBandIn(kind, it->second, ig->second, s)}, s);
}

wtPictures ctSheetQ(const std::string& sheet, double s) {
  wtPictures t;
  if (!ctIsSheet(sheet) || !(s > 0) || 4096 * s > kDDSMaxEncodeSide) return t;
  wtPicture &P = t[sheet] = ctNewSheet(s, false), &G = t[sheet + "_g"] = ctNewSheet(s, true);
  std::vector<ctBand> bands;
  for (int64_t k : ctKindsOn(sheet)) bands.push_back(ctBandIn(k, P, G, s));
  ctDrawBands(bands, s);
  return t;
}

wtPictures ctPaintSheets() {
  constexpr size_t n = kCtSheetNames.size();
  std::array<wtPicture, n> P, G;
  // The eight pictures are zeroed (and their pages first touched) on the workers, one
  // picture a job, before the rows are painted.
  wtPoolRun(int(2 * n), wtWorkers() - 1, [&](int i) {
    const bool gloss = size_t(i) >= n;
    (gloss ? G : P)[size_t(i) % n] = ctNewSheet(1, gloss);
  });
  std::vector<ctBand> bands;
  for (size_t i = 0; i < n; i++)
    for (int64_t k : ctKindsOn(kCtSheetNames[i])) bands.push_back(ctBandIn(k, P[i], G[i], 1));
  ctDrawBands(bands, 1);
  wtPictures all;
  for (size_t i = 0; i < n; i++) {
    all[kCtSheetNames[i]] = std::move(P[i]);
    all[std::string(kCtSheetNames[i]) + "_g"] = std::move(G[i]);
  }
  return all;
}

namespace {
// The painted sheets, held here only until the shared set takes them over
// (ctTextures(wtPictures&)): from then on the set is their one owner and tiles borrow
// them there. The mutex covers painting, handing over and copying.
struct CtHeld {
  std::mutex mu;
  wtPictures sheets;
};
CtHeld& ctHeld() {
  static auto* h = new CtHeld;  // never destroyed: a prewarm may still paint at exit
  return *h;
}
// The eight sheets painted, or read from the memo where one is set.
wtPictures ctLoadSheets() {
  // Processes share one painting through the memo (the tests' or the program's cache).
  // Without a memo the pictures are kept as painted: the round trip through the memo's
  // files below is two serial copies of all eight.
  if (!wtSheetMemoOn()) return ctPaintSheets();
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
}
}  // namespace

const wtPictures& ctSheets() {
  auto& h = ctHeld();
  std::scoped_lock lk(h.mu);
  if (h.sheets.empty()) h.sheets = ctLoadSheets();
  return h.sheets;
}

void ctTextures(wtPictures& d) {
  // The shared set's source: the sheets move into the set, painted for it where nobody
  // holds them yet.
  auto& h = ctHeld();
  std::scoped_lock lk(h.mu);
  wtPictures got = h.sheets.empty() ? ctLoadSheets() : std::move(h.sheets);
  h.sheets.clear();
  for (auto& [k, v] : got) d[k] = std::move(v);
}

void ctTexturesEach(const std::function<void(wtPictures&&)>& put) {
  // Painted here one sheet at a time (the same pixels as all eight at once: each is a pure
  // function of its kind and place); eight a tile painted before are taken all at once,
  // so a tile never finds some of them gone.
  wtPictures held;
  {
    auto& h = ctHeld();
    std::scoped_lock lk(h.mu);
    held = std::move(h.sheets);
    h.sheets.clear();
  }
  for (const char* n : kCtSheetNames) {
    wtPictures pair;
    for (const std::string& name : {std::string(n), std::string(n) + "_g"})
      if (auto it = held.find(name); it != held.end()) pair.insert(held.extract(it));
    if (pair.size() != 2) pair = ctSheetQ(n, 1);
    put(std::move(pair));
  }
}

void ctTextures(std::map<std::string, ddsImage>& texs, const std::function<bool(const std::string&)>& has,
                const wl3SharedSet* lender) {
  bool need = false;
  for (const char* n : {"bld3_cityA", "bld3_cityB", "bld3_cityG", "bld3_cityC", "bld3_inter"})
    if (has(n)) {
      need = true;
      break;
    }
  if (!need) return;
  std::vector<std::string> names;
  for (const char* n : kCtSheetNames) {
    names.emplace_back(n);
    names.push_back(std::string(n) + "_g");
  }
  if (wl3BorrowFromSet(texs, lender, names)) return;
  auto& h = ctHeld();
  std::scoped_lock lk(h.mu);
  if (h.sheets.empty()) h.sheets = ctLoadSheets();
  for (const auto& [k, v] : h.sheets) texs[k] = v;
}

}  // namespace ov::tile
