#include "pad/card.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <fmt/format.h>

#include "base/embedded.h"
#include "base/json.h"
#include "base/text.h"
#include "pad/controller.h"
#include "pad/qr.h"
#include "shell/guards.h"
#include "shell/state.h"

namespace ov::pad {
namespace {
using namespace std::chrono_literals;

constexpr std::string_view kNoNetwork = "This PC doesn't seem to be on a home network (no Wi-Fi / network address found).";
// A change of the card that could not be saved: what holds instead.
constexpr fmt::string_view kCodeNotSaved = "The new pairing code couldn't be saved ({}), so the code in force is still the one shown.";
constexpr fmt::string_view kNotSaved = "The change couldn't be saved ({}), so nothing was changed.";
constexpr fmt::string_view kOffNotSaved =
    "Switched off, but that couldn't be saved ({}): the controller is on again the next time Ostrevane Vorn starts.";

std::string v4Text(const in_addr& a) {
  char buf[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &a, buf, sizeof buf) ? buf : "";
}

bool cardIsV4(const std::string& s) {
  in_addr a{};
  return ::inet_pton(AF_INET, s.c_str(), &a) == 1;
}

// The local address the system picks for the internet; nothing is sent.
std::string udpLocalAddress() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  ::inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
  std::string out;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
    sockaddr_in me{};
    socklen_t n = sizeof me;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &n) == 0 && me.sin_family == AF_INET) out = v4Text(me.sin_addr);
  }
  ::close(fd);
  return out;
}

std::vector<std::string> interfaceAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_netmask || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (i->ifa_addr->sa_family != AF_INET) continue;  // only IPv4 can be private here
    out.push_back(v4Text(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr));
  }
  ::freeifaddrs(list);
  return out;
}

bool cardPickIP(const std::string& ip) {
  if (ip.empty()) return false;
  unsigned char buf[16];
  return ::inet_pton(AF_INET, ip.c_str(), buf) == 1 || ::inet_pton(AF_INET6, ip.c_str(), buf) == 1;
}
}  // namespace

bool isPrivateV4(std::string_view address) {
  const std::string a(address);
  unsigned char b[16] = {};
  const unsigned char* v4 = nullptr;
  if (::inet_pton(AF_INET, a.c_str(), b) == 1) {
    v4 = b;
  } else if (::inet_pton(AF_INET6, a.c_str(), b) == 1) {
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, mapped, 12) != 0) return false;
    v4 = b + 12;
  } else {
    return false;
  }
  return v4[0] == 10 || (v4[0] == 172 && v4[1] >= 16 && v4[1] <= 31) || (v4[0] == 192 && v4[1] == 168);
}

std::vector<std::string> padIPsFrom(const std::string& udpLocal, const std::vector<std::string>& interfaces) {
  std::vector<std::string> out;
  if (isPrivateV4(udpLocal) && cardIsV4(udpLocal)) out.push_back(udpLocal);
  std::vector<std::string> rest;
  for (const auto& a : interfaces)
    if (cardIsV4(a) && isPrivateV4(a) && (out.empty() || a != out.front()) &&
        std::find(rest.begin(), rest.end(), a) == rest.end())
      rest.push_back(a);
  std::sort(rest.begin(), rest.end());
  out.insert(out.end(), rest.begin(), rest.end());
  if (out.empty() && cardIsV4(udpLocal) && udpLocal != "0.0.0.0" && !udpLocal.starts_with("127."))
    out.push_back(udpLocal);
  return out;
}

std::vector<std::string> padIPs() {
  if (padHooks().ips) return padHooks().ips();
  if (const char* e = std::getenv("DADERURURARIZ_PAD_IPS"); e && *e) {
    std::vector<std::string> out;
    std::string_view rest = e;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string a = trimSpace(rest.substr(0, comma));
      if (cardIsV4(a)) out.push_back(a);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return out;
  }
  return padIPsFrom(udpLocalAddress(), interfaceAddresses());
}

namespace {
// A change the file couldn't take is said until the settings in force are in the file:
// they are written again at each look at the card, and once that works nothing is
// pending (a switch-off is kept then, and any other change was never made).
void padSavePending() {
  padCtl& c = padControl();
  std::scoped_lock one(padSaving());
  padCfg now;
  {
    std::scoped_lock l(c.mu);
    if (c.saveError.empty()) return;
    now = c.settings;
  }
  if (!padSaveCfg(now.on, now.port, now.code, now.ip).empty()) return;
  std::scoped_lock l(c.mu);
  c.saveError.clear();
}
}  // namespace

