/*
 * Answers phone requests by kind from a table of functions filled at start. atsMoreReq looks the
 * kind up, charges the call to that kind's sliding window, runs the function with its exceptions
 * caught and shrinks the record to the size limit. One mutex guards the table and the call times,
 * and it is free again before a registered function runs. The shrinking is written as templates,
 * so sorted and insertion-ordered JSON go through the same steps.
 */
#include "games/ats/more_kinds.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include "base/error.h"
#include "games/ats/neighbours.h"
#include "games/ats/phone_req.h"
#include "games/ats/session.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
constexpr auto kWindow = std::chrono::seconds(60);
// The record itself is depth 0, and each object or list element below adds one; a list held by an
// object at depth 6 still counts.
constexpr int kHalveDepth = 6;

struct MoreKind {
  int perMin = 0;
  atsMoreFn fn;
};
// Call times are kept apart from the kinds, so atsMoreAllow also works for a name that was never
// registered.
struct Registry {
  std::mutex mu;
  std::map<std::string, MoreKind, std::less<>> kinds;
  std::map<std::string, std::deque<Steady::time_point>, std::less<>> calls;
};
Registry& reg() {
  static Registry* r = new Registry;  // outlives request tasks still running at exit
  return *r;
}

template <class J>
struct Choice {
  J* list = nullptr;
};
template <class J>
void findLongest(J& obj, int depth, Choice<J>& best) {
  if (depth > kHalveDepth || !obj.is_object()) return;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    J& v = *it;
    if (v.is_array()) {
      // Length is the number of elements, not bytes. The strict comparison keeps the first of
      // equal lists, and a single element is passed over because halving it would leave nothing.
      if (v.size() >= 2 && (!best.list || v.size() > best.list->size())) best.list = &v;
      for (auto& el : v) findLongest(el, depth + 1, best);
    } else {
      findLongest(v, depth + 1, best);
    }
  }
}

// Reads an integer the way a formatted scanner does: blanks, a sign, a base prefix
// (0x, 0o, 0b, or a leading 0 for octal), then digits up to the first that can't go on.
bool scanInt(const std::string& s, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
    ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  bool digitSeen = false;
  if (i + 1 < s.size() && s[i] == '0') {
    // Setting bit 0x20 folds X, O and B to lower case. A bare "0x" leaves digitSeen false and is
    // refused, while "010" reads as 8.
    char p = char(s[i + 1] | 0x20);
    if (p == 'x') base = 16, i += 2;
    else if (p == 'o') base = 8, i += 2;
    else if (p == 'b') base = 2, i += 2;
    else base = 8, digitSeen = true, ++i;  // the leading 0 is itself a digit
  }
  unsigned long long v = 0;
  bool over = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? (c | 0x20) - 'a' + 10 : 99;
    if (d >= base) break;
    digitSeen = true;
    // Tested before multiplying, so v never wraps; over stays set and the result ends at the
    // limit.
    if (v > (~0ull - unsigned(d)) / unsigned(base)) over = true;
    else v = v * unsigned(base) + unsigned(d);
  }
  if (!digitSeen) return false;
  // The negative side reaches one further, to 2^63, which has no positive int64_t; that is why
  // INT64_MIN is spelled out below.
  const unsigned long long lim = neg ? 1ull << 63 : (1ull << 63) - 1;
  if (over || v > lim) v = lim;
  out = neg ? (v == 1ull << 63 ? INT64_MIN : -int64_t(v)) : int64_t(v);
  return true;
}
}  // namespace

void atsMoreReg(const std::string& kind, int perMin, atsMoreFn fn) {
  Registry& r = reg();
  std::scoped_lock l(r.mu);
  if (!r.kinds.emplace(kind, MoreKind{perMin, std::move(fn)}).second) {
    std::fprintf(stderr, "ats: kind registered twice: %s\n", kind.c_str());
    std::abort();
  }
}

std::vector<std::string> atsMoreKinds() {
  Registry& r = reg();
  std::scoped_lock l(r.mu);
  std::vector<std::string> out;
  for (const auto& [k, v] : r.kinds) out.push_back(k);  // std::less on strings: byte order
  return out;
}

