// The truck phone's documents and pictures, and the plugin session's telemetry gate.
// - atsData of a 10 MiB social.xml (feed, notifications, messages, friends, stories) down
//   to its 235,520-byte answer: target 150 ms.
// - atsEncodePic of a 3840 × 2160 photo-like picture to 480 pixels: target 150 ms.
// - The JPEG ladder (qualities 80, 65, 50, 35) on the 480-pixel picture and on the whole
//   3840 × 2160 picture, beside libjpeg-turbo's cjpeg at the same quality on the same
//   pixels (a PPM file), started as a process as a user would; cjpeg on a 1 × 1 picture
//   gives its start-up, and "sameBytes" says whether both wrote the same file.
// - One telemetry line inside the 450 ms gate handled by a session (the dropped line's CPU),
//   and one past it (decoded and taken).
// - BM_WholeTreeThenTrim: the same document built whole as objects and then cut, the
//   way atsData went before it chose its first cut on the outline.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/image.h"
#include "base/jpeg_writer.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_files.h"
#include "games/ats/session.h"
#include "games/beamng/documents.h"
#include "games/beamng/shots.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;
using nlohmann::json;

std::string socialXML(size_t bytes) {
  std::mt19937 rng(11);
  auto num = [&](int n) { return std::to_string(rng() % unsigned(n)); };
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<social ver=\"3\">\n  <me id=\"p0\" name=\"Ray\"/>\n";
  int64_t t = 1765000000000;
  // About 45 % feed, 20 % messages, 15 % notifications, the rest friends and stories.
  x += "  <feed>\n";
  for (int i = 0; x.size() < bytes * 45 / 100; ++i) {
    x += "    <post id=\"p" + std::to_string(i) + "\" user=\"u" + num(400) + "\" name=\"Driver " + num(400) +
         "\" time=\"" + std::to_string(t - i * 60000) + "\" likes=\"" + num(90) + "\" game=\"ats\">\n" +
         "      <text>Hauling " + num(30) + " t of apples from Reno to Fresno &amp; the I-80 was clear all the way, " +
         "see you at the truck stop near exit " + num(200) + "</text>\n";
    for (int c = 0, n = int(rng() % 5); c < n; ++c)
      x += "      <comment id=\"c" + std::to_string(i) + "_" + std::to_string(c) + "\" user=\"u" + num(400) +
           "\" time=\"" + std::to_string(t - i * 60000 + c * 1000) + "\" text=\"nice run, drive safe\"/>\n";
    x += "    </post>\n";
  }
  x += "  </feed>\n  <messages>\n";
  for (int i = 0; x.size() < bytes * 65 / 100; ++i)
    x += "    <msg id=\"m" + std::to_string(i) + "\" with=\"u" + num(60) + "\" time=\"" + std::to_string(t - i * 30000) +
         "\" text=\"on my way, twenty minutes out of Sacramento\"" + (i % 7 == 0 ? " me=\"true\"" : "") + "/>\n";
  x += "  </messages>\n  <notifs>\n";
  for (int i = 0; x.size() < bytes * 80 / 100; ++i)
    x += "    <n id=\"n" + std::to_string(i) + "\" kind=\"crofLike\" name=\"Driver " + num(400) + "\" time=\"" +
         std::to_string(t - int64_t(rng() % 100000000)) + "\" text=\"liked your post\" read=\"" +
         (i % 3 ? "true" : "false") + "\"/>\n";
  x += "  </notifs>\n  <friends>\n";
  for (int i = 0; x.size() < bytes * 92 / 100; ++i)
    x += "    <player id=\"u" + std::to_string(i) + "\" name=\"Driver " + std::to_string(i) + "\" online=\"" +
         (i % 4 ? "false" : "true") + "\" avatar=\"avatars/u" + std::to_string(i) + ".png\"/>\n";
  x += "  </friends>\n  <stories>\n";
  for (int i = 0; x.size() < bytes - 40; ++i)
    x += "    <story id=\"s" + std::to_string(i) + "\" user=\"u" + num(400) + "\" time=\"" +
         std::to_string(t - i * 90000) + "\" pic=\"stories/s" + std::to_string(i) + ".jpg\"/>\n";
  return x + "  </stories>\n</social>\n";
}

// A smooth scene with fine noise, as a game screenshot is: JPEG sizes of a photo.
Picture photo(int w, int h) {
  Picture p;
  p.width = w, p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  std::mt19937 rng(5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* d = p.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
      int n = int(rng() % 20);
      d[0] = uint8_t((x * 255 / w + n) & 255);
      d[1] = uint8_t((y * 255 / h + n / 2) & 255);
      d[2] = uint8_t(((x / 7 + y / 5) % 200 + n) & 255);
      d[3] = 255;
    }
  return p;
}

void writePPM(const fs::path& path, const Picture& p) {
  std::string s = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  s.reserve(s.size() + p.rgba.size() / 4 * 3);
  for (size_t i = 0; i < p.rgba.size(); i += 4) s.append(reinterpret_cast<const char*>(&p.rgba[i]), 3);
  writeFileAtomic(path, s);
}

