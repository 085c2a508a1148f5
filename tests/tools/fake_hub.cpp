/*
 * Runs an httplib server on a thread of its own and, separately, a bare socket peer for answers
 * that are not HTTP. A request to the server is recorded, matched to a queued reply, a script, the
 * fallback or the 404, in that order, and then rendered as a plain, chunked, cut or file body.
 * Server threads and test calls share the scripts, queues and records under one mutex, while
 * delays and script functions run outside it.
 */
#include "fake_hub.h"
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <optional>
#include <set>
#include <thread>
#include <httplib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
namespace fakehub {
namespace {
std::string lower(std::string s) {
  // The cast matters for bytes above 127: tolower is undefined for negative values.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string Seen::header(const std::string& name) const {
  auto it = headers.find(lower(name));
  return it == headers.end() ? "" : it->second;
}
bool Seen::hasHeader(const std::string& name) const { return headers.count(lower(name)) > 0; }
std::string Seen::query(const std::string& name) const {
  auto q = target.find('?');
  if (q == std::string::npos) return "";
  httplib::Params ps;
  // The parser decodes percent escapes, so callers get the plain value, while target keeps the
  // text as it was sent.
  httplib::detail::parse_query_text(target.substr(q + 1), ps);
  auto it = ps.find(name);
  return it == ps.end() ? "" : it->second;
}

namespace {
// "bytes=N-" → N; -1 when absent or of another form.
int64_t rangeStart(const httplib::Request& req) {
  std::string v = req.get_header_value("Range");
  // "bytes=100-" has 10 characters, so the 3 from position 6 on are parsed, giving 100.
  // "bytes=0-99" does not end in a dash and gives -1; "bytes=-" leaves an empty number, which
  // stoll rejects by throwing.
  if (v.rfind("bytes=", 0) != 0 || v.empty() || v.back() != '-') return -1;
  try {
    return std::stoll(v.substr(6, v.size() - 7));
  } catch (...) {
    return -1;
  }
}

// Chunked, so that the server library applies no range handling of its own.
void serveFile(const httplib::Request& req, httplib::Response& res, std::shared_ptr<const Download> d) {
  int64_t from = 0;
  int64_t start = rangeStart(req);
  if (start >= 0 && d->range == Download::Range::Refuse) {
    res.status = 416;
    res.set_content("", "text/plain");
    return;
  }
  // Range::Ignore, like a request without a usable Range, falls to the 200 branch and gets the
  // file from byte 0.
  if (start >= 0 && d->range == Download::Range::Honour) {
    // With 10 bytes of content, start 9 answers 206 with "bytes 9-9/10", and start 10 answers 416.
    if (start >= int64_t(d->content.size())) {
      res.status = 416;
      res.set_content("", "text/plain");
      return;
    }
    from = start;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(d->content.size() - 1) +
                                        "/" + std::to_string(d->content.size()));
  } else {
    res.status = 200;
  }
  // The library calls this repeatedly until done() or false. sent and stalled live in the mutable
  // closure between calls, and the captured d keeps the file alive after the handler has returned.
  res.set_chunked_content_provider("application/octet-stream", [d, from, sent = int64_t(0), stalled = false](
                                                                   size_t, httplib::DataSink& sink) mutable {
    int64_t pos = from + sent;
    if (pos >= int64_t(d->content.size())) {
      sink.done();
      return true;
    }
    // Returning false ends the transfer without the closing chunk, so the client can tell it was
    // cut. The end of the content is tested first, so a limit at or beyond the bytes to be sent
    // never cuts.
    if (d->dropAfter >= 0 && sent >= d->dropAfter) return false;
    if (d->stallAfter >= 0 && sent >= d->stallAfter && !stalled) {
      // Set before the sleep so that the pause happens once; afterwards stallAfter no longer
      // limits the writes.
      stalled = true;
      std::this_thread::sleep_for(d->stall);
    }
    if (sent > 0 && d->pace.count() > 0) std::this_thread::sleep_for(d->pace);
    int64_t n = std::min<int64_t>(int64_t(d->chunk), int64_t(d->content.size()) - pos);
    // Shortens the write so the cut falls on the exact byte: with dropAfter 100000 and 65536-byte
    // chunks, 65536 and then 34464 bytes go out before the next call returns false.
    if (d->dropAfter >= 0) n = std::min(n, d->dropAfter - sent);
    if (d->stallAfter >= 0 && !stalled) n = std::min(n, d->stallAfter - sent);
    if (n > 0 && !sink.write(d->content.data() + pos, size_t(n))) return false;
    sent += n;
    return true;
  });
}
}  // namespace

// mu guards the maps, the fallback and the records; cv is notified when a request is recorded.
struct FakeHub::Impl {
  std::unique_ptr<httplib::Server> srv;
  std::thread th;
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::map<std::string, std::function<Reply(const Seen&)>> scripts;
  std::map<std::string, std::deque<Reply>> queued;
  std::optional<Reply> fallback;
  std::vector<Seen> seen;
  std::set<std::pair<std::string, int>> conns;

