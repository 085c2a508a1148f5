// The log scrub of a 400 KB log full of paths and keyword values (and GNU sed -E
// applying the same three substitutions to the same file, in the same run), a voice
// line answered from the cache from the request text to the reply file, and the
// mail sync packing of 1000 mails; a phone backup of 2,975 XML files and 50 MB of
// photos beside Debian's `zip -r -6` packing the same folder in the same run; and the
// 2-s calls.xml watcher's pass when nothing changed (CPU per pass, and no file written).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "bridge/bus.h"
#include "phone/bus_handlers.h"
#include "shell/game_log.h"
#include "base/route_test_util.h"
#include "hub/calls_doc.h"
#include "hub/identity.h"
#include "hub/sync.h"
#include "phone/call_voice.h"
#include "phone/mail.h"
#include "phone/phone_backup.h"
#include "phone/voice_lines.h"
#include "hub/hub_request.h"
#include "shell/config.h"
#include "shell/state.h"

namespace {
namespace fs = std::filesystem;
using namespace ov;

struct Scratch {
  fs::path root;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "ov-phone-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) abort();
    root = t;
  }
  ~Scratch() { fs::remove_all(root); }
};

std::string sampleLog() {
  std::string s;
  for (int i = 0; s.size() < 400 * 1024; ++i)
    s += "2026-01-01 12:00 Info: loading C:\\Users\\Player" + std::to_string(i) +
         "\\Documents\\My Games\\mod.lua token=abcdefghijkl" + std::to_string(i) + " /home/user" + std::to_string(i) +
         "/x apiKey: 0123456789abcdef password=hunter2 plain text here\n";
  return s;
}

void BM_LogScrub(benchmark::State& st) {
  const std::string log = sampleLog();
  for (auto _ : st) benchmark::DoNotOptimize(shell::maskLogText(log));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(log.size()));
}
BENCHMARK(BM_LogScrub)->Unit(benchmark::kMillisecond);

// GNU sed over the same text with the same three substitutions (POSIX classes
// standing in for RE2's; the key rule as written, without the safe-form split).
void BM_SedScrub(benchmark::State& st) {
  Scratch s;
  const fs::path in = s.root / "log.txt";
  const std::string log = sampleLog();
  std::ofstream(in, std::ios::binary) << log;
  const std::string cmd =
      "LC_ALL=C sed -E "
      "-e 's#([A-Za-z]:[\\\\/]+[Uu][Ss][Ee][Rr][Ss][\\\\/]+)[^\\\\/\"'\"'\"'\\r]+#\\1<user>#g' "
      "-e 's#(/[Hh][Oo][Mm][Ee]/|/[Uu][Ss][Ee][Rr][Ss]/)[^/\"'\"'\"'\\r]+#\\1<user>#g' "
      "-e 's#([Tt][Oo][Kk][Ee][Nn]|[Kk][Ee][Yy]|[Pp][Aa][Ss][Ss][Ww][Oo][Rr][Dd]|[Ss][Ee][Cc][Rr][Ee][Tt])"
      "([\"'\"'\"'=: ]+)[A-Za-z0-9_.-]{12,}#\\1\\2<hidden>#g' " +
      in.string() + " > /dev/null";
  for (auto _ : st)
    if (system(cmd.c_str()) != 0) st.SkipWithError("sed failed");
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(log.size()));
}
BENCHMARK(BM_SedScrub)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TTSCached(benchmark::State& st) {
  Scratch s;
  shell::Config c = shell::defaultConfig();
  c.HubURL = "https://hub.example";
  const std::string key = phone::ttsLocalKey(hub::normHub(c.HubURL), "ann", "Good morning");
  fs::create_directories(s.root / "tts");
  writeFileAtomic(s.root / "tts" / (key + ".ogg"), std::string(5000, 'o'));
  writeFileAtomic(s.root / "tts" / (key + ".txt"), "2.75");
  const std::string xml = "<req id=\"t1\" kind=\"ttsGet\"><f name=\"who\">ann</f><f name=\"text\">Good morning</f></req>";
  const fs::path reqFile = s.root / "t1.xml", replyFile = s.root / "t1.reply.xml";
  writeFileAtomic(reqFile, xml);
  for (auto _ : st) {
    bridge::Request req = bridge::parseRequest(*readFile(reqFile));
    bridge::Response reply;
    reply.ID = req.ID;
    reply.Kind = req.Kind;
    phone::handleTTS(s.root, reply, c, req);
    reply.OK = true;
    bridge::writeXMLFile(replyFile, reply.toXml(), false);
  }
}
BENCHMARK(BM_TTSCached)->Unit(benchmark::kMicrosecond);

