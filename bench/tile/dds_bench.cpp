// DDS encoding of a 2048² picture: our writers with one and all workers, and
// stb_dxt and libsquish on the same picture. Counters: megapixels per second of
// the top level (Mpx/s) and each encoder's RMSE of the top level against the source.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <string.h>  // stb_dxt uses memcpy without including it
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "world/tile/kit/dds.h"

namespace {
using namespace ov::tile;
constexpr int kSide = 2048;

const ddsImage& picture() {
  static ddsImage im = [] {
    ddsImage p(kSide, kSide);
    uint32_t s = 12345;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        s = s * 1664525u + 1013904223u;
        uint8_t* q = p.at(x, y);
        double u = x / 64.0, v = y / 48.0;
        q[0] = uint8_t(std::clamp(128 + 90 * std::sin(u) * std::cos(v) + ((s >> 24) & 15), 0.0, 255.0));
        q[1] = uint8_t(std::clamp(100 + 80 * std::cos(u * 0.7 + v) + ((s >> 16) & 15), 0.0, 255.0));
        q[2] = uint8_t(std::clamp(70 + 60 * std::sin(v * 1.3) + ((s >> 8) & 15), 0.0, 255.0));
        q[3] = uint8_t(((x / 97) + (y / 89)) % 3 == 0 ? 0 : 200 + (s & 31));
      }
    return p;
  }();
  return im;
}

enum Kind { BC1, BC3, BC5 };

// RMSE of the decoded top level (libsquish decoder; BC5 halves through its DXT5 alpha decoder).
double rmse(const uint8_t* blocks, Kind k) {
  const ddsImage& im = picture();
  const int bw = kSide / 4, bb = k == BC1 ? 8 : 16;
  double se = 0;
  size_t n = 0;
  for (int by = 0; by < bw; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      const uint8_t* b = blocks + size_t((by * bw + bx) * bb);
      uint8_t px[64];
      if (k == BC5) {
        uint8_t half[16] = {}, tmp[64];
        for (int ch = 0; ch < 2; ++ch) {
          std::memcpy(half, b + 8 * ch, 8);
          squish::Decompress(tmp, half, squish::kDxt5);
          for (int i = 0; i < 16; ++i) px[4 * i + ch] = tmp[4 * i + 3];
        }
      } else {
        squish::Decompress(px, b, k == BC1 ? squish::kDxt1 : squish::kDxt5);
      }
      for (int i = 0; i < 16; ++i) {
        const uint8_t* s = im.at(bx * 4 + i % 4, by * 4 + i / 4);
        int chans = k == BC5 ? 2 : k == BC1 ? 3 : 4;
        for (int c = 0; c < chans; ++c) {
          double d = double(px[4 * i + c]) - s[c];
          se += d * d;
          ++n;
        }
      }
    }
  return std::sqrt(se / double(n));
}

void report(benchmark::State& st, const uint8_t* top, Kind k) {
  st.counters["Mpx/s"] = benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  st.counters["rmse"] = rmse(top, k);
}

// Ours: the whole file (all mip levels), rate counted on the top level's pixels.
void BM_Ours(benchmark::State& st) {
  Kind k = Kind(st.range(0));
  int workers = int(st.range(1));
  const ddsImage& im = picture();
  std::string f;
  for (auto _ : st) {
    f = k == BC1 ? encodeDDSBC1(im, workers) : k == BC3 ? encodeDDS(im, workers) : encodeDDSBC5(im, workers);
    benchmark::DoNotOptimize(f.data());
  }
  report(st, reinterpret_cast<const uint8_t*>(f.data()) + 128 + (k == BC5 ? 20 : 0), k);
}

// Ours and the others on the top level only, one core, block by block.
void gather(int bx, int by, uint8_t rgba[64]) {
  for (int i = 0; i < 16; ++i) std::memcpy(rgba + 4 * i, picture().at(bx * 4 + i % 4, by * 4 + i / 4), 4);
}

void BM_OursTopLevel(benchmark::State& st) {
  Kind k = Kind(st.range(0));
  const int bw = kSide / 4, bb = k == BC1 ? 8 : 16;
  std::vector<uint8_t> out(size_t(bw * bw * bb));
  for (auto _ : st) {
    for (int by = 0; by < bw; ++by)
      for (int bx = 0; bx < bw; ++bx) {
        uint32_t w[16];
        ddsBlock(picture(), bx, by, w);
        uint8_t* o = out.data() + size_t((by * bw + bx) * bb);
        if (k == BC1) {
          for (auto& x : w) x |= 0xff000000u;
          bcColor(o, w);
        } else if (k == BC3) {
          bcAlpha(o, w);
          bcColor(o + 8, w);
        } else {
          uint32_t s[16];
          for (int i = 0; i < 16; ++i) s[i] = (w[i] & 0xff) << 24;
          bcAlpha(o, s);
          for (int i = 0; i < 16; ++i) s[i] = (w[i] & 0xff00) << 16;
          bcAlpha(o + 8, s);
        }
      }
    benchmark::DoNotOptimize(out.data());
  }
  report(st, out.data(), k);
}

