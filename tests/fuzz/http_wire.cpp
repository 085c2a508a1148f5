// The local server's reading of the bytes on a connection: the request head (judged
// whole, then handed to the library as a cleaned copy) and the body by Content-Length
// or in chunks. The reader is private to the server; this target drives its very
// connection stream over a socket pair.
//
// Properties: a refused head is answered with one well-formed 4xx/501 status line and
// "Connection: close"; an accepted head lies within the input, its cleaned copy is a
// GET/HEAD/POST head without framing headers that is accepted again with the same
// target; a body read by Content-Length is exactly the bytes after the head (refused
// from the head alone when over the cap, cut off only when the input is shorter); a
// chunked body read whole is what an in-memory decoding of the same bytes gives, and
// such a decoding within the cap is always read whole. The same body taken in piece by
// piece without waiting (as the watchers take a slow one), in pieces of 1 to 64 bytes,
// ends the same way, or is still waiting only where the input stops early.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "base/http_conn.h"

#include "fuzz_check.h"

namespace {
using namespace ov::http;
using namespace ov::http::wire;
using ov::fuzz::check;
using ov::fuzz::checkEq;
using ov::fuzz::fail;

struct SocketPair {
  int ours = -1, peer = -1;  // the server reads `ours`; the input is written to `peer`
  SocketPair() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) fail("socketpair");
    ours = sv[0], peer = sv[1];
  }
  ~SocketPair() {
    ::close(ours);
    ::close(peer);
  }
  void send(std::string_view d) {
    while (!d.empty()) {
      ssize_t n = ::send(peer, d.data(), d.size(), MSG_NOSIGNAL);
      if (n <= 0) fail("writing the input");
      d.remove_prefix(size_t(n));
    }
    ::shutdown(peer, SHUT_WR);
  }
  // What the server wrote back so far.
  std::string answer() {
    std::string out;
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
};

const std::atomic<int> gListener{0};  // never "stopped"

struct HeadRead {
  bool ok = false;
  std::string cleaned;  // the library's copy
  HeadInfo info;
};

HeadRead readOneHead(ConnIO& st) {
  HeadRead r;
  st.beginRequest(Clock::now() + std::chrono::seconds(2));
  char buf[97];  // the library reads in small pieces; an odd size crosses every boundary
  while (r.cleaned.size() < 4 || r.cleaned.compare(r.cleaned.size() - 4, 4, "\r\n\r\n") != 0) {
    ssize_t n = st.headBytes(buf, sizeof buf);
    if (n <= 0) {
      st.endHeaders();
      return r;
    }
    r.cleaned.append(buf, size_t(n));
  }
  st.endHeaders();
  r.ok = true;
  r.info = st.head();
  return r;
}

// Where the head ends in the input (past its empty line), after the empty lines that
// may come before a request line; npos when it never ends.
size_t headEnd(std::string_view in) {
  size_t lead = in.find_first_not_of("\r\n");
  if (lead == std::string_view::npos) return std::string_view::npos;
  for (size_t i = in.find('\n', lead); i != std::string_view::npos; i = in.find('\n', i + 1)) {
    if (i + 1 < in.size() && in[i + 1] == '\n') return i + 2;
    if (i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') return i + 3;
  }
  return std::string_view::npos;
}

void checkRefusal(std::string_view a) {
  check(a.rfind("HTTP/1.1 ", 0) == 0 && a.size() > 12, "a refusal has a status line");
  const std::string_view code = a.substr(9, 3);
  check(code == "400" || code == "431" || code == "501", "a refusal is 400, 431 or 501");
  check(a.find("\r\nConnection: close\r\n") != std::string_view::npos, "a refusal ends the connection");
  check(a.find("\r\n\r\n") != std::string_view::npos, "a refusal's head ends");
}

// The cleaned head the library parses: request line of GET/HEAD/POST, header lines,
// none of the framing headers the server keeps to itself.
void checkCleaned(const HeadRead& h) {
  const std::string& c = h.cleaned;
  check(c.rfind("GET ", 0) == 0 || c.rfind("HEAD ", 0) == 0 || c.rfind("POST ", 0) == 0, "cleaned method");
  check(c.find("\r\n\r\n") == c.size() - 4, "one end of the cleaned head");
  for (size_t at = 0; at < c.size() - 2;) {
    size_t e = c.find("\r\n", at);
    std::string_view line(c.data() + at, e - at);
    check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos, "a cleaned line holds no break");
    if (at > 0) {
      std::string_view name = line.substr(0, line.find(':'));
      check(!iequals(name, "Content-Length") && !iequals(name, "Transfer-Encoding") && !iequals(name, "Expect") &&
                !iequals(name, "Range"),
            "a framing header reached the library");
    }
    at = e + 2;
  }
}

