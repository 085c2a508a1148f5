// The log scrub of a 400 KB log full of paths and keyword values (and GNU sed -E
// applying the same three substitutions to the same file, in the same run), a voice
// line answered from the cache from the request text to the reply file, and the
// mail sync packing of 1000 mails.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "bridge/bus.h"
#include "phone/bus_handlers.h"
#include "phone/game_log.h"
#include "phone/mail.h"
#include "phone/voice_lines.h"
#include "hub/hub_request.h"
#include "shell/config.h"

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
  for (auto _ : st) benchmark::DoNotOptimize(phone::maskLogText(log));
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

BENCHMARK_MAIN();
