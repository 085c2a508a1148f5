// Own channel sources: M3U playlists and Xtream-style server answers.
#include "livetv/mine_sources.h"

#include <set>

#include "base/crypto.h"
#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "base/text.h"
#include "browser/policy.h"
namespace ov::livetv {
namespace {
constexpr size_t kMaxChannels = 20000;
// Bounds the work on a huge text that yields few channels; kMaxChannels bounds the result.
constexpr size_t kMaxLines = 400000;
constexpr size_t kMaxLine = 1 << 20;
constexpr size_t kMaxAttrs = 40;
// Compared as whole words after both sides went through ltvNorm, so the spelling here need not
// match the list's.
constexpr const char* kAdultWords[] = {"xxx", "adult", "adults", "18+",      "porn", "erotic",    "erotica",
                                       "playboy", "hustler", "brazzers", "sex", "nsfw", "for adults"};

// substr cuts at the end of s, so a text shorter than the prefix compares unequal instead of
// reading past it.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string attr(const std::map<std::string, std::string>& a, const std::string& name) {
  auto it = a.find(name);
  return it == a.end() ? "" : it->second;
}

// Anything but an https address under 500 bytes gives no logo.
std::string logoOf(const std::string& l) {
  return toLowerASCII(l.substr(0, 8)) == "https://" && l.size() < 500 ? l : "";
}

// Leading and trailing double quotes removed (the raw JSON text of an id or a number).
std::string unquoted(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

// Servers send the same ID as a number or as a string; 5 and "5" both become 5 here, so categories
// and streams match whichever form each uses.
std::string rawID(const json& v) { return unquoted(trimSpace(v.dump())); }
}  // namespace

// Reads name=value pairs with quoted or bare values. From -1 tvg-id="a b" group-title=News it
// skips -1 and returns tvg-id as "a b" and group-title as "News". Names are lowercased, so lookups
// must use lower case.
std::map<std::string, std::string> ltvAttrs(std::string_view t) {
  std::map<std::string, std::string> out;
  size_t held = 0, i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < t.size()) {
    while (i < t.size() && blank(t[i])) ++i;
    if (i >= t.size()) break;
    const size_t start = i;
    while (i < t.size() && !blank(t[i]) && t[i] != '=') ++i;
    // i already stands on the blank or the end, so the outer loop moves on.
    if (i >= t.size() || t[i] != '=') continue;  // a bare word such as the duration
    const std::string name = toLowerASCII(t.substr(start, i - start));
    ++i;
    std::string_view value;
    if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
      const char q = t[i++];
      const size_t end = t.find(q, i);
      value = t.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
      // A value whose closing quote is missing takes the rest of the text.
      i = end == std::string_view::npos ? t.size() : end + 1;
    } else {
      const size_t from = i;
      while (i < t.size() && !blank(t[i])) ++i;
      value = t.substr(from, i - from);
    }
    // Checked only after the value was consumed, so a nameless or surplus pair is skipped as a
    // whole and the scan stays in step. A repeated name counts towards the 40 again and its last
    // value wins.
    if (name.empty() || held >= kMaxAttrs) continue;
    ++held;
    out[name] = trimSpace(value);
  }
  return out;
}

// Splits at the first comma outside double quotes, so -1 group-title="News, UK",One gives the
// attributes up to the closing quote and the title "One". Without such a comma the title is empty
// and the caller falls back to tvg-name.
std::pair<std::string, std::string> ltvSplitExtinf(std::string_view line) {
  if (startsWith(line, "#EXTINF:")) line.remove_prefix(8);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ',' && !quoted) return {std::string(line.substr(0, i)), trimSpace(line.substr(i + 1))};
  }
  return {std::string(line), ""};
}

