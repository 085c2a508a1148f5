// The truck-game logbook over a full log: two files of about 4 MiB (about 40,000 events).
// - BM_FirstRead: atsLogEventsLocked's first read of both files (targets: faster than
//   `jq -c . > /dev/null` on the same files, which BM_JqPeer runs as a user would).
// - BM_OneMoreLine: the incremental read after one appended line (target 0.5 ms).
// - BM_LogQuery, BM_Trips, BM_Wrapped, BM_Earn: the phone's answers over the whole log
//   (target 30 ms each).
// - BM_Tick: one telemetry tick without a save (target 50 µs).
// - BM_Export: the CSV text of 10,000 trips (target 60 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "games/ats/logbook/csv_export.h"
#include "games/ats/logbook/drive_file.h"
#include "games/ats/logbook/earnings.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/logbook/log_app.h"
#include "games/ats/logbook/recap.h"
#include "games/ats/logbook/trips.h"
#include "games/ats/neighbours.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;
using nlohmann::json;

// The lambda runs on the first call only, so every benchmark in the process shares one log folder.
// Google Benchmark may call a function several times while it settles the number of passes, and
// the files must not be rewritten each time.
fs::path dataDir() {
  static fs::path d = [] {
    fs::path root = fs::temp_directory_path() / ("ov_bench_logbook_" + std::to_string(::getpid()));
    ::setenv("APPDATA", root.c_str(), 1);
    // This is asked after APPDATA is set, so that the log lands under the temporary root and not
    // in a user's own folder.
    fs::path dir = ats::atsDataDir();
    fs::create_directories(dir);
    // A fixed seed with plain remainders gives the same events on every run, so timings can be
    // compared between runs.
    std::mt19937 rng(7);
    const char* cities[] = {"Reno", "Boise", "Elko", "Las Vegas", "Sacramento", "Phoenix", "Tucson", "Salem"};
    for (const char* name : {"events.1.jsonl", "events.jsonl"}) {
      std::ofstream o(dir / name, std::ios::binary);
      int64_t t = name[6] == '1' ? 1700000000 : 1710000000;
      size_t bytes = 0;
      while (bytes < 4100000) {
        std::string line;
        // Values 3 and 4 both reach the default, so about two fifths of the events are deliveries
        // and one fifth is each other kind.
        switch (rng() % 5) {
          case 0:
            line = ats::atsEncodeLogLine(t, "ats", "jobStarted", "{}", std::nullopt);
            break;
          case 1:
            line = ats::atsEncodeLogLine(t, "ats", "fined", json{{"amount", rng() % 900}, {"offence", "speeding"}}.dump(), std::nullopt);
            break;
          case 2:
            line = ats::atsEncodeLogLine(t, "ats", "drive", json{{"driveS", rng() % 9000}, {"km", rng() % 300}, {"startMs", t * 1000}}.dump(), std::nullopt);
            break;
          default:
            line = ats::atsEncodeLogLine(
                t, "ats", "delivered",
                json{{"cargo", "Frozen LPG"}, {"srcCity", cities[rng() % 8]}, {"dstCity", cities[rng() % 8]},
                     {"distanceKm", rng() % 1500}, {"revenue", rng() % 40000}, {"massKg", rng() % 30000},
                     {"cargo.damage", (rng() % 100) / 1000.0}, {"earned.xp", rng() % 900}}
                    .dump(),
                ats::atsJob{"Frozen LPG", 18000, "Reno", "Co", "Boise", "Co", 9000, 600});
        }
        o << line << "\n";
        // The extra 1 counts the newline, so bytes matches the file's size. The loop ends with the
        // line that reaches 4,100,000, so a file runs over by less than one line.
        bytes += line.size() + 1;
        // Steps of 60 to 659 seconds keep the times strictly rising within a file.
        t += 60 + rng() % 600;
      }
    }
    return dir;
  }();
  return d;
}

// Each pass must end with APPDATA pointing back at the bench log: dataDir sets it just once, and
// later benchmarks would otherwise read the empty folder. The detour through the other folder is
// part of the measured time.
void BM_FirstRead(benchmark::State& st) {
  fs::path dir = dataDir();
  size_t n = 0;
  for (auto _ : st) {
    ::setenv("APPDATA", "/nonexistent-ov-bench", 1);  // another folder drops the cache
    { std::scoped_lock l(ats::atsLogMu()); ats::atsLogEventsLocked(); }
    ::setenv("APPDATA", dir.parent_path().parent_path().c_str(), 1);
    // The lock is held to the end of the pass, so it covers the read and the size() taken from its
    // result.
    std::scoped_lock l(ats::atsLogMu());
    n = ats::atsLogEventsLocked().size();
  }
  st.counters["events"] = double(n);
}
BENCHMARK(BM_FirstRead)->Unit(benchmark::kMillisecond);

