// Two Live TV reading costs, on data made here:
// - an M3U playlist of about 32 MiB read by ltvParseM3U, beside `awk` pairing each
//   #EXTINF line with the address line after it (the floor: no attributes, no checks);
// - ltvBuild over a channel database of the real size (40,000 channels, 60,000 streams)
//   with the built-in rules and a Hub list of 50 patterns (target: under 300 ms), and
//   the decoding of the database's two big files for scale.
// Medians of --runs runs (default 5); awk runs as a child, its CPU time is its own.
//
//   bench_ltv_build [--mib 32] [--runs 5] [--dir /tmp]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "livetv/channels.h"
#include "livetv/mine_sources.h"
namespace fs = std::filesystem;
using namespace ov::livetv;

namespace {
double cpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
struct Timed {
  double wall = 0, cpu = 0;
};
// Median wall and CPU time of f in this process.
Timed timeIt(int runs, const std::function<void()>& f) {
  std::vector<double> w, c;
  for (int i = 0; i < runs; ++i) {
    const double c0 = cpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    f();
    w.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    c.push_back(cpuSeconds(RUSAGE_SELF) - c0);
  }
  return {median(w), median(c)};
}
// Median wall and CPU time of a shell command run as a child.
Timed timeChild(int runs, const std::string& cmd) {
  std::vector<double> w, c;
  for (int i = 0; i < runs; ++i) {
    const double c0 = cpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    w.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    c.push_back(cpuSeconds(RUSAGE_CHILDREN) - c0);
  }
  return {median(w), median(c)};
}

// A playlist with the usual attributes; every 50th entry uses options lines and EXTGRP.
// capEnd: the length of the part that holds the first 20,000 entries (the reader keeps
// no more and stops there).
std::string makePlaylist(size_t mib, size_t& capEnd) {
  std::string out = "#EXTM3U url-tvg=\"https://guide.example.net/epg.xml.gz\"\n";
  out.reserve(mib * 1048576 + 4096);
  for (size_t i = 0; out.size() < mib * 1048576; ++i) {
    const std::string n = std::to_string(i);
    if (i % 50 == 0) out += "#EXTVLCOPT:http-referrer=https://site.example.net/\n";
    out += "#EXTINF:-1 tvg-id=\"ch" + n + ".tv\" tvg-name=\"Channel " + n + "\" tvg-logo=\"https://logo.example.net/" + n +
           ".png\" group-title=\"Group " + std::to_string(i % 40) + "\",Channel " + n + " HD\n";
    if (i % 50 == 0) out += "#EXTGRP:Extra\n";
    out += "https://cdn" + std::to_string(i % 9) + ".example.net/live/" + n + "/index.m3u8\n";
    if (i + 1 == 20000) capEnd = out.size();
  }
  return out;
}

const char* kWords[] = {"News", "Sports", "Music", "Kids", "Movies", "Weather", "Business", "Culture", "Family",
                        "Travel", "Local", "Public", "Science", "Comedy", "Classic", "Faith", "Shop", "Auto"};
const char* kCats[] = {"news", "sports", "music", "kids", "movies", "weather", "business", "culture", "family",
                       "travel", "general", "religious", "science", "comedy", "classic", "shop", "auto",
                       "documentary", "education", "entertainment", "legislative", "lifestyle", "outdoor",
                       "relax", "series", "animation", "cooking", "xxx"};

// The database as its JSON files: 40,000 channels of 250 countries, 60,000 streams.
std::pair<std::string, std::string> makeDatabase(int channels, int streams) {
  ov::json ch = ov::json::array(), st = ov::json::array();
  for (int i = 0; i < channels; ++i) {
    const std::string cc = std::string(1, char('a' + i % 25)) + char('a' + (i / 25) % 10);
    ov::json c{{"id", "Chan" + std::to_string(i) + "." + cc},
               {"name", std::string(kWords[i % 18]) + " " + kWords[(i / 18) % 18] + " " + std::to_string(i)},
               {"alt_names", ov::json::array({"Alt " + std::to_string(i)})},
               {"network", i % 7 == 0 ? ov::json("Network " + std::to_string(i % 300)) : ov::json(nullptr)},
               {"owners", ov::json::array({"Owner " + std::to_string(i % 500)})},
               {"country", cc},
               {"categories", ov::json::array({kCats[i % 28], kCats[(i / 28) % 28]})},
               {"is_nsfw", i % 97 == 0},
               {"closed", i % 31 == 0 ? ov::json("2020-01-01") : ov::json(nullptr)}};
    ch.push_back(std::move(c));
  }
  for (int i = 0; i < streams; ++i) {
    const int c = i % channels;
    const std::string cc = std::string(1, char('a' + c % 25)) + char('a' + (c / 25) % 10);
    const char* scheme = i % 13 == 0 ? "http" : "https";
    ov::json s{{"channel", "Chan" + std::to_string(c) + "." + cc},
               {"url", std::string(scheme) + "://cdn" + std::to_string(i % 400) + ".example.net/live/" + std::to_string(i) +
                           (i % 5 == 0 ? "/playlist.m3u8?token=abc" : "/index.m3u8")},
               {"quality", i % 3 == 0 ? "1080p" : i % 3 == 1 ? "720p" : "480p"},
               {"referrer", i % 11 == 0 ? ov::json("https://site.example.net/") : ov::json(nullptr)},
               {"user_agent", i % 17 == 0 ? ov::json("Mozilla/5.0") : ov::json(nullptr)}};
    st.push_back(std::move(s));
  }
  return {ch.dump(), st.dump()};
}
}  // namespace

