// Outgoing HTTP over libcurl. Redirects are followed here, not by curl, so that the
// credential headers can be dropped when a redirect leaves the origin.
#include "base/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/x509_vfy.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "base/error.h"

namespace ov::http {
namespace {

using Clock = std::chrono::steady_clock;

char lowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lowerASCII(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Connections kept open in the shared cache, busy and idle together.
constexpr long kMaxKeptConnections = 64;

// One connection cache and DNS cache for the whole process, so that calls to the same
// host reuse their connection.
struct Shared {
  CURLSH* sh = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  Shared() {
    curl_global_init(CURL_GLOBAL_ALL);
    sh = curl_share_init();
    if (!sh) return;
    curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(sh, CURLSHOPT_USERDATA, this);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // Never torn down: easy handles of other threads may still be in use at exit.

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[data < CURL_LOCK_DATA_LAST ? data : 0].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[data < CURL_LOCK_DATA_LAST ? data : 0].unlock();
  }
};

Shared& shared() {
  static Shared* s = new Shared();
  return *s;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* p = nullptr;
  if (curl_url_get(u, part, &p, flags) != CURLUE_OK || !p) return "";
  std::string s(p);
  curl_free(p);
  return s;
}

// The address as shown in errors: without any user name or password in it.
std::string shownURL(CURLU* u) {
  Url c(curl_url_dup(u));
  if (!c) return "";
  curl_url_set(c.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(c.get(), CURLUPART_PASSWORD, nullptr, 0);
  return urlPart(c.get(), CURLUPART_URL);
}

void checkScheme(CURLU* u, FetchFault fault) {
  std::string scheme = lower(urlPart(u, CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https") throw FetchError(fault, "unsupported address scheme \"" + scheme + "\"");
}

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

Origin originOf(CURLU* u) {
  return {lower(urlPart(u, CURLUPART_SCHEME)), lower(urlPart(u, CURLUPART_HOST)),
          urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

std::string methodTitle(const std::string& m) {
  // "Get", "Post": the form errors of the Go-style callers expect
  if (m.empty()) return m;
  std::string out = lower(m);
  out[0] = char(out[0] - 'a' + 'A');
  return out;
}

// curl's URL API gives an empty query back without its "?" ("/board?" becomes "/board");
// the target goes out as the caller (or the redirect) wrote it.
std::string withEmptyQuery(std::string address, std::string_view given) {
  given = given.substr(0, given.find('#'));
  if (given.empty() || given.find('?') != given.size() - 1) return address;
  const size_t hash = address.find('#');
  if (std::string_view(address).substr(0, hash).find('?') != std::string_view::npos) return address;
  address.insert(hash == std::string::npos ? address.size() : hash, "?");
  return address;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one hop of the transfer, seen by curl's callbacks.
struct Hop {
  const FetchOptions* opt = nullptr;
  FetchResult* result = nullptr;
  bool followRedirects = false;
  long status = 0;
  Headers headers;
  std::string location;
  bool headDone = false;
  bool discard = false;  // a redirect's body, which nobody reads
  bool tooLarge = false;
  bool aborted = false;  // stopped on purpose: cut at the cap or by onData
  size_t bodyBytes = 0;
  Clock::time_point started{};
  Clock::time_point lastData{};  // last body piece handed on, or the start
  bool gotData = false;
  bool timedOut = false;
  std::string refused;  // the first peer address the guard refused
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* h = static_cast<Hop*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // a new response head (after a 100 Continue, for example): start over
    h->headers.clear();
    h->location.clear();
    h->headDone = false;
    h->status = 0;
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      long st = 0;
      for (size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) st = st * 10 + (line[i] - '0');
      h->status = st;
    }
    return size * n;
  }
  std::string_view t = trim(line);
  if (t.empty()) {
    h->headDone = true;
    h->discard = h->followRedirects && isRedirect(h->status) && !h->location.empty();
    if (!h->discard && h->status >= 200 && h->opt->onHead && !h->opt->onHead(h->status, h->headers)) {
      h->aborted = true;
      return 0;
    }
    return size * n;
  }
  size_t colon = t.find(':');
  if (colon != std::string_view::npos) {
    std::string name(trim(t.substr(0, colon)));
    std::string value(trim(t.substr(colon + 1)));
    if (iequals(name, "Location")) h->location = value;
    h->headers.emplace(std::move(name), std::move(value));
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* h = static_cast<Hop*>(user);
  size_t len = size * n;
  if (h->discard) return len;
  const FetchOptions& o = *h->opt;
  size_t keep = len;
  if (h->bodyBytes + len > o.maxBody) {
    if (o.failOverMax) {
      h->tooLarge = true;
      return CURL_WRITEFUNC_ERROR;
    }
    keep = o.maxBody - h->bodyBytes;
  }
  std::string_view piece(data, keep);
  if (o.onData) {
    if (keep && !o.onData(piece)) {
      h->aborted = true;
      h->result->truncated = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    h->result->body.append(piece);
  }
  h->bodyBytes += keep;
  h->gotData = true;
  h->lastData = Clock::now();  // after onData: time it spent (a speed cap's pause) is not a stall
  if (keep < len) {
    // cut at the cap: stop the transfer instead of reading what we would throw away
    h->aborted = true;
    h->result->truncated = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return len;
}

int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* h = static_cast<Hop*>(user);
  const auto now = Clock::now();
  if ((!h->gotData && h->opt->startTimeout.count() > 0 && now - h->started > h->opt->startTimeout) ||
      (h->gotData && h->opt->idleTimeout.count() > 0 && now - h->lastData > h->opt->idleTimeout)) {
    h->timedOut = true;
    return 1;
  }
  if (h->opt->stopIf && h->opt->stopIf()) {
    h->aborted = true;
    return 1;
  }
  if (h->opt->onProgress && h->headDone && !h->discard) h->opt->onProgress(int64_t(dlnow), int64_t(dltotal));
  return 0;
}

FetchFault faultOf(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FetchFault::Resolve;
    case CURLE_COULDNT_CONNECT:
      return FetchFault::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return FetchFault::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
      return FetchFault::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return FetchFault::Secure;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return FetchFault::NoAnswer;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP3:
    // The scheme of every address was checked before curl saw it: this is curl's word for
    // an answer in no HTTP it speaks ("Received HTTP/0.9 when not allowed").
    case CURLE_UNSUPPORTED_PROTOCOL:
      return FetchFault::BadAnswer;
    case CURLE_URL_MALFORMAT:
      return FetchFault::BadAddress;
    default:
      return FetchFault::Other;
  }
}

// The first letter of curl's sentence in lower case ("failed to connect …"), as the
// program's errors are; a first word of more than one capital ("SSL certificate …",
// "OpenSSL/3.0 …") is a name and stays as it is.
void lowerFirstWord(std::string& s) {
  const size_t end = std::min(s.find_first_of(" /:"), s.size());
  const bool name = std::any_of(s.begin() + (end > 0 ? 1 : 0), s.begin() + end, [](char ch) { return ch >= 'A' && ch <= 'Z'; });
  if (!s.empty() && !name) s[0] = lowerASCII(s[0]);
}

// Words that callers look for in transport errors.
std::string transportError(CURLcode rc, CURL* c, const char* errbuf, CURLU* u) {
  std::string detail = errbuf[0] ? std::string(trim(errbuf)) : curl_easy_strerror(rc);
  lowerFirstWord(detail);
  long osErr = 0;
  curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErr);
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      detail = "lookup " + urlPart(u, CURLUPART_HOST) + ": no such host";
      break;
    case CURLE_COULDNT_CONNECT:
      if (osErr == ECONNREFUSED) detail += " (connection refused)";
      break;
    default:
      break;
  }
  return detail;
}

// A proxy from the environment is used as usual, but never for this PC itself (the
// program talks to its own server and to local game APIs).
const std::string& noProxy() {
  static const std::string list = [] {
    std::string s;
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
      const char* v = std::getenv(name);
      if (v && *v) {
        s = v;
        break;
      }
    }
    if (s == "*") return s;
    if (!s.empty()) s += ',';
    return s + "localhost,127.0.0.1,::1";
  }();
  return list;
}

// What an address is, for the peer test.
enum class Kind { Bad, Public, Private, Loopback, LinkLocal, Unspecified, Multicast };

struct IP {
  bool v4 = false;
  uint32_t a4 = 0;  // host order
  unsigned char a6[16] = {};
  bool operator==(const IP& o) const { return v4 == o.v4 && (v4 ? a4 == o.a4 : std::memcmp(a6, o.a6, 16) == 0); }
};

std::optional<IP> parseIP(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (size_t pct = text.find('%'); pct != std::string_view::npos) text = text.substr(0, pct);  // zone of a link-local address
  if (text.empty() || text.size() > 64) return std::nullopt;
  const std::string s(text);
  IP ip;
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
    ip.v4 = true;
    ip.a4 = ntohl(a4.s_addr);
    return ip;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) != 1) return std::nullopt;
  std::memcpy(ip.a6, a6.s6_addr, 16);
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(ip.a6, mapped, 12) == 0) {
    ip.v4 = true;
    ip.a4 = uint32_t(ip.a6[12]) << 24 | uint32_t(ip.a6[13]) << 16 | uint32_t(ip.a6[14]) << 8 | ip.a6[15];
  }
  return ip;
}

std::optional<IP> ipOf(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  } else {
    return std::nullopt;
  }
  return parseIP(buf);
}