// Chunked framing decoded from memory, with the server's limits: a size line of at
// most 1024 bytes and 15 hex digits (extensions after ';' ignored), CRLF or LF, data
// followed by an empty line, then trailer lines up to an empty one (8 KiB in all).
enum class Ref { Done, TooLarge, Broken };
Ref decodeChunked(std::string_view in, size_t cap, std::string& body) {
  size_t at = 0;
  auto line = [&](size_t max, std::string_view& out) {
    size_t nl = in.find('\n', at);
    if (nl == std::string_view::npos || nl + 1 - at > max) return false;
    out = in.substr(at, nl - at);
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    at = nl + 1;
    return true;
  };
  std::string_view l;
  for (;;) {
    if (!line(1024, l)) return Ref::Broken;
    std::string_view size = trimOWS(l.substr(0, l.find(';')));
    if (size.empty() || size.size() > 15) return Ref::Broken;
    uint64_t n = 0;
    for (char c : size) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return Ref::Broken;
      n = n * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (n == 0) break;
    if (body.size() + n > cap) return Ref::TooLarge;
    if (in.size() - at < n) return Ref::Broken;
    body.append(in.substr(at, n));
    at += n;
    if (!line(2, l) || !l.empty()) return Ref::Broken;
  }
  for (size_t bytes = 0;;) {
    if (!line(8192, l)) return Ref::Broken;
    if (l.empty()) return Ref::Done;
    bytes += l.size();
    if (bytes > 8192) return Ref::Broken;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 60000) return 0;  // the input must fit the socket's buffer
  // First byte: the route's body cap and the head limit; second: the size of the pieces
  // in which the body is taken in as it arrives (1 to 64 bytes, so that one-byte
  // feeding and every boundary of the framing come up); the rest goes on the wire.
  const size_t cap = size_t(1) << (data[0] & 15);
  const size_t maxHeader = (data[0] & 16) ? 256 : 64 * 1024;
  const size_t piece = 1 + (data[1] & 63);
  const std::string_view in = ov::fuzz::asText(data + 2, size - 2);

  SocketPair sp;
  sp.send(in);
  ConnIO st(sp.ours, gListener, maxHeader);
  HeadRead h = readOneHead(st);
  const size_t end = headEnd(in);
  if (!h.ok) {
    std::string a = sp.answer();
    if (!a.empty()) checkRefusal(a);
    else check(end == std::string_view::npos || st.broken(), "an accepted head gave no cleaned copy");
    return 0;
  }
  check(end != std::string_view::npos, "a head accepted that never ends");
  check(end - in.find_first_not_of("\r\n") <= maxHeader, "a head over the limit accepted");
  checkCleaned(h);
  {
    // The cleaned copy reads back as a head of its own, with the same target.
    SocketPair again;
    again.send(h.cleaned);
    ConnIO st2(again.ours, gListener, 64 * 1024);
    HeadRead h2 = readOneHead(st2);
    check(h2.ok, "the cleaned head is refused");
    checkEq(h2.info.target, h.info.pathOverride ? "/" : h.info.target, "the cleaned head's target");
    check(h2.info.contentLength == -1 && !h2.info.chunked, "framing in the cleaned head");
    checkEq(h2.cleaned, h.cleaned, "cleaning is stable");
  }

  ServerOptions opt;
  opt.bodyTimeout = std::chrono::seconds(2);
  std::atomic<size_t> readers{0};
  BodySource src;
  src.st = &st;
  src.opt = &opt;
  src.readers = &readers;
  std::string body;
  const BodyRead got = src.read(cap, [&](std::string_view d) {
    body.append(d);
    return true;
  });
  check(readers.load() == 0, "a body reader not given back");
  const std::string_view after = in.substr(end);
  const HeadInfo& info = h.info;
  if (info.chunked) {
    std::string want;
    const Ref ref = decodeChunked(after, cap, want);
    if (got == BodyRead::Done) {
      check(ref == Ref::Done, "a chunked body read that does not decode");
      checkEq(body, want, "the chunked body");
    } else if (ref == Ref::Done) {
      fail("a chunked body that decodes was not read");
    }
    if (got == BodyRead::TooLarge) check(ref == Ref::TooLarge, "a chunked body refused as too large");
  } else if (info.contentLength > 0) {
    const uint64_t n = uint64_t(info.contentLength);
    if (n > cap) {
      check(got == BodyRead::TooLarge, "a body over the cap not refused from the head");
      check(body.empty(), "a refused body was read");
    } else if (after.size() >= n) {
      check(got == BodyRead::Done, "a whole body not read");
      checkEq(body, after.substr(0, n), "the body");
    } else {
      check(got == BodyRead::Broken, "a cut body not seen as cut");
    }
  } else {
    check(got == BodyRead::Done && body.empty(), "a request without a body");
  }

  // Taken in by pieces, as bytes arrive.
  if (!info.chunked && (info.contentLength <= 0 || uint64_t(info.contentLength) > cap)) return 0;
  using State = BodyGather::State;
  BodyGather g;
  g.start(info, cap);
  size_t taken = 0;
  for (size_t at = 0; at < after.size() && !g.finished(); at += piece) {
    const size_t n = std::min<size_t>(piece, after.size() - at);
    const size_t used = g.feed(after.data() + at, n);
    check(used <= n, "took more than it was given");
    taken += used;
    if (!g.finished()) check(used == n, "stopped taking before it finished");
  }
  check(taken <= after.size(), "took more than the input");
  if (info.chunked) {
    std::string want;
    const Ref ref = decodeChunked(after, cap, want);
    check((g.state() == State::Done) == (ref == Ref::Done), "taken in whole exactly when it decodes");
    check((g.state() == State::TooLarge) == (ref == Ref::TooLarge), "too large exactly when it decodes too large");
    if (g.state() == State::Done) checkEq(g.data(), want, "the chunked body taken in");
    if (g.state() == State::Broken || g.state() == State::More) check(ref == Ref::Broken, "refused a body that decodes");
  } else {
    const uint64_t n = uint64_t(info.contentLength);
    if (after.size() >= n) {
      check(g.state() == State::Done && taken == n, "a whole body not taken in");
      checkEq(g.data(), after.substr(0, n), "the body taken in");
    } else {
      check(g.state() == State::More, "a body still to come");
    }
  }
  return 0;
}
