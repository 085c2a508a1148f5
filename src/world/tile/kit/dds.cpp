#include "world/tile/kit/dds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__linux__)
#include <sched.h>
#endif

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/work_pool.h"

namespace ov::tile {
namespace {
// bcColor of up to four blocks at once (below).
void bcColorN(int n, uint8_t* const out[4], const uint32_t (*words)[16]);

constexpr uint32_t kTag = (uint32_t('O') << 24) | (uint32_t('V') << 16) | (uint32_t('C') << 8) | uint32_t('L');

enum class Fmt { BC3, BC1, BC5 };

void checkView(const ddsView& p) {
  if (p.W < 1 || p.H < 1 || p.W > kDDSMaxEncodeSide || p.H > kDDSMaxEncodeSide)
    throw Error(fmt::format("dds: bad picture size {}x{}", p.W, p.H));
  if (!p.Pix || p.Stride < size_t(p.W) * 4 || p.Size < p.Stride * size_t(p.H - 1) + size_t(p.W) * 4)
    throw Error(fmt::format("dds: picture buffer too small for {}x{}", p.W, p.H));
}

int workersFor(int workers) { return workers <= 0 ? ddsDefaultWorkers() : std::min(workers, 64); }

// Rows [0, n) of a step cut into contiguous chunks for up to `workers` threads. Every
// row is written by exactly one chunk into its own place, so the number of workers and
// their timing never show in the output. `cost` is the work of one row; small steps
// stay in one chunk.
struct RowChunks {
  int n = 0, chunks = 1;
  RowChunks(int rows, int workers, int64_t cost) : n(rows) {
    constexpr int64_t kMinWork = 1 << 14;  // about 1,000 blocks or 16,000 pixels
    if (workers <= 1 || n < 2 || int64_t(n) * cost < 2 * kMinWork) return;
    // A few chunks per worker, so a slow chunk or a busy core does not hold up the rest.
    chunks = int(std::min<int64_t>({int64_t(n), int64_t(workers) * 4, int64_t(n) * cost / kMinWork}));
  }
  int from(int i) const { return int(int64_t(n) * i / chunks); }
};

// Runs f(r0, r1) over the chunks of [0, n) on up to `workers` threads.
template <class F>
void forRows(int n, int workers, int64_t cost, F&& f) {
  const RowChunks c(n, workers, cost);
  if (c.chunks == 1) return f(0, n);
  wtPoolRun(c.chunks, workers - 1, [&](int i) { f(c.from(i), c.from(i + 1)); });
}

// Two independent steps in one hand-out: fa over the chunks of [0, na), fb over those
// of [0, nb), so the workers go from one to the other without waiting between them.
template <class FA, class FB>
void forRows2(int na, int64_t costA, FA&& fa, int nb, int64_t costB, FB&& fb, int workers) {
  const RowChunks a(na, workers, costA), b(nb, workers, costB);
  if (a.chunks == 1 && b.chunks == 1 && int64_t(na) * costA + int64_t(nb) * costB < (1 << 15)) {
    fa(0, na);
    fb(0, nb);
    return;
  }
  wtPoolRun(a.chunks + b.chunks, workers - 1, [&](int i) {
    if (i < a.chunks) return fa(a.from(i), a.from(i + 1));
    i -= a.chunks;
    fb(b.from(i), b.from(i + 1));
  });
}

inline uint32_t pixWord(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void put32(std::string& b, uint32_t v) {
  char c[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
  b.append(c, 4);
}

inline uint32_t get32(std::string_view b, size_t off) {
  auto u = [&](size_t i) { return uint32_t(uint8_t(b[off + i])); };
  return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

inline int blocksAcross(int w) { return std::max(1, (w + 3) / 4); }

inline int roundClamp(double v, int hi) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= hi) return hi;
  // Halves away from zero, as std::round: 0 < v < hi, so the cut and the fraction
  // beside it are exact.
  const int t = int(v);
  return v - double(t) >= 0.5 ? t + 1 : t;
}

// The alpha block of 16 values 0…255 (alpha, or one channel of BC5).
void alphaBlock(uint8_t out[8], const int16_t v[16]) {
  int16_t a0 = v[0], a1 = v[0];
  for (int k = 1; k < 16; ++k) {
    a0 = std::max(a0, v[k]);
    a1 = std::min(a1, v[k]);
  }
  out[0] = uint8_t(a0);
  out[1] = uint8_t(a1);
  if (a0 == a1) {
    std::memset(out + 2, 0, 6);
    return;
  }
  int16_t pal[8] = {a0, a1};
  for (int c = 1; c <= 6; ++c) pal[c + 1] = int16_t(((7 - c) * a0 + c * a1) / 7);
  // The nearest entry of each value; only a strictly closer one replaces the one
  // found so far, so a tie keeps the lower index.
  int16_t best[16];
#if defined(__SSE2__)
  for (int h = 0; h < 16; h += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + h)), zero = _mm_setzero_si128();
    auto dist = [&](int i) {
      __m128i d = _mm_sub_epi16(x, _mm_set1_epi16(pal[i]));
      return _mm_max_epi16(d, _mm_sub_epi16(zero, d));
    };
    __m128i bd = dist(0), bi = zero;
    for (int i = 1; i < 8; ++i) {
      __m128i d = dist(i), lt = _mm_cmplt_epi16(d, bd);
      bd = _mm_min_epi16(d, bd);
      bi = _mm_or_si128(_mm_and_si128(lt, _mm_set1_epi16(int16_t(i))), _mm_andnot_si128(lt, bi));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(best + h), bi);
  }
#else
  for (int k = 0; k < 16; ++k) {
    int bd = std::abs(v[k] - pal[0]);
    best[k] = 0;
    for (int i = 1; i < 8; ++i) {
      int d = std::abs(v[k] - pal[i]);
      if (d < bd) bd = d, best[k] = int16_t(i);
    }
  }
#endif
  uint64_t bits = 0;
  for (int k = 0; k < 16; ++k) bits |= uint64_t(best[k]) << (3 * k);
  for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(bits >> (8 * i));
}

// Block rows [r0, r1) of a level into out, the level's first block. The colour
// blocks go up to four at a time (bcColorN), the same bytes as one at a time.
void encodeRows(const ddsView& lv, Fmt f, uint8_t* out, int r0, int r1) {
  const int bw = blocksAcross(lv.W);
  const size_t bb = f == Fmt::BC1 ? 8 : 16;
  const size_t col = f == Fmt::BC3 ? 8 : 0;  // the colour half's place in a block
  uint32_t words[4][16];
  int16_t red[16], green[16];
  static_assert(std::endian::native == std::endian::little, "words are read as they lie");
  for (int by = r0; by < r1; ++by) {
    // The blocks whose sixteen pixels all lie in the level (no edge column or row repeated).
    const bool rowsInside = 4 * by + 3 < lv.H;
    const auto inside = [&](int x) { return rowsInside && 4 * x + 3 < lv.W; };
    uint8_t* o = out + size_t(by) * size_t(bw) * bb;
    for (int bx = 0; bx < bw;) {
      const int k = f == Fmt::BC5 ? 1 : std::min(4, bw - bx);  // blocks this step
      for (int i = 0; i < k; ++i) {
        if (inside(bx + i)) {
          // A block inside the level: its four rows of four words as they lie (a word is
          // its pixel's bytes read little-endian, as pixWord reads them).
          const uint8_t* src = lv.Pix + size_t(4 * by) * lv.Stride + size_t(16 * (bx + i));
          for (int r = 0; r < 4; ++r) std::memcpy(words[i] + 4 * r, src + size_t(r) * lv.Stride, 16);
        } else {
          ddsBlock(lv, bx + i, by, words[i]);
        }
        if (f == Fmt::BC1)
          for (auto& w : words[i]) w |= 0xff000000u;
        if (f == Fmt::BC3) bcAlpha(o + i * bb, words[i]);
      }
      if (f == Fmt::BC5) {
        for (int j = 0; j < 16; ++j) {
          red[j] = int16_t(words[0][j] & 0xffu);
          green[j] = int16_t((words[0][j] >> 8) & 0xffu);
        }
        alphaBlock(o, red);
        alphaBlock(o + 8, green);
      } else {
        uint8_t* const outs[4] = {o + col, o + bb + col, o + 2 * bb + col, o + 3 * bb + col};
        bcColorN(k, outs, words);
      }
      bx += k;
      o += size_t(k) * bb;
    }
  }
}

int64_t blockRowCost(const ddsView& lv) { return int64_t(blocksAcross(lv.W)) * 16; }

void encodeLevel(const ddsView& lv, Fmt f, uint8_t* out, int workers) {
  forRows(blocksAcross(lv.H), workers, blockRowCost(lv), [&](int r0, int r1) { encodeRows(lv, f, out, r0, r1); });
}

// A mip level of our own. Its pixels are left unset when it is made, so that the
// threads that fill its rows are the first to touch its pages, in parallel.
struct Level {
  int W = 0, H = 0;
  std::unique_ptr<uint8_t[]> Pix;
  Level(int w, int h) : W(w), H(h), Pix(std::make_unique_for_overwrite<uint8_t[]>(size_t(w) * size_t(h) * 4)) {}
  uint8_t* at(int x, int y) { return Pix.get() + (size_t(y) * size_t(W) + size_t(x)) * 4; }
  ddsView view() const { return ddsView(Pix.get(), W, H, size_t(W) * 4, size_t(W) * size_t(H) * 4); }
  Level clone() const {
    Level c(W, H);
    std::memcpy(c.Pix.get(), Pix.get(), size_t(W) * size_t(H) * 4);
    return c;
  }
  ddsImage image() const {
    ddsImage im(W, H);
    std::memcpy(im.Pix.data(), Pix.get(), im.Pix.size());
    return im;
  }
};

// floor(x / d) for x < 2^18 and 1 <= d <= 1020 (a sum of four channel values weighted by
// their alphas, over the sum of the alphas) as a multiply and a shift. With
// m = ceil(2^28 / d) = (2^28 + e) / d, 0 <= e < d, x m / 2^28 exceeds x / d by
// x e / (d 2^28) < 2^18 2^10 / (d 2^28) = 1 / d, too little to reach the next integer.
struct AlphaDivide {
  std::array<uint64_t, 1021> m{};
  constexpr AlphaDivide() {
    for (uint64_t d = 1; d < m.size(); ++d) m[d] = ((uint64_t(1) << 28) + d - 1) / d;
  }
  uint8_t operator()(uint32_t x, uint32_t d) const { return uint8_t((uint64_t(x) * m[d]) >> 28); }
};
constexpr AlphaDivide kAlphaDivide;

#if defined(__SSE2__)
// Two pixels of the half from the 4 × 2 source pixels at a and b (16 bytes each) when all
// eight are opaque: then every weight is 255 and the alpha sum 1020, so each channel's
// kAlphaDivide(255 × S, 1020) is S / 4 rounded down (exact, as 255 S < 2^18), and the
// alpha 1020 / 4 = 255. False, and nothing written, when some pixel is not opaque.
inline bool halfTwoOpaque(const uint8_t* a, const uint8_t* b, uint8_t* o) {
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i ones = _mm_set1_epi32(-1);
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(va, vb), ones)) & 0x8888) != 0x8888) return false;
  const __m128i zero = _mm_setzero_si128();
  const __m128i s01 = _mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));  // columns 0, 1
  const __m128i s23 = _mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));  // columns 2, 3
  const __m128i p0 = _mm_add_epi16(s01, _mm_srli_si128(s01, 8)), p1 = _mm_add_epi16(s23, _mm_srli_si128(s23, 8));
  const __m128i q = _mm_srli_epi16(_mm_unpacklo_epi64(p0, p1), 2);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(q, q));
  return true;
}
#endif

