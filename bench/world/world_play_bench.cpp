// Online World play: the position report on a 4 MiB Hub answer (2,000 players, 120 road
// rules, 500 chat lines) beside a bare JSON decode of the same bytes, and the problem
// report's log reader on a 10 MiB log beside `tail -c 4194304 | grep -aiE` with the same
// pattern, the movement channel's round trip beside a bare POST, and a 256 MiB mod from a
// TLS server on this PC beside curl -o.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <cstring>
#include <memory>
#include <thread>
#include "../bench_hub.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/zip.h"
#include "world/online/mod_download.h"
#include "bridge/bus.h"
#include "shell/config.h"
#include "world/bus_handlers.h"
#include "world/online/hub_call.h"
#include "world/online/problem_reports.h"
namespace fs = std::filesystem;
using namespace ov;

namespace {
// Times program code beside a plain baseline for the same work, pair by pair. The inputs are built
// by function-local statics on first use and shared by the benchmarks of a pair, so both sides see
// the same bytes, log, Hub or site. The two handler benchmarks also share the global
// world::worldHubCall: each assigns the transport it needs before its loop, because the assignment
// outlives the benchmark that made it.
const std::string& posAnswer() {
  static const std::string s = [] {
    json a = {{"online", 2000}, {"cap", 4000}, {"chatSeq", 9}, {"muted", false}};
    json players = json::array(), all = json::array(), chat = json::array(), rules = json::array();
    for (int i = 0; i < 2000; i++) {
      // Numbers, strings and a separator inside a string vary by index, so player 2 has u 2.5, v
      // -1 and name "Player 2".
      players.push_back({{"id", "p" + std::to_string(i)}, {"u", i * 1.25}, {"v", i * -0.5}, {"y", 80.5}, {"yaw", 1.5},
                         {"spd", 12.25}, {"kind", "car"}, {"veh", "Tractor|Big " + std::to_string(i)},
                         {"name", "Player " + std::to_string(i)}, {"vr", std::to_string(i % 7)}, {"ts", 1700000000 + i},
                         {"sus", "a|b"}});
      // The same ids as in players, with fewer fields and whole-number positions.
      all.push_back({{"id", "p" + std::to_string(i)}, {"u", i}, {"v", -i}, {"name", "Player " + std::to_string(i)}});
    }
    for (int i = 0; i < 120; i++) rules.push_back("rule " + std::string(200, 'r'));
    for (int i = 0; i < 500; i++)
      chat.push_back({{"id", i}, {"ch", "g"}, {"from", "p1"}, {"system", false}, {"name", "Ann"}, {"text", std::string(200, 't')}});
    a["players"] = players;
    a["all"] = all;
    a["chat"] = chat;
    a["rules"] = {{"key", "k"}, {"fee", 5}, {"list", rules}};
    std::string out = a.dump();
    // Pad to 4 MiB with a key nobody reads.
    if (out.size() < world::kWorldHubBody - 64) {
      // The key with its quotes, colon and comma adds 9 bytes and each x adds one, so the padded
      // answer ends 55 bytes below kWorldHubBody.
      a["pad"] = std::string(world::kWorldHubBody - 64 - out.size(), 'x');
      out = a.dump();
    }
    return out;
  }();
  return s;
}

// Both decode benchmarks report the same byte count per iteration, so their rates compare
// directly.
void BM_JsonDecode(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(parseJSON(posAnswer()));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(posAnswer().size()));
}
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond);

// The handler with the Hub call's own decode of the same bytes (no network).
void BM_WorldPos(benchmark::State& st) {
  // Replaces the network call and ignores its arguments. The text is parsed again on each call, so
  // the handler's time contains the decode that BM_JsonDecode measures alone.
  world::worldHubCall = [](std::string_view, std::string_view, const std::optional<json>&, const shell::Config&) {
    world::HubAnswer a;
    a.status = 200;
    a.obj = parseJSON(posAnswer());
    return a;
  };
  shell::Config c;
  bridge::Request req;
  req.Kind = "worldPos";
  req.Fields = {{"u", "1"}, {"v", "2"}, {"after", "5"}};
  for (auto _ : st) {
    // A new response each time, so no fields are carried over from the iteration before.
    bridge::Response r;
    world::handleWorldOnline(r, c, req);
    benchmark::DoNotOptimize(r.Fields.size());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(posAnswer().size()));
}
BENCHMARK(BM_WorldPos)->Unit(benchmark::kMillisecond);

