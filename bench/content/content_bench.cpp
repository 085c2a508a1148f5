// Costs of shared game content. cwWear ("both") at 2048 beside a plain fill of the same
// garment colour over the same texture, in one run (only the panels' ranges are visited,
// so the print should stay within 1.5 times the fill); a whole tee set (teeM, teeF, icon)
// drawn and written through writeDDS, beside encodeDDS alone on one 2048 texture (the
// encoder's share); gyUnpack of a 150 MiB, 300-entry pack beside `unzip -q` of the same
// file into a fresh folder, with the peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/image.h"
#include "content/garment_textures.h"
#include "content/wheel_pack_files.h"
#include "mod_builder.h"
#include "world/tile/kit/dds.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;

// Named after the pid so that two runs do not share files. Nothing removes it on destruction; main
// deletes it after the last benchmark.
const fs::path& contentBenchDir() {
  static const fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("ov_content_bench_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

Picture contentBenchPrint(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = p.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      // The casts wrap the colours at 256, and a pixel is transparent where x + y is a multiple of
      // 5. So (0,0) has alpha 0, while (1,0) is 7, 0, 1 with alpha 255, and the print mixes clear
      // and solid pixels.
      q[0] = uint8_t(x * 7), q[1] = uint8_t(y * 3), q[2] = uint8_t(x ^ y), q[3] = (x + y) % 5 ? 255 : 0;
    }
  return p;
}

void BM_CwWearBoth(benchmark::State& st) {
  const Picture pic = contentBenchPrint(800, 800);
  // The lookup stays outside the timed loop. The pointer is dereferenced unchecked below, so the
  // name must be one that has a layout.
  const content::cwLayout* layout = content::cwLayoutFor("teeM");
  for (auto _ : st) benchmark::DoNotOptimize(content::cwWear(pic, "both", content::cwRGB{20, 90, 200}, 2048, *layout));
}
BENCHMARK(BM_CwWearBoth)->Unit(benchmark::kMillisecond);

// The floor: the same 2048 texture filled with the garment colour, nothing printed.
void BM_CwColourFill(benchmark::State& st) {
  for (auto _ : st) {
    // The texture is allocated anew in each round, so the time covers 2048 * 2048 * 4 bytes, or 16
    // MiB, of allocation as well as the fill.
    Picture tex;
    tex.width = tex.height = 2048;
    tex.rgba.resize(size_t(2048) * 2048 * 4);
    for (size_t i = 0; i < tex.rgba.size(); i += 4) {
      tex.rgba[i] = 20, tex.rgba[i + 1] = 90, tex.rgba[i + 2] = 200, tex.rgba[i + 3] = 255;
    }
    benchmark::DoNotOptimize(tex.rgba.data());
  }
}
BENCHMARK(BM_CwColourFill)->Unit(benchmark::kMillisecond);

void contentWriteDDS(const fs::path& p, const Picture& pic) {
  // Rows are tightly packed, so the stride is width times four bytes. The view is built from a raw
  // pointer, and pic stays alive until the write returns, even when the caller passes a temporary.
  tile::writeDDS(p, tile::ddsView(pic.rgba.data(), pic.width, pic.height, size_t(pic.width) * 4, pic.rgba.size()));
}

void BM_CwTeeSetWritten(benchmark::State& st) {
  const Picture pic = contentBenchPrint(800, 800);
  const fs::path dir = contentBenchDir() / "tee";
  fs::create_directories(dir);
  for (auto _ : st) {
    contentWriteDDS(dir / "teeM.dds", content::cwWear(pic, "front", {}, 2048, *content::cwLayoutFor("teeM")));
    contentWriteDDS(dir / "teeF.dds", content::cwWear(pic, "front", {}, 2048, *content::cwLayoutFor("teeF")));
    contentWriteDDS(dir / "icon.dds", content::cwPlace(pic, 256, 256, 0.06));
  }
}
// Wall time is used because the default CPU time of the calling thread would miss waits on the
// disk and work done on other threads.
BENCHMARK(BM_CwTeeSetWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CwEncodeOneTexture(benchmark::State& st) {
  // Drawn once before the loop, so only the encoder is timed.
  const Picture tex = content::cwWear(contentBenchPrint(800, 800), "front", {}, 2048, *content::cwLayoutFor("teeM"));
  for (auto _ : st)
    benchmark::DoNotOptimize(tile::encodeDDS(tile::ddsView(tex.rgba.data(), 2048, 2048, 2048 * 4, tex.rgba.size())));
}
BENCHMARK(BM_CwEncodeOneTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// 150 MiB over 300 stored entries of incompressible bytes, made once.
const std::string& contentBenchPack() {
  static const std::string zip = [] {
    std::vector<testmod::RawEntry> entries;
    entries.push_back({.name = "wheelpack.xml", .data = "<pack/>"});
    // The XML takes one of the 300 entries and the other 299 share the size: 157286400 / 299 gives
    // 526041 bytes each, the remainder being dropped.
    const size_t each = (150u << 20) / 299;
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 299; ++i) {
      std::string data(each, '\0');
      // Writes whole 8-byte words only. 526041 is 8 * 65755 + 1, so the last byte of each entry
      // stays zero.
      for (size_t k = 0; k + 8 <= data.size(); k += 8) {
        // An xorshift generator with a fixed start, so each run builds the same pack. Its state
        // carries over from entry to entry, which keeps their contents different, and it must not
        // start at zero, or it would yield nothing but zeros.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(data.data() + k, &x, 8);
      }
      entries.push_back({.name = "rims/r" + std::to_string(i) + ".dds", .data = std::move(data)});
    }
    const fs::path p = contentBenchDir() / "pack.zip";
    testmod::writeRawZip(p, entries);
    return *readFile(p);
  }();
  return zip;
}

void BM_GyUnpack(benchmark::State& st) {
  const std::string& zip = contentBenchPack();
  int n = 0;
  for (auto _ : st) {
    // A new folder for each round means that no round overwrites the files of an earlier one.
    const fs::path out = contentBenchDir() / ("u" + std::to_string(n++));
    fs::create_directories(out);
    benchmark::DoNotOptimize(content::gyUnpack(zip, out));
    // Deleting the 300 files is kept out of the measured time.
    st.PauseTiming();
    fs::remove_all(out);
    st.ResumeTiming();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(zip.size()));
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Linux reports ru_maxrss in KiB, hence the division. It is the peak of the whole process so
  // far, including the archive held in memory and whatever earlier benchmarks used.
  st.counters["peak_rss_MiB"] = double(ru.ru_maxrss) / 1024.0;
  st.counters["archive_MiB"] = double(zip.size()) / (1 << 20);
}
BENCHMARK(BM_GyUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UnzipQuiet(benchmark::State& st) {
  // Besides giving the size, this call makes sure pack.zip is on disk when this benchmark runs
  // alone.
  const std::string& zip = contentBenchPack();
  const fs::path file = contentBenchDir() / "pack.zip";
  int n = 0;
  for (auto _ : st) {
    const fs::path out = contentBenchDir() / ("z" + std::to_string(n++));
    const std::string cmd = "unzip -q -o '" + file.string() + "' -d '" + out.string() + "'";
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("unzip failed");
    st.PauseTiming();
    fs::remove_all(out);
    st.ResumeTiming();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(zip.size()));
}
BENCHMARK(BM_UnzipQuiet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}  // namespace

// Written out instead of BENCHMARK_MAIN so that the scratch folder can be deleted after the last
// benchmark. The error code keeps a failed deletion from throwing.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(contentBenchDir(), ec);
  return 0;
}