Kind kindOf(const IP& ip) {
  if (ip.v4) {
    const uint32_t a = ip.a4;
    auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    if (in(0x00000000, 8)) return Kind::Unspecified;  // "this network", 0.0.0.0 among it
    if (in(0x7f000000, 8)) return Kind::Loopback;
    if (in(0xa9fe0000, 16)) return Kind::LinkLocal;
    if (in(0xe0000000, 4) || a == 0xffffffff) return Kind::Multicast;  // and the broadcast address
    if (in(0x0a000000, 8) || in(0xac100000, 12) || in(0xc0a80000, 16) || in(0x64400000, 10)) return Kind::Private;
    return Kind::Public;
  }
  const unsigned char* b = ip.a6;
  static const unsigned char zero[16] = {};
  if (std::memcmp(b, zero, 15) == 0 && b[15] == 0) return Kind::Unspecified;
  if (std::memcmp(b, zero, 15) == 0 && b[15] == 1) return Kind::Loopback;
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return Kind::LinkLocal;
  if (b[0] == 0xff) return Kind::Multicast;
  if ((b[0] & 0xfe) == 0xfc) return Kind::Private;
  return Kind::Public;
}

bool kindAllowed(Kind k, Reach reach) {
  switch (reach) {
    case Reach::Any:
      return true;
    case Reach::Public:
      return k == Kind::Public;
    case Reach::Private:
      return k == Kind::Public || k == Kind::Private;
    case Reach::Local:
      return k == Kind::Public || k == Kind::Private || k == Kind::Loopback || k == Kind::LinkLocal;
  }
  return false;
}

