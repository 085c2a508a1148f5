/*
 * Asks the public station directory for stations, turns its answers into the app's own records,
 * fetches their icons and keeps the user's saved list. A search goes through rbSearch, whose rbGet
 * tries the directory's bases in turn; the hits are then filtered by rbPlayable and converted by
 * rbToStation. Icons are a separate step that may fail without losing a station. The saved and
 * known stations are shared state under nrMu, and nrFav saves only a station already known, so
 * nrAddOwn registers its entry first.
 */
#include "media/radio_dir.h"

#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/http_client.h"
#include "base/image.h"
#include "base/text.h"
#include "media/services.h"
#include "shell/reply.h"
#include "shell/tables.h"
namespace ov::media {
using nlohmann::json;
namespace {

constexpr const char* kDirectoryAgent = "DaderururAriz/3.43.4 (OV Ostrevane internet radio)";
constexpr const char* kIconAgent = "DaderururAriz/3.43.4";
constexpr size_t kDirectoryAnswer = 4 * 1024 * 1024;
constexpr size_t kIconBytes = 1024 * 1024;
constexpr int kIconSide = 128;
// Compared with the sizes pictureInfo reports before decodePicture runs, so a picture that is
// small as a file but huge in pixels is dropped undecoded.
constexpr int kMaxPictureSide = 8192;
constexpr size_t kMaxResults = 30;

// rbClick puts the id into a request path, so a slash, dot or space fails here, as does an empty
// id or one longer than 64 bytes.
bool goodID(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& q) {
  std::string out;
  for (const auto& [k, v] : q) {
    if (!out.empty()) out += '&';
    out += http::queryEscape(k) + "=" + http::queryEscape(v);
  }
  return out;
}

// Names a base in error texts without its login or port: "u:pw@host:8080" gives "host". A
// bracketed IPv6 host keeps its port, since the last colon may belong to the address itself.
std::string hostOf(const std::string& url) {
  size_t from = url.find("://");
  from = from == std::string::npos ? 0 : from + 3;
  std::string host = url.substr(from, url.find_first_of("/?#", from) - from);
  if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) host.erase(colon);
  return host;
}

}  // namespace

std::vector<rbStation> rbDecodeAnswer(std::string_view body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) throw Error("the station directory's answer is not JSON");
  if (!j.is_array()) throw Error("the station directory's answer is not a list");
  std::vector<rbStation> out;
  out.reserve(j.size());
  for (const auto& e : j) out.push_back(rbStationFrom(e));
  return out;
}

rbStation rbStationFrom(const json& j) {
  rbStation s;
  if (!j.is_object()) return s;
  auto text = [&](const char* k) { return nrJSONText(j, k); };
  // A number sent as a string, such as "128", reads as 0. The 1e15 bound is tested before the cast
  // because converting a double outside the range of int64_t is undefined.
  auto num = [&](const char* k) -> int64_t {
    auto it = j.find(k);
    if (it == j.end()) return 0;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
      const double d = it->get<double>();
      return std::isfinite(d) && std::abs(d) < 1e15 ? int64_t(d) : 0;
    }
    return 0;
  };
  s.UUID = text("stationuuid");
  s.Name = text("name");
  s.URL = text("url");
  s.Resolved = text("url_resolved");
  s.Favicon = text("favicon");
  s.Tags = text("tags");
  s.Country = text("countrycode");
  s.Codec = text("codec");
  s.Bitrate = num("bitrate");
  s.HLS = num("hls");
  return s;
}

