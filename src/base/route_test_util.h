// Route tests without a server: one request through a mux, and a reply's header. And for
// tests that do talk to a server: a loopback connection and what comes back on it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <map>
#include <string>
#include "base/http.h"
namespace ov::http::testing {

// A connection to a local server's port on 127.0.0.1 whose reads wait at most
// timeoutSeconds, so that a test never hangs on a silent server; -1 when it fails.
inline int dialLoopback(int port, int timeoutSeconds = 5) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{timeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends all of d; false when the connection failed.
inline bool sendAll(int fd, std::string_view d) {
  while (!d.empty()) {
    ssize_t n = ::send(fd, d.data(), d.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    d.remove_prefix(size_t(n));
  }
  return true;
}

// What the server sends from now until it closes (or goes quiet past the read time-out).
inline std::string recvAll(int fd) {
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
  return got;
}

// The whole answer to a POST whose body stops short of the length its head announced:
// the sender closes its side after `sent`. Waits up to a minute for the answer.
inline std::string postCutShort(int port, const std::string& target, const std::string& headers, std::string_view sent,
                                size_t announced) {
  const int fd = dialLoopback(port, 60);
  if (fd < 0) return "";
  const std::string head = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers +
                           "Content-Length: " + std::to_string(announced) + "\r\n\r\n";
  std::string got;
  if (sendAll(fd, head) && sendAll(fd, sent)) {
    ::shutdown(fd, SHUT_WR);
    got = recvAll(fd);
  }
  ::close(fd);
  return got;
}

// A GET from the loopback with the program's own Host and these decoded query values.
inline Response serveGet(const Mux& mux, const std::string& path, const std::multimap<std::string, std::string>& query = {}) {
  Request r;
  r.method = "GET";
  r.path = r.target = path;
  r.query = query;
  r.remoteAddr = "127.0.0.1";
  r.headers.emplace("Host", "127.0.0.1:47321");
  Response res;
  mux.serve(r, res);
  return res;
}

// One request through the mux: the target's query is split into its pairs as written (not decoded),
// and an Origin header is sent when one is named.
inline Response serveCall(const Mux& mux, std::string method, const std::string& target, std::string body = "",
                          const std::string& origin = "") {
  Request req;
  req.method = std::move(method);
  req.target = target;
  req.path = target.substr(0, target.find('?'));
  if (auto q = target.find('?'); q != std::string::npos) {
    std::string rest = target.substr(q + 1);
    while (!rest.empty()) {
      std::string kv = rest.substr(0, rest.find('&'));
      rest = rest.find('&') == std::string::npos ? "" : rest.substr(rest.find('&') + 1);
      req.query.emplace(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
    }
  }
  req.body = std::move(body);
  if (!origin.empty()) req.headers.emplace("Origin", origin);
  Response res;
  mux.serve(req, res);
  return res;
}

// The header's first value, "" when the reply has none.
inline std::string header(const Response& res, const std::string& name) {
  auto it = res.headers.find(name);
  return it == res.headers.end() ? "" : it->second;
}
}  // namespace ov::http::testing
