// The truck-game plugin's lines on any bytes: split as the session reads them, each
// line handled, and the settings file and the settings change decoded from the same
// bytes. Nothing may crash; every line kept is within the limit and has no trailing
// CR or LF; a line that the telemetry gate skips unread decodes as telemetry or not at all.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "games/ats/apps/register.h"
#include "games/ats/logbook/register.h"
#include "games/ats/loop.h"
#include "games/ats/session.h"
#include "games/ats/settings.h"

namespace {
using namespace ov;
using fuzz::check;

struct Bytes : platform::ByteStream {
  std::string data;
  size_t at = 0;
  size_t read(char* b, size_t n) override {
    // Small pieces, so lines cross the reader's buffer edges.
    size_t k = std::min({n, data.size() - at, size_t(7)});
    std::memcpy(b, data.data() + at, k);
    at += k;
    return k;
  }
  void write(std::string_view) override {}
  void close() override {}
};

void setUp() {
  static bool done = [] {
    auto d = fuzz::scratchPath("ov_fuzz_ats_");
    std::filesystem::create_directories(d);
    ::setenv("APPDATA", d.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", d.c_str(), 1);
    ats::atsReqFn = [](const std::string&, const std::string&) -> std::pair<nlohmann::json, std::string> {
      return {nlohmann::json::object(), ""};
    };
    ats::atsProcList = [] { return std::vector<std::string>{}; };
    // What the connector asks of the logbook and the apps, filled as the program's wiring
    // fills it: without it the first event line stops the run.
    ats::atsLogbookReg();
    ats::atsPhoneAppsReg();
    ats::atsMediaAppsReg();
    return true;
  }();
  (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  std::string in(reinterpret_cast<const char*>(data), size);
  auto stream = std::make_shared<Bytes>();
  stream->data = in;
  auto session = std::make_shared<ats::atsSession>(stream, "fuzz");
  ats::LineReader r(*stream);
  for (;;) {
    ats::LineRead l = ats::atsReadLine(r, 64);
    if (!l.tooLong) {
      check(l.line.size() <= 64, "a kept line is within the limit");
      check(l.line.empty() || (l.line.back() != '\r' && l.line.back() != '\n'), "line ends are cut");
      session->handleLine(l.line);
    }
    if (l.stop) break;
  }
  session->handleLine(in);
  // Its request tasks wait for the session's next requests until it ends, as when the
  // plugin's connection closes; without this every input would leave them behind.
  session->close();
  if (ats::atsPlainTele(in)) {
    // Skipped unread only where reading it would drop it inside the gate too.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    check(!j.is_object() || j.value("t", nlohmann::json()) == "tele", "a line skipped unread is telemetry");
  }
  ats::atsSettings s;
  ats::atsDecodeSettings(in, s);
  check(s.scale() >= 0.5 && s.scale() <= 2, "the phone size reads within its range");
  check(ats::hotkeyOK(s.hotkey()), "the phone key reads in the key form");
  ats::atsCfgIn c;
  ats::atsDecodeCfgIn(in, c);
  return 0;
}