// Accepts a number in whatever form a server sends it: 12, "12" and 12.7 all give 12. Null, words
// and values out of range give 0, which callers treat as absent or refused.
int64_t ltvFlexInt(const json& v) {
  const std::string t = unquoted(v.is_string() ? "\"" + v.get<std::string>() + "\"" : v.dump());
  if (t.empty() || t == "null") return 0;
  int64_t n = 0;
  if (parseInt(t, n)) return n;
  double d = 0;
  // The bounds lie just inside the int64_t range, because converting a larger double is undefined;
  // NaN fails both comparisons.
  if (parseDouble(t, d) && d > -9.2e18 && d < 9.2e18) return int64_t(d);
  return 0;
}

// Each text and each word is framed with spaces so that only whole words match: " essex " does not
// contain " sex ".
bool ltvAdultHit(const std::vector<std::string>& texts) {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (const char* a : kAdultWords) w.push_back(" " + ltvNorm(a) + " ");
    return w;
  }();
  for (const auto& t : texts) {
    std::string framed = " " + ltvNorm(t) + " ";
    // The phrase is cut out instead of letting the text pass, so another listed word beside it
    // still counts. A single space replaces its 12 characters and keeps the neighbours apart.
    for (size_t at; (at = framed.find(" adult swim ")) != std::string::npos;) framed.replace(at, 12, " ");
    for (const auto& w : words)
      if (framed.find(w) != std::string::npos) return true;
  }
  return false;
}

// "m" and the first 10 hex digits of the hash. The list ID is part of it, so the same address in
// two lists gets two keys, while a refresh of one list gives the same key again.
std::string ltvMineKey(std::string_view listID, std::string_view text) {
  return "m" + hexLower(sha1("mine|" + std::string(listID) + "|" + std::string(text))).substr(0, 10);
}

bool ltvMineURLOK(std::string_view address) {
  const std::string t = trimSpace(address);
  const std::string low = toLowerASCII(t.substr(0, 8));
  if (!startsWith(low, "http://") && !startsWith(low, "https://")) return false;
  return !browser::fwHost(t).empty();
}

