#include "world/tile/kit/material_map.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "world/tile/kit/work_pool.h"
#include "world/tile/kit/texture_rows.h"
namespace ov::tile {

m3Map newM3Map(int W, int H, double pxU, double pxV) {
  m3Map m;
  m.pxU = pxU;
  m.pxV = [pxV](int) { return pxV; };
  if (W <= 0 || H <= 0 || W > kM3MaxSide || H > kM3MaxSide) return m;
  m.W = W;
  m.H = H;
  const size_t n = size_t(W) * size_t(H);
  m.col.assign(3 * n, 0);
  m.h.assign(n, 0.0f);
  m.sm.assign(4 * n, 0);
  return m;
}

void m3Map::set(int x, int y, const m3Px& p) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  const size_t k = size_t(y) * size_t(W) + size_t(x);
  col[3 * k] = clampU8(p.c.r);
  col[3 * k + 1] = clampU8(p.c.g);
  col[3 * k + 2] = clampU8(p.c.b);
  h[k] = float(p.h);
  sm[4 * k] = clampU8(255 * p.s);
  sm[4 * k + 1] = clampU8(255 * p.m);
  sm[4 * k + 2] = clampU8(255 * (p.ao <= 0 ? 1.0 : p.ao));
  sm[4 * k + 3] = p.noCav ? 1 : 0;
}

void m3Map::matchMean(const w3RGB& target) {
  const size_t n = col.size() / 3;
  if (n == 0) return;
  uint64_t sum[3] = {0, 0, 0};
  for (size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) sum[c] += col[3 * k + size_t(c)];
  const double want[3] = {target.r, target.g, target.b};
  uint8_t table[3][256];
  for (int c = 0; c < 3; ++c) {
    const double f = want[c] / std::max(1.0, double(sum[c]) / double(n));
    for (int b = 0; b < 256; ++b) table[c][b] = clampU8(double(w3RoundI(double(b) * f)));
  }
  for (size_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) col[3 * k + size_t(c)] = table[c][col[3 * k + size_t(c)]];
}

void m3Map::copyRow(int dst, int src) {
  if (dst < 0 || src < 0 || dst >= H || src >= H || dst == src) return;
  const size_t w = size_t(W), d = size_t(dst) * w, s = size_t(src) * w;
  std::copy_n(col.begin() + std::ptrdiff_t(3 * s), 3 * w, col.begin() + std::ptrdiff_t(3 * d));
  std::copy_n(h.begin() + std::ptrdiff_t(s), w, h.begin() + std::ptrdiff_t(d));
  std::copy_n(sm.begin() + std::ptrdiff_t(4 * s), 4 * w, sm.begin() + std::ptrdiff_t(4 * d));
}

namespace {
int wrapOrClamp(int c, int n, bool wrap) {
  if (c >= 0 && c < n) return c;
  if (wrap) return ((c % n) + n) % n;
  return c < 0 ? 0 : n - 1;
}
}  // namespace

int m3Map::nx(int c) const { return wrapOrClamp(c, W, wrapX); }
int m3Map::ny(int r) const { return wrapOrClamp(r, H, wrapY); }

ddsImage m3Map::diffuse() const {
  ddsImage out(W, H);
  const size_t n = size_t(W) * size_t(H);
  for (size_t k = 0; k < n; k++) {
    out.Pix[4 * k] = col[3 * k];
    out.Pix[4 * k + 1] = col[3 * k + 1];
    out.Pix[4 * k + 2] = col[3 * k + 2];
    out.Pix[4 * k + 3] = 255;
  }
  return out;
}