int main(int argc, char** argv) {
  size_t mib = 32;
  int runs = 5;
  fs::path dir = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mib")) mib = size_t(std::stoul(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::stoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }

  // ---- M3U
  size_t capEnd = 0;
  const std::string list = makePlaylist(mib, capEnd);
  const fs::path file = dir / ("bench_ltv_" + std::to_string(getpid()) + ".m3u");
  std::ofstream(file, std::ios::binary) << list;
  size_t got = 0;
  std::string err;
  const Timed parse = timeIt(runs, [&] {
    auto [m3u, e] = ltvParseM3U(list, "bench");
    got = m3u.Channels.size();
    err = e;
  });
  // awk pairing every line of the whole file, and stopping at the same 20,000th pair
  const std::string prog = "'/^#EXTINF/{n=$0; next} /^[^#]/{if (n != \"\") c++; n=\"\"; if (c == LIMIT) exit} END{print c > \"/dev/null\"}' ";
  auto awkFor = [&](const std::string& limit) {
    std::string p = prog;
    p.replace(p.find("LIMIT"), 5, limit);
    return "awk " + p + file.string();
  };
  const Timed whole = timeChild(runs, awkFor("-1"));
  const Timed floor = timeChild(runs, awkFor("20000"));
  const double mbAll = double(list.size()) / 1e6, mbCap = double(capEnd) / 1e6;
  std::printf("M3U playlist: %.1f MiB, %zu channels kept (the cap: reading stops after %.1f MiB)%s%s\n",
              double(list.size()) / 1048576.0, got, double(capEnd) / 1048576.0, err.empty() ? "" : ", note: ", err.c_str());
  std::printf("  ltvParseM3U (to the cap)   wall %7.1f ms  cpu %7.1f ms  %7.1f MB/s\n", parse.wall * 1e3, parse.cpu * 1e3,
              mbCap / parse.wall);
  std::printf("  awk to the same 20,000th   wall %7.1f ms  cpu %7.1f ms  %7.1f MB/s\n", floor.wall * 1e3, floor.cpu * 1e3,
              mbCap / floor.wall);
  std::printf("  awk, the whole file        wall %7.1f ms  cpu %7.1f ms  %7.1f MB/s\n", whole.wall * 1e3, whole.cpu * 1e3,
              mbAll / whole.wall);
  std::printf("  ratio ours/awk, same part (wall): %.2f\n", parse.wall / floor.wall);
  fs::remove(file);

  // ---- database build
  const auto [chText, stText] = makeDatabase(40000, 60000);
  ltvRaw raw;
  const Timed decode = timeIt(runs, [&] {
    ltvRaw r;
    ltvParseRawFile("channels.json", chText, r);
    ltvParseRawFile("streams.json", stText, r);
    raw = std::move(r);
  });
  for (const char* c : kCats) raw.Categories.push_back({c, std::string(c)});
  for (int i = 0; i < 250; ++i) {
    const std::string cc = std::string(1, char('a' + i % 25)) + char('a' + (i / 25) % 10);
    raw.Countries.push_back({cc, "Country " + cc});
  }
  for (int i = 0; i < 400; i += 3) raw.Blocklist.push_back({"Chan" + std::to_string(i * 7)});
  const ltvRules rules = ltvParseRules(ltvBuiltinRules());
  ltvHubList hub;
  for (int i = 0; i < 50; ++i) hub.Patterns.push_back("blocked" + std::to_string(i) + ".example");
  for (int i = 0; i < 200; ++i) hub.Channels.push_back("Chan" + std::to_string(i * 13) + ".aa");
  size_t built = 0;
  const Timed build = timeIt(runs, [&] { built = ltvBuild(rules, raw, hub).channels.size(); });
  std::printf("Database: %zu channels, %zu streams (%.1f + %.1f MB of JSON); %zu channels built\n", raw.Channels.size(),
              raw.Streams.size(), double(chText.size()) / 1e6, double(stText.size()) / 1e6, built);
  std::printf("  decode of channels.json + streams.json  wall %7.1f ms  cpu %7.1f ms\n", decode.wall * 1e3, decode.cpu * 1e3);
  std::printf("  ltvBuild                                wall %7.1f ms  cpu %7.1f ms  (target under 300 ms: %s)\n",
              build.wall * 1e3, build.cpu * 1e3, build.wall < 0.3 ? "met" : "NOT met");
  return 0;
}
