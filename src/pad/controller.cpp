#include "pad/controller.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <thread>

#include "base/crypto.h"
#include "base/embedded.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "bridge/feature_hooks.h"
#include "bridge/game_folder.h"
#include "platform/platform.h"
#include "shell/config.h"
#include "shell/state.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;

constexpr std::string_view kOff = "The phone controller is switched off in Ostrevane Vorn.";
constexpr std::string_view kLocked = "Too many wrong codes. Wait 10 minutes, or press New code in Ostrevane Vorn.";
constexpr std::string_view kWrong = "That pairing code isn't right. Scan the QR code in Ostrevane Vorn again.";
constexpr std::string_view kForeign = "Open the controller page from the QR code in Ostrevane Vorn.";
constexpr std::string_view kBusy = "Ostrevane Vorn is busy. Try again in a moment.";

bool goodCode(std::string_view code) {
  if (code.size() != 8) return false;
  for (char c : code)
    if (kPadAlphabet.find(c) == std::string_view::npos) return false;
  return true;
}

constexpr std::string_view kPadSeal = "ov-pad-code";

// "" when the text is no seal of ours (a fresh code is made then).
std::string padUnsealCode(const std::string& sealed) {
  if (sealed.empty()) return "";
  try {
    return platform::unprotectFor(kPadSeal, sealed);
  } catch (const std::exception&) {
    return "";
  }
}

std::string machineName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

void clearInputs(padCtl& c) {
  c.s = c.g = c.b = 0;
  c.h = false;
}

bool tenMinutesOld(PadClock::time_point t, PadClock::time_point now) { return now - t >= 10min; }

// Pad lock held: drops the wrong codes ten minutes old and the devices left with none
// that are not locked.
void dropOldWrongCodes(padCtl& c, PadClock::time_point now) {
  auto old = [&](PadClock::time_point t) { return tenMinutesOld(t, now); };
  for (auto it = c.peerLocks.begin(); it != c.peerLocks.end();) {
    std::erase_if(it->second.wrongCodes, old);
    it = it->second.wrongCodes.empty() && now >= it->second.lockedUntil ? c.peerLocks.erase(it) : std::next(it);
  }
  std::erase_if(c.allLock.wrongCodes, old);
}

// Pad lock held: why a pairing is refused before its code is looked at (0: it is not).
// While pairing is locked for all, a device that sent no wrong code within ten minutes
// (the user's phone) still has one judged: the others cannot keep it out.
int helloRefusal(padCtl& c, const std::string& peer, PadClock::time_point now, std::string_view& why) {
  auto it = c.peerLocks.find(peer);
  bool locked = it != c.peerLocks.end() && now < it->second.lockedUntil;
  if (!locked && now < c.allLock.lockedUntil) {
    const bool wrongBefore = it != c.peerLocks.end() && std::any_of(it->second.wrongCodes.begin(), it->second.wrongCodes.end(),
                                                                   [&](auto t) { return !tenMinutesOld(t, now); });
    if (!wrongBefore && c.peerLocks.size() >= kPadDevicesInLock) dropOldWrongCodes(c, now);
    locked = wrongBefore || c.peerLocks.size() >= kPadDevicesInLock;
  }
  if (locked) {
    why = kLocked;
    return 429;
  }
  if (!c.settings.on || !c.server) {
    why = kOff;
    return 403;
  }
  return 0;
}

