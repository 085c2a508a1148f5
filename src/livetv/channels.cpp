/*
 * Turns the channel database's JSON files into the Live TV channel and category lists, dropping
 * channels and streams that the rules or the Hub's lists exclude. ltvParseRawFile fills an ltvRaw
 * one file at a time, ltvLoadRules supplies the rules, and ltvBuild joins both with an ltvHubList
 * into an ltvBuilt. Channels are filtered first, because a stream is tested only when its channel
 * was kept. The same address and name tests are also exposed for single values. The rules cache,
 * behind a mutex, is the state shared between calls; a build works on its arguments and locals.
 */
#include "livetv/channels.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <re2/re2.h>
#include <simdjson.h>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "browser/policy.h"
#include "shell/config.h"
namespace ov::livetv {
namespace {

// ---- addresses ----

struct LtvURL {
  // scheme and host are stored in lower case, and an IPv6 host without its brackets, so later
  // comparisons need no further folding. port stays empty unless the address writes one.
  std::string scheme, host, port, path, query;
  bool userPart = false, hasQuery = false;
};

// curl allocates the part, so it is copied and released with curl_free here. A part that is absent
// and one that cannot be read both come back as an empty text.
std::string ltvURLPart(CURLU* h, CURLUPart part) {
  char* p = nullptr;
  if (curl_url_get(h, part, &p, 0) != CURLUE_OK || !p) return "";
  std::string s(p);
  curl_free(p);
  return s;
}

// The standard reading of an absolute address; false when it does not parse.
bool ltvParseURL(std::string_view u, LtvURL& out) {
  // curl takes a C string and would stop at a NUL, so the tests would see a shorter address than
  // the one that was given.
  if (u.empty() || u.find('\0') != std::string_view::npos) return false;
  std::unique_ptr<CURLU, void (*)(CURLU*)> h(curl_url(), curl_url_cleanup);
  if (!h) return false;
  std::string s(u);
  // Schemes curl cannot fetch are accepted here so that they still parse: ltvWhy can then answer
  // "nothttps" for them instead of "bad". An address without a scheme fails.
  if (curl_url_set(h.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
  out.scheme = toLowerASCII(ltvURLPart(h.get(), CURLUPART_SCHEME));
  out.host = toLowerASCII(ltvURLPart(h.get(), CURLUPART_HOST));
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
    out.host = out.host.substr(1, out.host.size() - 2);
  // a user part comes only from an '@' and a query only from a '?'
  out.userPart = u.find('@') != std::string_view::npos && (!ltvURLPart(h.get(), CURLUPART_USER).empty() ||
                                                          !ltvURLPart(h.get(), CURLUPART_PASSWORD).empty());
  out.port = ltvURLPart(h.get(), CURLUPART_PORT);
  out.path = ltvURLPart(h.get(), CURLUPART_PATH);
  char* q = nullptr;
  if (u.find('?') != std::string_view::npos && curl_url_get(h.get(), CURLUPART_QUERY, &q, 0) == CURLUE_OK && q) {
    out.hasQuery = true;
    out.query = q;
    curl_free(q);
  }
  return true;
}

// A fragment matches anywhere in the host, not just at a label's edge. Both sides must already be
// lower case: ltvParseURL does it for the host and ltvParseRules for the fragments. An empty
// fragment would be found in every host, so it is passed over.
bool ltvHostFragment(const std::string& host, const ltvRules& rules) {
  for (const auto& f : rules.RestreamHosts)
    if (!f.empty() && host.find(f) != std::string::npos) return true;
  return false;
}

// trimSpace, without its reading of every character when both ends are plain
// printable ASCII and so nothing is to be cut.
std::string ltvTrim(std::string_view s) {
  auto plain = [](char c) { return c > ' ' && c < 0x7f; };
  if (!s.empty() && plain(s.front()) && plain(s.back())) return std::string(s);
  return trimSpace(s);
}

// The Hub's address patterns as they are compared: trimmed, lower case, longer than two.
// For many addresses they are also joined into one byte pattern of quoted texts, so an
// address is read once instead of once per pattern.
struct LtvHubPatterns {
  std::vector<std::string> low;
  // Null when joining was not asked for, when fewer than two patterns remain, or when RE2 refused
  // the joined text; ltvPatternHit then searches the texts in low one by one.
  std::unique_ptr<RE2> any;
};
LtvHubPatterns ltvHubPatterns(const ltvHubList& hub, bool joined) {
  LtvHubPatterns out;
  for (const auto& p : hub.Patterns) {
    std::string pat = ltvLower(trimSpace(p));
    // Length is counted in bytes after trimming. A pattern of one or two bytes would be found in a
    // great many addresses, so it is ignored.
    if (pat.size() > 2) out.low.push_back(std::move(pat));
  }
  if (joined && out.low.size() > 1) {
    std::string all;
    for (const auto& p : out.low) all += (all.empty() ? "" : "|") + RE2::QuoteMeta(p);
    RE2::Options opt;
    opt.set_log_errors(false);
    opt.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as the texts are compared
    // The joined pattern grows with the Hub's list, hence a memory budget of 64 MiB. Going over it
    // while compiling makes ok() false, and the separate texts serve instead.
    opt.set_max_mem(int64_t(64) << 20);
    auto re = std::make_unique<RE2>(all, opt);
    if (re->ok()) out.any = std::move(re);
  }
  return out;
}
bool ltvPatternHit(std::string_view address, const LtvHubPatterns& patterns) {
  if (patterns.low.empty()) return false;
  // The patterns are lower case already, so the address is folded the same way before either kind
  // of search.
  const std::string low = ltvLower(address);
  if (patterns.any) return RE2::PartialMatch(low, *patterns.any);
  for (const auto& p : patterns.low)
    if (low.find(p) != std::string::npos) return true;
  return false;
}

// ---- the database files ----

namespace dom = simdjson::dom;

// Reads the keys it knows of one record; a value of another type leaves the field
// empty and marks the file as not read whole.
struct LtvFields {
  dom::object obj;
  // Refers to the one flag of the whole ltvReadArray call, so a bad value in a single record makes
  // the file's result false while reading goes on.
  bool& ok;
  void text(const char* key, std::string& out) {
    dom::element v;
    // simdjson's get returns an error code, so a true result means the key is absent. Absent and
    // null both leave the field at its default without touching ok.
    if (obj[key].get(v)) return;
    if (v.is_null()) return;
    std::string_view s;
    if (v.get(s)) {
      ok = false;
      return;
    }
    out = std::string(s);
  }
  void list(const char* key, std::vector<std::string>& out) {
    dom::element v;
    if (obj[key].get(v) || v.is_null()) return;
    dom::array a;
    if (v.get(a)) {
      ok = false;
      return;
    }
    for (dom::element x : a) {
      std::string_view s;
      if (x.get(s)) {
        ok = false;
        // Just the entry that is not a text is skipped; the texts before and after it are still
        // added.
        continue;
      }
      out.emplace_back(s);
    }
  }
  void flag(const char* key, bool& out) {
    dom::element v;
    if (obj[key].get(v) || v.is_null()) return;
    if (v.get(out)) ok = false;
  }
};

// Appends one Rec to out for each object in a top-level array, with fill copying the fields. False
// does not mean that out is empty: a file with one wrongly typed field still delivers its records.
// Unparsable bytes or a top level that is neither an array nor null add nothing.
template <class Rec, class Fill>
bool ltvReadArray(std::string_view bytes, std::vector<Rec>& out, Fill fill) {
  dom::parser parser;
  dom::element doc;
  // The true asks simdjson to copy the bytes into a padded buffer when needed, since it reads past
  // the end of its input. The elements point into the parser, so fill has to copy texts out before
  // this function returns.
  if (parser.parse(bytes.data(), bytes.size(), true).get(doc)) return false;
  if (doc.is_null()) return true;
  dom::array a;
  if (doc.get(a)) return false;
  bool ok = true;
  for (dom::element x : a) {
    dom::object o;
    if (x.get(o)) {
      // A null entry is skipped without marking the file; any other entry that is not an object
      // marks it.
      if (!x.is_null()) ok = false;
      continue;
    }
    Rec r;
    LtvFields f{o, ok};
    fill(f, r);
    out.push_back(std::move(r));
  }
  return ok;
}

// ---- rules ----

const char* ltvJSONKind(const json& v) {
  if (v.is_string()) return "a text";
  if (v.is_array()) return "a list";
  if (v.is_number()) return "a number";
  return "another kind";
}

// An absent or null key leaves out as it is. A wrong type throws instead of being skipped, so a
// rules file is taken whole or not at all.
void ltvRuleTexts(const json& doc, const char* key, std::vector<std::string>& out) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return;
  if (!it->is_array()) throw Error(std::string("rules: ") + key + " is " + ltvJSONKind(*it) + ", not a list");
  for (const auto& x : *it) {
    if (!x.is_string()) throw Error(std::string("rules: ") + key + " holds something that is not a text");
    out.push_back(x.get<std::string>());
  }
}

struct LtvRulesCache {
  std::mutex mu;  // the rules lock
  ltvRulesPtr rules;
  // The file time, in nanoseconds, that the cached rules belong to. 0 stands for no readable user
  // file and -1 for nothing loaded yet.
  int64_t stamp = -1;
};
LtvRulesCache& ltvRulesCache() {
  static LtvRulesCache c;
  return c;
}

locale_t ltvUTF8Locale() {
  // Made once and kept for the life of the process, so case folding does not depend on the process
  // locale. newlocale may return null; the callers then leave letters outside ASCII unchanged.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}
}  // namespace

std::string ltvLower(std::string_view s) {
  // Pure ASCII text, tested first, needs neither decoding nor the locale.
  if (std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; })) {
    std::string out(s);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
  }
  std::string out;
  out.reserve(s.size());
  const locale_t loc = ltvUTF8Locale();
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp < 0x80) {
      out += char(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
    } else if (cp == kBadRune) {
      // Bytes that do not decode are copied unchanged, so two texts with the same broken bytes
      // still compare equal.
      out.append(s.substr(i, n));
    } else {
      uint32_t lo = loc ? uint32_t(towlower_l(wint_t(cp), loc)) : cp;
      appendUTF8(out, lo);
    }
    i += n;
  }
  return out;
}

