/*
 * Turns RGBA pictures into DDS files with a full chain of smaller levels, and reads the top level
 * of DXT1 and DXT5 files back into pixels. Each public encoder checks the view, builds the levels
 * below it and hands both to writeChain, which writes the header and then compresses level after
 * level into one buffer. Rows are shared out among threads, but the bytes do not depend on the
 * number of workers. The lettering chain differs only in sharpening its stored levels. A tag in
 * the header lets ddsStamp recognise files written here.
 */
#include "world/tile/dds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace ov::tile {
namespace {

// Stored in the header word at byte 32, where ddsStamp looks for it.
constexpr uint32_t kTag = (uint32_t('O') << 24) | (uint32_t('V') << 16) | (uint32_t('C') << 8) | uint32_t('L');

// The order is also the index into kCodes in writeChain, so the two must change together.
enum class Fmt { BC3, BC1, BC5 };

// The last row needs only its pixels, not a full stride: 2x2 pixels with a stride of 16 need 16 +
// 8 = 24 bytes. The size is checked first, so H - 1 cannot be negative in the second test.
void checkView(const ddsView& p) {
  if (p.W < 1 || p.H < 1 || p.W > kDDSMaxEncodeSide || p.H > kDDSMaxEncodeSide)
    throw Error(fmt::format("dds: bad picture size {}x{}", p.W, p.H));
  if (!p.Pix || p.Stride < size_t(p.W) * 4 || p.Size < p.Stride * size_t(p.H - 1) + size_t(p.W) * 4)
    throw Error(fmt::format("dds: picture buffer too small for {}x{}", p.W, p.H));
}

int workersFor(int workers) { return workers <= 0 ? ddsDefaultWorkers() : std::min(workers, 64); }

// Runs f(r0, r1) over [0, n) in contiguous chunks, one per worker. Every row is
// written by exactly one worker into its own place, so timing never shows in output.
template <class F>
void forRows(int n, int workers, F&& f) {
  int w = std::min(workers, n / 2);  // a chunk of fewer than two rows is not worth a thread
  if (w <= 1) {
    f(0, n);
    return;
  }
  // The jthreads join when ts is destroyed, so forRows returns only after every chunk is done and
  // the reference to f stays valid. An exception leaving f on one of these threads would end the
  // program.
  std::vector<std::jthread> ts;
  ts.reserve(size_t(w - 1));
  for (int i = 1; i < w; ++i) {
    // Neighbouring chunks compute their shared limit with the same formula, so none overlap or
    // leave a gap: 10 rows and 3 workers give 0-3, 3-6 and 6-10. The 64-bit product avoids
    // overflow.
    int r0 = int(int64_t(n) * i / w), r1 = int(int64_t(n) * (i + 1) / w);
    ts.emplace_back([&f, r0, r1] { f(r0, r1); });
  }
  f(0, int(int64_t(n) / w));
}

// Red lands in the lowest byte and alpha in the highest on any machine; bcAlpha and bcColor depend
// on this layout.
inline uint32_t pixWord(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void put32(std::string& b, uint32_t v) {
  char c[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
  b.append(c, 4);
}

// Reads a little-endian word without checking bounds, so callers test the size first.
inline uint32_t get32(std::string_view b, size_t off) {
  auto u = [&](size_t i) { return uint32_t(uint8_t(b[off + i])); };
  return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

inline int blocksAcross(int w) { return std::max(1, (w + 3) / 4); }

inline int roundClamp(double v, int hi) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= hi) return hi;
  return int(std::round(v));  // halves away from zero
}

// Compresses one level into out, which must hold bw * bh * bb bytes. Each block row finds its
// place from its own number, so workers never write to the same bytes.
void encodeLevel(const ddsView& lv, Fmt f, uint8_t* out, int workers) {
  const int bw = blocksAcross(lv.W), bh = blocksAcross(lv.H);
  const size_t bb = f == Fmt::BC1 ? 8 : 16;
  forRows(bh, workers, [&](int r0, int r1) {
    uint32_t words[16], scratch[16];
    for (int by = r0; by < r1; ++by) {
      uint8_t* o = out + size_t(by) * size_t(bw) * bb;
      for (int bx = 0; bx < bw; ++bx, o += bb) {
        ddsBlock(lv, bx, by, words);
        switch (f) {
          case Fmt::BC3:
            bcAlpha(o, words);
            bcColor(o + 8, words);
            break;
          case Fmt::BC1:
            // bcColor leaves pixels of alpha 0 out of its fit. Forcing alpha to 255 makes every
            // pixel count in the opaque format.
            for (auto& w : words) w |= 0xff000000u;
            bcColor(o, words);
            break;
          case Fmt::BC5:
            // bcAlpha reads only the top byte of a word, so red, and after it green, is shifted up
            // there and compressed as if it were alpha.
            for (int k = 0; k < 16; ++k) scratch[k] = (words[k] & 0xffu) << 24;
            bcAlpha(o, scratch);
            for (int k = 0; k < 16; ++k) scratch[k] = (words[k] & 0xff00u) << 16;
            bcAlpha(o + 8, scratch);
            break;
        }
      }
    }
  });
}

// Averages 2x2 pixels with colours weighted by alpha, so transparent pixels do not bleed into the
// edges. One opaque pixel with red 200 among three transparent ones gives red 51000 / 255 = 200
// and alpha 63. An odd last row or column is dropped, unless the side is 1, where the clamps
// repeat it.
ddsImage halfOf(const ddsView& p, int workers) {
  ddsImage out(std::max(1, p.W / 2), std::max(1, p.H / 2));
  forRows(out.H, workers, [&](int r0, int r1) {
    for (int y = r0; y < r1; ++y) {
      const uint8_t* rows[2] = {p.Pix + size_t(std::min(p.H - 1, 2 * y)) * p.Stride,
                                p.Pix + size_t(std::min(p.H - 1, 2 * y + 1)) * p.Stride};
      uint8_t* o = out.at(0, y);
      for (int x = 0; x < out.W; ++x, o += 4) {
        int cx[2] = {std::min(p.W - 1, 2 * x), std::min(p.W - 1, 2 * x + 1)};
        uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) {
            const uint8_t* s = rows[j] + size_t(cx[i]) * 4;
            uint32_t a = s[3];
            sa += a;
            sr += uint32_t(s[0]) * a;
            sg += uint32_t(s[1]) * a;
            sb += uint32_t(s[2]) * a;
          }
        if (sa > 0) {
          o[0] = uint8_t(sr / sa);
          o[1] = uint8_t(sg / sa);
          o[2] = uint8_t(sb / sa);
        } else {
          o[0] = o[1] = o[2] = 0;
        }
        o[3] = uint8_t(sa / 4);
      }
    }
  });
  return out;
}

// Pushes each colour away from a 3x3 blur with weights 4, 2 and 1 over 16: a value of 100 over a
// blur of 80 with amount 0.45 becomes 109. It reads from p and writes to a new image, so sharpened
// pixels never feed their neighbours. Alpha is copied, and edges repeat the border pixel.
ddsImage sharpenOf(const ddsView& p, double amount, int workers) {
  ddsImage out(p.W, p.H);
  forRows(p.H, workers, [&](int r0, int r1) {
    for (int y = r0; y < r1; ++y) {
      const uint8_t* up = p.Pix + size_t(std::max(0, y - 1)) * p.Stride;
      const uint8_t* mid = p.Pix + size_t(y) * p.Stride;
      const uint8_t* dn = p.Pix + size_t(std::min(p.H - 1, y + 1)) * p.Stride;
      for (int x = 0; x < p.W; ++x) {
        size_t l = size_t(std::max(0, x - 1)) * 4, c = size_t(x) * 4, r = size_t(std::min(p.W - 1, x + 1)) * 4;
        uint8_t* o = out.at(x, y);
        for (int k = 0; k < 3; ++k) {
          int sum = 4 * mid[c + k] + 2 * (mid[l + k] + mid[r + k] + up[c + k] + dn[c + k]) + up[l + k] + up[r + k] +
                    dn[l + k] + dn[r + k];
          double b = sum * 0.0625;
          double v = mid[c + k];
          o[k] = uint8_t(roundClamp((v - b) * amount + v, 255));
        }
        o[3] = mid[c + 3];
      }
    }
  });
  return out;
}

// Header, then every level of the chain. `chain` holds levels 1…n-1; level 0 is `top`.
std::string writeChain(const ddsView& top, const std::vector<ddsImage>& chain, Fmt f, int workers) {
  const int bb = f == Fmt::BC1 ? 8 : 16;
  const int levels = int(chain.size()) + 1;
  std::string buf;
  // 128 bytes are the magic word and the main header; BC5 adds the 20-byte extension that the DX10
  // code announces.
  size_t total = 128 + (f == Fmt::BC5 ? 20 : 0);
  size_t body = 0;
  auto levelBytes = [&](int w, int h) { return size_t(blocksAcross(w)) * size_t(blocksAcross(h)) * size_t(bb); };
  body += levelBytes(top.W, top.H);
  for (auto& l : chain) body += levelBytes(l.W, l.H);
  buf.reserve(total + body);
  static const char kCodes[3][4] = {{'D', 'X', 'T', '5'}, {'D', 'X', 'T', '1'}, {'D', 'X', '1', '0'}};
  ddsHeader(buf, top.W, top.H, levels, kCodes[int(f)], bb);
  if (f == Fmt::BC3) {
    buf[4 + 8 * 4] = 2;  // second reserved word: the BC3 writer's stamp
  } else if (f == Fmt::BC5) {
    for (uint32_t w : {83u, 3u, 0u, 1u, 0u}) put32(buf, w);
  }
  size_t off = buf.size();
  buf.resize(off + body);
  // Taken only after the resize, since growing the string may move its bytes.
  auto* out = reinterpret_cast<uint8_t*>(buf.data());
  encodeLevel(top, f, out + off, workers);
  off += levelBytes(top.W, top.H);
  for (auto& l : chain) {
    encodeLevel(ddsView(l), f, out + off, workers);
    off += levelBytes(l.W, l.H);
  }
  return buf;
}

// Halves until both sides are 1, so 8x2 gives 4x1, 2x1 and 1x1. The view is taken again from the
// newest image after each push_back, because growing the vector may move the images.
std::vector<ddsImage> chainBelow(const ddsView& top, int workers) {
  std::vector<ddsImage> chain;
  const ddsView* cur = &top;
  ddsView v;
  while (cur->W > 1 || cur->H > 1) {
    chain.push_back(halfOf(*cur, workers));
    v = ddsView(chain.back());
    cur = &v;
  }
  return chain;
}

std::vector<ddsImage> signChainBelow(const ddsView& top, int workers) {
  std::vector<ddsImage> stored;
  ddsImage prev;  // the last unsharpened half; halving always continues from it
  ddsView cur = top;
  while (cur.W > 1 || cur.H > 1) {
    ddsImage half = halfOf(cur, workers);
    // Levels with a side of 4 or less are stored unsharpened.
    if (half.W > 4 && half.H > 4)
      stored.push_back(sharpenOf(ddsView(half), 0.45, workers));
    else
      stored.push_back(half);
    prev = std::move(half);
    cur = ddsView(prev);
  }
  return stored;
}

}  // namespace