nlohmann::json padStatus() {
  padSavePending();
  padCtl& c = padControl();
  std::scoped_lock l(c.mu);
  padLoadCfg();
  const std::vector<std::string> ips = padIPs();
  std::string ip;
  if (std::find(ips.begin(), ips.end(), c.settings.ip) != ips.end()) ip = c.settings.ip;
  else if (!ips.empty()) ip = ips.front();
  const bool listening = c.server != nullptr;
  nlohmann::json j = {{"on", c.settings.on}, {"code", c.settings.code}, {"ips", ips},        {"ip", ip},
                      {"port", c.port},      {"err", c.startError},     {"listening", listening}};
  if (!c.saveError.empty()) j["saveErr"] = c.saveError;
  if (listening && ips.empty()) j["err"] = kNoNetwork;
  if (listening && !ip.empty()) {
    const std::string host = ip.find(':') != std::string::npos ? "[" + ip + "]" : ip;
    const std::string url = fmt::format("http://{}:{}/pad#{}", host, c.port, c.settings.code);
    j["url"] = url;
    j["addr"] = fmt::format("{}:{}", host, c.port);
    try {
      j["qr"] = qrEncode(url).svg(6);
    } catch (const std::exception&) {
      // too long for a QR code: the card shows neither the code nor the address
    }
  }
  // Wrong codes from the network lock pairing for the devices that sent them: when that
  // ends, as the time of day the card shows.
  if (padHooks().now() < c.allLock.lockedUntil) {
    j["lockOpens"] = std::chrono::duration_cast<std::chrono::milliseconds>(c.allLockOpens.time_since_epoch()).count();
    if (c.allLockRenewed) j["lockRenewed"] = true;  // wrong codes keep coming while it holds
  }
  const bool paired = !c.token.empty();
  j["paired"] = paired;
  j["connected"] = paired && padHooks().now() - c.lastInput < 2s;
  auto [st, fresh] = padStateLocked();
  j["game"] = fresh;
  j["drive"] = fresh && st.drive;
  j["veh"] = st.veh;
  j["why"] = st.why;
  return j;
}

void padAPI(const http::Request& req, http::Response& res) {
  int status = 200;
  if (req.method == "POST") {
    if (!shell::sameOrigin(req)) return res.text(403, "no");
    std::string body;
    const http::BodyRead got = padBody(req, 4096, body);
    if (got == http::BodyRead::Busy) return res.text(503, "busy, try again");
    const nlohmann::json change = got == http::BodyRead::Done ? parseJSON(body) : nlohmann::json();
    if (!change.is_object()) return res.text(400, "bad request");
    // One change at a time, from its making until its file is written, so that no change
    // is saved over another's; the settings in force change only once the file did.
    std::scoped_lock one(padSaving());
    padCtl& c = padControl();
    padCfg want;
    std::optional<bool> on;
    bool fresh = false;
    {
      std::scoped_lock l(c.mu);
      padLoadCfg();
      want = c.settings;
      if (bool v = false; readJSON(change, "on", v)) want.on = *(on = v);
      if (readJSON(change, "newCode", fresh) && fresh) want.code = padNewCode();
      std::string ip;
      if (readJSON(change, "ip", ip) && cardPickIP(ip)) want.ip = ip;
    }
    std::string words;
    const std::string failed = padSaveCfg(want.on, want.port, want.code, want.ip, &words);
    std::scoped_lock l(c.mu);
    if (failed.empty()) {
      c.saveError.clear();
      c.settings = want;
      if (on) *on ? padStartLocked() : padStopLocked();
      if (fresh) {
        // The lock-out's text promises that a new code ends it.
        padClearLocksLocked();
        c.token.clear();
        if (!c.closed) {
          c.counters.clear();
          c.s = c.g = c.b = 0;
          c.h = false;
          (void)padWriteLocked(false);
          c.zeroed = c.closed = true;
        }
        shell::logf("phone controller: new pairing code");
      }
    } else {
      status = 500;
      const std::string why = clip(words, 200);
      if (on == false) {
        // Switched off all the same: nobody on the network is answered against the user's word.
        c.settings.on = false;
        padStopLocked();
        c.saveError = fmt::format(kOffNotSaved, why);
      } else {
        c.saveError = fmt::format(fmt::runtime(fresh ? kCodeNotSaved : kNotSaved), why);
      }
      shell::logf("phone controller: settings not saved: {}", oneLine(failed));
    }
  }
  padJSON(res, status, padStatus());
}

void padLocalRoutes(http::Mux& mux) {
  http::RouteRule own;  // the handler reads the body through its own limit
  own.streamBody = true;
  mux.handle("/api/pad", padAPI, own);
  mux.handle("/padui.js", [](const http::Request&, http::Response& res) {
    auto data = embeddedFile("padui.js");
    if (!data) return res.text(404, "404 page not found");
    res.setHeader("Cache-Control", "no-cache");
    res.send("text/javascript; charset=utf-8", std::string(*data));
  });
}
}  // namespace ov::pad
