#include "updates/bug_scrub.h"

#include "base/regex.h"


#include <array>
#include <functional>
#include <memory>
#include <set>

#include "base/text.h"
#include "platform/platform.h"
namespace ov::updates {
std::function<std::string()> windowsUser = [] { return platform::loginName(); };

namespace {
OV_RE(winUsers, R"re((?i)([A-Z]:[\\/]+(?:Users|Documents and Settings)[\\/]+)[^\\/\r\n"'<>|]+)re")
OV_RE(unixUsers, R"re((/home/|/Users/)[^/\r\n"'<>]+)re")
OV_RE(email, R"re([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})re")
OV_RE(jwt, R"re(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\b)re")
// Secret, publishable and restricted keys of a payment service; personal and OAuth
// tokens of a code host; bot, app and user tokens of a chat service.
OV_RE(accessKey, R"re(\b(?:sk|pk|rk|ghp|gho|xoxb|xoxa|xoxp)[-_][A-Za-z0-9_\-]{16,}\b)re")
OV_RE(namedSecret,
      R"re((?i)\b(token|access[_-]?token|api[_-]?key|apikey|key|password|passwd|pwd|secret|auth|authorization|session|sessionid|cookie|bearer)(["']?\s*[=:]\s*["']?|\s+)(bearer\s+)?([A-Za-z0-9_\-\.+/=]{8,}))re")
OV_RE(steamID, R"re(\b7656119\d{10}\b)re")
OV_RE(ipv4, R"re(\b(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})(:\d{1,5})?\b)re")
OV_RE(ipv6, R"re((?i)\b(?:[0-9a-f]{1,4}:){4,7}[0-9a-f]{1,4}\b)re")
OV_RE(wordRune, R"re([\pL\pN\pM_])re")

const std::set<std::string, std::less<>>& commonNames() {
  static const std::set<std::string, std::less<>> s = {"user", "admin", "owner", "player", "farm", "home",
                                                       "test", "game", "pc", "default", "public", "guest"};
  return s;
}

// Every match of re in s, left to right and not overlapping, replaced by what f makes
// of its groups (group 0 the whole match).
template <size_t N>
std::string replaceEach(std::string_view s, const RE2& re,
                        const std::function<std::string(const std::array<std::string_view, N>&)>& f) {
  std::string out;
  std::array<re2::StringPiece, N> sp;
  std::array<std::string_view, N> g;
  size_t pos = 0, copied = 0;
  const re2::StringPiece in(s.data(), s.size());
  while (pos <= s.size() && re.Match(in, pos, s.size(), RE2::UNANCHORED, sp.data(), static_cast<int>(N))) {
    for (size_t k = 0; k < N; ++k) g[k] = sp[k].data() ? std::string_view(sp[k].data(), sp[k].size()) : std::string_view();
    const size_t start = size_t(g[0].data() - s.data()), end = start + g[0].size();
    out.append(s.substr(copied, start - copied));
    out += f(g);
    copied = end;
    pos = end > start ? end : end + 1;
  }
  if (copied == 0) return std::string(s);
  out.append(s.substr(copied));
  return out;
}

bool isWordRuneAt(std::string_view s, size_t i) {
  uint32_t cp = 0;
  size_t n = decodeUTF8(s, i, cp);
  if (cp == kBadRune) return false;
  const std::string_view c = s.substr(i, n);
  return RE2::FullMatch(re2::StringPiece(c.data(), c.size()), wordRune());
}
// The start of the character that ends just before i.
size_t prevRune(std::string_view s, size_t i) {
  size_t j = i - 1;
  while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
  return j;
}

// The user name wherever it stands as a whole word, letter case ignored; the word
// edges know every script's letters, so "Zoë" or "Łukasz" are found as well.
std::string scrubUser(const std::string& s, std::string_view user) {
  std::string name = trimSpace(user);
  if (name.size() <= 2 || commonNames().count(toLowerASCII(name))) return s;
  RE2 re("(?i)" + RE2::QuoteMeta(name), ::ov::quietRE2());
  if (!re.ok()) return s;
  std::string out;
  std::string_view v(s);
  re2::StringPiece m;
  size_t pos = 0, copied = 0;
  while (pos < v.size() && re.Match(re2::StringPiece(v.data(), v.size()), pos, v.size(), RE2::UNANCHORED, &m, 1)) {
    const size_t start = size_t(m.data() - v.data()), end = start + m.size();
    const bool before = start > 0 && isWordRuneAt(v, prevRune(v, start));
    const bool after = end < v.size() && isWordRuneAt(v, end);
    if (!before && !after) {
      out.append(v.substr(copied, start - copied));
      out += "%USER%";
      copied = end;
      pos = end;
    } else {
      uint32_t cp = 0;
      pos = start + decodeUTF8(v, start, cp);
    }
  }
  if (copied == 0) return s;
  out.append(v.substr(copied));
  return out;
}

bool hasDigit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

// Words whose value is never shown; the other words of the pattern ("key", "auth",
// "session", "cookie") also name game settings, so there a value without a digit or
// an input name stays.
bool alwaysHidden(std::string_view word) {
  std::string w = toLowerASCII(word);
  return w == "password" || w == "passwd" || w == "pwd" || w == "secret" || w == "token" || w == "bearer" ||
         w == "authorization" || w == "apikey" || w.starts_with("access") || w.starts_with("api");
}

std::string scrubNamed(std::string_view s) {
  return replaceEach<5>(s, namedSecret(), [](const std::array<std::string_view, 5>& g) {
    const std::string_view word = g[1], sep = g[2], bearer = g[3], value = g[4];
    if (!alwaysHidden(word)) {
      std::string up;
      for (char c : value) up += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
      if (up.starts_with("KEY_") || up.starts_with("BUTTON_") || up.starts_with("AXIS_") || up.starts_with("MOUSE_"))
        return std::string(g[0]);
      if (bearer.empty() && !hasDigit(value)) return std::string(g[0]);
    }
    std::string out(word);
    out.append(sep);
    out.append(bearer);
    out += "<hidden>";
    return out;
  });
}

bool octetOK(std::string_view o) {
  if (o.size() > 1 && o[0] == '0') return false;
  int v = 0;
  for (char c : o) v = v * 10 + (c - '0');
  return v < 256;
}
}  // namespace

bool bugIsVersionLine(std::string_view line) { return toLowerASCII(line).find("version") != std::string::npos; }

std::string bugIPv4(std::string_view line, bool versionLine) {
  return replaceEach<6>(line, ipv4(), [&](const std::array<std::string_view, 6>& g) {
    const size_t start = size_t(g[0].data() - line.data());
    const size_t afterFourth = size_t(g[4].data() - line.data()) + g[4].size();
    const std::string keep(g[0]);
    if (start > 0) {
      char c = line[start - 1];
      if (c == '.' || (c >= '0' && c <= '9') || c == 'v' || c == 'V') return keep;
    }
    if (afterFourth + 1 < line.size() && line[afterFourth] == '.' && line[afterFourth + 1] >= '0' &&
        line[afterFourth + 1] <= '9')
      return keep;
    const bool port = !g[5].empty();
    if (!port && versionLine) return keep;
    for (int i = 1; i <= 4; ++i)
      if (!octetOK(g[i])) return keep;
    if (g[1] == "127" || g[1] == "0") return keep;
    return "<ip>" + std::string(g[5]);
  });
}

std::string bugScrub(std::string_view text, std::string_view user) {
  std::string s(text);
  RE2::GlobalReplace(&s, winUsers(), R"(\1%USER%)");
  RE2::GlobalReplace(&s, unixUsers(), R"(\1%USER%)");
  s = scrubUser(s, user);
  RE2::GlobalReplace(&s, email(), "<email>");
  RE2::GlobalReplace(&s, jwt(), "<hidden>");
  RE2::GlobalReplace(&s, accessKey(), "<hidden>");
  s = scrubNamed(s);
  RE2::GlobalReplace(&s, steamID(), "<steamid>");

  std::string out;
  out.reserve(s.size());
  std::string_view v(s);
  size_t i = 0;
  for (;;) {
    size_t nl = v.find('\n', i);
    std::string_view line = v.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
    if (line.find_first_of(".:") == std::string_view::npos) {
      out.append(line);
    } else {
      const bool ver = bugIsVersionLine(line);
      std::string l = bugIPv4(line, ver);
      if (!ver) RE2::GlobalReplace(&l, ipv6(), "<ip>");
      out += l;
    }
    if (nl == std::string_view::npos) break;
    out += '\n';
    i = nl + 1;
  }
  return out;
}
std::string bugQuestionInvalid(std::string_view s) {
  if (validUTF8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  bool inBad = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decodeUTF8(s, i, cp);
    if (cp == kBadRune) {
      if (!inBad) out += '?';
      inBad = true;
    } else {
      out.append(s.substr(i, n));
      inBad = false;
    }
    i += n;
  }
  return out;
}
}  // namespace ov::updates