void BM_Stb(benchmark::State& st) {
  Kind k = Kind(st.range(0));
  int mode = int(st.range(1));
  const int bw = kSide / 4, bb = k == BC1 ? 8 : 16;
  std::vector<uint8_t> out(size_t(bw * bw * bb));
  for (auto _ : st) {
    for (int by = 0; by < bw; ++by)
      for (int bx = 0; bx < bw; ++bx) {
        uint8_t px[64];
        gather(bx, by, px);
        uint8_t* o = out.data() + size_t((by * bw + bx) * bb);
        if (k == BC5) {
          uint8_t rg[32];
          for (int i = 0; i < 16; ++i) rg[2 * i] = px[4 * i], rg[2 * i + 1] = px[4 * i + 1];
          stb_compress_bc5_block(o, rg);
        } else {
          stb_compress_dxt_block(o, px, k == BC3, mode);
        }
      }
    benchmark::DoNotOptimize(out.data());
  }
  report(st, out.data(), k);
}

// BC1 is opaque: the others get the picture with alpha 255, as our BC1 writer treats it.
const ddsImage& opaque() {
  static ddsImage im = [] {
    ddsImage p = picture();
    for (size_t i = 3; i < p.Pix.size(); i += 4) p.Pix[i] = 255;
    return p;
  }();
  return im;
}

void BM_Squish(benchmark::State& st) {
  Kind k = Kind(st.range(0));
  int fit = st.range(1) == 0 ? squish::kColourRangeFit : squish::kColourClusterFit;
  const int bw = kSide / 4, bb = k == BC1 ? 8 : 16;
  std::vector<uint8_t> out(size_t(bw * bw * bb));
  for (auto _ : st) {
    squish::CompressImage((k == BC1 ? opaque() : picture()).Pix.data(), kSide, kSide, out.data(), (k == BC1 ? squish::kDxt1 : squish::kDxt5) | fit);
    benchmark::DoNotOptimize(out.data());
  }
  report(st, out.data(), k);
}

// Ours and stb_dxt's normal mode on the top level, one core, interleaved in the
// same iterations so that both see the same machine. Times are the thread's CPU
// time; ratio = ours / stb (at most 1: ours is at least as fast). The RMSE of
// ours, stb_dxt and libsquish's range fit stand beside them.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void oursTop(Kind k, uint8_t* out) {
  const int bw = kSide / 4, bb = k == BC1 ? 8 : 16;
  for (int by = 0; by < bw; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      uint32_t w[16];
      ddsBlock(picture(), bx, by, w);
      uint8_t* o = out + size_t((by * bw + bx) * bb);
      if (k == BC1) {
        for (auto& x : w) x |= 0xff000000u;
        bcColor(o, w);
      } else if (k == BC3) {
        bcAlpha(o, w);
        bcColor(o + 8, w);
      } else {
        uint32_t s[16];
        for (int i = 0; i < 16; ++i) s[i] = (w[i] & 0xff) << 24;
        bcAlpha(o, s);
        for (int i = 0; i < 16; ++i) s[i] = (w[i] & 0xff00) << 16;
        bcAlpha(o + 8, s);
      }
    }
}

void stbTop(Kind k, uint8_t* out) {
  const int bw = kSide / 4, bb = k == BC1 ? 8 : 16;
  for (int by = 0; by < bw; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      uint8_t px[64];
      gather(bx, by, px);
      uint8_t* o = out + size_t((by * bw + bx) * bb);
      if (k == BC5) {
        uint8_t rg[32];
        for (int i = 0; i < 16; ++i) rg[2 * i] = px[4 * i], rg[2 * i + 1] = px[4 * i + 1];
        stb_compress_bc5_block(o, rg);
      } else {
        stb_compress_dxt_block(o, px, k == BC3, STB_DXT_NORMAL);
      }
    }
}

