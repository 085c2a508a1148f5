#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/cleanup.h"
#include "world/tile/streets/stages.h"
#include "world/tile/kit/tri_helpers.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {

bool rgPavedName(const std::string& n) {
  static const char* const names[] = {"walks3",  "walks3v",  "garage3", "street3s",  "tunnel3Deck",
                                      "air3Rwy", "air3Taxi", "air3Apron", "rail3Bed", "wa3Pads",
                                      "wa3Solid", "wa3Sand", "wa3SandWet", "wa3Shingle"};
  if (n.size() > 6 && n.compare(0, 6, "roads_") == 0) return true;
  if (n.size() >= 7 && n.compare(0, 7, "bridges") == 0) return true;
  return std::any_of(std::begin(names), std::end(names), [&](const char* s) { return n == s; });
}

struct RgBits {
  std::vector<uint64_t> w;
  explicit RgBits(int64_t n) : w(size_t((n + 63) / 64), 0) {}
  void set(int64_t k) { w[size_t(k / 64)] |= uint64_t(1) << (k % 64); }
  bool get(int64_t k) const { return (w[size_t(k / 64)] >> (k % 64)) & 1; }
};

// The fine rows a triangle's cell centres may fall in, clamped to [0, n); empty (lo > hi)
// for a flat triangle.
std::pair<int64_t, int64_t> rgRows(int64_t n, double s, const std::array<float, 3>& A, const std::array<float, 3>& B,
                                   const std::array<float, 3>& C) {
  const double ax = A[0], az = A[2], bx = B[0], bz = B[2], cx = C[0], cz = C[2];
  const double d = (ax - cx) * (bz - cz) + (az - cz) * (cx - bx);
  if (!(std::fabs(d) >= 1e-12) || n <= 0) return {1, 0};
  return {std::max<int64_t>(0, w3FloorI(std::min({az, bz, cz}) / s)),
          std::min<int64_t>(w3FloorI(std::max({az, bz, cz}) / s), n - 1)};
}

// qaRasterCells on the rows [zLo, zHi) only, so that row bands can be rastered apart;
// visit takes the cell's column and row.
// Each row tests only the cells near the triangle: a cell centre that passes the
// barycentric test lies within far less than kRgReach of it (the tolerance and the
// rounding of a triangle whose area is not lost to rounding move it by well under a
// millimetre), so the cells further out in x, which would fail, are skipped. A triangle
// too thin for that bound tests its whole box.
template <class Visit>
void rgRaster(int64_t n, double s, const std::array<float, 3>& A, const std::array<float, 3>& B,
              const std::array<float, 3>& C, int64_t zLo, int64_t zHi, Visit&& visit) {
  const double ax = A[0], az = A[2], bx = B[0], bz = B[2], cx = C[0], cz = C[2];
  const double d = (ax - cx) * (bz - cz) + (az - cz) * (cx - bx);
  if (!(std::fabs(d) >= 1e-12) || n <= 0) return;
  const int64_t x0 = std::max<int64_t>(0, w3FloorI(std::min({ax, bx, cx}) / s));
  const int64_t x1 = std::min<int64_t>(w3FloorI(std::max({ax, bx, cx}) / s), n - 1);
  const int64_t z0 = std::max<int64_t>(zLo, w3FloorI(std::min({az, bz, cz}) / s));
  const int64_t z1 = std::min<int64_t>(w3FloorI(std::max({az, bz, cz}) / s), std::min(n, zHi) - 1);
  const double W = std::max({ax, bx, cx}) - std::min({ax, bx, cx}), H = std::max({az, bz, cz}) - std::min({az, bz, cz});
  const bool narrow = std::isfinite(W * H) && std::fabs(d) >= 1e-6 * W * H;
  const std::array<std::array<double, 2>, 3> plan{{{ax, az}, {bx, bz}, {cx, cz}}};
  constexpr double kRgReach = 0.01;
  for (int64_t z = z0; z <= z1; z++) {
    int64_t xa = x0, xb = x1;
    if (narrow) {
      const double pz = (double(z) + 0.5) * s;
      const auto [lo, hi] = wl3StripSpan(plan, pz - kRgReach, pz + kRgReach);
      if (lo <= hi) {
        xa = std::max(x0, w3FloorI((lo - kRgReach) / s));
        xb = std::min(x1, w3FloorI((hi + kRgReach) / s));
      }
    }
    for (int64_t x = xa; x <= xb; x++) {
      const double px = (double(x) + 0.5) * s, pz = (double(z) + 0.5) * s;
      const double wa = ((pz - cz) * (cx - bx) + (px - cx) * (bz - cz)) / d;
      const double wb = ((pz - cz) * (ax - cx) + (px - cx) * (cz - az)) / d;
      const double wc = 1 - wa - wb;
      if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9) continue;
      visit(x, z, wa * A[1] + wb * B[1] + wc * C[1]);
    }
  }
}