// Goes line by line: an #EXTINF line opens an entry, option lines add to it, and the next address
// line closes it and makes the channel. Returns the list and an error text; readM3U throws on the
// error, so channels gathered before it are then discarded.
std::pair<ltvM3U, std::string> ltvParseM3U(std::string_view bytes, std::string_view listID) {
  ltvM3U out;
  std::string err;
  std::set<std::string, std::less<>> seen;
  bool open = false, first = true;
  std::string title, group, referrer, ua;
  std::map<std::string, std::string> attrs;
  size_t lines = 0;
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    std::string_view raw = bytes.substr(0, nl);
    // Tested before trimming and before the line is copied, so one endless line can't cost a large
    // allocation.
    if (raw.size() > kMaxLine) {
      err = "the list couldn't be read";
      break;
    }
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    ++lines;
    // The UTF-8 byte order mark would otherwise hide the header from the comparison below.
    if (startsWith(raw, "\xEF\xBB\xBF")) raw.remove_prefix(3);
    const std::string line = trimSpace(raw);
    if (line.empty()) continue;
    const bool header = first && startsWith(line, "#EXTM3U");
    first = false;
    bool droppedAddress = false;
    if (header) {
      auto a = ltvAttrs(std::string_view(line).substr(7));
      std::string g = attr(a, "url-tvg");
      if (g.empty()) g = attr(a, "x-tvg-url");
      // Several guide addresses can be joined by commas; the first is kept. The search starts at
      // 1, so a comma in first place doesn't empty the value.
      if (const size_t comma = g.find(',', 1); comma != std::string::npos) g.resize(comma);
      out.GuideURL = g;
      continue;
    } else if (startsWith(line, "#EXTINF:")) {
      auto [a, t] = ltvSplitExtinf(line);
      attrs = ltvAttrs(a);
      title = t;
      group = attr(attrs, "group-title");
      // Options belong to one entry, so those of the previous channel must not carry over.
      referrer.clear();
      ua.clear();
      open = true;
    } else if (startsWith(line, "#EXTGRP:")) {
      // The group-title attribute wins over this line.
      if (group.empty()) group = trimSpace(std::string_view(line).substr(8));
    } else if (startsWith(line, "#EXTVLCOPT:")) {
      const std::string_view opt = std::string_view(line).substr(11);
      const size_t eq = opt.find('=');
      if (eq != std::string_view::npos && eq > 0) {
        const std::string name = toLowerASCII(trimSpace(opt.substr(0, eq)));
        if (name == "http-referrer" || name == "http-referer") referrer = trimSpace(opt.substr(eq + 1));
        else if (name == "http-user-agent") ua = trimSpace(opt.substr(eq + 1));
      }
    } else if (line[0] != '#') {
      droppedAddress = true;
      if (open) {
        // Closed even if the address is refused below, so a second address under the same #EXTINF
        // makes no channel.
        open = false;
        // A repeated address would get the same key, so only its first appearance counts. The
        // validity test runs first and keeps bad lines out of the set.
        if (ltvMineURLOK(line) && seen.insert(line).second) {
          std::string name = !title.empty() ? title : attr(attrs, "tvg-name");
          // Numbered by the channels kept so far: after four of them the nameless one is "Channel
          // 5".
          if (name.empty()) name = "Channel " + std::to_string(out.Channels.size() + 1);
          if (!ltvAdultHit({name, group})) {
            auto c = std::make_shared<ltvChannel>();
            c->Key = ltvMineKey(listID, line);
            c->Name = clip(name, 60);
            c->Mine = true;
            c->Source = std::string(listID);
            c->Group = clip(group, 40);
            c->EPGID = clip(attr(attrs, "tvg-id"), 80);
            std::string cc = clip(attr(attrs, "tvg-country"), 2);
            for (auto& ch : cc) ch = (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
            c->Country = cc;
            c->Logo = logoOf(attr(attrs, "tvg-logo"));
            ltvStream s;
            s.URL = line;
            s.Referrer = referrer;
            s.UA = clip(ua, 300);
            // A stream that needs its own referrer or user agent is marked for the relay.
            s.Relay = !referrer.empty() || !ua.empty();
            c->Streams.push_back(std::move(s));
            out.Channels.push_back(std::move(c));
            droppedAddress = false;
            if (out.Channels.size() >= kMaxChannels) return {std::move(out), ""};
          }
        }
      }
    }
    // Running into the line cap is no error: the channels read up to there are returned.
    if (!droppedAddress && lines > kMaxLines) break;
  }
  if (err.empty() && out.Channels.empty()) err = "no channels in that list";
  return {std::move(out), err};
}

// The login is set after extra is copied, so extra can't replace it. The map orders the keys,
// which puts action before password and username. An empty action leaves the key out and asks for
// the login data.
std::string ltvXtream::api(std::string_view action, const std::map<std::string, std::string>& extra) const {
  std::map<std::string, std::string> q = extra;
  q["username"] = User;
  q["password"] = Pass;
  if (!action.empty()) q["action"] = std::string(action);
  std::string out = Server + "/player_api.php?";
  bool firstKey = true;
  for (const auto& [k, v] : q) {
    if (!firstKey) out += '&';
    firstKey = false;
    out += http::queryEscape(k) + "=" + http::queryEscape(v);
  }
  return out;
}

std::string ltvXtream::liveURL(int64_t streamID) const {
  // Escaped for use in a path, so a slash in the password doesn't split it into two segments. The
  // address contains the login and must be handled like one.
  return Server + "/live/" + http::pathEscape(User) + "/" + http::pathEscape(Pass) + "/" + std::to_string(streamID) +
         ".m3u8";
}