// Gives the folder, not the log itself, since wprReadLines takes a folder. The process id in the
// name keeps concurrent runs apart.
const fs::path& logGame() {
  static const fs::path g = [] {
    fs::path d = fs::temp_directory_path() / ("ov-play-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::ofstream f(d / "log.txt", std::ios::binary);
    std::string chunk;
    // One chunk is 1,200 lines: 100 errors with two traceback lines each, and 900 texture lines.
    // The 300 error and traceback lines match the pattern used in BM_TailGrep; the texture lines
    // do not.
    for (int i = 0; i < 1000; i++) {
      chunk += (i % 10 == 0) ? "Error: script failed at OVWorldNet.lua:12\n" : "2026-01-01 12:00:00 loading texture data/maps/x.dds\n";
      if (i % 10 == 0) chunk += "  stack traceback:\n\tOVWorldNet.lua:12: in function 'x'\n";
    }
    while (size_t(f.tellp()) < 10u * 1024 * 1024) f << chunk;
    // Whole chunks are written until the size reaches 10 MiB. The stream closes as the lambda
    // returns, so the log is flushed before a benchmark reads it.
    return d;
  }();
  return g;
}

void BM_WprReadLines(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(world::wprReadLines(logGame()));
}
BENCHMARK(BM_WprReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration also pays for starting a shell, tail and grep.
void BM_TailGrep(benchmark::State& st) {
  const std::string cmd = "tail -c 4194304 '" + (logGame() / "log.txt").string() +
                          "' | grep -aiE '(\\[OV |ostrevane|OVWorld|QM25_|\\bOV[A-Z][A-Za-z]+\\.lua|error|warning|stack "
                          "traceback|call stack)' > /dev/null";
  for (auto _ : st) benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
// Wall time is needed because the work happens in child processes, whose CPU time is not counted
// as this thread's.
BENCHMARK(BM_TailGrep)->Unit(benchmark::kMillisecond)->UseRealTime();
// worldMv over loopback to a stand-in Hub answering 20 players, beside a bare POST of the
// same body with the program's HTTP client (the handler's own cost is the difference).
struct MvHub {
  httplib::Server srv;
  std::thread th;
  shell::Config c;
  MvHub() {
    json players = json::array();
    for (int i = 0; i < 20; i++) players.push_back({{"id", "p" + std::to_string(i)}, {"u", i}, {"v", i}, {"y", 1}, {"yaw", 0.5}, {"spd", 3}, {"ts", 17}});
    // Encoded once and copied into the route, so a request does not pay for building the JSON.
    std::string body = json{{"ms", 35}, {"players", players}}.dump();
    srv.Post("/api/world/mv", [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    c = benchhub::serve(srv, th);
  }
  ~MvHub() { benchhub::stop(srv, th, fs::path()); }
};
MvHub& mvHub() {
  static MvHub h;
  return h;
}

void BM_WorldMv(benchmark::State& st) {
  // Puts the HTTP call back, since BM_WorldPos leaves its canned answer in the global and this
  // benchmark would otherwise never reach the loopback Hub.
  world::worldHubCall = world::worldHubCallHTTP;
  bridge::Request req;
  req.Kind = "worldMv";
  req.Fields = {{"ts", "17"}, {"u", "1.5"}, {"v", "2.5"}, {"y", "80"}, {"yaw", "1"}, {"spd", "3"}};
  for (auto _ : st) {
    bridge::Response r;
    world::handleWorldMv(r, mvHub().c, req);
    benchmark::DoNotOptimize(r.Fields.size());
  }
}
BENCHMARK(BM_WorldMv)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MvBarePost(benchmark::State& st) {
  http::FetchOptions o;
  o.method = "POST";
  // The same values as the request fields in BM_WorldMv, here already numbers in a JSON body.
  o.body = R"({"spd":3.0,"ts":17,"u":1.5,"v":2.5,"y":80.0,"yaw":1.0})";
  o.headers = {{"Content-Type", "application/json"}};
  const std::string url = mvHub().c.HubURL + "/api/world/mv";
  for (auto _ : st) benchmark::DoNotOptimize(http::fetch(url, o).body.size());
}
BENCHMARK(BM_MvBarePost)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 256 MiB mod from a TLS server on this PC: the download (digest and zip check
// included) beside curl -o of the same link.
struct ModSite {
  fs::path dir = fs::temp_directory_path() / ("ov-play-dl-" + std::to_string(::getpid()));
  std::unique_ptr<httplib::SSLServer> srv;
  std::thread th;
  std::string url, cert;
  std::string zip;
  ModSite() {
    // Also creates the parent folder, which must exist before openssl writes the key and
    // certificate there.
    fs::create_directories(dir / "mods");
    cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    // The link names the server by IP address, so the certificate carries that address as a
    // subject alternative name. SSL_CERT_FILE, set next, adds it to OpenSSL's default trust for
    // this process; curl is given the file by option.
    std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                 "-keyout '" + key + "' -out '" + cert + "' >/dev/null 2>&1").c_str());
    ::setenv("SSL_CERT_FILE", cert.c_str(), 1);
    {
      zip::Writer w(dir / "Big_Mod.zip");
      w.add("modDesc.xml", "<modDesc/>");
      std::string blob(size_t(256) << 20, '\0');
      // A fixed seed gives the same bytes in every run. Unsigned arithmetic wraps, so the first
      // word is 7 * 1103515245 + 12345 modulo 2^32 = 3429651764. Such data hardly compresses,
      // unlike the zeros it replaces.
      uint32_t h = 7;
      for (size_t i = 0; i < blob.size(); i += 4) {
        h = h * 1103515245u + 12345u;
        std::memcpy(&blob[i], &h, 4);
      }
      zip::EntryOptions o;
      o.store = true;
      w.add("data.bin", std::move(blob), o);
      w.close();
    }
    // Held in memory for as long as the server lives, because the content provider sends straight
    // from this string and no disk read slows the serving side.
    zip = *readFile(dir / "Big_Mod.zip");
    srv = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    srv->Get("/Big_Mod.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(zip.size(), "application/zip", [this](size_t off, size_t len, httplib::DataSink& sink) {
        // Sends at most 1 MiB per call; httplib calls again with the advanced offset until the
        // whole length is out.
        return sink.write(zip.data() + off, std::min<size_t>(len, 1 << 20));
      });
    });
    // Binding before the thread starts makes the port chosen by the system known here, for use in
    // the link.
    int port = srv->bind_to_any_port("127.0.0.1");
    // Listening blocks, so it needs its own thread; the loop below holds the constructor until the
    // server accepts connections.
    th = std::thread([this] { srv->listen_after_bind(); });
    while (!srv->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    url = "https://127.0.0.1:" + std::to_string(port) + "/Big_Mod.zip";
  }
  // The thread must be joined before the members go, as destroying a joinable std::thread ends the
  // process. The error code keeps a failed removal from throwing out of the destructor.
  ~ModSite() {
    srv->stop();
    th.join();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
ModSite& modSite() {
  static ModSite s;
  return s;
}

void BM_ModDownload(benchmark::State& st) {
  // Fetched before the loop, so making the certificate and the 256 MiB zip is not timed.
  ModSite& s = modSite();
  for (auto _ : st) {
    // Removes the previous iteration's result, so the target is absent each time the download
    // starts.
    fs::remove(s.dir / "mods" / "Big_Mod.zip");
    benchmark::DoNotOptimize(world::wmgDownload("Big_Mod", s.url, s.dir / "mods", false));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.zip.size()));
}
// A fixed count keeps the run short: three iterations already move 768 MiB.
BENCHMARK(BM_ModDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlDownload(benchmark::State& st) {
  ModSite& s = modSite();
  const std::string cmd = "curl -s --cacert '" + s.cert + "' -o '" + (s.dir / "curl.zip").string() + "' '" + s.url + "'";
  for (auto _ : st) benchmark::DoNotOptimize(std::system(cmd.c_str()));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(s.zip.size()));
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}  // namespace

BENCHMARK_MAIN();
