/*
 * Searches a public video archive and downloads one playable copy of a chosen video. A search
 * turns the archive's JSON into at most twelve items and then fetches their thumbnails in
 * parallel. A download joins any running one for the same id, picks a copy from the metadata,
 * streams it into a ".part" file and renames that when it is whole. Progress goes into the
 * download records of busShared, guarded by that object's mutex, while running downloads are kept
 * in gFlights under gFlightMu. Blocked words are checked both when listing results and before
 * fetching.
 */
#include "bridge/videos.h"
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include "base/error.h"
#include "base/http.h"
#include "base/http_client.h"
#include "base/image.h"
#include "base/text.h"
#include "bridge/bus_state.h"
#include "bridge/dispatch.h"
#include "shell/reply.h"
#include "shell/state.h"
#include "shell/tables.h"
namespace ov::bridge {
using nlohmann::json;
namespace {

// Matched as substrings of text that is already lower-cased with underscores turned to spaces, so
// an entry must be lower case and use spaces. Short entries also hit inside longer words: "jap"
// blocks "Japan" and "sex" blocks "Sexton".
const char* const kBlocked[] = {
    "sex", "nazi", "hitler", "fuehrer", "concentration", "holocaust", "nude", "naked", "nudist", "birth of a nation",
    "klan", "kkk", "reefer", "marijuana", "cocaine", "heroin", "drug", "madness", "gore", "execution", "lynch", "racist",
    "minstrel", "blackface", "propaganda", "mein kampf", "triumph of the will", "coal black", "uncle tom", "tokio jokio",
    "nips the nips", "jungle jitters", "scrub me mama", "jivin", "rabbit stew", "go to meetin", "angel puss",
    "pingo pongo", "sap mr jap", "sap, mr. jap", "commando duck", "der fuehrer", "jap", "savage", "cannibal", "bikini",
    "burlesque", "striptease", "pin-up", "pinup", "lingerie", "horror", "murder", "torture", "atrocit", "war crime",
    "camps"};

// One download per video at a time: a second request waits for the first one's result.
std::mutex gFlightMu;
// Keyed by video id. An entry lives only while its download runs, and the shared future hands one
// result or error to all who wait.
std::map<std::string, std::shared_future<std::string>> gFlights;

// Reads the digits at the front, so "90 min" gives 90. It stops after 18 digits, which keep the
// value within 64 bits. Without a digit it returns false and leaves out untouched.
bool leadingInt(std::string_view s, int64_t& out) {
  size_t i = 0;
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 18) v = v * 10 + (s[i++] - '0');
  if (i == 0) return false;
  out = v;
  return true;
}

// Gives nothing when either the fetch or the decoding fails, so a caller has one case to handle.
std::optional<Picture> fetchPicture(const std::string& url) {
  try {
    return decodePicture(shell::get(url, "image/*"));
  } catch (const std::exception&) {
    return std::nullopt;  // pictures are never reported
  }
}

// Runs f with the bus lock held, so f must not take that lock itself. A missing record is created
// here, but its place in downloadOrder is not: download adds both first.
void setRecord(const std::string& id, const std::function<void(Download&)>& f) {
  auto& b = busShared();
  std::scoped_lock l(b.mu);
  f(b.downloads[id]);
}
}  // namespace

bool blockedVideo(std::string_view text) {
  std::string s(text);
  for (char& ch : s)
    if (ch == '_') ch = ' ';
  // Identifiers often join words with underscores: "Jungle_Jitters_1938" becomes "jungle jitters
  // 1938" and meets the entry "jungle jitters".
  s = toLowerASCII(s);
  for (const char* w : kBlocked)
    if (s.find(w) != std::string::npos) return true;
  return false;
}