// Pixel x of the half from source rows r0 and r1 (any weights).
inline void halfPixel(const ddsView& p, const uint8_t* r0, const uint8_t* r1, int x, uint8_t* o) {
  const uint8_t* rows[2] = {r0, r1};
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
    o[0] = kAlphaDivide(sr, sa);
    o[1] = kAlphaDivide(sg, sa);
    o[2] = kAlphaDivide(sb, sa);
  } else {
    o[0] = o[1] = o[2] = 0;
  }
  o[3] = uint8_t(sa / 4);
}

// Rows [r0, r1) of the half of p into out.
void halfRows(const ddsView& p, Level& out, int r0, int r1) {
  for (int y = r0; y < r1; ++y) {
    const uint8_t* a = p.Pix + size_t(std::min(p.H - 1, 2 * y)) * p.Stride;
    const uint8_t* b = p.Pix + size_t(std::min(p.H - 1, 2 * y + 1)) * p.Stride;
    uint8_t* o = out.at(0, y);
    int x = 0;
#if defined(__SSE2__)
    // Pairs of pixels whose four source columns all lie in the row: opaque ones at once.
    for (; 2 * x + 3 < p.W && x + 1 < out.W; x += 2, o += 8)
      if (!halfTwoOpaque(a + size_t(2 * x) * 4, b + size_t(2 * x) * 4, o)) {
        halfPixel(p, a, b, x, o);
        halfPixel(p, a, b, x + 1, o + 4);
      }
#endif
    for (; x < out.W; ++x, o += 4) halfPixel(p, a, b, x, o);
  }
}

