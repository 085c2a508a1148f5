// The stream relay: the PC player opens our own address for the current stream key,
// and this fetches the station, cuts out its in-band metadata and passes the audio on.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "base/error.h"
#include "base/http_client.h"
#include "base/text.h"
#include "media/icy.h"
#include "media/netradio.h"
#include "media/radio_relay.h"
#include "media/services.h"
#include "shell/tables.h"
namespace ov::media {
namespace {

constexpr const char* kAgent = "DaderururAriz/3.43.4";
constexpr size_t kPlaylistBytes = 64 * 1024;
constexpr size_t kQueued = 256 * 1024;  // audio held for a slow player before the station waits
constexpr size_t kPiece = 16 * 1024;

std::string headerOf(const http::Headers& h, const char* name) {
  auto it = h.find(name);
  return it == h.end() ? "" : it->second;
}

// Hands the station's audio from the fetching task to the player's answer.
struct Pipe {
  std::mutex mu;
  std::condition_variable cv;
  bool head = false, done = false, failed = false;
  std::atomic<bool> cancelled{false};
  long status = 0;
  http::Headers headers;
  std::deque<std::string> queue;
  size_t queued = 0;

  void cancel() {
    std::scoped_lock l(mu);
    cancelled = true;
    cv.notify_all();
  }
};

void guard(http::FetchOptions& o, const nrStation& s) {
  // directory stations reach only public addresses; a stream the user typed may be on
  // their own network or this PC, but never our own listen address (a relay loop)
  o.reach = s.Own ? http::Reach::Local : http::Reach::Public;
  o.self = shell::listenAddr();
}
}  // namespace

std::string resolvePlaylist(const nrStation& station, const std::function<bool()>& stopIf) {
  const std::string& address = station.URL;
  if (!isPlaylistAddress(address)) return address;
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(10);
  o.userAgent = kAgent;
  o.maxBody = kPlaylistBytes;
  o.stopIf = stopIf;
  guard(o, station);
  http::FetchResult r = http::fetch(address, o);
  PlaylistPick p = playlistStream(r.body, headerOf(r.headers, "Content-Type"), address);
  if (!p.error.empty()) throw Error(p.error);
  return p.url;
}

void nrStreamHandler(const http::Request& req, http::Response& res) {
  nrStation station;
  std::string key;
  {
    std::scoped_lock l(nrMu());
    nrLoad();
    nrState& s = nrStateLocked();
    const std::string k = req.queryValue("k");
    if (!s.key.empty() && k == s.key && s.cur) {
      station = *s.cur;
      key = s.key;
      s.opened = true;
    }
  }
  if (key.empty()) return res.text(404, "no station playing");

  auto p = std::make_shared<Pipe>();
  {
    std::scoped_lock l(nrMu());
    nrState& s = nrStateLocked();
    if (s.key == key) {
      if (s.cancelRelay) s.cancelRelay();
      s.cancelRelay = [p] { p->cancel(); };
    }
  }
  // Whatever way the handler or its answer ends, this request's upstream ends too.
  struct Ender {
    std::shared_ptr<Pipe> p;
    explicit Ender(std::shared_ptr<Pipe> pipe) : p(std::move(pipe)) {}
    Ender(const Ender&) = delete;
    ~Ender() { p->cancel(); }
  };
  auto ender = std::make_shared<Ender>(p);
  auto stopIf = [p] { return p->cancelled.load(); };
  auto fail = [&](const std::string& err, int status, const std::string& answer) {
    if (!p->cancelled) nrFail(key, err);
    res.text(status, answer);
  };

  std::string address;
  try {
    address = resolvePlaylist(station, stopIf);
  } catch (const std::exception& e) {
    return fail(e.what(), 502, e.what());
  }

  http::FetchOptions o;
  o.timeout = std::chrono::milliseconds(0);  // a stream lasts until it is stopped
  o.maxBody = SIZE_MAX;                       // and has no length
  o.connectTimeout = std::chrono::seconds(10);
  o.userAgent = kAgent;
  o.headers = {{"Icy-MetaData", "1"}};
  o.stopIf = stopIf;
  guard(o, station);
  auto reader = std::make_shared<std::unique_ptr<IcyReader>>();
  o.onHead = [p, reader, key](long status, const http::Headers& h) {
    bool go = status == 200 && !notPlainAudio(headerOf(h, "Content-Type"));
    if (go)
      *reader = std::make_unique<IcyReader>(icyMetaint(headerOf(h, "icy-metaint")),
                                            [key](const std::string& title) { nrSetTitle(key, title); });
    std::scoped_lock l(p->mu);
    p->head = true;
    p->status = status;
    p->headers = h;
    p->cv.notify_all();
    return go;
  };
  o.onData = [p, reader](std::string_view piece) {
    std::string audio;
    (*reader)->feed(piece, audio);
    std::unique_lock l(p->mu);
    p->cv.wait(l, [&] { return p->cancelled || p->queued < kQueued; });
    if (p->cancelled) return false;
    for (size_t at = 0; at < audio.size(); at += kPiece) {
      p->queue.push_back(audio.substr(at, kPiece));
      p->queued += p->queue.back().size();
    }
    if (!audio.empty()) p->cv.notify_all();
    return true;
  };
  // The fetch runs in a task of its own so the player's answer can start while the
  // station's body still arrives.
  std::thread([p, address, o] {
    bool failed = false;
    try {
      http::fetch(address, o);
    } catch (const std::exception&) {
      failed = true;
    }
    std::scoped_lock l(p->mu);
    p->done = true;
    p->failed = failed;
    p->cv.notify_all();
  }).detach();

  std::unique_lock l(p->mu);
  p->cv.wait(l, [&] { return p->head || p->done; });
  if (!p->head) {
    l.unlock();
    return fail("can't reach the station", 502, "can't reach the station");
  }
  const long status = p->status;
  const std::string type = headerOf(p->headers, "Content-Type");
  const std::string name = cleanTag(headerOf(p->headers, "icy-name"));
  l.unlock();
  if (status != 200) return fail("the station said " + std::to_string(status), 502, "station error");
  if (notPlainAudio(type)) return fail("this station doesn't send plain audio", 502, "not audio");
  if (!name.empty() && station.Name.empty()) nrSetName(key, name);

  res.status = 200;
  res.setHeader("Content-Type", relayContentType(type));
  res.setHeader("Cache-Control", "no-store");
  res.stream = [p, ender, key](const std::function<bool(std::string_view)>& sink) {
    for (;;) {
      std::unique_lock l(p->mu);
      p->cv.wait(l, [&] { return !p->queue.empty() || p->done || p->cancelled; });
      if (p->cancelled) return;
      if (p->queue.empty()) {
        l.unlock();
        nrFail(key, "the station stopped sending");
        return;
      }
      std::string piece = std::move(p->queue.front());
      p->queue.pop_front();
      p->queued -= piece.size();
      p->cv.notify_all();
      l.unlock();
      if (!sink(piece)) return;  // the player went away
      nrGotData(key);
    }
  };
}
}  // namespace ov::media
