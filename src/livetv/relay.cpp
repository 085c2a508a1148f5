// The stream relay: fetches a stream address for the player through the guarded
// client and rewrites every playlist it passes, so each further address the player asks
// for comes back here and meets the same tests.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/text.h"
#include "browser/policy.h"
#include "livetv/health.h"
#include "livetv/hub_list.h"
#include "livetv/loader.h"
#include "livetv/pages.h"
namespace ov::livetv {
namespace {
constexpr size_t kAllowHosts = 64;
constexpr auto kAllowFor = std::chrono::hours(6);
constexpr size_t kLineLimit = 1 << 20;
constexpr size_t kPlaylistRead = 4 << 20;
constexpr size_t kBodyLimit = size_t(512) << 20;
constexpr size_t kQueued = 1 << 20;  // bytes waiting for a slow player before the upstream waits
constexpr size_t kWrite = 256 << 10;  // bytes handed to the player's answer at once, at most
constexpr size_t kSpare = 128;        // emptied pieces kept for the next ones

struct AllowTable {
  std::mutex mu;
  std::map<std::string, std::map<std::string, std::chrono::system_clock::time_point>, std::less<>> hosts;
};
AllowTable& allowTable() {
  static AllowTable t;
  return t;
}

std::string schemeOf(std::string_view address) {
  const size_t colon = address.find(':');
  return colon == std::string_view::npos ? "" : toLowerASCII(address.substr(0, colon));
}

// The address parsed and resolved against base ("" when either does not parse).
std::string resolved(const std::string& base, std::string_view ref) {
  try {
    return http::resolveURL(base, trimSpace(ref));
  } catch (const std::exception&) {
    return "";
  }
}

// A type the browser would render or run from our origin goes out as plain bytes.
bool activeType(std::string_view type) {
  const std::string t = toLowerASCII(trimSpace(type.substr(0, type.find(';'))));
  if (t.empty()) return true;
  for (std::string_view w : {"html", "xml", "svg", "javascript", "ecmascript", "pdf", "multipart/"})
    if (t.find(w) != std::string::npos) return true;
  return false;
}

std::string header(const http::Headers& h, std::string_view name) {
  auto it = h.find(std::string(name));
  return it == h.end() ? "" : it->second;
}

// Hands the upstream body from the fetching task to the player's answer.
struct Pipe {
  std::mutex mu;
  std::condition_variable cv;
  bool head = false, done = false, cancelled = false, failed = false, playlist = false;
  long status = 0;
  http::Headers headers;
  std::string finalURL, held;  // the playlist read so far
  std::deque<std::string> queue;
  size_t queued = 0;
  // Pieces already written, kept with their room: the upstream's task fills them again,
  // so the bytes move without an allocation (and a free on the other task) per piece.
  std::vector<std::string> spare;
};
}  // namespace

void ltvRelayAllow(std::string_view key, std::string_view host) {
  auto& t = allowTable();
  const auto now = ltvNow();
  std::scoped_lock l(t.mu);
  auto& m = t.hosts[std::string(key)];
  if (m.size() < kAllowHosts) m[toLowerASCII(host)] = now;
}

bool ltvRelayAllowed(const ltvChannel& c, std::string_view address) {
  const std::string host = browser::fwHost(address);
  if (host.empty()) return false;
  for (const auto& s : c.Streams)
    if (browser::fwHost(s.URL) == host) return true;
  auto& t = allowTable();
  const auto now = ltvNow();
  std::scoped_lock l(t.mu);
  auto m = t.hosts.find(c.Key);
  if (m == t.hosts.end()) return false;
  auto h = m->second.find(host);
  return h != m->second.end() && now - h->second < kAllowFor;
}

void ltvRelayResetForTest() {
  auto& t = allowTable();
  std::scoped_lock l(t.mu);
  t.hosts.clear();
}

std::string ltvRelayURL(std::string_view key, int index, std::string_view address) {
  return "relay?ch=" + std::string(key) + "&i=" + std::to_string(index) + "&u=" + http::queryEscape(address);
}

std::string ltvRewrite(std::string_view body, const std::string& base, std::string_view key, int index,
                       bool allowHTTP) {
  auto map = [&](std::string_view text) -> std::string {
    const std::string abs = resolved(base, text);
    if (abs.empty()) return "";
    const std::string scheme = schemeOf(abs);
    if (!(scheme == "https" || (allowHTTP && scheme == "http"))) return "";
    const std::string host = browser::fwHost(abs);
    if (host.empty()) return "";
    ltvRelayAllow(key, host);
    return ltvRelayURL(key, index, abs);
  };
  std::string out;
  out.reserve(body.size() + body.size() / 2);
  while (!body.empty()) {
    const size_t nl = body.find('\n');
    std::string_view line = body.substr(0, nl);
    if (line.size() > kLineLimit) break;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    body = nl == std::string_view::npos ? std::string_view() : body.substr(nl + 1);
    std::string t = trimSpace(line);
    if (t.empty()) {
      out.append(line);
    } else if (t[0] == '#') {
      const size_t at = t.find("URI=\"");
      if (at != std::string::npos) {
        const size_t from = at + 5, to = t.find('"', from);
        if (to != std::string::npos) {
          const std::string m = map(std::string_view(t).substr(from, to - from));
          if (!m.empty()) t.replace(from, to - from, m);
        }
      }
      out += t;
    } else {
      const std::string m = map(t);
      out += m.empty() ? "#" + t : m;
    }
    out += '\n';
  }
  return out;
}

void ltvServeRelay(const http::Request& req, http::Response& res) {
  auto c = ltvChan(req.queryValue("ch"));
  if (!c) return res.text(404, "no such channel");
  ltvRelayFor(c, req, res);
}

void ltvRelayFor(const ltvChannelPtr& c, const http::Request& req, http::Response& res) {
  if (c->Streams.empty()) return res.text(404, "no stream");
  int64_t i = 0;
  if (!parseInt(req.queryValue("i"), i) || i < 0 || i >= int64_t(c->Streams.size())) i = 0;
  const ltvStream& s = c->Streams[size_t(i)];
  std::string address = req.queryValue("u");
  if (address.empty()) address = s.URL;
  address = resolved(address, address);
  const std::string host = browser::fwHost(address);
  if (address.empty() || host.empty()) return res.text(400, "bad address");
  const std::string scheme = schemeOf(address);
  bool ok = (scheme == "https" || (c->Mine && scheme == "http")) && ltvRelayAllowed(*c, address) &&
            !browser::fwLoopback(host);
  if (ok && !c->Mine) ok = !ltvHostBad(address, *ltvLoadRules(), ltvHubNow());
  if (!ok) return res.text(403, "not allowed");

  std::string path = address.substr(0, address.find_first_of("?#"));
  path = toLowerASCII(path.substr(std::min(path.size(), path.find("//") + 2)));
  path = path.find('/') == std::string::npos ? "" : path.substr(path.find('/'));
  const bool namedPlaylist = path.ends_with(".m3u8") || path.ends_with(".m3u");

  auto p = std::make_shared<Pipe>();
  http::FetchOptions o;
  o.timeout = std::chrono::milliseconds(0);  // a live stream has no end; the player's leaving ends it
  o.maxBody = kBodyLimit;
  o.onHead = [p, namedPlaylist](long status, const http::Headers& h) {
    std::scoped_lock l(p->mu);
    p->head = true;
    p->status = status;
    p->headers = h;
    p->playlist = status == 200 && (namedPlaylist || toLowerASCII(header(h, "Content-Type")).find("mpegurl") !=
                                                         std::string::npos);
    p->cv.notify_all();
    return true;
  };
  o.onData = [p](std::string_view piece) {
    std::unique_lock l(p->mu);
    if (p->playlist) {
      p->held.append(piece.substr(0, kPlaylistRead - p->held.size()));
      return p->held.size() < kPlaylistRead;
    }
    p->cv.wait(l, [&] { return p->cancelled || p->queued < kQueued; });
    if (p->cancelled) return false;
    std::string buf;
    if (!p->spare.empty()) {
      buf = std::move(p->spare.back());
      p->spare.pop_back();
    }
    buf.assign(piece);
    p->queue.push_back(std::move(buf));
    p->queued += piece.size();
    p->cv.notify_all();
    return true;
  };
  const std::string range = req.header("Range");
  const bool own = c->Mine;
  const ltvStream stream = s;
  // The fetch runs in a task of its own so the head can be answered while the body
  // still arrives; it ends when the upstream ends or the player went away.
  std::thread([p, address, own, range, stream, o] {
    bool failed = false;
    std::string url;
    try {
      url = ltvGet(address, own, range, stream, o).url;
    } catch (const std::exception&) {
      failed = true;
    }
    std::scoped_lock l(p->mu);
    p->done = true;
    p->failed = failed;
    p->finalURL = url;
    p->cv.notify_all();
  }).detach();

  std::unique_lock l(p->mu);
  p->cv.wait(l, [&] { return p->head || p->done; });
  if (!p->head) {
    l.unlock();
    return res.text(502, "can't be reached");
  }
  res.setHeader("Cache-Control", "no-store");
  res.setHeader("Referrer-Policy", "no-referrer");
  res.setHeader("X-Content-Type-Options", "nosniff");
  std::string type = header(p->headers, "Content-Type");
  if (activeType(type)) type = "application/octet-stream";
  if (p->playlist) {
    p->cv.wait(l, [&] { return p->done; });
    if (ltvIsPlaylist(p->held, header(p->headers, "Content-Type"))) {
      // a cut playlist came from the first request even without a final address
      const std::string base = p->finalURL.empty() ? address : p->finalURL;
      std::string body = std::move(p->held);
      l.unlock();
      res.status = 200;
      res.send("application/vnd.apple.mpegurl", ltvRewrite(body, base, c->Key, int(i), own));
      return;
    }
    res.status = int(p->status);
    res.send(type, std::move(p->held));
    return;
  }
  res.status = int(p->status);
  res.setHeader("Content-Type", type);
  for (const char* h : {"Content-Range", "Accept-Ranges"})
    if (auto v = header(p->headers, h); !v.empty()) res.setHeader(h, v);
  int64_t length = -1;
  if (parseInt(header(p->headers, "Content-Length"), length) && length >= 0 && length <= int64_t(kBodyLimit))
    res.streamSize = length;
  l.unlock();
  // Ends the upstream once the answer is gone, whether or not it was ever written.
  struct Cancel {
    std::shared_ptr<Pipe> p;
    ~Cancel() {
      if (!p) return;
      std::scoped_lock l(p->mu);
      p->cancelled = true;
      p->cv.notify_all();
    }
  };
  auto cancel = std::make_shared<Cancel>();
  cancel->p = p;
  // Whatever has arrived is written at once (up to kWrite), so a fast upstream's many
  // small pieces leave in few writes.
  res.stream = [p, cancel](const std::function<bool(std::string_view)>& sink) {
    std::string out;
    for (;;) {
      {
        std::unique_lock l(p->mu);
        p->cv.wait(l, [&] { return !p->queue.empty() || p->done; });
        if (p->queue.empty()) return;
        out.clear();
        while (!p->queue.empty() && (out.empty() || out.size() + p->queue.front().size() <= kWrite)) {
          std::string& piece = p->queue.front();
          out += piece;
          p->queued -= piece.size();
          if (p->spare.size() < kSpare) p->spare.push_back(std::move(piece));
          p->queue.pop_front();
        }
        p->cv.notify_all();
      }
      if (!sink(out)) return;
    }
  };
}
}  // namespace ov::livetv