Level halfSize(const ddsView& p) { return Level(std::max(1, p.W / 2), std::max(1, p.H / 2)); }

Level halfOf(const ddsView& p, int workers) {
  Level out = halfSize(p);
  forRows(out.H, workers, out.W, [&](int r0, int r1) { halfRows(p, out, r0, r1); });
  return out;
}

Level sharpenOf(const ddsView& p, double amount, int workers) {
  Level out(p.W, p.H);
  forRows(p.H, workers, p.W, [&](int r0, int r1) {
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
// With `halve`, the levels of the chain are only allocated: each is made from the one
// above it in the same hand-out that encodes the one above.
std::string writeChain(const ddsView& top, std::vector<Level>& chain, Fmt f, int workers, bool halve) {
  const int bb = f == Fmt::BC1 ? 8 : 16;
  const int levels = int(chain.size()) + 1;
  std::string buf;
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
  auto encodeAll = [&](uint8_t* out) {
    size_t at = off;
    ddsView cur = top;
    for (size_t k = 0;; ++k) {
      uint8_t* o = out + at;
      if (halve && k < chain.size()) {
        Level& next = chain[k];
        forRows2(
            blocksAcross(cur.H), blockRowCost(cur), [&](int r0, int r1) { encodeRows(cur, f, o, r0, r1); },  //
            next.H, next.W, [&](int r0, int r1) { halfRows(cur, next, r0, r1); }, workers);
      } else {
        encodeLevel(cur, f, o, workers);
      }
      at += levelBytes(cur.W, cur.H);
      if (k == chain.size()) break;
      cur = chain[k].view();
    }
  };
#if defined(__cpp_lib_string_resize_and_overwrite)
  // Every byte of the body is written by the encoders: no serial zero-fill before them,
  // and the threads that write the pages are the first to touch them.
  std::exception_ptr failed;  // an exception may not leave the operation
  buf.resize_and_overwrite(off + body, [&](char* p, size_t n) {
    try {
      encodeAll(reinterpret_cast<uint8_t*>(p));
    } catch (...) {
      failed = std::current_exception();
      return size_t(0);
    }
    return n;
  });
  if (failed) std::rethrow_exception(failed);
#else
  buf.resize(off + body);
  encodeAll(reinterpret_cast<uint8_t*>(buf.data()));
#endif
  return buf;
}

// The levels below top, allocated but not made.
std::vector<Level> chainSizes(const ddsView& top) {
  std::vector<Level> chain;
  for (int w = top.W, h = top.H; w > 1 || h > 1;) {
    w = std::max(1, w / 2), h = std::max(1, h / 2);
    chain.emplace_back(w, h);
  }
  return chain;
}

std::vector<Level> chainBelow(const ddsView& top, int workers) {
  std::vector<Level> chain;
  const ddsView* cur = &top;
  ddsView v;
  while (cur->W > 1 || cur->H > 1) {
    chain.push_back(halfOf(*cur, workers));
    v = chain.back().view();
    cur = &v;
  }
  return chain;
}

std::vector<Level> signChainBelow(const ddsView& top, int workers) {
  std::vector<Level> stored;
  std::optional<Level> prev;  // the last unsharpened half; halving always continues from it
  ddsView cur = top;
  while (cur.W > 1 || cur.H > 1) {
    Level half = halfOf(cur, workers);
    if (half.W > 4 && half.H > 4)
      stored.push_back(sharpenOf(half.view(), 0.45, workers));
    else
      stored.push_back(half.clone());
    prev = std::move(half);
    cur = prev->view();
  }
  return stored;
}

}  // namespace

int ddsDefaultWorkers() { return wtWorkers(); }

uint16_t to565(double r, double g, double b) {
  int R = roundClamp(r / 255 * 31, 31), G = roundClamp(g / 255 * 63, 63), B = roundClamp(b / 255 * 31, 31);
  return uint16_t((R << 11) | (G << 5) | B);
}

void ddsBlock(const ddsView& pic, int bx, int by, uint32_t out[16]) {
  int cols[4];
  for (int c = 0; c < 4; ++c) cols[c] = std::min(pic.W - 1, 4 * bx + c);
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row = pic.Pix + size_t(std::min(pic.H - 1, 4 * by + r)) * pic.Stride;
    for (int c = 0; c < 4; ++c) out[4 * r + c] = pixWord(row + size_t(cols[c]) * 4);
  }
}

void bcAlpha(uint8_t out[8], const uint32_t words[16]) {
  int16_t al[16];
  for (int k = 0; k < 16; ++k) al[k] = int16_t(words[k] >> 24);
  alphaBlock(out, al);
}

namespace {

// A block's colour points for the fit: the pixels (every one, or those with alpha
// when some have none), their mean, the points less the mean and their scatter matrix.
struct ColorFit {
  double px[3][16];  // one array per channel, so the loops over the 16 pixels vectorise
  double m[3], S[3][3], d[3][16];
  int n = 0;
};

void colorStats(const uint32_t words[16], ColorFit& f) {
  auto& px = f.px;
  auto& m = f.m;
  auto& S = f.S;
  auto& d = f.d;
  int& n = f.n;
  int sel[16];
  n = 0;
  int T[3] = {0, 0, 0}, P[6] = {0, 0, 0, 0, 0, 0};  // the channel sums and product sums
#if defined(__SSE2__)
  // Four pixels at a time: each channel as 32-bit lanes, into doubles two at a time; the
  // sums as integer lanes (their order does not matter to an integer sum).
  __m128i ch[3][4];
  int clear = 0;  // a bit per pixel without alpha
  const __m128i low = _mm_set1_epi32(0xff), zero = _mm_setzero_si128();
  for (int q = 0; q < 4; ++q) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * q));
    for (int c = 0; c < 3; ++c) {
      ch[c][q] = _mm_and_si128(_mm_srli_epi32(w, 8 * c), low);
      _mm_storeu_pd(&px[c][4 * q], _mm_cvtepi32_pd(ch[c][q]));
      _mm_storeu_pd(&px[c][4 * q + 2], _mm_cvtepi32_pd(_mm_srli_si128(ch[c][q], 8)));
    }
    clear |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(w, 24), zero))) << (4 * q);
  }
  for (int k = 0; k < 16; ++k)
    if (!((clear >> k) & 1)) sel[n++] = k;
  if (n == 0 || n == 16) {
    const auto hsum = [](__m128i v) {
      v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4e));
      v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xb1));
      return _mm_cvtsi128_si32(v);
    };
    __m128i c16[3][2];  // each channel as 16-bit lanes (values up to 255: the packing keeps them)
    for (int c = 0; c < 3; ++c) {
      T[c] = hsum(_mm_add_epi32(_mm_add_epi32(ch[c][0], ch[c][1]), _mm_add_epi32(ch[c][2], ch[c][3])));
      c16[c][0] = _mm_packs_epi32(ch[c][0], ch[c][1]);
      c16[c][1] = _mm_packs_epi32(ch[c][2], ch[c][3]);
    }
    const int pj[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int i = 0; i < 6; ++i) {
      const int a = pj[i][0], b = pj[i][1];
      P[i] = hsum(_mm_add_epi32(_mm_madd_epi16(c16[a][0], c16[b][0]), _mm_madd_epi16(c16[a][1], c16[b][1])));
    }
  }
