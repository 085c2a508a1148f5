// Grid over the road lines' boxes for the near-road tests of guardrails and streets.
#include <algorithm>
#include <cmath>

#include "world/tile/gen2/passes.h"
#include "world/tile/kit/image_kit.h"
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
// wl2SegDist(a, b, x, z) < r, deciding from the squared distance when it is clearly
// on one side (hypot is the cost of a query) and from hypot itself near the edge,
// so the answer is exactly the distance test's.
bool segCloser(const wl2P& a, const wl2P& b, double x, double z, double r) {
  if (!(r > 1e-100 && r < 1e100)) return wl2SegDist(a, b, x, z) < r;
  double dx = b[0] - a[0], dz = b[1] - a[1];
  double L2 = dx * dx + dz * dz, t = 0;
  if (L2 > 0) t = std::max(0.0, std::min(1.0, ((x - a[0]) * dx + (z - a[1]) * dz) / L2));
  const double ex = a[0] + t * dx - x, ez = a[1] + t * dz - z;
  const double d2 = ex * ex + ez * ez, r2 = r * r;
  if (d2 > r2 * (1 + 1e-9)) return false;
  if (d2 < r2 * (1 - 1e-9)) return true;
  return std::hypot(ex, ez) < r;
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
  auto cellX = [&](double x) { return std::clamp<int64_t>(w3FloorI((x - x0_) / cell_), 0, nx_ - 1); };
  auto cellZ = [&](double z) { return std::clamp<int64_t>(w3FloorI((z - z0_) / cell_), 0, nz_ - 1); };
  struct Span {
    int64_t a0, a1, b0, b1;
    uint32_t line, first;
  };
  // Each segment goes into the cells of its own grown box, so a query measures only
  // the segments around it, not every segment of each line passing nearby.
  std::vector<Span> spans;
  size_t segCount = 0;
  for (const auto& l : lines) segCount += l.p.size();
  spans.reserve(segCount);
  for (size_t i = 0; i < lines.size(); i++) {
    const auto& l = lines[i];
    if (l.p.size() < 2) continue;  // a single point is near nothing
    const double r = l.w / 2 + reach;
    const size_t mark = spans.size();
    int64_t total = 0;
    for (size_t k = 0; k + 1 < l.p.size() && total <= kIdxMaxSpan; k++) {
      const wl2P& a = l.p[k];
      const wl2P& b = l.p[k + 1];
      const Span s{cellX(std::min(a[0], b[0]) - r), cellX(std::max(a[0], b[0]) + r), cellZ(std::min(a[1], b[1]) - r),
                   cellZ(std::max(a[1], b[1]) + r), uint32_t(i), uint32_t(k)};
      total += (s.a1 - s.a0 + 1) * (s.b1 - s.b0 + 1);
      spans.push_back(s);
    }
    if (total > kIdxMaxSpan) {
      spans.resize(mark);
      wide_.push_back(uint32_t(i));
    }
  }
  // Counting pass, then the fill: one flat array instead of a list per cell.
  start_.assign(size_t(nx_ * nz_ + 1), 0);
  for (const Span& s : spans)
    for (int64_t b = s.b0; b <= s.b1; b++)
      for (int64_t a = s.a0; a <= s.a1; a++) start_[size_t(b * nx_ + a) + 1]++;
  for (size_t c = 1; c < start_.size(); c++) start_[c] += start_[c - 1];
  segs_.resize(start_.back());
  std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
  for (const Span& s : spans)
    for (int64_t b = s.b0; b <= s.b1; b++)
      for (int64_t a = s.a0; a <= s.a1; a++) segs_[fill[size_t(b * nx_ + a)]++] = Seg{s.line, s.first};
}

bool wl2LineIndex::near(size_t self, double x, double z, double extra) const {
  if (start_.empty() && wide_.empty()) return false;
  const wl2Line& me = lines_[self];
  for (uint32_t o : wide_)
    if (o != self && sameDeck(lines_[o], me) && lineNear(lines_[o], x, z, extra)) return true;
  int64_t a = w3FloorI((x - x0_) / cell_), b = w3FloorI((z - z0_) / cell_);
  if (a < 0 || b < 0 || a >= nx_ || b >= nz_) return false;  // outside every grown box
  const size_t c = size_t(b * nx_ + a);
  for (uint32_t k = start_[c]; k < start_[c + 1]; k++) {
    const Seg& s = segs_[k];
    if (s.line == self) continue;
    const wl2Line& o = lines_[s.line];
    if (!sameDeck(o, me)) continue;
    // The same tests, in the same arithmetic, as the whole-line distance: the
    // line's box first, then this segment's distance against the line's reach.
    const double r = o.w / 2 + extra;
    if (x < o.minX - r || x > o.maxX + r || z < o.minZ - r || z > o.maxZ + r) continue;
    if (segCloser(o.p[s.first], o.p[s.first + 1], x, z, r)) return true;
  }
  return false;
}

}  // namespace ov::tile
