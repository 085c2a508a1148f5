/*
 * Guards the local HTTP routes for the game's phone and keeps track of when and from where it was
 * last seen. beamGuard wraps a handler and runs its checks in a fixed order: host, origin,
 * preflight, token, then the rate limit for POST. A request that passes updates the shared state
 * from beamState and goes on to the handler. That state is read and written under its mutex, and
 * the functions that change the phone's activity call bumpChanges while holding it.
 */
#include "games/beamng/api.h"
#include "base/sync.h"

#include <cstdlib>
#include <optional>
#include "base/text.h"
#include "bridge/game_watch.h"
#include "games/beamng/beam_state.h"
#include "games/beamng/services.h"
#include "games/beamng/token.h"
#include "shell/idle.h"
namespace ov::beamng {
namespace {
constexpr std::string_view kNotThisPC = "Ostrevane Vorn only answers on this PC";
constexpr auto kActiveFor = std::chrono::seconds(30);
constexpr size_t kLabelMax = 60;

BeamClock& clockRef() {
  static BeamClock c;
  return c;
}
// Measures the rate limit, which a change of the system time must not disturb; wallNow supplies
// the time of the last sighting.
std::chrono::steady_clock::time_point monoNow() {
  auto& c = clockRef();
  return c.mono ? c.mono() : std::chrono::steady_clock::now();
}
SysTime wallNow() {
  auto& c = clockRef();
  return c.wall ? c.wall() : std::chrono::system_clock::now();
}

// Printable ASCII: the label goes on to the Hub in a request header, and the pages show
// it as text, so a level named <b>Utah</b> keeps its brackets.
bool labelChar(unsigned char c) { return c >= 0x20 && c < 0x7F; }

void corsHeaders(http::Response& res, const std::string& origin) {
  res.setHeader("Access-Control-Allow-Origin", origin);
  // The allowed origin echoes the request's own, so a cache must keep answers for different
  // origins apart.
  res.setHeader("Vary", "Origin");
  res.setHeader("Access-Control-Allow-Headers", "X-OV-Token, X-OV-Level, X-OV-Vehicle, Content-Type, Range");
  res.setHeader("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  res.setHeader("Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges");
  res.setHeader("Access-Control-Max-Age", "600");
}
}  // namespace

void setBeamClock(BeamClock c) { clockRef() = std::move(c); }

int beamPortOf(int64_t configured) {
  // The range is checked on the 64-bit value before narrowing, so 70000 gives the default port and
  // not a wrapped number.
  return configured >= 1 && configured <= 65535 ? int(configured) : kDefaultBeamPort;
}

// Only loopback names with this very port pass, so a request that reaches the port under another
// host name is refused.
bool beamHostOK(std::string_view host, int port) {
  std::string name, portText;
  if (!http::splitHostPort(host, name, portText)) return false;
  if (portText != std::to_string(port)) return false;
  name = toLowerASCII(name);
  return name == "127.0.0.1" || name == "localhost" || name == "::1";
}

bool beamOriginOK(std::string_view origin) {
  // Requests without an origin, or with "null", pass this check; beamGuard still asks them for the
  // token.
  if (origin.empty() || origin == "null") return true;
  std::string o = toLowerASCII(origin);
  return o.rfind("local://", 0) == 0 || o.rfind("file://", 0) == 0;
}

bool takeBucket(std::chrono::steady_clock::time_point now) {
  auto& st = beamState();
  std::scoped_lock l(st.mu);
  // The first call starts with a full bucket.
  if (!st.bucketAt) {
    st.bucket = kBucketSize;
    st.bucketAt = now;
  }
  double secs = std::chrono::duration<double>(now - *st.bucketAt).count();
  // Time that runs backwards adds nothing, and the cap stops a long pause from saving up more than
  // one full bucket.
  if (secs > 0) st.bucket = std::min<double>(kBucketSize, st.bucket + secs * kBucketRefillPerSecond);
  st.bucketAt = now;
  // The refill is already stored, so a refusal loses nothing: 0.4 plus a refill of 0.5 is refused
  // at 0.9, and the next call continues from there.
  if (st.bucket < 1) return false;
  st.bucket -= 1;
  return true;
}

std::string beamLabel(std::string_view text) {
  std::string out;
  for (unsigned char c : text)
    if (labelChar(c)) out += char(c);
  // Trimmed after the filter, since dropped characters can leave blanks at the ends.
  out = trimSpace(out);
  // What is left is ASCII, so cutting by bytes cannot split a character. A label of 61 becomes 59
  // characters and the ellipsis.
  if (out.size() > kLabelMax) out = out.substr(0, kLabelMax - 1) + "…";
  return out;
}

void beamJSON(http::Response& res, int status, const nlohmann::json& v) {
  // Invalid UTF-8 is replaced instead of making dump throw.
  beamJSONText(res, status, v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}
void beamJSONText(http::Response& res, int status, std::string body) {
  res.status = status;
  res.setHeader("Content-Type", "application/json; charset=utf-8");
  res.setHeader("Cache-Control", "no-store");
  res.body = std::move(body);
}

void beamFail(http::Response& res, int status, std::string_view text) {
  beamJSON(res, status, {{"ok", false}, {"error", std::string(text)}});
}

http::Handler beamGuard(int port, http::Handler next) {
  return [port, next = std::move(next)](const http::Request& req, http::Response& res) {
    if (!beamHostOK(req.header("Host"), port)) {
      res.text(421, kNotThisPC);
      return;
    }
    std::string origin = req.header("Origin");
    if (!beamOriginOK(origin)) {
      beamFail(res, 403, "web pages can't use Ostrevane Vorn");
      return;
    }
    // Set before the token and rate checks, so a page can also read the 401 and 429 answers.
    if (!origin.empty()) corsHeaders(res, origin);
    res.setHeader("X-Content-Type-Options", "nosniff");
    // A browser's preflight does not carry the token header's value, so it has to be answered
    // before the token check.
    if (req.method == "OPTIONS") {
      res.status = 204;
      res.body.clear();
      return;
    }
    std::string token = req.header("X-OV-Token");
    // The query is a fallback for GET alone; a POST must send the header.
    if (token.empty() && req.method == "GET") token = req.queryValue("t");
    std::string want = beamToken();
    if (token.empty() || !sameSecret(token, want)) {
      beamFail(res, 401, "missing or wrong token");
      return;
    }
    // Comes after the token check, so requests with a wrong token do not drain the bucket.
    if (req.method == "POST" && !takeBucket(monoNow())) {
      res.setHeader("Retry-After", "1");
      beamFail(res, 429, "slow down");
      return;
    }
    shell::idleTouch();
    std::string level = req.header("X-OV-Level"), vehicle = req.header("X-OV-Vehicle");
    {
      auto& st = beamState();
      // Released before next runs, because a handler may call beamLevel or another function that
      // takes the same mutex.
      std::scoped_lock l(st.mu);
      st.seen = wallNow();
      // A request without the header keeps the level known so far.
      if (!level.empty()) st.level = beamLabel(level);
      if (!vehicle.empty()) st.vehicle = beamLabel(vehicle);
      bumpChanges();  // the status shows the phone's level, vehicle and last sighting
    }
    next(req, res);
  };
}

bool beamActive() {
  auto& st = beamState();
  auto now = wallNow();
  std::scoped_lock l(st.mu);
  // The second test allows for a wall clock set back: a sighting up to 30 seconds ahead of now
  // still counts, one further ahead does not.
  return st.seen && now - *st.seen < kActiveFor && now >= *st.seen - kActiveFor;
}

std::string beamLevel() {
  std::scoped_lock l(beamState().mu);
  return beamState().level;
}
std::string beamVehicle() {
  std::scoped_lock l(beamState().mu);
  return beamState().vehicle;
}
std::optional<SysTime> beamSeen() {
  std::scoped_lock l(beamState().mu);
  return beamState().seen;
}
// Replaces the level even with an empty one, unlike the guard, and leaves the vehicle as it was.
void setBeamSeen(std::optional<SysTime> t, std::string level) {
  std::scoped_lock l(beamState().mu);
  beamState().seen = t;
  beamState().level = std::move(level);
  bumpChanges();
}

void resetBeamActivity() {
  std::scoped_lock l(beamState().mu);
  auto& st = beamState();
  st.seen.reset();
  st.level.clear();
  st.vehicle.clear();
  st.bucket = 0;
  // With no start time the next takeBucket fills the bucket again, so the zero above does not
  // cause a refusal.
  st.bucketAt.reset();
  st.listenAddr.clear();
  st.listenError.clear();
  st.listenPort = 0;
  bumpChanges();
}

bool beamInList(const std::vector<std::string>& procs) {
  for (const auto& p : procs) {
    std::string b = bridge::baseName(p);
    if (b == "beamng.drive.x64.exe" || b == "beamng.drive.exe" || b == "beamng.x64.exe" || b == "beamng.drive.x64")
      return true;
  }
  return false;
}

// Returns whether the list was read and whether the game is in it. It is a variable, so it can be
// replaced.
std::function<std::pair<bool, bool>()> beamRunning = [] {
  try {
    return std::pair<bool, bool>{true, beamInList(bridge::SysProcs().Processes())};
  } catch (const std::exception&) {
    return std::pair<bool, bool>{false, false};
  }
};

// Drops the first half of the pair, so an unread list counts as not running.
bool beamProcessRunning() { return beamRunning().second; }

std::string beamListenAddress(int64_t configuredPort) {
  const char* env = std::getenv("DADERURURARIZ_BEAM_ADDR");
  // A value from the environment replaces host and port together and does not go through
  // beamPortOf.
  if (env && *env) return env;
  return "127.0.0.1:" + std::to_string(beamPortOf(configuredPort));
}

std::string beamListening() {
  std::scoped_lock l(beamState().mu);
  return beamState().listenAddr;
}
}  // namespace ov::beamng