double squishRangeRmse(Kind k) {
  const int bw = kSide / 4, bb = k == BC1 ? 8 : 16;
  std::vector<uint8_t> out(size_t(bw * bw * bb));
  if (k == BC5) {  // libsquish has no BC5: each channel through its DXT5 alpha encoder
    for (int by = 0; by < bw; ++by)
      for (int bx = 0; bx < bw; ++bx) {
        uint8_t px[64], a[64] = {}, blk[16];
        gather(bx, by, px);
        for (int ch = 0; ch < 2; ++ch) {
          for (int i = 0; i < 16; ++i) a[4 * i + 3] = px[4 * i + ch];
          squish::Compress(a, blk, squish::kDxt5 | squish::kColourRangeFit);
          std::memcpy(out.data() + size_t((by * bw + bx) * 16 + 8 * ch), blk, 8);
        }
      }
  } else {
    squish::CompressImage((k == BC1 ? opaque() : picture()).Pix.data(), kSide, kSide, out.data(),
                          (k == BC1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit);
  }
  return rmse(out.data(), k);
}

void BM_VersusStb(benchmark::State& st) {
  Kind k = Kind(st.range(0));
  const size_t bytes = size_t(kSide / 4) * (kSide / 4) * (k == BC1 ? 8 : 16);
  std::vector<uint8_t> ours(bytes), peer(bytes);
  double tOurs = 0, tPeer = 0;
  for (auto _ : st) {
    double t0 = threadSeconds();
    oursTop(k, ours.data());
    double t1 = threadSeconds();
    stbTop(k, peer.data());
    double t2 = threadSeconds();
    tOurs += t1 - t0;
    tPeer += t2 - t1;
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(peer.data());
  }
  double n = double(st.iterations());
  st.counters["ours_ms"] = tOurs / n * 1e3;
  st.counters["stb_ms"] = tPeer / n * 1e3;
  st.counters["ratio"] = tOurs / tPeer;
  st.counters["rmse_ours"] = rmse(ours.data(), k);
  st.counters["rmse_stb"] = rmse(peer.data(), k);
  st.counters["rmse_squish_range"] = squishRangeRmse(k);
}

// The whole file of ours (every level, the mips made too) on one worker beside
// stb_dxt encoding the same chain of levels, already made.
void BM_FileVersusStb(benchmark::State& st) {
  Kind k = Kind(st.range(0));
  const int bb = k == BC1 ? 8 : 16;
  static const std::vector<ddsImage> chain = ddsMips(picture());
  double tOurs = 0, tPeer = 0;
  std::string f;
  std::vector<uint8_t> peer;
  for (auto _ : st) {
    double t0 = threadSeconds();
    f = k == BC1 ? encodeDDSBC1(picture(), 1) : k == BC3 ? encodeDDS(picture(), 1) : encodeDDSBC5(picture(), 1);
    double t1 = threadSeconds();
    peer.resize(f.size());
    uint8_t* o = peer.data();
    for (const auto& l : chain)
      for (int by = 0; by < std::max(1, (l.H + 3) / 4); ++by)
        for (int bx = 0; bx < std::max(1, (l.W + 3) / 4); ++bx, o += bb) {
          uint8_t px[64];
          uint32_t w[16];
          ddsBlock(l, bx, by, w);
          std::memcpy(px, w, 64);
          if (k == BC5) {
            uint8_t rg[32];
            for (int i = 0; i < 16; ++i) rg[2 * i] = px[4 * i], rg[2 * i + 1] = px[4 * i + 1];
            stb_compress_bc5_block(o, rg);
          } else {
            stb_compress_dxt_block(o, px, k == BC3, STB_DXT_NORMAL);
          }
        }
    double t2 = threadSeconds();
    tOurs += t1 - t0;
    tPeer += t2 - t1;
    benchmark::DoNotOptimize(f.data());
    benchmark::DoNotOptimize(peer.data());
  }
  double n = double(st.iterations());
  st.counters["ours_ms"] = tOurs / n * 1e3;
  st.counters["stb_ms"] = tPeer / n * 1e3;
  st.counters["ratio"] = tOurs / tPeer;
}

const bool kWarm = (picture(), opaque(), true);  // pictures made before any timing

}  // namespace

BENCHMARK(BM_VersusStb)->DenseRange(BC1, BC5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileVersusStb)->DenseRange(BC1, BC5)->Unit(benchmark::kMillisecond);
// Scaling: run under taskset with as many cores as workers (bench/tile/dds_scaling.sh).
BENCHMARK(BM_Ours)->ArgsProduct({{BC1, BC3, BC5}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OursTopLevel)->DenseRange(BC1, BC5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb)->ArgsProduct({{BC1, BC3}, {STB_DXT_NORMAL, STB_DXT_HIGHQUAL}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb)->Args({BC5, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Squish)->ArgsProduct({{BC1, BC3}, {0, 1}})->Unit(benchmark::kMillisecond);
