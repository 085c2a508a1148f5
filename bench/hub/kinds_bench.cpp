// The program's own time in the Hub dispatcher's kinds beyond the Hub's answers: a
// kind through the dispatcher against a local server that answers at once, next
// to the bare Hub requests the kind makes, so the difference is our own share.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/http_client.h"
#include "bridge/bus.h"
#include "hub/hub_kinds.h"
#include "hub/hub_pictures.h"
#include "hub/hub_request.h"
#include "shell/config.h"
#include "shell/state.h"
#include "../bench_hub.h"

namespace fs = std::filesystem;
using namespace ov;
using namespace ov::hub;
using nlohmann::json;

namespace {
struct Bench {
  httplib::Server srv;
  std::thread th;
  fs::path G;
  Config c;
  json players;
  Bench() {
    G = fs::temp_directory_path() / ("ov-bench-kinds-" + std::to_string(::getpid()));
    fs::remove_all(G);
    fs::create_directories(G);
    players = json::array();
    const fs::path D = shell::vornFolder(G);
    for (int i = 0; i < 100; ++i) {
      char av[17];
      std::snprintf(av, sizeof av, "%016x", 0x100 + i);
      players.push_back({{"id", "u" + std::to_string(i)}, {"name", "Player " + std::to_string(i)}, {"farm", "Farm"},
                         {"code", "C" + std::to_string(i)}, {"avatar", av}, {"lastSeen", 1700000000}, {"online", i % 2 == 0},
                         {"ip", "10.0.0.1"}, {"ips", {"10.0.0.1", "10.0.0.2"}}, {"warnings", 1}, {"reports", 2},
                         {"posts", 30}, {"muteUntil", 4102444800000}, {"lastWarnings", {{{"time", 1700000000000}, {"by", "m"}, {"text", "w"}}}}});
      fs::create_directories(D / "avatars");
      std::ofstream(D / "avatars" / (std::string(av) + "_r.png")) << "x";  // warm: already on disk
    }
    json flags = json::array();
    for (int i = 0; i < 20; ++i)
      flags.push_back({{"id", "f" + std::to_string(i)}, {"time", 1700000000000}, {"player", "u1"}, {"text", "t"}, {"hits", {"a", "b"}}});
    const std::string playersBody = json{{"role", "admin"}, {"players", players}}.dump();
    const std::string flagsBody = json{{"flags", flags}}.dump();
    srv.Post("/api/posts/like", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    srv.Get("/api/mod/players", [playersBody](const httplib::Request&, httplib::Response& res) { res.set_content(playersBody, "application/json"); });
    srv.Get("/api/mod/flags", [flagsBody](const httplib::Request&, httplib::Response& res) { res.set_content(flagsBody, "application/json"); });
    c = benchhub::serve(srv, th);
  }
  ~Bench() {
    benchhub::stop(srv, th, G);
  }
};
Bench& bench() {
  static Bench b;
  return b;
}

HubRoutes phoneAside() {
  HubRoutes r;
  r.phone2 = [](const fs::path&, const fs::path&, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  r.phone3 = [](const fs::path&, bool, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  r.calls9 = [](bool, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  r.calls2 = [](bool, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  r.party = [](bool, bridge::Response&, const Config&, const bridge::Request&) { return false; };
  return r;
}

void runKind(const std::string& kind, std::vector<bridge::Field> f) {
  static const HubRoutes routes = phoneAside();
  bridge::Request req;
  req.Kind = kind;
  req.Fields = std::move(f);
  bridge::Response reply;
  handleHubWith(routes, bench().G, reply, bench().c, req);
  benchmark::DoNotOptimize(reply);
}

void BM_CrofLikeKind(benchmark::State& st) {
  for (auto _ : st) runKind("crofLike", {{"id", "p1"}, {"on", "true"}});
}
BENCHMARK(BM_CrofLikeKind)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CrofLikeHubOnly(benchmark::State& st) {
  for (auto _ : st) hubDo(bench().c, "POST", "/api/posts/like", json{{"id", "p1"}, {"on", true}});
}
BENCHMARK(BM_CrofLikeHubOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The Hub's answer alone: the same request and reply through the HTTP client, with
// nothing of ours around it (no body building, headers, game facts or reply reading).
void BM_CrofLikeRoundTrip(benchmark::State& st) {
  http::FetchOptions opt;
  opt.method = "POST";
  opt.body = R"({"id":"p1","on":true})";
  opt.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}};
  opt.decompress = true;
  const std::string url = bench().c.HubURL + "/api/posts/like";
  for (auto _ : st) benchmark::DoNotOptimize(http::fetch(url, opt));
}
BENCHMARK(BM_CrofLikeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ModPlayersKind(benchmark::State& st) {
  runKind("modPlayers", {{"q", "player"}});  // the avatars' folder is read once
  for (auto _ : st) runKind("modPlayers", {{"q", "player"}});
}
BENCHMARK(BM_ModPlayersKind)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModPlayersHubOnly(benchmark::State& st) {
  for (auto _ : st) {
    json a, b;
    hubDo(bench().c, "GET", "/api/mod/players?q=player", NoBody{}, &a);
    hubDo(bench().c, "GET", "/api/mod/flags?state=open", NoBody{}, &b);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_ModPlayersHubOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

class DiffReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      // With repetitions the median stands for the benchmark; the other aggregates do not.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string name = r.benchmark_name();
      t_[name.substr(0, name.find('/'))] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Wall time on loopback is mostly the round trip's waiting, so the CPU time of
    // the calling thread is compared too.
    auto show = [&](const char* what, const char* a, const char* b, double toMs, const char* target) {
      if (!t_.count(a) || !t_.count(b)) return;
      std::printf("%s: own time %.3f ms wall, %.3f ms CPU (target %s)\n", what,
                  (t_[a].first - t_[b].first) * toMs, (t_[a].second - t_[b].second) * toMs, target);
    };
    show("crofLike (beyond hubDo)", "BM_CrofLikeKind", "BM_CrofLikeHubOnly", 0.001, "0.3 ms");
    show("crofLike (beyond the bare round trip)", "BM_CrofLikeKind", "BM_CrofLikeRoundTrip", 0.001, "0.3 ms");
    show("modPlayers (100 players, warm avatars)", "BM_ModPlayersKind", "BM_ModPlayersHubOnly", 1.0, "10 ms");
  }

 private:
  std::map<std::string, std::pair<double, double>> t_;
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  DiffReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
}