#else
  int ip[3][16];
  for (int k = 0; k < 16; ++k) {
    for (int c = 0; c < 3; ++c) {
      ip[c][k] = int((words[k] >> (8 * c)) & 0xff);
      px[c][k] = double(ip[c][k]);
    }
    if ((words[k] >> 24) > 0) sel[n++] = k;
  }
  if (n == 0 || n == 16)
    for (int k = 0; k < 16; ++k) {
      const int r = ip[0][k], g = ip[1][k], b = ip[2][k];
      T[0] += r, T[1] += g, T[2] += b;
      P[0] += r * r, P[1] += r * g, P[2] += r * b, P[3] += g * g, P[4] += g * b, P[5] += b * b;
    }
#endif
  // d: the points less the mean, in point order.
  if (n == 0 || n == 16) {
    // Every pixel is a point. Then each x / 16, every partial sum of the mean, each
    // difference, product and sum of the scatter matrix is exact in a double, so
    // integer sums give the same bits: m = T / 16 and S = (16 × Σ p p' − T T') / 16.
    n = 16;
    for (int c = 0; c < 3; ++c) m[c] = double(T[c]) * 0.0625;
    const int jk[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int i = 0; i < 6; ++i) {
      int j = jk[i][0], k = jk[i][1];
      S[j][k] = S[k][j] = double(16 * P[i] - T[j] * T[k]) * 0.0625;
    }
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 16; ++k) d[c][k] = px[c][k] - m[c];
  } else {
    const double dn = n;
    for (int c = 0; c < 3; ++c) {
      m[c] = 0;
      for (int i = 0; i < n; ++i) m[c] += px[c][sel[i]] / dn;
      for (int i = 0; i < n; ++i) d[c][i] = px[c][sel[i]] - m[c];
    }
    for (int j = 0; j < 3; ++j)
      for (int k = j; k < 3; ++k) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += d[j][i] * d[k][i];
        S[j][k] = S[k][j] = s;  // products commute exactly: the matrix is symmetric bit for bit
      }
  }
}