void BM_JqPeer(benchmark::State& st) {
  fs::path dir = dataDir();
  // The quotes keep a temporary path with spaces as one argument. The time includes starting the
  // shell and jq.
  std::string cmd = "jq -c . '" + (dir / "events.1.jsonl").string() + "' '" + (dir / "events.jsonl").string() + "' > /dev/null";
  for (auto _ : st)
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("jq failed");
}
BENCHMARK(BM_JqPeer)->Unit(benchmark::kMillisecond);

void BM_OneMoreLine(benchmark::State& st) {
  fs::path dir = dataDir();
  // The whole log is read here, before timing, so that a pass has only the added line to take in.
  ats::atsLogEvents();
  std::string line = ats::atsEncodeLogLine(1720000000, "ats", "fined", "{\"amount\":5}", std::nullopt) + "\n";
  for (auto _ : st) {
    // The stream is a temporary, so the line is flushed and the file closed before the clock
    // resumes. Each line stays in the shared file, and the log is longer for whatever runs next.
    st.PauseTiming();
    { std::ofstream(dir / "events.jsonl", std::ios::app | std::ios::binary) << line; }
    st.ResumeTiming();
    std::scoped_lock l(ats::atsLogMu());
    benchmark::DoNotOptimize(ats::atsLogEventsLocked());
  }
}
BENCHMARK(BM_OneMoreLine)->Unit(benchmark::kMicrosecond);

void BM_LogQuery(benchmark::State& st) {
  // Called for its effect: it makes sure the files exist and APPDATA leads to them.
  dataDir();
  ats::atsLogEvents();
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsLogQuery({}));
}
BENCHMARK(BM_LogQuery)->Unit(benchmark::kMillisecond);

void BM_Trips(benchmark::State& st) {
  dataDir();
  ats::atsLogEvents();
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsXTrips({}));
}
BENCHMARK(BM_Trips)->Unit(benchmark::kMillisecond);

void BM_Wrapped(benchmark::State& st) {
  dataDir();
  ats::atsLogEvents();
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsXWrapped(std::vector<ov::bridge::Field>{{"year", "2024"}}));
}
BENCHMARK(BM_Wrapped)->Unit(benchmark::kMillisecond);

void BM_Earn(benchmark::State& st) {
  dataDir();
  ats::atsLogEvents();
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsXEarn({}));
}
BENCHMARK(BM_Earn)->Unit(benchmark::kMillisecond);

void BM_Tick(benchmark::State& st) {
  dataDir();
  ats::atsTruck t;
  t.speed = 20;
  t.odo = 1000;
  t.fuel = 100;
  t.brand = "Kenworth";
  t.name = "W900";
  int64_t now = 1720000000;
  // The first sample and any save due are handled before the loop, which itself never asks for a
  // save.
  ats::atsXSample(now, t, 25);
  ats::atsXSaveIfDue(now);
  for (auto _ : st) {
    // Time is simulated at one second a pass, so sixty passes make up the minute between trail
    // points.
    ++now;
    t.odo += 0.02;
    t.fuel -= 0.001;
    ats::atsXSample(now, t, 25);  // the trail is due once a minute here
  }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

void BM_Export(benchmark::State& st) {
  std::vector<ats::atsTrip> trips(10000);
  for (size_t i = 0; i < trips.size(); ++i) {
    auto& t = trips[i];
    t.Time = 1700000000 + int64_t(i) * 3600;
    t.Kind = "delivered";
    // Indexes 0, 7, 14 and so on, 1,429 rows in all, get a cargo that a spreadsheet would take for
    // a formula.
    t.Cargo = i % 7 ? "Frozen LPG" : "=SUM(A1)";
    t.Src = "Reno";
    // The comma makes this a field that CSV has to quote, in every row.
    t.Dst = "Kansas City, MO";
    t.Mi = 440.2;
    t.Revenue = 12345;
    t.MassKg = 18250;
  }
  for (auto _ : st) benchmark::DoNotOptimize(ats::atsCSVText(trips));
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
