// The one authenticated Hub request and the small rules every Hub caller shares.
#include "hub/hub_request.h"
#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <openssl/rand.h>
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "shell/reply.h"
#include "bridge/game_watch.h"
#include "hub/hub_hooks.h"
#include "hub/neighbours.h"
#include "hub/services.h"
#include "hub/sync.h"
namespace ov::hub {
namespace {
constexpr std::chrono::milliseconds kRequestLimit = std::chrono::seconds(45);
// Zero means no override. Atomic because a test may set it while other threads are making
// requests.
std::atomic<int64_t> gTestLimitMs{0};

// A test aid for the program as a whole: OV_TEST_HUB_LIMIT_MS in place of the 45 s, so a
// browser test can meet a Hub that never answers. Read once, at the first request.
int64_t envLimitMs() {
  static const int64_t ms = [] {
    const char* v = std::getenv("OV_TEST_HUB_LIMIT_MS");
    // atoll gives 0 for text that is not a number and max raises negative values to 0, so either
    // one keeps the normal limit.
    return v && *v ? std::max<int64_t>(0, std::atoll(v)) : int64_t(0);
  }();
  return ms;
}

// Removes every trailing slash, not just one, so that a path beginning with "/" can be appended
// directly.
std::string trimmedNoSlash(std::string_view s) {
  std::string t = trimSpace(s);
  while (!t.empty() && t.back() == '/') t.pop_back();
  return t;
}

// JSON cannot carry NaN or infinities; the Hub gets 0 for them rather than null.
void finiteNumbers(nlohmann::json& v) {
  // Walks arrays and objects to any depth and changes values in place, so callers pass a copy.
  // Integers are left alone.
  if (v.is_number_float()) {
    if (!std::isfinite(v.get<double>())) v = 0;
  } else if (v.is_structured()) {
    for (auto& e : v) finiteNumbers(e);
  }
}

}  // namespace

// What the pages say about a request that got no usable reply.
std::string hubNoReplyText(const std::string& base, const http::FetchError& e) {
  const std::string at = "The Hub at " + base;
  using F = http::FetchFault;
  // There is no default branch: NotAllowed and Other leave the switch and get the general sentence
  // at the end.
  switch (e.fault) {
    case F::Resolve:
    case F::Connect:
      return at + " can't be reached";
    case F::Timeout:
      return at + " didn't answer in time";
    case F::Certificate:
      return at + " answered with a certificate this PC doesn't trust";
    case F::Secure:
      return at + " couldn't set up a secure connection with this PC";
    case F::Redirect:
      return at + " sent the request on to an address Ostrevane Vorn doesn't follow";
    case F::TooManyRedirects:
      return at + " kept sending the request on to other addresses (too many redirects)";
    case F::NoAnswer:
      return at + " closed the connection before it answered";
    case F::BadAnswer:
      return at + " gave an answer this PC can't read";
    case F::TooLarge:
      return at + " sent an answer too large to read";
    case F::BadAddress:
      return "The Hub address " + base + " isn't a web address (it starts with https://)";
    case F::NotAllowed:
    case F::Other:
      break;
  }
  return at + " didn't give a usable answer";
}

void throwHubNoReply(const std::string& base, const http::FetchError& e) {
  using F = http::FetchFault;
  // These three faults become HubUnreachable and the others HubNoReply. Both paths throw, and
  // hubDoRaw relies on that: after its catch block it reads the result as a real reply.
  if (e.fault == F::Resolve || e.fault == F::Connect || e.fault == F::Timeout)
    throw HubUnreachable(hubNoReplyText(base, e), e.what(), e.plain);
  throw HubNoReply(hubNoReplyText(base, e), e.what(), e.plain);
}

void throwHubUnreadable(const std::string& base, const std::string& words) {
  // The FetchError is built only to pick the matching sentence; the technical words travel
  // separately.
  throw HubNoReply(hubNoReplyText(base, http::FetchError(http::FetchFault::BadAnswer, "")), words, "");
}

void throwHubTooLarge(const std::string& base, std::string_view path, size_t cap) {
  // A cap that is a whole number of MiB is shown that way, so 8388608 gives "8 MiB". Others are
  // shown in KiB, rounded down: 1572864 gives "1536 KiB".
  const std::string words = "reply of " + std::string(path) + " is larger than " +
                            (cap % (1u << 20) == 0 ? std::to_string(cap >> 20) + " MiB" : std::to_string(cap >> 10) + " KiB");
  throw HubNoReply(hubNoReplyText(base, http::FetchError(http::FetchFault::TooLarge, "")), words, "");
}

namespace {

// A value for a quoted multipart header parameter: no line breaks, no quotes.
std::string headerParam(std::string_view s) {
  // A raw quote or line break would end the parameter or the header early. The text a"b becomes
  // a%22b, and a CR LF pair becomes two spaces.
  std::string out;
  for (char c : s) {
    if (c == '"') out += "%22";
    else if (c == '\r' || c == '\n') out += ' ';
    else out += c;
  }
  return out;
}
}  // namespace

std::string hubURL(const Config& c) { return trimmedNoSlash(c.HubURL); }

// Lowers the scheme and host but keeps the case of the path, which may matter to the server: host
// Hub with path /Api/ becomes hub and /Api. Without "://" the text is only trimmed. Ports are
// compared as written, so an explicit default port counts as a different Hub.
std::string normHub(std::string_view addr) {
  std::string s = trimmedNoSlash(addr);
  auto sep = s.find("://");
  if (sep == std::string::npos) return s;
  auto hostEnd = s.find('/', sep + 3);
  if (hostEnd == std::string::npos) hostEnd = s.size();
  return toLowerASCII(s.substr(0, hostEnd)) + s.substr(hostEnd);
}

bool sameHub(std::string_view a, std::string_view b) { return normHub(a) == normHub(b); }

// True for https, and for plain http when the host is this machine. hubToken depends on this
// answer, so anything that can't be parsed counts as not secure.
bool hubSecure(std::string_view addr) {
  std::string s = trimmedNoSlash(addr);
  auto sep = s.find("://");
  if (sep == std::string::npos) return false;
  std::string scheme = toLowerASCII(s.substr(0, sep));
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  // The authority ends at the first slash, question mark or hash. If none is found the count is
  // very large and substr stops at the end of the text.
  std::string auth = s.substr(sep + 3, s.find_first_of("/?#", sep + 3) - (sep + 3));
  // In localhost:1@other the host is other; without this cut it would be taken for localhost.
  if (auto at = auth.rfind('@'); at != std::string::npos) auth = auth.substr(at + 1);  // user info is not the host
  std::string host;
  // An IPv6 address contains colons itself, so it is read up to the bracket; splitting at the
  // first colon would leave nothing of ::1.
  if (auth.starts_with("[")) {
    auto end = auth.find(']');
    if (end == std::string::npos) return false;
    host = auth.substr(1, end - 1);
  } else {
    host = auth.substr(0, auth.find(':'));
  }
  host = toLowerASCII(host);
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as four plain decimal numbers.
  int parts = 0, value = -1;
  bool first127 = false;
  // Runs one step past the end so that the last number is closed by the same code as the others. A
  // value of -1 means no digit yet, which refuses an empty part as in 127..1.
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (value < 0 || value > 255) return false;
      if (parts == 0) first127 = value == 127;
      ++parts;
      value = -1;
    } else if (host[i] >= '0' && host[i] <= '9') {
      // Checked before multiplying, so value stays at 2559 or below and a long row of digits can't
      // overflow it.
      if (value > 255) return false;
      value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
    } else {
      return false;
    }
  }
  return parts == 4 && first127;
}

