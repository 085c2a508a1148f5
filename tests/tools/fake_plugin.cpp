/*
 * Plays the client end of a Unix stream socket that carries one JSON message per line. A
 * constructor connects or takes over a descriptor and may start the reader thread, which files
 * each line under mu_ and wakes the waiters. The wait methods then claim messages from that store.
 * Writes can come from the caller and the telemetry thread together, so they have a lock of their
 * own, wmu_.
 */
#include "fake_plugin.h"
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
namespace ov::testtools {
using nlohmann::json;

FakePlugin::FakePlugin(const std::string& path, bool read, std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Each attempt gets a new socket, because POSIX leaves a socket's state unspecified after a
    // failed connect.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd_ = fd;
      break;
    }
    ::close(fd);
    // The deadline is checked after an attempt, so even a zero wait tries once.
    if (std::chrono::steady_clock::now() > until) throw std::runtime_error("cannot connect to " + path);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Without the reader nothing fills the store, and the wait methods and ended() just run out
  // their time.
  if (read) rd_ = std::thread([this] { reader(); });
}

FakePlugin::FakePlugin(int fd, bool read) : fd_(fd) {
  if (read) rd_ = std::thread([this] { reader(); });
}

FakePlugin::~FakePlugin() {
  stop();
  // The shutdown makes the reader's blocked recv return. Closing comes after the join, so the
  // descriptor number can't be reused while the reader still holds it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (rd_.joinable()) rd_.join();
  if (fd_ >= 0) ::close(fd_);
}

// Harmless when nothing is streaming. Otherwise it may block for about one interval, until the
// thread wakes from its sleep.
void FakePlugin::stop() {
  stopTele_ = true;
  if (teleT_.joinable()) teleT_.join();
}

// The receiving direction stays open, so replies can still be collected.
void FakePlugin::closeWrite() { ::shutdown(fd_, SHUT_WR); }

void FakePlugin::sendRaw(const std::string& bytes) {
  // Held over the whole loop, so a message sent in several pieces is not mixed with another
  // thread's.
  std::scoped_lock l(wmu_);
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; SIGPIPE would by default end the
    // process.
    ssize_t w = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (w <= 0) throw std::runtime_error("plugin write failed");
    off += size_t(w);
  }
}

void FakePlugin::hello(const std::string& game, const std::string& plugin, const std::string& api) {
  send({{"t", "hello"}, {"plugin", plugin}, {"game", game}, {"gameVer", "1.50"}, {"sdk", "sdk 1.14"},
        {"api", api}, {"proto", 1}, {"overlay", "on"}});
}

void FakePlugin::tele(double speed, bool paused) {
  send({{"t", "tele"},
        {"truck",
         {{"speed", speed}, {"brand", "Peterbilt"}, {"name", "579"}, {"fuel", 100}, {"fuelCap", 400}, {"odo", 1000},
          {"x", 100}, {"z", 200}, {"cruise", 0}, {"engine", true}}},
        {"job", {{"cargo", "Apples"}, {"srcCity", "Reno"}, {"dstCity", "Fresno"}, {"massKg", 18250}, {"income", 12345.5}}},
        {"nav", {{"distM", 804672}, {"timeS", 5430.9}, {"limit", 26.8224}}},
        {"paused", paused}});
}

void FakePlugin::req(const std::string& id, const std::string& kind, const json& args) {
  send({{"t", "req"}, {"id", id}, {"kind", kind}, {"args", args}});
}

void FakePlugin::phone(std::optional<bool> open) {
  json m = {{"t", "phone"}};
  // An empty optional leaves the key out altogether, which differs from sending false.
  if (open) m["open"] = *open;
  send(m);
}

void FakePlugin::event(const std::string& kind, const json& data) {
  send({{"t", "event"}, {"kind", kind}, {"data", data}});
}

void FakePlugin::streamTele(std::chrono::milliseconds every) {
  // Clearing the flag lets streaming resume after stop(). A running stream must be stopped first,
  // since assigning to a joinable std::thread terminates the process.
  stopTele_ = false;
  teleT_ = std::thread([this, every] {
    while (!stopTele_) {
      try {
        tele();
      } catch (const std::exception&) {
        // An exception that left the thread function would terminate the process, so a failed
        // write just ends the stream.
        return;
      }
      std::this_thread::sleep_for(every);
    }
  });
}

void FakePlugin::reader() {
  std::string buf;
  char chunk[65536];
  for (;;) {
    ssize_t r = ::recv(fd_, chunk, sizeof chunk, 0);
    if (r <= 0) break;
    buf.append(chunk, size_t(r));
    // One recv may bring several lines or part of one; an unfinished line stays in buf for the
    // next round.
    for (size_t nl; (nl = buf.find('\n')) != std::string::npos;) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      json j = json::parse(line, nullptr, false);
      std::scoped_lock l(mu_);
      // The callback runs with mu_ held, so it must not call the wait methods, received() or
      // onMessage(). Sending is possible, as that takes wmu_. An unparseable line reaches it as a
      // discarded value.
      if (onMessage_ && onMessage_(j)) continue;
      // The three lists grow together, so one index means the same message in each.
      got_.push_back(j.is_discarded() ? json{{"t", "?bad"}, {"raw", line.substr(0, 200)}} : j);
      lines_.push_back(line);
      taken_.push_back(false);
      cv_.notify_all();
    }
  }
  std::scoped_lock l(mu_);
  eof_ = true;
  cv_.notify_all();
}

// Messages already stored are checked before any waiting, oldest first. Taking one only marks it,
// so received() still shows it. The match function runs under mu_.
std::optional<json> FakePlugin::waitFor(const std::function<bool(const json&)>& match, std::chrono::milliseconds wait) {
  std::unique_lock l(mu_);
  std::optional<json> out;
  cv_.wait_for(l, wait, [&] {
    for (size_t i = 0; i < got_.size(); ++i)
      if (!taken_[i] && match(got_[i])) {
        taken_[i] = true;
        out = got_[i];
        return true;
      }
    return false;
  });
  return out;
}

std::optional<json> FakePlugin::waitT(const std::string& t, std::chrono::milliseconds wait) {
  return waitFor([&](const json& j) { return j.value("t", "") == t; }, wait);
}

std::optional<json> FakePlugin::waitRes(const std::string& id, std::chrono::milliseconds wait) {
  return waitFor([&](const json& j) { return j.value("t", "") == "res" && j.value("id", "") == id; }, wait);
}

void FakePlugin::onMessage(std::function<bool(const json&)> f) {
  std::scoped_lock l(mu_);
  onMessage_ = std::move(f);
}

std::vector<json> FakePlugin::received() {
  std::scoped_lock l(mu_);
  return got_;
}

std::vector<std::string> FakePlugin::receivedLines() {
  std::scoped_lock l(mu_);
  return lines_;
}

bool FakePlugin::ended() {
  std::unique_lock l(mu_);
  return cv_.wait_for(l, std::chrono::seconds(20), [&] { return eof_; });
}
}  // namespace ov::testtools