namespace {
// ltvNorm appended to out, in one pass: the letters, digits and '+' of the lower-case
// text, each other run between two kept ones becoming one space.
void ltvNormInto(std::string_view s, std::string& out) {
  // out may already hold text, as brandHit passes a single space. Measuring from start keeps a
  // leading run of other characters from adding a space of its own.
  const size_t start = out.size();
  bool gap = false;
  auto put = [&](char c) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+')) {
      gap = true;
      return;
    }
    // The space is written only when another kept character follows, so none trails. "Sky Sports
    // (UK)!" becomes "sky sports uk".
    if (gap && out.size() > start) out += ' ';
    gap = false;
    out += c;
  };
  const locale_t loc = ltvUTF8Locale();
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    const size_t n = decodeUTF8(s, i, cp);
    if (cp < 0x80) {
      put(char(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
    } else if (cp == kBadRune) {
      for (char c : s.substr(i, n)) put(c);
    } else {
      // only a lower case that is plain ASCII can be kept (as U+0130 gives 'i')
      const uint32_t lo = loc ? uint32_t(towlower_l(wint_t(cp), loc)) : cp;
      // Any byte that is not kept would do here: '\x80' just makes put note a gap. "Café TV"
      // therefore becomes "caf tv", for brands and names alike.
      put(lo < 0x80 ? char(lo) : '\x80');
    }
    i += n;
  }
}
}  // namespace

