// Judges each request head whole before the library parses it, and reads bodies by
// their framing within the caps judged from the head.
#include "base/http_framing.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/http_conn.h"
#include "base/http_wire.h"

namespace ov::http {
namespace wire {
namespace {

bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}
bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

}  // namespace

const char* reasonText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

HeadRefusal judgeHead(const std::string& text, HeadInfo& info, std::string& libHead) {
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    lines.push_back(line);
  }
  if (lines.empty()) return {400, "bad request line"};
  // Request line: method, target, version, one blank between each.
  std::string_view rl = lines[0];
  size_t sp1 = rl.find(' '), sp2 = sp1 == std::string_view::npos ? sp1 : rl.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || rl.find(' ', sp2 + 1) != std::string_view::npos)
    return {400, "bad request line"};
  std::string_view method = rl.substr(0, sp1), target = rl.substr(sp1 + 1, sp2 - sp1 - 1), version = rl.substr(sp2 + 1);
  if (!isToken(method) || target.empty() || (version != "HTTP/1.1" && version != "HTTP/1.0"))
    return {400, "bad request line"};
  for (unsigned char c : target)
    if (c <= 0x20 || c == 0x7f) return {400, "bad request line"};

  HeadInfo h;
  h.method.assign(method);
  std::string hostOverride;
  bool hasHostOverride = false;
  if (target.front() == '/') {
    h.target.assign(target);
  } else if (startsWithNoCase(target, "http://") || startsWithNoCase(target, "https://")) {
    // Absolute form: the target's host stands in for the Host header, so the host guard
    // judges the host the request was really meant for.
    std::string_view t = target.substr(target.find("://") + 3);
    size_t cut = t.find_first_of("/?");
    std::string_view authority = t.substr(0, cut);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return {400, "bad request target"};
    hostOverride.assign(authority);
    hasHostOverride = true;
    std::string_view pathQuery = cut == std::string_view::npos ? std::string_view() : t.substr(cut);
    h.target = pathQuery.empty() || pathQuery.front() != '/' ? "/" + std::string(pathQuery) : std::string(pathQuery);
  } else if ((target == "*" && method == "OPTIONS") || method == "CONNECT") {
    h.target.assign(target);
    h.pathOverride = true;
  } else {
    return {400, "bad request target"};
  }

  int hosts = 0;
  std::vector<std::string_view> lengths, codings;
  std::string out;
  out.reserve(text.size() + 16);
  std::string_view libMethod = (method == "GET" || method == "HEAD") ? method : std::string_view("POST");
  out.append(libMethod).append(" ").append(h.pathOverride ? std::string_view("/") : std::string_view(h.target));
  out.append(" ").append(version).append("\r\n");
  for (size_t i = 1; i < lines.size(); i++) {
    std::string_view line = lines[i];
    if (line.front() == ' ' || line.front() == '\t') return {400, "folded header line"};
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return {400, "bad header line"};
    // A CR, NUL or other control byte inside a line is not passed on to the library or a route.
    for (unsigned char c : line)
      if ((c < 0x20 && c != '\t') || c == 0x7f) return {400, "bad header line"};
    std::string_view name = line.substr(0, colon), value = trimOWS(line.substr(colon + 1));
    if (iequals(name, "Host")) {
      hosts++;
      if (hasHostOverride) continue;
    } else if (iequals(name, "Content-Length")) {
      // A list ("5, 5") counts as that many values.
      for (std::string_view v = value;;) {
        size_t comma = v.find(',');
        lengths.push_back(trimOWS(v.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
      }
      h.hidden.emplace_back(name, value);
      continue;
    } else if (iequals(name, "Transfer-Encoding")) {
      for (std::string_view v = value;;) {
        size_t comma = v.find(',');
        auto c = trimOWS(v.substr(0, comma));
        if (!c.empty()) codings.push_back(c);
        if (comma == std::string_view::npos) break;
        v.remove_prefix(comma + 1);
      }
      h.hidden.emplace_back(name, value);
      continue;
    } else if (iequals(name, "Expect")) {
      if (iequals(value, "100-continue")) h.expectContinue = true;
      h.hidden.emplace_back(name, value);
      continue;
    } else if (iequals(name, "Range")) {
      // The library answers 416 to any Range it cannot parse, on every route. Ranges are
      // Response::file's job; the name is put back before routing.
      out.append(kRangeAlias).append(": ").append(value).append("\r\n");
      continue;
    }
    out.append(line).append("\r\n");
  }
  if (hosts > 1) return {400, "more than one Host header"};
  if (hasHostOverride) out.append("Host: ").append(hostOverride).append("\r\n");
  if (!codings.empty()) {
    // Only chunked is spoken; a body framed two ways is refused rather than guessed at.
    if (codings.size() != 1 || !iequals(codings[0], "chunked")) return {501, "unsupported Transfer-Encoding"};
    if (!lengths.empty()) return {400, "Content-Length with Transfer-Encoding"};
    if (version == "HTTP/1.0") return {400, "chunked body in HTTP/1.0"};
    h.chunked = true;
  }
  for (auto v : lengths) {
    uint64_t n = 0;
    if (!parseU64(v, n) || n > uint64_t(std::numeric_limits<int64_t>::max()) ||
        (h.contentLength >= 0 && uint64_t(h.contentLength) != n))
      return {400, "bad Content-Length"};
    h.contentLength = int64_t(n);
  }
  out.append("\r\n");
  libHead = std::move(out);
  info = std::move(h);
  return {};
}

// ---- bodies taken in by the watchers --------------------------------------------------

void BodyGather::start(const HeadInfo& h, size_t cap) {
  reset();
  state_ = State::More;
  cap_ = cap;
  if (h.chunked) {
    part_ = Part::SizeLine;
  } else {
    part_ = Part::Length;
    left_ = uint64_t(std::max<int64_t>(0, h.contentLength));
    if (left_ > cap) state_ = State::TooLarge;  // judged from the head (the caller has already)
    else if (left_ == 0) state_ = State::Done;
    else data_.reserve(size_t(left_));
  }
}

bool BodyGather::reserve(std::atomic<size_t>& budget, size_t max, std::atomic<size_t>* device, size_t deviceMax,
                         bool favoured) {
  if (finished() || budget_) return state_ != State::Busy;
  const size_t want = part_ == Part::Length ? size_t(left_) + data_.size() : cap_;
  const bool overAll = budget.fetch_add(want) + want > max;
  const bool overDevice = device && device->fetch_add(want) + want > deviceMax && deviceMax > 0;
  if (!favoured && (overAll || overDevice)) {
    budget.fetch_sub(want);
    if (device) device->fetch_sub(want);
    state_ = State::Busy;
    return false;
  }
  budget_ = &budget;
  device_ = device;
  held_ = want;
  return true;
}

void BodyGather::reset() {
  if (budget_) budget_->fetch_sub(held_);
  if (device_) device_->fetch_sub(held_);
  budget_ = nullptr;
  device_ = nullptr;
  held_ = 0;
  state_ = State::Off;
  left_ = 0;
  trailerBytes_ = 0;
  if (data_.capacity() > 16 * 1024) std::string().swap(data_);  // an idle connection keeps no large buffer
  data_.clear();
  line_.clear();
}

bool BodyGather::takeLine(const char*& p, const char* end, size_t max) {
  const void* nl = std::memchr(p, '\n', size_t(end - p));
  const char* stop = nl ? static_cast<const char*>(nl) + 1 : end;
  if (line_.size() + size_t(stop - p) > max) {
    state_ = State::Broken;
    return false;
  }
  line_.append(p, stop);
  p = stop;
  if (!nl) return false;
  line_.pop_back();
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  return true;
}

// A whole line of the chunked framing in line_.
void BodyGather::lineDone() {
  switch (part_) {
    case Part::SizeLine: {
      std::string_view size = trimOWS(std::string_view(line_).substr(0, line_.find(';')));
      if (size.empty() || size.size() > 15) {
        state_ = State::Broken;
        break;
      }
      uint64_t n = 0;
      for (char c : size) {
        int d = (c >= '0' && c <= '9') ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : -1;
        if (d < 0) {
          state_ = State::Broken;
          return;
        }
        n = n * 16 + uint64_t(d);
      }
      if (n == 0) {
        part_ = Part::Trailer;
      } else if (data_.size() + n > cap_) {
        state_ = State::TooLarge;  // a chunked body stops at the cap
      } else {
        left_ = n;
        part_ = Part::Chunk;
      }
      break;
    }
    case Part::ChunkEnd:
      if (!line_.empty()) state_ = State::Broken;
      else part_ = Part::SizeLine;
      break;
    case Part::Trailer:
      // Trailer lines, up to the empty line; their content is not used.
      if (line_.empty()) state_ = State::Done;
      else if ((trailerBytes_ += line_.size()) > 8192) state_ = State::Broken;
      break;
    case Part::Length:
    case Part::Chunk: break;
  }
  line_.clear();
}

size_t BodyGather::feed(const char* p, size_t n) {
  const char* const begin = p;
  const char* const end = p + n;
  while (state_ == State::More && p < end) {
    if (part_ == Part::Length || part_ == Part::Chunk) {
      size_t take = size_t(std::min<uint64_t>(left_, uint64_t(end - p)));
      data_.append(p, take);
      p += take;
      left_ -= take;
      if (left_ == 0) {
        if (part_ == Part::Length) state_ = State::Done;
        else part_ = Part::ChunkEnd;
      }
      continue;
    }
    const size_t max = part_ == Part::SizeLine ? 1024 : part_ == Part::ChunkEnd ? 2 : 8192;
    if (takeLine(p, end, max)) lineDone();
  }
  return size_t(p - begin);
}

}  // namespace wire

