// The social apps' own time beyond the Hub's answers: "poke" and "groupGet" with 100
// members whose avatars are already on disk, each beside the bare Hub request, against
// a local server that answers at once; and the black-and-white filter of a 12-megapixel
// photo beside ImageMagick's `convert -colorspace Gray` of the same file in the same run.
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
#include "phone/bus_handlers.h"
#include "phone/hub_handlers.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "shell/state.h"

namespace fs = std::filesystem;
using namespace ov;
using nlohmann::json;

namespace {
struct Bench {
  httplib::Server srv;
  std::thread th;
  fs::path G;
  shell::Config c;
  Bench() {
    G = fs::temp_directory_path() / ("ov-bench-social-" + std::to_string(::getpid()));
    fs::remove_all(G);
    fs::create_directories(G);
    const fs::path D = shell::vornFolder(G);
    json members = json::array();
    for (int i = 0; i < 100; ++i) {
      char av[17];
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
    srv.Get("/api/groups/g1", [group](const httplib::Request&, httplib::Response& res) {
      res.set_content(group, "application/json");
    });
    const int port = srv.bind_to_any_port("127.0.0.1");
    th = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    c = shell::defaultConfig();
    c.HubURL = "http://127.0.0.1:" + std::to_string(port);
    c.HubToken = "t";
    c.HubFor = c.HubURL;
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg = c;
  }
  ~Bench() {
    srv.stop();
    th.join();
    std::error_code ec;
    fs::remove_all(G, ec);
  }
};
Bench& bench() {
  static Bench b;
  return b;
}

void social4(const std::string& kind, std::vector<bridge::Field> f) {
  bridge::Request req;
  req.Kind = kind;
  req.Fields = std::move(f);
  bridge::Response reply;
  const phone::PictureFn none = [](std::string_view) -> std::pair<std::string, std::string> { return {}; };
  phone::handleSocial4(shell::vornFolder(bench().G), true, none, reply, bench().c, req);
  benchmark::DoNotOptimize(reply);
}

void BM_PokeKind(benchmark::State& st) {
  for (auto _ : st) social4("poke", {{"id", "u1"}});
}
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
        uint8_t* q = &pic.rgba[(size_t(y) * pic.width + x) * 4];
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
  const std::string cmd = "convert " + photo().string() + " -colorspace Gray " +
                          (bench().G / "shots" / "photo_im.png").string() + " 2>/dev/null";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}
BENCHMARK(BM_ConvertGray12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