std::string plainHubNote(const Config& c) {
  std::string url = hubURL(c);
  return !url.empty() && !hubSecure(url) ? std::string(kPlainHub) : "";
}

// Returns the token only if one is stored, the address passes hubSecure and the token was issued
// for this same Hub. After a change of Hub address the result is empty, so the old token stays
// unused.
std::string hubToken(const Config& c) {
  if (c.HubToken.empty() || c.HubFor.empty()) return "";
  if (!hubSecure(hubURL(c))) return "";
  return sameHub(c.HubFor, hubURL(c)) ? c.HubToken : "";
}

bool b3SignedIn(const Config& c) { return !hubURL(c).empty() && !hubToken(c).empty(); }

// The first source with an answer wins: the game named in the config, then the game watch, then
// the registered hooks in their order. Two empty strings mean that nothing is being played.
std::pair<std::string, std::string> playingNow(const Config& c) {
  if (!c.ClientGame.empty()) return {c.ClientGame, c.ClientLevel};
  // The game watch's last reading (every 4 s), not a fresh process scan: a scan on
  // every Hub request cost more than the rest of the request on a busy machine.
  if (auto [works, running] = bridge::gameWatcher().state(); works && running) return {"fs25", ""};
  for (const auto& other : hubHooks().playingNow)
    if (auto p = other(); !p.first.empty()) return p;
  return {};
}

HubHooks& hubHooks() {
  // Built on first use, so other units can register hooks during start-up whatever the order of
  // static initialisation. There is no lock around later changes.
  static HubHooks h;
  return h;
}

