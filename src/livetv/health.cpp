// Guarded fetching of stream addresses and the channel health check.
#include "livetv/health.h"

#include <map>
#include <mutex>

#include "base/error.h"
#include "base/text.h"
#include "browser/policy.h"
#include "livetv/loader.h"
namespace ov::livetv {
namespace {
constexpr auto kFresh = std::chrono::seconds(900);
constexpr size_t kPruneAbove = 3000;
// Streams after the fourth are not tried, so a channel whose fifth stream alone works is reported
// offline.
constexpr int kProbeStreams = 4;
// Shared by all fetches of one probe, not given to each. A check of four dead streams can
// therefore take about 48 seconds.
constexpr auto kProbeLimit = std::chrono::seconds(12);
// Enough for a master playlist, the media playlist it names and the first segment of that.
constexpr int kProbeFetches = 3;
// Must match the range ltvProbe asks for: bytes 0 to 262143 are 262144 bytes.
constexpr size_t kProbeRead = 262144;
constexpr std::string_view kDefaultUA =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 "
    "Safari/537.36 Edg/124.0";

struct HealthTable {
  std::mutex mu;
  // The transparent comparison lets ltvHealthGet look up a string_view without building a string.
  std::map<std::string, ltvHealth, std::less<>> recs;
};
HealthTable& healthTable() {
  static HealthTable t;
  return t;
}

// Inclusive: a record exactly 900 seconds old still counts.
bool fresh(const ltvHealth& h, std::chrono::system_clock::time_point now) { return now - h.At <= kFresh; }

std::string_view trimBOM(std::string_view s) {
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  return s;
}
}  // namespace

bool ltvIPOK(std::string_view ip, bool allowPrivate) {
  return http::peerAllowed(ip, allowPrivate ? http::Reach::Private : http::Reach::Public);
}

http::FetchOptions ltvSafeClient(bool allowPrivate) {
  http::FetchOptions o;
  o.reach = allowPrivate ? http::Reach::Private : http::Reach::Public;
  o.maxRedirects = 4;
  o.connectTimeout = std::chrono::seconds(10);
  o.startTimeout = std::chrono::seconds(15);  // the answer's head and first bytes
  o.timeout = std::chrono::milliseconds(0);   // a relayed live stream has no end
  return o;
}

// Reach, redirects, connection time-out, User-Agent and headers are set here whatever the caller
// put in `opt`. The overall time-out and the body limit stay the caller's, and the start time-out
// is filled in only when it is zero.
http::FetchResult ltvGet(const std::string& address, bool allowPrivate, std::string_view range,
                         const ltvStream& s, http::FetchOptions opt) {
  const std::string low = toLowerASCII(trimSpace(address).substr(0, 8));
  if (browser::fwHost(address).empty() || !(low.rfind("http://", 0) == 0 || low.rfind("https://", 0) == 0))
    throw Error("bad address");
  const http::FetchOptions safe = ltvSafeClient(allowPrivate);
  opt.method = "GET";
  opt.reach = safe.reach;
  opt.maxRedirects = safe.maxRedirects;
  opt.connectTimeout = safe.connectTimeout;
  if (opt.startTimeout.count() == 0) opt.startTimeout = safe.startTimeout;
  opt.userAgent = s.UA.empty() ? std::string(kDefaultUA) : s.UA;
  // Headers the caller set are dropped; only the Referer and the Range below are sent from here.
  opt.headers.clear();
  if (!s.Referrer.empty()) opt.headers.emplace_back("Referer", s.Referrer);
  if (!range.empty()) opt.headers.emplace_back("Range", std::string(range));
  try {
    return http::fetch(trimSpace(address), opt);
  } catch (const std::exception&) {
    throw Error("can't be reached");
  }
}

std::string ltvHealthOf(std::string_view key) {
  auto [h, ok] = ltvHealthGet(key);
  return ok ? h.State : "";
}

// A stale record is still returned, with false beside it, so callers must look at the flag before
// they use the state.
std::pair<ltvHealth, bool> ltvHealthGet(std::string_view key) {
  const auto now = ltvNow();
  auto& t = healthTable();
  std::scoped_lock l(t.mu);
  auto it = t.recs.find(key);
  if (it == t.recs.end()) return {{}, false};
  return {it->second, fresh(it->second, now)};
}

void ltvHealthSet(std::string_view key, std::string_view state, int stream) {
  const auto now = ltvNow();
  auto& t = healthTable();
  std::scoped_lock l(t.mu);
  t.recs[std::string(key)] = ltvHealth{std::string(state), stream, now};
  // Runs after the insert, and the new record is fresh, so it survives. Records that are still
  // fresh are kept even when the table stays above 3000.
  if (t.recs.size() > kPruneAbove) std::erase_if(t.recs, [&](const auto& kv) { return !fresh(kv.second, now); });
}

void ltvHealthResetForTest() {
  auto& t = healthTable();
  std::scoped_lock l(t.mu);
  t.recs.clear();
}

// The body is believed first, since a playlist may come with any content type. The type test
// catches both "application/vnd.apple.mpegurl" and "audio/x-mpegurl".
bool ltvIsPlaylist(std::string_view body, std::string_view contentType) {
  if (trimSpace(trimBOM(body)).rfind("#EXTM3U", 0) == 0) return true;
  return toLowerASCII(contentType).find("mpegurl") != std::string::npos;
}

// For "#EXTM3U", "#EXTINF:6," and "seg1.ts" on three lines the result is "seg1.ts", as blank lines
// and lines starting with "#" are skipped. The address is returned as written and may be relative.
std::string ltvFirstURI(std::string_view body) {
  body = trimBOM(body);  // else a playlist the test above took would have its header for an address
  while (!body.empty()) {
    const size_t nl = body.find('\n');
    const std::string t = trimSpace(body.substr(0, nl));
    if (!t.empty() && t[0] != '#') return t;
    if (nl == std::string_view::npos) break;
    body.remove_prefix(nl + 1);
  }
  return "";
}

// Follows playlists down to something that isn't one. Each round either decides or replaces
// `address` with the playlist's first entry; a third playlist in a row counts as not live.
bool ltvProbe(const ltvStream& s, bool own) {
  const auto deadline = std::chrono::steady_clock::now() + kProbeLimit;
  std::string address = s.URL;
  for (int n = 0; n < kProbeFetches; ++n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    http::FetchOptions o;
    o.timeout = left;
    o.maxBody = kProbeRead;
    http::FetchResult r;
    try {
      r = ltvGet(address, own, "bytes=0-262143", s, o);
    } catch (const std::exception&) {
      return false;
    }
    // A server may ignore the range and answer 200 instead of 206.
    if (r.status != 200 && r.status != 206) return false;
    auto ct = r.headers.find("Content-Type");
    const std::string type = ct == r.headers.end() ? "" : ct->second;
    // An HTML page sent with status 200 is usually an error or login page, so it isn't media. A
    // missing content type passes as long as there is a body.
    if (!ltvIsPlaylist(r.body, type)) return !r.body.empty() && toLowerASCII(type).rfind("text/html", 0) != 0;
    const std::string next = ltvFirstURI(r.body);
    if (next.empty()) return false;
    try {
      // Entries are resolved against the address in the answer, not the one asked for, because a
      // redirect may have moved the playlist.
      address = http::resolveURL(r.url, next);
    } catch (const std::exception&) {
      return false;
    }
    if (!own && toLowerASCII(address.substr(0, 8)) != "https://") return false;
  }
  return false;
}

ltvCheckResult ltvCheck(const ltvChannel& c) {
  // A fresh "checking" isn't a result, so a second caller during a check probes for itself instead
  // of waiting.
  if (auto [h, ok] = ltvHealthGet(c.Key); ok && h.State != "checking") return {h.State, h.Stream};
  // Lets ltvHealthOf report the check while it runs. The table isn't locked during the probes, so
  // other channels can be read and set meanwhile.
  ltvHealthSet(c.Key, "checking", 0);
  for (int i = 0; i < int(c.Streams.size()) && i < kProbeStreams; ++i) {
    if (ltvProbe(c.Streams[i], c.Mine)) {
      ltvHealthSet(c.Key, "live", i);
      return {"live", i};
    }
  }
  // Also reached at once by a channel without streams.
  ltvHealthSet(c.Key, "offline", -1);
  return {"offline", -1};
}
}  // namespace ov::livetv