int ddsDefaultWorkers() {
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
  unsigned h = std::thread::hardware_concurrency();
  return int(std::clamp(h, 1u, 8u));
}

// Takes channels on a 0 to 255 scale, and values outside it are clamped: (255, 0, 0) gives 0xF800.
uint16_t to565(double r, double g, double b) {
  int R = roundClamp(r / 255 * 31, 31), G = roundClamp(g / 255 * 63, 63), B = roundClamp(b / 255 * 31, 31);
  return uint16_t((R << 11) | (G << 5) | B);
}

// Blocks reaching past the picture repeat its last column and row. At width 5, block 1 reads
// column 4 four times.
void ddsBlock(const ddsView& pic, int bx, int by, uint32_t out[16]) {
  int cols[4];
  for (int c = 0; c < 4; ++c) cols[c] = std::min(pic.W - 1, 4 * bx + c);
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row = pic.Pix + size_t(std::min(pic.H - 1, 4 * by + r)) * pic.Stride;
    for (int c = 0; c < 4; ++c) out[4 * r + c] = pixWord(row + size_t(cols[c]) * 4);
  }
}

// Uses the largest and smallest alpha as end points. With the larger one first the format
// interpolates six values between them, and each pixel takes the nearest of the eight, the lower
// index on a tie.
void bcAlpha(uint8_t out[8], const uint32_t words[16]) {
  int al[16];
  int a0 = 0, a1 = 255;
  for (int k = 0; k < 16; ++k) {
    al[k] = int(words[k] >> 24);
    a0 = std::max(a0, al[k]);
    a1 = std::min(a1, al[k]);
  }
  out[0] = uint8_t(a0);
  out[1] = uint8_t(a1);
  // A flat block needs no search: index 0 for every pixel selects a0.
  if (a0 == a1) {
    std::memset(out + 2, 0, 6);
    return;
  }
  int pal[8] = {a0, a1};
  // The same integer formula as in decodeDDS, so distances are measured against the values it will
  // produce. Ends 255 and 0 give 218 as the first step.
  for (int c = 1; c <= 6; ++c) pal[c + 1] = ((7 - c) * a0 + c * a1) / 7;
  uint64_t bits = 0;
  for (int k = 0; k < 16; ++k) {
    int best = 0, bd = std::abs(al[k] - pal[0]);
    for (int i = 1; i < 8; ++i) {
      int d = std::abs(al[k] - pal[i]);
      bool lt = d < bd;
      bd = lt ? d : bd;
      best = lt ? i : best;
    }
    // Sixteen indices of 3 bits fill the 48 bits written below, the first pixel lowest.
    bits |= uint64_t(best) << (3 * k);
  }
  for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
}