// Takes a field that may come as text, a number or a list and gives it as text; null, booleans,
// objects and empty lists give "".
std::string str(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Rounding a value outside the 64-bit range has no defined result, so the limit sits just
    // under that range's end of about 9.22e18.
    if (!std::isfinite(d) || std::fabs(d) > 9e18) return "";
    // Halves round away from zero: 1942.5 gives "1943".
    return std::to_string(int64_t(std::llround(d)));
  }
  if (v.is_array() && !v.empty()) return str(v[0]);
  return "";
}

// Reads "1:02:30" as hours, minutes and seconds (62) and "7:45" as minutes and seconds (7);
// seconds are dropped. Anything else falls back to its leading number, so "1:xx" gives 1, and
// "-5", with no digit in front, gives 0.
int64_t runtimeMinutes(std::string_view text) {
  const std::string t = trimSpace(text);
  if (t.empty()) return 0;
  std::vector<int64_t> parts;
  bool ints = true;
  for (size_t start = 0;;) {
    size_t c = t.find(':', start);
    std::string_view p = std::string_view(t).substr(start, c == std::string::npos ? std::string::npos : c - start);
    int64_t v = 0;
    // One empty, negative or unreadable piece spoils the clock reading for the whole text. The
    // piece is still stored, as the count of pieces is what tells the forms apart.
    ints = ints && !p.empty() && p[0] != '-' && parseInt(p, v);
    parts.push_back(v);
    if (c == std::string::npos) break;
    start = c + 1;
  }
  if (ints && parts.size() == 3) return parts[0] * 60 + parts[1];
  if (ints && parts.size() == 2) return parts[0];
  int64_t lead;
  return leadingInt(t, lead) ? lead : 0;
}

// Keeps ASCII letters, digits, space and "_.-", so no path separator gets into a file name. Text
// with nothing left becomes "video".
std::string safeName(std::string_view text) {
  std::string s;
  for (char ch : text)
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ' || ch == '_' ||
        ch == '.' || ch == '-')
      s += ch;
  s = trimSpace(s);
  // Only single-byte characters remain by now, so the cut cannot split one.
  if (s.size() > 60) s.resize(60);
  return s.empty() ? "video" : s;
}

