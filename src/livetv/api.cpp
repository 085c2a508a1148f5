// The JSON API of the Live TV pages, under the page root's "api/".
#include <set>

#include "base/text.h"
#include "livetv/guide.h"
#include "livetv/health.h"
#include "livetv/hooks.h"
#include "livetv/hub_list.h"
#include "livetv/loader.h"
#include "livetv/mine.h"
#include "livetv/pages.h"
#include "shell/state.h"
namespace ov::livetv {
namespace {
// 10 * 1,048,576 = 10,485,760 bytes for one POST body, which ltvAPI gathers in memory before
// parsing.
constexpr size_t kLtvMaxBody = 10 << 20;

int64_t ltvWhole(const std::string& s, int64_t fallback) {
  int64_t v = 0;
  return parseInt(s, v) ? v : fallback;
}

// A missing key and a value of another type both come back as empty text, so the operations need
// just one check for "not given".
std::string ltvArg(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::set<std::string> ltvFavSet() {
  const auto favs = ltvPrefsGet().Favs;
  return {favs.begin(), favs.end()};
}

std::string ltvStatusNow() {
  auto& s = ltvS();
  std::scoped_lock l(s.mu);
  return s.status;
}

// An absent programme becomes an explicit null, so "now" and "next" are present in the epg answer
// either way.
ojson ltvProgJSON(const std::optional<ltvProg>& p) {
  if (!p) return nullptr;
  return ojson{{"title", p->Title}, {"start", p->Start}, {"stop", p->Stop}};
}

// "err" and "host" are left out when empty; a reader must take a missing key as "none".
ojson ltvInfoJSON(const ltvSourceInfo& i) {
  ojson o{{"id", i.ID}, {"kind", i.Kind}, {"name", i.Name}, {"count", i.Count}, {"updated", i.Updated}};
  if (!i.Err.empty()) o["err"] = i.Err;
  if (!i.Host.empty()) o["host"] = i.Host;
  o["hasGuide"] = i.HasGuide;
  return o;
}

// Copies what it needs from the shared state in one short locked block, then builds the answer
// without the lock. The shared pointer keeps the category list alive even if the state gets a new
// one meanwhile.
void ltvInfo(http::Response& res) {
  std::string status, err;
  size_t free = 0;
  int64_t updated = 0;
  std::shared_ptr<const std::vector<ltvCat>> cats;
  {
    auto& s = ltvS();
    std::scoped_lock l(s.mu);
    status = s.status;
    err = s.err;
    free = s.channels ? s.channels->size() : 0;
    // A default time point means no fetch has happened yet; "updated" then stays 0 instead of
    // being worked out from it.
    if (s.fetchedAt != ltvClockTime{})
      updated = std::chrono::duration_cast<std::chrono::seconds>(s.fetchedAt.time_since_epoch()).count();
    cats = s.cats;
  }
  ojson catList = ojson::array();
  if (cats)
    for (const auto& c : *cats)
      if (c.Count > 0) catList.push_back({{"id", c.ID}, {"name", c.Name}, {"count", c.Count}});
  const ltvPrefs p = ltvPrefsGet();
  const std::string cc = ltvCountry();
  ojson o{{"status", status},
          {"err", err},
          {"free", free},
          {"updated", updated},
          {"cats", std::move(catList)},
          {"favs", p.Favs.size()},
          {"recent", p.Recent.size()},
          {"mine", ltvMineChannels().size()},
          {"sources", ltvMineCount()},
          {"notice", p.NoticeSeen},
          {"country", cc},
          {"countryName", ltvCountryName(cc)},
          {"protected", ltvMineProtected()}};
  ltvJSON(res, 200, o);
}

// Answers one page of the filtered list. A page size outside 1 to 100 becomes 60 instead of being
// clamped, so n=500 gives 60 rows. With "around" the offset is worked out from that channel's
// place, and the caller's "off" only counts if the channel isn't found.
void ltvList(const http::Request& req, http::Response& res) {
  ltvQueryArgs a = ltvQFrom(req);
  const int64_t n0 = ltvWhole(req.queryValue("n"), 0);
  const int64_t n = n0 >= 1 && n0 <= 100 ? n0 : 60;
  int64_t off = ltvWhole(req.queryValue("off"), 0);
  if (const std::string around = req.queryValue("around"); !around.empty()) {
    // The search needs the same filter but has to start at row 0, because the index found here is
    // used as an offset into the full result.
    ltvQueryArgs all = a;
    all.off = 0;
    all.limit = 100000;
    const auto rows = ltvQuery(all).rows;
    for (size_t p = 0; p < rows.size(); ++p)
      if (rows[p]->Key == around) {
        // Leaves a quarter page of rows above the channel: with n=60, row 40 gives offset 25,
        // while row 5 gives -10, which is raised to 0 below.
        off = int64_t(p) - n / 4;
        break;
      }
    if (off < 0) off = 0;
  }
  a.off = off;
  a.limit = n;
  const ltvRows page = ltvQuery(a);
  const auto favs = ltvFavSet();
  ojson rows = ojson::array();
  for (const auto& c : page.rows) rows.push_back(ltvRow(*c, favs));
  ojson o{{"rows", std::move(rows)}, {"total", page.total}, {"off", off}, {"status", ltvStatusNow()}};
  ltvJSON(res, 200, o);
}

// Finds the channel before or after "ch" in the same filtered order the list uses, going round at
// both ends. A "dir" that is missing, zero or not a number counts as forward.
void ltvStep(const http::Request& req, http::Response& res) {
  ltvQueryArgs a = ltvQFrom(req);
  a.off = 0;
  a.limit = 100000;
  const auto rows = ltvQuery(a).rows;
  const std::string ch = req.queryValue("ch");
  const int64_t d = ltvWhole(req.queryValue("dir"), 0) < 0 ? -1 : 1;
  const int64_t count = int64_t(rows.size());
  int64_t i = -1;
  for (int64_t k = 0; k < count; ++k)
    if (rows[size_t(k)]->Key == ch) i = k;  // the last match counts
  // The remainder of a negative number is negative in C++, hence the second addition: with 5 rows,
  // stepping back from row 0 gives (-1 % 5 + 5) % 5 = 4. An unknown channel leads to row 0. An
  // empty list leaves i at -1, so there is no division by zero.
  const int64_t target = i < 0 ? 0 : ((i + d) % count + count) % count;
  // The empty list must be tested first, as the row access would otherwise read past the end. A
  // list holding just the current channel steps back onto itself and counts as having no other.
  if (count == 0 || rows[size_t(target)]->Key == ch) {
    ltvJSON(res, 404, json{{"error", "No other channel in this list"}});
    return;
  }
  ltvJSON(res, 200, json{{"key", rows[size_t(target)]->Key}});
}

// On null the 404 is already written, so the caller has to return without answering again.
ltvChannelPtr ltvFound(http::Response& res, const std::string& key) {
  auto c = ltvChan(key);
  if (!c) ltvJSON(res, 404, json{{"error", "That channel isn't in the list any more."}});
  return c;
}

void ltvChannelOp(const http::Request& req, http::Response& res) {
  auto c = ltvChan(req.queryValue("ch"));
  if (!c) {
    // An empty status is treated like "loading", so a page opened early is told to wait and not
    // that its channel has gone.
    const std::string st = ltvStatusNow();
    ltvJSON(res, 404,
            json{{"error", st == "loading" || st.empty() ? "The channel list is still loading. Try again in a moment."
                                                          : "That channel isn't in the list any more."}});
    return;
  }
  ojson o = ltvRow(*c, ltvFavSet());
  ojson streams = ojson::array();
  for (size_t i = 0; i < c->Streams.size(); ++i) {
    // The index is the stream's place in the channel's own list. Channels from own lists are
    // always marked for the relay, whatever the stream itself says.
    ojson s{{"i", i}, {"relay", c->Streams[i].Relay || c->Mine}};
    // Own lists' addresses never reach the pages: the relay plays them by key and index.
    if (!c->Mine) s["url"] = c->Streams[i].URL;
    streams.push_back(std::move(s));
  }
  o["streams"] = std::move(streams);
  ltvJSON(res, 200, o);
}
}  // namespace

// Handles the operations on the user's own lists. Anything thrown on the way, such as a refused
// add, becomes a 400 with the exception's text as the message.
void ltvAPIMine(http::Response& res, std::string_view op, const json& body) {
  try {
    if (op == "mine") {
      auto [lists, note] = ltvMineList();
      ojson sources = ojson::array();
      for (const auto& i : lists) sources.push_back(ltvInfoJSON(i));
      ltvJSON(res, 200, ojson{{"sources", std::move(sources)}, {"err", note}, {"protected", ltvMineProtected()}});
    } else if (op == "mine/add") {
      const ltvSourceInfo i = ltvMineAdd(ltvArg(body, "kind"), ltvArg(body, "name"), ltvArg(body, "url"),
                                         ltvArg(body, "text"), ltvArg(body, "server"), ltvArg(body, "user"),
                                         ltvArg(body, "pass"));
      // Nothing else of the list: its name, address and login stay out of the log.
      shell::logf("live tv: added one of your own lists ({} channels)", i.Count);
      ltvJSON(res, 200, ltvInfoJSON(i));
    } else if (op == "mine/remove") {
      ltvMineRemove(ltvArg(body, "id"));
      ltvJSON(res, 200, json{{"ok", true}});
    } else if (op == "mine/refresh") {
      ltvMineRefreshOne(ltvArg(body, "id"));
      ltvJSON(res, 200, json{{"ok", true}});
    } else {
      ltvJSON(res, 404, json{{"error", "unknown"}});
    }
  } catch (const std::exception& e) {
    ltvJSON(res, 400, json{{"error", e.what()}});
  }
}

// Reads and checks a POST body before looking at the operation, so a bad body is refused whatever
// was asked. Other methods go on with an empty object, which makes each ltvArg come back empty.
void ltvAPI(const http::Request& req, http::Response& res, std::string_view op) {
  json body = json::object();
  if (req.method == "POST") {
    std::string text;
    const auto got = http::readBody(req, kLtvMaxBody, [&](std::string_view piece) {
      text.append(piece);
      return true;
    });
    if (got == http::BodyRead::Busy) return ltvJSON(res, 503, json{{"error", http::kBodyBusy}});
    if (got == http::BodyRead::Broken) return ltvJSON(res, 400, json{{"error", http::kBodyBroken}});
    // A read that ended in any way other than Done becomes null here and so gets the same 400 as a
    // body that isn't a JSON object.
    body = got == http::BodyRead::Done ? parseJSON(text) : json(nullptr);
    if (!body.is_object()) {
      ltvJSON(res, 400, json{{"error", "bad request"}});
      return;
    }
  }
  if (op == "info") {
    ltvInfo(res);
  } else if (op == "list") {
    ltvList(req, res);
  } else if (op == "step") {
    ltvStep(req, res);
  } else if (op == "channel") {
    ltvChannelOp(req, res);
  } else if (op == "epg") {
    auto c = ltvChan(req.queryValue("ch"));
    if (!c) {
      ltvJSON(res, 404, json{{"error", "no such channel"}});
      return;
    }
    const ltvEPGAnswer e = ltvEPG(*c);
    ojson o{{"kind", e.kind}, {"now", ltvProgJSON(e.now)}, {"next", ltvProgJSON(e.next)}};
    ltvJSON(res, 200, o);
  } else if (op == "check") {
    auto c = ltvFound(res, ltvArg(body, "ch"));
    if (!c) return;
    const ltvCheckResult r = ltvCheck(*c);
    ltvJSON(res, 200, json{{"health", r.health}, {"stream", r.stream}});
  } else if (op == "fav") {
    const std::string ch = ltvArg(body, "ch");
    // Checks only the key, without looking the channel up, so a favourite whose channel has left
    // the list can still be removed.
    if (!ltvKeyOK(ch)) {
      ltvJSON(res, 400, json{{"error", "bad channel"}});
      return;
    }
    auto on = body.find("on");
    // Only a JSON true switches the favourite on; a missing "on", the text "1" or the number 1
    // switches it off.
    ltvSetFav(ch, on != body.end() && on->is_boolean() && on->get<bool>());
    // Reads the stored favourites back instead of repeating the request, because ltvSetFav can
    // turn down a new one when the list is full.
    ltvJSON(res, 200, json{{"fav", ltvFavSet().count(ch) > 0}});
  } else if (op == "watch") {
    ltvWatching(ltvArg(body, "ch"), ltvArg(body, "tv"));
    ltvJSON(res, 200, json{{"ok", true}});
  } else if (op == "tvhome") {
    ltvTVHome(ltvArg(body, "tv"));
    ltvJSON(res, 200, json{{"ok", true}});
  } else if (op == "seen") {
    ltvSetNoticeSeen();
    ltvJSON(res, 200, json{{"ok", true}});
  } else if (op == "report") {
    auto c = ltvFound(res, ltvArg(body, "ch"));
    if (!c) return;
    try {
      ltvReport(*c, ltvArg(body, "reason"), shell::c0());
    } catch (const std::exception& e) {
      ltvJSON(res, 400, json{{"error", e.what()}});
      return;
    }
    ltvJSON(res, 200, json{{"ok", true}});
  } else if (op == "mine" || op == "mine/add" || op == "mine/remove" || op == "mine/refresh") {
    if (op == "mine/add" && req.method != "POST") {
      ltvJSON(res, 405, json{{"error", "POST only"}});
      return;
    }
    ltvAPIMine(res, op, body);
  } else {
    ltvJSON(res, 404, json{{"error", "unknown"}});
  }
}
}  // namespace ov::livetv
