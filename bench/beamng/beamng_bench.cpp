// The phone API guard on an admitted GET, measured alone (its µs figure).
// shotThumb of a 1920 × 1080 screenshot at 480 pixels, PNG and JPEG, made fresh each
// time (the cached file is removed), and ImageMagick's `convert -resize 480x -quality 82`
// of the same files, started as a process as a user would. The picture is a smooth
// gradient with some noise, so both encoders see photo-like content.
// xmlToJSON plus JSON writing of a 5 MiB social.xml, beside Python's ElementTree building
// the same objects and writing them with json.dumps (the script times itself, excluding
// its start-up, and the figure is reported as manual time).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/jpeg_writer.h"
#include "games/beamng/api.h"
#include "games/beamng/documents.h"
#include "games/beamng/token.h"
#include <nlohmann/json.hpp>
#include <stdio.h>
#include "games/beamng/shots.h"
#include "world/tile/kit/png_writer.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;

struct Fixture {
  fs::path root;
  fs::path png, jpg;
  Fixture() {
    std::string t = (fs::temp_directory_path() / "ov-beamng-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) abort();
    root = t;
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    std::vector<uint8_t> px(size_t(1920) * 1080 * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < 1080; y++)
      for (int x = 0; x < 1920; x++) {
        uint8_t* p = px.data() + (size_t(y) * 1920 + size_t(x)) * 4;
        int n = int(rng() % 24);
        p[0] = uint8_t((x * 255 / 1920 + n) & 255), p[1] = uint8_t((y * 255 / 1080 + n) & 255);
        p[2] = uint8_t(((x + y) / 12 + n) & 255), p[3] = 255;
      }
    png = root / "shot.png";
    jpg = root / "shot.jpg";
    writeFileAtomic(png, tile::rgbaPNG(1920, 1080, px.data()));
    writeFileAtomic(jpg, encodeJPEG(1920, 1080, px, 90));
  }
  ~Fixture() { fs::remove_all(root); }
};
Fixture& fx() {
  static Fixture f;
  return f;
}

void thumb(benchmark::State& st, const fs::path& src) {
  for (auto _ : st) {
    fs::path t = beamng::shotThumb(src, 480);
    st.PauseTiming();
    fs::remove(t);
    st.ResumeTiming();
  }
}
void BM_ShotThumbPNG(benchmark::State& st) { thumb(st, fx().png); }
void BM_ShotThumbJPEG(benchmark::State& st) { thumb(st, fx().jpg); }

void convert(benchmark::State& st, const fs::path& src) {
  const char* bin = fs::exists("/usr/bin/convert-im6.q16") ? "/usr/bin/convert-im6.q16" : "/usr/bin/convert";
  if (!fs::exists(bin)) {
    st.SkipWithError("ImageMagick is not installed");
    return;
  }
  const std::string cmd = std::string(bin) + " '" + src.string() + "' -resize 480x -quality 82 '" +
                          (fx().root / "im.jpg").string() + "'";
  for (auto _ : st)
    if (system(cmd.c_str()) != 0) st.SkipWithError("convert failed");
}
void BM_ConvertPNG(benchmark::State& st) { convert(st, fx().png); }
void BM_ConvertJPEG(benchmark::State& st) { convert(st, fx().jpg); }

std::string socialXML() {
  std::string x = "<social ver=\"2\">\n";
  for (int i = 0; x.size() < 5u * 1024 * 1024; i++) {
    x += "  <post id=\"p" + std::to_string(i) + "\" user=\"player_" + std::to_string(i % 97) +
         "\" time=\"17000" + std::to_string(i) + "\" game=\"beamng\">\n    <text>Drift run on the west coast &amp; a " +
         "new best time, see you on the board " + std::to_string(i) + "</text>\n";
    for (int l = 0; l < i % 5; l++) x += "    <like user=\"u" + std::to_string(l) + "\"/>\n";
    x += "    <comment user=\"u" + std::to_string(i % 13) + "\">nice one</comment>\n  </post>\n";
  }
  return x + "</social>\n";
}
const std::string& social() {
  static const std::string x = socialXML();
  return x;
}
void BM_XmlToJSON(benchmark::State& st) {
  for (auto _ : st) {
    std::string out = beamng::xmlToJSON(social()).dump();
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(social().size()));
}
void BM_PythonElementTree(benchmark::State& st) {
  const fs::path file = fx().root / "social.xml", script = fx().root / "et.py";
  writeFileAtomic(file, social());
  writeFileAtomic(script, R"(import json, sys, time
import xml.etree.ElementTree as ET
def conv(e):
    o = {"_tag": e.tag}
    o.update(e.attrib)
    texts = [e.text.strip()] if e.text and e.text.strip() else []
    for c in e:
        o.setdefault(c.tag, []).append(conv(c))
        if c.tail and c.tail.strip():
            texts.append(c.tail.strip())
    if texts:
        o["_text"] = " ".join(texts)
    return o
data = open(sys.argv[1], "rb").read()
t = time.perf_counter()
json.dumps(conv(ET.fromstring(data)))
print(time.perf_counter() - t)
)");
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'";
  for (auto _ : st) {
    FILE* p = popen(cmd.c_str(), "r");
    double secs = 0;
    if (!p || fscanf(p, "%lf", &secs) != 1) st.SkipWithError("python failed");
    if (p) pclose(p);
    st.SetIterationTime(secs);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(social().size()));
}

// The guard's own cost on an admitted phone GET (host, origin, token, activity record),
// in front of a route that does nothing.
static void BM_GuardAdmitsPhoneGet(benchmark::State& state) {
  fx();  // its own settings folder for the token file
  auto h = beamng::beamGuard(47820, [](const http::Request&, http::Response& res) { res.status = 200; });
  http::Request req;
  req.method = "GET";
  req.target = req.path = "/v1/status";
  req.remoteAddr = "127.0.0.1";
  req.headers = {{"Host", "127.0.0.1:47820"}, {"Origin", "local://local"}, {"X-OV-Token", beamng::beamToken()},
                 {"X-OV-Level", "Utah, USA"}, {"X-OV-Vehicle", "Covet"}};
  for (auto _ : state) {
    http::Response res;
    h(req, res);
    if (res.status != 200) state.SkipWithError("the guard refused the phone");
    benchmark::DoNotOptimize(res);
  }
}

BENCHMARK(BM_GuardAdmitsPhoneGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XmlToJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonElementTree)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShotThumbPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShotThumbJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertJPEG)->Unit(benchmark::kMillisecond);
}  // namespace
BENCHMARK_MAIN();
