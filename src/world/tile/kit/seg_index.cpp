// The segment grid of long water bodies.
#include "world/tile/kit/seg_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
constexpr size_t kMinSegments = 48;
constexpr int64_t kMaxSide = 2048;
}  // namespace

// Null tells the caller to scan instead. The index stores segment numbers and no points, so inside
// and nearest must be given the same unchanged points.
std::shared_ptr<const wl3SegIndex> wl3SegIndex::make(const wtPts& pts, bool closed) {
  const size_t segs = pts.size() < 2 ? 0 : (closed ? pts.size() : pts.size() - 1);
  if (segs < kMinSegments || segs > UINT32_MAX / 4) return nullptr;
  double minX = std::numeric_limits<double>::infinity(), minZ = minX, maxX = -minX, maxZ = -minX;
  for (const auto& p : pts) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return nullptr;
    minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
    minZ = std::min(minZ, p[1]), maxZ = std::max(maxZ, p[1]);
  }
  auto ix = std::make_shared<wl3SegIndex>();
  ix->closed = closed;
  // The minimum keeps a perfectly straight level line from having zero area and thus zero cell
  // size.
  const double w = std::max(maxX - minX, 1e-6), h = std::max(maxZ - minZ, 1e-6);
  // Aims at about one cell per segment, while the second term limits the longer side to kMaxSide
  // cells. A 100 by 100 box with 400 segments gets cs = 5.
  double cs = std::max(std::sqrt(w * h / double(segs)), std::max(w, h) / double(kMaxSide));
  if (!(cs > 0) || !std::isfinite(cs)) return nullptr;
  ix->cs = cs;
  ix->x0 = minX, ix->z0 = minZ;
  // The extra cell takes points lying exactly on the far border: 100 / 5 gives 21 cells.
  ix->nx = std::clamp<int64_t>(w3FloorI(w / cs) + 1, 1, kMaxSide);
  ix->nz = std::clamp<int64_t>(w3FloorI(h / cs) + 1, 1, kMaxSide);
  const size_t cells = size_t(ix->nx * ix->nz);
  // Each segment goes into every cell its bounds touch; give up past a fixed budget.
  const size_t budget = 16 * segs + cells;
  // Counts are stored one place late so that the running sum turns them into start offsets. Cells
  // holding 2, 0 and 3 items are kept as 0, 2, 0, 3 and become 0, 2, 2, 5.
  std::vector<uint32_t> count(cells + 1, 0);
  auto cellRange = [&](size_t i, int64_t& a0, int64_t& a1, int64_t& b0, int64_t& b1) {
    const wtPt& a = pts[i];
    const wtPt& b = pts[(i + 1) % pts.size()];
    a0 = std::clamp<int64_t>(w3FloorI((std::min(a[0], b[0]) - minX) / cs), 0, ix->nx - 1);
    a1 = std::clamp<int64_t>(w3FloorI((std::max(a[0], b[0]) - minX) / cs), 0, ix->nx - 1);
    b0 = std::clamp<int64_t>(w3FloorI((std::min(a[1], b[1]) - minZ) / cs), 0, ix->nz - 1);
    b1 = std::clamp<int64_t>(w3FloorI((std::max(a[1], b[1]) - minZ) / cs), 0, ix->nz - 1);
  };
  size_t total = 0;
  for (size_t i = 0; i < segs; ++i) {
    int64_t a0, a1, b0, b1;
    cellRange(i, a0, a1, b0, b1);
    total += size_t((a1 - a0 + 1) * (b1 - b0 + 1));
    // Checked before the cells are walked, so one long diagonal whose bounds cover a huge block
    // ends the build without visiting them.
    if (total > budget) return nullptr;
    for (int64_t b = b0; b <= b1; ++b)
      for (int64_t a = a0; a <= a1; ++a) count[size_t(b * ix->nx + a) + 1]++;
  }
  for (size_t c = 0; c < cells; ++c) count[c + 1] += count[c];
  ix->start = count;
  ix->items.assign(total, 0);
  // A separate copy serves as write positions, leaving the start offsets intact. This pass must
  // use the same cellRange as the count, or entries would land in another cell's share.
  std::vector<uint32_t> fillAt(count.begin(), count.end() - 1);
  for (size_t i = 0; i < segs; ++i) {
    int64_t a0, a1, b0, b1;
    cellRange(i, a0, a1, b0, b1);
    for (int64_t b = b0; b <= b1; ++b)
      for (int64_t a = a0; a <= a1; ++a) ix->items[fillAt[size_t(b * ix->nx + a)]++] = uint32_t(i);
  }
  // Rows: every segment once per row its z range meets.
  std::vector<uint32_t> rc(size_t(ix->nz) + 1, 0);
  size_t rows = 0;
  // The rows serve inside, which needs each crossing segment exactly once. The cells may list a
  // segment several times, and toggling twice would cancel out.
  for (size_t i = 0; i < segs; ++i) {
    int64_t a0, a1, b0, b1;
    cellRange(i, a0, a1, b0, b1);
    rows += size_t(b1 - b0 + 1);
    if (rows > budget) return nullptr;
    for (int64_t b = b0; b <= b1; ++b) rc[size_t(b) + 1]++;
  }
  for (int64_t r = 0; r < ix->nz; ++r) rc[size_t(r) + 1] += rc[size_t(r)];
  ix->rowStart = rc;
  ix->rowItems.assign(rows, 0);
  std::vector<uint32_t> rowAt(rc.begin(), rc.end() - 1);
  for (size_t i = 0; i < segs; ++i) {
    int64_t a0, a1, b0, b1;
    cellRange(i, a0, a1, b0, b1);
    for (int64_t b = b0; b <= b1; ++b) ix->rowItems[rowAt[size_t(b)]++] = uint32_t(i);
  }
  return ix;
}