ddsImage m3Map::normal(double s) const {
  ddsImage out(W, H);
  m3Par(0, H, [&](int64_t yy) {
    const int y = int(yy);
    const double pv = pxV(y);
    const float* up = h.data() + size_t(ny(y - 1)) * size_t(W);
    const float* dn = h.data() + size_t(ny(y + 1)) * size_t(W);
    const float* row = h.data() + size_t(y) * size_t(W);
    uint8_t* o = out.at(0, y);
    for (int x = 0; x < W; x++) {
      double gx = (double(row[nx(x + 1)]) - double(row[nx(x - 1)])) * pxU * 0.5;
      double gy = (double(dn[x]) - double(up[x])) * pv * 0.5;
      // Most slopes lie well inside the limit: the sum of squares shows it without the
      // root (hypot is within an ulp of the true length, far inside the margin), and only
      // the others take hypot's length.
      const double sq = gx * gx + gy * gy;
      if (!(s > 0) || !(sq < s * s * (1 - 1e-6))) {
        const double L = std::hypot(gx, gy);
        if (L > s) {
          gx *= s / L;
          gy *= s / L;
        }
      }
      const double len = std::sqrt(gx * gx + gy * gy + 1);
      const double n0 = -gx / len, n1 = -gy / len, n2 = 1 / len;
      o[4 * x] = clampU8((n0 * 0.5 + 0.5) * 255);
      o[4 * x + 1] = clampU8((n1 * 0.5 + 0.5) * 255);
      o[4 * x + 2] = clampU8((n2 * 0.5 + 0.5) * 255);
      o[4 * x + 3] = 255;
    }
  });
  return out;
}

std::vector<float> m3Map::boxBlur(int r) const {
  if (r <= 0 || W == 0 || H == 0) return h;
  const size_t n = size_t(W) * size_t(H), w = size_t(W), taps = size_t(2 * r + 1);
  std::vector<float> tmp(n), out(n);
  const double div = 2.0 * r + 1;
  // Columns of the window, neighbour-addressed once per offset instead of once per tap.
  std::vector<int> cols(w + taps - 1);
  for (int i = -r; i < W + r; i++) cols[size_t(i + r)] = nx(i);
  // Each pass adds the taps one at a time over a whole row: every pixel's sum still starts
  // at 0 and takes its taps in the window's order, so the sums are the same bits as one
  // pixel at a time, while the row's additions run side by side.
  m3Par(0, H, [&](int64_t yy) {
    const size_t y = size_t(yy);
    const float* row = h.data() + y * w;
    std::vector<double> ext(w + taps - 1), acc(w, 0.0);  // the row with its neighbours on either side
    for (size_t i = 0; i < ext.size(); i++) ext[i] = double(row[cols[i]]);
    for (size_t k = 0; k < taps; k++) {
      const double* e = ext.data() + k;  // columns x - r + k
      for (size_t x = 0; x < w; x++) acc[x] += e[x];
    }
    float* o = tmp.data() + y * w;
    for (size_t x = 0; x < w; x++) o[x] = float(acc[x] / div);
  });
  m3Par(0, H, [&](int64_t yy) {
    const int y = int(yy);
    std::vector<double> acc(w, 0.0);
    for (int k = -r; k <= r; k++) {
      const float* src = tmp.data() + size_t(ny(y + k)) * w;
      for (size_t x = 0; x < w; x++) acc[x] += double(src[x]);
    }
    float* o = out.data() + size_t(y) * w;
    for (size_t x = 0; x < w; x++) o[x] = float(acc[x] / div);
  });
  return out;
}

namespace {
// Output size of the gloss maps: one pixel per f × f block, at least 1 × 1.
int glossSide(int n, int f) { return std::max(1, n / f); }
}  // namespace

ddsImage m3Map::gloss(int f, int r, double d) const {
  f = std::max(f, 1);
  const std::vector<float> B = boxBlur(r);
  const int ow = glossSide(W, f), oh = glossSide(H, f);
  ddsImage out(ow, oh);
  if (W == 0 || H == 0) return out;
  m3Par(0, oh, [&](int64_t jj) {
    const int j = int(jj);
    uint8_t* o = out.at(0, j);
    for (int i = 0; i < ow; i++) {
      double ss = 0, sa = 0, smet = 0;
      int cnt = 0;
      // A map narrower than the factor has fewer pixels in its one block: the mean is
      // over the pixels that exist.
      for (int y = j * f; y < j * f + f && y < H; y++)
        for (int x = i * f; x < i * f + f && x < W; x++) {
          const size_t k = size_t(y) * size_t(W) + size_t(x);
          const uint8_t* q = sm.data() + 4 * k;
          double c = 1;
          if (q[3] == 0 && d > 0) c = 1 - 0.55 * m3Clamp((double(B[k]) - double(h[k])) / d, 0, 1);
          ss += q[0];
          smet += q[1];
          sa += q[2] * c;
          cnt++;
        }
      o[4 * i] = clampU8(ss / cnt);
      o[4 * i + 1] = clampU8(sa / cnt);
      o[4 * i + 2] = clampU8(smet / cnt);
      o[4 * i + 3] = 255;
    }
  });
  return out;
}

