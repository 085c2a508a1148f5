// The ground sheets' painters sampled row by row: a painter reads its noise fields as F(k)
// from a table of m3F fields, either at the pixel itself (m3FieldsAt) or from the row's
// values worked out at once (m3DrawByRows), which give the same bits.
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/material_map.h"
#include "world/tile/kit/noise_octaves.h"
namespace ov::tile {

// A noise field of a sheet's painter: m3F(octaves, s0 + seed, x, y, P, P, feature), with
// s0 the painter's own seed (0 where the table holds the seeds themselves).
struct m3FieldOf {
  int64_t octaves, seed;
  double feature;
};

// Field k of a table at the pixel (x, y) itself.
inline auto m3FieldsAt(const m3FieldOf* table, int64_t s0, double x, double y, double P) {
  return [=](int k) { return m3F(table[k].octaves, s0 + table[k].seed, x, y, P, P, table[k].feature); };
}

// A sheet painted row by row: the painter's fields worked out for a whole row at once
// (each field's columns once for the sheet), then its pixels, paint(x, y, F, shared): the
// same pixels as the painter called at each pixel centre by m3Map::draw. rowsOf() gives
// what a row's pixels share besides the fields (m3NoRow: nothing), set for each row with
// row(y); the rows go in bands, so that it keeps its buffers over a band. A field whose
// use is false is not worked out (the painter must not read it).
struct m3NoRow {
  void row(double) {}
};

template <class RowsOf, class Paint>
void m3DrawByRows(m3Map& m, double P, const m3FieldOf* table, int count, int64_t s0, const std::vector<bool>& use,
                  const RowsOf& rowsOf, const Paint& paint) {
  std::vector<double> xs(static_cast<size_t>(m.W));
  for (int x = 0; x < m.W; x++) xs[size_t(x)] = (x + 0.5) / m.pxU;  // the centres draw() samples
  m3FFields fields(xs.data(), xs.size(), P, P);
  for (int k = 0; k < count; ++k)
    fields.add(table[k].octaves, s0 + table[k].seed, table[k].feature, use.empty() || use[size_t(k)]);
  const size_t n = xs.size();
  constexpr int kBand = 16;
  m3Par(0, (m.H + kBand - 1) / kBand, [&](int64_t band) {
    auto shared = rowsOf();
    std::vector<double> row(size_t(count) * n, 0.0);
    for (int yi = int(band) * kBand; yi < std::min(m.H, int(band + 1) * kBand); ++yi) {
      const double y = (yi + 0.5) / m.pxV(yi);
      fields.row(y, row.data());
      shared.row(y);
      for (int x = 0; x < m.W; x++) {
        const double* at = row.data() + x;
        const auto F = [at, n](int k) { return at[size_t(k) * n]; };
        // A painter that takes the column too (for tables of its own by column) gets it.
        if constexpr (std::is_invocable_v<const Paint&, double, double, decltype(F), decltype(shared)&, int>)
          m.set(x, yi, paint(xs[size_t(x)], y, F, shared, x));
        else
          m.set(x, yi, paint(xs[size_t(x)], y, F, shared));
      }
    }
  });
}
}  // namespace ov::tile