bool atsMoreAllow(const std::string& kind, int perMin) {
  const Steady::time_point now = atsNow();
  Registry& r = reg();
  std::scoped_lock l(r.mu);
  // Times run oldest first, so expired ones leave from the front; a call exactly 60 s old no
  // longer counts.
  auto& times = r.calls[kind];
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
  const size_t limit = perMin > 0 ? size_t(perMin) : 60;
  if (times.size() >= limit) return false;
  times.push_back(now);
  return true;
}

atsKindAnswer atsMoreReq(const std::string& kind, const std::vector<bridge::Field>& fields) {
  MoreKind k;
  {
    Registry& r = reg();
    std::scoped_lock l(r.mu);
    auto it = r.kinds.find(kind);
    if (it == r.kinds.end()) return {};
    // Copied so that the function runs without the lock: a slow one doesn't hold up other kinds,
    // and one that calls atsMoreAllow itself doesn't deadlock.
    k = it->second;
  }
  atsKindAnswer out;
  out.handled = true;
  // Charged before the function runs, so a call that then fails uses up its place too.
  if (!atsMoreAllow(kind, k.perMin)) {
    out.error = "slow down - try again in a minute";
    return out;
  }
  try {
    auto [rec, err] = k.fn(fields);
    out.data = std::move(rec);
    out.error = std::move(err);
  } catch (const std::exception& e) {
    shell::logf("ATS: {} failed inside Vorn ({})", kind, e.what());
    return {nullptr, "that didn't work inside Ostrevane Vorn", true};
  } catch (...) {
    shell::logf("ATS: {} failed inside Vorn ({})", kind, "unknown fault");
    return {nullptr, "that didn't work inside Ostrevane Vorn", true};
  }
  if (!out.data.is_null()) atsFit(out.data, kMoreLimit);
  return out;
}

namespace {
template <class J>
bool halveLongest(J& record) {
  Choice<J> best;
  findLongest(record, 0, best);
  if (!best.list) return false;
  J& l = *best.list;
  // Keeps the front and rounds down: five elements become two, three become one.
  l.erase(l.begin() + std::ptrdiff_t(l.size() / 2), l.end());
  return true;
}

template <class J>
void fit(J& record, size_t limit) {
  // Measured afresh each time, as another list may be the longest after a halving.
  for (int pass = 0; pass < 24; ++pass) {
    try {
      if (record.dump().size() <= limit) return;
    } catch (const std::exception&) {
      return;  // not encodable: left for the sender to refuse
    }
    if (!halveLongest(record)) return;
    // A halving succeeded, so the record is an object and can take a key; the next dump counts its
    // bytes.
    record["_trimmed"] = true;
  }
}
}  // namespace

void atsFit(json& record, size_t limit) { fit(record, limit); }
void atsFit(nlohmann::ordered_json& record, size_t limit) { fit(record, limit); }
bool atsHalveLongest(json& record) { return halveLongest(record); }
bool atsHalveLongest(nlohmann::ordered_json& record) { return halveLongest(record); }

int64_t atsArgInt(const std::vector<bridge::Field>& fields, std::string_view name, int64_t def, int64_t min,
                  int64_t max) {
  std::string v = atsArg(fields, name);
  int64_t n = 0;
  // def comes back as given, without being held to [min, max].
  if (v.empty() || !scanInt(v, n)) return def;
  if (n < min) n = min;
  if (n > max) n = max;
  return n;
}

std::pair<bool, double> atsArgFloat(const std::vector<bridge::Field>& fields, std::string_view name) {
  std::string v = atsArg(fields, name);
  if (v.empty()) return {false, 0};
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  // Text after the number is ignored, so "3x" gives 3; an overflowing value becomes infinite and
  // is refused here.
  if (end == v.c_str() || !std::isfinite(d)) return {false, 0};
  return {true, d};
}

// Catches ov::Error alone; other exceptions travel on to atsMoreReq, which logs them and hides
// their text from the phone.
std::pair<nlohmann::ordered_json, std::string> atsMoreAnswer(const std::function<nlohmann::ordered_json()>& f) {
  try {
    return {f(), ""};
  } catch (const Error& e) {
    return {nullptr, e.what()};
  }
}

std::string atsText(const json& j, const char* key) {
  if (!j.is_object()) return "";
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

void atsMoreResetForTest() {
  Registry& r = reg();
  std::scoped_lock l(r.mu);
  // Both maps must go: call times left behind would count against a kind of the same name in the
  // next test.
  r.kinds.clear();
  r.calls.clear();
}
}  // namespace ov::ats