struct Fixture {
  fs::path root;
  Picture big, small;
  Fixture() {
    std::string t = (fs::temp_directory_path() / "ov-ats-files-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) abort();
    root = t;
    fs::create_directories(root / "exchange");
    writeFileAtomic(root / "exchange" / "social.xml", socialXML(10u << 20));
    big = photo(3840, 2160);
    small = beamng::scaleDown(big, 480);
    writePPM(root / "big.ppm", big);
    writePPM(root / "small.ppm", small);
    writePPM(root / "one.ppm", photo(1, 1));
  }
  ~Fixture() { fs::remove_all(root); }
};
Fixture& fx() {
  static Fixture f;
  return f;
}

void BM_AtsDataSocial10MiB(benchmark::State& st) {
  const fs::path ex = fx().root / "exchange";
  size_t out = 0;
  for (auto _ : st) {
    json j = ats::atsData(ex, "social");
    st.PauseTiming();
    out = j.dump().size();
    st.ResumeTiming();
  }
  st.counters["fileMiB"] = double(fs::file_size(ex / "social.xml")) / (1 << 20);
  st.counters["answerBytes"] = double(out);
  if (out > ats::kDataLimit) st.SkipWithError("the answer is over the limit");
}

// The way atsData went before: every element built as an object, then cut.
void BM_WholeTreeThenTrim(benchmark::State& st) {
  const fs::path file = fx().root / "exchange" / "social.xml";
  size_t out = 0;
  for (auto _ : st) {
    auto bytes = readRegularPrefix(file, ats::kDocReadCap);
    json j = beamng::xmlToJSON(*bytes);
    ats::atsTrim(j, ats::kDataLimit);
    st.PauseTiming();
    out = j.dump().size();
    st.ResumeTiming();
  }
  st.counters["answerBytes"] = double(out);
}

void BM_AtsEncodePic3840To480(benchmark::State& st) {
  size_t b64 = 0;
  for (auto _ : st) {
    json j = ats::atsEncodePic(fx().big, 480, st.range(0) != 0);
    b64 = j["b64"].get_ref<const std::string&>().size();
  }
  st.counters["b64Bytes"] = double(b64);
}

void BM_JPEG(benchmark::State& st, const Picture* p) {
  size_t n = 0;
  for (auto _ : st) n = encodeJPEG(p->width, p->height, p->rgba, int(st.range(0))).size();
  st.counters["bytes"] = double(n);
}
void BM_JpegLadder480(benchmark::State& st) { BM_JPEG(st, &fx().small); }
void BM_JpegLadder3840(benchmark::State& st) { BM_JPEG(st, &fx().big); }

void cjpeg(benchmark::State& st, const char* in, const Picture* p) {
  const fs::path src = fx().root / in, out = fx().root / "cjpeg.jpg";
  const std::string cmd =
      "cjpeg -quality " + std::to_string(st.range(0)) + " -outfile '" + out.string() + "' '" + src.string() + "'";
  if (std::system("command -v cjpeg >/dev/null 2>&1") != 0) {
    st.SkipWithError("cjpeg is not installed (libjpeg-turbo-progs)");
    return;
  }
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("cjpeg failed");
  if (p) {
    std::string theirs = readFile(out).value_or("");
    st.counters["bytes"] = double(theirs.size());
    st.counters["sameBytes"] = theirs == encodeJPEG(p->width, p->height, p->rgba, int(st.range(0))) ? 1 : 0;
  }
}
void BM_Cjpeg480(benchmark::State& st) { cjpeg(st, "small.ppm", &fx().small); }
void BM_Cjpeg3840(benchmark::State& st) { cjpeg(st, "big.ppm", &fx().big); }
void BM_CjpegStartUp(benchmark::State& st) { cjpeg(st, "one.ppm", nullptr); }

// A stream that is never read or written: the session only handles lines here.
struct NoStream : platform::ByteStream {
  size_t read(char*, size_t) override { return 0; }
  void write(std::string_view) override {}
  void close() override {}
};

std::string teleLine() {
  return
      json{{"t", "tele"},
           {"truck", {{"speed", 23.4}, {"rpm", 1420.5}, {"gear", 9}, {"fuel", 310.2}, {"fuelCap", 400},
                      {"odo", 120455.3}, {"brand", "Peterbilt"}, {"name", "579"}, {"x", -51234.2}, {"z", 1234.9},
                      {"cruise", 0}, {"parking", false}, {"lights", true}, {"engine", true}}},
           {"job", {{"cargo", "Apples"}, {"massKg", 18250}, {"srcCity", "Reno"}, {"srcCo", "Sierra"},
                    {"dstCity", "Fresno"}, {"dstCo", "Walbert"}, {"income", 12345.5}, {"deadlineMin", 431.2}}},
           {"nav", {{"distM", 804672}, {"timeS", 5430.9}, {"limit", 26.8224}}},
           {"paused", false}}
          .dump();
}

void BM_TelemetryLineDropped(benchmark::State& st) {
  auto s = std::make_shared<ats::atsSession>(std::make_shared<NoStream>(), "bench");
  const std::string line = teleLine();
  const auto now = ats::Steady::now();
  s->handleLine(line, now);  // taken: every later line falls inside the gate
  for (auto _ : st) s->handleLine(line, now);
  st.counters["lineBytes"] = double(line.size());
  ats::atsResetState();
}

// The same line past the gate each time: decoded and taken.
void BM_TelemetryLineTaken(benchmark::State& st) {
  auto s = std::make_shared<ats::atsSession>(std::make_shared<NoStream>(), "bench");
  const std::string line = teleLine();
  auto now = ats::Steady::now();
  for (auto _ : st) s->handleLine(line, now += std::chrono::milliseconds(450));
  ats::atsResetState();
}

BENCHMARK(BM_AtsDataSocial10MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTreeThenTrim)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtsEncodePic3840To480)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLadder480)->Arg(80)->Arg(65)->Arg(50)->Arg(35)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cjpeg480)->Arg(80)->Arg(65)->Arg(50)->Arg(35)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CjpegStartUp)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegLadder3840)->Arg(80)->Arg(65)->Arg(50)->Arg(35)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cjpeg3840)->Arg(80)->Arg(65)->Arg(50)->Arg(35)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TelemetryLineDropped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TelemetryLineTaken)->Unit(benchmark::kMicrosecond);
}  // namespace
BENCHMARK_MAIN();