// The fit's axis: eight power iterations on the scatter matrix from (1, 1, 1).
void colorAxis(const double S[3][3], double a[3]) {
  a[0] = a[1] = a[2] = 1;
  for (int it = 0; it < 8; ++it) {
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = S[k][0] * a[0] + S[k][1] * a[1] + S[k][2] * a[2];
    double L = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (L < 1e-9) break;
    for (int k = 0; k < 3; ++k) a[k] = w[k] / L;
  }
}

#if defined(__SSE2__)
// colorAxis of 2 × G blocks at once, one per lane, with the same operations in the same
// order (SSE2's square root and division round as the plain ones do): the iterations
// are a long chain of dependent steps, and several chains side by side keep the core
// busy. A lane that stops early keeps its axis while the others go on.
template <int G>
void colorAxisLanes(const ColorFit* const fits[2 * G], double (*axes)[3]) {
  __m128d S[G][3][3], a[G][3], stopped[G];
  for (int g = 0; g < G; ++g) {
    for (int j = 0; j < 3; ++j) {
      a[g][j] = _mm_set1_pd(1);
      for (int k = 0; k < 3; ++k) S[g][j][k] = _mm_set_pd(fits[2 * g + 1]->S[j][k], fits[2 * g]->S[j][k]);
    }
    stopped[g] = _mm_setzero_pd();
  }
  const __m128d tiny = _mm_set1_pd(1e-9);
  for (int it = 0; it < 8; ++it) {
    __m128d w[G][3], L[G];
    bool all = true;
    for (int g = 0; g < G; ++g) {
      for (int k = 0; k < 3; ++k)
        w[g][k] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(S[g][k][0], a[g][0]), _mm_mul_pd(S[g][k][1], a[g][1])),
                             _mm_mul_pd(S[g][k][2], a[g][2]));
      L[g] = _mm_sqrt_pd(
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(w[g][0], w[g][0]), _mm_mul_pd(w[g][1], w[g][1])), _mm_mul_pd(w[g][2], w[g][2])));
      stopped[g] = _mm_or_pd(stopped[g], _mm_cmplt_pd(L[g], tiny));
      all &= _mm_movemask_pd(stopped[g]) == 3;
    }
    if (all) break;
    for (int g = 0; g < G; ++g)
      for (int k = 0; k < 3; ++k)
        a[g][k] = _mm_or_pd(_mm_and_pd(stopped[g], a[g][k]), _mm_andnot_pd(stopped[g], _mm_div_pd(w[g][k], L[g])));
  }
  for (int g = 0; g < G; ++g)
    for (int k = 0; k < 3; ++k) {
      axes[2 * g][k] = _mm_cvtsd_f64(a[g][k]);
      axes[2 * g + 1][k] = _mm_cvtsd_f64(_mm_unpackhi_pd(a[g][k], a[g][k]));
    }
}
#endif

