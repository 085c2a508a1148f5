/*
 * Serves the connections of the truck-game plugin: lines of JSON come in, are checked and acted
 * on, and answers and pushes go back out through a bounded queue. atsServeConn reads on the
 * calling thread and starts a writer thread; requests run on further threads of the session, so a
 * slow answer does not hold up reading. What the sessions share sits in one state object under
 * gMu, while a session's queue and request list have their own lock, qmu_. The code lets go of one
 * before taking the other, and sends with gMu released, because counting a dropped line takes gMu.
 */
#include "games/ats/session.h"
#include <thread>
#include "base/error.h"
#include "base/text.h"
#include "games/ats/neighbours.h"
#include "games/ats/services.h"
#include "games/ats/settings.h"
#include "games/ats/typed_keys.h"
#include "shell/state.h"
#include "games/ats/phone_req.h"
namespace ov::ats {
using nlohmann::json;

namespace {
// Besides gState this guards the hello and inflight of each session. It is not recursive, so a
// holder must not call atsSessionsNow, atsPush or the like, which lock it themselves.
std::mutex gMu;
atsConnState gState;

// The gate tests with less-than, so telemetry exactly 450 ms after the last kept one passes.
constexpr auto kTeleGap = std::chrono::milliseconds(450);
constexpr auto kActiveFor = std::chrono::seconds(30);
// Deeper nesting than any plugin sends; it keeps a hostile line from costing deep
// recursion when its raw values are written out again.
constexpr int kMaxDepth = 128;

// Walks JSON text from i over its brackets, outside strings; after each bracket
// `stop(depth)` says whether to end there. Answers the index of that bracket, or an
// index at or past the end when no bracket stopped the walk.
template <class Stop>
size_t walkBrackets(std::string_view s, size_t i, Stop stop) {
  int depth = 0;
  bool str = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (str) {
      // The character after a backslash is skipped unread, so an escaped quote does not end the
      // string.
      if (c == '\\') ++i;
      else if (c == '"') str = false;
    } else if (c == '"') {
      str = true;
    } else if (c == '{' || c == '[') {
      if (stop(++depth)) return i;
    } else if (c == '}' || c == ']') {
      if (stop(--depth)) return i;
    }
  }
  // A backslash as the last character leaves i at size() + 1, which is why callers compare with <
  // or >= and not for equality.
  return i;
}

// The outermost bracket is depth 1, so 128 levels pass and a 129th stops the walk inside the text.
// This runs before the parser, on text that may not be JSON at all.
bool tooDeep(std::string_view s) {
  return walkBrackets(s, 0, [](int depth) { return depth > kMaxDepth; }) < s.size();
}

// One struct holds the fields of all message types; t decides which of them handleLine goes on to
// use. The optionals keep an absent key apart from one sent as zero or false.
struct atsIn {
  std::string t;
  atsHello hello;
  std::optional<atsTruck> truck;
  std::optional<atsJob> job;
  std::optional<atsNav> nav;
  bool paused = false;
  std::string kind, id;
  std::string data, args;  // raw JSON text, "" when absent
  std::optional<bool> open;
};

bool decodeIn(std::string_view line, atsIn& in) {
  if (tooDeep(line)) return false;
  // With exceptions switched off, a parse failure gives a discarded value, which is_object() below
  // refuses like an array or a number.
  json j = json::parse(line.begin(), line.end(), nullptr, false);
  if (!j.is_object()) return false;
  TypedKeys f{j};
  f.text("t", in.t);
  f.text("plugin", in.hello.plugin);
  f.text("game", in.hello.game);
  f.text("gameVer", in.hello.gameVer);
  f.text("sdk", in.hello.sdk);
  f.text("api", in.hello.api);
  f.integer("proto", in.hello.proto);
  f.text("overlay", in.hello.overlay);
  f.text("overlayErr", in.hello.overlayErr);
  f.object("truck", in.truck, [](TypedKeys& g, atsTruck& t) {
    g.num("speed", t.speed);
    g.num("rpm", t.rpm);
    g.integer("gear", t.gear);
    g.num("fuel", t.fuel);
    g.num("fuelCap", t.fuelCap);
    g.num("odo", t.odo);
    g.text("brand", t.brand);
    g.text("name", t.name);
    g.num("x", t.x);
    g.num("z", t.z);
    g.num("cruise", t.cruise);
    g.flag("parking", t.parking);
    g.flag("lights", t.lights);
    g.flag("engine", t.engine);
  });
  f.object("job", in.job, [](TypedKeys& g, atsJob& b) {
    g.text("cargo", b.cargo);
    g.num("massKg", b.massKg);
    g.text("srcCity", b.srcCity);
    g.text("srcCo", b.srcCo);
    g.text("dstCity", b.dstCity);
    g.text("dstCo", b.dstCo);
    g.num("income", b.income);
    g.num("deadlineMin", b.deadlineMin);
  });
  f.object("nav", in.nav, [](TypedKeys& g, atsNav& n) {
    g.num("distM", n.distM);
    g.num("timeS", n.timeS);
    g.num("limit", n.limit);
  });
  f.flag("paused", in.paused);
  f.text("kind", in.kind);
  f.text("id", in.id);
  f.flag("open", in.open);
  if (!f.ok) return false;
  // Raw values travel on as JSON text; they decoded, so they encode again.
  if (auto it = j.find("data"); it != j.end()) in.data = it->dump();
  if (auto it = j.find("args"); it != j.end()) in.args = it->dump();
  return true;
}

std::string cutLower(const std::string& s, size_t n) { return toLowerASCII(clip(s, n)); }
}  // namespace