// Pad lock held: a wrong code of this peer; ten within ten minutes lock it for ten, and
// a hundred of all peers together lock pairing for every device that sent one. So no
// entry is ever dropped to make room: the ceilings bound them (each holds a wrong code
// of the last ten minutes or is locked, which took ten; while all are locked, no more
// than kPadDevicesInLock devices have one judged).
void countWrongCode(padCtl& c, const std::string& peer, PadClock::time_point now) {
  dropOldWrongCodes(c, now);
  c.allLock.wrongCodes.push_back(now);
  if (c.allLock.wrongCodes.size() >= kPadWrongInAll) {
    c.allLockRenewed = now < c.allLock.lockedUntil;
    c.allLock.lockedUntil = now + 10min;
    c.allLockOpens = padHooks().wallNow() + 10min;
    c.allLock.wrongCodes.clear();
    shell::logf("phone controller: too many wrong pairing codes from many devices - pairing locked for 10 minutes");
  }
  padPeerLock& p = c.peerLocks[peer];
  p.wrongCodes.push_back(now);
  if (p.wrongCodes.size() >= kPadWrongPerDevice) {
    p.lockedUntil = now + 10min;
    p.wrongCodes.clear();
    shell::logf("phone controller: too many wrong pairing codes - pairing locked for 10 minutes");
  }
}

void padHello(const http::Request& req, http::Response& res) {
  if (req.method != "POST") return padJSON(res, 405, {{"error", "POST only"}});
  padCtl& c = padControl();
  const std::string peer = padPeerKey(req.remoteAddr);
  std::string_view why;
  {
    std::scoped_lock l(c.mu);
    // Any web page the user opens may post here: another site's request is refused
    // before its code is looked at, and counts for nothing.
    if (!padOriginOK(req, c.port)) return padJSON(res, 403, {{"error", kForeign}});
    // Nor is a body read that would be refused whatever it says.
    if (int status = helloRefusal(c, peer, padHooks().now(), why)) return padJSON(res, status, {{"error", why}});
  }
  std::string body, code;
  const http::BodyRead got = padBody(req, 4096, body);
  if (got == http::BodyRead::Busy) return padBusy(res);  // no code was sent: none is counted
  if (got == http::BodyRead::Done) {
    const json j = parseJSON(body);
    if (j.is_object())
      if (auto it = j.find("code"); it != j.end() && it->is_string()) code = it->get<std::string>();
  }
  code = upperText(trimSpace(code));
  std::scoped_lock l(c.mu);
  const auto now = padHooks().now();
  if (int status = helloRefusal(c, peer, now, why)) return padJSON(res, status, {{"error", why}});
  if (code.size() == 8 && c.settings.code.size() == 8 && sameSecret(code, c.settings.code)) {
    c.token = hexLower(randomBytes(16));
    c.session++;
    c.counters.clear();
    clearInputs(c);
    c.lastInput = now;
    c.zeroed = true;
    c.closed = false;
    (void)padWriteLocked(true);  // no game folder: the pairing still succeeds
    padWakeWatchdog();
    padSetPairedDevice(req.remoteAddr);
    shell::logf("phone controller: a phone paired ({})", clip(req.remoteAddr, 40));
    const std::string pc = padHooks().hostName ? padHooks().hostName() : machineName();
    return padJSON(res, 200, {{"ok", true}, {"token", c.token}, {"pc", upperText(clip(pc, 40))}});
  }
  countWrongCode(c, peer, now);
  padJSON(res, 401, {{"error", kWrong}});
}

void padBye(const http::Request& req, http::Response& res) {
  if (req.method != "POST") return padJSON(res, 405, {{"error", "POST only"}});
  padCtl& c = padControl();
  std::scoped_lock l(c.mu);
  if (!c.token.empty() && sameSecret(req.header("X-Pad-Token"), c.token)) {
    clearInputs(c);
    c.zeroed = c.closed = true;
    (void)padWriteLocked(false);
  }
  padJSON(res, 200, {{"ok", true}});
}

const json& manifest() {
  static const json m = {{"name", "OV Controller"},
                         {"short_name", "Controller"},
                         {"start_url", "/pad"},
                         {"scope", "/pad"},
                         {"display", "fullscreen"},
                         {"orientation", "landscape"},
                         {"background_color", "#111318"},
                         {"theme_color", "#111318"},
                         {"icons", json::array({{{"src", "/pad/icon.png"}, {"sizes", "256x256"}, {"type", "image/png"}}})}};
  return m;
}
}  // namespace

