// The bridge's own services next to the usual tools on the same input: the radar
// loop's frames against ImageMagick's coalesce, a large news feed against Python's
// feedparser, and a picture-import pass with nothing new to import.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "base/files.h"
#include "base/image.h"
#include "services/feed.h"
#include "services/picture_import.h"
#include "shell/config.h"
#include "shell/reply.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;
using namespace ov::bridge;

// Scratch folder for the whole run: made on construction and deleted with its contents on
// destruction, so what the benchmarks put under root needs no cleanup of its own.
struct Temp {
  fs::path root;
  Temp() {
    std::string t = (fs::temp_directory_path() / "ov-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer it is given, so t must be a writable
    // string and holds the real folder name only after this call.
    if (!mkdtemp(t.data())) abort();
    root = t;
  }
  ~Temp() { fs::remove_all(root); }
};

Temp& temp() {
  // Made on first use and destroyed at normal exit. radarLoop calls temp() inside its own
  // initialiser, so the folder exists before the GIF is written.
  static Temp t;
  return t;
}

// Wall-clock seconds of one shell command, with the start of the shell and the program counted in.
// A command that does not exit with 0 gives -1, which callers must test before using the value as
// a time.
double secondsOf(const std::string& cmd) {
  auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const fs::path& radarLoop() {
  // The script runs once, on the first call; both GIF benchmarks then read the same file.
  static fs::path p = [] {
    fs::path f = temp().root / "radar.gif";
    if (std::system(("/usr/bin/python3 " + std::string(OV_SOURCE_DIR) + "/tests/tools/make_pictures.py radar " + f.string() + " 600 550").c_str()) != 0)
      abort();
    return f;
  }();
  return p;
}

void BM_GifFrames(benchmark::State& s) {
  // Reading the file before the loop keeps disk access out of the measured time.
  const std::string bytes = readFile(radarLoop()).value_or("");
  for (auto _ : s) benchmark::DoNotOptimize(gifFrames(bytes, 12));
  // This extra decode comes after the loop, so counting the frames adds nothing to the timing.
  s.counters["frames"] = double(gifFrames(bytes, 12).size());
}
BENCHMARK(BM_GifFrames)->Unit(benchmark::kMillisecond);

// The same file through `convert -coalesce` into raw pixels (process start included,
// as a user of the tool pays it).
void BM_ConvertCoalesce(benchmark::State& s) {
  // Debian's ImageMagick itself, not a wrapper that may stand before it on the path.
  const std::string convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
  const std::string cmd = convert + " " + radarLoop().string() + " -coalesce -depth 8 rgba:/dev/null";
  for (auto _ : s) {
    double t = secondsOf(cmd);
    if (t < 0) {
      s.SkipWithError("convert failed");
      // SkipWithError does not leave a range-for loop by itself; without the break the failing
      // command would go on being run.
      break;
    }
    s.SetIterationTime(t);
  }
}
BENCHMARK(BM_ConvertCoalesce)->UseManualTime()->Unit(benchmark::kMillisecond);

const std::string& bigFeed() {
  static std::string f = [] {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Farm &amp; Field News</title>\n";
    // The padding makes an item about 930 bytes, so 2000 items come to roughly 1.8 MiB of feed.
    const std::string pad(760, 'w');
    for (int i = 0; i < 2000; ++i)
      x += "<item><title>Headline number " + std::to_string(i) + " about grain &amp; cattle</title><description>&lt;p&gt;" + pad +
           " " + std::to_string(i) + "&lt;/p&gt;</description><pubDate>Mon, 07 Mar 2022 10:00:00 +0000</pubDate></item>\n";
    x += "</channel></rss>\n";
    return x;
  }();
  return f;
}

struct FeedServer {
  httplib::Server srv;
  int port = 0;
  std::thread t;
  FeedServer() {
    srv.Get("/feed.xml", [](const httplib::Request&, httplib::Response& r) { r.set_content(bigFeed(), "application/rss+xml"); });
    // Binding happens on the constructing thread, so the port is known before the listener starts
    // and before any URL is built from it.
    port = srv.bind_to_any_port("127.0.0.1");
    t = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FeedServer() {
    srv.stop();
    // listen_after_bind returns only once the server is stopped, so a join before stop() would
    // wait forever.
    t.join();
  }
};

void BM_FetchFeed(benchmark::State& s) {
  // The library may call this function several times while it settles the iteration count; the
  // static keeps one server for all those calls.
  static FeedServer server;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/feed.xml";
  // Here the feed travels over loopback HTTP, while BM_ParseFeed hands the same text straight to
  // the parser.
  for (auto _ : s) benchmark::DoNotOptimize(fetchFeed(url));
  s.counters["MiB"] = double(bigFeed().size()) / (1 << 20);
  s.counters["items"] = double(fetchFeed(url).size());
}
BENCHMARK(BM_FetchFeed)->Unit(benchmark::kMillisecond);

void BM_ParseFeed(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(parseFeed(bigFeed()));
}
BENCHMARK(BM_ParseFeed)->Unit(benchmark::kMillisecond);

// feedparser on the same bytes, timed inside Python (the interpreter's start left out).
void BM_Feedparser(benchmark::State& s) {
  const fs::path f = temp().root / "big.xml";
  writeFileAtomic(f, bigFeed());
  const fs::path out = temp().root / "fp.txt";
  // The script parses twice and times only the second parse, so one-time work inside feedparser
  // stays out of the figure. It prints the seconds and the entry count, which are read back from
  // the file.
  const std::string cmd = "/usr/bin/python3 -c 'import feedparser,time,sys; b=open(sys.argv[1],\"rb\").read(); feedparser.parse(b); "
                          "t=time.perf_counter(); d=feedparser.parse(b); print(time.perf_counter()-t, len(d.entries))' " +
                          f.string() + " > " + out.string();
  for (auto _ : s) {
    if (std::system(cmd.c_str()) != 0) {
      s.SkipWithError("feedparser failed");
      break;
    }
    double t = 0;
    int n = 0;
    if (FILE* p = std::fopen(out.c_str(), "r")) {
      if (std::fscanf(p, "%lf %d", &t, &n) != 2) t = 0;
      std::fclose(p);
    }
    s.SetIterationTime(t);
    s.counters["items"] = n;
  }
}
// The count is fixed because each round also pays for an interpreter start and an untimed parse,
// neither of which shows up in the manual time.
BENCHMARK(BM_Feedparser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Forty pictures imported already, three folders of 500 pictures each: the pass only
// lists the folders and checks names.
void BM_QuietImportPass(benchmark::State& s) {
  const fs::path G = temp().root / "game";
  std::vector<fs::path> sources;
  Picture p;
  p.width = 40;
  p.height = 30;
  p.rgba.assign(40 * 30 * 4, 77);
  shell::writePNG(temp().root / "p.png", p);
  std::string bytes = readFile(temp().root / "p.png").value_or("");
  // The raw pixels are only 40 * 30 * 4 = 4800 bytes, so this pads the encoded file with zeros up
  // to 9000 bytes instead of cutting it.
  bytes.resize(9000, '\0');
  const auto now = fs::file_time_type::clock::now();
  for (int d = 0; d < 3; ++d) {
    fs::path dir = temp().root / ("src" + std::to_string(d));
    fs::create_directories(dir);
    sources.push_back(dir);
    for (int i = 0; i < 500; ++i) {
      fs::path f = dir / ("shot" + std::to_string(i) + ".png");
      writeFileAtomic(f, bytes);
      // Gives every picture its own age: src0/shot0 is the newest and src2/shot499 is 2 * 500 +
      // 499 = 1499 seconds older. The forty newest are therefore shot0 to shot39 of src0.
      fs::last_write_time(f, now - std::chrono::seconds(d * 500 + i));
    }
  }
  importPictures(G, sources);  // the forty newest are imported here
  for (auto _ : s) importPictures(G, sources);
  size_t n = 0;
  // Adds one for each regular file, so the counter shows whether the repeated passes left the
  // number of imported pictures as it was.
  for (auto& e : fs::directory_iterator(shell::modDataFolder(G) / "camera")) n += e.is_regular_file();
  s.counters["imported"] = double(n);
}
BENCHMARK(BM_QuietImportPass)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
