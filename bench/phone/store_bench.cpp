// The stores' and gifts' hot spots, each beside a tool doing the same work in the same
// run: SHA-256 of a 512 MiB staged zip beside sha256sum; a 256 MiB gift download from a
// loopback Hub beside curl -o; the map picture's crop and scale (4096² → 2048² and
// 5000×3000 → 1666×1000) beside ImageMagick's -scale of the same raw pixels; and the
// JPEG quality loop on a 2048² picture through all four qualities.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "phone/commerce/gifts.h"
#include "phone/commerce/live_map.h"
#include "phone/commerce/live_picture.h"
#include "updates/download.h"
#include "../bench_hub.h"

namespace fs = std::filesystem;
using namespace ov;

namespace {
// Times store and gift operations beside command-line tools that do comparable work on the same
// input. The inputs are pseudo-random bytes from noiseBytes: a large file, a response body held in
// memory and raw RGBA pictures. Files go to one folder per process, and the staged file and the
// gift server are function statics, so both halves of a pair use the same data and pay for it
// once.
fs::path storeBenchDir() {
  static const fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("ov-store-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

// The fixed seed gives the same bytes in every run. Only whole 8-byte words are filled: with n =
// 20, bytes 0 to 15 are random and 16 to 19 stay zero. The sizes used here are all multiples of 8.
std::string noiseBytes(size_t n) {
  std::string s(n, '\0');
  std::mt19937_64 rng(7);
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

const fs::path& stagedZip() {
  static const fs::path p = [] {
    fs::path f = storeBenchDir() / "staged.zip";
    std::ofstream out(f, std::ios::binary);
    std::string block = noiseBytes(64 << 20);
    // Eight writes of one 64 MiB block give 512 MiB, the size both hash benchmarks use for their
    // byte rate. Change this and those two figures must change too.
    for (int i = 0; i < 8; ++i) out.write(block.data(), std::streamsize(block.size()));
    return f;
  }();
  return p;
}

void BM_StagedZipSHA256(benchmark::State& st) {
  const fs::path& f = stagedZip();
  for (auto _ : st) benchmark::DoNotOptimize(updates::fileSHA256(f));
  st.SetBytesProcessed(int64_t(st.iterations()) * 512 * 1048576);
}
BENCHMARK(BM_StagedZipSHA256)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sha256sumTool(benchmark::State& st) {
  const std::string cmd = "sha256sum '" + stagedZip().string() + "' > /dev/null";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("sha256sum failed");
  st.SetBytesProcessed(int64_t(st.iterations()) * 512 * 1048576);
}
BENCHMARK(BM_Sha256sumTool)->Unit(benchmark::kMillisecond)->Iterations(3);

// The route handler captures this and reads body, so the object must stay in place while the
// server runs.
struct GiftServer {
  httplib::Server srv;
  std::thread th;
  shell::Config c;
  std::string body = noiseBytes(256 << 20);
  GiftServer() {
    srv.Get("/gift/0123456789/download", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/zip");
    });
    c = benchhub::serve(srv, th);
  }
  ~GiftServer() {
    // Stopping comes first, because the join waits for the server thread to finish. The thread
    // must be joined before its destructor runs, or the program would terminate.
    srv.stop();
    th.join();
  }
};
GiftServer& giftServer() {
  static GiftServer s;
  return s;
}

void BM_GiftDownload(benchmark::State& st) {
  auto& s = giftServer();
  const fs::path part = storeBenchDir() / "gift.part";
  for (auto _ : st) {
    // Each pass starts without the file of the pass before, so the whole body has to be fetched
    // again.
    fs::remove(part);
    int64_t got = phone::commerce::giftFetch("/gift/0123456789/download", part, int64_t(s.body.size()), s.c);
    if (got != int64_t(s.body.size())) st.SkipWithError("short gift");
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.body.size()));
}
BENCHMARK(BM_GiftDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlDownload(benchmark::State& st) {
  auto& s = giftServer();
  // The route ignores request headers, so the Authorization header does not change what curl
  // receives.
  const std::string cmd = "curl -s -o '" + (storeBenchDir() / "curl.out").string() + "' -H 'Authorization: Bearer t' " +
                          s.c.HubURL + "/gift/0123456789/download";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("curl failed");
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.body.size()));
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

Picture noisePicture(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  std::string n = noiseBytes(size_t(w) * size_t(h) * 4);
  p.rgba.assign(n.begin(), n.end());
  // Overwrites each pixel's fourth byte, which makes the random picture fully opaque.
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

void BM_LiveCropScale(benchmark::State& st) {
  Picture p = noisePicture(int(st.range(0)), int(st.range(1)));
  for (auto _ : st) benchmark::DoNotOptimize(phone::commerce::liveCropScale(p, 1, 0, 0));
}
BENCHMARK(BM_LiveCropScale)->Args({4096, 4096})->Args({5000, 3000})->Unit(benchmark::kMillisecond);

void BM_MagickScale(benchmark::State& st) {
  // The factor gives the tool the same target size by integer division: 4096 / 2 = 2048, and 5000
  // / 3 = 1666 by 3000 / 3 = 1000.
  const int w = int(st.range(0)), h = int(st.range(1)), f = w > 4096 ? 3 : 2;
  Picture p = noisePicture(w, h);
  const fs::path raw = storeBenchDir() / ("pic" + std::to_string(w) + ".rgba");
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(p.rgba.data()), std::streamsize(p.rgba.size()));
  // Raw RGBA has no header, so size and depth must be given. The exclamation mark forces the exact
  // size, since 1666 by 1000 is not quite the 5000 by 3000 shape.
  const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:'" +
                          raw.string() + "' -scale " + std::to_string(w / f) + "x" + std::to_string(h / f) +
                          "! rgba:/dev/null";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}
BENCHMARK(BM_MagickScale)->Args({4096, 4096})->Args({5000, 3000})->Unit(benchmark::kMillisecond);

void BM_LiveJPEGQualityLoop(benchmark::State& st) {
  Picture p = noisePicture(2048, 2048);
  for (auto _ : st) {
    // With a limit of 0 the Error is the expected end of the call. It is caught inside the loop so
    // that the next pass can run.
    try {
      (void)phone::commerce::liveJPEG(p.width, p.height, p.rgba, 0);  // too small for any: all four qualities
    } catch (const Error&) {
    }
  }
}
BENCHMARK(BM_LiveJPEGQualityLoop)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