http::BodyRead padBody(const http::Request& req, size_t cap, std::string& out) {
  out.clear();
  return http::readBody(req, cap, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

void padBusy(http::Response& res) { padJSON(res, 503, {{"error", kBusy}}); }

std::string padPeerKey(std::string_view remoteAddr) { return http::deviceKey(remoteAddr); }

void padSetPairedDevice(const std::string& remoteAddr) {
  padCtl& c = padControl();
  {
    std::scoped_lock l(c.pairedMu);
    if (c.pairedAddr == remoteAddr) return;
  }
  std::string key = remoteAddr.empty() ? "" : padPeerKey(remoteAddr);
  std::scoped_lock l(c.pairedMu);
  c.pairedDevice = std::move(key);
  c.pairedAddr = remoteAddr;
}

void padClearLocksLocked() {
  padCtl& c = padControl();
  c.peerLocks.clear();
  c.allLock = padPeerLock{};
  c.allLockOpens = {};
  c.allLockRenewed = false;
}

bool padOriginOK(const http::Request& req, int serverPort) {
  auto [first, end] = req.headers.equal_range("Origin");
  if (first == end) return true;
  if (std::next(first) != end) return false;
  constexpr std::string_view kScheme = "http://";
  const std::string_view origin = first->second;
  if (!origin.starts_with(kScheme)) return false;
  std::string oHost, oPort, hHost, hPort;
  if (!http::splitHostPort(origin.substr(kScheme.size()), oHost, oPort) ||
      !http::splitHostPort(req.header("Host"), hHost, hPort))
    return false;
  return serverPort > 0 && oPort == std::to_string(serverPort) && hPort == oPort && !oHost.empty() &&
         toLowerASCII(oHost) == toLowerASCII(hHost);
}

padCtl& padControl() {
  static padCtl c;
  return c;
}

void padReset() {
  padCtl& c = padControl();
  std::scoped_lock l(c.mu);
  if (c.server) c.server->stop();
  c.server.reset();
  c.settings = padCfg{};
  c.loaded = false;
  c.port = 0;
  c.startError.clear();
  c.saveError.clear();
  c.token.clear();
  c.session = c.writes = 0;
  clearInputs(c);
  c.counters.clear();
  c.lastInput = {};
  c.zeroed = false;
  c.closed = true;
  padClearLocksLocked();
  padSetPairedDevice("");
  c.stateTime.reset();
  c.lastStateRead = {};
  c.stateReadOnce = false;
  c.state = padModState{};
}

PadHooks& padHooks() {
  static PadHooks h;
  return h;
}

fs::path padCfgPath() { return shell::configDir() / "padcfg.json"; }

std::mutex& padSaving() {
  static std::mutex m;
  return m;
}

std::string padNewCode() {
  const std::string r = randomBytes(8);
  std::string code;
  for (unsigned char b : r) code += kPadAlphabet[b % kPadAlphabet.size()];
  return code;
}

void padLoadCfg() {
  padCtl& c = padControl();
  if (c.loaded) return;
  c.loaded = true;
  padCfg cfg;
  if (auto text = readFile(padCfgPath())) {
    const json j = parseJSON(*text);
    if (j.is_object()) {
      readJSON(j, "on", cfg.on);
      int64_t port = 0;
      if (readJSON(j, "port", port)) cfg.port = port < 1024 || port > 65000 ? kPadDefaultPort : int(port);
      std::string code;
      readJSON(j, "code", code);
      cfg.code = goodCode(code) ? code : padUnsealCode(code);  // an older file kept it plain
      readJSON(j, "ip", cfg.ip);
    }
  }
  if (!goodCode(cfg.code)) cfg.code = padNewCode();
  c.settings = cfg;
}

std::string padSaveCfg(bool on, int port, const std::string& code, const std::string& ip, std::string* words) {
  json j = {{"on", on}};
  if (port != 0) j["port"] = port;
  if (!ip.empty()) j["ip"] = ip;
  try {
    const fs::path p = padCfgPath();
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    if (ec) throw WriteFailed(p, ec.value());
    j["code"] = platform::protectFor(kPadSeal, code);
    writeFileAtomic(p, j.dump(2), fs::perms::owner_read | fs::perms::owner_write);
  } catch (const std::exception& e) {
    if (words) *words = writeFailWords(e);
    return e.what();
  }
  return "";
}

std::string padListenHost() {
  if (const char* h = std::getenv("DADERURURARIZ_PAD_HOST"); h && *h) return h;
  return "0.0.0.0";
}

void padStartLocked() {
  padCtl& c = padControl();
  if (c.server) return;
  http::ServerOptions opt;
  opt.loopbackOnly = false;  // the phone is on the home network
  opt.headerTimeout = 10s;
  opt.idleTimeout = 120s;
  opt.bodyByRoute = true;
  opt.maxBodyBytes = 8192;
  // One phone and its page: the home network never gets more threads than this, and the
  // bodies it may keep waiting (pairing codes, at most 4096 bytes each) stay small.
  opt.maxWorkers = 16;
  opt.maxGatheredBytes = size_t(4) << 20;
  // A device gets a few connections (a browser opens six to a host at most), the home
  // network a bounded number of the program's descriptors, and no device more than its
  // share of the waiting bodies. The paired phone is never shut out by the others.
  opt.maxConnsPerDevice = kPadConnsPerDevice;
  opt.maxConns = kPadConns;
  opt.maxGatheredPerDevice = kPadGatheredPerDevice;
  opt.favouredDevice = [](std::string_view device) {
    padCtl& c = padControl();
    std::scoped_lock l(c.pairedMu);
    return !c.pairedDevice.empty() && (device == c.pairedDevice || device == c.pairedAddr);
  };
  if (padHooks().serverOptions) padHooks().serverOptions(opt);
  auto srv = std::make_shared<http::Server>(padMux(), opt);
  const std::string host = padListenHost();
  std::string err;
  int port = 0;
  for (int p = c.settings.port; p <= c.settings.port + 9; p++) {
    const std::string addr = host.find(':') != std::string::npos ? "[" + host + "]:" + std::to_string(p)
                                                                  : host + ":" + std::to_string(p);
    if (srv->bind(addr)) {
      port = p;
      break;
    }
    err = srv->error();
  }
  if (port == 0) {
    c.startError = clip("Can't open the network port: " + err, 120);
    shell::logf("phone controller: {}", err);
    return;
  }
  c.port = port;
  c.startError.clear();
  c.server = srv;
  std::thread([srv] { srv->run(); }).detach();
  shell::logf("phone controller: listening on port {} (your Wi-Fi)", port);
}

void padStopLocked() {
  padCtl& c = padControl();
  if (c.server) {
    c.server->stop();  // the serving task ends once its requests have (they wait for this lock)
    c.server.reset();
    shell::logf("phone controller: switched off");
  }
  if (!c.token.empty() && !c.closed) {
    c.counters.clear();
    clearInputs(c);
    (void)padWriteLocked(false);
  }
  c.token.clear();
  padSetPairedDevice("");
  c.zeroed = c.closed = true;
}

bool padHostOK(std::string_view hostHeader) {
  std::string host, port;
  if (!http::splitHostPort(hostHeader, host, port)) host = std::string(hostHeader);
  while (!host.empty() && host.front() == '[') host.erase(0, 1);
  while (!host.empty() && host.back() == ']') host.pop_back();
  if (toLowerASCII(host) == "localhost") return true;
  unsigned char buf[16];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

void padJSON(http::Response& res, int status, const nlohmann::json& value) {
  res.status = status;
  res.setHeader("Content-Type", "application/json");
  res.setHeader("Cache-Control", "no-store");
  // Texts of the mod's state file may be broken UTF-8: replaced, never a failed answer.
  res.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

http::Handler padMux() {
  auto mux = std::make_shared<http::Mux>();
  http::RouteRule own;  // the handlers read their bodies through their own limits
  own.streamBody = true;
  mux->handle("/", [](const http::Request& req, http::Response& res) {
    if (req.path == "/") {
      res.setHeader("Location", "/pad");
      res.status = 302;
      return;
    }
    res.text(404, "404 page not found");
  });
  mux->handle("/pad", [](const http::Request&, http::Response& res) {
    auto page = embeddedFile("pad.html");
    if (!page) return res.text(404, "404 page not found");
    res.setHeader("Cache-Control", "no-cache");
    res.setHeader("Content-Security-Policy",
                  "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self' "
                  "data:; connect-src 'self'; frame-ancestors 'none'");
    res.send("text/html; charset=utf-8", std::string(*page));
  });
  mux->handle("/pad/icon.png", [](const http::Request&, http::Response& res) {
    if (auto logo = embeddedFile("logo.png")) return res.send("image/png", std::string(*logo));
    res.text(404, "404 page not found");
  });
  mux->handle("/pad/manifest.webmanifest", [](const http::Request&, http::Response& res) {
    res.send("application/manifest+json", manifest().dump());
  });
  mux->handle("/pad/hello", padHello, own);
  mux->handle("/pad/bye", padBye, own);
  mux->handle("/pad/in", padIn, own);
  return [mux](const http::Request& req, http::Response& res) {
    if (!padHostOK(req.header("Host"))) return res.text(421, "use the address Ostrevane Vorn shows");
    res.setHeader("X-Frame-Options", "DENY");
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.setHeader("Referrer-Policy", "no-referrer");
    mux->serve(req, res);
  };
}

fs::path padDirLocked() {
  if (padHooks().padDir) return padHooks().padDir();
  std::string game;
  std::optional<shell::Config> cfg;  // copied only when the folder must be searched
  {
    auto& st = shell::state();
    std::scoped_lock l(st.mu);
    game = st.game;
    if (!st.gameOK) cfg = st.cfg;
  }
  fs::path folder = game;
  if (cfg) {
    auto [g, good] = bridge::findGameFolder(*cfg);
    if (!good) return {};
    folder = g;
  }
  if (folder.empty()) return {};
  const auto& other = bridge::featureHooks().otherGameFolder;  // the BeamNG fallback folder
  if (other && folder.lexically_normal() == other().lexically_normal()) return {};
  return shell::vornFolder(folder) / "pad";
}

std::string padInXML(const padCtl& c, bool on) {
  auto num = [&](double v) { return on ? fmt::format("{:.3f}", v) : std::string("0.000"); };
  std::string out = fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                "\n"
                                R"(<pad on="{}" sid="{}" seq="{}" s="{}" g="{}" b="{}" h="{}")",
                                on ? 1 : 0, c.session, c.writes, num(c.s), num(c.g), num(c.b), c.h && on ? 1 : 0);
  for (const char* name : kPadCounters) {
    auto it = c.counters.find(name);
    fmt::format_to(std::back_inserter(out), R"( {}="{}")", name, it == c.counters.end() ? 0 : it->second);
  }
  out += "/>\n";
  return out;
}

std::string padWriteLocked(bool on) {
  padCtl& c = padControl();
  const fs::path dir = padDirLocked();
  if (dir.empty()) return "the FS25 folder wasn't found";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return ec.message();
  c.writes++;
  const std::string text = padInXML(c, on);
  const fs::path tmp = dir / "in.xml.tmp";
  {
    errno = 0;
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.flush()) return "can't write " + tmp.filename().string() + ": " + std::strerror(errno ? errno : EIO);
  }
  fs::rename(tmp, dir / "in.xml", ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(tmp, ec);
    return why;
  }
  return "";
}

void padMain() {
  {
    padCtl& c = padControl();
    std::scoped_lock l(c.mu);
    padLoadCfg();
    if (c.settings.on) padStartLocked();
  }
  padWatchdog();  // this task is the watchdog from now on
}
}  // namespace ov::pad