std::vector<std::string> rbBases() {
  const char* env = ::getenv("DADERURURARIZ_RADIOBROWSER");
  std::string list = env && *env ? env
                                 : "https://de1.api.radio-browser.info,https://nl1.api.radio-browser.info,"
                                   "https://at1.api.radio-browser.info";
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t comma = list.find(',', from);
    // On the last piece comma is npos, so the length runs past the end and substr stops there. "a/
    // ,,b" gives "a" and "b": trailing slashes go because the paths passed to rbGet start with
    // one.
    std::string b = trimSpace(std::string_view(list).substr(from, comma - from));
    while (!b.empty() && b.back() == '/') b.pop_back();
    if (!b.empty()) out.push_back(b);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

// A null query adds no '?'. A failed fetch, a status other than 200 and an undecodable answer all
// move on to the next base, while a valid but empty list counts as an answer and ends the loop.
// Each base has its own 10 s timeout, so failures add up.
std::vector<rbStation> rbGet(const std::string& path, const std::vector<std::pair<std::string, std::string>>* query) {
  std::string last;
  for (const auto& base : rbBases()) {
    std::string url = base + path;
    if (query) url += "?" + formEncode(*query);
    http::FetchOptions o;
    o.timeout = std::chrono::seconds(10);
    o.userAgent = kDirectoryAgent;
    o.maxBody = kDirectoryAnswer;
    o.failOverMax = true;
    http::FetchResult r;
    try {
      r = http::fetch(url, o);
    } catch (const std::exception& e) {
      last = e.what();
      continue;
    }
    if (r.status != 200) {
      last = hostOf(base) + " said " + std::to_string(r.status);
      continue;
    }
    try {
      return rbDecodeAnswer(r.body);
    } catch (const std::exception& e) {
      last = e.what();
    }
  }
  throw Error(last.empty() ? "no station directory" : last);
}

bool rbPlayable(const rbStation& s) {
  if (s.HLS != 0) return false;
  const std::string c = upper(std::string(trimSpace(s.Codec)));
  if (c != "MP3" && c != "AAC" && c != "AAC+" && c != "AACP") return false;
  return !s.Resolved.empty() || !s.URL.empty();
}

nrStation rbToStation(const rbStation& s) {
  nrStation o;
  o.ID = s.UUID;
  o.URL = s.Resolved.empty() ? s.URL : s.Resolved;
  o.FavURL = s.Favicon;
  o.Name = clip(cleanTag(s.Name), 60);
  std::string tags;
  size_t from = 0;
  // Keeps the first three tags: "rock,pop,jazz,news" becomes "rock, pop, jazz". With fewer tags
  // the missing comma ends the loop early.
  for (int n = 0; n < 3; ++n) {
    const size_t comma = s.Tags.find(',', from);
    if (n > 0) tags += ", ";
    tags += s.Tags.substr(from, comma - from);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  o.Tags = clip(cleanTag(tags), 60);
  o.Country = upper(clip(s.Country, 4));
  o.Codec = upper(s.Codec);
  o.Bitrate = s.Bitrate;
  return o;
}

std::vector<nrStation> rbSearch(const std::string& text, bool top) {
  std::vector<rbStation> found;
  if (top) {
    const std::vector<std::pair<std::string, std::string>> q{{"hidebroken", "true"}};
    found = rbGet("/json/stations/topclick/60", &q);
  } else {
    const std::string t = trimSpace(text);
    if (t.empty()) throw Error("type a station name or genre");
    const std::vector<std::pair<std::string, std::string>> shared{
        {"limit", "40"}, {"hidebroken", "true"}, {"order", "clickcount"}, {"reverse", "true"}};
    auto byName = shared;
    byName.emplace_back("name", clip(t, 60));
    found = rbGet("/json/stations/search", &byName);
    // Counts the hits before the filter below. Tag hits go behind the name hits, so a station
    // found both ways keeps its earlier place.
    if (found.size() < 10) {
      auto byTag = shared;
      byTag.emplace_back("tag", toLowerASCII(clip(t, 40)));
      try {
        auto more = rbGet("/json/stations/search", &byTag);
        found.insert(found.end(), more.begin(), more.end());
      } catch (const std::exception&) {
        // the name hits still answer
      }
    }
  }
  std::vector<nrStation> out;
  std::set<std::string> seen;
  for (const auto& s : found) {
    if (out.size() >= kMaxResults) break;
    // The insert stands last so that an entry failing the other tests doesn't use up its id; it
    // reports false for an id already taken.
    if (!rbPlayable(s) || !goodID(s.UUID) || !seen.insert(s.UUID).second) continue;
    out.push_back(rbToStation(s));
  }
  return out;
}

void rbClick(const std::string& id) {
  // Ids starting with "u_" are made by nrAddOwn from the user's own addresses, so there is nothing
  // to report to the directory.
  if (!goodID(id) || id.starts_with("u_")) return;
  // The thread owns a copy of id, and the caller doesn't wait for it. An exception leaving a
  // thread would end the program, so failures are swallowed inside.
  std::thread([id] {
    try {
      (void)rbGet("/json/url/" + id, nullptr);
    } catch (const std::exception&) {
    }
  }).detach();
}

std::string nrFavName(const std::string& id) { return "netradio/fav_" + hexLower(sha1(id).substr(0, 6)) + ".png"; }

void nrFetchFav(const fs::path& V, nrStation& station) {
  if (V.empty() || station.FavURL.empty()) return;
  if (!station.FavURL.starts_with("https://") && !station.FavURL.starts_with("http://")) return;
  const std::string rel = nrFavName(station.ID);
  const fs::path path = V / fs::path(rel).make_preferred();
  // A stored icon is used without a request. Its name comes from the id alone, so a changed icon
  // address doesn't cause a new fetch.
  if (fileExists(path)) {
    station.Fav = rel;
    return;
  }
  http::FetchOptions o;
  o.timeout = std::chrono::seconds(5);
  o.userAgent = kIconAgent;
  o.maxBody = kIconBytes;
  // icons come from the directory's entries: only public addresses, never this PC
  o.reach = station.Own ? http::Reach::Local : http::Reach::Public;
  o.self = shell::listenAddr();
  try {
    http::FetchResult r = http::fetch(station.FavURL, o);
    if (r.status != 200) return;
    const PictureInfo info = pictureInfo(r.body);
    if (info.width > kMaxPictureSide || info.height > kMaxPictureSide) return;
    Picture pic = decodePicture(r.body);
    if (pic.width < 8) return;
    pic = shrinkTo(squareCrop(pic), kIconSide);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    shell::writePNG(path, pic);
    station.Fav = rel;
  } catch (const std::exception&) {
    // a station without an icon is still a station
  }
}

void nrFetchFavs(const fs::path& V, std::vector<nrStation>& list) {
  // Held by shared_ptr because a thread still busy after the 6 s wait writes here when nrFetchFavs
  // has already returned.
  struct Wait {
    std::mutex mu;
    std::condition_variable cv;
    size_t left = 0;
    std::vector<std::string> favs;
  };
  auto w = std::make_shared<Wait>();
  w->favs.resize(list.size());
  std::vector<size_t> todo;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].Fav.empty() && !list[i].FavURL.empty()) todo.push_back(i);
  w->left = todo.size();
  // Each thread works on its own copy of the station and reports by index, so only the caller
  // touches list.
  for (size_t i : todo)
    std::thread([w, V, i, s = list[i]]() mutable {
      nrFetchFav(V, s);
      std::scoped_lock l(w->mu);
      w->favs[i] = s.Fav;
      --w->left;
      w->cv.notify_all();
    }).detach();
  std::unique_lock l(w->mu);
  w->cv.wait_for(l, std::chrono::seconds(6), [&] { return w->left == 0; });
  for (size_t i : todo)
    if (!w->favs[i].empty()) list[i].Fav = w->favs[i];
}