// The end points along the axis and each pixel's nearest entry.
void colorFinish(const ColorFit& f, const double a[3], uint8_t out[8]) {
  const auto& px = f.px;
  const auto& m = f.m;
  const auto& d = f.d;
  const int n = f.n;
  double t[16];
  for (int i = 0; i < n; ++i) t[i] = d[0][i] * a[0] + d[1][i] * a[1] + d[2][i] * a[2];
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) {
    lo = std::min(lo, t[i]);
    hi = std::max(hi, t[i]);
  }
  uint16_t ch, cl;
#if defined(__SSE2__)
  {
    // to565 of both end points, each channel's two divisions and products side by side.
    const auto scaled = [](double h, double l, double top) {
      const __m128d q = _mm_mul_pd(_mm_div_pd(_mm_set_pd(l, h), _mm_set1_pd(255)), _mm_set1_pd(top));
      return std::pair<double, double>(_mm_cvtsd_f64(q), _mm_cvtsd_f64(_mm_unpackhi_pd(q, q)));
    };
    const auto [rh, rl] = scaled(a[0] * hi + m[0], a[0] * lo + m[0], 31);
    const auto [gh, gl] = scaled(a[1] * hi + m[1], a[1] * lo + m[1], 63);
    const auto [bh, bl] = scaled(a[2] * hi + m[2], a[2] * lo + m[2], 31);
    ch = uint16_t((roundClamp(rh, 31) << 11) | (roundClamp(gh, 63) << 5) | roundClamp(bh, 31));
    cl = uint16_t((roundClamp(rl, 31) << 11) | (roundClamp(gl, 63) << 5) | roundClamp(bl, 31));
  }
