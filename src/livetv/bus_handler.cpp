// The bus kind "liveTV": the mod's Live TV screens ask for the home state, pages of
// channels, favourites, the notice, a health check and reports.
#include <thread>

#include "base/error.h"
#include "base/text.h"
#include "livetv/bus_handlers.h"
#include "livetv/guide.h"
#include "livetv/health.h"
#include "livetv/hub_list.h"
#include "livetv/loader.h"
#include "livetv/prefs.h"
namespace ov::livetv {
namespace {
// Text that isn't a number becomes 0: as an offset that is the start, and as a page size it falls
// outside the range and gives the default.
int64_t ltvBusInt(const std::string& s) {
  int64_t v = 0;
  return parseInt(s, v) ? v : 0;
}

// Never returns null: the error thrown for an unknown key ends the operation, so callers can use
// the result directly.
ltvChannelPtr ltvBusChannel(const bridge::Request& req) {
  auto ch = ltvChan(req.get("key"));
  if (!ch) throw Error("that channel isn't in the list any more");
  return ch;
}

// Writes a page as flat fields, "c0_key", "c0_name" and so on, numbered from 0 on each page
// whatever the offset. Health, fav, mine and now are sent only when they apply.
void ltvBusList(bridge::Response& reply, const bridge::Request& req) {
  ltvQueryArgs a = ltvQueryFilter(req.get("cat"), req.get("cc"), req.get("q"), req.get("view"));
  a.off = ltvBusInt(req.get("off"));
  const int64_t n = ltvBusInt(req.get("n"));
  // Sizes outside 1 to 50 become 30 and are not clamped: n=500 gives 30 rows.
  a.limit = n >= 1 && n <= 50 ? n : 30;
  const ltvRows page = ltvQuery(a);
  const ltvPrefs prefs = ltvPrefsGet();
  auto add = [&](std::string name, std::string value) { reply.add(std::move(name), std::move(value)); };
  ltvStatusFields(add);
  reply.add("total", int64_t(page.total));
  reply.add("off", a.off);
  reply.add("n", int64_t(page.rows.size()));
  for (size_t i = 0; i < page.rows.size(); ++i) {
    const ltvChannel& c = *page.rows[i];
    const std::string pre = "c" + std::to_string(i) + "_";
    reply.add(pre + "key", c.Key);
    reply.add(pre + "name", c.Name);
    reply.add(pre + "sub", ltvSub(c));
    reply.add(pre + "grp", c.Mine ? std::string("My channels") : ltvCountryName(c.Country));
    if (auto h = ltvHealthOf(c.Key); !h.empty()) reply.add(pre + "health", h);
    if (std::find(prefs.Favs.begin(), prefs.Favs.end(), c.Key) != prefs.Favs.end()) reply.add(pre + "fav", "1");
    if (c.Mine) reply.add(pre + "mine", "1");
    if (auto now = ltvEPGCached(c).first; !now.empty()) reply.add(pre + "now", clip(now, 80));
  }
}
}  // namespace

// Both refusals come before ltvEnsure, so a refused request doesn't touch the loader. An empty
// "as" counts as the host.
void handleLiveTV(bridge::Response& reply, const shell::Config& settings, const bridge::Request& req) {
  const std::string as = req.get("as");
  if (!as.empty() && as != "host") throw Error("Live TV only works for the game on this PC");
  if (settings.WebOff) throw Error("the in-game browser is off in Ostrevane Vorn (Settings)");
  ltvEnsure();
  const std::string op = req.get("op");
  if (op.empty() || op == "home") {
    ltvHomeFields([&](std::string name, std::string value) { reply.add(std::move(name), std::move(value)); });
  } else if (op == "list") {
    ltvBusList(reply, req);
  } else if (op == "fav") {
    const std::string key = req.get("key");
    if (!ltvKeyOK(key)) throw Error("bad channel");
    const std::string on = req.get("on");
    ltvSetFav(key, on == "1" || on == "true");
    // Answers from the stored list, since a new favourite is refused when the list is full.
    const auto favs = ltvPrefsGet().Favs;
    reply.add("fav", std::find(favs.begin(), favs.end(), key) != favs.end());
  } else if (op == "seen") {
    ltvSetNoticeSeen();
    reply.add("notice", "1");
  } else if (op == "check") {
    auto ch = ltvBusChannel(req);
    const std::string known = ltvHealthOf(ch->Key);
    // The probe runs on its own thread and the reply carries the word known before it. The thread
    // captures only the channel pointer, by value, as request and reply may be gone by then. An
    // exception leaving the thread would end the program.
    std::thread([ch] {
      try {
        ltvCheck(*ch);
      } catch (const std::exception&) {
        // a failed probe only leaves the health word as it was
      }
    }).detach();
    reply.add("health", known);
  } else if (op == "report") {
    auto ch = ltvBusChannel(req);
    ltvReport(*ch, req.get("reason"), settings);
    reply.add("reported", "1");
  } else {
    throw Error("unknown Live TV op");
  }
}
}  // namespace ov::livetv