// The lowest and highest ground over blocks of kRgBlock² ground cells. at() gives a value
// between the four corners of the cell it reads, so the bounds of the blocks holding the
// cells of a box hold for every point of it; a block with a height that is not a number
// is bounded by nothing.
constexpr int64_t kRgBlock = 8;
struct RgGroundBounds {
  const wtGround& g;
  int64_t nb = 0;
  std::vector<double> lo, hi;
  explicit RgGroundBounds(const wtGround& gr) : g(gr) {
    if (g.n < 2 || g.h.size() < size_t(g.n) * size_t(g.n)) return;
    nb = (g.n - 1 + kRgBlock - 1) / kRgBlock;
    lo.assign(size_t(nb * nb), INFINITY), hi.assign(size_t(nb * nb), -INFINITY);
    for (int64_t r = 0; r < g.n; r++)
      for (int64_t c = 0; c < g.n; c++) {
        const double v = g.h[size_t(r * g.n + c)];
        // The corner belongs to the cells on both sides of it.
        for (int64_t br = std::max<int64_t>(0, r - 1) / kRgBlock; br <= std::min(r, g.n - 2) / kRgBlock; br++)
          for (int64_t bc = std::max<int64_t>(0, c - 1) / kRgBlock; bc <= std::min(c, g.n - 2) / kRgBlock; bc++) {
            double &l = lo[size_t(br * nb + bc)], &h = hi[size_t(br * nb + bc)];
            if (!std::isfinite(v)) l = -INFINITY, h = INFINITY;
            else l = std::min(l, v), h = std::max(h, v);
          }
      }
  }
  // The cell at() reads for a coordinate.
  int64_t cellOf(double v) const {
    double f = std::floor(v / g.cell);
    if (!(f > 0)) f = 0;
    if (f > double(g.n - 2)) f = double(g.n - 2);
    return int64_t(f);
  }
  std::pair<double, double> over(double x0, double x1, double z0, double z1) const {
    if (nb == 0) return {0, 0};  // at() gives 0 everywhere
    double l = INFINITY, h = -INFINITY;
    for (int64_t br = cellOf(z0) / kRgBlock; br <= cellOf(z1) / kRgBlock; br++)
      for (int64_t bc = cellOf(x0) / kRgBlock; bc <= cellOf(x1) / kRgBlock; bc++)
        l = std::min(l, lo[size_t(br * nb + bc)]), h = std::max(h, hi[size_t(br * nb + bc)]);
    return {l, h};
  }
};