// Saving a station twice or removing one that isn't saved leaves the list as it is, but still runs
// nrSave and nrWriteLocked. The limit is tested only when an entry would be added.
void nrFav(const std::string& id, bool on) {
  std::scoped_lock l(nrMu());
  nrLoad();
  nrState& s = nrStateLocked();
  auto at = std::find_if(s.saved.begin(), s.saved.end(), [&](const nrStation& x) { return x.ID == id; });
  if (on) {
    auto k = s.known.find(id);
    if (k == s.known.end()) throw Error("unknown station");
    if (at == s.saved.end()) {
      if (s.saved.size() >= size_t(kMaxSavedStations)) throw Error("60 saved stations is the most");
      s.saved.push_back(k->second);
    }
  } else if (at != s.saved.end()) {
    s.saved.erase(at);
  }
  nrSave();
  nrWriteLocked();
}

void nrAddOwn(const std::string& name, const std::string& address) {
  const std::string a = trimSpace(address);
  const Error bad("that isn't a stream address (http:// or https://)");
  CURLU* u = curl_url();
  if (!u) throw Error("out of memory");
  std::string scheme, host, port;
  bool ok = curl_url_set(u, CURLUPART_URL, a.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  // Gives an empty string for a part the address lacks. No default port is requested, so port is
  // filled only when the address spells it out.
  auto part = [&](CURLUPart p) {
    char* v = nullptr;
    std::string out;
    if (curl_url_get(u, p, &v, 0) == CURLUE_OK && v) out = v;
    curl_free(v);
    return out;
  };
  if (ok) {
    scheme = toLowerASCII(part(CURLUPART_SCHEME));
    host = part(CURLUPART_HOST);
    port = part(CURLUPART_PORT);
  }
  curl_url_cleanup(u);
  // curl would read "https:///x" as the host "x"; an address must name its host itself
  const size_t authority = a.find("://");
  if (!ok || (scheme != "http" && scheme != "https") || host.empty() || authority == std::string::npos ||
      a.compare(authority + 3, 1, "/") == 0 || a.find_first_of(" \t\r\n") != std::string::npos)
    throw bad;
  nrStation st;
  // The same address always gives the same id, so adding it again makes nrFav keep the entry
  // already saved.
  st.ID = "u_" + hexLower(sha1(a).substr(0, 6));
  st.Name = clip(cleanTag(name), 60);
  if (st.Name.empty()) st.Name = port.empty() ? host : host + ":" + port;
  st.URL = a;
  st.Tags = "your stream";
  st.Own = true;
  {
    // The entry must be in known before nrFav looks it up, and the lock must be released by then
    // because nrFav takes nrMu itself.
    std::scoped_lock l(nrMu());
    nrLoad();
    nrStateLocked().known[st.ID] = st;
  }
  nrFav(st.ID, true);
}
}  // namespace ov::media