// Fits a line through the block's colours: mean, covariance, main axis, then the outermost
// projections as end colours. Pixels of alpha 0 do not shape the line but still get an index at
// the end.
void bcColor(uint8_t out[8], const uint32_t words[16]) {
  double px[16][3];
  int sel[16], n = 0;
  for (int k = 0; k < 16; ++k) {
    px[k][0] = double(words[k] & 0xff);
    px[k][1] = double((words[k] >> 8) & 0xff);
    px[k][2] = double((words[k] >> 16) & 0xff);
    if ((words[k] >> 24) > 0) sel[n++] = k;
  }
  // A fully transparent block would divide by zero in the mean, so all its pixels are used
  // instead.
  if (n == 0) {
    for (int k = 0; k < 16; ++k) sel[k] = k;
    n = 16;
  }
  const double dn = n;
  double m[3] = {0, 0, 0};
  if (n == 16) {
    // Division by 16 is an exact scaling, so the product gives the same bits.
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) m[c] += px[sel[i]][c] * 0.0625;
  } else {
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) m[c] += px[sel[i]][c] / dn;
  }
  double d[16][3];
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) d[i][c] = px[sel[i]][c] - m[c];
  double S[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < n; ++i) {
    S[0][0] += d[i][0] * d[i][0];
    S[0][1] += d[i][0] * d[i][1];
    S[0][2] += d[i][0] * d[i][2];
    S[1][1] += d[i][1] * d[i][1];
    S[1][2] += d[i][1] * d[i][2];
    S[2][2] += d[i][2] * d[i][2];
  }
  S[1][0] = S[0][1];  // products commute exactly, so the matrix is symmetric bit for bit
  S[2][0] = S[0][2];
  S[2][1] = S[1][2];
  double a[3] = {1, 1, 1};
  // Repeated multiplication turns a toward the direction of greatest spread. In a one-colour block
  // the matrix is zero, so the loop stops at once, all projections are 0 and both ends become the
  // mean.
  for (int it = 0; it < 8; ++it) {
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = S[k][0] * a[0] + S[k][1] * a[1] + S[k][2] * a[2];
    double L = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (L < 1e-9) break;
    for (int k = 0; k < 3; ++k) a[k] = w[k] / L;
  }
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) {
    double t = d[i][0] * a[0] + d[i][1] * a[1] + d[i][2] * a[2];
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  uint16_t ch = to565(a[0] * hi + m[0], a[1] * hi + m[1], a[2] * hi + m[2]);
  uint16_t cl = to565(a[0] * lo + m[0], a[1] * lo + m[1], a[2] * lo + m[2]);
  // The larger value must come first, as c0 > c1 selects the four-colour mode in BC1. This may
  // swap the two ends, which is harmless because the indices are chosen from the ordered pair
  // afterwards.
  uint16_t c0 = std::max(ch, cl), c1 = std::min(ch, cl);
  out[0] = uint8_t(c0);
  out[1] = uint8_t(c0 >> 8);
  out[2] = uint8_t(c1);
  out[3] = uint8_t(c1 >> 8);
  // Equal ends would mean three-colour mode in BC1, where index 3 is transparent; index 0
  // everywhere avoids that.
  if (c0 == c1) {
    std::memset(out + 4, 0, 4);
    return;
  }
  auto expand = [](uint16_t c, double q[3]) {
    q[0] = double((c >> 11) & 31) * 255 / 31;
    q[1] = double((c >> 5) & 63) * 255 / 63;
    q[2] = double(c & 31) * 255 / 31;
  };
  // The palette is built from the rounded 565 colours rather than the fitted ones, so the choice
  // accounts for what the block can really store.
  double Q[4][3];
  expand(c0, Q[0]);
  expand(c1, Q[1]);
  for (int c = 0; c < 3; ++c) {
    Q[2][c] = (2 * Q[0][c] + Q[1][c]) / 3;
    Q[3][c] = (Q[0][c] + 2 * Q[1][c]) / 3;
  }
  // Distances first (a loop the compiler can vectorise), then a branch-free choice:
  // the comparisons are the same, so ties still go to the lower index.
  double e[4][16];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 16; ++k) {
      double dr = px[k][0] - Q[i][0], dg = px[k][1] - Q[i][1], db = px[k][2] - Q[i][2];
      e[i][k] = dr * dr + dg * dg + db * db;
    }
  uint32_t idx = 0;
  for (int k = 0; k < 16; ++k) {
    uint32_t best = 0;
    double bd = e[0][k];
    for (uint32_t i = 1; i < 4; ++i) {
      bool lt = e[i][k] < bd;
      bd = lt ? e[i][k] : bd;
      best = lt ? i : best;
    }
    idx |= best << (2 * k);
  }
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(idx >> (8 * i));
}

