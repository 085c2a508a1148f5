// The commerce apps' hot spots: fixed-point number texts beside snprintf("%.*f") over a
// million doubles; a marketList of 60 listings (6 cached photos each), 30 conversations
// of 20 messages and 40 deals from the request file to the reply file, beside the bare
// Hub request it makes (our own time is the difference); and the Pindrel list's
// thumbnails of 30 posts whose pictures each answer after 200 ms, through the gate of
// four beside a gate of one, with the peak number of fetches in flight.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "bridge/bus.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "hub/social_records.h"
#include "phone/commerce/bus_handlers.h"
#include "phone/commerce/pindrel.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "../bench_hub.h"

namespace fs = std::filesystem;
using namespace ov;
using nlohmann::json;

namespace {
// Built once from a fixed seed, so both formatters get the same numbers, in this run and in the
// next.
const std::vector<double>& millionDoubles() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> d(-100000, 100000);
    std::vector<double> out(1000000);
    for (auto& x : out) x = d(rng);
    return out;
  }();
  return v;
}

void BM_FormatFixed(benchmark::State& state) {
  const auto& v = millionDoubles();
  for (auto _ : state) {
    // Adding up the lengths makes use of each text, so the compiler cannot drop the formatting.
    size_t n = 0;
    for (double x : v) n += formatFixed(x, 2).size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_FormatFixed)->Unit(benchmark::kMillisecond);

void BM_SnprintfFixed(benchmark::State& state) {
  const auto& v = millionDoubles();
  char buf[64];
  for (auto _ : state) {
    size_t n = 0;
    // A std::string is made from each text, so the cost of building one is in this figure as well.
    // The longest text, such as "-100000.00", fits the buffer easily.
    for (double x : v) n += std::string(buf, size_t(std::snprintf(buf, sizeof buf, "%.*f", 2, x))).size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_SnprintfFixed)->Unit(benchmark::kMillisecond);

// Sixteen hex digits: 0 gives "0000000000005000". The listings' photos use 0 to 359 and the
// thumbnails 1000 to 1029, so the two sets never meet.
std::string picID(int i) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016x", 0x5000 + i);
  return buf;
}
// Twelve hex digits. Listings take 0 to 59, conversations start at 1000 and deals at 2000, so no
// two records share an id; 1000 gives "0000000003e8".
std::string hexID(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%012x", i);
  return buf;
}

// A local HTTP server with ready-made answers, together with the game folder and the config that
// the handlers under test work with. The routes keep a pointer to this object, so it must stay
// where it is until the server has stopped.
struct Hub {
  httplib::Server srv;
  std::thread th;
  fs::path G;
  shell::Config c;
  std::string listBody, png;
  std::atomic<int> inFlight{0}, peak{0};
  Hub() {
    G = fs::temp_directory_path() / ("ov-bench-commerce-" + std::to_string(::getpid()));
    fs::remove_all(G);
    fs::create_directories(shell::vornFolder(G) / "market");
    json listings = json::array(), threads = json::array(), deals = json::array();
    for (int i = 0; i < 60; ++i) {
      json photos = json::array();
      for (int k = 0; k < 6; ++k) {
        // The numbers i * 6 + k run from 0 to 359 without a repeat, so every listing has six
        // photos of its own, each with its own file in the market folder.
        std::string id = picID(i * 6 + k);
        photos.push_back(id);
        std::ofstream(shell::vornFolder(G) / "market" / (id + "_64x48.png")) << "x";  // cached
      }
      listings.push_back({{"id", hexID(i)}, {"seller", "s"}, {"name", "Seller " + std::to_string(i)}, {"farm", "Farm"},
                          {"title", "Tractor " + std::to_string(i)}, {"price", 125000 + i}, {"note", std::string(300, 'n')},
                          {"cat", "tractors"}, {"key", "data/vehicles/x.xml"}, {"brand", "Brand"}, {"hours", 12.345 + i},
                          {"damage", 0.1235}, {"photos", photos}, {"time", 1700000000}, {"state", "open"}, {"kind", "vehicle"},
                          {"configs", {{"wheels", 2}, {"color", 7}, {"motor", 1}}}, {"auction", {{"on", i % 3 == 0}, {"ends", 1700000000}}}});
    }
    for (int t = 0; t < 30; ++t) {
      json msgs = json::array();
      for (int m = 0; m < 20; ++m) msgs.push_back({{"me", m % 2 == 0}, {"text", "message text " + std::to_string(m)}, {"offer", m % 5 == 0 ? 100 : 0}});
      threads.push_back({{"id", hexID(1000 + t)}, {"listing", hexID(t)}, {"title", "T"}, {"withName", "Bo"}, {"msgs", msgs}});
    }
    // The deals point at the ids of the first 40 listings, as the conversations above do at the
    // first 30.
    for (int d = 0; d < 40; ++d) deals.push_back({{"id", hexID(2000 + d)}, {"listing", hexID(d)}, {"role", d % 2 ? "seller" : "buyer"}, {"price", 5000}, {"hours", 1.5}});
    // Turned into text once, so answering a request costs the server no JSON work that would blur
    // the comparison.
    listBody = json{{"listings", listings}, {"threads", threads}, {"deals", deals}}.dump();
    Picture p;
    p.width = p.height = 8;
    p.rgba.assign(8 * 8 * 4, 180);
    png = shell::pngBytes(p);
    srv.Get("/api/market/list", [this](const httplib::Request&, httplib::Response& res) { res.set_content(listBody, "application/json"); });
    srv.Get(R"(/img/(\w+)_small\.jpg)", [this](const httplib::Request&, httplib::Response& res) {
      int now = ++inFlight;
      // Raises `peak` to `now` without a lock. When the exchange fails, `old` is loaded again and
      // the test repeated: with now = 4 and old = 2 it stores 4, but if another thread has stored
      // 5 meanwhile, old becomes 5 and the loop ends.
      int old = peak.load();
      while (now > old && !peak.compare_exchange_weak(old, now)) {
      }
      // The wait lies between the count up and the count down, so requests that overlap are seen
      // together. For 30 pictures it adds up to 30 * 0.2 = 6 s with a gate of one, and to about 8
      // * 0.2 = 1.6 s with a gate of four.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      --inFlight;
      res.set_content(png, "image/png");
    });
    // 40 threads are more than the 30 pictures, so the server never holds a request back and the
    // peak shows the gate of fetchThumbs alone.
    srv.new_task_queue = [] { return new httplib::ThreadPool(40); };
    // Comes last, since the answers, the routes and the thread pool must be in place before the
    // first request.
    c = benchhub::serve(srv, th);
  }
  ~Hub() {
    benchhub::stop(srv, th, G);
  }
};
Hub& hub() {
  // Started by the first benchmark that needs it, shared by the others and stopped when the
  // program ends.
  static Hub h;
  return h;
}

void BM_MarketListRequestToReply(benchmark::State& state) {
  Hub& h = hub();
  const std::string requestXML = "<req id=\"m1\" kind=\"marketList\"></req>";
  const fs::path out = shell::vornFolder(h.G) / "inbox" / "m1.xml";
  fs::create_directories(out.parent_path());
  size_t fields = 0;
  for (auto _ : state) {
    // Parsing the request and writing the reply are timed along with the handler. Each iteration
    // writes the same m1.xml, so the folder does not grow.
    bridge::Request req = bridge::parseRequest(requestXML);
    bridge::Response reply;
    reply.ID = req.ID;
    reply.Kind = req.Kind;
    phone::handleMarket(h.G, reply, h.c, req);
    reply.OK = true;
    bridge::writeXMLFile(out, reply.toXml(), false);
    fields = reply.Fields.size();
  }
  state.counters["fields"] = double(fields);
}
BENCHMARK(BM_MarketListRequestToReply)->Unit(benchmark::kMillisecond);

// The Hub's answer alone: the same request without our work around it.
void BM_MarketListHubAnswer(benchmark::State& state) {
  Hub& h = hub();
  for (auto _ : state) benchmark::DoNotOptimize(hub::hubDoRaw(h.c, "GET", "/api/market/list"));
}
BENCHMARK(BM_MarketListHubAnswer)->Unit(benchmark::kMillisecond);

void BM_PindrelThumbs(benchmark::State& state) {
  Hub& h = hub();
  const size_t gate = size_t(state.range(0));
  std::vector<std::string> ids;
  // None of these ids is among the photos put in the folder at the start.
  for (int i = 0; i < 30; ++i) ids.push_back(picID(1000 + i));
  const fs::path dir = shell::vornFolder(h.G);
  int peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Done with the clock paused, so clearing the folder is not counted as fetching.
    fs::remove_all(dir / "pindrel");
    hub::forgetPictureFolders();  // every run fetches all 30 again
    // Set back for each iteration, so the counter reports the last run and not the highest of all.
    h.peak = 0;
    state.ResumeTiming();
    hub::Picker picker{h.c, dir, true};
    auto slots = phone::commerce::fetchThumbs(picker, ids, gate);
    benchmark::DoNotOptimize(slots);
    peak = h.peak.load();
    for (const auto& s : slots)
      if (s.empty()) state.SkipWithError("a thumbnail was not fetched");
  }
  state.counters["peak_in_flight"] = peak;
}
// Two iterations are enough when one with a gate of one waits 6 s, and wall time is used because
// waiting takes no CPU time.
BENCHMARK(BM_PindrelThumbs)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