  // Routes match on the path alone, as in "GET /a"; a script that depends on the query reads it
  // from Seen.
  static std::string key(const std::string& m, const std::string& p) { return m + " " + p; }

  void serve(const httplib::Request& req, httplib::Response& res) {
    Seen s;
    s.method = req.method;
    s.path = req.path;
    s.target = req.target;
    for (auto& [k, v] : req.headers) s.headers.emplace(lower(k), v);
    s.body = req.body;
    // Parsing without exceptions yields a discarded value for an empty or malformed body, which
    // the next line turns into null.
    s.json = nlohmann::json::parse(req.body, nullptr, false);
    if (s.json.is_discarded()) s.json = nullptr;
    for (auto& [name, f] : req.files) s.parts.push_back({f.name, f.filename, f.content_type, f.content});
    Reply r = Reply::error(404, "not found");
    bool have = false;
    {
      std::scoped_lock l(mu);
      conns.insert({req.remote_addr, req.remote_port});
      seen.push_back(s);
      // Recorded and announced before the reply is chosen or delayed, so waitCount can return
      // while the client is still waiting for its answer.
      cv.notify_all();
      auto& q = queued[key(s.method, s.path)];
      if (!q.empty()) {
        r = q.front();
        q.pop_front();
        have = true;
      }
    }
    if (!have) {
      // The function is copied under the lock but called without it, so a script may block or call
      // back into the hub without a deadlock. Requests can run the same script at once, so it must
      // guard any state it shares.
      std::function<Reply(const Seen&)> f;
      {
        std::scoped_lock l(mu);
        auto it = scripts.find(key(s.method, s.path));
        if (it != scripts.end()) f = it->second;
        else if (fallback) r = *fallback;
      }
      if (f) r = f(s);
    }
    if (r.delay.count() > 0) std::this_thread::sleep_for(r.delay);
    res.status = r.status;
    for (auto& [k, v] : r.headers) res.set_header(k, v);
    // A download takes precedence over drop, chunked and body, and serveFile replaces the status
    // set above; the headers stay.
    if (r.download) {
      serveFile(req, res, r.download);
      return;
    }
    if (r.drop) {
      // Promise a body and close instead: the client sees a cut transfer.
      res.set_content_provider(
          1000, r.contentType, [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (req.has_header("Range") || r.chunked) {
      // the server library would answer a Range request itself (416 for a short body)
      res.set_chunked_content_provider(r.contentType, [body = r.body](size_t, httplib::DataSink& sink) {
        if (!body.empty()) sink.write(body.data(), body.size());
        sink.done();
        return true;
      });
      return;
    }
    res.set_content(r.body, r.contentType);
  }
};

FakeHub::FakeHub(const std::string& host) : FakeHub(host, TLS{}) {}
FakeHub::FakeHub(const TLS& tls) : FakeHub("127.0.0.1", tls) {}

// The other constructors end here. On return the port is known and the server is accepting, so a
// test can connect at once.
FakeHub::FakeHub(const std::string& host, const TLS& tls) : impl_(std::make_unique<Impl>()), host_(host) {
  if (tls.certFile.empty()) {
    impl_->srv = std::make_unique<httplib::Server>();
  } else {
    impl_->srv = std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str());
    scheme_ = "https";
  }
  auto h = [this](const httplib::Request& req, httplib::Response& res) { impl_->serve(req, res); };
  impl_->srv->Get(".*", h);
  impl_->srv->Post(".*", h);
  impl_->srv->Put(".*", h);
  impl_->srv->Delete(".*", h);
  impl_->srv->Patch(".*", h);
  // Clients keep connections open; a short keep-alive lets the fake stop quickly.
  impl_->srv->set_keep_alive_timeout(1);
  // Binding happens before the thread starts, so port_ is set without any hand-over between
  // threads.
  port_ = impl_->srv->bind_to_any_port(host);
  impl_->th = std::thread([this] { impl_->srv->listen_after_bind(); });
  // A stop before the listen loop started would be lost; wait for it.
  while (!impl_->srv->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Both paths stand between single quotes in a shell command, so dir must exist and contain no
// single quote. The address is also listed as a subjectAltName because clients check an IP address
// there.
TLS makeTestCertificate(const std::string& dir) {
  TLS t{dir + "/fake_hub_cert.pem", dir + "/fake_hub_key.pem"};
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                          "subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" + t.keyFile + "' -out '" + t.certFile +
                          "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req failed");
  return t;
}

FakeHub::~FakeHub() {
  // stop() makes listen_after_bind return; the join then keeps impl_ alive until the thread has
  // left it.
  impl_->srv->stop();
  if (impl_->th.joinable()) impl_->th.join();
}

void FakeHub::on(const std::string& method, const std::string& path, Reply r) {
  on(method, path, [r](const Seen&) { return r; });
}
void FakeHub::on(const std::string& method, const std::string& path, std::function<Reply(const Seen&)> f) {
  std::scoped_lock l(impl_->mu);
  // A request that has already copied the previous function still finishes with that one.
  impl_->scripts[Impl::key(method, path)] = std::move(f);
}
void FakeHub::fallback(Reply r) {
  std::scoped_lock l(impl_->mu);
  impl_->fallback = std::move(r);
}
void FakeHub::once(const std::string& method, const std::string& path, Reply r) {
  std::scoped_lock l(impl_->mu);
  // Two replies queued here answer the next two requests of the route; the third gets the script
  // again.
  impl_->queued[Impl::key(method, path)].push_back(std::move(r));
}

std::vector<Seen> FakeHub::requests() const {
  std::scoped_lock l(impl_->mu);
  return impl_->seen;
}
std::vector<Seen> FakeHub::requests(const std::string& method, const std::string& path) const {
  std::scoped_lock l(impl_->mu);
  std::vector<Seen> out;
  for (auto& s : impl_->seen)
    if (s.method == method && s.path == path) out.push_back(s);
  return out;
}
size_t FakeHub::count(const std::string& method, const std::string& path) const {
  return requests(method, path).size();
}
bool FakeHub::waitCount(const std::string& method, const std::string& path, size_t n,
                        std::chrono::milliseconds limit) const {
  std::unique_lock l(impl_->mu);
  // The condition is tested before waiting, so a count already reached returns at once. Requests
  // are counted since the last clear().
  return impl_->cv.wait_for(l, limit, [&] {
    return size_t(std::count_if(impl_->seen.begin(), impl_->seen.end(),
                                [&](const Seen& s) { return s.method == method && s.path == path; })) >= n;
  });
}
size_t FakeHub::connections() const {
  std::scoped_lock l(impl_->mu);
  // Connections are told apart by client address and port, so three requests over one kept-alive
  // connection count as one.
  return impl_->conns.size();
}
// Forgets only the records; scripts, queued replies and the fallback stay in force.
void FakeHub::clear() {
  std::scoped_lock l(impl_->mu);
  impl_->seen.clear();
  impl_->conns.clear();
}
}  // namespace fakehub

namespace fakehub {
// One thread accepts connections and serves them one after another. The wake pipe lets the
// destructor end its endless poll, and held needs no lock because the destructor reads it only
// after the join.
struct RawPeer::Impl {
  std::string bytes;
  int listener = -1;
  int wake[2] = {-1, -1};
  std::vector<int> held;
  std::thread th;

  void run() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Tested before accepting, so connections still pending at shutdown are not taken.
      if (fds[1].revents) return;
      const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      if (bytes.empty()) {
        // Keeping the descriptor open leaves the client connected without an answer; closing it
        // would look like an end of stream.
        held.push_back(c);
        continue;
      }
      // The client's request first, so the bytes come as its answer.
      pollfd in{c, POLLIN, 0};
      char buf[4096];
      // Waits up to 5 seconds for one read, then sends the bytes even if nothing came. Meanwhile
      // no other connection is accepted, and the destructor's join may have to wait as long.
      if (::poll(&in, 1, 5000) > 0) (void)!::recv(c, buf, sizeof buf, 0);
      (void)!::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_RDWR);
      ::close(c);
    }
  }
};

RawPeer::RawPeer(std::string bytes) : impl_(std::make_unique<Impl>()) {
  impl_->bytes = std::move(bytes);
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port lets the system choose a free one; getsockname then writes it back into a.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (impl_->listener < 0 || ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(impl_->listener, 64) != 0 || ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::pipe2(impl_->wake, O_CLOEXEC) != 0)
    throw std::runtime_error("raw peer: no loopback socket");
  port_ = ntohs(a.sin_port);
  impl_->th = std::thread([this] { impl_->run(); });
}

RawPeer::~RawPeer() {
  (void)!::write(impl_->wake[1], "x", 1);
  // Joined before any descriptor is closed, so the loop never polls a closed one.
  if (impl_->th.joinable()) impl_->th.join();
  for (int fd : impl_->held) ::close(fd);
  for (int fd : {impl_->listener, impl_->wake[0], impl_->wake[1]})
    if (fd >= 0) ::close(fd);
}
}  // namespace fakehub