bool wl3SegIndex::inside(const wtPts& pts, const wtPt& p) const {
  // Only segments whose z range holds p's z can toggle, and they all lie in its row;
  // outside the rows no segment does.
  const double fz = (p[1] - z0) / cs;
  // Written so that a NaN z is also outside. The spare row at the top allows for rounding and is
  // clamped to the last row.
  if (!(fz >= 0) || fz >= double(nz) + 1) return false;
  const int64_t r = std::clamp<int64_t>(w3FloorI(fz), 0, nz - 1);
  const size_t n = pts.size();
  bool in = false;
  for (uint32_t k = rowStart[size_t(r)]; k < rowStart[size_t(r) + 1]; ++k) {
    const size_t i = rowItems[k];
    const wtPt& Q = pts[i];
    // An open index holds no segment starting at the last point, so i + 1 stays in range.
    const wtPt& P = pts[closed ? (i + 1) % n : i + 1];
    // Same expression and same roles of P and Q as in wl3InPoly, so rounding at the border falls
    // the same way.
    if ((P[1] > p[1]) != (Q[1] > p[1]) && p[0] < (Q[0] - P[0]) * (p[1] - P[1]) / (Q[1] - P[1]) + P[0]) in = !in;
  }
  return in;
}

wl3Seg wl3SegIndex::nearest(const wtPts& pts, const wtPt& p) const {
  // A point off the grid starts from the nearest border cell.
  const int64_t ci = std::clamp<int64_t>(w3FloorI((p[0] - x0) / cs), 0, nx - 1);
  const int64_t cj = std::clamp<int64_t>(w3FloorI((p[1] - z0) / cs), 0, nz - 1);
  wl3Seg best{0, std::numeric_limits<double>::infinity(), 0};
  const size_t n = pts.size();
  auto visit = [&](int64_t a, int64_t b) {
    const size_t c = size_t(b * nx + a);
    for (uint32_t k = start[c]; k < start[c + 1]; ++k) {
      const size_t i = items[k];
      wl3Seg s = wl3SegFoot(pts[i], pts[closed ? (i + 1) % n : i + 1], p);
      // Cells are not visited in segment order, so ties are settled by number to match the plain
      // scan. Meeting a segment again in another cell changes nothing.
      if (s.d < best.d || (s.d == best.d && int64_t(i) < best.i)) best = {int64_t(i), s.d, s.t};
    }
  };
  // The point's distance D to the grid's box; every cell of ring r lies at least
  // sqrt(D^2 + ((r - 1) cs)^2) from the point.
  const double x1 = x0 + double(nx) * cs, z1 = z0 + double(nz) * cs;
  const double dx = p[0] < x0 ? x0 - p[0] : (p[0] > x1 ? p[0] - x1 : 0);
  const double dz = p[1] < z0 ? z0 - p[1] : (p[1] > z1 ? p[1] - z1 : 0);
  const double D2 = dx * dx + dz * dz;
  // Enough rings to reach every cell from any starting cell.
  const int64_t maxR = std::max(nx, nz);
  for (int64_t r = 0; r <= maxR; ++r) {
    if (r >= 1) {
      // At least r - 1 whole cells lie between the point and ring r. With cs = 5, a point inside
      // the grid and a best of 4, the search goes through ring 1 and stops at ring 2, whose bound
      // is 5.
      const double g = double(r - 1) * cs;
      // A small margin keeps rounding at cell borders from cutting a tie short.
      if (best.d < std::sqrt(D2 + g * g) * (1 - 1e-9) - 1e-9 * cs) break;
    }
    for (int64_t b = cj - r; b <= cj + r; ++b) {
      if (b < 0 || b >= nz) continue;
      // The first and last rows of a ring are walked in full and the rows between give just their
      // two end cells, so no cell is visited twice.
      if (b == cj - r || b == cj + r) {
        for (int64_t a = std::max<int64_t>(0, ci - r); a <= std::min(nx - 1, ci + r); ++a) visit(a, b);
      } else {
        if (ci - r >= 0) visit(ci - r, b);
        if (ci + r < nx) visit(ci + r, b);
      }
    }
  }
  return best;
}

}  // namespace ov::tile
