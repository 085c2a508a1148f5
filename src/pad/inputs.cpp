// The phone's controls on /pad/in, the vehicle state the mod writes to pad/state.xml,
// and the watchdog that rests the inputs after 300 ms of silence and closes the session
// after 5 s.
#include <pugixml.hpp>

#include <cmath>
#include <fmt/format.h>
#include <condition_variable>
#include <thread>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "base/crypto.h"
#include "pad/controller.h"
#include "shell/no_game_folder.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;

constexpr std::string_view kUnpaired = "Not paired (another phone paired, or the code changed). Scan the QR code again.";
constexpr std::string_view kNoWrite = "Ostrevane Vorn can't pass your controls to the game";
constexpr int64_t kMaxCount = 1000000;
constexpr size_t kStateMax = 64 * 1024;

std::condition_variable_any& watchWake() {
  static std::condition_variable_any cv;
  return cv;
}

bool xmlBool(const pugi::xml_attribute& a) {
  const std::string v = toLowerASCII(a.value());
  return v == "true" || v == "1";
}

std::optional<padModState> readState(const fs::path& file) {
  // The mod's own small file: a link, a FIFO, more than 64 KiB or a DTD is not it.
  bool cut = false;
  auto text = readRegularPrefix(file, kStateMax, &cut);
  if (!text || cut || text->find("<!DOCTYPE") != std::string::npos || text->find("<!ENTITY") != std::string::npos)
    return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_buffer(text->data(), text->size())) return std::nullopt;
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "state") return std::nullopt;
  padModState s;
  int64_t seq = 0;
  if (parseInt(root.attribute("seq").value(), seq)) s.seq = seq;
  s.drive = xmlBool(root.attribute("drive"));
  s.veh = clip(root.attribute("veh").value(), 60);
  double kmh = 0;
  if (parseDouble(root.attribute("kmh").value(), kmh)) s.kmh = kmh;
  s.why = clip(root.attribute("why").value(), 120);
  s.cruise = xmlBool(root.attribute("cruise"));
  s.lights = xmlBool(root.attribute("lights"));
  s.beacon = xmlBool(root.attribute("beacon"));
  s.engine = xmlBool(root.attribute("engine"));
  s.dir = root.attribute("dir").value();
  return s;
}
}  // namespace

double padNum(const nlohmann::json* value, double low, double high) {
  if (!value || !value->is_number()) return 0;
  const double v = value->get<double>();
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, low, high);
}

std::pair<padModState, bool> padStateLocked() {
  padCtl& c = padControl();
  const auto now = padHooks().now();
  auto fresh = [&] {
    if (!c.stateTime) return false;
    return fs::file_time_type::clock::now() - *c.stateTime < 2s;
  };
  if (c.stateReadOnce && now - c.lastStateRead < 100ms) return {c.state, fresh()};
  c.stateReadOnce = true;
  c.lastStateRead = now;
  const fs::path dir = padDirLocked();
  if (dir.empty()) return {padModState{}, false};
  std::error_code ec;
  const fs::path file = dir / "state.xml";
  const auto st = fs::symlink_status(file, ec);
  const auto t = ec ? fs::file_time_type{} : fs::last_write_time(file, ec);
  if (ec || !fs::is_regular_file(st)) {
    c.stateTime.reset();
    return {padModState{}, false};
  }
  if (!c.stateTime || *c.stateTime != t) {
    if (auto s = readState(file)) c.state = *s;  // a file that does not decode keeps the earlier state
    c.stateTime = t;
  }
  return {c.state, fresh()};
}

void padIn(const http::Request& req, http::Response& res) {
  if (req.method != "POST") return padJSON(res, 405, {{"error", "POST only"}});
  padCtl& c = padControl();
  auto paired = [&] { return !c.token.empty() && c.settings.on && sameSecret(req.header("X-Pad-Token"), c.token); };
  auto unpaired = [&] { padJSON(res, 401, {{"error", kUnpaired}, {"unpaired", true}}); };
  {
    // Only the paired phone's body is read: another device's waits for nothing. The
    // phone's own never waits behind what other devices keep waiting.
    std::scoped_lock l(c.mu);
    if (!paired()) return unpaired();
    http::favourBody(req);
  }
  std::string body;
  const http::BodyRead got = padBody(req, 8192, body);
  if (got == http::BodyRead::Busy) return padBusy(res);
  const json msg = got == http::BodyRead::Done ? parseJSON(body) : json();
  if (!msg.is_object()) return padJSON(res, 400, {{"error", "bad input"}});
  std::scoped_lock l(c.mu);
  if (!paired()) return unpaired();  // another phone paired while the body came
  auto key = [&](const json& obj, const char* k) -> const json* {
    auto it = obj.find(k);
    return it == obj.end() ? nullptr : &*it;
  };
  c.s = padNum(key(msg, "s"), -1, 1);
  c.g = padNum(key(msg, "g"), 0, 1);
  c.b = padNum(key(msg, "b"), 0, 1);
  c.h = padNum(key(msg, "h"), 0, 1) >= 0.5;
  if (const json* counts = key(msg, "c"); counts && counts->is_object())
    for (const char* name : kPadCounters) {
      const auto n = int64_t(std::trunc(padNum(key(*counts, name), 0, double(kMaxCount))));
      if (n > c.counters[name]) c.counters[name] = n;
    }
  c.lastInput = padHooks().now();
  c.zeroed = c.closed = false;
  padSetPairedDevice(req.remoteAddr);  // a phone may move to another address
  const std::string failed = padWriteLocked(true);
  padWakeWatchdog();
  auto [st, fresh] = padStateLocked();
  // The input was taken, but the game never gets it: the phone says why.
  std::string why = st.why;
  if (!failed.empty()) why = padDirLocked().empty() ? fmt::format("{} (Settings in Ostrevane Vorn).", shell::kNoGameFolder) : fmt::format("{} ({}).", kNoWrite, failed);
  padJSON(res, 200,
          {{"ok", true},
           {"game", fresh},
           {"drive", fresh && st.drive},
           {"veh", st.veh},
           {"why", why},
           {"dir", st.dir},
           {"kmh", std::round(st.kmh * 10) / 10},
           {"cruise", st.cruise},
           {"lights", st.lights},
           {"beacon", st.beacon},
           {"engine", st.engine},
           {"seq", c.writes},
           {"applied", st.seq}});
}

void padWatchOnce() {
  padCtl& c = padControl();
  std::scoped_lock l(c.mu);
  if (c.closed || c.token.empty()) return;
  const auto d = padHooks().now() - c.lastInput;
  if (!c.zeroed && d > 300ms) {
    c.s = c.g = c.b = 0;
    c.h = false;
    c.zeroed = true;
    (void)padWriteLocked(true);
  }
  if (c.zeroed && d > 5s) {
    c.closed = true;
    (void)padWriteLocked(false);
  }
}

void padWakeWatchdog() { watchWake().notify_all(); }

void padWatchdog() {
  padCtl& c = padControl();
  for (;;) {
    {
      // With no open session a pass does nothing: wait for one instead of waking 20
      // times a second for the life of the process.
      std::unique_lock l(c.mu);
      watchWake().wait(l, [&] { return !c.closed && !c.token.empty(); });
    }
    std::this_thread::sleep_for(50ms);
    padWatchOnce();
  }
}
}  // namespace ov::pad
