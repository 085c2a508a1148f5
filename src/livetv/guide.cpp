// Now and next for own channels. Answers are cached per channel for 10 minutes (list
// rows read the cache only); an XMLTV guide is loaded at most once per 6 hours per list
// and cut while it is read to the list's guide ids, an 18-hour window and 40 programmes
// per channel. Nothing here is written to disk.
#include "livetv/guide.h"

#include <zlib.h>

#include <mutex>
#include <thread>
#include <unordered_set>

#include "base/base64.h"
#include "base/error.h"
#include "base/json.h"
#include "base/text.h"
#include "base/xml_lenient.h"
#include "livetv/loader.h"
#include "livetv/mine.h"
namespace ov::livetv {
namespace {
constexpr int64_t kFreshFor = 10 * 60;
constexpr int64_t kCachedFor = 20 * 60;
constexpr int64_t kReloadAfter = 6 * 3600;
constexpr size_t kShortGuideLimit = size_t(2) << 20;
constexpr size_t kGuideLimit = size_t(48) << 20;
constexpr size_t kUnpackedLimit = size_t(256) << 20;
constexpr size_t kPerChannel = 40;
constexpr size_t kPiece = size_t(64) << 10;

struct Entry {
  std::optional<ltvProg> now, next;
  int64_t at = 0;
  std::string kind;
};

struct GuideState {
  std::mutex mu;  // the guide lock: never held during a fetch or a parse
  std::map<std::string, Entry, std::less<>> cache;
  std::map<std::string, ltvGuide, std::less<>> guides;
  std::map<std::string, int64_t, std::less<>> loadedAt;
  std::set<std::string, std::less<>> loading;
};
GuideState& gs() {
  static GuideState g;
  return g;
}

int64_t nowUnix() { return std::chrono::duration_cast<std::chrono::seconds>(ltvNow().time_since_epoch()).count(); }

void pick(const std::vector<ltvProg>& progs, int64_t n, Entry& e) {
  for (const auto& p : progs) {
    if (!e.now && p.Start <= n && p.Stop > n) e.now = p;
    if (p.Start > n && (!e.next || p.Start < e.next->Start)) e.next = p;
  }
}

void spawnTask(std::function<void()> f) {
  auto& h = ltvHook();
  if (h.spawn) h.spawn(std::move(f));
  else std::thread(std::move(f)).detach();
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int num(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The 14 digits as a time in UTC; false when they are no date.
bool utcOf(std::string_view t, int64_t& out) {
  if (t.size() != 14 || !digits(t)) return false;
  const int y = num(t.substr(0, 4)), mo = num(t.substr(4, 2)), d = num(t.substr(6, 2));
  const int h = num(t.substr(8, 2)), mi = num(t.substr(10, 2)), s = num(t.substr(12, 2));
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > mdays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return false;
  out = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
  return true;
}

// Reads a gzip body in pieces, at most kUnpackedLimit bytes of it.
class Gunzip {
 public:
  explicit Gunzip(std::string_view in) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = uInt(in.size());
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw Error("the guide couldn't be read");
  }
  ~Gunzip() { inflateEnd(&z_); }
  bool next(std::string& piece) {
    piece.clear();
    if (done_ || total_ >= kUnpackedLimit) return false;
    const size_t room = std::min(kPiece, kUnpackedLimit - total_);
    piece.resize(kPiece);
    z_.next_out = reinterpret_cast<Bytef*>(piece.data());
    z_.avail_out = uInt(room);
    const int rc = inflate(&z_, Z_NO_FLUSH);
    piece.resize(room - z_.avail_out);
    total_ += piece.size();
    if (rc == Z_STREAM_END) done_ = true;
    else if (rc != Z_OK || (piece.empty() && z_.avail_in == 0)) {
      // A bad header before anything came out, or a stream broken (or cut) mid-way.
      if (total_ == 0) throw Error("the guide couldn't be read");
      throw Error("the guide broke off");
    }
    return !piece.empty() || !done_;
  }

 private:
  z_stream z_{};
  size_t total_ = 0;
  bool done_ = false;
};
}  // namespace

int64_t ltvXMLTVTime(std::string_view text) {
  const std::string t = trimSpace(text);
  if (t.size() < 14) return 0;
  int64_t utc = 0;
  const std::string rest = trimSpace(std::string_view(t).substr(14));
  if (!rest.empty()) {
    // "YYYYMMDDhhmmss +hhmm": one blank, a sign and four digits.
    const std::string_view off = std::string_view(t).substr(14);
    if (off.size() == 6 && off[0] == ' ' && (off[1] == '+' || off[1] == '-') && digits(off.substr(2)) &&
        utcOf(std::string_view(t).substr(0, 14), utc)) {
      const int oh = num(off.substr(2, 2)), om = num(off.substr(4, 2));
      if (oh <= 23 && om <= 59) return utc - (off[1] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    }
  }
  return utcOf(std::string_view(t).substr(0, 14), utc) ? utc : 0;
}

std::vector<ltvProg> ltvParseXtreamEPG(std::string_view bytes) {
  const json doc = parseJSON(bytes);
  if (!doc.is_object()) throw Error("no guide");
  auto list = doc.find("epg_listings");
  if (list == doc.end() || !list->is_array()) throw Error("no guide");
  std::vector<ltvProg> out;
  for (const auto& l : *list) {
    if (!l.is_object()) continue;
    std::string title;
    readJSON(l, "title", title);
    if (std::string decoded; base64Decode(title, decoded)) title = std::move(decoded);
    title = trimSpace(title);
    auto num = [&](const char* k) {
      auto it = l.find(k);
      return it == l.end() ? int64_t(0) : ltvFlexInt(*it);
    };
    ltvProg p{clip(title, 80), num("start_timestamp"), num("stop_timestamp")};
    if (!title.empty() && p.Start != 0 && p.Start < p.Stop) out.push_back(std::move(p));
  }
  return out;
}

std::vector<ltvProg> ltvXtreamEPG(const ltvXtream& login, int64_t streamID) {
  const std::string address =
      login.api("get_short_epg", {{"stream_id", std::to_string(streamID)}, {"limit", "4"}});
  return ltvParseXtreamEPG(ltvMineGet(address, kShortGuideLimit));
}

ltvGuide ltvParseXMLTV(const ltvReader& read, const std::set<std::string>& wanted, int64_t now) {
  const int64_t from = now - 6 * 3600, to = now + 12 * 3600;
  ltvGuide out;
  size_t taken = 0;
  // The programme being read: its attributes, and the text of its first title.
  bool inProg = false, inTitle = false, hasTitle = false;
  int depth = 0, titleDepth = 0;
  std::string channel, start, stop, title;
  auto readAttrs = [](const std::vector<LxAttr>& attrs, std::string& ch, std::string& st, std::string& sp) {
    ch.clear(), st.clear(), sp.clear();
    for (const auto& a : attrs) {
      if (a.name == "channel") ch = a.value;
      else if (a.name == "start") st = a.value;
      else if (a.name == "stop") sp = a.value;
    }
  };
  // Looked up once per programme of the whole guide: by hash, and without a copy.
  std::unordered_set<std::string_view> wantedIDs(wanted.begin(), wanted.end());
  // Whether a programme of these attributes is never taken, whatever it holds.
  auto refused = [&](std::string_view ch, std::string_view st, std::string_view sp, int64_t& s, int64_t& e) {
    if (!wantedIDs.count(ch)) return true;
    s = ltvXMLTVTime(st), e = ltvXMLTVTime(sp);
    return s == 0 || s >= e || e < from || s > to;
  };
  LxStream x;
  // Most of a guide is other channels' programmes and other days: not read at all. The
  // test runs ahead of the callbacks, so it only looks at the attributes it is shown.
  x.leaveOut("programme", [&](const std::vector<LxAttr>& attrs) {
    std::string_view ch, st, sp;
    for (const auto& a : attrs) {
      if (a.name == "channel") ch = a.value;
      else if (a.name == "start") st = a.value;
      else if (a.name == "stop") sp = a.value;
    }
    int64_t s = 0, e = 0;
    return refused(ch, st, sp, s, e);
  });
  x.onStart = [&](const std::string& name, const std::vector<LxAttr>& attrs) {
    ++depth;
    if (!inProg && name == "programme") {
      inProg = true;
      hasTitle = false;
      title.clear();
      readAttrs(attrs, channel, start, stop);
    } else if (inProg && !hasTitle && name == "title") {
      inTitle = hasTitle = true;
      titleDepth = depth;
    }
  };
  x.onText = [&](std::string_view t) {
    if (inTitle && title.size() < 4096) title.append(t);
  };
  x.onEnd = [&](const std::string& name) {
    if (inTitle && depth == titleDepth) inTitle = false;
    --depth;
    if (!inProg || name != "programme" || inTitle) return;
    inProg = false;
    int64_t s = 0, e = 0;
    if (!hasTitle || refused(channel, start, stop, s, e)) return;
    auto& list = out[channel];
    if (list.size() >= kPerChannel) return;
    list.push_back({clip(trimSpace(title), 80), s, e});
    ++taken;
  };
  try {
    std::string piece;
    while (read(piece)) x.feed(piece);
    x.finish();
  } catch (const std::exception&) {
    // A guide broken in the middle keeps what was read before the break.
    if (taken == 0) throw Error("the guide couldn't be read");
  }
  std::erase_if(out, [](const auto& kv) { return kv.second.empty(); });
  return out;
}

ltvGuide ltvFetchXMLTV(const std::string& address, const std::set<std::string>& wanted) {
  if (!ltvMineURLOK(address)) throw Error("no guide");
  const std::string body = ltvMineGet(address, kGuideLimit);
  const int64_t now = nowUnix();
  if (body.size() > 2 && body[0] == '\x1F' && body[1] == '\x8B') {
    Gunzip z(body);
    return ltvParseXMLTV([&](std::string& piece) { return z.next(piece); }, wanted, now);
  }
  size_t at = 0;
  return ltvParseXMLTV(
      [&](std::string& piece) {
        if (at >= body.size()) return false;
        piece.assign(body, at, size_t(1) << 20);
        at += piece.size();
        return true;
      },
      wanted, now);
}

std::pair<std::vector<ltvProg>, bool> ltvXMLTVFor(const ltvSource& list, const std::string& epgID) {
  std::pair<std::vector<ltvProg>, bool> answer{{}, false};
  bool start = false;
  {
    auto& g = gs();
    std::scoped_lock l(g.mu);
    const auto guide = g.guides.find(list.ID);
    const auto at = g.loadedAt.find(list.ID);
    const bool stale = guide == g.guides.end() || at == g.loadedAt.end() || nowUnix() - at->second > kReloadAfter;
    if (stale && !g.loading.count(list.ID)) {
      g.loading.insert(list.ID);
      start = true;
    }
    if (guide != g.guides.end())
      if (auto progs = guide->second.find(epgID); progs != guide->second.end()) answer = {progs->second, true};
  }
  if (start)
    spawnTask([list] {
      std::set<std::string> wanted;
      for (const auto& c : list.Channels)
        if (!c->EPGID.empty()) wanted.insert(c->EPGID);
      std::optional<ltvGuide> got;
      try {
        got = ltvFetchXMLTV(list.GuideURL, wanted);
      } catch (const std::exception&) {
        // An older guide stays; the next try is due 6 hours later, or at the next
        // request while the list never had one.
      }
      auto& g = gs();
      std::scoped_lock l(g.mu);
      if (got) g.guides[list.ID] = std::move(*got);
      g.loadedAt[list.ID] = nowUnix();
      g.loading.erase(list.ID);
      g.cache.clear();  // every channel's next answer is made afresh
    });
  return answer;
}

ltvEPGAnswer ltvEPG(const ltvChannel& c) {
  auto& g = gs();
  const int64_t n = nowUnix();
  {
    std::scoped_lock l(g.mu);
    if (auto it = g.cache.find(c.Key); it != g.cache.end()) {
      const Entry& e = it->second;
      if (n - e.at < kFreshFor && (!e.now || n < e.now->Stop)) return {e.kind, e.now, e.next, e.at};
    }
  }
  Entry e;
  e.at = n;
  e.kind = "none";
  if (!c.Mine) {
    e.kind = "later";
  } else if (const auto list = ltvMineSource(c.Source)) {
    if (list->Kind == "xtream" && list->X && c.XID > 0) {
      try {
        pick(ltvXtreamEPG(*list->X, c.XID), n, e);
        e.kind = "ok";
      } catch (const std::exception&) {
        // Asked again when this answer is 10 minutes old.
      }
    } else if (!list->GuideURL.empty() && !c.EPGID.empty()) {
      auto [progs, found] = ltvXMLTVFor(*list, c.EPGID);
      if (found) {
        pick(progs, n, e);
        e.kind = "ok";
      }
    }
  }
  std::scoped_lock l(g.mu);
  g.cache[c.Key] = e;
  return {e.kind, e.now, e.next, e.at};
}

std::pair<std::string, std::string> ltvEPGCached(const ltvChannel& c) {
  auto& g = gs();
  const int64_t n = nowUnix();
  std::scoped_lock l(g.mu);
  auto it = g.cache.find(c.Key);
  if (it == g.cache.end() || n - it->second.at > kCachedFor) return {};
  const Entry& e = it->second;
  return {e.now && n < e.now->Stop ? e.now->Title : "", e.next ? e.next->Title : ""};
}

void ltvEPGResetForTest() {
  auto& g = gs();
  std::scoped_lock l(g.mu);
  g.cache.clear();
  g.guides.clear();
  g.loadedAt.clear();
  g.loading.clear();
}
}  // namespace ov::livetv
