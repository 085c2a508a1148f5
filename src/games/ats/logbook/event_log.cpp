/*
 * Appends gameplay events to events.jsonl as single JSON lines and reads them back through a cache
 * that remembers how far it got. An event enters at atsOnEvent, is encoded and written by
 * atsLogEvent and, when it is a delivery, goes on to the draft step. Readers come through
 * atsLogEvents, which lets atsReadLines and atsScanLines take the new bytes and atsParseLogLine
 * decode them. The cache is guarded by atsLogMu and the event counter by atsDraftsMu, and no
 * function here holds both. The rest turns loosely typed event data into numbers, texts, days and
 * ids.
 */
#include "games/ats/logbook/event_log.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include "base/crypto.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "games/ats/neighbours.h"
#include "games/ats/settings.h"
#include "shell/config.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// What tells one state of a file from another. The default value stands for a missing file, so two
// missing files compare equal and cause no new read.
struct FileSig {
  int64_t size = 0, mtimeNs = 0;
  bool exists = false;
  bool operator==(const FileSig&) const = default;
};

// Taken without following a link: only a regular file counts as there.
FileSig sigOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, true};
}

// What has been read so far, guarded by atsLogMu. curOffset is the byte after the last one
// consumed in events.jsonl and belongs with curInLong and curRecs: the three are reset together,
// or lines would be doubled or lost.
struct LogCache {
  fs::path dir;
  FileSig oldSig;
  std::vector<atsLogRec> oldRecs;
  int64_t curOffset = 0;
  bool curInLong = false;
  std::vector<atsLogRec> curRecs;
};
LogCache& logCache() {
  static LogCache c;
  return c;
}

int64_t logEventCount = 0;  // under atsDraftsMu

