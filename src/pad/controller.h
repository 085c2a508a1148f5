// The phone controller: a second HTTP server on the home network that pairs one phone
// by an 8-character code and passes its controls to the game mod through pad/in.xml.
// One record under the pad lock; the pad lock is always taken before the shared state's,
// and after the card's save lock (one change of the settings at a time, card.cpp).
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/http.h"

namespace ov::pad {
namespace fs = std::filesystem;
using PadClock = std::chrono::steady_clock;

inline constexpr std::string_view kPadAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";  // 31 symbols
inline constexpr int kPadDefaultPort = 47330;
// The button counters, in the order of their attributes in pad/in.xml.
inline constexpr const char* kPadCounters[] = {"lights", "beacon",   "cruise", "engine",   "lower",
                                               "turnon", "camera",   "attach", "cruiseup", "cruisedown"};

struct padCfg {
  bool on = false;
  int port = kPadDefaultPort;
  std::string code;
  std::string ip;
};

// The vehicle state the mod writes to pad/state.xml.
struct padModState {
  int64_t seq = 0;
  bool drive = false;
  std::string veh;
  double kmh = 0;
  std::string why;
  bool cruise = false, lights = false, beacon = false, engine = false;
  std::string dir;
};

// One peer's recent wrong pairing codes and its lock-out end.
struct padPeerLock {
  std::vector<PadClock::time_point> wrongCodes;
  PadClock::time_point lockedUntil{};
};

struct padCtl {
  std::mutex mu;  // the pad lock
  padCfg settings;
  bool loaded = false;
  std::shared_ptr<http::Server> server;  // open while on
  int port = 0;
  std::string startError;
  // Why the card's last change could not be saved; "" once the settings in force are in
  // the file again. The settings stay those of the file then (but for a switch-off, which
  // holds, and is written once the file can be).
  std::string saveError;
  std::string token;  // 32 lower-case hex digits; empty: no phone paired
  int64_t session = 0;
  int64_t writes = 0;
  double s = 0, g = 0, b = 0;
  bool h = false;
  std::map<std::string, int64_t> counters;
  PadClock::time_point lastInput{};
  bool zeroed = false;
  bool closed = true;
  // The wrong-code lists and lock-outs, one per peer (padPeerKey): one device's wrong
  // codes lock that device only, never the user's phone. A locked device is never
  // forgotten before its lock-out ends.
  std::map<std::string, padPeerLock> peerLocks;
  // Beside them, the wrong codes of every device together: past their ceiling, pairing
  // is locked for every device that sent a wrong code within ten minutes (many
  // addresses cannot guess more than one device may), while each of the others still
  // has one code judged; allLockOpens is when it ends, as the desktop card shows it.
  padPeerLock allLock;
  std::chrono::system_clock::time_point allLockOpens{};
  // The lock in force was renewed by wrong codes that came while it held (the card says
  // so: its end moves on with each such burst).
  bool allLockRenewed = false;
  // The device the paired phone talks from (padPeerKey) and its address, which keeps a
  // place of its own among the others of its /64; their own lock, as the phone server's
  // accept thread asks them.
  std::mutex pairedMu;
  std::string pairedDevice, pairedAddr;
  // The cache of pad/state.xml.
  std::optional<fs::file_time_type> stateTime;
  PadClock::time_point lastStateRead{};
  bool stateReadOnce = false;
  padModState state;
};

// The one record of the process; tests may reset it with padReset.
padCtl& padControl();
void padReset();
// What the controller reads of the outside world; tests replace them.
struct PadHooks {
  std::function<PadClock::time_point()> now = [] { return PadClock::now(); };
  std::function<std::chrono::system_clock::time_point()> wallNow = [] { return std::chrono::system_clock::now(); };
  std::function<std::string()> hostName;  // the PC's name; "" when it cannot be read
  std::function<fs::path()> padDir;       // tests: the pad folder instead of the game's
  std::function<std::vector<std::string>()> ips;  // tests: the PC's addresses
  std::function<void(http::ServerOptions&)> serverOptions;  // tests: the phone server's limits
};
PadHooks& padHooks();

fs::path padCfgPath();
void padLoadCfg();  // pad lock held
// Writes padcfg.json; "" when it did, else why not in the system's words, for the log
// (the file then stays as it was), and in words for the card in *words.
std::string padSaveCfg(bool on, int port, const std::string& code, const std::string& ip,
                       std::string* words = nullptr);
// One save of padcfg.json at a time, from the making of its settings until the file is
// written; taken before the pad lock.
std::mutex& padSaving();
std::string padNewCode();
// The address the phone server listens on: DADERURURARIZ_PAD_HOST, else every interface.
std::string padListenHost();
void padStartLocked();
void padStopLocked();
bool padHostOK(std::string_view host);
http::Handler padMux();
void padJSON(http::Response& res, int status, const nlohmann::json& value);
// The request's body through the route's limit into out; Busy when the server takes in
// too many bodies at once (answered 503 with padBusy, never read as bad input).
http::BodyRead padBody(const http::Request& req, size_t cap, std::string& out);
void padBusy(http::Response& res);
// Who a wrong code is counted for: the peer's device (http::deviceKey).
std::string padPeerKey(std::string_view remoteAddr);
// Wrong codes of one device that lock it, and of every device together that lock all,
// within ten minutes; while all are locked, the devices with a wrong code of those ten
// minutes past which no other device has one judged either.
inline constexpr size_t kPadWrongPerDevice = 10, kPadWrongInAll = 100, kPadDevicesInLock = 1024;
// Forgets every wrong code and lock-out (a new code).
void padClearLocksLocked();
// The address the paired phone talks from, and so its device ("" when none is paired).
void padSetPairedDevice(const std::string& remoteAddr);
// The phone server's connections at once, from one device and in all (the paired
// phone's device may pass the total); what one device's waiting bodies may hold.
inline constexpr size_t kPadConnsPerDevice = 8, kPadConns = 64, kPadGatheredPerDevice = 64 * 1024;
// Whether a pairing request may be judged by its code: no Origin header (a tool), or
// exactly the controller page's own origin, "http://" and the Host the request was sent
// to, on the server's port.
bool padOriginOK(const http::Request& req, int serverPort);
fs::path padDirLocked();
// Writes pad/in.xml; "" on success, else the error text.
std::string padWriteLocked(bool on);
// The text of pad/in.xml for the record as it stands (the write count already raised).
std::string padInXML(const padCtl& c, bool on);

// Inputs, vehicle state and the watchdog.
void padIn(const http::Request& req, http::Response& res);  // POST /pad/in
// Wakes the watchdog when a session opens (it sleeps while none is open).
void padWakeWatchdog();
double padNum(const nlohmann::json* value, double low, double high);
std::pair<padModState, bool> padStateLocked();
void padWatchOnce();
void padWatchdog();
}  // namespace ov::pad
