// The ground sheets' painters sampled row by row: a painter reads its noise fields as F(k)
// from a table of m3F fields, either at the pixel itself (m3FieldsAt) or from the row's
// values worked out at once (m3DrawByRows, over the kit's m3DrawFields), which give the
// same bits.
#pragma once
#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "world/tile/kit/field_rows.h"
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

// A sheet painted row by row (m3DrawFields): the painter's fields, the table's, worked
// out for a whole row at once (each field's columns once for the sheet), then its
// pixels, paint(x, y, F, shared): the same pixels as the painter called at each pixel
// centre by m3Map::draw. rowsOf() gives what a row's pixels share besides the fields
// (m3NoRow: nothing), set for each row with row(y). A field whose use is false is not
// worked out (the painter must not read it).
template <class RowsOf, class Paint>
void m3DrawByRows(m3Map& m, double P, const m3FieldOf* table, int count, int64_t s0, const std::vector<bool>& use,
                  const RowsOf& rowsOf, const Paint& paint) {
  std::vector<double> xs(static_cast<size_t>(m.W));
  for (int x = 0; x < m.W; x++) xs[size_t(x)] = (x + 0.5) / m.pxU;  // the centres draw() samples
  m3FFields fields(xs.data(), xs.size(), P, P);
  for (int k = 0; k < count; ++k)
    fields.add(table[k].octaves, s0 + table[k].seed, table[k].feature, use.empty() || use[size_t(k)]);
  m3DrawFields<1>(m, {&fields}, {0}, rowsOf, [&](int x, double u, double v, const auto& F2, auto& shared) {
    const auto F = [&F2](int k) { return F2(0, size_t(k)); };
    // A painter that takes the column too (for tables of its own by column) gets it.
    if constexpr (std::is_invocable_v<const Paint&, double, double, decltype(F), decltype(shared)&, int>)
      return paint(u, v, F, shared, x);
    else
      return paint(u, v, F, shared);
  });
}
}  // namespace ov::tile
