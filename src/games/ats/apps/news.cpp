/*
 * Answers the phone's news request from the nearest source that is fresh: the desktop feed's live
 * result, then a cache shared by all calls, then the feeds themselves. atsXNewsReq copies what it
 * needs under the shell's lock and releases it before taking the cache's lock, so a slow feed does
 * not hold up the shell state. When a new read fails, older cached items are still served with
 * their old time.
 */
#include "games/ats/apps/news.h"
#include <memory>
#include <mutex>
#include <optional>
#include "base/error.h"
#include "base/text.h"
#include "games/ats/apps/web_guard.h"
#include "games/ats/session.h"
#include "services/feed.h"
#include "shell/state.h"
namespace ov::ats {
using nlohmann::json;
namespace {
struct NewsCache {
  std::mutex mu;
  std::optional<std::vector<shell::NewsItem>> items;
  int64_t at = 0;
};
NewsCache& newsCache() {
  static NewsCache c;
  return c;
}
json newsItemsJSON(const std::vector<shell::NewsItem>& items) {
  json out = json::array();
  for (const auto& n : items) out.push_back({{"title", n.Title}, {"source", n.Source}, {"date", n.Date}, {"text", n.Text}});
  return out;
}
}  // namespace

std::vector<shell::NewsItem> atsNewsFetchOnline(const std::vector<std::string>& feeds) {
  std::vector<shell::NewsItem> items;
  bool failed = false;
  // The cap counts positions, not feeds read: a blank entry among the first eight uses up its
  // place.
  for (size_t i = 0; i < feeds.size() && i < kNewsFeeds; i++) {
    const std::string url = trimSpace(feeds[i]);
    if (url.empty()) continue;
    std::vector<shell::NewsItem> got;
    try {
      // The user's own feeds, read with the shared fetch as the desktop feed's fetchFeed
      // reads them (through atsGet, which tests and fuzz targets answer themselves).
      got = bridge::parseFeed(atsGet(url, bridge::kFeedAccept, kNewsFeedCap));
    } catch (const std::exception&) {
      // A bad feed is only noted, so the others still deliver their items.
      failed = true;
      continue;
    }
    for (size_t k = 0; k < got.size() && k < kNewsPerFeed; k++) items.push_back(std::move(got[k]));
  }
  // Feeds that were read but held no items give an empty list, not an error.
  if (items.empty() && failed) throw Error("the news feeds didn't answer - try again later");
  return items;
}
std::function<std::vector<shell::NewsItem>(const std::vector<std::string>&)> atsNewsFetch = atsNewsFetchOnline;

json atsXNewsReq() {
  bool on = false;
  std::vector<std::string> feeds;
  std::shared_ptr<const shell::Live> live;
  {
    // The shared pointer keeps this Live alive after the lock is released, even if the shell puts
    // a newer one in its place.
    std::scoped_lock l(shell::state().mu);
    on = shell::state().cfg.News;
    feeds = shell::state().cfg.Feeds;
    live = shell::state().live;
  }
  if (!on || feeds.empty())
    return {{"items", json::array()}, {"off", true}, {"note", "Turn on News in Ostrevane Vorn's window and pick your feeds."}};
  const int64_t now = atsUnixNow();
  if (live && !live->News.empty() && now - live->Epoch < kNewsFreshSecs)
    return {{"items", newsItemsJSON(live->News)}, {"updated", live->Epoch}};
  NewsCache& c = newsCache();
  std::scoped_lock l(c.mu);  // held across the read: one read of the feeds at a time
  // An empty list is never taken as cached, so the next request reads the feeds again.
  if (!c.items || c.items->empty() || now - c.at > kNewsFreshSecs) {
    try {
      // A throw here leaves both items and time untouched, so "updated" stays true to the old
      // items and the next request tries again.
      c.items = atsNewsFetch(feeds);
      c.at = now;
    } catch (const Error&) {
      if (!c.items || c.items->empty()) throw;
    }
  }
  return {{"items", newsItemsJSON(*c.items)}, {"updated", c.at}};
}

void atsNewsResetForTest() {
  std::scoped_lock l(newsCache().mu);
  newsCache().items.reset();
  newsCache().at = 0;
}
}  // namespace ov::ats
