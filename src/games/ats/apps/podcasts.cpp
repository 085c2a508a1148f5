/*
 * Answers the phone's podcast requests, each named by its "op", from a directory search, a show's
 * feed and the saved list. A feed or art address must pass atsWebURL before it is fetched or added
 * to the list. The saved list has no copy in memory: each request loads it from the file, changes
 * it and writes it back under one mutex. Listing a saved show's episodes also moves that show's
 * "seen" date, which decides what is marked new next time. Failures leave as Error with a text
 * meant for the phone.
 */
#include "games/ats/apps/podcasts.h"
#include <cstdio>
#include <mutex>
#include "base/error.h"
#include "base/files.h"
#include "base/fnv.h"
#include "base/http.h"
#include "base/text.h"
#include "games/ats/apps/pod_feed.h"
#include "games/ats/apps/web_guard.h"
#include "games/ats/more_kinds.h"
#include "games/ats/logbook/event_log.h"
#include "games/ats/phone_req.h"
#include "shell/tables.h"
namespace ov::ats {
using nlohmann::json;
namespace {
// Held over the whole load, change and save of podcasts.json, so that two requests can't overwrite
// each other's change. The functions ending in Locked expect the caller to hold it; podSaveOrSay
// does too.
std::mutex podMu;

// Serves both the file and the answers to the phone. Empty texts and a zero "seen" are left out,
// so a reader must treat a missing key as empty.
json podShowJSON(const atsPodShow& s) {
  json o = {{"id", s.id}, {"title", s.title}, {"feed", s.feed}};
  if (!s.author.empty()) o["author"] = s.author;
  if (!s.art.empty()) o["art"] = s.art;
  if (s.seen) o["seen"] = s.seen;
  return o;
}
json podShowsJSON(const std::vector<atsPodShow>& shows) {
  json a = json::array();
  for (const auto& s : shows) a.push_back(podShowJSON(s));
  return a;
}

// Anything but an array reads as no shows, and an entry without a feed is dropped. Each show
// returned therefore has a feed and an id, which is worked out again from the feed when the file
// lacks it.
std::vector<atsPodShow> podLoadLocked() {
  std::vector<atsPodShow> out;
  json j = atsReadDataFile(atsPodFile(), 1 << 20);
  if (!j.is_array()) return out;
  for (const json& e : j) {
    if (!e.is_object() || atsText(e, "feed").empty()) continue;
    atsPodShow s{atsText(e, "id"), atsText(e, "title"), atsText(e, "author"), atsText(e, "feed"), atsText(e, "art"), 0};
    // A "seen" that is not a whole number stays 0, the value for a show whose episodes were never
    // listed.
    if (auto v = e.find("seen"); v != e.end() && v->is_number_integer()) s.seen = v->get<int64_t>();
    if (s.id.empty()) s.id = atsPodID(s.feed);
    out.push_back(std::move(s));
    if (out.size() >= kPodShowsMax) break;
  }
  return out;
}

// Titles come from the web and may hold broken UTF-8. The default dump would throw on it; the
// replace handler writes a substitute character instead.
void podSaveLocked(const std::vector<atsPodShow>& shows) {
  fs::create_directories(atsDataDir());
  writeFileAtomic(atsPodFile(), podShowsJSON(shows).dump(-1, ' ', false, json::error_handler_t::replace));
}
void podSaveOrSay(const std::vector<atsPodShow>& shows) {
  try {
    podSaveLocked(shows);
  } catch (const std::exception&) {
    throw Error("couldn't save that");
  }
}

// Fetches and reads the feed, marks what is new if the show is saved, then answers title and
// episodes. A show that isn't saved gets the same answer without marks and nothing is written.
json podEpisodes(const std::string& feedURL) {
  if (!atsWebURL(feedURL)) throw Error("that isn't a podcast feed");
  auto [body, err] = atsWebGet(feedURL, kPodFeedCap);
  if (!err.empty()) throw Error(err);
  atsPodFeed feed = atsPodParse(body);
  if (!feed.error.empty()) throw Error(feed.error);
  if (feed.explicitShow) throw Error("this show is marked explicit, so it isn't on the phone");
  {
    // Taken only after the download, so a slow site doesn't hold up the other requests. The list
    // is loaded here and not earlier, which keeps a show added or removed during the download.
    std::scoped_lock l(podMu);
    auto shows = podLoadLocked();
    bool changed = false;
    for (auto& s : shows) {
      if (s.feed != feedURL) continue;
      // Marks are set against the old date, before "seen" moves below. With seen at 1 Jan,
      // episodes of 2 and 3 Jan are new; with seen at 0, the first listing, none is.
      for (auto& e : feed.episodes) e.fresh = s.seen >= 1 && e.date > s.seen;
      // The first episode is the newest, as atsPodParse sorts them. "seen" only moves forward, and
      // an undated episode (0) never moves it.
      if (!feed.episodes.empty() && feed.episodes[0].date > s.seen) {
        s.seen = feed.episodes[0].date;
        changed = true;
      }
    }
    if (changed) try {
        podSaveLocked(shows);
      } catch (const std::exception&) {
        // The marks are shown; the next listing marks them again.
      }
  }
  json eps = json::array();
  for (const auto& e : feed.episodes) eps.push_back(atsPodEpJSON(e));
  return {{"title", feed.title}, {"episodes", eps}};
}
}  // namespace

// The hash depends on the exact text, so an address with a slash added at the end is another show.
// "p" and eight hex digits fit the buffer with room to spare.
std::string atsPodID(const std::string& feed) {
  const uint32_t h = fnv1a32(feed);
  char buf[16];
  std::snprintf(buf, sizeof buf, "p%08x", h);
  return buf;
}

fs::path atsPodFile() { return atsDataDir() / "podcasts.json"; }

std::pair<std::vector<atsPodShow>, std::string> atsPodSearch(const std::string& text) {
  const std::string url = shell::podSearchBase() + "?explicit=No&limit=20&media=podcast&term=" + http::queryEscape(text);
  auto [body, err] = atsWebGet(url, kPodSearchCap);
  if (!err.empty()) return {{}, "the podcast search didn't answer - try again later"};
  // With exceptions off, a body that isn't JSON gives a discarded value, which fails the is_object
  // test like any other odd answer.
  json j = json::parse(body, nullptr, false);
  const std::string odd = "the podcast search sent something unexpected";
  if (!j.is_object() || !j.contains("results") || !j["results"].is_array()) return {{}, odd};
  std::vector<atsPodShow> out;
  for (const json& r : j["results"]) {
    if (!r.is_object()) return {{}, odd};
    // A missing key is fine, but one of the wrong type refuses the whole answer, not just that
    // entry.
    for (const char* k : {"collectionName", "artistName", "feedUrl", "artworkUrl100", "collectionExplicitness"})
      if (auto it = r.find(k); it != r.end() && !it->is_string()) return {{}, odd};
    std::string feed = atsText(r, "feedUrl");
    if (!atsWebURL(feed) || atsText(r, "collectionExplicitness") == "explicit") continue;
    // The phone fetches the art itself: only public web addresses go there.
    std::string art = atsText(r, "artworkUrl100");
    if (!atsWebURL(art)) art.clear();
    out.push_back({atsPodID(feed), clip(atsText(r, "collectionName"), 100), clip(atsText(r, "artistName"), 60), feed, art, 0});
  }
  return {out, ""};
}

json atsXPod(const std::vector<bridge::Field>& f) {
  const std::string op = atsArg(f, "op");
  if (op.empty() || op == "subs") {
    std::scoped_lock l(podMu);
    return {{"shows", podShowsJSON(podLoadLocked())}};
  }
  if (op == "search") {
    std::string q = trimSpace(atsArg(f, "q"));
    if (q.empty()) throw Error("search for what?");
    auto [shows, err] = atsPodSearch(clip(q, 60));
    if (!err.empty()) throw Error(err);
    return {{"shows", podShowsJSON(shows)}};
  }
  if (op == "sub") {
    const std::string feed = atsArg(f, "feed");
    if (!atsWebURL(feed)) throw Error("that isn't a podcast feed");
    std::scoped_lock l(podMu);
    auto shows = podLoadLocked();
    // Looked up before the limit is tested, so adding a saved show again succeeds even with 50
    // saved. Its stored title and art stay as they are.
    for (const auto& s : shows)
      if (s.feed == feed) return {{"shows", podShowsJSON(shows)}};
    if (shows.size() >= kPodShowsMax) throw Error("50 shows is the most");
    std::string title = clip(trimSpace(atsArg(f, "title")), 100);
    std::string art = atsArg(f, "art");
    shows.push_back({atsPodID(feed), title.empty() ? "Podcast" : title, clip(atsArg(f, "author"), 60), feed,
                     atsWebURL(art) ? art : "", 0});
    podSaveOrSay(shows);
    return {{"shows", podShowsJSON(shows)}};
  }
  if (op == "unsub") {
    const std::string id = atsArg(f, "id");
    std::scoped_lock l(podMu);
    auto shows = podLoadLocked();
    // Takes the id or the feed address. One that matches nothing is no error: the list comes back
    // unchanged.
    std::erase_if(shows, [&](const atsPodShow& s) { return s.id == id || s.feed == id; });
    podSaveOrSay(shows);
    return {{"shows", podShowsJSON(shows)}};
  }
  if (op == "episodes") return podEpisodes(atsArg(f, "feed"));
  throw Error("op: search, subs, episodes, sub or unsub");
}
}  // namespace ov::ats