// Scans the line once with a single cursor i and builds no JSON. tele is set again at each
// top-level "t", so the last one decides, as it does in the parser: {"t":"tele","t":"phone"} ends
// false. A false answer costs no more than a full decode, so doubtful input goes that way.
bool atsPlainTele(std::string_view s) {
  size_t i = 0;
  auto ws = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  };
  // A string at i; its contents, or nullopt when it is cut short or holds an escape.
  auto text = [&]() -> std::optional<std::string_view> {
    size_t start = ++i;
    bool esc = false;
    while (i < s.size() && s[i] != '"') {
      // Stepping over the escaped character keeps \" from ending the string. The contents are
      // refused further down, since they would have to be unescaped before they could be compared.
      if (s[i] == '\\') esc = true, ++i;
      ++i;
    }
    if (i >= s.size()) return std::nullopt;
    ++i;
    if (esc) return std::nullopt;
    // i is already past the closing quote, hence the - 1: for "t" opening at index 1, start is 2
    // and i is 4, which gives a length of 1.
    return s.substr(start, i - 1 - start);
  };
  ws();
  if (i >= s.size() || s[i] != '{') return false;
  ++i;
  bool tele = false;
  for (;;) {
    ws();
    if (i >= s.size() || s[i] != '"') return false;
    auto key = text();
    if (!key) return false;
    ws();
    if (i >= s.size() || s[i] != ':') return false;
    ++i;
    ws();
    if (i >= s.size()) return false;
    bool isT = *key == "t";
    if (s[i] == '"') {
      auto v = text();
      if (!v) return false;
      if (isT) tele = *v == "tele";
    } else if (s[i] == '{' || s[i] == '[') {
      // The walk starts on the opening bracket, so depth goes to 1 first and comes back to 0 at
      // its partner. A "t" inside the nested value is passed over and cannot change tele.
      i = walkBrackets(s, i, [](int depth) { return depth == 0; });
      if (i >= s.size()) return false;
      ++i;
      if (isT) tele = false;
    } else {
      while (i < s.size() && s[i] != ',' && s[i] != '}') ++i;
      if (isT) tele = false;
    }
    ws();
    if (i >= s.size()) return false;
    // The object's closing bracket ends the scan; whatever follows it is not looked at.
    if (s[i] == '}') return tele;
    if (s[i] != ',') return false;
    ++i;
  }
}