std::string ltvNorm(std::string_view s) {
  std::string out;
  ltvNormInto(s, out);
  return out;
}

bool ltvRules::brandHit(const std::vector<std::string>& names) const {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return brandHit(n); });
}

// A brand is a run of whole words. From each word of the padded name the run grows a
// word at a time while some sorted padded brand still begins with it (" sky " leads to
// " sky sports "), so a word no brand begins with costs one search.
bool ltvRules::brandHit(std::string_view name) const {
  if (brandSet.empty()) return false;
  // The buffer is reused from call to call to save allocations, and thread_local gives each thread
  // its own. The views below point into it, so it must not change during the search.
  thread_local std::string padded;
  padded.assign(1, ' ');
  ltvNormInto(name, padded);
  if (padded.size() == 1) return false;
  padded += ' ';
  const std::string_view all(padded);
  // brandFrom has 257 entries once ltvParseRules has filled it. Without that index the search runs
  // over the whole of brandSet.
  const bool buckets = brandFrom.size() == 257;
  // The last character is a space, so a reaches the final index and the loop ends there before
  // find could return npos.
  for (size_t a = 0; a + 1 < all.size(); a = all.find(' ', a + 1)) {
    // the brands whose first word starts with this word's first byte
    const auto c = (unsigned char)all[a + 1];
    auto from = brandSet.begin() + (buckets ? brandFrom[c] : 0);
    const auto to = buckets ? brandSet.begin() + brandFrom[c + 1] : brandSet.end();
    for (size_t b = all.find(' ', a + 1); b != std::string_view::npos; b = all.find(' ', b + 1)) {
      const std::string_view run = all.substr(a, b - a + 1);
      // A longer run sorts at or after the shorter one it extends, so the search can go on from
      // the last position. With the brand " sky sports " and the name "Sky Sports UK", the run "
      // sky " finds it as a longer entry, and the next run equals it. "Skyline" gives " skyline ",
      // which that brand does not begin with.
      from = std::lower_bound(from, to, run, std::less<>());
      if (from == to || !std::string_view(*from).starts_with(run)) break;
      if (from->size() == run.size()) return true;
    }
  }
  return false;
}