// Puts a backslash before characters that mean something to the query language: "x) OR (y" becomes
// "x\) OR \(y", and the brackets no longer close or open a group.
std::string archiveEscape(std::string_view q) {
  std::string out;
  for (char ch : q) {
    if (std::string_view("+-&|!(){}[]^\"~*?:\\/").find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

std::string searchText(std::string_view query) {
  const std::string q = trimSpace(query);
  // A blank query sends the filter alone rather than an empty pair of brackets.
  if (q.empty()) return std::string(kVideoFilter);
  return "(" + archiveEscape(q) + ") AND " + std::string(kVideoFilter);
}

// Throws when the body isn't JSON or has no list of documents. Single entries that aren't objects,
// lack an identifier or are blocked are skipped without failing the search.
std::vector<Item> searchItems(std::string_view body) {
  json rep = json::parse(body);
  const json* docs = nullptr;
  if (rep.is_object() && rep.contains("response") && rep["response"].is_object() && rep["response"].contains("docs"))
    docs = &rep["response"]["docs"];
  if (!docs || !docs->is_array()) throw Error("the archive's reply has no documents");
  std::vector<Item> items;
  for (const auto& d : *docs) {
    // The limit counts kept items, not entries read. The search asks for 30 rows, so 18 can be
    // dropped and twelve still remain.
    if (items.size() >= 12) break;
    if (!d.is_object()) continue;
    auto get = [&](const char* k) { return d.contains(k) ? str(d[k]) : std::string(); };
    const std::string id = get("identifier");
    if (id.empty() || blockedVideo(id + " " + get("title"))) continue;
    Item it;
    it.id = id;
    it.title = clip(get("title"), 80);
    it.year = get("year");
    it.minutes = runtimeMinutes(get("runtime"));
    items.push_back(std::move(it));
  }
  return items;
}

// Throws before any request when videos are switched off, and when the search itself fails. A
// failed thumbnail only leaves that item's thumb empty.
std::vector<Item> videoSearch(const fs::path& V, const std::string& query, const shell::Config& c, const std::string& base) {
  if (!c.VideoOn) throw Error(std::string(kVideoOff));
  const std::string url = base + "/advancedsearch.php?fl%5B%5D=identifier&fl%5B%5D=title&fl%5B%5D=year&fl%5B%5D=runtime&"
                                 "fl%5B%5D=downloads&output=json&q=" +
                          http::queryEscape(searchText(query)) + "&rows=30&sort%5B%5D=" + http::queryEscape("downloads desc");
  std::vector<Item> items = searchItems(shell::get(url, "application/json"));
  const fs::path thumbs = V / "thumbs";
  shell::keepRealFolder(thumbs);  // thumbs are never written through a link
  // One thumbnail task per item; each writes only its own item's thumb.
  std::vector<std::thread> tasks;
  tasks.reserve(items.size());
  // The threads hold references to the items, thumbs and base, so the list must not grow or move
  // until they have been joined below.
  for (auto& item : items)
    tasks.emplace_back([&thumbs, &base, &item] {
      const std::string name = "thumb_" + safeName(item.id) + ".png";
      std::error_code e;
      // A thumbnail on disk is used again without a request; one that failed is tried anew by the
      // next search.
      if (!fs::exists(thumbs / name, e)) {
        auto pic = fetchPicture(base + "/services/img/" + http::pathEscape(item.id));
        if (!pic) return;
        try {
          shell::writePNG(thumbs / name, *pic);
        } catch (const std::exception&) {
          return;  // the item stays without a thumb
        }
      }
      item.thumb = "thumbs/" + name;
    });
  for (auto& t : tasks) t.join();
  shell::logf("video search {}: {} results", goQuote(query), items.size());
  return items;
}

// The target name appears only by the rename at the end, so an unfinished download is never taken
// for a video. An expected0 below 1 means the size isn't known. Failures throw.
void fetchToFile(const std::string& url, const fs::path& target, int64_t expected0,
                 const std::function<void(double)>& progress, std::chrono::milliseconds stall) {
  const fs::path part = target.string() + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) throw Error("cannot write " + part.string());
  // Closes before removing, since Windows won't delete a file that is open this way. The null
  // check lets it run after the file has been closed elsewhere.
  auto drop = [&] {
    if (f) std::fclose(f);
    f = nullptr;
    std::error_code e;
    fs::remove(part, e);
  };
  int64_t expected = expected0, total = 0;
  bool tooBig = false, writeFailed = false;
  auto began = std::chrono::steady_clock::now(), lastTick = began;
  http::FetchOptions o;
  o.timeout = std::chrono::hours(8);
  o.connectTimeout = std::chrono::seconds(20);
  // The stall watchdog: no data for `stall`, from the start or between pieces, ends it.
  o.startTimeout = stall;
  o.idleTimeout = stall;
  o.userAgent = std::string(http::kUserAgent);
  o.maxBody = std::numeric_limits<size_t>::max();  // the size cap below is the only one
  o.onHead = [&](long status, const http::Headers& h) {
    // The server's own length is used only when the caller had none; it then sets both the cap and
    // the progress.
    if (status == 200 && expected < 1) {
      auto it = h.find("Content-Length");
      int64_t n;
      if (it != h.end() && parseInt(trimSpace(it->second), n) && n > 0) expected = n;
    }
    // Time spent connecting doesn't count towards the first progress tick.
    began = lastTick = std::chrono::steady_clock::now();
    return true;
  };
  long status = 0;
  o.onData = [&](std::string_view piece) {
    if (piece.empty()) return true;
    total += int64_t(piece.size());
    // Allows 1 MiB over the expected size, or 16 GiB when it is unknown. For a listed size of 100
    // bytes the cap is 1048676.
    const int64_t cap = expected > 0 ? expected + (1 << 20) : (int64_t(16) << 30);
    if (total > cap) {
      tooBig = true;
      return false;
    }
    if (std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) {
      writeFailed = true;
      return false;
    }
    auto now = std::chrono::steady_clock::now();
    // Reports at most about three times a second, and not at all while the size is unknown. The
    // last piece may go unreported, so the caller marks the end itself.
    if (expected > 0 && progress && now - lastTick > std::chrono::milliseconds(300)) {
      lastTick = now;
      progress(double(total) / double(expected));
    }
    return true;
  };
  http::FetchResult r;
  try {
    r = http::fetch(url, o);
    status = r.status;
  } catch (const std::exception& e) {
    // Stopping from onData may surface here as an exception from the fetch. The two flags then
    // give the real reason; other errors pass on unchanged.
    drop();
    if (tooBig) throw Error("the download is bigger than it said");
    if (writeFailed) throw Error("cannot write " + part.string());
    throw;
  }
  if (tooBig) {
    drop();
    throw Error("the download is bigger than it said");
  }
  if (writeFailed) {
    drop();
    throw Error("cannot write " + part.string());
  }
  // onData doesn't look at the status, so the body of an error page may be in the part file and
  // must go with it.
  if (status != 200) {
    drop();
    throw Error("HTTP " + std::to_string(status));
  }
  // Closing writes out what is still buffered, so a full disk may show only here. The handle is
  // gone even on failure, hence the null before drop.
  if (std::fclose(f) != 0) {
    f = nullptr;
    drop();
    throw Error("cannot write " + part.string());
  }
  f = nullptr;
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part, ec);
    throw Error("rename: " + ec.message());
  }
}

