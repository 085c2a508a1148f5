// The octave periods of m3F worked out once, for painters that sample the same field at
// every pixel of a large picture.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>
namespace ov::tile {
struct m3Octaves {
  int n = 0;
  int64_t seed = 0;
  std::array<int64_t, 8> P{}, Q{};
};
// At most 8 octaves are planned.
m3Octaves m3FPlan(int64_t octaves, int64_t seed, double W, double H, double feature);
// The same value as m3F(octaves, seed, x, y, W, H, feature) with u = x / W, v = y / H.
double m3FAt(const m3Octaves& p, double u, double v);
// m3FAt(p, u[c], v) into out[c] for c < n: one row of a picture, the octaves' row half
// worked out once and each lattice cell hashed once for the columns inside it.
void m3FRow(const m3Octaves& p, const double* u, size_t n, double v, double* out);
// The columns' half of m3FRow for a picture whose rows all read the same columns u[0..n):
// each octave's cell and blend weight per column, worked out once (octave k, column c
// at k * n + c).
struct m3FCols {
  size_t n = 0;
  std::vector<double> fx, sx;
};
m3FCols m3FColsOf(const m3Octaves& p, const double* u, size_t n);
// The same values as m3FRow(p, u, cols.n, v, out) for the columns cols was made from.
void m3FRow(const m3Octaves& p, const m3FCols& cols, double v, double* out);

// w3Fbm(px, py, octaves, seed, u[c], v) into out[c] for c < n, bit for bit: one row of a
// picture, each octave's row half worked out once and each lattice cell hashed once for
// the columns inside it.
void w3FbmRow(int64_t px, int64_t py, int64_t octaves, int64_t seed, const double* u, size_t n, double v, double* out);

// Several fields of one picture sampled row by row: a painter that reads m3F(octaves,
// seed, x, y, W, H, feature) for a few fields at every pixel of a picture W × H (in its
// own unit) takes them here instead, each field's columns worked out once for all rows.
// After row(y, out), field f at column c lies at out[f * n + c]; a field added with
// use = false is left out (its values stay as they were), so a painter that reads a
// field only under some settings pays nothing for it otherwise. The values are m3F's
// bit for bit, on any number of threads reading one m3FFields at once (row() only reads
// it); it lives in memory only.
struct m3FFields {
  // x[0..count): the columns' coordinates.
  m3FFields(const double* x, size_t count, double W, double H);
  // Returns the field's index; octaves 1 to 8.
  size_t add(int64_t octaves, int64_t seed, double feature, bool use = true);
  size_t size() const { return plans_.size(); }
  size_t columns() const { return u_.size(); }
  void row(double y, double* out) const;

 private:
  double W_, H_;
  std::vector<double> u_;
  std::vector<m3Octaves> plans_;
  std::vector<m3FCols> cols_;
  std::vector<bool> used_;
};
}  // namespace ov::tile