// Whether the triangle lies within 0.6 of the ground (-1) or higher (1) everywhere between
// the heights z0 and z1, or must be tested cell by cell (0). A cell centre that passes the
// raster lies on the triangle but for far less than a centimetre, and the height found
// there lies between the corners' but for far less than the slack.
int rgLie(const RgGroundBounds& bounds, const std::array<float, 3>& A, const std::array<float, 3>& B,
          const std::array<float, 3>& C, double z0, double z1) {
  constexpr double kSlack = 1e-4;
  const double x0 = std::min({A[0], B[0], C[0]}) - 0.01, x1 = std::max({A[0], B[0], C[0]}) + 0.01;
  z0 = std::max(z0, std::min({A[2], B[2], C[2]}) - 0.01), z1 = std::min(z1, std::max({A[2], B[2], C[2]}) + 0.01);
  const double yLo = std::min({A[1], B[1], C[1]}), yHi = std::max({A[1], B[1], C[1]});
  if (!std::isfinite(x0 + x1 + z0 + z1 + yLo + yHi) || !(z0 <= z1)) return 0;
  const auto [gLo, gHi] = bounds.over(x0, x1, z0, z1);
  return yHi - gLo <= 0.6 - kSlack ? -1 : yLo - gHi > 0.6 + kSlack ? 1 : 0;
}

// Fine rows per band of the parallel raster. A multiple of 32, so that with the fine
// edge even every band starts on a whole 64-bit word, and of 4, so that it owns whole
// rows of the road heights.
constexpr int64_t kRgBandRows = 64;
// Coarse rows per job of the class pass.
constexpr int64_t kRgClassRows = 64;
}  // namespace

void qaRasterCells(int64_t n, const std::function<void(int64_t, double)>& visit, double s, std::array<float, 3> A,
                   std::array<float, 3> B, std::array<float, 3> C) {
  rgRaster(n, s, A, B, C, 0, n, [&](int64_t x, int64_t z, double y) { visit(z * n + x, y); });
}