// Considers names ending in ".ogv" in any letter case and throws when none fits. Among copies of
// equal size the first one listed wins.
VideoCopy pickCopy(std::string_view body, int64_t maxMB) {
  json meta = json::parse(body);
  if (!meta.is_object()) throw Error("the archive's reply is not an object");
  std::vector<VideoCopy> cands;
  const int64_t limit = maxMB * (int64_t(1) << 20);
  if (meta.contains("files") && meta["files"].is_array())
    for (const auto& f : meta["files"]) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) continue;
      const std::string name = f["name"];
      const std::string lower = toLowerASCII(name);
      if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".ogv") continue;
      // A missing or unreadable size stays 0. Such a copy passes any limit but loses to one with a
      // known size, and fetchToFile then goes by Content-Length.
      int64_t size = 0;
      if (f.contains("size") && f["size"].is_string()) leadingInt(f["size"].get<std::string>(), size);
      if (maxMB <= 0 || size <= limit) cands.push_back({name, size, {}});
    }
  if (cands.empty()) throw Error("no game-playable copy (.ogv) under " + std::to_string(maxMB) + " MB");
  // The largest copy that fits the limit.
  VideoCopy pick = *std::max_element(cands.begin(), cands.end(), [](const VideoCopy& a, const VideoCopy& b) { return a.size < b.size; });
  if (meta.contains("metadata") && meta["metadata"].is_object() && meta["metadata"].contains("title"))
    pick.title = str(meta["metadata"]["title"]);
  return pick;
}

