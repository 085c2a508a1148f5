// Test set-up of the picture caches: a game folder, a fake Hub the settings point at,
// a clock the test moves, and tasks of their own run when the test says so.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "base/error.h"
#include "bridge/bus.h"
#include "fake_hub.h"
#include "platform/test_env.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "world/maps/aerial_pictures.h"
#include "world/maps/map_pictures.h"
#include "world/maps/radar_pictures.h"
namespace ov::tile::testing {

struct MapsEnv {
  platform::testing::TempDir dir;
  fakehub::FakeHub hub;
  fs::path game = dir.path() / "game";
  fs::path ex = shell::vornFolder(game);
  shell::Config c;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  std::vector<std::function<void()>> spawned;
  MapFetchFn savedFetch = worldMapFetch;
  RadarFetchFn savedRadar = worldRadarFetch;

  MapsEnv() {
    c.HubURL = hub.url();
    c.HubToken = "tok";
    c.HubFor = hub.url();
    mapsNow = [this] { return now; };
    mapsSpawn = [this](std::function<void()> f) { spawned.push_back(std::move(f)); };
    mapPicturesReset();
    radarPicturesReset();
    aerialReset();
  }
  ~MapsEnv() {
    runSpawned();
    worldMapFetch = savedFetch;
    worldRadarFetch = savedRadar;
    mapsNow = [] { return std::chrono::steady_clock::now(); };
    mapsSpawn = [](std::function<void()> f) { std::thread(std::move(f)).detach(); };
    aerialReset();
  }
  // Runs the started tasks (and those they start) in order.
  void runSpawned() {
    while (!spawned.empty()) {
      auto f = std::move(spawned.front());
      spawned.erase(spawned.begin());
      f();
    }
  }
  static bridge::Request ask(std::string kind, std::vector<bridge::Field> f = {}) {
    bridge::Request r;
    r.ID = "q1";
    r.Kind = std::move(kind);
    r.Fields = std::move(f);
    return r;
  }
};

// A w × h PNG whose pixel (x, y) is (x mod 256, y mod 256, (x + y) mod 256, 255).
inline std::string gradientPNG(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* o = p.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      o[0] = uint8_t(x), o[1] = uint8_t(y), o[2] = uint8_t(x + y), o[3] = 255;
    }
  return shell::pngBytes(p);
}
inline std::string solidPNG(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = r, p.rgba[i + 1] = g, p.rgba[i + 2] = b, p.rgba[i + 3] = 255;
  return shell::pngBytes(p);
}
inline std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
}  // namespace ov::tile::testing