std::vector<std::pair<std::string, std::string>> gameHeaders(const Config& c) {
  auto [game, level] = playingNow(c);
  FarmPlay fs = hubHooks().farmPlay ? hubHooks().farmPlay() : FarmPlay{};
  std::vector<std::pair<std::string, std::string>> h;
  // Fresh farm data fills in the game when no other source named one. For a different game it is
  // ignored, so its map and server are not reported under the wrong name.
  if (game.empty() && fs.fresh) game = "fs25";
  if (game == "fs25" && fs.fresh) {
    // A level that is already known wins over the farm's map.
    if (level.empty()) level = fs.map;
    if (!fs.server.empty()) h.emplace_back("X-OV-Server", fs.server);
  }
  if (!game.empty()) {
    h.emplace_back("X-OV-Game", game);
    if (!level.empty()) h.emplace_back("X-OV-Level", level);
  }
  return h;
}

std::string hubUnreachableText(const Config& c) {
  return hubNoReplyText(hubURL(c), http::FetchError(http::FetchFault::Connect, ""));
}

// An empty result tells the caller that the error is not a connection failure and has no headline.
std::string hubAwayText(const std::exception& e) {
  auto* away = dynamic_cast<const AwayErr*>(&e);
  return away ? away->headline() : "";
}

std::string hubAwayDetail(const std::exception& e) {
  auto* away = dynamic_cast<const AwayErr*>(&e);
  return away ? away->detail() : "";
}

bool hubSaidMissing(const std::exception& e, std::initializer_list<std::string_view> words) {
  if (auto* refused = dynamic_cast<const HubResponseError*>(&e); refused && refused->status == 404) return true;
  // Must come before the text search: the words of a failed connection may contain 404 by chance,
  // for instance within the Hub's address, and that says nothing about the item.
  if (dynamic_cast<const AwayErr*>(&e)) return false;
  const std::string_view said = e.what();
  // Some errors carry the status only in their text, such as "picture: 404".
  if (said.find("404") != said.npos) return true;
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return said.find(w) != said.npos; });
}

std::string hubLogText(const std::exception& e) {
  auto* away = dynamic_cast<const AwayErr*>(&e);
  if (!away) return e.what();
  // The log keeps the connection's own words, not the page's plain ones.
  if (!away->detail().empty()) return away->headline() + ". What the connection said: " + e.what();
  return away->headline() + " (" + e.what() + ")";
}

nlohmann::json hubErrReply(const std::exception& e) {
  if (dynamic_cast<const AwayErr*>(&e)) return shell::sgErr(e);
  return shell::sgErr(BadErr(e.what()));
}

// Builds the request from the config, sends it and returns the decoded body of a reply below 300;
// every other outcome throws. path must begin with "/", as the base has no trailing slash.
std::string hubDoRaw(const Config& c, std::string_view method, std::string_view path, const Body& body,
                     size_t maxReply) {
  std::string base = hubURL(c);
  if (base.empty()) throw Error("no server set");
  http::FetchOptions opt;
  opt.method = std::string(method);
  // A limit set by a test comes first, then the environment, then the normal 45 seconds.
  const int64_t testLimit = gTestLimitMs.load() > 0 ? gTestLimitMs.load() : envLimitMs();
  opt.timeout = testLimit > 0 ? std::chrono::milliseconds(testLimit) : kRequestLimit;
  opt.maxBody = maxReply;
  opt.decompress = true;  // the client asks for and decodes compressed replies; the cap counts decoded bytes
  std::string ct;
  // The body's type decides the content type. RawBody sends its bytes without one, and a type not
  // named here sends neither body nor content type.
  std::visit(
      [&](const auto& b) {
        using T = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<T, JsonBody>) {
          opt.body = b.buf;
          ct = "application/json";
        } else if constexpr (std::is_same_v<T, MultipartBody>) {
          opt.body = b.buf;
          ct = b.ct;
        } else if constexpr (std::is_same_v<T, RawBody>) {
          opt.body = b.buf;
        } else if constexpr (std::is_same_v<T, nlohmann::json>) {
          nlohmann::json v = b;
          finiteNumbers(v);
          // Invalid UTF-8 is replaced instead of making dump throw, so a damaged name does not
          // stop the request.
          opt.body = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          ct = "application/json";
        }
      },
      body);
  if (!ct.empty()) opt.headers.emplace_back("Content-Type", ct);
  if (c.comparePosts) opt.headers.emplace_back("X-Ostrevane-Compare", "1");
  for (auto& h : gameHeaders(c)) opt.headers.push_back(h);
  // Only to the Hub that issued it; the client also drops it on a redirect elsewhere.
  if (auto tok = hubToken(c); !tok.empty()) opt.headers.emplace_back("Authorization", "Bearer " + tok);
  http::FetchResult res;
  try {
    res = http::fetch(base + std::string(path), opt);
  } catch (const http::FetchError& e) {
    throwHubNoReply(base, e);
  }
  if (res.status < 300) {
    // A cut answer is never read as if it were whole.
    if (res.truncated) throwHubTooLarge(base, path, maxReply);
    return std::move(res.body);
  }
  std::string msg;
  // A reply that is not a JSON object leaves msg empty and falls through to the status text.
  auto v = parseJSON(res.body);
  if (v.is_object()) readJSON(v, "error", msg);
  // The Hub's own words win even for a server error: a 503 with an error text throws
  // HubResponseError, a 503 with an HTML page throws HubServerError, and a 403 without text gives
  // "server said 403".
  if (!msg.empty()) throw HubResponseError(int(res.status), msg);
  msg = "server said " + std::to_string(res.status);
  // The Hub (or what stands in front of it) failed, and said nothing a user could act on.
  if (res.status >= 500)
    throw HubServerError(int(res.status), "The Hub at " + base + " answered with an error (" + std::to_string(res.status) + ")",
                         msg);
  throw HubResponseError(int(res.status), msg);
}

