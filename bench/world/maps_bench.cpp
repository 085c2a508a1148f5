// The World's picture kinds and relays without the Hub's own time: a map tile answered
// from disk, a new map tile (decode, scale, BC3, write) from bytes already fetched, the
// 4096-pixel aerial stitch over 400 tiles (megapixels per second), and the env, nav and
// sky relays' flattening of a full answer.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>
#include "base/json.h"
#include "bridge/bus.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "world/bus_handlers.h"
#include "world/maps/aerial_pictures.h"
#include "world/maps/map_pictures.h"
#include "world/online/hub_call.h"
namespace fs = std::filesystem;
using namespace ov;

namespace {
// Drives the World's request handlers directly, with global hooks replaced by stubs that return
// prepared pictures or JSON. A benchmark sets the hooks it needs before its first call, and they
// stay set afterwards, so whatever a stub uses must outlive the benchmark function. The map
// benchmarks share one game folder under a directory named after the process id, which main
// removes once the benchmarks have run.
fs::path benchGame() {
  static fs::path g = fs::temp_directory_path() / ("ov-maps-bench-" + std::to_string(::getpid())) / "game";
  return g;
}
// Makes an opaque square of noise from a fixed seed, so that the same width gives the same picture
// on each call. Noise compresses badly, which makes the decoder work on nearly the full data.
std::string noisePNG(int w) {
  Picture p;
  p.width = p.height = w;
  p.rgba.resize(size_t(w) * size_t(w) * 4);
  uint32_t h = 7;
  // The top byte is taken because the low bits of this kind of generator repeat after a short
  // period.
  for (auto& b : p.rgba) b = uint8_t((h = h * 1103515245u + 12345u) >> 24);
  // The loop above filled the alpha bytes with noise too; this makes each pixel opaque.
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return shell::pngBytes(p);
}
bridge::Request ask(const char* kind, std::vector<bridge::Field> f) {
  bridge::Request r;
  r.Kind = kind;
  r.Fields = std::move(f);
  return r;
}
shell::Config cfg() {
  shell::Config c;
  // A loopback address, so a call that got past the stubs would stay on this machine.
  c.HubURL = "http://127.0.0.1:1";
  return c;
}

void BM_MapTileFromDisk(benchmark::State& st) {
  // Static because the hook keeps the lambda after this function returns; a local string would be
  // gone by then.
  static std::string png = noisePNG(256);
  tile::worldMapFetch = [](int64_t, int64_t, int64_t, const shell::Config&) { return png; };
  // Drops the task it is given, so no background work runs beside the timed calls.
  tile::mapsSpawn = [](std::function<void()>) {};
  auto c = cfg();
  auto req = ask("worldMapTile", {{"z", "12"}, {"x", "1"}, {"y", "1"}});
  bridge::Response warm;
  // The untimed first request puts the tile on disk; the loop then repeats the same request.
  world::handleWorldMap(benchGame(), warm, c, req);
  for (auto _ : st) {
    bridge::Response r;
    world::handleWorldMap(benchGame(), r, c, req);
    benchmark::DoNotOptimize(r.Fields);
  }
}
BENCHMARK(BM_MapTileFromDisk)->Unit(benchmark::kMicrosecond);

void BM_MapTileMiss(benchmark::State& st) {
  static std::string png = noisePNG(256);
  tile::worldMapFetch = [](int64_t, int64_t, int64_t, const shell::Config&) { return png; };
  tile::mapsSpawn = [](std::function<void()>) {};
  auto c = cfg();
  int64_t y = 0;
  for (auto _ : st) {
    bridge::Response r;
    world::handleWorldMap(benchGame(), r, c, ask("worldMapTile", {{"z", "16"}, {"x", "2"}, {"y", std::to_string(y++)}}));
    benchmark::DoNotOptimize(r.Fields);
  }
}
BENCHMARK(BM_MapTileMiss)->Unit(benchmark::kMillisecond);

void BM_AerialStitch4096(benchmark::State& st) {
  std::vector<tile::ddsImage> pics;
  // The four pictures have the same content, since the seed is fixed, but separate memory, so the
  // stitch does not read one buffer over and over.
  for (int i = 0; i < 4; i++) {
    auto p = decodePicture(noisePNG(256));
    pics.push_back(tile::wmScale256(p));
  }
  // hu and zoom as a 4096-pixel picture gets them: 400 tiles or fewer.
  double hu = 2000000, cu = 60000000, cv = 60000000;
  // The picture spans 2 * hu = 4000000 units, so a pixel covers 4000000 / 4096 = 976.5625. The
  // loop below then lowers the zoom until the tile count is within the limit or zoom 0 is reached.
  int z = tile::aerialZoom(tile::kAerialMaxZoom, 2 * hu / 4096);
  while (z > 0 && tile::aerialTileCount(z, cu, cv, hu) > tile::kAerialMaxTiles) z--;
  st.counters["tiles"] = double(tile::aerialTileCount(z, cu, cv, hu));
  // Neighbouring tiles along a row or column take different pictures: (5, 2) gives 7 % 4 = 3, and
  // (6, 2) gives 0.
  tile::AerialLookup look = [&](const tile::aerialTile& t) { return &pics[size_t((t.x + t.y) % 4)]; };
  for (auto _ : st) benchmark::DoNotOptimize(tile::aerialStitch(4096, z, look, cu, cv, hu));
  st.SetItemsProcessed(int64_t(st.iterations()) * 4096 * 4096);  // pixels: items/s reads as pixels per second
}
BENCHMARK(BM_AerialStitch4096)->Unit(benchmark::kMillisecond);

json fullEnv() {
  json spots = json::array(), trains = json::array(), fuel = json::array();
  for (int i = 0; i < 100; i++) spots.push_back({{"k", "cone"}, {"lon", 8.5 + i}, {"lat", 47.1}, {"lon2", 8.6}, {"lat2", 47.2}});
  for (int i = 0; i < 9; i++) trains.push_back({{"num", i}, {"name", "Empire|Builder"}, {"lon", 1}, {"lat", 2}, {"v", 80}});
  for (int i = 0; i < 20; i++) fuel.push_back({{"lon", 8.5}, {"lat", 47.3}, {"yaw", 90}, {"canopy", true}});
  return {{"mode", "city"}, {"price", "1.89"}, {"map", true}, {"sw", {{"a", 1}, {"b", "x"}}},
          {"weather", {{"kind", "rain"}, {"tempC", 21.5}, {"vis", 10000}, {"wind", 3.5}}}, {"river", {{"rise", 0.2}, {"name", "Aare"}}},
          {"work", {{"spots", spots}, {"line", "A1 north"}, {"dist", 3}}}, {"amtrak", trains}, {"fuel", fuel},
          {"peaks", json::array({{{"name", "Rigi"}, {"ele", 1797}}})}};
}

// Times one relay handler on a fixed Hub answer. A kind other than the two named below goes to the
// nav handler, so a new kind with its own handler needs a branch here.
void relayBench(benchmark::State& st, const char* kind, std::vector<bridge::Field> f, json answer) {
  // The answer is captured by value because the hook outlives this call. Each request copies it
  // again into a.obj, so that copy is part of the measured time and grows with the answer.
  world::worldHubCall = [answer](std::string_view, std::string_view, const std::optional<json>&, const shell::Config&) {
    world::HubAnswer a;
    a.status = 200;
    a.obj = answer;
    return a;
  };
  auto c = cfg();
  auto req = ask(kind, std::move(f));
  for (auto _ : st) {
    bridge::Response r;
    if (std::string_view(kind) == "worldEnv")
      world::handleWorldEnv(benchGame(), r, c, req);
    else if (std::string_view(kind) == "worldSkyPlaces")
      world::handleWorldSkyPlaces(r, c, req);
    else
      world::handleWorldNav(r, c, req);
    benchmark::DoNotOptimize(r.Fields);
  }
}
void BM_EnvRelay(benchmark::State& st) { relayBench(st, "worldEnv", {{"u", "12.5"}, {"v", "3"}}, fullEnv()); }
void BM_NavRouteRelay(benchmark::State& st) {
  json pts = json::array(), steps = json::array();
  // The first element is a number, so the braces make a two-number array and not a key with its
  // value.
  for (int i = 0; i < 2000; i++) pts.push_back({8.5 + i * 1e-4, 47.1});
  for (int i = 0; i < 60; i++) steps.push_back({{"i", i}, {"t", "turn"}, {"m", "left"}, {"d", 120}, {"name", "Main St"}});
  relayBench(st, "worldNavRoute", {{"fu", "1"}, {"fv", "2"}, {"tu", "3"}, {"tv", "4"}},
             {{"dist", 12000}, {"secs", 900}, {"pts", pts}, {"steps", steps}});
}
void BM_SkyRelay(benchmark::State& st) {
  json places = json::array();
  for (int i = 0; i < 500; i++) places.push_back({{"k", "tower"}, {"lon", 8.1}, {"lat", 47.2}, {"r", 30}, {"h", 120}});
  relayBench(st, "worldSkyPlaces", {{"u", "1"}, {"v", "2"}}, {{"src", "sky"}, {"places", places}});
}
BENCHMARK(BM_EnvRelay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavRouteRelay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkyRelay)->Unit(benchmark::kMicrosecond);
}  // namespace

// Written out in place of BENCHMARK_MAIN so that the folder can be removed after the last
// benchmark. The error_code form of remove_all reports a failure without throwing, so cleanup
// cannot spoil a finished run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  fs::remove_all(benchGame().parent_path(), ec);
  return 0;
}