// Bytes that are not UTF-8 are replaced, where the default handler would throw. Line breaks inside
// texts come out escaped, so a record stays on one line.
std::string logJSONText(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

json atsJobJSON(const atsJob& j) {
  // Keys in alphabetical order, so every line reads the same way.
  json o = json::object();
  o["cargo"] = fixUTF8(j.cargo);
  o["deadlineMin"] = j.deadlineMin;
  o["dstCity"] = fixUTF8(j.dstCity);
  o["dstCo"] = fixUTF8(j.dstCo);
  o["income"] = j.income;
  o["massKg"] = j.massKg;
  o["srcCity"] = fixUTF8(j.srcCity);
  o["srcCo"] = fixUTF8(j.srcCo);
  return o;
}

namespace {

// The reverse of atsJobJSON; a field that is missing keeps its default. A number that is not
// finite becomes 0, as it would spoil any sum it enters.
atsJob jobOf(const json& o) {
  atsJob j;
  readJSON(o, "cargo", j.cargo);
  readJSON(o, "massKg", j.massKg);
  readJSON(o, "srcCity", j.srcCity);
  readJSON(o, "srcCo", j.srcCo);
  readJSON(o, "dstCity", j.dstCity);
  readJSON(o, "dstCo", j.dstCo);
  readJSON(o, "income", j.income);
  readJSON(o, "deadlineMin", j.deadlineMin);
  for (double* d : {&j.massKg, &j.income, &j.deadlineMin})
    if (!std::isfinite(*d)) *d = 0;
  return j;
}

bool logBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// One complete line (its line feed cut) into the result.
void takeLine(std::string_view line, atsLinesRead& out) {
  while (!line.empty() && logBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && logBlank(line.back())) line.remove_suffix(1);
  // A blank line is no record and is not counted as skipped either.
  if (line.empty()) return;
  // The cap applies to the trimmed line, so padding does not count against it. Too long and not
  // parseable both end at the skipped count below.
  if (line.size() <= kLogLineCap)
    if (auto l = atsParseLogLine(line)) {
      out.recs.push_back(std::make_shared<const atsLogLine>(std::move(*l)));
      return;
    }
  ++out.skipped;
}

// A torn line whose bytes from its first to its last non-blank are already more than a
// kept line may hold: skipped however it ends.
bool tornTooLong(std::string_view t) {
  // Cheap test first: a tail within the cap needs no scan for blanks.
  if (t.size() <= kLogLineCap) return false;
  size_t a = 0, b = t.size();
  while (a < b && logBlank(t[a])) ++a;
  while (b > a && logBlank(t[b - 1])) --b;
  return b - a > kLogLineCap;
}

// The older file is read whole, within the same cap as every read.
std::vector<atsLogRec> readWhole(const fs::path& file, int& skipped) {
  atsLinesRead r = atsReadLines(file, 0, false);
  skipped += r.skipped;
  // A member is not moved out by a plain return, so without the move the whole vector would be
  // copied.
  return std::move(r.recs);
}
}  // namespace

// Callers may look up keys without checking the type, even when the log holds an array or null as
// data. The reference lasts as long as the line does.
const json& atsLogLine::data() const {
  static const json empty = json::object();
  return raw.is_object() ? raw : empty;
}

fs::path atsDataDir() { return shell::configDir() / "ats"; }

std::mutex& atsLogMu() {
  static std::mutex m;
  return m;
}

json atsReadDataFile(const fs::path& p, size_t cap) {
  RegularRead r = readRegularFile(p, cap);
  if (r.outcome != ReadOutcome::ok) return nullptr;
  json j = parseJSON(r.data);
  // A discarded value is a type of its own and not null, so it is turned into null here.
  return j.is_discarded() ? json() : j;
}

std::mutex& atsDraftsMu() {
  static std::mutex m;
  return m;
}

std::optional<atsLogLine> atsParseLogLine(std::string_view line) {
  json j = parseJSON(line);
  if (!j.is_object()) return std::nullopt;
  atsLogLine l;
  if (!readJSON(j, "kind", l.kind) || l.kind.empty()) return std::nullopt;
  readJSON(j, "game", l.game);
  // Read as a double and cut, so 12.9 gives 12; a time of another type leaves 0 and the line is
  // still kept.
  if (auto t = j.find("time"); t != j.end() && t->is_number()) l.time = atsTrunc(t->get<double>());
  if (auto jb = j.find("job"); jb != j.end() && jb->is_object()) l.job = jobOf(*jb);
  // The value is kept as stored, even when it is no object; data() hides that from readers.
  if (auto d = j.find("data"); d != j.end()) l.raw = std::move(*d);
  else
    l.raw = json::object();
  return l;
}

std::string atsEncodeLogLine(int64_t time, const std::string& game, const std::string& kind,
                             const std::string& data, const std::optional<atsJob>& job) {
  // Parsing and writing anew drops line breaks between tokens, which would otherwise split the
  // record. An event without a job, at time 5 with data "{}", gives
  // {"data":{},"game":"ats","job":null,"kind":"fined","time":5}.
  json d = parseJSON(data);
  if (d.is_discarded()) d = json::object();
  json o = json::object();  // nlohmann keeps keys sorted: data, game, job, kind, time
  o["data"] = std::move(d);
  o["game"] = fixUTF8(game);
  o["job"] = job ? atsJobJSON(*job) : json(nullptr);
  o["kind"] = fixUTF8(kind);
  o["time"] = time;
  return logJSONText(o);
}

// Moves the offset past each complete line and leaves a short torn one for the next read. With
// "abc\nde" at offset 100 the result's offset is 104, so "de" is read again once its end is there.
atsLinesRead atsScanLines(std::string_view bytes, int64_t offset, bool inLong) {
  atsLinesRead out;
  out.offset = offset;
  out.inLong = inLong;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t nl = bytes.find('\n', at);
    if (nl == std::string_view::npos) {
      // A torn last line waits for its end, unless it is already too long to keep:
      // then its bytes are passed over now and the rest of it later.
      if (out.inLong || tornTooLong(bytes.substr(at))) {
        out.offset += int64_t(bytes.size() - at);
        // Counted when the line is first given up, not again for each further piece of it.
        if (!out.inLong) ++out.skipped;
        out.inLong = true;
      }
      break;
    }
    // While inLong is set, the bytes up to this line feed are the rest of a line already counted
    // as skipped.
    if (!out.inLong) takeLine(bytes.substr(at, nl - at), out);
    out.inLong = false;
    out.offset += int64_t(nl + 1 - at);
    at = nl + 1;
  }
  return out;
}

atsLinesRead atsReadLines(const fs::path& file, int64_t offset, bool inLong) {
  atsLinesRead none;
  none.offset = offset;
  none.inLong = inLong;
  // A link, FIFO or folder at the log's name gives no records, and never stalls.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return none;
  struct stat st {};
  // Checked on the open descriptor, so the check and the read concern the same file whatever
  // happens to the name. The caller gets its offset back unchanged and can try again later.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || offset < 0 || offset > int64_t(st.st_size)) {
    ::close(fd);
    return none;
  }
  // Bytes appended after the size was taken are left for the next read.
  size_t want = size_t(std::min<int64_t>(int64_t(st.st_size) - offset, int64_t(kLogReadCap)));
  std::string buf(want, '\0');
  size_t got = 0;
  while (got < want) {
    ssize_t n = ::pread(fd, buf.data() + got, std::min<size_t>(want - got, 65536), offset + int64_t(got));
    if (n < 0 && errno == EINTR) continue;
    // An error or an early end keeps what has arrived; the offset moves by the lines found in it,
    // so nothing is passed over.
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  buf.resize(got);
  return atsScanLines(buf, offset, inLong);
}