std::mutex& ownMu() {
  static std::mutex m;
  return m;
}
std::function<std::vector<std::string>()>& ownList() {
  static std::function<std::vector<std::string>()> f;
  return f;
}

// Whether ip is one of this PC's own addresses.
bool ownAddress(const IP& ip) {
  {
    std::scoped_lock l(ownMu());
    if (auto& f = ownList()) {
      for (const auto& a : f())
        if (auto own = parseIP(a); own && *own == ip) return true;
      return false;
    }
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next)
    if (i->ifa_addr)
      if (auto a = ipOf(i->ifa_addr)) found = *a == ip;
  freeifaddrs(list);
  return found;
}

bool isSelf(const IP& ip, int port, std::string_view self) {
  size_t colon = self.rfind(':');
  if (colon == std::string_view::npos) return false;
  int selfPort = 0;
  for (char ch : self.substr(colon + 1)) {
    if (ch < '0' || ch > '9' || selfPort > 65535) return false;
    selfPort = selfPort * 10 + (ch - '0');
  }
  if (selfPort != port) return false;
  std::string_view host = self.substr(0, colon);
  const Kind k = kindOf(ip);
  if (k == Kind::Loopback) return true;  // a loopback listener is reached through every loopback address
  if (host.empty()) return ownAddress(ip);  // ":port" listens on every address
  auto h = parseIP(host);
  if (!h) return false;  // a name ("localhost"): only its loopback form, tested above
  if (*h == ip) return true;
  return kindOf(*h) == Kind::Unspecified && ownAddress(ip);
}

std::string shownIP(const IP& ip);

std::mutex& seenAsMu() {
  static std::mutex m;
  return m;
}
std::function<std::string(std::string_view, int)>& seenAs() {
  static std::function<std::string(std::string_view, int)> f;
  return f;
}

std::vector<std::string>& connectToList() {
  static std::vector<std::string> v;
  return v;
}

// The rules that never include this PC, whatever range its addresses are in.
bool notThisPC(Reach reach) { return reach == Reach::Public || reach == Reach::Private; }

