// A material map painted a row at a time, its painter's smooth noises read from
// m3FFields: the one way the sheets' painters work their noises out for a whole row.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "world/tile/kit/material_map.h"
#include "world/tile/kit/noise_octaves.h"
namespace ov::tile {

// What a row's pixels share besides the fields: nothing.
struct m3NoRow {
  void row(double) {}
};

// The pixels of m3Map::draw for a painter whose smooth noises sit in fields: each row's
// values of every fields[f] worked out at once (their columns once for the map), then its
// pixels, paint(x, u, v, F, shared) with F(f, k) field k of fields[f] at the pixel's
// column. fields[f] is made over the columns from first[f] on (their centres, scaled as
// its maker chose), and is read only there; a field added with use = false is never read
// (its values stay 0). shared = rowsOf() holds what a row's pixels share besides the
// fields, set for each row by shared.row(v); the rows go in bands of 16, one rowsOf() per
// band, so that it keeps its buffers over a band. The bytes do not depend on the bands
// or the workers: each pixel is the painter's at its centre, written once.
template <size_t N, class RowsOf, class Paint>
void m3DrawFields(m3Map& m, const std::array<const m3FFields*, N>& fields, const std::array<int, N>& first,
                  const RowsOf& rowsOf, const Paint& paint) {
  constexpr int kBand = 16;
  std::array<size_t, N> cols{};
  for (size_t f = 0; f < N; ++f) cols[f] = fields[f]->columns();
  m3Par(0, (m.H + kBand - 1) / kBand, [&](int64_t band) {
    auto shared = rowsOf();
    std::array<std::vector<double>, N> rows;
    for (size_t f = 0; f < N; ++f) rows[f].assign(fields[f]->size() * cols[f], 0.0);
    for (int y = int(band) * kBand; y < std::min(m.H, int(band + 1) * kBand); ++y) {
      const double v = (y + 0.5) / m.pxV(y);
      for (size_t f = 0; f < N; ++f) fields[f]->row(v, rows[f].data());
      shared.row(v);
      for (int x = 0; x < m.W; x++) {
        const auto F = [&, x](size_t f, size_t k) { return rows[f][k * cols[f] + size_t(x - first[f])]; };
        m.set(x, y, paint(x, (x + 0.5) / m.pxU, v, F, shared));
      }
    }
  });
}

}  // namespace ov::tile