// Reduces what was typed to scheme, host and port, because api and liveURL append their own paths.
// Typed as host:8080/c/ it gives host:8080 with http in front; https stays if it was typed.
std::string ltvXtreamServer(std::string_view typed) {
  std::string t = trimSpace(typed);
  if (t.empty()) throw Error("type the server address");
  if (t.find("://") == std::string::npos) t = "http://" + t;
  const size_t sep = t.find("://");
  const std::string scheme = toLowerASCII(t.substr(0, sep));
  if ((scheme != "http" && scheme != "https") || browser::fwHost(t).empty())
    throw Error("that server address doesn't look right");
  std::string hostPart = t.substr(sep + 3);
  hostPart = hostPart.substr(0, hostPart.find_first_of("/?#"));
  // Drops a login written before the host; the user name and password come from their own fields.
  if (const size_t at = hostPart.rfind('@'); at != std::string::npos) hostPart = hostPart.substr(at + 1);
  if (hostPart.empty()) throw Error("that server address doesn't look right");
  return scheme + "://" + hostPart;
}

std::vector<ltvChannelPtr> ltvParseXtream(const ltvXtream& login, std::string_view categories,
                                          std::string_view streams, std::string_view listID) {
  std::map<std::string, std::string> catNames;
  // Unreadable or empty categories are accepted and leave the channels without groups, unlike an
  // unreadable stream list, which throws.
  if (json cats = parseJSON(categories); cats.is_array()) {
    for (const auto& c : cats) {
      if (!c.is_object()) continue;
      auto id = c.find("category_id");
      auto name = c.find("category_name");
      // A category without an ID is filed under "null", the same text rawID gives for a JSON null,
      // so streams with a null category find it.
      catNames[id == c.end() ? "null" : rawID(*id)] = name != c.end() && name->is_string() ? name->get<std::string>() : "";
    }
  }
  const std::string bad = "the server's channel list couldn't be read";
  const json list = parseJSON(streams);
  if (!list.is_array()) throw Error(bad);
  // A missing or null field is empty, but one of another type rejects the whole answer.
  auto text = [&](const json& o, const char* k) -> std::string {
    auto it = o.find(k);
    if (it == o.end() || it->is_null()) return "";
    if (!it->is_string()) throw Error(bad);
    return it->get<std::string>();
  };
  struct Rec {
    std::string name, type, icon, epg, cat;
    int64_t id;
  };
  // Every entry is read before the first channel is built, so a malformed one rejects the list
  // even when it lies beyond the channel cap.
  std::vector<Rec> recs;
  for (const auto& s : list) {
    if (!s.is_object()) throw Error(bad);
    Rec r{text(s, "name"), text(s, "stream_type"), text(s, "stream_icon"), text(s, "epg_channel_id"), "", 0};
    if (auto it = s.find("stream_id"); it != s.end()) r.id = ltvFlexInt(*it);
    if (auto it = s.find("category_id"); it != s.end()) r.cat = rawID(*it);
    recs.push_back(std::move(r));
  }
  std::vector<ltvChannelPtr> out;
  for (const auto& r : recs) {
    if (out.size() >= kMaxChannels) break;
    // A missing or unreadable stream_id has become 0 and is skipped here, as are entries with a
    // type other than live; no type at all counts as live.
    if (r.id <= 0 || !(r.type.empty() || r.type == "live" || r.type == "created_live")) continue;
    std::string name = trimSpace(r.name);
    if (name.empty()) name = "Channel " + std::to_string(r.id);
    auto g = catNames.find(r.cat);
    const std::string group = r.cat.empty() || g == catNames.end() ? "" : g->second;
    if (ltvAdultHit({name, group})) continue;
    auto c = std::make_shared<ltvChannel>();
    // Made from the stream number and not from the address, so the key doesn't depend on the
    // login.
    c->Key = ltvMineKey(listID, std::to_string(r.id));
    c->Name = clip(name, 60);
    c->Mine = true;
    c->Source = std::string(listID);
    c->Group = clip(group, 40);
    c->EPGID = clip(r.epg, 80);
    c->Logo = logoOf(r.icon);
    c->XID = r.id;
    ltvStream st;
    st.URL = login.liveURL(r.id);
    c->Streams.push_back(std::move(st));
    out.push_back(std::move(c));
  }
  // Throwing instead of returning an empty list lets a refresh keep the channels it had.
  if (out.empty()) throw Error("no live channels on that login");
  return out;
}
}  // namespace ov::livetv