bool allowedPeer(const IP& real, int port, Reach reach, std::string_view self) {
  IP ip = real;
  {
    std::scoped_lock l(seenAsMu());
    if (auto& f = seenAs(); f && reach != Reach::Any) {
      if (auto as = parseIP(f(shownIP(real), port))) ip = *as;
    }
  }
  if (!kindAllowed(kindOf(ip), reach)) return false;
  // A public-range or local-network address can still be this PC's own (its first
  // interface, a global IPv6 address): neither rule includes this PC.
  if (notThisPC(reach) && ownAddress(ip)) return false;
  return !(reach == Reach::Local && isSelf(ip, port, self));
}

std::string shownIP(const IP& ip) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (ip.v4) {
    in_addr a{htonl(ip.a4)};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
  } else {
    inet_ntop(AF_INET6, ip.a6, buf, sizeof buf);
  }
  return buf;
}

// The peer test at socket opening: a refused address gets no socket, so not even a
// connection attempt reaches it; curl moves on to the next address of the name.
curl_socket_t openGuarded(void* user, curlsocktype purpose, curl_sockaddr* addr) {
  auto* h = static_cast<Hop*>(user);
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  auto ip = ipOf(&addr->addr);
  int port = 0;
  if (addr->family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in*>(&addr->addr)->sin_port);
  if (addr->family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(&addr->addr)->sin6_port);
  if (!ip || !allowedPeer(*ip, port, h->opt->reach, h->opt->self)) {
    if (h->refused.empty()) h->refused = ip ? shownIP(*ip) : "an unknown address";
    return CURL_SOCKET_BAD;
  }
  return socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
}

// Again before each request: a connection taken from the shared cache was opened by
// another fetch, perhaps an unguarded one.
int prereqGuarded(void* user, char* peer, char*, int peerPort, int) {
  auto* h = static_cast<Hop*>(user);
  auto ip = parseIP(peer ? peer : "");
  if (ip && allowedPeer(*ip, peerPort, h->opt->reach, h->opt->self)) return CURL_PREREQFUNC_OK;
  h->refused = ip ? shownIP(*ip) : "an unknown address";
  return CURL_PREREQFUNC_ABORT;
}

}  // namespace

// The plain words say what the user can act on, in the user's words: which of "the name
// is wrong", "nothing is there", "it is there and said nothing", "it is not who it says"
// happened. curl's sentence (what()) stays for the log.
std::string faultWords(FetchFault f) {
  switch (f) {
    case FetchFault::BadAddress:
      return "that isn't a web address";
    case FetchFault::Resolve:
      return "no server by that name";
    case FetchFault::Connect:
      return "nothing answers at that address";
    case FetchFault::Timeout:
      return "nothing came back in time";
    case FetchFault::Certificate:
      return "the server's certificate isn't one this PC trusts";
    case FetchFault::Secure:
      return "a secure connection couldn't be set up";
    case FetchFault::Redirect:
      return "the request was sent on to an address that isn't followed";
    case FetchFault::TooManyRedirects:
      return "the request was sent on too many times";
    case FetchFault::NoAnswer:
      return "the connection ended before a whole answer came";
    case FetchFault::BadAnswer:
      return "what came back isn't a web answer";
    case FetchFault::TooLarge:
      return "the answer is too large";
    case FetchFault::NotAllowed:
      return "that address may not be reached from here";
    case FetchFault::Other:
      break;
  }
  return "the connection failed";
}

