// Grid over the road lines' boxes for the near-road tests of guardrails and streets.
#include <algorithm>
#include <cmath>

#include "world/tile/gen2/passes.h"
#include "world/tile/image_kit.h"
namespace ov::tile {

namespace {
constexpr int64_t kIdxSide = 256;      // cells per side at most
constexpr double kIdxMinCell = 16;     // metres
constexpr int64_t kIdxMaxSpan = 4096;  // a line over more cells goes on the list every query reads

bool lineNear(const wl2Line& o, double x, double z, double extra) {
  double r = o.w / 2 + extra;
  if (x < o.minX - r || x > o.maxX + r || z < o.minZ - r || z > o.maxZ + r) return false;
  return wl2Dist(o.p, x, z) < r;
}
bool sameDeck(const wl2Line& a, const wl2Line& b) { return a.brid == b.brid && a.layer == b.layer; }
}  // namespace

bool wl2LineIndex::nearScan(const std::vector<wl2Line>& lines, size_t self, double x, double z, double extra) {
  for (size_t o = 0; o < lines.size(); o++)
    if (o != self && sameDeck(lines[o], lines[self]) && lineNear(lines[o], x, z, extra)) return true;
  return false;
}

wl2LineIndex::wl2LineIndex(const std::vector<wl2Line>& lines, double reach) : lines_(lines) {
  if (lines.empty()) return;
  double x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
  for (const auto& l : lines) {
    double r = l.w / 2 + reach;
    x0 = std::min(x0, l.minX - r), z0 = std::min(z0, l.minZ - r);
    x1 = std::max(x1, l.maxX + r), z1 = std::max(z1, l.maxZ + r);
  }
  cell_ = std::max({kIdxMinCell, (x1 - x0) / double(kIdxSide), (z1 - z0) / double(kIdxSide)});
  x0_ = x0, z0_ = z0;
  nx_ = std::clamp<int64_t>(w3FloorI((x1 - x0) / cell_) + 1, 1, kIdxSide + 1);
  nz_ = std::clamp<int64_t>(w3FloorI((z1 - z0) / cell_) + 1, 1, kIdxSide + 1);
  cells_.resize(size_t(nx_ * nz_ + 1));  // the last entry holds the lines spanning too many cells
  auto cellX = [&](double x) { return std::clamp<int64_t>(w3FloorI((x - x0_) / cell_), 0, nx_ - 1); };
  auto cellZ = [&](double z) { return std::clamp<int64_t>(w3FloorI((z - z0_) / cell_), 0, nz_ - 1); };
  struct Span {
    int64_t a0, a1, b0, b1;
  };
  std::vector<Span> spans;
  for (size_t i = 0; i < lines.size(); i++) {
    // Each segment's grown box, not the line's: a bent line then sits only in the
    // cells along it, which keeps the lists a query reads short.
    const auto& l = lines[i];
    const double r = l.w / 2 + reach;
    spans.clear();
    int64_t total = 0;
    for (size_t k = 0; k < l.p.size() && total <= kIdxMaxSpan; k++) {
      const wl2P& a = l.p[k];
      const wl2P& b = l.p[k + 1 < l.p.size() ? k + 1 : k];
      const Span s{cellX(std::min(a[0], b[0]) - r), cellX(std::max(a[0], b[0]) + r), cellZ(std::min(a[1], b[1]) - r),
                   cellZ(std::max(a[1], b[1]) + r)};
      total += (s.a1 - s.a0 + 1) * (s.b1 - s.b0 + 1);
      spans.push_back(s);
    }
    if (total > kIdxMaxSpan) {
      cells_.back().push_back(uint32_t(i));
      continue;
    }
    for (const Span& s : spans)
      for (int64_t b = s.b0; b <= s.b1; b++)
        for (int64_t a = s.a0; a <= s.a1; a++) {
          auto& cell = cells_[size_t(b * nx_ + a)];
          if (cell.empty() || cell.back() != uint32_t(i)) cell.push_back(uint32_t(i));
        }
  }
}

bool wl2LineIndex::near(size_t self, double x, double z, double extra) const {
  if (cells_.empty()) return false;
  const wl2Line& me = lines_[self];
  auto test = [&](uint32_t o) { return o != self && sameDeck(lines_[o], me) && lineNear(lines_[o], x, z, extra); };
  for (uint32_t o : cells_.back())
    if (test(o)) return true;
  int64_t a = w3FloorI((x - x0_) / cell_), b = w3FloorI((z - z0_) / cell_);
  if (a < 0 || b < 0 || a >= nx_ || b >= nz_) return false;  // outside every grown box
  for (uint32_t o : cells_[size_t(b * nx_ + a)])
    if (test(o)) return true;
  return false;
}

}  // namespace ov::tile
