// The creator apps' hot spots. The digging game's flattening of Hub answers of 1 KiB,
// 1 MiB and 32 MiB: the parse alone, the flattening of the parsed answer (our time beyond
// the parse), and python3's json.load of the same file beside a bare python3 start as a
// floor for the parse. A druboFeed of 40 posts with 10 comments each and cached pictures,
// and a bkLike, each from the request file to the reply file beside the bare Hub request
// it makes, and the feed's answer also decoded (our own time is the difference).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "bridge/bus.h"
#include "hub/hub_request.h"
#include "phone/creators/bus_handlers.h"
#include "phone/creators/zuvo_json.h"
#include "shell/config.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "../bench_hub.h"

namespace fs = std::filesystem;
using namespace ov;
using nlohmann::json;

namespace {
std::string creatorHex(int i, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*x", width, i);
  return buf;
}

// A board-like answer of about `bytes`: rows of names, scores, ghost traces and flags.
const std::string& zuvoAnswer(size_t bytes) {
  static std::map<size_t, std::string> made;
  auto& text = made[bytes];
  if (!text.empty()) return text;
  json rows = json::array();
  size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    json row = {{"name", "Player " + std::to_string(i)}, {"score", 1000 + i}, {"ms", 65432.5 + i},
                {"ghost", std::string(48, 'G')}, {"me", i % 7 == 0}, {"skin", nullptr}};
    size += row.dump().size() + 1;
    rows.push_back(std::move(row));
  }
  text = json{{"rows", rows}, {"period", "all"}, {"n", rows.size()}}.dump();
  return text;
}

fs::path zuvoAnswerFile(size_t bytes) {
  fs::path p = fs::temp_directory_path() / ("ov-bench-zuvo-" + std::to_string(::getpid()) + "-" + std::to_string(bytes) + ".json");
  if (!fs::exists(p)) std::ofstream(p, std::ios::binary) << zuvoAnswer(bytes);
  return p;
}

void BM_ZuvoParse(benchmark::State& state) {
  const std::string& text = zuvoAnswer(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(parseJSON(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ZuvoParse)->Arg(1 << 10)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

// Beyond the parse: the walk stops at the field cap however large the answer is.
void BM_ZuvoFlatten(benchmark::State& state) {
  const json answer = parseJSON(zuvoAnswer(size_t(state.range(0))));
  size_t fields = 0;
  for (auto _ : state) {
    bridge::Response reply;
    phone::creators::zuvoFlatten("", answer, reply);
    fields = reply.Fields.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["fields"] = double(fields);
}
BENCHMARK(BM_ZuvoFlatten)->Arg(1 << 10)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);

void runPython(benchmark::State& state, const std::string& code, const fs::path& input) {
  const std::string cmd = "/usr/bin/python3 -c \"" + code + "\" < '" + input.string() + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("/usr/bin/python3 failed");
}

// The floor: python3's json.load of the same file, and a python3 start that reads nothing.
void BM_PythonJSONLoad(benchmark::State& state) {
  runPython(state, "import json,sys; json.load(sys.stdin)", zuvoAnswerFile(size_t(state.range(0))));
}
BENCHMARK(BM_PythonJSONLoad)->Arg(1 << 10)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PythonStart(benchmark::State& state) { runPython(state, "import json,sys", zuvoAnswerFile(1 << 10)); }
BENCHMARK(BM_PythonStart)->Unit(benchmark::kMillisecond)->UseRealTime();

struct CreatorHub {
  httplib::Server srv;
  std::thread th;
  fs::path G;
  shell::Config c;
  std::string feedBody;
  CreatorHub() {
    G = fs::temp_directory_path() / ("ov-bench-creators-" + std::to_string(::getpid()));
    fs::remove_all(G);
    fs::create_directories(shell::vornFolder(G) / "drubo");
    json posts = json::array();
    for (int i = 0; i < 40; ++i) {
      json comments = json::array();
      for (int k = 0; k < 10; ++k)
        comments.push_back({{"id", creatorHex(1000 + i * 10 + k, 12)}, {"name", "Commenter"}, {"text", std::string(120, 'c')},
                            {"time", 1700000000123}, {"mine", k == 0}, {"canDelete", k == 0}});
      const std::string image = creatorHex(0x7000 + i, 16), preview = creatorHex(0x8000 + i, 16);
      for (const auto& id : {image, preview}) std::ofstream(shell::vornFolder(G) / "drubo" / (id + "_64x48.png")) << "x";
      posts.push_back({{"id", creatorHex(i, 12)}, {"by", "Drubo"}, {"official", true}, {"text", std::string(400, 't')},
                       {"image", image}, {"linkUrl", "https://example.org/post/" + std::to_string(i)}, {"linkTitle", "Link"},
                       {"time", 1700000000456}, {"likes", 12}, {"liked", true}, {"nComments", 10}, {"comments", comments},
                       {"canDelete", false},
                       {"preview", {{"url", "https://example.org/p"}, {"site", "Example"}, {"title", "T"}, {"desc", "D"}, {"image", preview}}}});
    }
    json links = json::array();
    for (int i = 0; i < 6; ++i) links.push_back({{"title", "Link " + std::to_string(i)}, {"url", "https://example.org/" + std::to_string(i)}});
    feedBody = json{{"config", {{"name", "Drubo"}, {"tagline", "Tag"}, {"bio", std::string(500, 'b')}, {"patreon", "https://example.org/pat"},
                                {"links", links}}},
                    {"posts", posts}, {"canPost", true}, {"best", 5},
                    {"scores", {{{"name", "A"}, {"score", 9}, {"me", true}}}}}
                   .dump();
    srv.Get("/api/drubo/feed", [this](const httplib::Request&, httplib::Response& res) { res.set_content(feedBody, "application/json"); });
    srv.Post("/api/books/like", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"likes":4,"liked":true})", "application/json");
    });
    c = benchhub::serve(srv, th);
  }
  ~CreatorHub() { benchhub::stop(srv, th, G); }
};
CreatorHub& creatorHub() {
  static CreatorHub h;
  return h;
}