// Ignores case and folds the listed ids again on every call, which suits single questions;
// ltvBuild puts the same two lists into a set for its many lookups.
bool ltvHubList::channelBlocked(std::string_view id) const {
  const std::string low = ltvLower(id);
  for (const auto* l : {&Channels, &Hidden})
    for (const auto& c : *l)
      if (ltvLower(c) == low) return true;
  return false;
}

bool ltvHubList::urlBlocked(std::string_view address) const {
  // The patterns are prepared for this one address, so they are not joined: compiling a pattern
  // pays off only over many addresses.
  return !Patterns.empty() && ltvPatternHit(address, ltvHubPatterns(*this, false));
}

// Takes an IPv6 host with or without brackets. inet_pton accepts IPv4 only as four decimal parts,
// so what it refuses gets a second reading from browser::fwInetAton.
bool ltvBareIP(std::string_view hostIn) {
  std::string_view h = hostIn;
  if (!h.empty() && h.front() == '[') h.remove_prefix(1);
  if (!h.empty() && h.back() == ']') h.remove_suffix(1);
  if (h.empty() || h.find('\0') != std::string_view::npos) return false;
  const std::string s(h);
  unsigned char buf[16];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1) return true;
  std::array<uint8_t, 4> v;
  return browser::fwInetAton(s, v);
}

// The key is 'f' plus the first five bytes of the SHA-1 of "free|" and the id, as ten hex digits;
// a first byte of 0x3a fills key[1] with '3' and key[2] with 'a'. The id is hashed as spelled, so
// a change of case gives another key. Changing the prefix or the length changes every key, and
// ltvKeyOK expects this shape.
std::string ltvFreeKey(std::string_view id) {
  std::string text = "free|";
  text.append(id);
  const std::string digest = sha1(text);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key(11, 'f');
  for (size_t i = 0; i < 5; ++i) {
    key[1 + 2 * i] = kHex[(unsigned char)digest[i] >> 4];
    key[2 + 2 * i] = kHex[(unsigned char)digest[i] & 15];
  }
  return key;
}