std::vector<float> m3Map::wetMask(int r) const {
  std::vector<float> m = boxBlur(r);
  if (W == 0 || H == 0) return m;
  m3Par(0, H, [&](int64_t y) {  // rows on the workers, each pixel on its own
    for (size_t k = size_t(y) * size_t(W), e = k + size_t(W); k < e; k++)
      m[k] = float(m3Clamp((double(m[k]) - double(h[k]) - 0.0008) / 0.0025, 0, 1));
  });
  return m;
}

wtFiles m3Map::encode(const std::string& name, int gf, int cavR, double cavD, double slopeLimit) const {
  const std::string names[3] = {name, name + "_n", name + "_g"};
  std::string bytes[3];
  auto job = [&](int i) {
    if (i == 0) bytes[0] = encodeDDSBC1(wtStoredRows(wtTex::painterSheet, diffuse()));
    if (i == 1) bytes[1] = encodeDDSBC5(wtStoredRows(wtTex::painterSheet, normal(slopeLimit)));
    if (i == 2) bytes[2] = encodeDDSBC1(wtStoredRows(wtTex::painterSheet, gloss(gf, cavR, cavD)));
  };
  // Each job writes only its own slot, so the jobs need no lock; large maps run them one
  // after the other to keep at most one set of derived pictures in memory.
  if (int64_t(W) * int64_t(H) <= kM3ParallelEncode)
    wtPoolRun(3, std::min(2, wtWorkers() - 1), job);
  else
    for (int i = 0; i < 3; i++) job(i);
  wtFiles out;
  for (int i = 0; i < 3; i++) out[names[i]] = std::move(bytes[i]);
  return out;
}

wtFiles m3Map::encodeWet(const std::string& name, int gf, int cavR) const {
  gf = std::max(gf, 1);
  const std::vector<float> M = wetMask(std::max(2, 3 * cavR));
  ddsImage wet(W, H);
  if (W > 0 && H > 0)
    m3Par(0, H, [&](int64_t y) {  // rows on the workers, each pixel on its own
      for (size_t k = size_t(y) * size_t(W), e = k + size_t(W); k < e; k++) {
        const double kk = 0.6 - 0.16 * double(M[k]);
        const double r = col[3 * k] * kk, g = col[3 * k + 1] * kk, b = col[3 * k + 2] * kk;
        const double mean = (r + g + b) / 3;
        wet.Pix[4 * k] = clampU8(mean + 1.12 * (r - mean) - 1);
        wet.Pix[4 * k + 1] = clampU8(mean + 1.12 * (g - mean));
        wet.Pix[4 * k + 2] = clampU8(mean + 1.12 * (b - mean) + 2);
        wet.Pix[4 * k + 3] = 255;
      }
    });
  const int ow = glossSide(W, gf), oh = glossSide(H, gf);
  ddsImage wg(ow, oh);
  if (W > 0 && H > 0)
    m3Par(0, oh, [&](int64_t jj) {
      const int j = int(jj);
      uint8_t* o = wg.at(0, j);
      for (int i = 0; i < ow; i++) {
        double sw = 0, sa = 0;
        int cnt = 0;
        for (int y = j * gf; y < j * gf + gf && y < H; y++)
          for (int x = i * gf; x < i * gf + gf && x < W; x++) {
            const size_t k = size_t(y) * size_t(W) + size_t(x);
            sw += std::max(0.62 + 0.12 * sm[4 * k] / 255.0, 0.62) + 0.26 * double(M[k]);
            sa += sm[4 * k + 2];
            cnt++;
          }
        o[4 * i] = clampU8(std::min(0.97, sw / cnt) * 255);
        o[4 * i + 1] = clampU8(sa / cnt);
        o[4 * i + 2] = 0;
        o[4 * i + 3] = 255;
      }
    });
  wtFiles out;
  out[name + "_wd"] = encodeDDSBC1(wtStoredRows(wtTex::painterSheet, wet));
  out[name + "_wg"] = encodeDDSBC1(wtStoredRows(wtTex::painterSheet, wg));
  return out;
}

}  // namespace ov::tile
