// Hostile and malformed requests: the program keeps answering and keeps its settings.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <poll.h>
#include <atomic>
#include <fstream>
#include <random>
#include <thread>
#include "harness.h"
namespace {
using namespace std::chrono_literals;

// Writes raw bytes to the server and reads what comes back (up to a short wait).
std::string rawExchange(int port, const std::string& bytes, timeval wait = {0, 300000}) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    (void)!write(fd, bytes.data(), bytes.size());
    shutdown(fd, SHUT_WR);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  }
  close(fd);
  return out;
}

TEST(BadInput, RandomRequestsAgainstEveryRoute) {
  e2e::Program p;
  ASSERT_EQ(p.post("/api/config", R"({"place":"Keep Me","lat":1,"lon":2})").status, 204);
  const std::vector<std::string> paths = {"/",          "/logo.png",         "/api/status",  "/api/config",
                                          "/api/stop",  "/api/refresh",      "/api/hub/leave", "/api/hub/namecheck",
                                          "/radar.png", "/api/nothing",      "/musicui.js",  "/vornicon.png"};
  const std::vector<std::string> methods = {"GET", "POST", "PUT", "DELETE", "OPTIONS", "HEAD", "PATCH"};
  std::mt19937 rng(12345);
  auto pick = [&](auto& v) -> const auto& { return v[rng() % v.size()]; };
  auto junk = [&](size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = char(rng() % 256);
    return s;
  };
  int answered = 0;
  for (int i = 0; i < 2000; i++) {
    const std::string route = pick(paths);
    std::string path = route;
    std::string method = pick(methods);
    e2e::Headers h;
    switch (rng() % 6) {
      case 0: h.push_back({"Origin", "https://evil.example"}); break;
      case 1: h.push_back({"Host", "evil.example:80"}); break;
      case 2: path += "?f=" + std::to_string(rng()) + "&name=%ff%00"; break;
      case 3: h.push_back({"X-OV-Seen", "1"}); break;
      default: break;
    }
    // Never the stop route with a body that would pass: it would end the run.
    if (route == "/api/stop" && method == "POST") h.push_back({"Origin", "null"});
    std::string body;
    switch (rng() % 4) {
      case 0: body = junk(rng() % 512); break;
      case 1: body = R"({"place": )" + junk(rng() % 64); break;
      case 2: body = "{\"lat\":" + std::to_string(int(rng() % 400) - 200) + ",\"lon\":" + std::to_string(int(rng() % 400) - 200) + "}"; break;
      default: break;
    }
    // The page's settings route with a random body may save; keep the place we check.
    if (route == "/api/config" && method == "POST") h.push_back({"Origin", "https://evil.example"});
    auto r = p.request(method, path, body, h);
    if (r.status != 0) answered++;
  }
  EXPECT_GT(answered, 1900);
  // Raw protocol garbage.
  for (int i = 0; i < 200; i++) rawExchange(p.port(), junk(1 + rng() % 2048));
  for (const char* raw : {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "GET /\r\n\r\n", "\r\n\r\n\r\n",
                          "POST /api/config HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n{}",
                          "POST /api/config HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"})
    rawExchange(p.port(), raw);
  auto st = p.get("/api/status");
  ASSERT_EQ(st.status, 200);
  EXPECT_EQ(st.json()["config"]["place"], "Keep Me");
  EXPECT_TRUE(p.running());
}

TEST(BadInput, OversizedBodiesAre400) {
  e2e::Program p;
  struct Case { const char* path; size_t size; } cases[] = {
      {"/api/config", 64 * 1024 + 1}, {"/api/refresh", 1025}, {"/api/hub/leave", 1025}, {"/api/stop", 1025},
  };
  for (auto& c : cases) {
    auto r = p.post(c.path, std::string(c.size, ' '));
    EXPECT_EQ(r.status, 400) << c.path;
  }
  EXPECT_TRUE(p.running());
  EXPECT_FALSE(e2e::fs::exists(p.home()->configFile()));
}
}  // namespace

// The resident size of a process in KiB.
long rssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int connectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sixteen foreign pages post 60 MB each at once: every one is refused from its head, and
// the bodies are never taken into memory.
TEST(BadInput, LargeForeignPostsAreRefusedWithoutReadingThem) {
  e2e::Program p;
  for (int i = 0; i < 3; i++) p.get("/api/status");
  long before = rssKiB(p.pid());
  std::vector<std::thread> senders;
  std::atomic<int> refused{0};
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 16; i++) {
    senders.emplace_back([&] {
      int fd = connectLoopback(p.port());
      if (fd < 0) return;
      std::string head = "POST /api/config HTTP/1.1\r\nHost: " + p.addr() +
                         "\r\nOrigin: https://evil.example\r\nContent-Type: application/json\r\nContent-Length: 60000000\r\n\r\n";
      (void)!send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      // Keep sending until the answer is there (or the server stops taking bytes).
      std::string got;
      for (int mb = 0; mb < 60; mb++) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 0) > 0) break;
        if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) break;
      }
      char buf[512];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0 && std::string(buf, size_t(n)).rfind("HTTP/1.1 403", 0) == 0) refused++;
      close(fd);
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(refused.load(), 16);
  long after = rssKiB(p.pid());
  EXPECT_LT(after - before, 8 * 1024) << "before " << before << " KiB, after " << after << " KiB";
  EXPECT_EQ(p.get("/api/status").status, 200);
}

// Requests whose framing or host is wrong are answered at once, before any route.
TEST(BadInput, HeadsAreJudgedAtOnce) {
  e2e::Program p;
  std::string host = "Host: " + p.addr() + "\r\n";
  struct Case { std::string raw; const char* status; } cases[] = {
      {"POST /api/config HTTP/1.1\r\n" + host + "Content-Length: 100000000000\r\n\r\n", "HTTP/1.1 400"},
      {"POST /api/config HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n", "HTTP/1.1 400"},
      {"POST /api/refresh HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 204"},  // no length: an empty body
      {"TRACE / HTTP/1.1\r\nHost: evil.example:" + std::to_string(p.port()) + "\r\n\r\n", "HTTP/1.1 421"},
      {"FROB / HTTP/1.1\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 421"},
      {"GET / HTTP/1.1\r\n" + host + host + "\r\n", "HTTP/1.1 400"},
      {"GET http://evil.example:" + std::to_string(p.port()) + "/api/status HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 421"},
      {"GET http://" + p.addr() + "/api/status HTTP/1.1\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 200"},
  };
  // However long a busy machine takes to answer: a route would answer otherwise.
  for (auto& c : cases) {
    std::string got = rawExchange(p.port(), c.raw, {60, 0});
    EXPECT_EQ(got.substr(0, 12), c.status) << c.raw << "\n" << got.substr(0, 300);
  }
}