// The length is tested first, which makes reading key[0] valid. Upper-case hex digits are refused,
// as ltvFreeKey writes lower case.
bool ltvKeyOK(std::string_view key) {
  if (key.size() != 11 || (key[0] != 'f' && key[0] != 'm')) return false;
  return std::all_of(key.begin() + 1, key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "1080p" gives 1080 and "+720P" gives 720. A label that parseInt refuses, or a number above 2160
// such as "4320p", gives 0 and so ranks behind the usual sizes.
int64_t ltvQualityRank(std::string_view label) {
  std::string s = ltvLower(label);
  if (!s.empty() && s.back() == 'p') s.pop_back();
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  int64_t v = 0;
  if (!parseInt(s, v) || v > 2160) return 0;
  return v;
}

namespace {
// ltvURLWhy with the Hub's patterns prepared once for many addresses; u is trimmed.
const char* ltvWhy(const std::string& u, const ltvRules& rules, const LtvHubPatterns& hubPatterns) {
  LtvURL p;
  if (!ltvParseURL(u, p) || p.host.empty()) return "bad";
  if (p.scheme != "https") return "nothttps";
  if (p.userPart) return "restream";
  // A host without a dot, such as a single machine name, is treated like a bare IP address.
  if (ltvBareIP(p.host) || browser::fwLoopback(p.host) || p.host.find('.') == std::string::npos) return "ip";
  if (!p.port.empty()) {
    int64_t port = 0;
    if (parseInt(p.port, port) &&
        std::find(rules.RestreamPorts.begin(), rules.RestreamPorts.end(), port) != rules.RestreamPorts.end())
      return "restream";
  }
  if (ltvHostFragment(p.host, rules)) return "restream";
  const std::string pathQuery = p.hasQuery ? p.path + "?" + p.query : p.path;
  // anyPath holds the same patterns as paths, joined, so either branch gives the same answer.
  if (rules.anyPath) {
    if (RE2::PartialMatch(pathQuery, *rules.anyPath)) return "restream";
  } else {
    for (const auto& re : rules.paths)
      if (RE2::PartialMatch(pathQuery, *re)) return "restream";
  }
  if (ltvPatternHit(u, hubPatterns)) return "hub";
  const size_t slash = p.path.find_last_of("/\\");
  const size_t dot = p.path.rfind('.');
  // The dot must come after the last slash to start an extension: "/live/a.ts" has ".ts", while
  // "/v1.ts/index" has none. The query is not part of this test.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string ext = toLowerASCII(p.path.substr(dot));
    if (ext == ".mpd" || ext == ".ts" || ext == ".flv" || ext == ".rtmp") return "format";
  }
  return "";
}
}  // namespace

std::string ltvURLWhy(std::string_view address, const ltvRules& rules, const ltvHubList& hub) {
  return ltvWhy(trimSpace(address), rules, ltvHubPatterns(hub, false));
}

// Narrower than ltvURLWhy: scheme, user part, port, path rules and file extension are not looked
// at. True means the address is refused.
bool ltvHostBad(std::string_view address, const ltvRules& rules, const ltvHubList& hub) {
  LtvURL p;
  if (!ltvParseURL(trimSpace(address), p)) return true;  // nothing to fetch from an address that does not parse
  if (ltvBareIP(p.host) || browser::fwLoopback(p.host)) return true;
  if (ltvHostFragment(p.host, rules)) return true;
  return hub.urlBlocked(address);
}

// Throws Error on the first thing it cannot accept. The lists are read first; the path patterns,
// the sorted brands and their index are then derived from them, so changing Brands or
// RestreamPaths afterwards would not change what is matched.
ltvRules ltvParseRules(std::string_view text) {
  std::string err;
  json doc = parseJSON(text, &err);
  if (doc.is_discarded()) throw Error(err);
  if (!doc.is_object()) throw Error("rules: not a JSON object");
  ltvRules r;
  if (auto it = doc.find("version"); it != doc.end() && !it->is_null()) {
    if (!it->is_number_integer()) throw Error("rules: version is not a whole number");
    r.Version = it->get<int64_t>();
  }
  ltvRuleTexts(doc, "brands", r.Brands);
  ltvRuleTexts(doc, "restreamHosts", r.RestreamHosts);
  ltvRuleTexts(doc, "restreamPaths", r.RestreamPaths);
  ltvRuleTexts(doc, "blockedCategories", r.BlockedCategories);
  ltvRuleTexts(doc, "mainCategories", r.MainCategories);
  if (auto it = doc.find("restreamPorts"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) throw Error("rules: restreamPorts is not a list");
    for (const auto& x : *it) {
      if (!x.is_number_integer()) throw Error("rules: restreamPorts holds something that is not a whole number");
      r.RestreamPorts.push_back(x.get<int64_t>());
    }
  }
  if (r.Brands.empty() || r.RestreamHosts.empty()) throw Error("rules without brands / hosts");
  RE2::Options opt;
  opt.set_log_errors(false);
  for (const auto& p : r.RestreamPaths) {
    // Each pattern is compiled alone even when the joined one will be used. An invalid one, such
    // as an unbalanced parenthesis, throws here before it could alter the grouping of the joined
    // text.
    auto re = std::make_shared<const RE2>("(?i)" + p, opt);
    if (!re->ok()) throw Error(re->error());
    r.paths.push_back(std::move(re));
  }
  // One pass instead of one per pattern: each pattern as a group of one alternation. A
  // quoted part (\Q) could reach past its group, so such rules keep the patterns apart.
  if (r.RestreamPaths.size() > 1 &&
      std::none_of(r.RestreamPaths.begin(), r.RestreamPaths.end(),
                   [](const std::string& p) { return p.find("\\Q") != std::string::npos || p.find("\\E") != std::string::npos; })) {
    std::string all = "(?i)";
    // The prefix "(?i)" is four characters long, so a greater size means a group is already there:
    // the patterns a and b give "(?i)(?:a)|(?:b)".
    for (const auto& p : r.RestreamPaths) all += (all.size() > 4 ? "|(?:" : "(?:") + p + ")";
    auto re = std::make_shared<const RE2>(all, opt);
    if (re->ok()) r.anyPath = std::move(re);
  }
  for (const auto& b : r.Brands) {
    std::string n = ltvNorm(b);
    if (n.empty()) continue;
    // The spaces around the brand make a match start and end at word edges, in the same form
    // brandHit gives a name. A brand without any kept character is left out, as it would have no
    // first byte to index.
    r.brandSet.push_back(" " + n + " ");
  }
  std::sort(r.brandSet.begin(), r.brandSet.end());
  r.brandSet.erase(std::unique(r.brandSet.begin(), r.brandSet.end()), r.brandSet.end());
  r.brandFrom.assign(257, 0);
  // brandFrom[c] is the first place in brandSet whose brand starts with byte c or a later one. For
  // " bbc ", " cnn " and " sky ", 'b' gives 0, 'c' gives 1, 'd' to 's' give 2 and 't' gives 3.
  // Entry 256 lets c + 1 be read for the highest byte. The set must be sorted before this.
  for (size_t c = 0, i = 0; c < 257; ++c) {
    while (i < r.brandSet.size() && (unsigned char)r.brandSet[i][1] < c) ++i;
    r.brandFrom[c] = uint32_t(i);
  }
  for (auto& h : r.RestreamHosts) h = toLowerASCII(trimSpace(h));
  return r;
}

// Serves the user's livetv_rules.json when it is a regular file under 1 MiB that can be read,
// otherwise the built-in rules. The file is read on each call, but parsed again only when its time
// differs from the cached stamp. Callers hold a shared pointer, so rules in use outlive a reload.
ltvRulesPtr ltvLoadRules() {
  const fs::path file = shell::configDir() / "livetv_rules.json";
  std::optional<std::string> text;
  int64_t stamp = 0;
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 1048576) {
    auto r = readRegularFile(file, 1048576);
    if (r.outcome == ReadOutcome::ok) {
      text = std::move(r.data);
      stamp = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
  }
  auto& c = ltvRulesCache();
  // Held through parsing too, so callers arriving together do not parse the same change twice.
  std::scoped_lock l(c.mu);
  if (c.rules && c.stamp == stamp) return c.rules;
  std::shared_ptr<ltvRules> rules;
  if (text) {
    try {
      rules = std::make_shared<ltvRules>(ltvParseRules(*text));
    } catch (const std::exception&) {
      // A broken user file is ignored until it changes; the built-in rules serve meanwhile.
    }
  }
  if (!rules) {
    try {
      rules = std::make_shared<ltvRules>(ltvParseRules(ltvBuiltinRules()));
    } catch (const std::exception& e) {
      // Broken built-in rules are an error of the program, not of the user, hence a logic_error.
      // The cache has not been touched at this point.
      throw std::logic_error(std::string("livetv_rules.json: ") + e.what());
    }
  }
  c.rules = std::move(rules);
  // Stored even when the built-in rules stood in for a broken user file, which keeps that file
  // from being parsed again on each call.
  c.stamp = stamp;
  return c.rules;
}

// Chooses the record type by exact file name and appends to the matching list in raw. An unknown
// name gives false, as does a file that was not read whole; in the second case raw may still have
// gained records.
bool ltvParseRawFile(std::string_view file, std::string_view bytes, ltvRaw& raw) {
  if (file == "channels.json")
    return ltvReadArray(bytes, raw.Channels, [](LtvFields& f, ltvRawChannel& r) {
      f.text("id", r.ID);
      f.text("name", r.Name);
      f.list("alt_names", r.AltNames);
      f.text("network", r.Network);
      f.list("owners", r.Owners);
      f.text("country", r.Country);
      f.list("categories", r.Categories);
      f.flag("is_nsfw", r.NSFW);
      f.text("closed", r.Closed);
    });
  if (file == "streams.json")
    return ltvReadArray(bytes, raw.Streams, [](LtvFields& f, ltvRawStream& r) {
      f.text("channel", r.Channel);
      f.text("url", r.URL);
      f.text("referrer", r.Referrer);
      f.text("user_agent", r.UserAgent);
      f.text("quality", r.Quality);
    });
  if (file == "categories.json")
    return ltvReadArray(bytes, raw.Categories, [](LtvFields& f, ltvRawCategory& r) {
      f.text("id", r.ID);
      f.text("name", r.Name);
    });
  if (file == "countries.json")
    return ltvReadArray(bytes, raw.Countries, [](LtvFields& f, ltvRawCountry& r) {
      f.text("code", r.Code);
      f.text("name", r.Name);
    });
  if (file == "blocklist.json")
    return ltvReadArray(bytes, raw.Blocklist, [](LtvFields& f, ltvRawBlock& r) { f.text("channel", r.Channel); });
  return false;
}

// Works in order: filter the channels, test the streams' addresses, hand the passing streams to
// their channels, sort, then count categories. dropped counts each rejected record under one
// reason; records without an id or name and repeated addresses are passed over uncounted.
ltvBuilt ltvBuild(const ltvRules& rules, const ltvRaw& raw, const ltvHubList& hub) {
  ltvBuilt out;
  auto& dropped = out.dropped;
  std::unordered_set<std::string> blocked, blockedCats, hubIDs;
  for (const auto& b : raw.Blocklist)
    if (!b.Channel.empty()) blocked.insert(ltvLower(b.Channel));
  for (const auto& c : rules.BlockedCategories) blockedCats.insert(ltvLower(c));
  for (const auto* l : {&hub.Channels, &hub.Hidden})
    for (const auto& c : *l) hubIDs.insert(ltvLower(c));

  // Kept channels by database id, in the order first kept.
  std::vector<ltvChannel> kept;
  kept.reserve(raw.Channels.size());
  std::unordered_map<std::string_view, size_t> byID;  // views into raw, which outlives the build
  byID.reserve(raw.Channels.size());
  for (const auto& rc : raw.Channels) {
    if (rc.ID.empty() || rc.Name.empty()) continue;
    const std::string lowID = ltvLower(rc.ID);
    // The first reason that applies is the one counted. The brand search is the costliest test and
    // comes last.
    const char* why = nullptr;
    if (rc.NSFW) why = "nsfw";
    else if (blocked.count(lowID)) why = "blocklist";
    else if (!rc.Closed.empty()) why = "closed";
    else if (hubIDs.count(lowID)) why = "hub";
    else if (std::any_of(rc.Categories.begin(), rc.Categories.end(),
                         [&](const std::string& c) { return blockedCats.count(ltvLower(c)) > 0; }))
      why = "nsfw";
    else if (rules.brandHit(rc.Name) || rules.brandHit(rc.Network) || rules.brandHit(rc.AltNames) ||
             rules.brandHit(rc.Owners))
      why = "brand";
    if (why) {
      ++dropped[why];
      continue;
    }
    ltvChannel ch;
    ch.Key = ltvFreeKey(rc.ID);
    ch.ID = rc.ID;
    ch.Name = clip(ltvTrim(rc.Name), 60);
    ch.Country = [&] {
      std::string s = rc.Country;
      for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
      return s;
    }();
    for (const auto& c : rc.Categories) {
      if (ch.Cats.size() == 6) break;
      std::string id = ltvLower(ltvTrim(c));
      if (!id.empty()) ch.Cats.push_back(std::move(id));
    }
    // A later record with the same id replaces the earlier one but keeps its place, so the indexes
    // in byID stay valid.
    auto [it, fresh] = byID.emplace(std::string_view(rc.ID), kept.size());
    if (fresh) kept.push_back(std::move(ch));
    else kept[it->second] = std::move(ch);
  }

  // The address tests of the kept channels' streams take most of the build and depend
  // on nothing but the stream, so a large database spreads them over a few tasks.
  const LtvHubPatterns hubPatterns = ltvHubPatterns(hub, true);
  const size_t count = raw.Streams.size();
  std::vector<std::string> addresses(count);
  std::vector<const char*> whys(count, nullptr);
  // Each task writes only to the slots of its own range and otherwise reads shared data that
  // nobody changes meanwhile, so no lock is needed. Streams of dropped channels keep a null
  // reason.
  auto test = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const auto& rs = raw.Streams[i];
      if (!byID.count(std::string_view(rs.Channel))) continue;
      addresses[i] = ltvTrim(rs.URL);
      whys[i] = ltvWhy(addresses[i], rules, hubPatterns);
    }
  };
  // hardware_concurrency may return 0, which the clamp turns into 1. The calling thread is one of
  // the tasks, so at most three helpers start.
  const size_t tasks = count < 8192 ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::thread> helpers;
  std::vector<std::exception_ptr> failed(tasks);
  for (size_t t = 1; t < tasks; ++t)
    helpers.emplace_back([&, t] {
      try {
        // The end of one range is computed exactly like the start of the next, so rounding leaves
        // no gap: 10000 streams in 3 tasks split at 3333 and 6666.
        test(count * t / tasks, count * (t + 1) / tasks);
      } catch (...) {
        // An exception that left a thread's function would end the process, so it is carried back
        // and thrown again after the joins.
        failed[t] = std::current_exception();
      }
    });
  // This share is caught as well, because leaving before the joins would destroy running threads,
  // which also ends the process.
  try {
    test(0, count / tasks);
  } catch (...) {
    failed[0] = std::current_exception();
  }
  for (auto& h : helpers) h.join();
  for (const auto& e : failed)
    if (e) std::rethrow_exception(e);

  std::unordered_set<std::string_view> taken;  // the trimmed addresses, as views into raw
  taken.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto& rs = raw.Streams[i];
    auto it = byID.find(std::string_view(rs.Channel));
    if (it == byID.end()) {
      ++dropped[rs.Channel.empty() ? "nochannel" : "droppedchannel"];
      continue;
    }
    std::string u = std::move(addresses[i]);
    // Not null here: the stream's channel is in byID, the same condition under which the task
    // filled this slot.
    if (const char* why = whys[i]; *why) {
      ++dropped[why];
      continue;
    }
    // The view is taken from raw and not from u, since u is moved away just below. The first
    // stream with an address wins across all channels, so a channel whose only address was already
    // taken ends up under "nostream".
    if (!taken.insert(std::string_view(rs.URL).substr(rs.URL.find(u), u.size())).second) continue;
    ltvStream s;
    s.URL = std::move(u);
    s.Quality = rs.Quality;
    const std::string ref = ltvLower(rs.Referrer);
    // The scheme is tested in lower case, but the Referrer is stored as spelled. Any other text
    // leaves it empty.
    if (ref.rfind("https://", 0) == 0 || ref.rfind("http://", 0) == 0) s.Referrer = rs.Referrer;
    s.UA = clip(rs.UserAgent, 300);
    s.Relay = !s.Referrer.empty() || !s.UA.empty();
    kept[it->second].Streams.push_back(std::move(s));
  }

  std::vector<ltvChannel*> list;
  for (auto& ch : kept) {
    if (ch.Streams.empty()) {
      ++dropped["nostream"];
      continue;
    }
    // Streams without Relay come first, then higher quality; ties keep the file's order. A relay
    // 1080p, a direct 720p and a direct 1080p end up as direct 1080p, direct 720p, relay 1080p.
    // The cut to four must follow the sort so that the best ones stay.
    std::stable_sort(ch.Streams.begin(), ch.Streams.end(), [](const ltvStream& a, const ltvStream& b) {
      if (a.Relay != b.Relay) return !a.Relay;
      return ltvQualityRank(a.Quality) > ltvQualityRank(b.Quality);
    });
    if (ch.Streams.size() > 4) ch.Streams.resize(4);
    // Points into kept, which must not grow from here on.
    list.push_back(&ch);
  }
  // By country, then by lower-case name. Each country's place among the sorted distinct
  // countries stands in for its text, which compares the same and costs less.
  std::unordered_map<std::string_view, size_t> place;
  for (auto* ch : list) place.emplace(ch->Country, 0);
  std::vector<std::string_view> countries;
  countries.reserve(place.size());
  for (const auto& [c, n] : place) countries.push_back(c);
  std::sort(countries.begin(), countries.end());
  for (size_t i = 0; i < countries.size(); ++i) place[countries[i]] = i;
  struct Sortable {
    size_t country;
    std::string first;
    ltvChannel* second;
  };
  std::vector<Sortable> sortable;
  sortable.reserve(list.size());
  for (auto* ch : list)
    sortable.push_back({place[ch->Country], ltvLower(ch->Name), ch});
  std::sort(sortable.begin(), sortable.end(), [](const Sortable& a, const Sortable& b) {
    if (a.country != b.country) return a.country < b.country;
    return a.first < b.first;
  });

  std::map<std::string, int> counts;
  out.channels.reserve(sortable.size());
  for (auto& [country, low, ch] : sortable) {
    // Counted before the move on the next line, which takes the channel's contents away. Only
    // channels that kept a stream count.
    for (const auto& c : ch->Cats) ++counts[c];
    out.channels.push_back(std::make_shared<const ltvChannel>(std::move(*ch)));
  }

  std::unordered_map<std::string, std::string> names;
  // emplace keeps the first name when an id appears twice. An id with no name, or an empty one, is
  // shown through upperFirst.
  for (const auto& c : raw.Categories) names.emplace(ltvLower(c.ID), c.Name);
  auto nameOf = [&](const std::string& id) {
    auto it = names.find(id);
    if (it != names.end() && !it->second.empty()) return it->second;
    return upperFirst(id);
  };
  std::set<std::string> main;
  // Main categories keep the order of the rules and appear even with a count of 0; a repeated one
  // is listed once.
  for (const auto& m : rules.MainCategories) {
    std::string id = ltvLower(m);
    if (!main.insert(id).second) continue;
    out.cats.push_back({id, nameOf(id), counts.count(id) ? counts[id] : 0});
  }
  std::vector<ltvCat> rest;
  for (const auto& [id, n] : counts) {
    if (main.count(id) || blockedCats.count(id) || id == "undefined") continue;
    rest.push_back({id, nameOf(id), n});
  }
  // The map delivered these by id, so categories with the same name stay in id order.
  std::stable_sort(rest.begin(), rest.end(), [](const ltvCat& a, const ltvCat& b) { return a.Name < b.Name; });
  out.cats.insert(out.cats.end(), rest.begin(), rest.end());
  return out;
}
}  // namespace ov::livetv