// Appends the magic word and 31 words, 128 bytes in all, with w[k] at byte 4 + 4k. Height, width
// and the format code thus sit at 12, 16 and 84, where decodeDDS reads them.
void ddsHeader(std::string& buf, int width, int height, int levels, const char fourcc[4], int blockBytes) {
  buf.append("DDS ", 4);
  uint32_t w[31] = {};
  w[0] = 124;
  w[1] = 0xA1007;
  w[2] = uint32_t(height);
  w[3] = uint32_t(width);
  // Byte size of the top level alone, not of the whole chain.
  w[4] = uint32_t(blockBytes) * uint32_t(blocksAcross(width)) * uint32_t(blocksAcross(height));
  w[6] = uint32_t(levels);
  w[7] = kTag;
  w[18] = 32;
  w[19] = 4;
  w[20] = uint32_t(uint8_t(fourcc[0])) | (uint32_t(uint8_t(fourcc[1])) << 8) | (uint32_t(uint8_t(fourcc[2])) << 16) |
          (uint32_t(uint8_t(fourcc[3])) << 24);
  w[26] = 0x401008;
  for (uint32_t v : w) put32(buf, v);
}

ddsImage ddsHalf(const ddsView& pic) {
  checkView(pic);
  return halfOf(pic, 1);
}

