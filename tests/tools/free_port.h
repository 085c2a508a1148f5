// A loopback port kept for this test process, for tests and benchmarks that start the
// program (or a server of their own) on a port of its own.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

namespace testtools {
namespace freeport {
// Ports below the system's range for outgoing connections and port-0 binds: a port the
// kernel picked for port 0 could be taken, between the pick and the program's bind, as the
// source port of any connection a test side by side makes, and the program would not come
// up. Here nothing but another test asks for one, and the claim file keeps those apart.
// (The browser tests' harness keeps the upper half of the range: tests/ui/harness.mjs.)
constexpr int kFirst = 20000, kCount = 6000;

inline bool bindable(int port, int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // as the program binds it
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// The lowest port of the outgoing range; 0 when it can't be read.
inline int outgoingLow() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  return in >> low ? low : 0;
}

// Where the next search starts: spread by process, so tests side by side rarely try the
// same ports first.
inline unsigned& cursor() {
  static unsigned next = static_cast<unsigned>(getpid()) * 7919u +
                         static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  return next;
}

// The kernel's pick for port 0, for a system whose outgoing range leaves no room below.
inline int kernelPick() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}
}  // namespace freeport

// A port no other test process holds and nothing is bound to. Its claim (an exclusive
// lock on a file named by the port in a folder of this user's) lasts as long as this
// process: the lock goes with the process however it ends, so a killed test leaves no
// port held, and a test that starts a program again on the same port keeps it.
inline int freePort() {
  using namespace freeport;
  if (outgoingLow() < kFirst + kCount) {
    const int port = kernelPick();
    if (port <= 0) throw std::runtime_error("no free port");
    return port;
  }
  static std::mutex mu;
  std::scoped_lock lock(mu);
  const std::string dir = "/tmp/ov-test-ports-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  for (int tries = 0; tries < kCount; tries++) {
    const int port = kFirst + static_cast<int>(cursor()++ % kCount);
    const std::string claim = dir + "/" + std::to_string(port);
    const int fd = open(claim.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // another test's (or this one's, earlier)
      close(fd);
      continue;
    }
    if (bindable(port, SOCK_STREAM) && bindable(port, SOCK_DGRAM)) return port;  // fd stays open: the claim
    close(fd);
  }
  throw std::runtime_error("no free port in " + std::to_string(kFirst) + "-" + std::to_string(kFirst + kCount - 1));
}
}  // namespace testtools
