// CPU cost of one social sync beyond the network: decoding the reply, building the
// document (pictures looked up in the cache folders) and writing social.xml.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <jpeglib.h>

#include "base/files.h"
#include "base/json.h"
#include "base/xml.h"
#include "bridge/bus.h"
#include "hub/hub_pictures.h"
#include "hub/social_sync.h"

namespace fs = std::filesystem;
using namespace ov;
using namespace ov::hub;

namespace {

std::string fixture() {
  static std::string text = *readFile(fs::path(OV_SOURCE_DIR) / "tests/fixtures/hub/sync_big.json");
  return text;
}

// Every folder the benchmarks make is removed when the program ends.
struct TempFolders {
  std::vector<fs::path> made;
  ~TempFolders() {
    std::error_code ec;
    for (const auto& p : made) fs::remove_all(p, ec);
  }
} gTemp;

fs::path tempFolder(const char* name) {
  fs::path p = fs::temp_directory_path() / (std::string("ov-bench-") + name + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  gTemp.made.push_back(p);
  return p;
}

void collectIDs(const json& v, const std::string& key, std::vector<std::pair<std::string, std::string>>& out) {
  if (v.is_string()) {  // a field's value, or one entry of a list of them
    if (isPictureID(v.get<std::string>())) out.push_back({key, v.get<std::string>()});
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) collectIDs(*it, it.key(), out);
  } else if (v.is_array()) {
    for (const auto& x : v) collectIDs(x, key, out);
  }
}

// Every picture the reply names, on disk, plus filler up to 5000 files.
fs::path warmFolder() {
  static fs::path D = [] {
    fs::path d = tempFolder("warm") / "vorn";
    std::vector<std::pair<std::string, std::string>> ids;
    collectIDs(json::parse(fixture()), "", ids);
    size_t files = 0;
    auto touch = [&](const fs::path& p) {
      fs::create_directories(p.parent_path());
      std::ofstream(p) << "x";
      ++files;
    };
    for (const auto& [key, id] : ids) {
      if (key == "avatar" || key == "photo" || key == "pageAvatar") touch(d / "avatars" / (id + "_r.png"));
      else touch(d / "crof" / (id + "_1080x1350.png")), touch(d / "covers" / (id + "_1280x720.png")),
           touch(d / "stories" / (id + "_1080x1920.png"));
    }
    const json reply = json::parse(fixture());  // kept alive for the loop below
    for (const auto& m : reply["messages"]) {
      const std::string id = m["id"];
      if (m.contains("img")) touch(d / "msgpics" / (id + "_64x64.png"));
      if (m.contains("voice")) touch(d / "voice" / (id + ".ogg"));
    }
    for (int i = 0; files < 5000; ++i) {
      char id[17];
      std::snprintf(id, sizeof id, "%016x", 0x2000000 + i);
      touch(d / "crof" / (std::string(id) + "_1080x1350.png"));
    }
    return d;
  }();
  return D;
}

XmlElem oneSync(const json& reply, const fs::path& D, const Config& c, IdRun& run, bool feeds) {
  Picker pk{c, D, true};
  bool changed = false;
  return syncDocument(reply, run, feeds, true, pk, std::chrono::system_clock::now(), changed);
}

// Decoding the reply: today's records straight from the bytes (simdjson On-Demand)
// against a plain nlohmann parse of the same bytes, which is only a parsed tree, and
// against the way before it: that parse, then the records read from the tree.
void BM_DecodeNlohmann(benchmark::State& st) {
  const std::string text = fixture();
  for (auto _ : st) benchmark::DoNotOptimize(parseJSON(text));
  st.SetBytesProcessed(int64_t(st.iterations()) * text.size());
}
BENCHMARK(BM_DecodeNlohmann)->Unit(benchmark::kMillisecond);

void BM_DecodeNlohmannRecords(benchmark::State& st) {
  const std::string text = fixture();
  for (auto _ : st) benchmark::DoNotOptimize(syncReplyFrom(parseJSON(text), true, true));
  st.SetBytesProcessed(int64_t(st.iterations()) * text.size());
}
BENCHMARK(BM_DecodeNlohmannRecords)->Unit(benchmark::kMillisecond);

void BM_DecodeRecords(benchmark::State& st) {
  const std::string text = fixture();
  for (auto _ : st) benchmark::DoNotOptimize(decodeSyncReply(text, true, true));
  st.SetBytesProcessed(int64_t(st.iterations()) * text.size());
}
BENCHMARK(BM_DecodeRecords)->Unit(benchmark::kMillisecond);

// The steady state of a host sync as runSync does it after the Hub answered: decode,
// the file's text (stored feed lists written from their kept text), write. Beside it
// the same through a whole document tree and its marshal, as it was done before
// (the feed lists now read back into the tree from their text).
void syncWarm(benchmark::State& st, bool asText) {
  const fs::path D = warmFolder();
  Config c;
  c.HubURL = "http://127.0.0.1:1";
  c.HubID = "p0";
  const bool feeds = st.range(0) != 0;
  IdRun run;
  run.key = "bench";
  oneSync(json::parse(fixture()), D, c, run, true);  // messages cached, feeds stored
  forgetPictureFolders();
  const std::string text = fixture();
  for (auto _ : st) {
    Picker pk{c, D, true};
    bool changed = false;
    if (asText) {
      writeFileAtomic(D / "social.xml",
                      syncDocumentText(decodeSyncReply(text, feeds, true), run, feeds, true, pk,
                                       std::chrono::system_clock::now(), changed),
                      fs::perms(0644));
    } else {
      XmlElem doc = syncDocument(decodeSyncReply(text, feeds, true), run, feeds, true, pk,
                                 std::chrono::system_clock::now(), changed);
      bridge::writeXMLFile(D / "social.xml", doc);
    }
  }
}
void BM_SyncWarm(benchmark::State& st) { syncWarm(st, true); }
void BM_SyncWarmTree(benchmark::State& st) { syncWarm(st, false); }
BENCHMARK(BM_SyncWarm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncWarmTree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

std::string smallJPEG() {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &out, &size);
  ci.image_width = ci.image_height = 64;
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  jpeg_set_defaults(&ci);
  jpeg_start_compress(&ci, TRUE);
  std::vector<unsigned char> row(64 * 3, 90);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  std::string s(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&ci);
  std::free(out);
  return s;
}

// A first sync into an empty exchange folder: every picture fetched from a local
// server, decoded and written (avatars cut round).
void BM_SyncCold(benchmark::State& st) {
  httplib::Server srv;
  const std::string jpg = smallJPEG();
  srv.Get(R"(/img/.*)", [&](const httplib::Request&, httplib::Response& res) { res.set_content(jpg, "image/jpeg"); });
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  Config c;
  c.HubURL = "http://127.0.0.1:" + std::to_string(port);
  c.HubID = "p0";
  const json reply = parseJSON(fixture());
  for (auto _ : st) {
    st.PauseTiming();
    fs::path D = tempFolder("cold") / "vorn";
    forgetPictureFolders();
    IdRun run;
    run.key = "bench";
    st.ResumeTiming();
    XmlElem doc = oneSync(reply, D, c, run, true);
    bridge::writeXMLFile(D / "social.xml", doc);
  }
  srv.stop();
  t.join();
}
BENCHMARK(BM_SyncCold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace



namespace {
// The parts of one sync, to see where its time goes.
void BM_SyncParts(benchmark::State& st) {
  const fs::path D = warmFolder();
  Config c;
  c.HubURL = "http://127.0.0.1:1";
  c.HubID = "p0";
  IdRun run;
  run.key = "bench";
  json reply = parseJSON(fixture());
  XmlElem doc = oneSync(reply, D, c, run, true);
  const int part = int(st.range(0));
  for (auto _ : st) {
    if (part == 0) benchmark::DoNotOptimize(oneSync(reply, D, c, run, false));
    if (part == 1) benchmark::DoNotOptimize(oneSync(reply, D, c, run, true));
    if (part == 2) benchmark::DoNotOptimize(xmlDocument(doc));
    if (part == 3) bridge::writeXMLFile(D / "social.xml", doc);
  }
  st.SetLabel(part == 0 ? "document, stored feeds" : part == 1 ? "document, fresh feeds" : part == 2 ? "marshal" : "marshal+write");
}
BENCHMARK(BM_SyncParts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
}  // namespace
// Prints the decoders' CPU times from this run after the table, and the records
// decoder's speed-up against the bare parse and against parse plus records. With
// repetitions the medians are taken.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      Time* t = nullptr;
      const std::string& name = r.run_name.function_name;
      if (name == "BM_DecodeNlohmann") t = &parse_;
      if (name == "BM_DecodeNlohmannRecords") t = &tree_;
      if (name == "BM_DecodeRecords") t = &records_;
      if (!t || (t->median && !median)) continue;
      *t = {r.GetAdjustedCPUTime(), median};
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (parse_.ms <= 0 || records_.ms <= 0) return;
    const char* of = records_.median ? " (medians)" : "";
    if (tree_.ms > 0)
      std::printf("decode: nlohmann parse %.3f ms, parse + records %.3f ms, records (simdjson) %.3f ms; "
                  "ratio %.1fx against the parse, %.1fx against parse + records%s\n",
                  parse_.ms, tree_.ms, records_.ms, parse_.ms / records_.ms, tree_.ms / records_.ms, of);
    else
      std::printf("decode: nlohmann parse %.3f ms, records (simdjson) %.3f ms, ratio %.1fx%s\n", parse_.ms,
                  records_.ms, parse_.ms / records_.ms, of);
  }

 private:
  struct Time {
    double ms = 0;
    bool median = false;
  };
  Time parse_, tree_, records_;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
}
