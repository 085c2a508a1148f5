// The social apps' own time beyond the Hub's answers: "poke" and "groupGet" with 100
// members whose avatars are already on disk, each beside the bare Hub request, against
// a local server that answers at once; and the black-and-white filter of a 12-megapixel
// photo beside ImageMagick's `convert -colorspace Gray` of the same file in the same run;
// the photo style tool's apply of a 3840 × 2160 picture with "vintage" and "barn", step
// by step, and its previews answered from the cache.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/files.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "phone/social/bus_handlers.h"
#include "phone/social/hub_handlers.h"
#include "phone/social/photo_caption.h"
#include "phone/social/photo_looks.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "../bench_hub.h"

namespace fs = std::filesystem;
using namespace ov;
using nlohmann::json;

namespace {
// Measures social request handlers by calling them directly, with a scratch folder named after the
// process id and a local HTTP server that gives fixed JSON answers. The network benchmarks come in
// pairs: one goes through social4 and the handler, the other sends the same request with hubDo,
// and the difference is the handler's own work. The picture benchmarks write their source PNG
// under shots once, then name it in the request by its path relative to the scratch folder.
struct Bench {
  httplib::Server srv;
  std::thread th;
  fs::path G;
  shell::Config c;
  Bench() {
    G = fs::temp_directory_path() / ("ov-bench-social-" + std::to_string(::getpid()));
    // A process id can come round again, so a folder left by an earlier run is emptied before this
    // one is filled.
    fs::remove_all(G);
    fs::create_directories(G);
    const fs::path D = shell::vornFolder(G);
    json members = json::array();
    for (int i = 0; i < 100; ++i) {
      char av[17];
      // Sixteen zero-padded hex digits plus the terminator fill av exactly. Member 0 gets
      // 0000000000000100 and member 99 gets 0000000000000163, so no two members share an avatar
      // file.
      std::snprintf(av, sizeof av, "%016x", 0x100 + i);
      members.push_back({{"id", "u" + std::to_string(i)}, {"name", "Player"}, {"farm", "Farm"}, {"avatar", av}});
      fs::create_directories(D / "avatars");
      std::ofstream(D / "avatars" / (std::string(av) + "_r.png")) << "x";  // warm: already on disk
    }
    const std::string group =
        json{{"group", {{"id", "g1"}, {"name", "Mowers"}, {"members", 100}}}, {"members", members}, {"admins", {"u1"}}}.dump();
    srv.Post("/api/poke", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"name":"Ann"})", "application/json");
    });
    // The JSON text is captured by value because the handler runs long after the constructor's
    // local string is gone.
    srv.Get("/api/groups/g1", [group](const httplib::Request&, httplib::Response& res) {
      res.set_content(group, "application/json");
    });
    c = benchhub::serve(srv, th);
  }
  ~Bench() {
    benchhub::stop(srv, th, G);
  }
};
// The static is built on the first call and destroyed at process exit, so the benchmarks here
// share one server, one folder and one config.
Bench& bench() {
  static Bench b;
  return b;
}

// Builds a fresh request and reply on each call, so that small cost is part of the measured time.
// The kind picks the action, and f carries its fields.
void social4(const std::string& kind, std::vector<bridge::Field> f) {
  bridge::Request req;
  req.Kind = kind;
  req.Fields = std::move(f);
  bridge::Response reply;
  // This stand-alone picture callback returns an empty pair for whatever name it is given.
  const phone::PictureFn none = [](std::string_view) -> std::pair<std::string, std::string> { return {}; };
  phone::handleSocial4(shell::vornFolder(bench().G), true, none, reply, bench().c, req);
  benchmark::DoNotOptimize(reply);
}