std::string limitWords(std::chrono::milliseconds limit) {
  const int64_t ms = limit.count();
  if (ms >= 120000 && ms % 60000 == 0) return std::to_string(ms / 60000) + " min";
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  const int64_t tenths = std::max<int64_t>(1, (ms + 50) / 100);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// "in 45 s" within a limit, "in time" with none; and the one sentence of a request that
// got nothing back within it: "nothing came back in 45 s".
namespace {
std::string withinWords(std::chrono::milliseconds limit) { return limit.count() > 0 ? "in " + limitWords(limit) : "in time"; }
std::string nothingCameBack(std::chrono::milliseconds limit) { return "nothing came back " + withinWords(limit); }
}  // namespace

// Rows only where the errno, the certificate check or curl's sentence say more than the
// fault's own words (faultWords).
std::string curlFailureWords(const CurlFailure& f) {
  auto said = [&](std::string_view w) { return lower(f.text).find(w) != std::string::npos; };
  const bool reset = f.osErr == ECONNRESET || f.osErr == EPIPE || said("reset by peer");
  const auto ofFault = [&] { return faultWords(faultOf(CURLcode(f.code))); };
  switch (CURLcode(f.code)) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "no proxy server by that name";
    case CURLE_COULDNT_CONNECT:
      switch (f.osErr) {
        case ECONNREFUSED:
          return ofFault();
        case ENETUNREACH:
        case ENETDOWN:
        case EHOSTUNREACH:
        case EHOSTDOWN:
          return "this PC has no way through to that address";
        case ETIMEDOUT:
          return "nothing answered at that address in time";
        case EACCES:
        case EPERM:
          return "this PC didn't let the connection out";
        default:
          return "no connection could be made to that address";
      }
    case CURLE_OPERATION_TIMEDOUT:
      return f.answered ? "the answer didn't come whole " + withinWords(f.limit) : nothingCameBack(f.limit);
    case CURLE_PEER_FAILED_VERIFICATION:
      switch (f.verify) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
          return "the server's certificate has expired";
        case X509_V_ERR_CERT_NOT_YET_VALID:
          return "the server's certificate isn't valid yet";
        case X509_V_ERR_CERT_REVOKED:
          return "the server's certificate was withdrawn";
        case X509_V_ERR_HOSTNAME_MISMATCH:
          return "the server's certificate is for another name";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
          return "the server's certificate isn't signed by anyone this PC trusts";
        default:
          // curl checks the name itself, after a chain that verified
          if (said("subject name") || said("host name")) return "the server's certificate is for another name";
          return ofFault();
      }
    case CURLE_SSL_CONNECT_ERROR:
      if (said("wrong version number") || said("packet length too long")) return "the server there doesn't speak https";
      if (reset) return "the server reset the connection while a secure one was set up";
      return ofFault();
    case CURLE_SSL_CACERT_BADFILE:
      return "this PC's list of trusted certificates couldn't be read";
    case CURLE_GOT_NOTHING:
      return "the server closed the connection without answering";
    case CURLE_SEND_ERROR:
      return reset ? "the server reset the connection while the request went out"
                   : "the connection broke while the request went out";
    case CURLE_RECV_ERROR:
      return reset ? "the server reset the connection before the answer was whole"
                   : "the connection broke before the answer was whole";
    case CURLE_PARTIAL_FILE:
      return "the answer was cut off before it was whole";
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return "the connection broke before the answer was whole";
    case CURLE_BAD_CONTENT_ENCODING:
      return "the answer came packed in a way that couldn't be unpacked";
    case CURLE_OUT_OF_MEMORY:
      return "this PC ran out of memory";
    default:
      return ofFault();
  }
}

namespace testing {
void connectTo(std::vector<std::string> entries) {
  std::scoped_lock l(seenAsMu());
  connectToList() = std::move(entries);
}
void seePeerAs(std::function<std::string(std::string_view ip, int port)> map) {
  std::scoped_lock l(seenAsMu());
  seenAs() = std::move(map);
}
void ownAddressesAre(std::function<std::vector<std::string>()> list) {
  std::scoped_lock l(ownMu());
  ownList() = std::move(list);
}
}  // namespace testing

bool peerAllowed(std::string_view ip, Reach reach) {
  auto a = parseIP(ip);
  return a && kindAllowed(kindOf(*a), reach) && !(notThisPC(reach) && ownAddress(*a));
}

bool peerAllowed(std::string_view ip, int port, Reach reach, std::string_view self) {
  auto a = parseIP(ip);
  return a && allowedPeer(*a, port, reach, self);
}