namespace {
// Run by the leading request of a flight only. The metadata comes first because the file name may
// depend on its title.
std::string download(const fs::path& G, const std::string& id, const std::string& title, const shell::Config& c,
                     const std::string& base, std::chrono::milliseconds stall) {
  const VideoCopy pick = pickCopy(shell::get(base + "/metadata/" + http::pathEscape(id), "application/json"), c.VideoMaxMB);
  const std::string t = title.empty() ? pick.title : title;
  const std::string display = t.empty() ? id : t;
  const fs::path dir = shell::modDataFolder(G) / "videos";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path target = dir / ("Internet Archive - " + safeName(display) + ".ogv");
  // Leaves before a record is made, so a video already on disk doesn't show up as a download. The
  // name alone decides: titles with the same safeName share one file.
  if (fs::exists(target, ec)) return target.filename().string();
  {
    auto& b = busShared();
    std::scoped_lock l(b.mu);
    // A retry resets the record, clearing the old error, but keeps its one place in the order.
    if (!b.downloads.count(id)) b.downloadOrder.push_back(id);
    b.downloads[id] = Download{id, display, 0, "downloading", "", ""};
  }
  shell::logf("downloading {} ({} MB)", goQuote(display), pick.size >> 20);
  try {
    fetchToFile(base + "/download/" + http::pathEscape(id) + "/" + http::pathEscape(pick.name), target, pick.size,
                [&](double p) { setRecord(id, [&](Download& d) { d.progress = p; }); }, stall);
  } catch (const std::exception& e) {
    // The record keeps a clipped reason for the list, while the full error goes on to the caller.
    const std::string why = clip(e.what(), 200);
    setRecord(id, [&](Download& d) {
      d.state = "failed";
      d.error = why;
    });
    throw;
  }
  setRecord(id, [&](Download& d) {
    d.state = "done";
    d.progress = 1;
    d.file = target.filename().string();
  });
  shell::logf("downloaded {}", goQuote(display));
  // Fetched after the record says "done", so a slow or missing picture doesn't hold back the
  // video's state.
  if (auto pic = fetchPicture(base + "/services/img/" + http::pathEscape(id))) {
    fs::path png = target;
    png.replace_extension(".png");
    try {
      shell::writePNG(png, *pic);
    } catch (const std::exception&) {
      // the video simply has no picture
    }
  }
  return target.filename().string();
}
}  // namespace

// The refusals come before the flight is entered, so they cost no request and leave no record.
std::string videoGet(const fs::path& G, const std::string& id, const std::string& title, const shell::Config& c,
                     const std::string& base, std::chrono::milliseconds stall) {
  if (!c.VideoOn) throw Error(std::string(kVideoOff));
  if (id.empty()) throw Error("no video picked");
  if (blockedVideo(id + " " + title)) throw Error("that video isn't available on VEDovo");
  std::promise<std::string> mine;
  std::shared_future<std::string> flight;
  bool leader = false;
  {
    // Looking up and inserting under one lock ensures that two requests at the same moment can't
    // both become the leader.
    std::scoped_lock l(gFlightMu);
    auto it = gFlights.find(id);
    if (it != gFlights.end()) {
      flight = it->second;
    } else {
      flight = mine.get_future().share();
      gFlights[id] = flight;
      leader = true;
    }
  }
  if (!leader) return flight.get();  // the running download's result, or its error
  try {
    std::string name = download(G, id, title, c, base, stall);
    mine.set_value(name);
  } catch (...) {
    // Storing the error gives it to the waiting requests too; the leader meets it again in the
    // get() at the end.
    mine.set_exception(std::current_exception());
  }
  {
    // Erased only after the result is set. A request before this gets the finished result; one
    // after it starts anew and, if the download worked, finds the file on disk.
    std::scoped_lock l(gFlightMu);
    gFlights.erase(id);
  }
  return flight.get();
}

void serveVideoSearch(const fs::path& V, Response& reply, const shell::Config& c, const Request& req) {
  reply.Items = videoSearch(V, req.get("query"), c, shell::archiveBase());
}

void serveVideoGet(const fs::path& G, Response& reply, const shell::Config& c, const Request& req) {
  try {
    reply.add("file", videoGet(G, req.get("id"), req.get("title"), c, shell::archiveBase()));
  } catch (...) {
    // The reply carries a "file" field on failure as well. When videoGet throws, the add above
    // hasn't run, so the field isn't added twice.
    reply.add("file", "");
    throw;
  }
}
}  // namespace ov::bridge