void hubDo(const Config& c, std::string_view method, std::string_view path, const Body& body, nlohmann::json* result,
           size_t maxReply) {
  std::string reply = hubDoRaw(c, method, path, body, maxReply);
  // A null result means the caller does not want the reply. With an empty reply *result keeps its
  // old value, so callers should set it beforehand. It is also left alone when the reply can't be
  // parsed.
  if (result && !reply.empty()) {
    std::string err;
    auto v = parseJSON(reply, &err);
    if (v.is_discarded()) throwHubUnreadable(hubURL(c), "decode reply of " + std::string(path) + ": " + err);
    *result = std::move(v);
  }
}

namespace testing {
// Zero or a negative limit removes the override, as hubDoRaw tests for a value above 0.
void requestLimit(std::chrono::milliseconds limit) { gTestLimitMs = limit.count(); }
}  // namespace testing

bool hubFeature(std::string_view name) {
  auto& s = hubStatusRecord();
  std::scoped_lock l(s.mu);
  // After a failed sync, or before the first one, every feature counts as off, even if the record
  // still lists it. hubFeatureRaw leaves out this test and reports the listed value.
  if (!s.error.empty() || s.lastSync == std::chrono::system_clock::time_point{}) return false;
  auto it = s.features.find(std::string(name));
  return it != s.features.end() && it->second;
}

bool hubFeatureRaw(std::string_view name) {
  auto& s = hubStatusRecord();
  std::scoped_lock l(s.mu);
  auto it = s.features.find(std::string(name));
  return it != s.features.end() && it->second;
}

MultipartBody uploadForm(const std::map<std::string, std::string>& fields,
                         const std::map<std::string, std::vector<UpPic>>& pictures) {
  unsigned char rnd[16];
  // The 16 random bytes become a boundary of 32 hex digits. The contents are not searched for it;
  // its randomness is what keeps it from turning up inside a picture.
  if (RAND_bytes(rnd, sizeof rnd) != 1) throw Error("no random bytes for the upload");
  static const char* hex = "0123456789abcdef";
  std::string boundary;
  for (unsigned char b : rnd) {
    boundary += hex[b >> 4];
    boundary += hex[b & 15];
  }
  std::string buf;
  for (auto& [name, value] : fields) {
    buf += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + headerParam(name) + "\"\r\n\r\n";
    buf += value;
    buf += "\r\n";
  }
  for (auto& [name, list] : pictures) {
    for (auto& p : list) {
      // Throws if the picture can't be found, so the whole form fails instead of being sent with a
      // picture missing.
      std::string bytes = readPicture(p.path, p.crop);
      // Only the bare name is sent, without its folders: a/b.jpg becomes b.png.
      std::string file = std::filesystem::path(p.path).stem().string() + ".png";
      buf += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + headerParam(name) + "\"; filename=\"" +
             headerParam(file) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
      buf += bytes;
      buf += "\r\n";
    }
  }
  // The two dashes after the boundary mark the end of the form; without them the receiver would
  // expect another part.
  buf += "--" + boundary + "--\r\n";
  return {std::move(buf), "multipart/form-data; boundary=" + boundary};
}
}  // namespace ov::hub