std::vector<ddsImage> ddsMips(const ddsView& pic) {
  checkView(pic);
  std::vector<ddsImage> out;
  ddsImage top(pic.W, pic.H);
  // Copying row by row drops any padding in the source stride.
  for (int y = 0; y < pic.H; ++y) std::memcpy(top.at(0, y), pic.Pix + size_t(y) * pic.Stride, size_t(pic.W) * 4);
  out.push_back(std::move(top));
  for (auto& l : chainBelow(pic, 1)) out.push_back(std::move(l));
  return out;
}

std::vector<ddsImage> signMips(const ddsView& pic) {
  auto out = ddsMips(pic);  // level 0 copied as is
  // Keeps only the copied top level; signChainBelow then builds the smaller levels from pic
  // itself.
  out.resize(1);
  for (auto& l : signChainBelow(pic, 1)) out.push_back(std::move(l));
  return out;
}

ddsImage signSharpen(const ddsView& pic, double amount) {
  checkView(pic);
  return sharpenOf(pic, amount, 1);
}

// Writes BC3 with alpha. A workers value of 0 or less picks the default count, and a larger one is
// capped at 64.
std::string encodeDDS(const ddsView& pic, int workers) {
  checkView(pic);
  int w = workersFor(workers);
  return writeChain(pic, chainBelow(pic, w), Fmt::BC3, w);
}