int wl3RoadGaps(wtTileIn& t, wtGround& g, wl2Out& out) {
  if (t.detail() < 3) return 0;
  const double E = double(g.n - 1) * g.cell;
  // The grids grow with the square of the edge: a hostile edge is never rastered.
  if (!(E > 0) || E > kRoadGapMaxEdge) return 0;
  const int64_t a = -w3FloorI(-4 * E), b = 2 * a, d = (a + 1) / 2;
  RgBits paved(b * b), raised(b * b), road(b * b);
  std::vector<float> roadH(size_t(d * d), 0.0f);
  const std::string want = (t.Style && t.Style->Asphalt == "worn") ? "roads_asphalt3_w" : "roads_asphalt3";
  wsMesh* fill = nullptr;
  struct Src {
    const wsMesh* m;
    bool isRoad;
  };
  std::vector<Src> srcs;
  std::vector<size_t> first{0};  // first triangle number of each source, then the total
  for (const auto& node : out.nodes) {
    if (!node.mesh) continue;
    wsMesh& m = *node.mesh;
    if (!rgPavedName(m.Name)) continue;
    const bool isRoad = m.Name.size() > 6 && m.Name.compare(0, 6, "roads_") == 0;
    if (!fill && isRoad && m.Name == want) fill = &m;
    srcs.push_back({&m, isRoad});
    first.push_back(first.back() + m.Idx.size() / 3);
  }
  if (!fill) return 0;
  // Each band of rows is rastered on its own: it writes only its own words and height
  // rows, and every write is an OR or a maximum, so the grids are the same whatever the
  // order. The triangles are listed per band they reach, in source order.
  const int64_t bands = (b + kRgBandRows - 1) / kRgBandRows;
  const auto rowsOf = [&](const wsMesh& m, size_t i) -> std::pair<int64_t, int64_t> {
    if (m.Idx[i] >= m.P.size() || m.Idx[i + 1] >= m.P.size() || m.Idx[i + 2] >= m.P.size()) return {1, 0};
    return rgRows(b, 0.125, m.P[m.Idx[i]], m.P[m.Idx[i + 1]], m.P[m.Idx[i + 2]]);
  };
  std::vector<size_t> start(size_t(bands) + 1, 0);
  for (const Src& src : srcs)
    for (size_t i = 0; i + 2 < src.m->Idx.size(); i += 3) {
      const auto [lo, hi] = rowsOf(*src.m, i);
      for (int64_t k = lo / kRgBandRows; lo <= hi && k <= hi / kRgBandRows; k++) start[size_t(k) + 1]++;
    }
  for (size_t k = 0; k < size_t(bands); k++) start[k + 1] += start[k];
  std::vector<uint32_t> tris(start.back());  // triangle numbers: 2^32 of them could not be held
  {
    std::vector<size_t> at(start.begin(), start.end() - 1);
    for (size_t s = 0; s < srcs.size(); s++)
      for (size_t i = 0; i + 2 < srcs[s].m->Idx.size(); i += 3) {
        const auto [lo, hi] = rowsOf(*srcs[s].m, i);
        for (int64_t k = lo / kRgBandRows; lo <= hi && k <= hi / kRgBandRows; k++)
          tris[at[size_t(k)]++] = uint32_t(first[s] + i / 3);
      }
  }
  const RgGroundBounds bounds(g);
  wtPoolRun(int(bands), wtWorkers() - 1, [&](int band) {
    const int64_t zLo = int64_t(band) * kRgBandRows, zHi = zLo + kRgBandRows;
    // The ground under a cell, read once for the band: about half the cells are reached
    // by more than one triangle.
    const int64_t cells = (std::min(zHi, b) - zLo) * b;
    const std::unique_ptr<double[]> ground(new double[size_t(cells)]);
    RgBits known(cells);
    const auto groundAt = [&](int64_t x, int64_t z) {
      const int64_t k = (z - zLo) * b + x;
      if (!known.get(k)) ground[size_t(k)] = g.at((double(x) + 0.5) * 0.125, (double(z) + 0.5) * 0.125), known.set(k);
      return ground[size_t(k)];
    };
    size_t s = 0;
    for (size_t e = start[size_t(band)]; e < start[size_t(band) + 1]; e++) {
      while (tris[e] >= first[s + 1]) s++;
      const wsMesh& m = *srcs[s].m;
      const bool isRoad = srcs[s].isRoad;
      const size_t i = 3 * (tris[e] - first[s]);
      const auto &A = m.P[m.Idx[i]], &B = m.P[m.Idx[i + 1]], &C = m.P[m.Idx[i + 2]];
      const int lie = rgLie(bounds, A, B, C, double(zLo) * 0.125, double(zHi) * 0.125);
      rgRaster(b, 0.125, A, B, C, zLo, zHi, [&](int64_t x, int64_t z, double y) {
        const int64_t k = z * b + x;
        paved.set(k);
        if (lie > 0 || (lie == 0 && y - groundAt(x, z) > 0.6)) {
          raised.set(k);
        } else if (isRoad) {
          road.set(k);
          float& h = roadH[size_t((z / 4) * d + x / 4)];
          if (float(y) > h) h = float(y);
        }
      });
    }
  });
  // Coarse classes; 4 marks a class-0 cell already taken into a region.
  std::vector<uint8_t> cls(size_t(a * a), 0);
  wtPoolRun(int((a + kRgClassRows - 1) / kRgClassRows), wtWorkers() - 1, [&](int job) {
    for (int64_t z = int64_t(job) * kRgClassRows; z < std::min(a, int64_t(job + 1) * kRgClassRows); z++)
      for (int64_t x = 0; x < a; x++) {
      bool anyRaised = false, allPaved = true, anyRoad = false;
      for (int k = 0; k < 4; k++) {
        const int64_t f = (2 * z + k / 2) * b + 2 * x + k % 2;
        anyRaised = anyRaised || raised.get(f);
        allPaved = allPaved && paved.get(f);
        anyRoad = anyRoad || road.get(f);
      }
        cls[size_t(z * a + x)] = anyRaised ? 3 : !allPaved ? 0 : anyRoad ? 2 : 1;
      }
  });
  const int64_t dx[] = {1, -1, 0, 0}, dz[] = {0, 0, 1, -1};
  int filled = 0;
  std::deque<int64_t> queue;
  std::vector<int64_t> region;
  for (int64_t s = 0; s < a * a; s++) {
    if (cls[size_t(s)] != 0) continue;
    cls[size_t(s)] = 4;
    queue.assign(1, s);
    region.clear();
    int64_t m = 0, r = 0, size = 0;
    bool edge = false;
    while (!queue.empty()) {
      const int64_t c = queue.front();
      queue.pop_front();
      size++;
      if (size <= 641) region.push_back(c);
      const int64_t x = c % a, z = c / a;
      if (x == 0 || z == 0 || x == a - 1 || z == a - 1) edge = true;
      for (int k = 0; k < 4; k++) {
        const int64_t nx = x + dx[k], nz = z + dz[k];
        if (nx < 0 || nz < 0 || nx >= a || nz >= a) continue;
        uint8_t& nc = cls[size_t(nz * a + nx)];
        if (nc == 0) {
          nc = 4;
          queue.push_back(nz * a + nx);
        } else if (nc != 4) {
          m++;
          if (nc == 2) r++;
        }
      }
    }
    if (edge || size > 640 || m == 0 || !(double(r) >= 0.9 * double(m))) continue;
    // Heights: the lowest neighbouring road height, spread to the nearest cells.
    std::map<int64_t, double> h;
    std::vector<int64_t> wave;
    for (int64_t c : region) {
      const int64_t x = c % a, z = c / a;
      double lo = 0;
      bool seeded = false;
      for (int k = 0; k < 4; k++) {
        const int64_t nx = x + dx[k], nz = z + dz[k];
        if (nx < 0 || nz < 0 || nx >= a || nz >= a || cls[size_t(nz * a + nx)] != 2) continue;
        const double v = roadH[size_t((nz / 2) * d + nx / 2)];
        if (!seeded || v < lo) lo = v;
        seeded = true;
      }
      if (seeded) h[c] = lo, wave.push_back(c);
    }
    std::map<int64_t, bool> inRegion;
    for (int64_t c : region) inRegion[c] = true;
    while (!wave.empty()) {
      std::vector<int64_t> next;
      for (int64_t c : wave) {
        const int64_t x = c % a, z = c / a;
        for (int k = 0; k < 4; k++) {
          const int64_t nx = x + dx[k], nz = z + dz[k], n = nz * a + nx;
          if (nx < 0 || nz < 0 || nx >= a || nz >= a || !inRegion.count(n) || h.count(n)) continue;
          h[n] = h[c];
          next.push_back(n);
        }
      }
      wave = std::move(next);
    }
    std::map<int64_t, std::vector<int64_t>> rows;
    for (int64_t c : region) rows[c / a].push_back(c % a);
    for (auto& [z, xs] : rows) {
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i < xs.size();) {
        size_t j = i;
        while (j + 1 < xs.size() && xs[j + 1] == xs[j] + 1) j++;
        const double L = double(xs[i]) * 0.25 - 0.15, R = double(xs[j] + 1) * 0.25 + 0.15;
        const double N = double(z) * 0.25 - 0.15, F = double(z + 1) * 0.25 + 0.15;
        const double hL = h[z * a + xs[i]] - 0.006, hR = h[z * a + xs[j]] - 0.006;
        auto vert = [&](double x, double zz, double y) {
          const double top = std::max(y, g.at(x, zz) + 0.012);
          return uint32_t(fill->addVert({float(x), float(top), float(zz)}, {0, 1, 0}, {float(x / 12), float(zz / 12)}));
        };
        const uint32_t i0 = vert(L, N, hL), i1 = vert(R, N, hR), i2 = vert(R, F, hR), i3 = vert(L, F, hL);
        wsQuadUp(*fill, i0, i1, i2, i3);
        i = j + 1;
      }
    }
    filled++;
  }
  return filled;
}

}  // namespace ov::tile