// One request from its file to the reply file, as the bus runs it.
template <class Handler>
size_t requestToReply(CreatorHub& h, const std::string& requestXML, const Handler& handle) {
  const fs::path out = shell::vornFolder(h.G) / "inbox" / "q1.xml";
  fs::create_directories(out.parent_path());
  bridge::Request req = bridge::parseRequest(requestXML);
  bridge::Response reply;
  reply.ID = req.ID;
  reply.Kind = req.Kind;
  handle(reply, req);
  reply.OK = true;
  bridge::writeXMLFile(out, reply.toXml(), false);
  return reply.Fields.size();
}

void BM_DruboFeedRequestToReply(benchmark::State& state) {
  CreatorHub& h = creatorHub();
  size_t fields = 0;
  for (auto _ : state)
    fields = requestToReply(h, "<req id=\"q1\" kind=\"druboFeed\"></req>",
                            [&](bridge::Response& r, const bridge::Request& q) { phone::handleCreator(h.G, r, h.c, q); });
  state.counters["fields"] = double(fields);
}
BENCHMARK(BM_DruboFeedRequestToReply)->Unit(benchmark::kMillisecond);

void BM_DruboFeedHubAnswer(benchmark::State& state) {
  CreatorHub& h = creatorHub();
  for (auto _ : state) benchmark::DoNotOptimize(hub::hubDoRaw(h.c, "GET", "/api/drubo/feed"));
}
BENCHMARK(BM_DruboFeedHubAnswer)->Unit(benchmark::kMillisecond);

// The same answer decoded, as the handler receives it: what is left is the flattening,
// the pictures' cache look-ups and the reply file.
void BM_DruboFeedHubAnswerDecoded(benchmark::State& state) {
  CreatorHub& h = creatorHub();
  for (auto _ : state) {
    json a;
    hub::hubDo(h.c, "GET", "/api/drubo/feed", hub::NoBody{}, &a);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_DruboFeedHubAnswerDecoded)->Unit(benchmark::kMillisecond);

void BM_BkLikeRequestToReply(benchmark::State& state) {
  CreatorHub& h = creatorHub();
  for (auto _ : state)
    requestToReply(h, "<req id=\"q1\" kind=\"bkLike\"><f name=\"id\">0123456789ab</f><f name=\"on\">1</f></req>",
                   [&](bridge::Response& r, const bridge::Request& q) { phone::handleBooks(r, h.c, q); });
}
BENCHMARK(BM_BkLikeRequestToReply)->Unit(benchmark::kMicrosecond);

void BM_BkLikeHubAnswer(benchmark::State& state) {
  CreatorHub& h = creatorHub();
  for (auto _ : state) benchmark::DoNotOptimize(hub::hubDoRaw(h.c, "POST", "/api/books/like", json{{"id", "0123456789ab"}, {"on", true}}));
}
BENCHMARK(BM_BkLikeHubAnswer)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
