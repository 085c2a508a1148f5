// The phone controller's costs. "/pad/in" on one kept-alive connection at 30 and 300
// messages a second: p50 and p99 of the round trip including pad/in.xml's write and
// rename, beside the same server kind answering a bare echo in the same run. The QR code
// and SVG of a 38- and a 213-byte text; the directory lookup over 4,096 listings (4 MiB);
// a 3840 × 2160 screenshot made into the posted JPEG beside `convert -resize 1920x1920
// -quality 90` on the same file.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/http.h"
#include "free_port.h"
#include "pad/capture.h"
#include "pad/controller.h"
#include "pad/qr.h"
#include "pad/server_lookup.h"
#include "platform/process.h"
#include "shell/picture_fit.h"
#include "shell/reply.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Made once, on the first call, which also sets the environment variables. Call it before starting
// pad code that may read them. The process id in the name keeps two runs at the same time apart.
const fs::path& benchDir() {
  static const fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("ov_pad_bench_" + std::to_string(::getpid()));
    fs::create_directories(p / "pad");
    ::setenv("APPDATA", (p / "cfg").c_str(), 1);
    ::setenv("DADERURURARIZ_PAD_HOST", "127.0.0.1", 1);
    return p;
  }();
  return d;
}

// Sends `count` messages at `rate` a second over one connection; the latencies in µs.
std::vector<double> paced(httplib::Client& cli, const std::string& path, const httplib::Headers& h, int rate, int count) {
  std::vector<double> out;
  auto next = Clock::now();
  for (int i = 0; i < count; i++) {
    std::this_thread::sleep_until(next);
    // The next time is counted from the planned one and not from the reply, so a slow answer does
    // not lower the rate: sleep_until returns at once for a time already past and the messages
    // catch up. At 30 a second the step is 33,333 µs, at 300 it is 3,333 µs.
    next += std::chrono::microseconds(1000000 / rate);
    // The first value climbs from -1.00 to 0.99 in steps of 0.01 and starts again every 200
    // messages (i = 150 gives 0.5), so no two messages in a row are the same.
    const std::string body = R"({"s":)" + std::to_string((i % 200 - 100) / 100.0) + R"(,"g":0.5,"b":0,"h":0,"c":{"lights":1}})";
    const auto t0 = Clock::now();
    auto r = cli.Post(path, h, body, "application/json");
    const auto t1 = Clock::now();
    // A failed message is left out of the latencies, so the result can be shorter than `count`;
    // the "answered" counter shows by how much.
    if (!r || r->status != 200) continue;
    out.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Needs sorted input, which paced() returns. The position is rounded down: for 300 values and q =
// 0.99 it is 0.99 * 299 = 296.01, so index 296. No values give 0.
double pct(const std::vector<double>& v, double q) { return v.empty() ? 0 : v[size_t(q * double(v.size() - 1))]; }

void BM_PadIn(benchmark::State& state) {
  // Called here for its side effects: the folder and the variables must be there before the
  // controller starts.
  benchDir();
  const int rate = int(state.range(0));
  pad::padReset();
  pad::padHooks().padDir = [] { return benchDir() / "pad"; };
  int port = 0;
  {
    pad::padCtl& c = pad::padControl();
    // The settings are changed and the controller is started under its own mutex, and the port to
    // connect to is read back before the lock is released.
    std::scoped_lock l(c.mu);
    c.loaded = true;
    c.settings.on = true;
    c.settings.code = "ABCD2345";
    c.settings.port = testtools::freePort();
    pad::padStartLocked();
    port = c.port;
  }
  // The bare echo on a server with the same options.
  http::ServerOptions opt;
  opt.loopbackOnly = false;
  opt.idleTimeout = 120s;
  http::Server echo([](const http::Request& req, http::Response& res) { res.send("application/json", req.body); }, opt);
  const int echoPort = testtools::freePort();
  echo.bind("127.0.0.1:" + std::to_string(echoPort));
  std::thread echoRun([&] { echo.run(); });
  httplib::Client cli("127.0.0.1", port), ecli("127.0.0.1", echoPort);
  for (httplib::Client* c : {&cli, &ecli}) {
    // All messages share one connection, so the latencies hold no connection set-up after the
    // first.
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);  // a phone's browser sends each message at once too
  }
  const httplib::Headers host = {{"Host", "127.0.0.1:" + std::to_string(port)}};
  auto hi = cli.Post("/pad/hello", host, R"({"code":"ABCD2345"})", "application/json");
  const std::string token = hi ? nlohmann::json::parse(hi->body).value("token", "") : "";
  httplib::Headers withToken = host;
  withToken.emplace("X-Pad-Token", token);
  // 1,500 messages at 300 a second take 5 s and 300 at 30 a second take 10 s, for each of the two
  // servers.
  const int count = rate >= 300 ? 1500 : 300;
  std::vector<double> in, bare;
  for (auto _ : state) {
    in = paced(cli, "/pad/in", withToken, rate, count);
    bare = paced(ecli, "/echo", {}, rate, count);
  }
  state.counters["in_p50_us"] = pct(in, 0.5);
  state.counters["in_p99_us"] = pct(in, 0.99);
  state.counters["echo_p50_us"] = pct(bare, 0.5);
  state.counters["echo_p99_us"] = pct(bare, 0.99);
  state.counters["answered"] = double(in.size());
  // run() holds its thread until the server is stopped, so stop() has to come before join().
  echo.stop();
  echoRun.join();
  {
    pad::padCtl& c = pad::padControl();
    std::scoped_lock l(c.mu);
    pad::padStopLocked();
  }
}
// One iteration, as paced() sleeps to a timetable and the benchmark's own time only shows how long
// that was. The figures to read are the counters.
BENCHMARK(BM_PadIn)->Arg(30)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QrSvg(benchmark::State& state) {
  // The address has 39 characters; substr cuts it to the 38 that the argument names.
  const std::string text = state.range(0) == 38 ? "http://192.168.100.200:47330/pad#ABCD23" : std::string(213, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(pad::qrEncode(text.substr(0, size_t(state.range(0)))).svg(6));
}
BENCHMARK(BM_QrSvg)->Arg(38)->Arg(213)->Unit(benchmark::kMicrosecond);

void BM_LookupListings(benchmark::State& state) {
  nlohmann::json many = nlohmann::json::array();
  for (int i = 0; i < 4095; i++)
    many.push_back({{"id", "s_ffffffffffff"}, {"name", "other server " + std::string(900, 'x')}, {"map", "Riverbend"},
                    {"online", true}, {"players", 3}, {"capacity", 16}});
  // The server looked for goes last, behind 4,095 others, so a search from the front has to pass
  // them all.
  many.push_back({{"id", "s_0123456789ab"}, {"name", "Farm"}, {"map", "Riverbend"}, {"online", true}, {"players", 3},
                  {"capacity", 16}});
  std::string body = nlohmann::json{{"servers", many}}.dump();
  // A row of the others takes about 1,005 bytes, so the 4,095 make some 4.12 million, below the
  // 4,194,304 of the cap. Longer names would get the text cut here, and it would no longer be
  // valid JSON.
  if (body.size() > 4194304) body.resize(4194304);  // kept whole below the cap by the sizes above
  for (auto _ : state) benchmark::DoNotOptimize(pad::qrPickServer(body, "0123456789ab", ""));
  state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_LookupListings)->Unit(benchmark::kMillisecond);

const fs::path& shot4K() {
  // Drawn and written once, so both screenshot benchmarks work on the same file.
  static const fs::path p = [] {
    const fs::path f = benchDir() / "shot.png";
    Picture pic;
    pic.width = 3840;
    pic.height = 2160;
    pic.rgba.resize(size_t(3840) * 2160 * 4);
    // Multiplying the index by a large odd number and keeping bits 24 to 31 scatters the values:
    // the first three are 0, 158 and 60.
    for (size_t i = 0; i < pic.rgba.size(); i++) pic.rgba[i] = uint8_t((i * 2654435761u) >> 24);  // not a flat picture
    // Every fourth byte is the alpha value. This has to follow the loop above, which fills those
    // bytes too.
    for (size_t i = 3; i < pic.rgba.size(); i += 4) pic.rgba[i] = 255;
    std::ofstream(f, std::ios::binary) << shell::pngBytes(pic);
    return f;
  }();
  return p;
}

void BM_ShareShot(benchmark::State& state) {
  // Fetched before the loop, so drawing the picture is never timed.
  const fs::path f = shot4K();
  for (auto _ : state) benchmark::DoNotOptimize(pad::shotJPEG(f));
}
BENCHMARK(BM_ShareShot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShareShotConvert(benchmark::State& state) {
  const fs::path f = shot4K(), out = benchDir() / "out.jpg";
  for (auto _ : state) {
    // convert keeps the proportions within the box, so 3840 × 2160 becomes 1920 × 1080. The start
    // of its process is part of the time.
    auto r = platform::runProgram({"/usr/bin/convert", f.string(), "-resize", "1920x1920", "-quality", "90", out.string()}, 60s);
    if (r.code != 0) state.SkipWithError("convert failed");
  }
}
// Wall time is needed here: the work is done in another process, whose CPU time would not show in
// this one's.
BENCHMARK(BM_ShareShotConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
