// Live TV's outside inputs: the channel database's files, a user's rules file, the
// Hub's block list, stream addresses, the playlists the relay rewrites, and the user's
// own lists (M3U files and Xtream answers) and their guides (XMLTV and Xtream's short
// guide). Whatever the database holds, the build keeps
// its promises: well-formed keys, short names, at most four usable streams each.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "livetv/channels.h"
#include "livetv/guide.h"
#include "livetv/health.h"
#include "livetv/hub_list.h"
#include "livetv/mine_sources.h"

namespace {
using namespace ov;
using namespace ov::livetv;
using fuzz::check;

const ltvRules& rules() {
  static const ltvRules r = ltvParseRules(ltvBuiltinRules());
  return r;
}

void database(size_t which, std::string_view bytes) {
  ltvRaw raw;
  (void)ltvParseRawFile(kLtvFiles[which], bytes, raw);
  if (which != 0) {
    // Streams and the rest need channels to matter: give every id seen a channel.
    for (const auto& s : raw.Streams) {
      ltvRawChannel c;
      c.ID = s.Channel;
      c.Name = s.Channel;
      raw.Channels.push_back(c);
    }
  }
  ltvBuilt b = ltvBuild(rules(), raw, {});
  for (const auto& c : b.channels) {
    check(ltvKeyOK(c->Key) && c->Key[0] == 'f', "free key form");
    check(charCount(c->Name) <= 60, "name cap");
    check(!c->Streams.empty() && c->Streams.size() <= 4, "one to four streams");
    check(c->Cats.size() <= 6, "six categories");
    for (const auto& s : c->Streams) {
      check(ltvURLWhy(s.URL, rules(), {}).empty(), "kept streams pass the filter");
      check(charCount(s.UA) <= 300, "user agent cap");
    }
  }
  check(b.cats.size() >= rules().MainCategories.size(), "main categories always listed");
}

void rulesText(std::string_view text) {
  try {
    ltvRules r = ltvParseRules(text);
    check(!r.Brands.empty() && !r.RestreamHosts.empty(), "rules need brands and hosts");
    check(r.paths.size() == r.RestreamPaths.size(), "every path compiled");
    (void)ltvURLWhy("https://cdn.example.com/live/a/b/1.m3u8?u=http:", r, {});
  } catch (const Error&) {
  }
}

void address(std::string_view u) {
  ltvHubList hub;
  hub.Patterns = {"blocked.example"};
  const std::string why = ltvURLWhy(u, rules(), hub);
  static const char* kReasons[] = {"", "bad", "nothttps", "restream", "ip", "hub", "format"};
  bool known = false;
  for (const char* k : kReasons) known |= why == k;
  check(known, "a known drop reason");
  (void)ltvHostBad(u, rules(), hub);
  (void)ltvNorm(u);
  (void)ltvQualityRank(u);
}

void hubList(std::string_view text) {
  try {
    ltvHubList l = ltvHubListParse(text);
    ltvHubList back = ltvHubListParse(ltvHubListJSON(l));
    check(back.Channels == l.Channels && back.Patterns == l.Patterns && back.Hidden == l.Hidden, "list round trip");
  } catch (const Error&) {
  }
}
// Every address line of a rewritten playlist points back at the relay or is commented out.
void playlist(std::string_view body) {
  (void)ltvIsPlaylist(body, "");
  (void)ltvFirstURI(body);
  const std::string out = ltvRewrite(body, "https://cdn.example.com/live/index.m3u8", "f0123456789", 1, false);
  size_t at = 0;
  while (at < out.size()) {
    const size_t nl = out.find('\n', at);
    check(nl != std::string::npos, "every line ends with a line feed");
    const std::string t = trimSpace(std::string_view(out).substr(at, nl - at));
    check(t.empty() || t[0] == '#' || t.rfind("relay?ch=f0123456789&i=1&u=https%3A", 0) == 0, "address lines relayed");
    at = nl + 1;
  }
}
void ownList(std::string_view bytes) {
  auto [m, err] = ltvParseM3U(bytes, "L1");
  check(err.empty() || err == "the list couldn't be read" || err == "no channels in that list", "a known error");
  check(m.Channels.size() <= 20000, "channel cap");
  for (const auto& c : m.Channels) {
    check(ltvKeyOK(c->Key) && c->Key[0] == 'm' && c->Mine, "own key form");
    check(charCount(c->Name) <= 60 && charCount(c->Group) <= 40 && charCount(c->EPGID) <= 80, "cuts");
    check(c->Streams.size() == 1 && ltvMineURLOK(c->Streams[0].URL), "one usable stream");
  }
  // the same bytes as an Xtream stream answer, and split into the two answers
  const ltvXtream x{"http://tv.example", "u", "p"};
  const size_t half = bytes.size() / 2;
  for (auto [cats, streams] : {std::pair{std::string_view("[]"), bytes}, std::pair{bytes.substr(0, half), bytes.substr(half)}}) {
    try {
      for (const auto& c : ltvParseXtream(x, cats, streams, "X1"))
        check(c->XID > 0 && c->Streams[0].URL.rfind("http://tv.example/live/u/p/", 0) == 0, "live address");
    } catch (const Error&) {
    }
  }
  try {
    (void)ltvXtreamServer(bytes);
  } catch (const Error&) {
  }
}

// A guide reads the same in any pieces, and keeps its window and caps.
void guide(std::string_view bytes) {
  constexpr int64_t now = 1704110400;
  auto readIn = [&](size_t step) {
    size_t at = 0;
    return [bytes, step, at](std::string& piece) mutable {
      if (at >= bytes.size()) return false;
      piece.assign(bytes.substr(at, step));
      at += piece.size();
      return true;
    };
  };
  const std::set<std::string> wanted{"a", "b.tv", ""};
  std::string whole, pieces;
  ltvGuide g;
  try {
    g = ltvParseXMLTV(readIn(bytes.size() + 1), wanted, now);
  } catch (const Error& e) {
    whole = e.what();
  }
  ltvGuide p;
  try {
    p = ltvParseXMLTV(readIn(7), wanted, now);
  } catch (const Error& e) {
    pieces = e.what();
  }
  check(whole == pieces, "the same failure in pieces");
  check(whole.empty() || whole == "the guide couldn't be read", "a known failure");
  check(g.size() == p.size(), "the same channels in pieces");
  for (const auto& [id, progs] : g) {
    check(wanted.count(id) && progs.size() <= 40, "wanted channels, 40 each");
    check(p.count(id) && p.at(id).size() == progs.size(), "the same programmes in pieces");
    for (const auto& x : progs)
      // a start of 0 means "no time"; any other reading counts, even one before 1970
      check(x.Start != 0 && x.Start < x.Stop && x.Stop >= now - 6 * 3600 && x.Start <= now + 12 * 3600 &&
                charCount(x.Title) <= 80,
            "window and title cap");
  }
  (void)ltvXMLTVTime(bytes.substr(0, 40));
  try {
    for (const auto& x : ltvParseXtreamEPG(bytes))
      check(!x.Title.empty() && charCount(x.Title) <= 80 && x.Start != 0 && x.Start < x.Stop, "short guide listing");
  } catch (const Error&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::asText(data + 1, size - 1);
  switch (data[0] % 11) {
    case 10: guide(rest); break;
    case 9: ownList(rest); break;
    case 8: playlist(rest); break;
    case 5: rulesText(rest); break;
    case 6: address(rest); break;
    case 7: hubList(rest); break;
    default: database(data[0] % 11, rest); break;
  }
  return 0;
}