std::vector<atsLogRec> atsLogEventsLocked() {
  LogCache& c = logCache();
  fs::path dir = atsDataDir();
  // Another data folder makes everything cached void.
  if (dir != c.dir) c = LogCache{dir};
  int skipped = 0;
  FileSig os = sigOf(dir / "events.1.jsonl");
  // Any change of the older file is taken as a rotation. The signature is taken before the read,
  // so a change during the read shows up as a difference at the next call.
  if (!(os == c.oldSig)) {
    c.oldSig = os;
    c.oldRecs = os.exists ? readWhole(dir / "events.1.jsonl", skipped) : std::vector<atsLogRec>{};
    // After a rotation the current file is a new one: read it from its start.
    c.curRecs.clear();
    c.curOffset = 0;
    c.curInLong = false;
  }
  FileSig cs = sigOf(dir / "events.jsonl");
  // A file shorter than what was consumed is not the one read before, so its offset means nothing.
  if (!cs.exists || cs.size < c.curOffset) {
    c.curRecs.clear();
    c.curOffset = 0;
    c.curInLong = false;
  }
  if (cs.exists && cs.size > c.curOffset) {
    atsLinesRead r = atsReadLines(dir / "events.jsonl", c.curOffset, c.curInLong);
    skipped += r.skipped;
    for (auto& x : r.recs) c.curRecs.push_back(std::move(x));
    c.curOffset = r.offset;
    c.curInLong = r.inLong;
  }
  // Each line is read once, so each unreadable one is told once.
  if (skipped > 0) shell::logf("ATS: {} unreadable line(s) in the event log skipped", skipped);
  // Copies pointers, not lines: the caller's list stays valid when the cache is cleared.
  std::vector<atsLogRec> out;
  out.reserve(c.oldRecs.size() + c.curRecs.size());
  out.insert(out.end(), c.oldRecs.begin(), c.oldRecs.end());
  out.insert(out.end(), c.curRecs.begin(), c.curRecs.end());
  return out;
}

std::vector<atsLogRec> atsLogEvents() {
  std::scoped_lock l(atsLogMu());
  return atsLogEventsLocked();
}

bool atsLogEvent(const std::string& game, const std::string& kind, const std::string& data,
                 const std::optional<atsJob>& job, int64_t now) {
  // The line feed is part of the same buffer, so one write carries the whole record.
  std::string line = atsEncodeLogLine(now, game, kind, data, job) + "\n";
  fs::path dir = atsDataDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path cur = dir / "events.jsonl";
  // A file of exactly 4194304 bytes still grows; one byte more moves it aside, and the previous
  // older file is dropped.
  if (FileSig s = sigOf(cur); s.exists && s.size > kLogRotateBytes) {
    fs::remove(dir / "events.1.jsonl", ec);
    fs::rename(cur, dir / "events.1.jsonl", ec);  // a failed move: appended to all the same
  }
  // One write per line to a regular file opened for appending; a link is not followed
  // and a FIFO does not stall the plugin's reader.
  int fd = ::open(cur.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    ssize_t n;
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    // A short write counts as failure, and the event is neither counted nor passed on.
    ok = n == ssize_t(line.size());
  }
  ::close(fd);
  if (!ok) return false;
  // Taken after all file work, so the lock is held just for the counter.
  std::scoped_lock l(atsDraftsMu());
  ++logEventCount;
  return true;
}

int64_t atsEventCount() {
  std::scoped_lock l(atsDraftsMu());
  return logEventCount;
}

void atsOnEvent(const SessionPtr& s, const std::string& game, const std::string& kind, const std::string& data,
                const std::optional<atsJob>& job) {
  if (kind.empty()) return;
  if (!atsGameRow(game).enabled) return;
  int64_t now = atsUnixNow();
  // A delivery that could not be logged starts no draft. atsLogEvent has released atsDraftsMu by
  // now, and both steps share one time.
  if (!atsLogEvent(game, kind, data, job, now)) return;
  if (kind == "delivered") atsDraftStep(s, game, data, job, now);
}

// The first name with a usable value wins; an unusable one passes the turn on, so
// {"revenue":"x","income":5} gives 5. Names are literal keys: "source.name" is one key with a dot,
// not a path.
std::pair<bool, double> atsNum(const json& data, std::initializer_list<std::string_view> names) {
  if (!data.is_object()) return {false, 0};
  for (std::string_view n : names) {
    auto it = data.find(n);
    if (it == data.end()) continue;
    if (it->is_number()) {
      double v = it->get<double>();
      if (std::isfinite(v)) return {true, v};
    } else if (it->is_string()) {
      double v;
      if (parseDouble(it->get_ref<const std::string&>(), v)) return {true, v};
    }
  }
  return {false, 0};
}