#else
  ch = to565(a[0] * hi + m[0], a[1] * hi + m[1], a[2] * hi + m[2]);
  cl = to565(a[0] * lo + m[0], a[1] * lo + m[1], a[2] * lo + m[2]);
#endif
  uint16_t c0 = std::max(ch, cl), c1 = std::min(ch, cl);
  out[0] = uint8_t(c0);
  out[1] = uint8_t(c0 >> 8);
  out[2] = uint8_t(c1);
  out[3] = uint8_t(c1 >> 8);
  if (c0 == c1) {
    std::memset(out + 4, 0, 4);
    return;
  }
  auto expand = [](uint16_t c, double q[3]) {
    q[0] = double((c >> 11) & 31) * 255 / 31;
    q[1] = double((c >> 5) & 63) * 255 / 63;
    q[2] = double(c & 31) * 255 / 31;
  };
  double Q[4][3];
  expand(c0, Q[0]);
  expand(c1, Q[1]);
  for (int c = 0; c < 3; ++c) {
    Q[2][c] = (2 * Q[0][c] + Q[1][c]) / 3;
    Q[3][c] = (Q[0][c] + 2 * Q[1][c]) / 3;
  }
  // The nearest entry of each pixel; a tie keeps the lower index. Two pixels at a
  // time on SSE2, with the same operations in the same order as the plain loop.
  uint32_t idx = 0;
#if defined(__SSE2__)
  for (int k = 0; k < 16; k += 2) {
    const __m128d r = _mm_loadu_pd(&px[0][k]), g = _mm_loadu_pd(&px[1][k]), b = _mm_loadu_pd(&px[2][k]);
    auto dist = [&](int i) {
      __m128d dr = _mm_sub_pd(r, _mm_set1_pd(Q[i][0]));
      __m128d dg = _mm_sub_pd(g, _mm_set1_pd(Q[i][1]));
      __m128d db = _mm_sub_pd(b, _mm_set1_pd(Q[i][2]));
      return _mm_add_pd(_mm_add_pd(_mm_mul_pd(dr, dr), _mm_mul_pd(dg, dg)), _mm_mul_pd(db, db));
    };
    __m128d bd = dist(0), best = _mm_setzero_pd();
    for (int i = 1; i < 4; ++i) {
      __m128d e = dist(i), lt = _mm_cmplt_pd(e, bd);
      bd = _mm_or_pd(_mm_and_pd(lt, e), _mm_andnot_pd(lt, bd));
      best = _mm_or_pd(_mm_and_pd(lt, _mm_set1_pd(i)), _mm_andnot_pd(lt, best));
    }
    double bi[2];
    _mm_storeu_pd(bi, best);
    idx |= (uint32_t(bi[0]) | uint32_t(bi[1]) << 2) << (2 * k);
  }
#else
  for (int k = 0; k < 16; ++k) {
    uint32_t best = 0;
    double bd = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      double dr = px[0][k] - Q[i][0], dg = px[1][k] - Q[i][1], db = px[2][k] - Q[i][2];
      double e = dr * dr + dg * dg + db * db;
      if (i == 0 || e < bd) bd = e, best = i;
    }
    idx |= best << (2 * k);
  }
#endif
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(idx >> (8 * i));
}

}  // namespace

void bcColor(uint8_t out[8], const uint32_t words[16]) {
  ColorFit f;
  colorStats(words, f);
  double a[3];
  colorAxis(f.S, a);
  colorFinish(f, a, out);
}