std::string encodeDDSBC1(const ddsView& pic, int workers) {
  checkView(pic);
  int w = workersFor(workers);
  return writeChain(pic, chainBelow(pic, w), Fmt::BC1, w);
}

std::string encodeDDSBC5(const ddsView& pic, int workers) {
  checkView(pic);
  int w = workersFor(workers);
  return writeChain(pic, chainBelow(pic, w), Fmt::BC5, w);
}

std::string encodeDDSSign(const ddsView& pic, int workers) {
  checkView(pic);
  int w = workersFor(workers);
  return writeChain(pic, signChainBelow(pic, w), Fmt::BC1, w);
}

// The whole name must match, so a name with a suffix or path gets the ordinary chain in
// wl3EncodeOpaque.
bool isSignAtlasName(std::string_view name) {
  static constexpr std::string_view kSignAtlasNames[] = {"signs_atlas", "names3_atlas", "hwy3_atlas", "brd3_atlas",
                                                         "strip3_atlas", "shopnames3", "shopnames3p"};
  for (auto n : kSignAtlasNames)
    if (n == name) return true;
  return false;
}

std::string wl3EncodeOpaque(std::string_view name, const ddsView& pic, int workers) {
  return isSignAtlasName(name) ? encodeDDSSign(pic, workers) : encodeDDSBC1(pic, workers);
}

// Returns the word after the tag: 2 for files from encodeDDS, 0 for the other formats written
// here. Foreign or short data also gives 0, so 0 does not tell these cases apart.
uint32_t ddsStamp(std::string_view b) {
  if (b.size() < 40 || b.substr(0, 4) != "DDS " || get32(b, 4 + 7 * 4) != kTag) return 0;
  return get32(b, 4 + 8 * 4);
}