std::function<Steady::time_point()> atsClock;
std::function<std::pair<nlohmann::ordered_json, std::string>(const std::string&, const std::string&)> atsReqFn;
Steady::time_point atsNow() { return atsClock ? atsClock() : Steady::now(); }
std::function<int64_t()> atsUnixClock;
int64_t atsUnixNow() {
  if (atsUnixClock) return atsUnixClock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// gMu has internal linkage, so other source files reach the lock through this reference.
std::mutex& atsMu() { return gMu; }
atsConnState& atsState() { return gState; }
void atsResetState() {
  std::scoped_lock l(gMu);
  gState = atsConnState{};
}

json atsHello::toJSON() const {
  json j = {{"plugin", plugin}, {"game", game}, {"gameVer", gameVer}, {"sdk", sdk}, {"api", api}};
  if (proto != 0) j["proto"] = proto;
  if (!overlay.empty()) j["overlay"] = overlay;
  if (!overlayErr.empty()) j["overlayErr"] = overlayErr;
  return j;
}

atsSession::atsSession(std::shared_ptr<platform::ByteStream> conn, std::string client_)
    : client(std::move(client_)), conn_(std::move(conn)) {}

bool atsSession::ended() const {
  std::scoped_lock l(qmu_);
  return done_;
}

namespace {
// The line of a message for the game; none when it cannot go (text that is not UTF-8
// cannot travel, and a line past the game's limit is dropped: an answer goes as its
// error instead).
template <class J>
std::optional<std::string> gameLine(const J& msg) {
  std::string line;
  try {
    // dump throws when a string is not valid UTF-8.
    line = msg.dump();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The + 1 counts the line feed queueLine appends, so the longest text sent is 262,143 bytes.
  if (line.size() + 1 <= kLineLimit) return line;
  if (!msg.is_object() || msg.value("t", J()) != "res") return std::nullopt;
  const json id = msg.contains("id") ? json(msg.at("id")) : json("");
  return json{{"t", "res"}, {"id", id}, {"ok", false}, {"data", json::object()},
              {"err", "too big for the game - try a smaller page"}}
      .dump();
}
}  // namespace

bool atsSession::send(const json& msg) {
  std::optional<std::string> line = gameLine(msg);
  return line && queueLine(std::move(*line));
}

bool atsSession::sendInOrder(const nlohmann::ordered_json& msg) {
  std::optional<std::string> line = gameLine(msg);
  return line && queueLine(std::move(*line));
}

// Either writes the line directly, queues it, or refuses it. For a 100-byte line of which tryWrite
// takes 60, the other 40 bytes are queued as the first entry. All of it happens under qmu_, so
// lines from several threads cannot mix.
bool atsSession::queueLine(std::string line) {
  line += '\n';
  {
    std::scoped_lock l(qmu_);
    if (done_) return false;
    // An empty queue alone is not enough: the writer may have taken a line out and be halfway
    // through it, and bytes written now would land in its middle.
    if (out_.empty() && !writing_) {
      // Nothing is waiting before this line: it goes out at once as far as the socket
      // takes it without waiting, and the writer sends the rest, still before any other.
      size_t w = conn_->tryWrite(line);
      if (w == line.size()) return true;
      line.erase(0, w);
    }
    // After a partial write the queue is known to be empty, so the rest of a line that has begun
    // always finds a slot.
    if (out_.size() < kQueueSlots) {
      out_.push_back(std::move(line));
      qcv_.notify_one();
      return true;
    }
  }
  // qmu_ was released at the end of the block above, which keeps the two locks from being held
  // together. Lines refused because the session has ended return earlier and are not counted.
  std::scoped_lock l(gMu);
  ++gState.drops;
  return false;
}

void atsSession::close() {
  {
    std::scoped_lock l(qmu_);
    if (done_) return;
    // Set before the stream is closed, so a writer whose write fails because of the close finds
    // done_ already true when it calls close itself. Both conditions are notified, as the writer
    // and the idle request tasks wait on different ones.
    done_ = true;
    qcv_.notify_all();
    jobsCv_.notify_all();
  }
  // Runs outside qmu_, since the writer may be blocked in write and this is what ends that wait.
  conn_->close();
}

void atsSession::writer() {
  for (;;) {
    std::string line;
    {
      std::unique_lock l(qmu_);
      qcv_.wait(l, [&] { return done_ || !out_.empty(); });
      if (done_) return;  // lines still queued are dropped with the session
      line = std::move(out_.front());
      out_.pop_front();
      // Set under the same lock as the pop. With a gap between them queueLine could see an empty
      // queue and an idle writer, and send its line ahead of this one.
      writing_ = true;
    }
    try {
      // Written without the lock, so senders can go on queueing while the socket is slow.
      conn_->write(line);
    } catch (const std::exception&) {
      close();
      return;
    }
    std::scoped_lock l(qmu_);
    writing_ = false;
  }
}

void atsSession::runRequests() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock l(qmu_);
      // Counts this task as idle just while it waits; handleLine compares the count with the
      // waiting jobs to decide whether to start another thread.
      ++idleTasks_;
      jobsCv_.wait(l, [&] { return done_ || !jobs_.empty(); });
      --idleTasks_;
      // Jobs are looked at before done_, so requests admitted before the session ended still run
      // and give back their inflight slot, though their answers are refused by queueLine.
      if (jobs_.empty()) return;  // the session ended
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void atsSession::handleLine(std::string_view line) { handleLine(line, atsNow()); }

// Handles one line on the reader's thread, with now passed in so that tests can choose the time.
// Messages of an unknown type fall through all branches and do not count as hearing the plugin.
void atsSession::handleLine(std::string_view line, Steady::time_point now) {
  // Telemetry inside the gate costs no decoding: it would be dropped after it anyway.
  if (lastTele_ && now - *lastTele_ < kTeleGap && atsPlainTele(line)) return;
  atsIn in;
  if (!decodeIn(line, in)) return;
  // Needs the session to be owned by a shared_ptr already; otherwise shared_from_this throws.
  auto self = shared_from_this();
  if (in.t == "hello") {
    atsHello h = in.hello;
    h.game = toLowerASCII(h.game);
    if (h.game != "ats" && h.game != "ets2") h.game = "ats";
    h.plugin = clip(h.plugin, 20);
    h.gameVer = clip(h.gameVer, 20);
    h.sdk = clip(h.sdk, 80);
    h.api = cutLower(h.api, 10);
    h.overlay = cutLower(h.overlay, 12);
    h.overlayErr = clip(h.overlayErr, 120);
    {
      std::scoped_lock l(gMu);
      hello = h;
      // The newest hello takes over as current, even while an older session is still connected.
      gState.current = self;
      gState.lastSeen = now;
    }
    const atsGame& row = atsGameRow(h.game);
    if (row.enabled)
      shell::logf("ATS: plugin {} says hello ({} {}, {})", oneLine(h.plugin), row.name, oneLine(h.gameVer),
                  oneLine(h.api));
    else
      shell::logf("ATS: {} isn't supported yet - the plugin stays quiet there", row.name);
    // Sent after gMu is released, and for games that are not enabled too.
    send(atsCfgMsg());
  } else if (in.t == "tele") {
    // Checked again because atsPlainTele answers false for telemetry written with escapes, which
    // arrives here decoded.
    if (lastTele_ && now - *lastTele_ < kTeleGap) return;
    lastTele_ = now;
    atsTele t{in.truck, in.job, in.nav, in.paused, now};
    std::scoped_lock l(gMu);
    gState.latestTele = std::move(t);
    gState.lastSeen = now;
    // Telemetry fills an empty place but does not take it from another session, unlike a hello.
    if (!gState.current) gState.current = self;
  } else if (in.t == "event") {
    std::string game;
    std::optional<atsJob> job;
    {
      std::scoped_lock l(gMu);
      gState.lastSeen = now;
      game = hello.game;
      if (gState.latestTele) job = gState.latestTele->job;
    }
    hookNeed(atsNeighbours().onEvent, "truck game: onEvent", atsLogbookOps::kFilledBy)(self, game, clip(in.kind, 30),
                                                                                       in.data, job);
  } else if (in.t == "phone") {
    if (!in.open) return;
    std::scoped_lock l(gMu);
    gState.phoneOpen = *in.open;
    gState.lastSeen = now;
  } else if (in.t == "req") {
    std::string id = clip(in.id, 40), kind = clip(in.kind, 40);
    bool admitted;
    {
      std::scoped_lock l(gMu);
      gState.lastSeen = now;
      // Checked and raised in one hold of gMu, because request threads lower the count under the
      // same lock. Requests 1 to 8 get in; a ninth is refused until one finishes.
      admitted = inflight < kMaxInflight;
      if (admitted) ++inflight;
    }
    if (!admitted) {
      sendInOrder(atsRes(id, nullptr, "busy - try again"));
      return;
    }
    // Capturing self keeps the session alive while the job is queued or running, even after
    // atsServeConn has returned.
    auto job = [self, id, kind, args = std::move(in.args)] {
      // Gives the slot back when the job is left by whatever way, including an exception. That
      // happens after the answer was handed to sendInOrder.
      struct Done {
        atsSession* s;
        ~Done() {
          std::scoped_lock l(gMu);
          --s->inflight;
        }
      } done{self.get()};
      std::pair<nlohmann::ordered_json, std::string> r;
      try {
        r = atsReqFn ? atsReqFn(kind, args) : atsPhoneReq(kind, args);
      } catch (const std::exception& e) {
        r = {nullptr, e.what()};
      }
      self->sendInOrder(atsRes(id, r.first, r.second));
    };
    // Each request runs in a task of its own; the tasks stay for the session's next
    // requests, since starting a thread costs more than most answers.
    bool start;
    {
      std::scoped_lock l(qmu_);
      jobs_.push_back(std::move(job));
      // Compares against all waiting jobs, not just this one. With one idle task and an earlier
      // job it has not picked up yet, jobs_.size() is 2 and a second thread starts.
      start = idleTasks_ < int(jobs_.size());
      jobsCv_.notify_one();
    }
    if (start) std::thread([self] { self->runRequests(); }).detach();
  }
}

// Hands out what is buffered up to the next line feed and reads from the stream when the buffer is
// used up. The view in p points into buf_, so it must be used before the next call.
bool LineReader::next(Piece& p, std::string* err) {
  if (at_ == len_) {
    at_ = len_ = 0;
    try {
      len_ = s_.read(buf_.data(), buf_.size());
    } catch (const std::exception& e) {
      if (err) *err = e.what();
      return false;
    }
    if (len_ == 0) return false;
  }
  std::string_view rest(buf_.data() + at_, len_ - at_);
  size_t nl = rest.find('\n');
  p.lineEnd = nl != std::string_view::npos;
  p.bytes = p.lineEnd ? rest.substr(0, nl + 1) : rest;
  at_ += p.bytes.size();
  return true;
}

// Joins pieces until a line feed or the end of the stream. A line over the limit is still read to
// its end, so that the following call starts on a fresh line.
LineRead atsReadLine(LineReader& r, size_t limit) {
  LineRead out;
  size_t seen = 0;
  LineReader::Piece p;
  for (;;) {
    if (!r.next(p, &out.err)) {
      out.stop = true;
      break;
    }
    seen += p.bytes.size();
    if (!out.tooLong) {
      // One extra byte is allowed for the line feed. With a limit of 8, eight characters and "\n"
      // make 9 and are kept, while ten characters are dropped.
      if (seen > limit + 1) {
        out.tooLong = true;
        out.line.clear();
        out.line.shrink_to_fit();
      } else {
        out.line.append(p.bytes);
      }
    }
    if (p.lineEnd) break;
  }
  if (out.tooLong) {
    out.line.clear();
  } else {
    while (!out.line.empty() && (out.line.back() == '\n' || out.line.back() == '\r')) out.line.pop_back();
    // A final line without its line feed may still be over the limit.
    if (out.line.size() > limit) {
      out.line.clear();
      out.tooLong = true;
    }
  }
  return out;
}

// Registers the session, reads until the stream ends, then takes it down in the order close, join,
// erase.
void atsServeConn(std::shared_ptr<platform::ByteStream> stream, std::string client) {
  auto s = std::make_shared<atsSession>(stream, std::move(client));
  {
    std::scoped_lock l(gMu);
    s->n = ++gState.sessionSeq;
    gState.sessions[s->n] = s;
  }
  std::thread w([s] { s->writer(); });
  LineReader reader(*stream);
  for (;;) {
    LineRead l = atsReadLine(reader, kLineLimit);
    if (!l.tooLong && !trimSpace(l.line).empty()) {
      try {
        s->handleLine(l.line);
      } catch (const std::exception&) {
        // No input may end the reader; a fault in one message loses only that message.
      }
    }
    // Tested after handling, so a last line that came without a line feed is still acted on.
    if (l.stop) break;
  }
  // Must come before the join: it wakes a waiting writer, which would otherwise not return.
  s->close();
  w.join();
  std::scoped_lock l(gMu);
  gState.sessions.erase(s->n);
  // If a newer session has taken over, its place and the phone flag are left alone. lastSeen and
  // latestTele stay in both cases.
  if (gState.current == s) {
    gState.current.reset();
    gState.phoneOpen = false;
  }
}

// Success is derived from err being empty. Data that is not an object, such as the null of a
// failed request, goes out as {}.
nlohmann::ordered_json atsRes(const std::string& id, const nlohmann::ordered_json& data, const std::string& err) {
  // The answer's own keys in the order they always went out (sorted).
  return {{"data", data.is_object() ? data : nlohmann::ordered_json::object()},
          {"err", err.empty() ? "" : clip(err, 300)},
          {"id", id},
          {"ok", err.empty()},
          {"t", "res"}};
}

json atsCfgMsg() {
  atsSettings s = atsLoad();
  bool tmp = atsTMPRunning();
  // OverlayOff wins over everything; otherwise the overlay is off just when tmp is true and
  // TMPAllow is not set.
  bool overlay = !s.OverlayOff && !(tmp && !s.TMPAllow);
  return {{"t", "cfg"}, {"hotkey", s.hotkey()}, {"scale", s.scale()}, {"overlay", overlay}, {"tmp", tmp},
          {"tmpAllow", s.TMPAllow}};
}

// Returns owning copies, so callers can send without gMu and a session that ends meanwhile stays
// valid.
std::vector<SessionPtr> atsSessionsNow() {
  std::scoped_lock l(gMu);
  std::vector<SessionPtr> out;
  for (auto& [n, s] : gState.sessions) out.push_back(s);
  return out;
}

bool atsHasSession() {
  std::scoped_lock l(gMu);
  return !gState.sessions.empty();
}

void atsPush(const std::string& kind, const json& data) {
  json m = {{"t", "push"}, {"kind", kind}, {"data", data}};
  for (auto& s : atsSessionsNow()) s->send(m);
}

void atsSendCfgAll() {
  json m = atsCfgMsg();
  for (auto& s : atsSessionsNow()) s->send(m);
}

void atsSetPipe(const std::string& name, const std::string& err) {
  std::scoped_lock l(gMu);
  gState.pipeName = name;
  gState.pipeErr = err;
}

json atsPipeState() {
  std::scoped_lock l(gMu);
  return {{"name", gState.pipeName}, {"error", gState.pipeErr}, {"sessions", gState.sessions.size()},
          {"drops", gState.drops}};
}

// lastSeen is shared and outlives its session, so a current session is required as well: after the
// current one ends this is false at once.
bool atsActiveAt(Steady::time_point now) {
  std::scoped_lock l(gMu);
  if (!gState.current) return false;
  if (!gState.lastSeen || now - *gState.lastSeen >= kActiveFor) return false;
  return atsGameRow(gState.current->hello.game).enabled;
}

bool atsActive() { return atsActiveAt(atsNow()); }
}  // namespace ov::ats