namespace {
// A block whose pixels are all one word (flat paint, an empty margin, the small levels
// of a flat sheet): its scatter is zero, so the fit's axis stays (1, 1, 1), every point
// lies at 0 along it and both end points are the pixel's own 565 colour, with every
// index 0. Those bytes straight away, without the fit.
bool solidColor(uint8_t out[8], const uint32_t words[16]) {
  for (int k = 1; k < 16; ++k)
    if (words[k] != words[0]) return false;
  const uint32_t w = words[0];
  const uint16_t c = to565(double(w & 0xff), double((w >> 8) & 0xff), double((w >> 16) & 0xff));
  out[0] = out[2] = uint8_t(c);
  out[1] = out[3] = uint8_t(c >> 8);
  std::memset(out + 4, 0, 4);
  return true;
}

// bcColor of n <= 4 blocks: the flat ones at once, the others' axes side by side.
void bcColorN(int n, uint8_t* const out[4], const uint32_t (*words)[16]) {
  ColorFit fits[4];
  uint8_t* outs[4];
  const ColorFit* fp[4];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (solidColor(out[i], words[i])) continue;
    colorStats(words[i], fits[m]);
    fp[m] = &fits[m];
    outs[m++] = out[i];
  }
  double axes[4][3];
#if defined(__SSE2__)
  if (m >= 3) {
    if (m == 3) fp[3] = fp[2];  // a spare lane: its axis is worked out and dropped
    colorAxisLanes<2>(fp, axes);
  } else if (m == 2) {
    colorAxisLanes<1>(fp, axes);
  } else if (m == 1) {
    colorAxis(fits[0].S, axes[0]);
  }
#else
  for (int i = 0; i < m; ++i) colorAxis(fits[i].S, axes[i]);
#endif
  for (int i = 0; i < m; ++i) colorFinish(fits[i], axes[i], outs[i]);
}
}  // namespace

void ddsHeader(std::string& buf, int width, int height, int levels, const char fourcc[4], int blockBytes) {
  buf.append("DDS ", 4);
  uint32_t w[31] = {};
  w[0] = 124;
  w[1] = 0xA1007;
  w[2] = uint32_t(height);
  w[3] = uint32_t(width);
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
  return halfOf(pic, 1).image();
}

std::vector<ddsImage> ddsMips(const ddsView& pic) {
  checkView(pic);
  std::vector<ddsImage> out;
  ddsImage top(pic.W, pic.H);
  for (int y = 0; y < pic.H; ++y) std::memcpy(top.at(0, y), pic.Pix + size_t(y) * pic.Stride, size_t(pic.W) * 4);
  out.push_back(std::move(top));
  for (auto& l : chainBelow(pic, 1)) out.push_back(l.image());
  return out;
}

std::vector<ddsImage> signMips(const ddsView& pic) {
  auto out = ddsMips(pic);  // level 0 copied as is
  out.resize(1);
  for (auto& l : signChainBelow(pic, 1)) out.push_back(l.image());
  return out;
}

ddsImage signSharpen(const ddsView& pic, double amount) {
  checkView(pic);
  return sharpenOf(pic, amount, 1).image();
}

std::string encodeDDS(const ddsView& pic, int workers) {
  checkView(pic);
  int w = workersFor(workers);
  auto chain = chainSizes(pic);
  return writeChain(pic, chain, Fmt::BC3, w, true);
}

std::string encodeDDSBC1(const ddsView& pic, int workers) {
  checkView(pic);
  int w = workersFor(workers);
  auto chain = chainSizes(pic);
  return writeChain(pic, chain, Fmt::BC1, w, true);
}

std::string encodeDDSBC5(const ddsView& pic, int workers) {
  checkView(pic);
  int w = workersFor(workers);
  auto chain = chainSizes(pic);
  return writeChain(pic, chain, Fmt::BC5, w, true);
}

std::string encodeDDSSign(const ddsView& pic, int workers) {
  checkView(pic);
  int w = workersFor(workers);
  auto chain = signChainBelow(pic, w);
  return writeChain(pic, chain, Fmt::BC1, w, false);
}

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

uint32_t ddsStamp(std::string_view b) {
  if (b.size() < 40 || b.substr(0, 4) != "DDS " || get32(b, 4 + 7 * 4) != kTag) return 0;
  return get32(b, 4 + 8 * 4);
}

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