bool BodySource::hasBody() const {
  const wire::HeadInfo& h = st->head();
  return h.chunked || h.contentLength > 0;
}

bool BodySource::consumed() const {
  return done || !hasBody() || (gather && gather->state() == wire::BodyGather::State::Done);
}

BodyRead BodySource::fromGather(size_t cap, const std::function<bool(std::string_view)>& sink) {
  using State = wire::BodyGather::State;
  switch (gather->state()) {
    case State::Done:
      done = true;
      if (gather->data().size() > cap) return BodyRead::TooLarge;
      if (!gather->data().empty() && !sink(gather->data())) return BodyRead::Stopped;
      return BodyRead::Done;
    case State::TooLarge: return BodyRead::TooLarge;
    case State::Busy: return BodyRead::Busy;
    case State::Off:
    case State::More:
    case State::Broken: break;
  }
  return BodyRead::Broken;
}

BodyRead BodySource::read(size_t cap, const std::function<bool(std::string_view)>& sink) {
  if (used) return BodyRead::Broken;  // once only
  used = true;
  const wire::HeadInfo& h = st->head();
  if (!hasBody()) {
    done = true;
    return BodyRead::Done;
  }
  if (!h.chunked && uint64_t(h.contentLength) > cap) return BodyRead::TooLarge;  // judged from the head
  // Taken in by the watchers for an earlier run of this request: the body is whole now.
  if (gather && gather->active()) return fromGather(cap, sink);
  // Only a handler that can be started again alone waits for its body without a thread.
  if (gather && resume && cap <= opt->maxGatheredBody) {
    if (h.expectContinue && !st->writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return BodyRead::Broken;
    gather->start(h, cap);
    // What has arrived with the head is taken at once: a small body is served right away.
    if (const auto g = st->gatherBody(*gather); g == wire::ConnIO::Gather::Cut || g == wire::ConnIO::Gather::Failed)
      return BodyRead::Broken;
    if (gather->finished()) return fromGather(cap, sink);
    // The rest is to come: the watchers wait for it, holding no thread.
    if (!gather->reserve(*gathered, opt->maxGatheredBytes, deviceGathered, opt->maxGatheredPerDevice, favoured))
      return BodyRead::Busy;
    gather->deadline = opt->waitNow() + opt->headerTimeout;
    pending = true;
    throw wire::BodyPending{};
  }
  // A cap on bodies in flight, so that slow senders cannot hold every worker.
  if (readers->fetch_add(1) >= opt->maxBodyReaders) {
    readers->fetch_sub(1);
    return BodyRead::Busy;
  }
  struct Release {
    std::atomic<size_t>* r;
    wire::ConnIO* st;
    ~Release() {
      r->fetch_sub(1);
      st->endBody();
    }
  } release{readers, st};
  if (h.expectContinue && !st->writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return BodyRead::Broken;
  // A body that stops arriving is cut as a head would be.
  st->beginBody(wire::Clock::now() + opt->bodyTimeout, opt->headerTimeout);
  char buf[16384];
  auto copy = [&](uint64_t n) {
    while (n > 0) {
      ssize_t got = st->readBytes(buf, size_t(std::min<uint64_t>(n, sizeof buf)));
      if (got <= 0) return BodyRead::Broken;
      n -= uint64_t(got);
      if (!sink(std::string_view(buf, size_t(got)))) return BodyRead::Stopped;
    }
    return BodyRead::Done;
  };
  if (!h.chunked) {
    BodyRead r = copy(uint64_t(h.contentLength));
    done = r == BodyRead::Done;
    return r;
  }
  uint64_t total = 0;
  std::string line;
  for (;;) {
    if (!st->readLine(line, 1024)) return BodyRead::Broken;
    std::string_view size = wire::trimOWS(std::string_view(line).substr(0, line.find(';')));
    if (size.empty() || size.size() > 15) return BodyRead::Broken;
    uint64_t n = 0;
    for (char c : size) {
      int d = (c >= '0' && c <= '9') ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') ? (c | 0x20) - 'a' + 10 : -1;
      if (d < 0) return BodyRead::Broken;
      n = n * 16 + uint64_t(d);
    }
    if (n == 0) break;
    if (total + n > cap) return BodyRead::TooLarge;  // a chunked body stops at the cap
    total += n;
    if (BodyRead r = copy(n); r != BodyRead::Done) return r;
    if (!st->readLine(line, 2) || !line.empty()) return BodyRead::Broken;
  }
  // Trailer lines, up to the empty line; their content is not used.
  for (size_t bytes = 0;;) {
    if (!st->readLine(line, 8192)) return BodyRead::Broken;
    if (line.empty()) break;
    bytes += line.size();
    if (bytes > 8192) return BodyRead::Broken;
  }
  done = true;
  return BodyRead::Done;
}

void favourBody(const Request& req) {
  if (req.bodySource) req.bodySource->favoured = true;
}

void runRoute(const Request& req, Response& res, Handler h) {
  BodySource* b = req.bodySource;
  if (b && !b->resumed && !b->used && b->hasBody()) {
    b->resume = h;
    b->resumeFrom = res;
  }
  h(req, res);
}

BodyRead readBody(const Request& req, size_t cap, const std::function<bool(std::string_view)>& sink) {
  if (req.bodySource) return req.bodySource->read(cap, sink);
  if (req.body.size() > cap) return BodyRead::TooLarge;
  if (!req.body.empty() && !sink(req.body)) return BodyRead::Stopped;
  return BodyRead::Done;
}

bool readWholeBody(const Request& req, size_t cap, Response& res, std::string_view tooLarge) {
  if (!req.bodySource) {
    if (req.body.size() <= cap) return true;
    res.text(400, tooLarge);
    return false;
  }
  if (req.bodySource->used) return true;  // read before, by an earlier step
  std::string body;
  const BodyRead got = readBody(req, cap, [&](std::string_view d) {
    body.append(d);
    return true;
  });
  switch (got) {
    case BodyRead::Done:
      // The server made this request and owns it; routes see it as const.
      const_cast<Request&>(req).body = std::move(body);
      return true;
    case BodyRead::TooLarge:
      res.text(400, tooLarge);
      return false;
    case BodyRead::Busy:
    case BodyRead::Broken:
    case BodyRead::Stopped:
      break;
  }
  if (!bodyFailed(got, res)) res.text(400, kBodyBroken);
  return false;
}

bool bodyFailed(BodyRead r, Response& res) {
  switch (r) {
    case BodyRead::Busy: res.text(503, kBodyBusy); return true;
    case BodyRead::Broken: res.text(400, kBodyBroken); return true;
    case BodyRead::Done:
    case BodyRead::TooLarge:
    case BodyRead::Stopped: break;
  }
  return false;
}

}  // namespace ov::http