FetchResult fetch(const std::string& url, const FetchOptions& opt) {
  Shared& sh = shared();
  if (!sh.sh) throw Error("http client not available");

  Url cur(curl_url());
  if (!cur) throw Error("out of memory");
  if (CURLUcode uc = curl_url_set(cur.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME); uc != CURLUE_OK)
    throw FetchError(FetchFault::BadAddress, "parse \"" + url + "\": " + lower(curl_url_strerror(uc)));
  checkScheme(cur.get(), FetchFault::BadAddress);

  std::string method = opt.method.empty() ? "GET" : opt.method;
  for (auto& c : method) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  std::string body = opt.body;
  auto headers = opt.headers;
  const auto deadline = opt.timeout.count() > 0 ? Clock::now() + opt.timeout : Clock::time_point::max();

  // Each thread keeps one easy handle between its fetches (curl's buffers and the private
  // multi handle it makes for every easy handle are not rebuilt per call); each hop resets
  // every option below. A fetch started from inside another's callback gets its own.
  thread_local struct Kept {
    CURL* h = nullptr;
    bool busy = false;
    ~Kept() {
      if (h) curl_easy_cleanup(h);
    }
  } kept;
  std::unique_ptr<CURL, EasyDeleter> own;
  CURL* c = nullptr;
  if (!kept.busy) {
    if (!kept.h) kept.h = curl_easy_init();
    c = kept.h;
  } else {
    own.reset(curl_easy_init());
    c = own.get();
  }
  if (!c) throw Error("out of memory");
  struct Busy {
    bool* flag;
    ~Busy() {
      if (flag) *flag = false;
    }
  } busy{own ? nullptr : &kept.busy};
  if (!own) kept.busy = true;

  FetchResult result;
  const auto started = Clock::now();
  std::string given = url;  // this hop's address as written
  for (int hop = 0;; hop++) {
    const std::string address = withEmptyQuery(urlPart(cur.get(), CURLUPART_URL), given);
    // The start of every error message of this hop, built only when one is thrown.
    auto shown = [&] { return methodTitle(method) + " \"" + shownURL(cur.get()) + "\": "; };

    curl_easy_reset(c);
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_SHARE, sh.sh);
    // The shared cache keeps this many connections in all; curl's default of 5 closed
    // most of them while more requests than that ran at once (the call page's signal
    // relay), so nearly every relayed request paid for a new connection.
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, kMaxKeptConnections);
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, opt.userAgent.c_str());
    // The usual OpenSSL variable names the trusted certificates when set (a private CA,
    // or the tests' own server on this PC).
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca) curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    if (opt.decompress) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    if (opt.reach == Reach::Any) curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy().c_str());
    else curl_easy_setopt(c, CURLOPT_PROXY, "");
    if (opt.connectTimeout.count() > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(opt.connectTimeout.count()));
    if (deadline != Clock::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        throw FetchError(FetchFault::Timeout, shown() + "timeout: the whole request took longer than allowed",
                         nothingCameBack(opt.timeout));
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(left));
    }

    bool sendBody = !body.empty() || method == "POST" || method == "PUT";
    if (method == "HEAD") {
      curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (opt.bodyReader) {
      // Streamed from the caller (large uploads): curl asks for each piece as it sends.
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_READFUNCTION, +[](char* buf, size_t size, size_t n, void* user) -> size_t {
        size_t got = (*static_cast<const std::function<size_t(char*, size_t)>*>(user))(buf, size * n);
        return got == SIZE_MAX ? CURL_READFUNC_ABORT : got;
      });
      curl_easy_setopt(c, CURLOPT_READDATA, &opt.bodyReader);
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(opt.bodySize));
      if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (sendBody) {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
      if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
      if (method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    std::unique_ptr<curl_slist, ListDeleter> list;
    bool hasCT = false;
    auto add = [&](const std::string& line) {
      curl_slist* n = curl_slist_append(list.get(), line.c_str());
      if (!n) throw Error("out of memory");
      (void)list.release();
      list.reset(n);
    };
    for (const auto& [k, v] : headers) {
      // a line break would start a header of its own; the value is not shown (it may be a token)
      if (k.empty() || k.find_first_of(std::string_view(":\r\n\0", 4)) != std::string::npos ||
          v.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw Error("invalid header field \"" + std::string(trim(k.substr(0, k.find_first_of("\r\n")))) + "\"");
      if (iequals(k, "Content-Type")) hasCT = true;
      // "Name;" is curl's way to send a header with an empty value
      add(v.empty() ? k + ";" : k + ": " + v);
    }
    // curl would add a form content type and a 100-continue wait of its own
    if (sendBody && !hasCT) add("Content-Type:");
    add("Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

    Hop h;
    h.opt = &opt;
    h.result = &result;
    h.followRedirects = opt.maxRedirects > 0;
    h.started = started;
    h.lastData = started;
    result.body.clear();
    result.truncated = false;
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &h);
    if (opt.onProgress || opt.stopIf || opt.startTimeout.count() > 0 || opt.idleTimeout.count() > 0) {
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
      curl_easy_setopt(c, CURLOPT_XFERINFODATA, &h);
    }

    std::unique_ptr<curl_slist, ListDeleter> connectTo;
    {
      std::scoped_lock l(seenAsMu());
      for (const auto& e : connectToList()) {
        curl_slist* n = curl_slist_append(connectTo.get(), e.c_str());
        if (!n) throw Error("out of memory");
        (void)connectTo.release();
        connectTo.reset(n);
      }
    }
    if (connectTo) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get());
    if (opt.reach != Reach::Any) {
      curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openGuarded);
      curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &h);
      curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, prereqGuarded);
      curl_easy_setopt(c, CURLOPT_PREREQDATA, &h);
    }

    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK && !h.refused.empty())
      throw FetchError(FetchFault::NotAllowed, shown() + "connection to " + h.refused + " not allowed");
    if (h.tooLarge) throw FetchError(FetchFault::TooLarge, "response too large");
    if (h.timedOut)
      throw FetchError(FetchFault::Timeout,
                       shown() + (h.gotData ? "timeout: no data for too long" : "timeout: the server did not answer in time"),
                       h.gotData ? "the answer stopped coming for " + limitWords(opt.idleTimeout)
                                 : nothingCameBack(opt.startTimeout));
    if (rc != CURLE_OK && !((rc == CURLE_WRITE_ERROR || rc == CURLE_ABORTED_BY_CALLBACK) && h.aborted)) {
      CurlFailure f;
      f.code = int(rc);
      curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &f.osErr);
      curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &f.verify);
      f.text = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
      // The limit that ended it: connecting's own, when it was shorter and no connection came.
      curl_off_t connected = 0;
      curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
      const bool connectLimit = opt.connectTimeout.count() > 0 && connected == 0 &&
                                (opt.timeout.count() <= 0 || opt.connectTimeout < opt.timeout);
      f.limit = connectLimit ? opt.connectTimeout : std::max(opt.timeout, std::chrono::milliseconds(0));
      f.answered = h.status != 0;
      throw FetchError(faultOf(rc), shown() + transportError(rc, c, errbuf, cur.get()), curlFailureWords(f));
    }

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) status = h.status;

    if (h.followRedirects && isRedirect(status) && !h.location.empty()) {
      if (hop >= opt.maxRedirects) throw FetchError(FetchFault::TooManyRedirects, shown() + "too many redirects");
      Url next(curl_url_dup(cur.get()));
      if (!next) throw Error("out of memory");
      if (CURLUcode uc = curl_url_set(next.get(), CURLUPART_URL, h.location.c_str(), CURLU_NON_SUPPORT_SCHEME);
          uc != CURLUE_OK)
        throw FetchError(FetchFault::Redirect, shown() + "bad redirect address: " + lower(curl_url_strerror(uc)));
      checkScheme(next.get(), FetchFault::Redirect);
      if (opt.allowRedirect) {
        const std::string to = urlPart(next.get(), CURLUPART_URL);
        if (!opt.allowRedirect(address, to))
          throw FetchError(FetchFault::Redirect, shown() + "redirect to " + shownURL(next.get()) + " refused");
      }
      Origin from = originOf(cur.get()), to = originOf(next.get());
      // Credentials stay with the origin they were given for, and never go out in clear.
      if (from != to || (from.scheme == "https" && to.scheme == "http")) {
        std::erase_if(headers, [](const auto& kv) { return iequals(kv.first, "Authorization") || iequals(kv.first, "Cookie"); });
      }
      if ((status == 301 || status == 302 || status == 303) && method != "GET" && method != "HEAD") {
        method = "GET";
        body.clear();
        std::erase_if(headers, [](const auto& kv) {
          return iequals(kv.first, "Content-Type") || iequals(kv.first, "Content-Length");
        });
      }
      cur = std::move(next);
      given = h.location;
      continue;
    }

    result.status = status;
    result.headers = std::move(h.headers);
    result.url = address;
    return result;
  }
}

std::string resolveURL(const std::string& base, const std::string& ref) {
  Url u(curl_url());
  if (!u) throw Error("out of memory");
  if (CURLUcode uc = curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME); uc != CURLUE_OK)
    throw Error("parse \"" + base + "\": " + lower(curl_url_strerror(uc)));
  if (CURLUcode uc = curl_url_set(u.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME); uc != CURLUE_OK)
    throw Error("parse \"" + ref + "\": " + lower(curl_url_strerror(uc)));
  return urlPart(u.get(), CURLUPART_URL);
}

}  // namespace ov::http