// Decodes the first level only and ignores whatever follows it. Throws on a wrong magic word, a
// side that is zero or too large, a format other than DXT1 or DXT5, or too few bytes.
ddsImage decodeDDS(std::string_view b) {
  if (b.size() < 128 || b.substr(0, 4) != "DDS ") throw Error("not a dds");
  uint32_t W = get32(b, 16), H = get32(b, 12);
  if (W == 0 || H == 0 || W > uint32_t(kDDSMaxReadSide) || H > uint32_t(kDDSMaxReadSide)) throw Error("bad size");
  std::string_view code = b.substr(84, 4);
  bool dxt5;
  if (code == "DXT1")
    dxt5 = false;
  else if (code == "DXT5")
    dxt5 = true;
  else
    throw Error(fmt::format("format {} not shown", goQuote(code)));
  const size_t bb = dxt5 ? 16 : 8;
  const size_t bw = (W + 3) / 4, bh = (H + 3) / 4;
  // The subtraction cannot wrap, because at least 128 bytes were required at the top.
  if (b.size() - 128 < bw * bh * bb) throw Error("short dds");
  ddsImage out{int(W), int(H)};
  const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + 128;
  for (size_t by = 0; by < bh; ++by)
    for (size_t bx = 0; bx < bw; ++bx, p += bb) {
      int alpha[16];
      const uint8_t* cb = p;
      if (dxt5) {
        int a0 = p[0], a1 = p[1];
        int pal[8] = {a0, a1};
        // The order of the ends selects the palette: a larger first value gives six steps between
        // them, otherwise there are four steps plus fixed 0 and 255.
        if (a1 < a0) {
          for (int k = 1; k <= 6; ++k) pal[k + 1] = ((7 - k) * a0 + k * a1) / 7;
        } else {
          for (int k = 1; k <= 4; ++k) pal[k + 1] = ((5 - k) * a0 + k * a1) / 5;
          pal[6] = 0;
          pal[7] = 255;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= uint64_t(p[2 + i]) << (8 * i);
        for (int k = 0; k < 16; ++k) alpha[k] = pal[(bits >> (3 * k)) & 7];
        cb = p + 8;
      } else {
        for (int& a : alpha) a = 255;
      }
      uint16_t c0 = uint16_t(cb[0] | (cb[1] << 8)), c1 = uint16_t(cb[2] | (cb[3] << 8));
      uint32_t idx = uint32_t(cb[4]) | (uint32_t(cb[5]) << 8) | (uint32_t(cb[6]) << 16) | (uint32_t(cb[7]) << 24);
      int E[4][4];
      auto expand = [](uint16_t c, int e[4]) {
        e[0] = ((c >> 11) & 31) * 255 / 31;
        e[1] = ((c >> 5) & 63) * 255 / 63;
        e[2] = (c & 31) * 255 / 31;
        e[3] = 255;
      };
      expand(c0, E[0]);
      expand(c1, E[1]);
      // DXT5 colour blocks use four colours whatever the order of the ends. In DXT1, c0 <= c1
      // gives three colours, and index 3 becomes black with alpha 0.
      bool four = dxt5 || c0 > c1;
      for (int c = 0; c < 3; ++c) {
        if (four) {
          E[2][c] = (2 * E[0][c] + E[1][c]) / 3;
          E[3][c] = (E[0][c] + 2 * E[1][c]) / 3;
        } else {
          E[2][c] = (E[0][c] + E[1][c]) / 2;
          E[3][c] = 0;
        }
      }
      E[2][3] = 255;
      E[3][3] = four ? 255 : 0;
      for (int k = 0; k < 16; ++k) {
        size_t x = bx * 4 + size_t(k % 4), y = by * 4 + size_t(k / 4);
        // Skips the padding pixels of blocks that reach past the right or bottom edge.
        if (x >= W || y >= H) continue;
        int i = int((idx >> (2 * k)) & 3);
        uint8_t* o = out.at(int(x), int(y));
        o[0] = uint8_t(E[i][0]);
        o[1] = uint8_t(E[i][1]);
        o[2] = uint8_t(E[i][2]);
        o[3] = uint8_t(dxt5 ? alpha[k] : E[i][3]);
      }
    }
  return out;
}

}  // namespace ov::tile