std::string atsStr(const json& data, std::initializer_list<std::string_view> names) {
  if (!data.is_object()) return "";
  for (std::string_view n : names) {
    auto it = data.find(n);
    if (it == data.end() || !it->is_string()) continue;
    std::string t = trimSpace(it->get_ref<const std::string&>());
    if (!t.empty()) return t;
  }
  return "";
}

bool atsTruthy(std::string_view s) {
  std::string l = toLowerASCII(s);
  return l == "1" || l == "true" || l == "on";
}

std::string atsNewID(int64_t now) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  uint64_t u = now < 0 ? 0 : uint64_t(now);
  std::string b36;
  // Runs at least once, so time 0 gives "0"; 1296 gives "100".
  do {
    b36.insert(b36.begin(), digits[u % 36]);
    u /= 36;
  } while (u > 0);
  std::string rnd = randomBytes(6), hex;
  static const char hx[] = "0123456789abcdef";
  // Unsigned, as a negative char would index outside the digits.
  for (unsigned char c : rnd) {
    hex += hx[c >> 4];
    hex += hx[c & 15];
  }
  return "d" + b36 + hex;
}

int64_t atsLocalDay(int64_t unixMs) {
  int64_t sec = unixMs / 1000;  // toward zero
  // Held to what the time functions take; days far outside a lifetime need no zone.
  constexpr int64_t kSpan = int64_t(1) << 40;
  int64_t off = 0;
  if (sec > -kSpan && sec < kSpan) {
    time_t t = time_t(sec);
    struct tm lt {};
    if (localtime_r(&t, &lt)) off = lt.tm_gmtoff;
  }
  int64_t s = sec + off;
  // Rounds down before 1970 too: -1 gives day -1, -86400 still -1 and -86401 gives -2.
  return s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
}

double atsEvRevenue(const atsLogLine& l) {
  auto [ok, v] = atsNum(l.data(), {"revenue", "income", "earned"});
  // A value of 0 or less gives way to the job's income. Other names in the data are not tried
  // then: revenue 0, income 1200 and a job of 900 give 900.
  if ((!ok || v <= 0) && l.job) return l.job->income;
  return ok ? v : 0;
}

std::string atsEvDst(const atsLogLine& l) {
  std::string d = atsStr(l.data(), {"dstCity", "destination.city"});
  if (!d.empty()) return d;
  if (l.job) return trimSpace(l.job->dstCity);
  return "";
}

std::string atsCargoWord(std::string_view cargo) {
  std::string out;
  size_t i = 0;
  while (i < cargo.size()) {
    uint32_t cp;
    size_t n = decodeUTF8(cargo, i, cp);
    // A bad byte is never taken for a space, so it stays in its word.
    if (cp != kBadRune && isSpaceRune(cp)) {
      i += n;
      continue;
    }
    size_t start = i;
    while (i < cargo.size()) {
      n = decodeUTF8(cargo, i, cp);
      if (cp != kBadRune && isSpaceRune(cp)) break;
      i += n;
    }
    std::string_view w = cargo.substr(start, i - start);
    bool allCaps = true;
    for (char c : w)
      if (c >= 'a' && c <= 'z') allCaps = false;
    if (!out.empty()) out += ' ';
    // A word of two or more characters with no a to z, such as "LPG" or "123", stays as it is; a
    // single "A" becomes "a".
    out += allCaps && charCount(w) > 1 ? std::string(w) : toLowerASCII(w);
  }
  return out;
}

std::optional<int64_t> atsDecimal(std::string_view s) {
  std::string t = trimSpace(s);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  if (i >= t.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    int d = t[i] - '0';
    // Once at the limit it stays there, and the loop runs on so that a later letter still gives
    // nullopt. With a minus sign the result stops at -INT64_MAX.
    if (v > (INT64_MAX - d) / 10) v = INT64_MAX;  // saturates
    else
      v = v * 10 + d;
  }
  return neg ? -v : v;
}

int64_t atsRound(double v) {
  if (std::isnan(v)) return 0;
  // Tested before converting, since a double outside the range has no defined result. The bound
  // lies a little below INT64_MAX, so values just under it are raised to the limit too.
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return int64_t(std::llround(v));
}
int64_t atsTrunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return int64_t(v);
}
int64_t atsSecToMs(int64_t sec) {
  if (sec > INT64_MAX / 1000) return INT64_MAX;
  if (sec < INT64_MIN / 1000) return INT64_MIN;
  return sec * 1000;
}
// 2.25 becomes 22.5, then 23, then 2.3; infinities and NaN give 0.
double atsRound1(double v) { return std::isfinite(v) ? std::round(v * 10) / 10 : 0; }
double atsRound2(double v) { return std::isfinite(v) ? std::round(v * 100) / 100 : 0; }
}  // namespace ov::ats