void BM_PokeKind(benchmark::State& st) {
  for (auto _ : st) social4("poke", {{"id", "u1"}});
}
// Wall time is the basis because the wait for the server's thread does not show in this thread's
// CPU time.
BENCHMARK(BM_PokeKind)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PokeHubOnly(benchmark::State& st) {
  for (auto _ : st) {
    json r;
    hub::hubDo(bench().c, "POST", "/api/poke", json{{"id", "u1"}}, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PokeHubOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GroupGetKind(benchmark::State& st) {
  for (auto _ : st) social4("groupGet", {{"id", "g1"}});
}
BENCHMARK(BM_GroupGetKind)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fetches the same group JSON and parses it into r, but does none of the handler's work for the
// 100 members.
void BM_GroupGetHubOnly(benchmark::State& st) {
  for (auto _ : st) {
    json r;
    hub::hubDo(bench().c, "GET", "/api/groups/g1", hub::NoBody{}, &r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GroupGetHubOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 4000 × 3000 photo with some structure, made once.
const fs::path& photo() {
  static fs::path p = [] {
    Picture pic;
    pic.width = 4000;
    pic.height = 3000;
    pic.rgba.resize(size_t(pic.width) * pic.height * 4);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        // Four bytes per pixel, row after row. The size_t cast comes first so that the whole index
        // is computed in size_t. Pixel (1, 2) starts at byte (2 * 4000 + 1) * 4 = 32004.
        uint8_t* q = &pic.rgba[(size_t(y) * pic.width + x) * 4];
        // The casts keep the low eight bits, so the colours wrap into a repeating pattern. At x =
        // 100, y = 50 red is 750 mod 256 = 238, green is 150 and blue is 86 * 5 mod 256 = 174.
        // Alpha stays opaque.
        q[0] = uint8_t(x * 7 + y), q[1] = uint8_t(y * 3), q[2] = uint8_t((x ^ y) * 5), q[3] = 255;
      }
    const fs::path f = bench().G / "shots" / "photo.png";
    fs::create_directories(f.parent_path());
    writeFileAtomic(f, shell::pngBytes(pic));
    return f;
  }();
  return p;
}

void BM_PhotoFilter12MP(benchmark::State& st) {
  // Called for its side effect: the PNG has to exist before the timed loop, and its encoding must
  // not be counted.
  photo();
  bridge::Request req;
  req.Kind = "photoFilter";
  req.Fields = {{"filter", "bw"}, {"path", "shots/photo.png"}};
  for (auto _ : st) {
    bridge::Response reply;
    phone::handlePhotoFilter(bench().G, reply, req);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_PhotoFilter12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertGray12MP(benchmark::State& st) {
  // Building the command also makes the source photo if no earlier benchmark did. The output has
  // its own name, so the source stays unchanged for later passes.
  const std::string cmd = "convert " + photo().string() + " -colorspace Gray " +
                          (bench().G / "shots" / "photo_im.png").string() + " 2>/dev/null";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}
BENCHMARK(BM_ConvertGray12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 3840 × 2160 screenshot with some structure, made once.
const fs::path& uhdShot() {
  static fs::path p = [] {
    Picture pic;
    pic.width = 3840;
    pic.height = 2160;
    pic.rgba.resize(size_t(pic.width) * pic.height * 4);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        uint8_t* q = &pic.rgba[(size_t(y) * pic.width + x) * 4];
        // Dividing makes slow gradients instead of the fast pattern in photo(). Red can still
        // wrap: the bottom right pixel gives 255 + 239 = 494, stored as 238.
        q[0] = uint8_t(x / 15 + y / 9), q[1] = uint8_t(y / 8), q[2] = uint8_t((x ^ y) / 16), q[3] = 255;
      }
    const fs::path f = bench().G / "shots" / "uhd.png";
    fs::create_directories(f.parent_path());
    writeFileAtomic(f, shell::pngBytes(pic));
    return f;
  }();
  return p;
}

// The path must match the file uhdShot() writes, and the caller has to make that file first. Only
// op varies; filter, frame and caption fields are fixed.
bridge::Request styleRequest(const char* op) {
  bridge::Request req;
  req.Kind = "photoStyle";
  req.Fields = {{"op", op},           {"filter", "vintage"},  {"frame", "barn"},       {"path", "shots/uhd.png"},
                {"farm", "Green Acres"}, {"map", "Riverbend"}, {"date", "2024-05-01"}};
  return req;
}

// The whole apply: read, decode, fit, filter, frame, encode and the new file.
void BM_PhotoStyleApply4K(benchmark::State& st) {
  uhdShot();
  const bridge::Request req = styleRequest("apply");
  for (auto _ : st) {
    bridge::Response reply;
    phone::handlePhotoStyle(bench().G, reply, req);
    st.PauseTiming();
    // The first reply field is taken as the new file's name inside shots. Deleting the file with
    // the clock stopped keeps results from piling up over the passes.
    fs::remove(bench().G / "shots" / reply.Fields[0].value);
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PhotoStyleApply4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The apply's steps one by one: 0 decode, 1 vintage, 2 barn frame, 3 PNG encoding.
void BM_PhotoStyleStep4K(benchmark::State& st) {
  const std::string bytes = *readFile(uhdShot());
  // Each stage's input is prepared once before the loop: the converted picture for the filter, the
  // filtered one for the frame, the framed one for the encoder. A timed step therefore never
  // includes the one before it.
  const Picture pic = phone::social::pstNRGBA(decodePicture(bytes));
  Picture filtered = pic;
  phone::social::pstFilter(filtered, "vintage", 1);
  const phone::social::PstCaption cap{true, "Green Acres", "Riverbend \u00B7 2024-05-01"};
  const Picture framed = phone::social::pstFrame(filtered, "barn", cap);
  for (auto _ : st) {
    switch (st.range(0)) {
      case 0: benchmark::DoNotOptimize(decodePicture(bytes)); break;
      case 1: {
        st.PauseTiming();
        // pstFilter changes its argument in place, so every pass needs an unfiltered copy. Without
        // it the second pass would filter an already filtered picture. The copy is made with the
        // clock stopped.
        Picture p = pic;
        st.ResumeTiming();
        phone::social::pstFilter(p, "vintage", 1);
        benchmark::DoNotOptimize(p);
        break;
      }
      case 2: benchmark::DoNotOptimize(phone::social::pstFrame(filtered, "barn", cap)); break;
      case 3: benchmark::DoNotOptimize(shell::pngBytes(framed)); break;
    }
  }
}
// DenseRange registers four separate runs, with arguments 0 to 3, matching the cases of the
// switch.
BENCHMARK(BM_PhotoStyleStep4K)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A second "previews" of a 1920 × 1080 screenshot: every preview is on disk already.
void BM_PhotoStylePreviewsCached(benchmark::State& st) {
  // The library may call this function several times while it looks for an iteration count; the
  // static makes the picture only on the first call.
  static const bool made = [] {
    Picture pic;
    pic.width = 1920;
    pic.height = 1080;
    pic.rgba.resize(size_t(pic.width) * pic.height * 4);
    // Every fourth byte is alpha and set to 255. The others follow i * 31 / 7 cut to eight bits,
    // so bytes 0, 1 and 2 are 0, 4 and 8.
    for (size_t i = 0; i < pic.rgba.size(); ++i) pic.rgba[i] = (i % 4 == 3) ? 255 : uint8_t(i * 31 / 7);
    writeFileAtomic(bench().G / "shots" / "hd.png", shell::pngBytes(pic));
    return true;
  }();
  (void)made;
  bridge::Request req;
  req.Kind = "photoStyle";
  req.Fields = {{"op", "previews"}, {"path", "shots/hd.png"}};
  {
    // This untimed request fills the preview cache, so the loop below measures answers for
    // previews that already exist.
    bridge::Response first;
    phone::handlePhotoStyle(bench().G, first, req);
  }
  for (auto _ : st) {
    bridge::Response reply;
    phone::handlePhotoStyle(bench().G, reply, req);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_PhotoStylePreviewsCached)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