void BM_MailPack1000(benchmark::State& st) {
  nlohmann::json mails = nlohmann::json::array();
  for (int i = 0; i < 1000; ++i)
    mails.push_back({{"id", "m" + std::to_string(i)}, {"box", "in"}, {"fromAddr", "ann@elm"}, {"fromName", "Ann"},
                     {"to", {"a@x", "b@y"}}, {"subject", "Harvest 50% | off^"},
                     {"body", "Hello,\r\nthe barley is ready on field 12.\nBring the trailer.\n"},
                     {"time", 1700000000000 + i}, {"read", i % 2 == 0}, {"star", false}, {"spam", false},
                     {"kind", i % 10 == 0 ? "job" : "mail"}, {"replyTo", ""},
                     {"job", {{"title", "Bales"}, {"field", "12"}, {"pay", "900"}, {"deadline", "Fri"}}}});
  for (auto _ : st) benchmark::DoNotOptimize(phone::mailPack(mails));
}
BENCHMARK(BM_MailPack1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}  // namespace

// The phone folder of a heavy player: XML files of a few KB each and 25 photos of 2 MB
// (random bytes, like JPEG data that does not compress). 2,975 + 25 files: a backup
// takes at most 3,000, so all of them are in both archives.
struct PhoneFolder {
  Scratch s;
  fs::path phone = s.root / "QM25_Ostrevane_Mod";
  int64_t bytes = 0;
  PhoneFolder() {
    fs::create_directories(phone / "photos");
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      return x;
    };
    for (int i = 0; i < 2975; i++) {
      std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<contacts>\n";
      for (int j = 0; j < 30; j++)
        xml += "  <contact id=\"" + std::to_string(next() % 100000) + "\" name=\"Player " + std::to_string(i * 30 + j) +
               "\" farm=\"" + std::to_string(next() % 16) + "\" fav=\"false\"/>\n";
      xml += "</contacts>\n";
      std::ofstream(phone / ("contacts_" + std::to_string(10000 + i) + ".xml"), std::ios::binary) << xml;
      bytes += int64_t(xml.size());
    }
    std::string photo(2 << 20, '\0');
    for (int i = 0; i < 25; i++) {
      for (size_t k = 0; k + 8 <= photo.size(); k += 8) {
        const uint64_t v = next();
        std::memcpy(&photo[k], &v, 8);
      }
      std::ofstream(phone / "photos" / ("shot " + std::to_string(i) + ".jpg"), std::ios::binary) << photo;
      bytes += int64_t(photo.size());
    }
  }
};

void BM_PbMake(benchmark::State& st) {
  PhoneFolder f;
  const fs::path out = f.s.root / "backups";
  auto at = std::chrono::system_clock::from_time_t(1772375130);
  for (auto _ : st) {
    const auto made = phone::pbMake(f.phone, out, true, at, "");
    if (made.files != 3000) st.SkipWithError("not every file was taken");
    st.PauseTiming();
    fs::remove_all(out);
    st.ResumeTiming();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * f.bytes);
}
BENCHMARK(BM_PbMake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ZipR6(benchmark::State& st) {
  PhoneFolder f;
  const fs::path out = f.s.root / "out.zip";
  const std::string cmd = "cd '" + f.phone.string() + "' && zip -q -r -6 -X '" + out.string() + "' . >/dev/null";
  for (auto _ : st) {
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("zip failed");
    st.PauseTiming();
    fs::remove(out);
    st.ResumeTiming();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * f.bytes);
}
BENCHMARK(BM_ZipR6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One active call tracked, the page's report in, calls.xml written once; then every
// pass of the watcher finds the same signature and writes nothing.
void BM_CallsWatcherIdlePass(benchmark::State& st) {
  Scratch s;
  const fs::path D = s.root / "vorn";
  fs::create_directories(D);
  phone::resetVoiceForTests();
  phone::voicePolled();  // a page polls, so no browser is opened
  phone::installCallHooks();
  {
    std::scoped_lock l(shell::state().mu);
    shell::state().cfg.VoiceCalls = true;
  }
  shell::Config c = shell::defaultConfig();
  c.HubURL = "http://127.0.0.1:1";
  hub::IdRun run;
  run.key = "host";
  const nlohmann::json call = {{"id", "c1"}, {"with", "p2"}, {"name", "Bert"}, {"state", "active"}, {"epoch", 1},
                               {"incoming", true}, {"start", 100}, {"answer", 0}};
  hub::writeCalls(D, nlohmann::json::array({call}), run, false, c);
  phone::calls2Rewrite();
  if (!fs::exists(D / "calls.xml")) st.SkipWithError("calls.xml was not written");
  fs::remove(D / "calls.xml");
  for (auto _ : st) phone::calls2Rewrite();
  if (fs::exists(D / "calls.xml")) st.SkipWithError("a pass with nothing changed wrote calls.xml");
  // The passes timed were live ones: a page's report makes the next pass write.
  http::Mux mux;
  phone::voiceRoutes(mux);
  http::testing::serveCall(mux, "POST", "/api/voice/state",
                           R"({"id":"c1","epoch":1,"tab":"A","state":"connected","mic":true})");
  phone::calls2Rewrite();
  if (!fs::exists(D / "calls.xml")) st.SkipWithError("the watcher did not follow the call");
  hub::setCallHooks({});
  phone::resetVoiceForTests();
}
BENCHMARK(BM_CallsWatcherIdlePass)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
